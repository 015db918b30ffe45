// Writes the Wavefront OBJ model of an export: the mtllib line, every group's vertices, then
// every group's texture coordinates, then each group with its material and faces, CR LF line
// ends. Normals, smoothing groups and free-form geometry are never written.
#include <atomic>

#include "base/SaveFileSet.h"
#include "base/SaveFileStream.h"
#include "base/WorkAbandon.h"
#include "export/ModelFiles.h"

namespace Ostrel::Projects::ModelFiles {

namespace {

using Exporter = Project::ModelExporter;

constexpr char kLineEnd[] = "\r\n";

// A photograph's full grid makes a text of gigabytes, far past what one block may hold, so the
// text goes to the file in pieces of this size: the memory the writer holds stays the same
// whatever the model, and every piece is a point at which a program that is ending can stop.
constexpr uint32_t kPieceBytes = 4u << 20;
// Room past the piece size for the line that crosses it. Usual lines are far shorter; a line
// of huge numbers (%f prints every digit of 1e300) grows the text once, and that room stays.
constexpr uint32_t kLineRoom = 4096;

std::atomic<uint32_t> g_pieceBytesForTesting{0};
std::atomic<ModelPieceWatch> g_pieceWatchForTesting{nullptr};

bool Put(Qel::String<char>& out, const char* text)
{
    return out.Append(text);
}

// The text of the file, handed to it a piece at a time.
class PieceWriter {
public:
    explicit PieceWriter(Qel::SaveFileStream& file) : file_(file)
    {
        const uint32_t forced = g_pieceBytesForTesting.load(std::memory_order_relaxed);
        piece_ = forced ? forced : kPieceBytes;
        // Reserved once; a text that had to grow by its appends would reallocate at each.
        if (text_.Resize(piece_ + kLineRoom))
            text_.Resize(0);
    }

    Qel::String<char>& Text() { return text_; }

    // After each line: the text goes out once it has reached the piece size.
    bool LineDone() { return text_.Length() < piece_ || Flush(); }

    bool Flush()
    {
        uint32_t written = 0;
        const bool ok =
            text_.Length() == 0 || (file_.Write(text_.Data(), text_.Length(), &written) && written == text_.Length());
        if (text_.Length() != 0) {
            ++pieces_;
            if (const ModelPieceWatch watch = g_pieceWatchForTesting.load(std::memory_order_relaxed))
                watch(pieces_, text_.Length());
        }
        text_.Resize(0);
        return ok && !Qel::ShouldAbandonWork();
    }

private:
    Qel::SaveFileStream& file_;
    Qel::String<char> text_;
    uint32_t piece_ = kPieceBytes;
    uint32_t pieces_ = 0;
};

bool AppendCorner(Qel::String<char>& out, uint64_t index)
{
    // Corners past the 32-bit range cannot be named in the file; the export refuses such a
    // model before anything is written (CornersFitTheFile), and a file that meets one here is
    // dropped, never written cut short.
    if (index > 0xFFFFFFFFu)
        return false;
    return out.AppendUnsigned(uint32_t(index)) && out.AppendUnit('/') && out.AppendUnsigned(uint32_t(index));
}

bool AppendFace(PieceWriter& writer, uint64_t base, const uint32_t* corners, const int* order, int n)
{
    Qel::String<char>& out = writer.Text();
    bool ok = Put(out, "f");
    for (int i = 0; i < n; ++i)
        ok = ok && out.AppendUnit(' ') && AppendCorner(out, base + corners[order[i]] + 1);
    return ok && Put(out, kLineEnd) && writer.LineDone();
}

bool AppendFaces(PieceWriter& writer, const Exporter::MeshGroup& group, uint64_t base, bool triangles)
{
    static constexpr int kTriangle[] = {0, 1, 2};
    static constexpr int kQuad[] = {0, 1, 2, 3};
    // A quad split along its 1-3 diagonal keeps the corners' turning direction in both halves.
    static constexpr int kFirstHalf[] = {0, 1, 3};
    static constexpr int kSecondHalf[] = {3, 1, 2};
    const uint32_t* indices = group.indices.Data();
    const uint32_t count = group.indices.Count();
    if (group.kind == Exporter::kTriangles) {
        for (uint32_t i = 0; i + 3 <= count; i += 3)
            if (!AppendFace(writer, base, indices + i, kTriangle, 3))
                return false;
    } else if (group.kind == Exporter::kQuads) {
        for (uint32_t i = 0; i + 4 <= count; i += 4) {
            const bool ok = triangles ? AppendFace(writer, base, indices + i, kFirstHalf, 3) &&
                                            AppendFace(writer, base, indices + i, kSecondHalf, 3)
                                      : AppendFace(writer, base, indices + i, kQuad, 4);
            if (!ok)
                return false;
        }
    }
    return true;
}

// How many indices of the group make whole faces; the rest are never written.
uint32_t FaceIndexCount(const Exporter::MeshGroup& group)
{
    const uint32_t count = group.indices.Count();
    if (group.kind == Exporter::kTriangles)
        return count - count % 3;
    if (group.kind == Exporter::kQuads)
        return count - count % 4;
    return 0;
}

bool WriteBody(PieceWriter& writer, const Exporter& exporter, const ModelParam& settings, const OutputNames& names)
{
    Qel::String<char>& out = writer.Text();
    Qel::String<char16_t> materialName(names.stem);
    if (!Put(out, "mtllib ") || !materialName.Append(u".mtl") || !AppendName(out, materialName, settings) ||
        !Put(out, kLineEnd) || !Put(out, kLineEnd) || !writer.LineDone())
        return false;

    const double scale = settings.primitiveDivide == 0.0 ? 0.0 : settings.primitiveScale / settings.primitiveDivide;
    // Adding +0 turns a negative zero into zero, so a zero scale writes "0.0", never "-0.0".
    for (const Exporter::MeshGroupPtr& group : exporter.groups) {
        if (!group)
            continue;
        for (const ModelVertex& v : group->vertices) {
            if (!Put(out, "v ") || !out.AppendTrimmedDouble(scale * v.x + 0.0) || !out.AppendUnit(' ') ||
                !out.AppendTrimmedDouble(scale * v.y + 0.0) || !out.AppendUnit(' ') ||
                !out.AppendTrimmedDouble(scale * v.z + 0.0) || !Put(out, kLineEnd) || !writer.LineDone())
                return false;
        }
    }
    for (const Exporter::MeshGroupPtr& group : exporter.groups) {
        if (!group || !group->material)
            continue;
        const Qel::Imaging::BitmapInfo& texture = group->material->texture.info;
        const double width = texture.width ? double(texture.width) : 1.0;
        const double height = double(texture.height);
        const double heightDivisor = texture.height ? height : 1.0;
        for (const ModelVertex& v : group->vertices) {
            if (!Put(out, "vt ") || !out.AppendTrimmedDouble(v.u / width) || !out.AppendUnit(' ') ||
                !out.AppendTrimmedDouble((height - v.v) / heightDivisor) || !Put(out, kLineEnd) || !writer.LineDone())
                return false;
        }
    }
    uint64_t base = 0;
    for (const Exporter::MeshGroupPtr& group : exporter.groups) {
        if (!group)
            continue;
        if (!Put(out, "g ") || !AppendName(out, group->uniqueName, settings) || !Put(out, kLineEnd))
            return false;
        if (group->material && (!Put(out, "usemtl ") || !AppendName(out, group->material->uniqueName, settings) ||
                                !Put(out, kLineEnd)))
            return false;
        if (!Put(out, "s off") || !Put(out, kLineEnd) || !writer.LineDone() ||
            !AppendFaces(writer, *group, base, settings.isTrianglePolygon))
            return false;
        base += group->vertices.Count();
    }
    return writer.Flush();
}

} // namespace

bool AppendName(Qel::String<char>& out, Qel::ConstString<char16_t> name, const ModelParam& settings)
{
    Qel::String<char> converted;
    return Qel::WideToMultiByte(settings.isEnableUTF8 ? Qel::kCodePageUtf8 : Qel::kCodePageAnsi, converted, name) &&
           out.Append(converted);
}

bool CornersFitTheFile(const Exporter& exporter)
{
    uint64_t base = 0;
    for (const Exporter::MeshGroupPtr& group : exporter.groups) {
        if (!group)
            continue;
        const uint32_t* indices = group->indices.Data();
        uint32_t highest = 0;
        for (uint32_t i = 0, n = FaceIndexCount(*group); i < n; ++i)
            highest = indices[i] > highest ? indices[i] : highest;
        if (FaceIndexCount(*group) != 0 && base + highest + 1 > 0xFFFFFFFFu)
            return false;
        base += group->vertices.Count();
    }
    return true;
}

bool WriteModelFile(const Exporter& exporter, const ModelParam& settings, const OutputNames& names,
                    Qel::SaveFileSet& files)
{
    Qel::SaveFileStream file;
    if (!file.Open(names.modelPath.AsConstString())) {
        files.Fail();
        return false;
    }
    PieceWriter writer(file);
    if (!WriteBody(writer, exporter, settings, names)) {
        file.Abandon();
        files.Fail();
        return false;
    }
    return file.FinishInto(files);
}

void SetModelPieceBytesForTesting(uint32_t bytes)
{
    g_pieceBytesForTesting.store(bytes, std::memory_order_relaxed);
}

void WatchModelPiecesForTesting(ModelPieceWatch watch)
{
    g_pieceWatchForTesting.store(watch, std::memory_order_relaxed);
}

} // namespace Ostrel::Projects::ModelFiles
