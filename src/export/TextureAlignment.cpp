// Enlarges the material textures to power-of-two or square power-of-two sizes before they are
// written. The image keeps its top-left place; texture coordinates are in pixels and the model
// writer divides by the final size, so they need no change.
#include <cstring>

#include "base/WorkAbandon.h"
#include "export/ModelFiles.h"
#include "imaging/Blit.h"
#include "imaging/PixelFormat.h"

namespace Ostrel::Projects::ModelFiles {

namespace {

using Exporter = Project::ModelExporter;

// The smallest power of two >= n (0 and 1 both give 1); 0xFFFFFFFF when none fits 32 bits.
uint32_t PowerOfTwoAtLeast(uint32_t n)
{
    for (uint32_t k = 0; k < 32; ++k)
        if ((uint64_t(1) << k) >= n)
            return uint32_t(1) << k;
    return 0xFFFFFFFFu;
}

// Bytes of the pixels whose edge is repeated into the added area; 0 for other formats.
uint32_t ExtendedBytesPerPixel(uint32_t format)
{
    switch (format) {
    case Qel::Imaging::kFormatA16B16G16R16: return 8;
    case Qel::Imaging::kFormatA8R8G8B8: return 4;
    case Qel::Imaging::kFormatR16G16B16: return 6;
    case Qel::Imaging::kFormatR8G8B8: return 3;
    default: return 0;
    }
}

// Repeats the image's last column and row once into the added area, so that filtering at its
// edge does not blend in the transparent black around it.
void ExtendEdges(const Qel::Imaging::BitmapInfo& info, uint32_t w, uint32_t h)
{
    const uint32_t p = ExtendedBytesPerPixel(info.format);
    if (p == 0 || w < 1 || h < 1 || w > info.width || h > info.height)
        return;
    auto at = [&](uint32_t x, uint32_t y) {
        return static_cast<uint8_t*>(info.pixels) + size_t(y) * info.pitch + size_t(x) * p;
    };
    if (w < info.width)
        for (uint32_t y = 0; y < h; ++y)
            std::memcpy(at(w, y), at(w - 1, y), p);
    if (h < info.height)
        std::memcpy(at(0, h), at(0, h - 1), size_t(w) * p);
    if (w < info.width && h < info.height)
        std::memcpy(at(w, h), at(w - 1, h - 1), p);
}

} // namespace

bool AlignTextures(Exporter& exporter, const ModelParam& settings)
{
    const uint32_t mode = settings.modelTextureAlign;
    if (mode != kModelTextureAlignPow2 && mode != kModelTextureAlignSquare)
        return true;
    bool ok = true;
    for (const Exporter::MaterialPtr& material : exporter.materials) {
        if (Qel::ShouldAbandonWork())
            return false;
        if (!material || !material->texture.info.pixels)
            continue;
        Qel::Imaging::Bitmap<Qel::Allocator>& texture = material->texture;
        const uint32_t w = texture.info.width, h = texture.info.height;
        uint32_t newW = PowerOfTwoAtLeast(w), newH = PowerOfTwoAtLeast(h);
        if (mode == kModelTextureAlignSquare)
            newW = newH = PowerOfTwoAtLeast(w > h ? w : h);
        if (newW == w && newH == h)
            continue;
        // The enlarged bitmap is made first and swapped in only when it exists, so a failed
        // allocation (or a size above the block cap) keeps the texture as it was.
        Qel::Imaging::Bitmap<Qel::Allocator> enlarged;
        if (!enlarged.Create(texture.info.format, {newW, newH})) {
            ok = false;
            continue;
        }
        enlarged.Clear();
        // A photograph's copy is given up at the program's end, the texture kept as it was.
        if (!Qel::Imaging::BlitAbandonable(enlarged.info, {0, 0}, {w, h}, texture.info, {0, 0}))
            return false;
        ExtendEdges(enlarged.info, w, h);
        std::swap(texture.info, enlarged.info);
    }
    return ok;
}

} // namespace Ostrel::Projects::ModelFiles
