// Writes the Wavefront OBJ model of an export: the mtllib line, every group's vertices, then
// every group's texture coordinates, then each group with its material and faces, CR LF line
// ends. Normals, smoothing groups and free-form geometry are never written.
#include "base/SaveFileStream.h"
#include "export/ModelFiles.h"

namespace Ostrel::Projects::ModelFiles {

namespace {

using Exporter = Project::ModelExporter;

constexpr char kLineEnd[] = "\r\n";

bool Put(Qel::String<char>& out, const char* text)
{
    return out.Append(text);
}

// One block goes out in one write; the text's storage is kept for the next block.
bool Flush(Qel::SaveFileStream& file, Qel::String<char>& block)
{
    uint32_t written = 0;
    const bool ok = block.Length() == 0 || (file.Write(block.Data(), block.Length(), &written) && written == block.Length());
    block.Resize(0);
    return ok;
}

// Room for a block of about `bytes` bytes, so that appending never reallocates inside it.
void Reserve(Qel::String<char>& block, uint64_t bytes)
{
    if (bytes >= block.Capacity() && bytes < 0x7FFFFFFFu && block.Resize(uint32_t(bytes)))
        block.Resize(0);
}

// Longest usual lines: "v " and three numbers of about 12 characters; "f " and four corners.
constexpr uint64_t kVertexLineBytes = 48;
constexpr uint64_t kTextureLineBytes = 32;
constexpr uint64_t kFaceLineBytes = 96;

bool AppendCorner(Qel::String<char>& out, uint64_t index)
{
    // Corners past the 32-bit range cannot be named in the file; such a model is refused.
    if (index > 0xFFFFFFFFu)
        return false;
    return out.AppendUnsigned(uint32_t(index)) && out.AppendUnit('/') && out.AppendUnsigned(uint32_t(index));
}

bool AppendFace(Qel::String<char>& out, uint64_t base, const uint32_t* corners, const int* order, int n)
{
    bool ok = Put(out, "f");
    for (int i = 0; i < n; ++i)
        ok = ok && out.AppendUnit(' ') && AppendCorner(out, base + corners[order[i]] + 1);
    return ok && Put(out, kLineEnd);
}

bool AppendFaces(Qel::String<char>& out, const Exporter::MeshGroup& group, uint64_t base, bool triangles)
{
    static constexpr int kTriangle[] = {0, 1, 2};
    static constexpr int kQuad[] = {0, 1, 2, 3};
    // A quad split along its 1-3 diagonal keeps the corners' turning direction in both halves.
    static constexpr int kFirstHalf[] = {0, 1, 3};
    static constexpr int kSecondHalf[] = {3, 1, 2};
    const uint32_t* indices = group.indices.Data();
    const uint32_t count = group.indices.Count();
    bool ok = true;
    if (group.kind == Exporter::kTriangles) {
        for (uint32_t i = 0; ok && i + 3 <= count; i += 3)
            ok = AppendFace(out, base, indices + i, kTriangle, 3);
    } else if (group.kind == Exporter::kQuads) {
        for (uint32_t i = 0; ok && i + 4 <= count; i += 4) {
            if (triangles)
                ok = AppendFace(out, base, indices + i, kFirstHalf, 3) && AppendFace(out, base, indices + i, kSecondHalf, 3);
            else
                ok = AppendFace(out, base, indices + i, kQuad, 4);
        }
    }
    return ok;
}

} // namespace

bool AppendName(Qel::String<char>& out, Qel::ConstString<char16_t> name, const ModelParam& settings)
{
    Qel::String<char> converted;
    return Qel::WideToMultiByte(settings.isEnableUTF8 ? Qel::kCodePageUtf8 : Qel::kCodePageAnsi, converted, name) &&
           out.Append(converted);
}

bool WriteModelFile(const Exporter& exporter, const ModelParam& settings, const OutputNames& names)
{
    Qel::SaveFileStream file;
    if (!file.Open(names.modelPath.AsConstString()))
        return false;
    Qel::String<char> block;
    bool ok = Put(block, "mtllib ");
    Qel::String<char16_t> materialName(names.stem);
    ok = ok && materialName.Append(u".mtl") && AppendName(block, materialName, settings);
    ok = ok && Put(block, kLineEnd) && Put(block, kLineEnd) && Flush(file, block);

    const double scale = settings.primitiveDivide == 0.0 ? 0.0 : settings.primitiveScale / settings.primitiveDivide;
    // Adding +0 turns a negative zero into zero, so a zero scale writes "0.0", never "-0.0".
    for (const Exporter::MeshGroupPtr& group : exporter.groups) {
        if (!group)
            continue;
        Reserve(block, group->vertices.Count() * kVertexLineBytes);
        for (const ModelVertex& v : group->vertices) {
            ok = ok && Put(block, "v ") && block.AppendTrimmedDouble(scale * v.x + 0.0) && block.AppendUnit(' ') &&
                 block.AppendTrimmedDouble(scale * v.y + 0.0) && block.AppendUnit(' ') &&
                 block.AppendTrimmedDouble(scale * v.z + 0.0) && Put(block, kLineEnd);
        }
        ok = ok && Flush(file, block);
    }
    for (const Exporter::MeshGroupPtr& group : exporter.groups) {
        if (!group || !group->material)
            continue;
        const Qel::Imaging::BitmapInfo& texture = group->material->texture.info;
        const double width = texture.width ? double(texture.width) : 1.0;
        const double height = double(texture.height);
        const double heightDivisor = texture.height ? height : 1.0;
        Reserve(block, group->vertices.Count() * kTextureLineBytes);
        for (const ModelVertex& v : group->vertices) {
            ok = ok && Put(block, "vt ") && block.AppendTrimmedDouble(v.u / width) && block.AppendUnit(' ') &&
                 block.AppendTrimmedDouble((height - v.v) / heightDivisor) && Put(block, kLineEnd);
        }
        ok = ok && Flush(file, block);
    }
    uint64_t base = 0;
    for (const Exporter::MeshGroupPtr& group : exporter.groups) {
        if (!group)
            continue;
        Reserve(block, uint64_t(group->indices.Count()) / 3 * kFaceLineBytes + 256);
        ok = ok && Put(block, "g ") && AppendName(block, group->uniqueName, settings) && Put(block, kLineEnd);
        if (group->material) {
            ok = ok && Put(block, "usemtl ") && AppendName(block, group->material->uniqueName, settings) &&
                 Put(block, kLineEnd);
        }
        ok = ok && Put(block, "s off") && Put(block, kLineEnd) &&
             AppendFaces(block, *group, base, settings.isTrianglePolygon) && Flush(file, block);
        base += group->vertices.Count();
    }
    if (!ok) {
        file.Abandon();
        return false;
    }
    return file.Commit();
}

} // namespace Ostrel::Projects::ModelFiles
