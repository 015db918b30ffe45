#pragma once
// A 2D footage as the model export sees it, built by hand: a position grid, a draw image with
// its file name and corner, an optional mesh reducer with scripted results, and a name. Also
// helpers that read the files an export wrote.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/Geometry.h"
#include "export/FootageModelSource.h"
#include "imaging/PixelFormat.h"
#include "support/TestImages.h"
#include "support/Utf16Text.h"

namespace TestSupport {

class FakeFootage final : public Ostrel::Projects::IFootageModelSource {
public:
    using ModelVertex = Ostrel::Projects::ModelVertex;

    Ostrel::Projects::ProjectPtr project;
    std::u16string name = u"tree";
    std::u16string fileName = u"/pictures/tree.png";
    Ostrel::Projects::ImageCache::EntryPtr image;
    Qel::Vector2<int32_t> corner{0, 0};
    std::vector<Qel::Vector3<double>> samples;
    uint32_t width = 0, height = 0;
    int32_t gridX = 0, gridY = 0;

    // The reducer: present, and what a run produces (kind 0: the run fails).
    bool hasReducer = true;
    uint32_t reducedKind = 0;
    std::vector<ModelVertex> reducedVertices;
    std::vector<uint32_t> reducedIndices;
    Qel::Imaging::Bitmap<Qel::Allocator> reducedTexture;
    // When not zero, the counts the reduced mesh claims instead of the vectors' sizes (a mesh
    // too large to hold in a test, whose refusal must come before anything reads it).
    uint32_t claimedVertexCount = 0, claimedIndexCount = 0;
    int reduceRuns = 0, resets = 0;
    bool reduced = false;

    // A loaded draw image of w x h photo-like pixels in the format (20 or 21).
    void MakeImage(uint32_t w, uint32_t h, uint32_t format = Qel::Imaging::kFormatA8R8G8B8, uint64_t seed = 1)
    {
        image = Qel::MakeCounted<Ostrel::Projects::ImageCache::Entry>();
        const uint32_t p = format == Qel::Imaging::kFormatA8R8G8B8 ? 4 : 3;
        image->bitmap.Create(format, {w, h});
        const std::vector<uint8_t> pixels = PhotoLikeImage(w, h, p, seed);
        for (uint32_t y = 0; y < h; ++y)
            std::memcpy(static_cast<uint8_t*>(image->bitmap.info.pixels) + size_t(y) * image->bitmap.info.pitch,
                        pixels.data() + size_t(y) * w * p, size_t(w) * p);
    }

    // A w x h grid at footage (x, y) whose sample (i, j) is (i * 100, j * 100 + 50, -1000 - i);
    // the listed (i, j) are unset.
    void MakeGrid(uint32_t w, uint32_t h, int32_t x = 0, int32_t y = 0,
                  std::vector<std::pair<uint32_t, uint32_t>> holes = {})
    {
        width = w;
        height = h;
        gridX = x;
        gridY = y;
        samples.clear();
        for (uint32_t j = 0; j < h; ++j)
            for (uint32_t i = 0; i < w; ++i)
                samples.push_back({i * 100.0, j * 100.0 + 50.0, -1000.0 - i});
        for (auto [i, j] : holes)
            samples[size_t(j) * w + i].z = Qel::kUnsetCoordinate;
    }

    Ostrel::Projects::ProjectPtr GetProject() override { return project; }
    Qel::String<char16_t> GetModelName() override { return Qel::String<char16_t>(View(name)); }
    Qel::String<char16_t> GetDrawImageFileName() override { return Qel::String<char16_t>(View(fileName)); }
    Ostrel::Projects::ImageCache::EntryPtr GetDrawImage() override { return image; }
    Qel::Vector2<int32_t> GetDrawImageCorner() override { return corner; }
    bool GetMergedGrid(Grid& grid) override
    {
        grid.samples = samples.data();
        grid.width = width;
        grid.height = height;
        grid.x = gridX;
        grid.y = gridY;
        return true;
    }
    bool HasReducer() override { return hasReducer; }
    void Reduce() override
    {
        ++reduceRuns;
        reduced = true;
    }
    ReducedMesh GetReducedMesh() override
    {
        ReducedMesh mesh;
        if (!reduced)
            return mesh;
        mesh.kind = reducedKind;
        mesh.vertices = reducedVertices.data();
        mesh.vertexCount = uint32_t(reducedVertices.size());
        mesh.indices = reducedIndices.data();
        mesh.indexCount = uint32_t(reducedIndices.size());
        if (claimedVertexCount)
            mesh.vertexCount = claimedVertexCount;
        if (claimedIndexCount)
            mesh.indexCount = claimedIndexCount;
        mesh.texture = &reducedTexture;
        return mesh;
    }
    void ResetReducer() override
    {
        ++resets;
        reduced = false;
    }
};

// The lines of a CR LF text; false (with the bad line's index in badLine) when a line ends in
// a bare LF or the text does not end in CR LF.
inline std::vector<std::string> CrLfLines(const std::string& text, bool& ok)
{
    std::vector<std::string> lines;
    ok = true;
    size_t start = 0;
    while (start < text.size()) {
        const size_t lf = text.find('\n', start);
        if (lf == std::string::npos || lf == start || text[lf - 1] != '\r') {
            ok = false;
            break;
        }
        lines.push_back(text.substr(start, lf - 1 - start));
        start = lf + 1;
    }
    return lines;
}

} // namespace TestSupport
