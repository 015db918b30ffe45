#include "export/ModelExporter.h"

#include <atomic>
#include <cstdlib>
#include <string>

#include "base/Lock.h"
#include "base/Path.h"
#include "base/SaveFileSet.h"
#include "base/WorkAbandon.h"
#include "export/ModelFiles.h"
#include "export/TextureAtlas.h"
#include "imaging/PixelFormat.h"
#include "platform/FailureCause.h"
#include "platform/PathOps.h"

namespace Ostrel::Projects {

namespace {

using Text = Qel::String<char16_t>;
using View = Qel::ConstString<char16_t>;

// The stem of a file name: the text before its last '.', or the whole name when it has none.
// Only the file name is searched, so a dot in a folder name never moves the result out of
// its folder.
View StemOfFileName(View fileName)
{
    for (uint32_t i = fileName.Length(); i-- > 0;)
        if (fileName[i] == u'.')
            return View::Units(fileName.Text(), i);
    return fileName;
}

View ExtensionOfFileName(View fileName)
{
    return Qel::Path::GetExtension(fileName);
}

bool IsTaken(const Qel::Array<Text>& taken, View name)
{
    for (const Text& t : taken)
        if (t.Equals(name))
            return true;
    return false;
}

// base, numbered "(n)" from `first` on until the result is not taken; ext follows the number.
// The plain base is used when first is 0 and it is free.
bool MakeFree(Text& out, View base, View ext, uint32_t first, const Qel::Array<Text>& taken)
{
    if (first == 0) {
        out.Assign(base);
        if (!out.Append(ext))
            return false;
        if (!IsTaken(taken, out))
            return true;
        first = 2;
    }
    for (uint32_t n = first;; ++n) {
        out.Assign(base);
        if (!out.AppendUnit(u'(') || !out.AppendUnsigned(n) || !out.AppendUnit(u')') || !out.Append(ext))
            return false;
        if (!IsTaken(taken, out))
            return true;
        if (n == 0xFFFFFFFFu)
            return false;
    }
}

// How many of the first `count` entries of list have a field equal to value.
template <typename List, typename Field>
uint32_t CountEqual(const List& list, uint32_t count, Field field, View value)
{
    uint32_t n = 0;
    for (uint32_t i = 0; i < count; ++i)
        if (list[i] && field(*list[i]).Equals(value))
            ++n;
    return n;
}

// Names every material: its unique name, its texture's own file name (never the name of an
// earlier texture) and the two texture paths. False when a text could not be made.
bool NameMaterials(Project::ModelExporter& exporter, const ModelFiles::OutputNames& names)
{
    bool ok = true;
    Qel::Array<Text> uniqueNames;
    Qel::Array<Text> textureNames;
    // Without a folder of their own the textures go beside the model itself (an output named
    // ".png" or "..png"), which they must not replace.
    if (names.textureFolder.IsEmpty())
        ok = textureNames.PushBack(Text(Qel::Path::GetFileName(names.modelPath.AsConstString()))) != nullptr;
    auto& materials = exporter.materials;
    for (uint32_t k = 0; k < materials.Count(); ++k) {
        if (!materials[k])
            continue;
        Project::ModelExporter::Material& m = *materials[k];
        Text name = m.name;
        ModelFiles::ReplaceControlCharacters(name);
        if (name.IsEmpty())
            name.Assign(View(u"(Null)"));
        const uint32_t n =
            CountEqual(materials, k, [](const auto& r) -> const Text& { return r.name; }, m.name.AsConstString());
        ok = MakeFree(m.uniqueName, name, View(), n ? n + 1 : 0, uniqueNames) && ok;
        ok = uniqueNames.PushBack(m.uniqueName) != nullptr && ok;

        if (m.textureFileName.IsEmpty())
            continue;
        ModelFiles::ReplaceControlCharacters(m.textureFileName);
        const uint32_t same = CountEqual(materials, k, [](const auto& r) -> const Text& { return r.textureFileName; },
                                         m.textureFileName.AsConstString());
        const View file = m.textureFileName.AsConstString();
        Text own;
        ok = MakeFree(own, StemOfFileName(file), ExtensionOfFileName(file), same ? same + 1 : 0, textureNames) && ok;
        ok = textureNames.PushBack(own) != nullptr && ok;
        m.textureRelativePath.Assign(names.textureFolder);
        if (!names.textureFolder.IsEmpty())
            ok = m.textureRelativePath.AppendUnit(u'/') && ok;
        ok = m.textureRelativePath.Append(own) && ok;
        m.textureAbsolutePath.Assign(names.directory);
        ok = m.textureAbsolutePath.Append(m.textureRelativePath) && ok;
    }
    return ok;
}

bool NameGroups(Project::ModelExporter& exporter)
{
    bool ok = true;
    Qel::Array<Text> taken;
    auto& groups = exporter.groups;
    for (uint32_t k = 0; k < groups.Count(); ++k) {
        if (!groups[k])
            continue;
        Project::ModelExporter::MeshGroup& g = *groups[k];
        Text name = g.name;
        ModelFiles::ReplaceControlCharacters(name);
        if (name.IsEmpty()) {
            g.uniqueName = Text();
            continue;
        }
        const uint32_t n =
            CountEqual(groups, k, [](const auto& r) -> const Text& { return r.name; }, g.name.AsConstString());
        ok = MakeFree(g.uniqueName, name, View(), n ? n + 1 : 0, taken) && ok;
        ok = taken.PushBack(g.uniqueName) != nullptr && ok;
    }
    return ok;
}

std::string ToUtf8(View text)
{
    Qel::String<char> utf8;
    if (!Qel::Utf16ToUtf8(utf8, text))
        return std::string();
    return std::string(utf8.View());
}

} // namespace

namespace ModelFiles {

namespace {
std::atomic<ExportStepWatch> g_stepWatchForTesting{nullptr};
} // namespace

void WatchExportStepsForTesting(ExportStepWatch watch)
{
    g_stepWatchForTesting.store(watch, std::memory_order_relaxed);
}

void NoteExportStep(ExportStep step)
{
    if (const ExportStepWatch watch = g_stepWatchForTesting.load(std::memory_order_relaxed))
        watch(step);
}

// The output path made absolute and split into its parts; false for a path the export refuses.
bool DeriveOutputNames(View outputPath, ModelFiles::OutputNames& names)
{
    if (outputPath.IsEmpty() || outputPath[outputPath.Length() - 1] == u'/')
        return false;
    for (char16_t c : outputPath)
        if (c == u'\\')
            return false;
    if (ModelFiles::HasControlCharacter(outputPath))
        return false;
    names.modelPath = Zorbel::GetAbsolutePath(outputPath);
    const View model = names.modelPath.AsConstString();
    const View fileName = Qel::Path::GetFileName(model);
    if (fileName.IsEmpty() || fileName.Equals(u".") || fileName.Equals(u".."))
        return false;
    names.directory = Qel::Path::GetDirectory(model);
    names.stem = StemOfFileName(fileName);
    if (!names.stem.Equals(u".") && !names.stem.Equals(u".."))
        names.textureFolder = names.stem;
    names.materialPath = names.directory;
    if (!names.materialPath.Append(names.stem) || !names.materialPath.Append(u".mtl"))
        return false;
    // Nothing is created anywhere when the folder is missing.
    if (Platform::IsDirectory(ToUtf8(names.directory)))
        return true;
    Platform::NoteFailureCause(Platform::FailureCause::kNoFolder);
    return false;
}

bool NameRecords(Project::ModelExporter& exporter, const OutputNames& names)
{
    const bool ok = NameMaterials(exporter, names);
    return NameGroups(exporter) && ok;
}

bool AttachRecords(Project::ModelExporter& exporter, const ModelParam& settings, const OutputNames& names)
{
    if (settings.isEnablePrimitiveAttach)
        return MergeGroups(exporter, settings, names);
    if (settings.isEnableMaterialAttach)
        return BuildAtlas(exporter, settings, names);
    return true;
}

bool HasControlCharacter(View text)
{
    for (char16_t c : text)
        if (c < 0x20 || c == 0x7F)
            return true;
    return false;
}

void ReplaceControlCharacters(Text& text)
{
    for (uint32_t i = 0; i < text.Length(); ++i)
        if (text[i] < 0x20 || text[i] == 0x7F)
            text[i] = u'_';
}

} // namespace ModelFiles

ModelParam Project::ModelExporter::GetSettings() const
{
    return owner_ ? owner_->GetProperty().exportParam.modelParam : ModelParam();
}

uint32_t Project::ModelExporter::ChooseTextureFormat(uint32_t sourceFormat, uint32_t modelTextureFileFormat,
                                                     bool isEnableAlphaChannel)
{
    using namespace Qel::Imaging;
    const bool deep = sourceFormat == kFormatA16B16G16R16 || sourceFormat == kFormatR16G16B16;
    switch (modelTextureFileFormat) {
    case kModelTextureFileFormatPng:
        if (isEnableAlphaChannel)
            return deep ? kFormatA16B16G16R16 : kFormatA8R8G8B8;
        return deep ? kFormatR16G16B16 : kFormatR8G8B8;
    case kModelTextureFileFormatTarga:
        return isEnableAlphaChannel ? kFormatA8R8G8B8 : kFormatR8G8B8;
    default:
        return 0;
    }
}

void Project::ModelExporter::SetTextureFileName(Material& material, View sourcePath, uint32_t modelTextureFileFormat)
{
    Text name(StemOfFileName(Qel::Path::GetFileName(sourcePath)));
    ModelFiles::ReplaceControlCharacters(name);
    if (name.Append(modelTextureFileFormat == kModelTextureFileFormatTarga ? u".tga" : u".png"))
        material.textureFileName.Swap(name);
}

bool Project::ModelExporter::Export(View outputPath)
{
    // The user is told why a model is refused, and that the reducer makes it fit.
    if (IsModelRefused()) {
        Platform::NoteFailureCause(refusedFor_);
        return false;
    }
    ModelFiles::OutputNames names;
    if (!ModelFiles::DeriveOutputNames(outputPath, names))
        return false;
    // A model the file cannot hold is refused at once: its atlas and textures would be of no
    // use. An attach numbers the corners as the file does (each group's after the vertices of
    // the groups before it), so the groups as gathered tell.
    if (!ModelFiles::CornersFitTheFile(*this)) {
        Platform::NoteFailureCause(Platform::FailureCause::kPastFileLimits);
        return false;
    }
    // The export is whole or leaves nothing: any step that fails, or the program's end, stops
    // it, and the files written so far go with their set.
    const ModelParam settings = GetSettings();
    if (!ModelFiles::NameRecords(*this, names))
        return false;
    ModelFiles::NoteExportStep(ModelFiles::ExportStep::kAttach);
    if (!ModelFiles::AttachRecords(*this, settings, names) || Qel::ShouldAbandonWork() ||
        !ModelFiles::AlignTextures(*this, settings) || Qel::ShouldAbandonWork())
        return false;
    // The set renames the textures and the material file before the model that names them: the
    // old model stays beside the old files until the new ones are all written, and the new
    // model never stands beside materials it names that are not there yet.
    Qel::SaveFileSet files;
    if (!ModelFiles::WriteMaterialFile(*this, settings, names, files) ||
        !ModelFiles::WriteModelFile(*this, settings, names, files))
        return false;
    static const bool s_holdsWrittenFiles = std::getenv("OSTREL_TEST_EXPORT_HOLDS") != nullptr;
    if (s_holdsWrittenFiles)
        Qel::WaitUntilWorkGivenUp();
    return files.Commit();
}

} // namespace Ostrel::Projects
