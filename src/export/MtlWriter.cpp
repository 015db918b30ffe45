// Writes the Wavefront MTL material file of an export and, after each material's entry, its
// texture as PNG or run-length Targa. Only the constant colour terms, the opacity and the
// colour (and optionally alpha) map are written; no other map kinds.
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "base/Path.h"
#include "base/SaveFileStream.h"
#include "base/WorkAbandon.h"
#include "export/CachedFileStream.h"
#include "export/ModelFiles.h"
#include "export/TargaWriter.h"
#include "imaging/PngEncoder.h"
#include "platform/PathOps.h"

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

// The folder the texture goes to; made when missing (one level: the output folder exists),
// and then madeFolder (when given) is set.
bool MakeTextureFolder(Qel::ConstString<char16_t> texturePath, bool* madeFolder)
{
    Qel::ConstString<char16_t> folder = Qel::Path::GetDirectory(texturePath);
    if (folder.Length() <= 1)
        return true;
    const std::string path = ToUtf8(Qel::ConstString<char16_t>::Units(folder.Text(), folder.Length() - 1));
    if (Platform::IsDirectory(path))
        return true;
    if (!Platform::MakeDirectory(path))
        return false;
    if (madeFolder)
        *madeFolder = true;
    return true;
}

// OSTREL_SLOW_EXPORT_MS (read once): each texture file stays open, before its pixels go in,
// at least this long, so that the whole-program tests can catch an export while it writes
// however fast the machine is. Anything but a plain number up to a minute is ignored.
uint32_t SlowTextureMs()
{
    static const uint32_t ms = [] {
        const char* text = std::getenv("OSTREL_SLOW_EXPORT_MS");
        uint32_t value = 0;
        if (!text)
            return value;
        const char* end = text + std::strlen(text);
        const auto [at, error] = std::from_chars(text, end, value);
        return error == std::errc() && at == end && value <= 60000 ? value : 0;
    }();
    return ms;
}

// The slow switch's wait, broken by the program's end like the writing it stands for.
void HoldTextureOpen()
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(SlowTextureMs());
    while (std::chrono::steady_clock::now() < end && !Qel::ShouldAbandonWork())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

} // namespace

bool WriteTextureFile(const Exporter::Material& material, const ModelParam& settings, bool* madeFolder)
{
    if (!MakeTextureFolder(material.textureAbsolutePath, madeFolder))
        return false;
    Qel::CachedFileStream<2048> stream;
    if (!stream.Open(material.textureAbsolutePath, Qel::CachedFileStream<2048>::kWrite))
        return false;
    if (SlowTextureMs() != 0)
        HoldTextureOpen();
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
    // A texture the program's end cut short, or finished just as it ended, is dropped alike:
    // the export it belongs to is given up.
    if (!written || Qel::ShouldAbandonWork()) {
        stream.Abandon();
        return false;
    }
    return stream.Close();
}

bool WriteMaterialFile(const Exporter& exporter, const ModelParam& settings, const OutputNames& names,
                       bool* madeTextureFolder)
{
    Qel::SaveFileStream file;
    if (!file.Open(names.materialPath.AsConstString()))
        return false;
    bool ok = true;
    bool entriesOk = true;
    bool first = true;
    Qel::String<char> entry;
    for (const Exporter::MaterialPtr& material : exporter.materials) {
        // Each texture may take seconds to encode; the program's end drops the material file.
        if (Qel::ShouldAbandonWork()) {
            file.Abandon();
            return false;
        }
        if (!material)
            continue;
        entry.Resize(0);
        uint32_t written = 0;
        entriesOk = AppendEntry(entry, *material, settings, names, first) &&
                    file.Write(entry.Data(), entry.Length(), &written) && written == entry.Length() && entriesOk;
        first = false;
        // A texture that cannot be written fails the export but keeps the other entries.
        if (!material->textureAbsolutePath.IsEmpty())
            ok = WriteTextureFile(*material, settings, madeTextureFolder) && ok;
    }
    if (!entriesOk || Qel::ShouldAbandonWork()) {
        file.Abandon();
        return false;
    }
    return file.Commit() && ok;
}

} // namespace Ostrel::Projects::ModelFiles
