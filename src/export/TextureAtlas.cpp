#include "export/TextureAtlas.h"

#include <cstring>

#include "base/Limits.h"
#include "base/Path.h"
#include "base/WorkAbandon.h"
#include "export/AtlasPacker.h"
#include "imaging/Blit.h"
#include "imaging/PixelFormat.h"

namespace Ostrel::Projects::ModelFiles {

namespace {

using Exporter = Project::ModelExporter;
using Qel::Imaging::BitmapInfo;
using Text = Qel::String<char16_t>;
using View = Qel::ConstString<char16_t>;

// Bytes of one pixel in the formats an export's textures come in; 0 for any other.
uint32_t TextureBytesPerPixel(uint32_t format)
{
    switch (format) {
    case Qel::Imaging::kFormatR8G8B8: return 3;
    case Qel::Imaging::kFormatA8R8G8B8: return 4;
    case Qel::Imaging::kFormatR16G16B16: return 6;
    case Qel::Imaging::kFormatA16B16G16R16: return 8;
    default: return 0;
    }
}

uint8_t* PixelAt(const BitmapInfo& info, uint32_t x, uint32_t y, uint32_t bytes)
{
    return static_cast<uint8_t*>(info.pixels) + size_t(y) * info.pitch + size_t(x) * bytes;
}

// The widest texture format decides the atlas format, so that 16-bit channels survive.
uint32_t WidestSourceFormat(const Exporter& exporter)
{
    uint32_t widest = 0;
    for (const Exporter::MaterialPtr& m : exporter.materials) {
        if (!m)
            continue;
        if (m->texture.info.format == Qel::Imaging::kFormatA16B16G16R16)
            return Qel::Imaging::kFormatA16B16G16R16;
        if (m->texture.info.format == Qel::Imaging::kFormatR16G16B16)
            widest = Qel::Imaging::kFormatR16G16B16;
    }
    return widest;
}

// The atlas material, named after the output: its texture beside the model file.
Exporter::MaterialPtr MakeAtlasMaterial(const ModelParam& settings, const OutputNames& names)
{
    Exporter::MaterialPtr atlas = Qel::MakeCounted<Exporter::Material>();
    if (!atlas)
        return atlas;
    Exporter::SetTextureFileName(*atlas, names.modelPath.AsConstString(), settings.modelTextureFileFormat);
    Text& file = atlas->textureFileName;
    // An output named like the atlas ("scene.png") must not be replaced by it.
    if (file.Equals(Qel::Path::GetFileName(names.modelPath.AsConstString()))) {
        Text numbered(names.stem);
        const View extension = Qel::Path::GetExtension(file.AsConstString());
        if (!numbered.Append(u"(2)") || !numbered.Append(extension))
            return nullptr;
        file.Swap(numbered);
    }
    bool ok = !file.IsEmpty() && atlas->name.Assign(names.stem) && atlas->uniqueName.Assign(names.stem) &&
              atlas->textureRelativePath.Assign(file) && atlas->textureAbsolutePath.Assign(names.directory) &&
              atlas->textureAbsolutePath.Append(file);
    if (!ok)
        return nullptr;
    atlas->opacity = 1.0;
    return atlas;
}

bool IsKnown(const uint8_t* pixel, uint32_t format)
{
    if (format == Qel::Imaging::kFormatA8R8G8B8)
        return pixel[3] != 0;
    uint16_t alpha;
    std::memcpy(&alpha, pixel + 6, 2);
    return alpha != 0;
}

// States of a pixel in the colour fix.
constexpr uint8_t kUnknown = 0;
constexpr uint8_t kKnown = 1;
constexpr uint8_t kFixedThisRound = 2;
// The fix reaches this many pixels into the transparent area.
constexpr int kFixRounds = 2;

} // namespace

void FillCellFrame(const BitmapInfo& atlas, const PixelRect& cell)
{
    const uint32_t p = TextureBytesPerPixel(atlas.format);
    if (p == 0 || !atlas.pixels || cell.w < 2 || cell.h < 2)
        return;
    if (uint64_t(cell.x) + cell.w > atlas.width || uint64_t(cell.y) + cell.h > atlas.height)
        return;
    const uint32_t x = cell.x, y = cell.y, w = cell.w, h = cell.h;
    auto copy = [&](uint32_t tx, uint32_t ty, uint32_t sx, uint32_t sy) {
        std::memcpy(PixelAt(atlas, tx, ty, p), PixelAt(atlas, sx, sy, p), p);
    };
    if (w >= 3 && h >= 3) {
        copy(x, y, x + 1, y + 1);
        copy(x + w - 1, y, x + w - 2, y + 1);
        copy(x, y + h - 1, x + 1, y + h - 2);
        copy(x + w - 1, y + h - 1, x + w - 2, y + h - 2);
    }
    for (uint32_t i = 1; i + 1 < w; ++i) {
        copy(x + i, y, x + i, y + 1);
        copy(x + i, y + h - 1, x + i, y + h - 2);
    }
    for (uint32_t j = 1; j + 1 < h; ++j) {
        copy(x, y + j, x + 1, y + j);
        copy(x + w - 1, y + j, x + w - 2, y + j);
    }
}

void FixTransparentColours(const BitmapInfo& atlas, const PixelRect& rect, uint8_t* scratch)
{
    const uint32_t format = atlas.format;
    if ((format != Qel::Imaging::kFormatA8R8G8B8 && format != Qel::Imaging::kFormatA16B16G16R16) || !atlas.pixels)
        return;
    const uint32_t p = TextureBytesPerPixel(format);
    if (rect.x >= atlas.width || rect.y >= atlas.height)
        return;
    const uint32_t w = rect.w < atlas.width - rect.x ? rect.w : atlas.width - rect.x;
    const uint32_t h = rect.h < atlas.height - rect.y ? rect.h : atlas.height - rect.y;
    bool anyKnown = false;
    for (uint32_t j = 0; j < h; ++j)
        for (uint32_t i = 0; i < w; ++i) {
            const bool known = IsKnown(PixelAt(atlas, rect.x + i, rect.y + j, p), format);
            scratch[size_t(j) * w + i] = known ? kKnown : kUnknown;
            anyKnown = anyKnown || known;
        }
    if (!anyKnown)
        return;
    const bool wide = format == Qel::Imaging::kFormatA16B16G16R16;
    for (int round = 0; round < kFixRounds; ++round) {
        // A round over a photograph's cell is a noticeable wait; the caller looks again after.
        if (Qel::ShouldAbandonWork())
            return;
        bool changed = false;
        for (uint32_t j = 0; j < h; ++j)
            for (uint32_t i = 0; i < w; ++i) {
                if (scratch[size_t(j) * w + i] != kUnknown)
                    continue;
                uint64_t sum[3] = {0, 0, 0};
                uint32_t n = 0;
                for (int dj = -1; dj <= 1; ++dj)
                    for (int di = -1; di <= 1; ++di) {
                        const int64_t ni = int64_t(i) + di, nj = int64_t(j) + dj;
                        if ((di == 0 && dj == 0) || ni < 0 || nj < 0 || ni >= w || nj >= h ||
                            scratch[size_t(nj) * w + size_t(ni)] != kKnown)
                            continue;
                        const uint8_t* q = PixelAt(atlas, rect.x + uint32_t(ni), rect.y + uint32_t(nj), p);
                        for (int c = 0; c < 3; ++c) {
                            if (wide) {
                                uint16_t v;
                                std::memcpy(&v, q + 2 * c, 2);
                                sum[c] += v;
                            } else {
                                sum[c] += q[c];
                            }
                        }
                        ++n;
                    }
                if (n == 0)
                    continue;
                uint8_t* target = PixelAt(atlas, rect.x + i, rect.y + j, p);
                for (int c = 0; c < 3; ++c) {
                    if (wide) {
                        const uint16_t v = uint16_t(sum[c] / n);
                        std::memcpy(target + 2 * c, &v, 2);
                    } else {
                        target[c] = uint8_t(sum[c] / n);
                    }
                }
                scratch[size_t(j) * w + i] = kFixedThisRound;
                changed = true;
            }
        if (!changed)
            break;
        for (size_t k = 0; k < size_t(w) * h; ++k)
            if (scratch[k] == kFixedThisRound)
                scratch[k] = kKnown;
    }
}

bool BuildAtlas(Exporter& exporter, const ModelParam& settings, const OutputNames& names)
{
    using AtlasPacker::Cell;
    uint32_t present = 0;
    for (const Exporter::MaterialPtr& m : exporter.materials)
        present += m ? 1 : 0;
    if (present < 2)
        return true;

    // Everything that can fail comes before the lists are touched, the atlas bitmap last.
    Exporter::MaterialPtr atlas = MakeAtlasMaterial(settings, names);
    if (!atlas)
        return false;
    Qel::Array<Cell> cells;
    Qel::Array<Exporter::Material*> owners;
    if (!cells.Reserve(present) || !owners.Reserve(present))
        return false;
    uint64_t largestTexture = 0;
    for (const Exporter::MaterialPtr& m : exporter.materials) {
        if (!m)
            continue;
        const uint64_t w = uint64_t(m->texture.info.width) + 2, h = uint64_t(m->texture.info.height) + 2;
        if (w > 0xFFFFFFFFu || h > 0xFFFFFFFFu)
            return false;
        cells.PushBack(Cell{0, 0, uint32_t(w), uint32_t(h)});
        owners.PushBack(m.Get());
        const uint64_t area = uint64_t(m->texture.info.width) * m->texture.info.height;
        largestTexture = area > largestTexture ? area : largestTexture;
    }
    // Falling area by the pairwise swap loop: a library sort orders equal areas otherwise, and
    // with them the whole atlas.
    auto area = [&](uint32_t k) { return uint64_t(cells[k].w) * cells[k].h; };
    for (uint32_t k = 0; k + 1 < present; ++k)
        for (uint32_t j = k + 1; j < present; ++j)
            if (area(k) < area(j)) {
                std::swap(cells[k], cells[j]);
                std::swap(owners[k], owners[j]);
            }
    uint64_t side = 0;
    if (!AtlasPacker::Pack(cells.Data(), present, side))
        return false;
    uint64_t width = 0, height = 0;
    for (const Cell& c : cells) {
        width = uint64_t(c.x) + c.w > width ? uint64_t(c.x) + c.w : width;
        height = uint64_t(c.y) + c.h > height ? uint64_t(c.y) + c.h : height;
    }

    const uint32_t format = Exporter::ChooseTextureFormat(WidestSourceFormat(exporter), settings.modelTextureFileFormat,
                                                          settings.isEnableAlphaChannel);
    const uint32_t bytes = TextureBytesPerPixel(format);
    if (bytes == 0 || !Qel::FitsBlockCap(width * height, bytes))
        return false;
    const bool fix = settings.isEnableFixRGB4A0 &&
                     (format == Qel::Imaging::kFormatA8R8G8B8 || format == Qel::Imaging::kFormatA16B16G16R16);
    Qel::Array<uint8_t> scratch;
    if (fix && largestTexture > 0 &&
        (!Qel::FitsBlockCap(largestTexture) || !scratch.Resize(uint32_t(largestTexture))))
        return false;
    Qel::Imaging::Bitmap<Qel::Allocator>& bitmap = atlas->texture;
    if (!bitmap.Create(format, {uint32_t(width), uint32_t(height)}))
        return false;
    bitmap.Clear();

    // Each cell may be a whole photograph, its transparent colours fixed in rounds: the
    // program's end asks between cells and within a cell's copy, and leaves the lists as they
    // were.
    for (uint32_t k = 0; k < present; ++k) {
        if (Qel::ShouldAbandonWork())
            return false;
        const Cell& c = cells[k];
        const BitmapInfo& texture = owners[k]->texture.info;
        if (!Qel::Imaging::BlitAbandonable(bitmap.info, {c.x + 1, c.y + 1}, {texture.width, texture.height}, texture,
                                           {0, 0}))
            return false;
        if (fix)
            FixTransparentColours(bitmap.info, {c.x + 1, c.y + 1, c.w - 2, c.h - 2}, scratch.Data());
        FillCellFrame(bitmap.info, {c.x, c.y, c.w, c.h});
    }
    // The last cell's fix may have been cut short.
    if (Qel::ShouldAbandonWork())
        return false;

    // From here on nothing can fail: the lists are rewritten whole.
    for (const Exporter::MeshGroupPtr& group : exporter.groups) {
        if (!group)
            continue;
        for (uint32_t k = 0; k < present; ++k) {
            if (owners[k] != group->material.Get())
                continue;
            const double du = double(cells[k].x) + 1.0, dv = double(cells[k].y) + 1.0;
            for (ModelVertex& v : group->vertices) {
                v.u += du;
                v.v += dv;
            }
            group->material = atlas;
            break;
        }
    }
    exporter.KeepFirstMaterial();
    exporter.materials[0] = atlas;
    return true;
}

bool MergeGroups(Exporter& exporter, const ModelParam& settings, const OutputNames& names)
{
    if (!BuildAtlas(exporter, settings, names))
        return false;
    // One material left: the atlas, or the only one there was. Groups of different materials
    // cannot share one, so without either nothing is merged.
    if (exporter.materials.Count() != 1 || !exporter.materials[0])
        return true;
    uint32_t present = 0;
    bool anyTriangles = false;
    for (const Exporter::MeshGroupPtr& g : exporter.groups) {
        if (!g)
            continue;
        ++present;
        anyTriangles = anyTriangles || g->kind == Exporter::kTriangles;
    }
    if (present < 2)
        return true;
    const uint32_t target = settings.isTrianglePolygon || anyTriangles ? Exporter::kTriangles : Exporter::kQuads;
    uint64_t vertexTotal = 0, indexTotal = 0;
    for (const Exporter::MeshGroupPtr& g : exporter.groups) {
        if (!g)
            continue;
        vertexTotal += g->vertices.Count();
        indexTotal += g->kind == target ? g->indices.Count() : uint64_t(g->indices.Count() / 4) * 6;
    }
    if (!Qel::FitsBlockCap(vertexTotal, sizeof(ModelVertex)) || !Qel::FitsBlockCap(indexTotal, sizeof(uint32_t)))
        return false;
    Exporter::MeshGroupPtr merged = Qel::MakeCounted<Exporter::MeshGroup>();
    if (!merged || (vertexTotal && !merged->vertices.Reserve(uint32_t(vertexTotal))) ||
        (indexTotal && !merged->indices.Reserve(uint32_t(indexTotal))) ||
        !merged->name.Assign(names.stem) || !merged->uniqueName.Assign(names.stem))
        return false;
    merged->material = exporter.materials[0];
    for (const Exporter::MeshGroupPtr& g : exporter.groups) {
        if (Qel::ShouldAbandonWork())
            return false;
        if (!g)
            continue;
        const uint32_t base = merged->vertices.Count();
        for (const ModelVertex& v : g->vertices)
            merged->vertices.PushBack(v);
        const uint32_t* q = g->indices.Data();
        const uint32_t n = g->indices.Count();
        if (g->kind == target) {
            for (uint32_t i = 0; i < n; ++i)
                merged->indices.PushBack(q[i] + base);
        } else if (target == Exporter::kTriangles && g->kind == Exporter::kQuads) {
            // The same split as the model file's: q0 q1 q3, then q3 q1 q2.
            for (uint32_t i = 0; i + 4 <= n; i += 4)
                for (uint32_t corner : {0u, 1u, 3u, 3u, 1u, 2u})
                    merged->indices.PushBack(q[i + corner] + base);
        }
    }
    merged->kind = target;
    exporter.KeepFirstGroup();
    exporter.groups[0] = merged;
    return true;
}

} // namespace Ostrel::Projects::ModelFiles
