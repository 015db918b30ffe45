// Writes the Wavefront MTL material file of an export and, after each material's entry, its
// texture as PNG or run-length Targa. Only the constant colour terms, the opacity and the
// colour (and optionally alpha) map are written; no other map kinds.
#include <string>

#include "base/Path.h"
#include "base/SaveFileSet.h"
#include "base/SaveFileStream.h"
#include "base/WorkAbandon.h"
#include "export/CachedFileStream.h"
#include "export/ModelFiles.h"
#include "export/TargaWriter.h"
#include "imaging/PngEncoder.h"
#include "platform/FailureCause.h"

namespace Ostrel::Projects::ModelFiles {

namespace {

using Exporter = Project::ModelExporter;

constexpr char kLineEnd[] = "\r\n";

std::string ToUtf8(Qel::ConstString<char16_t> text)
{
    Qel::String<char> utf8;
    if (!Qel::Utf16ToUtf8(utf8, text))
        return std::string();
    return std::string(utf8.View());
}

// The texture's reference as the material file names it; empty when it could not be made.
Qel::String<char16_t> TextureReference(const Exporter::Material& material, const ModelParam& settings,
                                       const OutputNames& names)
{
    Qel::String<char16_t> reference = settings.isEnableAbsolutePath
        ? Zorbel::CombinePath(names.modelPath, material.textureRelativePath)
        : material.textureRelativePath;
    ReplaceControlCharacters(reference);
    if (settings.isEnableDoubleSlash) {
        Qel::String<char16_t> doubled;
        for (char16_t c : reference) {
            if (!doubled.AppendUnit(c) || (c == u'\\' && !doubled.AppendUnit(c)))
                return Qel::String<char16_t>();
        }
        reference.Swap(doubled);
    }
    return reference;
}

bool AppendEntry(Qel::String<char>& entry, const Exporter::Material& material, const ModelParam& settings,
                 const OutputNames& names, bool first)
{
    bool ok = first || entry.Append(kLineEnd);
    ok = ok && entry.Append("newmtl ") && AppendName(entry, material.uniqueName, settings);
    ok = ok && entry.Append(kLineEnd) && entry.Append("Ka 1.000 1.000 1.000\r\n") &&
         entry.Append("Kd 1.000 1.000 1.000\r\n") && entry.Append("Ks 0.000 0.000 0.000\r\n") &&
         entry.Append("Ni 1.000\r\n") && entry.Append("d ") && entry.AppendTrimmedDouble(material.opacity) &&
         entry.Append(kLineEnd) && entry.Append("illum 0\r\n");
    if (!material.textureRelativePath.IsEmpty()) {
        const Qel::String<char16_t> reference = TextureReference(material, settings, names);
        ok = ok && !reference.IsEmpty() && entry.Append("map_Kd ") && AppendName(entry, reference, settings) &&
             entry.Append(kLineEnd);
        if (settings.isEnableAlphaChannel && settings.isEnableOutputMapD) {
            ok = ok && entry.Append("map_d ") && AppendName(entry, reference, settings) && entry.Append(kLineEnd);
        }
    }
    return ok;
}

// The UTF-8 folder of a texture path, without its final separator; empty for a texture that
// names no folder of its own.
std::string FolderOf(Qel::ConstString<char16_t> texturePath)
{
    Qel::ConstString<char16_t> folder = Qel::Path::GetDirectory(texturePath);
    if (folder.Length() <= 1)
        return std::string();
    return ToUtf8(Qel::ConstString<char16_t>::Units(folder.Text(), folder.Length() - 1));
}

// The textures' folders, made before any file is written (one level: the output folder
// exists): a name the folder cannot take fails the export before it writes a byte.
bool MakeTextureFolders(const Exporter& exporter, Qel::SaveFileSet& files)
{
    for (const Exporter::MaterialPtr& material : exporter.materials) {
        if (!material || material->textureAbsolutePath.IsEmpty())
            continue;
        const std::string folder = FolderOf(material->textureAbsolutePath);
        // A file in the folder's way is named (MakeDirectory); a folder the system refuses is
        // refused as the model would be, and the line names the model.
        if (!folder.empty() && !files.MakeFolder(folder))
            return false;
    }
    return true;
}

// A texture's failure names the texture, not the model: it lies in a folder of its own, whose
// trouble the model's name would hide. The material file sits beside the model, and what fails
// it would fail the model too: its failures name the model.
void NoteFailedFile(Qel::ConstString<char16_t> path)
{
    if (!Qel::ShouldAbandonWork())
        Platform::NoteFailurePath(ToUtf8(path));
}

} // namespace

bool WriteTextureFile(const Exporter::Material& material, const ModelParam& settings, Qel::SaveFileSet& files)
{
    const std::string folder = FolderOf(material.textureAbsolutePath);
    if (!folder.empty() && !files.MakeFolder(folder))
        return false;
    Qel::CachedFileStream<2048> stream;
    if (!stream.Open(material.textureAbsolutePath, Qel::CachedFileStream<2048>::kWrite)) {
        files.Fail();
        NoteFailedFile(material.textureAbsolutePath);
        return false;
    }
    NoteExportStep(ExportStep::kTexture);
    // The writers only read the bitmap; their lock asks for nothing more.
    auto& texture = const_cast<Qel::Imaging::Bitmap<Qel::Allocator>&>(material.texture);
    bool written;
    if (settings.modelTextureFileFormat != kModelTextureFileFormatPng) {
        Qel::Imaging::TargaWriter::Settings targa;
        targa.stream = &stream;
        targa.rle = 1;
        written = Qel::Imaging::TargaWriter::Write(targa, texture);
    } else {
        // The encoder gives up between its blocks and inside its match search at the program's end.
        Qel::Imaging::PngBitmapEncoder<Qel::CachedFileStream<2048>, Qel::Allocator> encoder;
        encoder.SetStream(&stream);
        written = encoder.Encode(texture);
    }
    // A texture the program's end cut short, or finished just as it ended, is dropped alike
    // (the set refuses it): the export it belongs to is given up.
    if (!written) {
        stream.Abandon();
        files.Fail();
        NoteFailedFile(material.textureAbsolutePath);
        return false;
    }
    if (!stream.CloseInto(files)) {
        NoteFailedFile(material.textureAbsolutePath);
        return false;
    }
    return true;
}

bool WriteMaterialFile(const Exporter& exporter, const ModelParam& settings, const OutputNames& names,
                       Qel::SaveFileSet& files)
{
    if (!MakeTextureFolders(exporter, files))
        return false;
    Qel::SaveFileStream file;
    if (!file.Open(names.materialPath.AsConstString())) {
        files.Fail();
        return false;
    }
    bool first = true;
    Qel::String<char> entry;
    for (const Exporter::MaterialPtr& material : exporter.materials) {
        // Each texture may take seconds to encode; the program's end gives the export up here.
        if (Qel::ShouldAbandonWork()) {
            files.Fail();
            return false;
        }
        if (!material)
            continue;
        entry.Resize(0);
        uint32_t written = 0;
        if (!AppendEntry(entry, *material, settings, names, first) ||
            !file.Write(entry.Data(), entry.Length(), &written) || written != entry.Length()) {
            files.Fail();
            return false;
        }
        first = false;
        if (!material->textureAbsolutePath.IsEmpty() && !WriteTextureFile(*material, settings, files))
            return false;
    }
    NoteExportStep(ExportStep::kMaterialFile);
    return file.FinishInto(files);
}

} // namespace Ostrel::Projects::ModelFiles
