// Reads and writes the project file: a zip archive whose one deflated entry "Project.xml" holds
// the project document (byte-order mark, declaration, "Header", "Project" with the settings, the
// toolbox, the footages and the composites); other entries are
// ignored on reading and not kept by saving.
// Refused: archives that do not open, lack the entry or hold it damaged (size or CRC),
// documents that end inside an element, and footage or composite folders nested deeper than
// Qel::kMaxFolderDepth; a refused file changes nothing of the open project.
//
//   archive     LoadFile, LoadArchive, SaveFile
//   document    WriteXml, ReadDocument, ReadRootXml, ReadProjectXml
//   model       RunModelExport
#include "base/Callback.h"
#include "base/Limits.h"
#include "base/WorkAbandon.h"
#include "base/XmlReader.h"
#include "base/XmlWriter.h"
#include "base/ZipArchive.h"
#include "platform/FailureCause.h"
#include "projects/model/ChangeNotice.h"
#include "projects/model/IFrame.h"
#include "projects/model/Project.h"
#include "projects/model/ProjectExporters.h"
#include "projects/model/ProjectXmlContext.h"
#include "projects/model/Toolbox.h"

#include <unordered_map>
#include <vector>

namespace Ostrel::Projects {

namespace {

constexpr const char kUtf8ByteOrderMark[] = "\xEF\xBB\xBF";

// The "Header" element: who wrote the file. Written, never read back.
struct HeaderAttribute {
    const char* name;
    const char* value;
};
constexpr HeaderAttribute kHeader[] = {
    {"name", "Varnix Ostrel"}, {"edition", "Beta"},      {"build", "Standard"},
    {"date", "Oct 15 2012"},   {"time", "21:43:05"}, {"version", "0.0.0.0"},
};

bool WriteHeader(Qel::XmlWriter& writer)
{
    bool ok = writer.BeginElement("Header");
    for (const HeaderAttribute& attribute : kHeader)
        ok = writer.WriteAttribute(attribute.name, attribute.value) && ok;
    return writer.EndElement() && ok;
}

// True when no item of the array lies deeper than Qel::kMaxFolderDepth levels of folders (a
// top-level item is at level 1). Each item's level is remembered, so the check stays linear in
// the number of items however the chains share their folders. The parent links were resolved
// without cycles; the bound on a walk would stop one all the same.
template <typename Item, typename Items>
bool FoldersWithinDepthLimit(const Items& items)
{
    std::unordered_map<const Item*, uint32_t> levels;
    std::vector<const Item*> path;
    for (const auto& item : items) {
        path.clear();
        uint32_t level = 0;
        for (const Item* walk = item.Get(); walk; walk = walk->GetParent()) {
            const auto known = levels.find(walk);
            if (known != levels.end()) {
                level = known->second;
                break;
            }
            if (path.size() == Qel::kMaxFolderDepth)
                return false;
            path.push_back(walk);
        }
        for (size_t i = path.size(); i-- > 0;) {
            if (++level > Qel::kMaxFolderDepth)
                return false;
            levels.emplace(path[i], level);
        }
    }
    return true;
}

} // namespace

// Archive ----------------------------------------------------------------------------------------

bool Project::LoadFile(Qel::ConstString<char16_t> path)
{
    Zorbel::ZipArchiveReader archive;
    if (!archive.Open(path))
        return false;
    return LoadArchive(archive, path);
}

bool Project::LoadArchive(Zorbel::ZipArchiveReader& archive, Qel::ConstString<char16_t> path)
{
    Qel::String<char> text;
    const bool read = archive.ReadEntry(kDocumentEntryName, text);
    archive.Close();
    if (!read)
        return false;

    // The whole document is read into a scratch project first, which has the new path so that
    // relative file names resolve as they will here. Only a document that reads to its end
    // empties this project.
    {
        const Qel::IntrusivePtr<Project> scratch = Qel::MakeCounted<Project>(WithoutComposite());
        if (!scratch)
            return false;
        scratch->SetFilePath(path);
        if (!scratch->ReadDocument(text))
            return false;
    }
    Detail::DeliverOnMainThread(
        Qel::MemFnCallback1R<Project, void, Qel::ConstString<char16_t>>(this, &Project::EmptyForLoad, path));
    // The same text again: this can only fail where memory runs out.
    return ReadDocument(text);
}

bool Project::SaveFile(Qel::ConstString<char16_t> path)
{
    Qel::XmlWriter writer;
    if (!WriteXml(writer))
        return false;
    const Qel::String<char>& text = writer.Text();
    // The archive is built in memory and reaches the path through a temporary file beside it
    // only in Close, so any failure keeps the previous file.
    Zorbel::ZipArchive archive;
    if (!archive.Create(path) || !archive.AddEntry(kDocumentEntryName) ||
        !archive.Write(text.AsConstString().text, text.Length()) || !archive.CloseEntry())
        return false;
    return archive.Close();
}

// Document ---------------------------------------------------------------------------------------

bool Project::WriteXml(Qel::XmlWriter& writer)
{
    writer.Reset();
    bool ok = writer.AppendRaw(kUtf8ByteOrderMark);
    ok = writer.WriteDeclaration() && ok;
    ok = WriteHeader(writer) && ok;
    ok = writer.BeginElement("Project") && ok;
    ok = GetProperty().WriteXml(writer) && ok;
    if (toolbox_)
        ok = toolbox_->WriteXml(writer) && ok;
    ProjectXmlContext context;
    ok = WriteFootagesXml(context, writer) && ok;
    ok = WriteCompositesXml(context, writer) && ok;
    ok = writer.EndElement() && ok;
    return ok && !writer.Failed();
}

bool Project::ReadDocument(Qel::ConstString<char> text)
{
    text.SkipByteOrderMark();
    Qel::XmlReader reader(text);
    ProjectXmlContext context;
    return ReadRootXml(context, reader);
}

bool Project::ReadRootXml(ProjectXmlContext& context, Qel::XmlReader& reader)
{
    // The declaration comes as an element of its own and is skipped like the "Header".
    while (reader.Next()) {
        if (reader.IsEnd())
            return true;
        if (!reader.IsStart())
            continue;
        if (reader.Name().Equals("Project")) {
            if (!ReadProjectXml(context, reader))
                return false;
        } else if (!reader.SkipElement()) {
            return false;
        }
    }
    return true;
}

bool Project::ReadProjectXml(ProjectXmlContext& context, Qel::XmlReader& reader)
{
    while (reader.NextAttribute()) {
    }
    while (reader.Next()) {
        if (reader.IsEnd()) {
            // References may point forwards and backwards alike, so they are resolved only now.
            ResolveFootageIdentifiers();
            ResolveCompositeIdentifiers();
            // Deeper folders than the explorer's window tree is shown to handle mark the file
            // as damaged.
            return FoldersWithinDepthLimit<IFootage>(footages_.Snapshot()) &&
                   FoldersWithinDepthLimit<IComposite>(composites_.Snapshot());
        }
        if (!reader.IsStart())
            continue;
        const Qel::ConstString<char> name = reader.Name();
        if (name.Equals(ProjectProperty::ElementName())) {
            // The defaults overlaid with what the element holds; no command, no notice.
            ProjectProperty record;
            StoreProperty(record.ReadXml(reader));
        } else if (name.Equals("Toolbox") && toolbox_) {
            // Stored without a step or a notice, like the settings. A project without a toolbox
            // (a scratch project that checks a document) skips the element below.
            toolbox_->ReadXml(reader);
        } else if (name.Equals("Footages")) {
            if (!ReadFootagesXml(context, reader))
                return false;
        } else if (name.Equals("Composites")) {
            if (!ReadCompositesXml(context, reader))
                return false;
        } else if (!reader.SkipElement()) {
            return false;
        }
    }
    return false;
}

// Model export -----------------------------------------------------------------------------------

bool Project::RunModelExport(Qel::ConstString<char16_t> path)
{
    if (!modelExporter_)
        return false;
    const CompositePtr composite = GetExportComposite();
    if (!composite)
        return false;
    modelExporter_->ResetMaterials();
    modelExporter_->ResetGroups();
    composite->Export(FramePositionOf(composite->GetExportFrame()));
    // The gathering gives up part way when the program ends; a model of part of it is no model.
    if (Qel::ShouldAbandonWork())
        return false;
    // A picture the gathering could not read leaves its footage out of the model; it is no
    // failure of the export's own files, whose cause the line would then name.
    Platform::ClearFailureCause();
    return modelExporter_->Export(path);
}

} // namespace Ostrel::Projects
