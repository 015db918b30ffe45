#pragma once
// The project's model exporter: the records that the footages of the export composite append
// (one texture material and one group of faces per shown 2D layer), and the export that names
// them and writes the Wavefront OBJ model, its MTL material file and one PNG or Targa texture
// per material. For an output /out/scene.obj it writes /out/scene.obj, /out/scene.mtl and the
// textures in /out/scene/. Runs on the project's background worker, one export at a time.
//
// The list operations are defined here so that the project, which owns the exporter, needs
// nothing of the export library to build or destroy it; the writing lives in the export sources.
#include <cstdint>

#include "base/Array.h"
#include "base/ConstString.h"
#include "base/Counted.h"
#include "base/Memory.h"
#include "base/String.h"
#include "imaging/Bitmap.h"
#include "platform/FailureCause.h"
#include "projects/file/ProjectProperty.h"
#include "projects/model/ModelVertex.h"
#include "projects/model/Project.h"

namespace Ostrel::Projects {

class Project::ModelExporter : public Qel::CountedBase<ModelExporter, Qel::Allocator, Qel::Threading::UnsafePolicy> {
public:
    // One texture and its names.
    class Material : public Qel::CountedBase<Material, Qel::Allocator, Qel::Threading::UnsafePolicy> {
    public:
        Qel::String<char16_t> name;                // the footage's display name
        Qel::String<char16_t> textureFileName;     // the texture's file name, no folder
        Qel::String<char16_t> uniqueName;          // after "newmtl " and "usemtl "
        Qel::String<char16_t> textureRelativePath; // the reference in the material file
        Qel::String<char16_t> textureAbsolutePath; // where the texture file is written
        double opacity = 1.0;                      // the material's "d " value
        Qel::Imaging::Bitmap<Qel::Allocator> texture;
    };
    using MaterialPtr = Qel::IntrusivePtr<Material>;

    // Face kinds of a group.
    static constexpr uint32_t kNoFaces = 0;
    static constexpr uint32_t kQuads = 1;
    static constexpr uint32_t kTriangles = 2;

    // One group of faces over its own vertices; indices are zero-based into vertices.
    class MeshGroup : public Qel::CountedBase<MeshGroup, Qel::Allocator, Qel::Threading::UnsafePolicy> {
    public:
        uint32_t kind = kNoFaces;
        MaterialPtr material;
        Qel::Array<ModelVertex> vertices;
        Qel::Array<uint32_t> indices;
        Qel::String<char16_t> name;
        Qel::String<char16_t> uniqueName; // after "g "
    };
    using MeshGroupPtr = Qel::IntrusivePtr<MeshGroup>;

    explicit ModelExporter(Project* owner) : owner_(owner) {}
    ~ModelExporter()
    {
        ReleaseGroups();
        ReleaseMaterials();
    }
    ModelExporter(const ModelExporter&) = delete;
    ModelExporter& operator=(const ModelExporter&) = delete;

    Project* GetOwner() const { return owner_; }

    // Names the records and writes the model, material and texture files for the .obj path,
    // all or nothing: true when every file was written whole and put in place. On false (a
    // failure anywhere, or the program's end) every file of the previous export is as it was
    // and nothing new is left: no file, no temporary, no textures' folder this export made. An
    // output path that is empty, ends in a separator, holds a backslash or a control
    // character, or lies in a folder that does not exist is refused before anything is
    // written. With nothing collected the model holds only its mtllib line, and that is a
    // success. A refused model (RefuseModel), or one whose corners the model file cannot
    // number, fails before any file is written, and notes why on the calling thread
    // (Platform::NoteFailureCause), so that the user reads it.
    //
    // With OSTREL_TEST_EXPORT_HOLDS set in the environment (read once), an export whose files
    // are all written holds them unput until it is given up: the whole-program test of an
    // export's end meets it writing on any machine, however fast.
    bool Export(Qel::ConstString<char16_t> outputPath);

    // Releases every record, last first; the storage stays. Resetting the groups also forgets
    // a refused model: the next gathering starts afresh.
    void ResetMaterials() { ReleaseBackwards(materials); }
    void ResetGroups()
    {
        ReleaseBackwards(groups);
        refusedFor_ = Platform::FailureCause::kNone;
    }
    // The same, and the storage goes too.
    void ReleaseMaterials()
    {
        ReleaseBackwards(materials);
        materials.Clear();
    }
    void ReleaseGroups()
    {
        ResetGroups();
        groups.Clear();
    }

    // A footage whose model is past the block limits refuses the whole model: the footages
    // after it gather nothing, and Export fails at once, writing no file, rather than write a
    // model without that footage. why is the limit it passed (kPastFileLimits for the block
    // cap, kPastMachineMemory), which Export notes as its failure's cause.
    void RefuseModel(Platform::FailureCause why) { refusedFor_ = why; }
    bool IsModelRefused() const { return refusedFor_ != Platform::FailureCause::kNone; }

    // Append a counted reference; false when the list cannot grow.
    bool AddMaterial(const MaterialPtr& material) { return materials.PushBack(material) != nullptr; }
    bool AddGroup(const MeshGroupPtr& group) { return groups.PushBack(group) != nullptr; }

    // Make the list exactly one entry long: entries after the first are released, last first;
    // an empty list gets one null entry. The list's storage, or null when it cannot grow.
    MaterialPtr* KeepFirstMaterial() { return KeepFirst(materials); }
    MeshGroupPtr* KeepFirstGroup() { return KeepFirst(groups); }

    // The texture's pixel format for a source bitmap format: PNG keeps 16-bit channels, Targa
    // always gets 8-bit ones; 0 for an unknown file format.
    static uint32_t ChooseTextureFormat(uint32_t sourceFormat, uint32_t modelTextureFileFormat,
                                        bool isEnableAlphaChannel);
    // The texture's file name from the source image's path: the file name's stem (the whole
    // name when it has no '.'), control characters made '_', then ".tga" for Targa and ".png"
    // otherwise. A source tree.tga exported as PNG gives tree.png, a source photo photo.png.
    static void SetTextureFileName(Material& material, Qel::ConstString<char16_t> sourcePath,
                                   uint32_t modelTextureFileFormat);

    // The project's export settings, copied under its data mutex; defaults without an owner.
    ModelParam GetSettings() const;

    // In the order the footages appended them.
    Qel::Array<MaterialPtr> materials;
    Qel::Array<MeshGroupPtr> groups;

private:
    template <typename P>
    static void ReleaseBackwards(Qel::Array<P>& list)
    {
        for (uint32_t i = list.Count(); i-- > 0;)
            list[i].Reset();
        list.RemoveAll();
    }

    template <typename P>
    static P* KeepFirst(Qel::Array<P>& list)
    {
        for (uint32_t i = list.Count(); i-- > 1;)
            list[i].Reset();
        return list.Resize(1);
    }

    Project* owner_;
    // kNone while the model is not refused.
    Platform::FailureCause refusedFor_ = Platform::FailureCause::kNone;
};

} // namespace Ostrel::Projects
