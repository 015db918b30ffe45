#pragma once
// A footage: a source picture or clip that layers show. All footages of a project live in the
// project's one flat footage array; folders are footages too, and the explorer's tree comes from
// each footage's parent link. This is the interface with what every kind shares: the name, the
// display and unique names, the change notice, the parent folder, the identifiers used to
// re-link a loaded file, and the hooks into deferred processing.
//
// Kinds (GetKind): 1 2D, 2 3D, 3 movie, 4 sound, 6 folder. Only the 2D kind does real work; the
// media kinds and the folder keep their name, folder and identifiers and otherwise do nothing.
#include <cstdint>

#include "base/ConstString.h"
#include "base/Geometry.h"
#include "base/String.h"
#include "base/XmlReader.h"
#include "base/XmlWriter.h"
#include "framework/widgets/TreeNodes.h"
#include "projects/model/Instance.h"
#include "projects/model/ModelExportParams.h"
#include "projects/model/NameMixin.h"
#include "projects/model/ProcessMixin.h"

namespace Ostrel::Projects {

class Project;
class ProjectXmlContext;

class IFootage : public Detail::NameMixin<Detail::ProcessMixin<Detail::InstanceBindBase<IFootage, Project>>> {
public:
    using ViewLink = Zorbel::Windows::Window;

    static inline const char kTypeTag = 0;

    enum Kind : uint32_t {
        kNone = 0,
        k2D = 1,
        k3D = 2,
        kMovie = 3,
        kSound = 4,
        kFolder = 6,
    };

    ~IFootage() override;

    virtual const void* GetTypeId() const { return &kTypeTag; }
    virtual bool IsKindOf(const void* tag) const { return tag == &kTypeTag; }
    // The element name in the project file ("2DFootage", "FootageSet", ...).
    virtual Qel::ConstString<char> GetTypeName() const = 0;
    // The image file a footage shows; empty for kinds without one.
    virtual Qel::String<char16_t> GetFileName() const { return Qel::String<char16_t>(); }
    // A copy of the same kind with this footage's name, owned by owner, shown by viewLink, inside
    // parent; null when memory ran out.
    virtual Qel::IntrusivePtr<IFootage> Clone(Project* owner, ViewLink* viewLink, IFootage* parent) const = 0;
    virtual bool HitTest(const Qel::Vector3<double>& origin, const Qel::Vector3<double>& direction);
    virtual void MarkDirty() {}
    // Drawing enables processing the first time.
    virtual void Draw(bool isCurrentLayer);
    virtual void DrawOverlay(bool isCurrentLayer);
    // Writes the footage's meshes into the running model export (background thread): distance
    // is the exported composite's projection distance, opacity the exporting layer's opacity,
    // either may be null. The base writes nothing.
    virtual void ExportModel(const double* distance, const double* opacity) { (void)distance, (void)opacity; }
    // Writes the kind's element; false when the writer failed.
    virtual bool SaveXml(ProjectXmlContext& context, Qel::XmlWriter& writer) const;
    // Reads the kind's element, the reader standing on its start; false when the document ended
    // first. The base skips the element.
    virtual bool LoadXml(ProjectXmlContext& context, Qel::XmlReader& reader);
    // After a whole document was read: finds the parent folder named by the parent identifier.
    virtual void ResolveIdentifiers();
    // Relabels the explorer row and announces the change on the project (main thread).
    virtual void NotifyChanged(const void* sender);

    uint32_t GetKind() const { return kind_; }

    IFootage* GetParent() const;
    // Returns the previous parent.
    IFootage* SetParent(IFootage* parent);

    // The explorer's row for this footage; set and cleared by the explorer, never owned.
    ViewLink* GetViewLink() const;
    void SetViewLink(ViewLink* viewLink);

    // The text shown in lists: the name, else "(" + file name or "Footage" + ")".
    Qel::String<char16_t> GetDisplayName() const;
    // The name of the footage's object in a model export: the name, else the file name, else
    // "Footage", numbered "(n + 1)" after n earlier footages of the project with that name.
    Qel::String<char16_t> GetUniqueName() const;

    // The identifier texts read at load (empty otherwise).
    Qel::String<char> GetIdentifier() const;
    Qel::String<char> GetParentIdentifier() const;

protected:
    IFootage(Project* owner, IFootage* parent, uint32_t kind);
    // The copy made by Clone: name from source, no identifiers.
    IFootage(const IFootage& source, Project* owner, ViewLink* viewLink, IFootage* parent);

    void OnNameChanged(const void* sender) override { NotifyChanged(sender); }

    // The three attributes every kind writes first ("name", "identifier",
    // "parentFootageIdentifier"), and the reading of a kind's element: those attributes stored
    // quietly (no command, no notice), every child skipped whole.
    bool WriteCommonAttributes(ProjectXmlContext& context, Qel::XmlWriter& writer) const;
    bool ReadElement(Qel::XmlReader& reader);
    // The attribute half of ReadElement: the reader stays on the element's start.
    void ReadCommonAttributes(Qel::XmlReader& reader);

private:
    ViewLink* viewLink_ = nullptr;
    Qel::String<char> identifier_;
    Qel::String<char> parentIdentifier_;
    uint32_t kind_ = kNone;
    IFootage* parent_ = nullptr;
};

using FootagePtr = Qel::IntrusivePtr<IFootage>;

} // namespace Ostrel::Projects
