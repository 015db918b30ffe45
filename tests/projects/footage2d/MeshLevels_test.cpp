// The coarser vertex sets a footage's mesh draws where its vertices stand below a pixel apart:
// which quads each level keeps (the same cells covered, holes and picture edges included, no
// crack where coarse quads meet finer ones), the level a view gets (coarse far away, every vertex
// close by, none for tiles out of view), and what the view shows through real passes: the same
// picture as every vertex gives, from far away and close by, and no clear colour through the
// relief.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "framework/app/BaseHooks.h"
#include "framework/app/GlEntryPoints.h"
#include "framework/app/SceneCoarsening.h"
#include "framework/app/TextureDeletion.h"
#include "imaging/ImageCache.h"
#include "projects/footage2d/Mesh.h"
#include "projects/footage2d/MeshLevels.h"
#include "projects/footage2d/_2DFootage.h"
#include "projects/model/Project.h"
#include "support/FootageGlScene.h"
#include "support/FootageRebuildTesting.h"
#include "support/GlTestContext.h"
#include "support/ReliefView.h"

using namespace Ostrel::Projects;
using Mesh = _2DFootage::Mesh;

namespace {

constexpr uint32_t kSide = 256;

// The vertices of a tile, in row order, where set(i, j) holds: s and t as the tile builds them.
Detail::TexturedVertexArray TileVertices(const std::function<bool(uint32_t, uint32_t)>& set)
{
    Detail::TexturedVertexArray vertices;
    for (uint32_t j = 0; j <= kSide; ++j) {
        for (uint32_t i = 0; i <= kSide; ++i) {
            if (set(i, j))
                vertices.PushBack(Detail::TexturedVertex{float(i) / kSide, float(j) / kSide, float(i), float(j), 0.0f});
        }
    }
    return vertices;
}

// How often each of the tile's cells is covered by the quads (each quad covers the cells
// between its corners); empty when a quad is not an axis-aligned rectangle of the grid wound
// bottom left, bottom right, top right, top left, nor a triangle along one row or column (the
// slivers that close a hole's coarse neighbours), which covers nothing. fillers counts those.
std::vector<int> CellCover(const Detail::TexturedVertexArray& vertices, const Detail::IndexArray& quads,
                           size_t* fillers = nullptr)
{
    std::vector<int> cover(kSide * kSide, 0);
    for (uint32_t q = 0; q + 3 < quads.Count(); q += 4) {
        if (quads[q + 2] == quads[q + 3]) {
            const Detail::TexturedVertex &a = vertices[quads[q]], &b = vertices[quads[q + 1]], &c = vertices[quads[q + 2]];
            if (!((a.x == b.x && b.x == c.x) || (a.y == b.y && b.y == c.y)))
                return {};
            if (fillers)
                ++*fillers;
            continue;
        }
        const Detail::TexturedVertex &bl = vertices[quads[q]], &br = vertices[quads[q + 1]], &tr = vertices[quads[q + 2]],
                                     &tl = vertices[quads[q + 3]];
        const uint32_t x0 = uint32_t(tl.x), y0 = uint32_t(tl.y), x1 = uint32_t(br.x), y1 = uint32_t(br.y);
        if (bl.x != tl.x || bl.y != br.y || tr.x != br.x || tr.y != tl.y || x1 <= x0 || y1 <= y0)
            return {};
        for (uint32_t y = y0; y < y1; ++y)
            for (uint32_t x = x0; x < x1; ++x)
                ++cover[y * kSide + x];
    }
    return cover;
}

// The edges of the drawn surface that leave a crack. The coarse quads, the finest quads and the
// slivers (each triangle once, whatever its winding) give every inner edge two faces; one face
// is right only on the tile's border, where the neighbour tile goes on, and on a side of a
// finest cell that is not all set (a hole's or the picture's edge). Every other edge is listed:
// a coarse quad's side beside finest quads that bend through vertices it passes by, with no
// sliver between them, or an edge of more than two faces.
std::vector<std::string> Cracks(const Detail::TexturedVertexArray& vertices, const Detail::IndexArray& quads,
                                const std::function<bool(uint32_t, uint32_t)>& set)
{
    // A place of the tile's grid as one number, and an edge as the pair of its ends' numbers.
    constexpr uint64_t kAcross = kSide + 1;
    const auto placeOf = [&](uint32_t n) { return uint64_t(vertices[n].y) * kAcross + uint64_t(vertices[n].x); };
    std::unordered_map<uint64_t, int> faces;
    const auto edge = [&](uint32_t a, uint32_t b) {
        const uint64_t p = placeOf(a), q = placeOf(b);
        ++faces[std::min(p, q) * kAcross * kAcross + std::max(p, q)];
    };
    std::unordered_set<uint64_t> triangles;
    for (uint32_t q = 0; q + 3 < quads.Count(); q += 4) {
        if (quads[q + 2] != quads[q + 3]) {
            for (uint32_t e = 0; e < 4; ++e)
                edge(quads[q + e], quads[q + (e + 1) % 4]);
            continue;
        }
        std::array<uint64_t, 3> corners = {placeOf(quads[q]), placeOf(quads[q + 1]), placeOf(quads[q + 2])};
        std::sort(corners.begin(), corners.end());
        if (triangles.insert((corners[0] * kAcross * kAcross + corners[1]) * kAcross * kAcross + corners[2]).second) {
            edge(quads[q], quads[q + 1]);
            edge(quads[q + 1], quads[q + 2]);
            edge(quads[q], quads[q + 2]);
        }
    }
    const auto cellSet = [&](int64_t i, int64_t j) {
        return i >= 0 && j >= 0 && i < int64_t(kSide) && j < int64_t(kSide) && set(uint32_t(i), uint32_t(j)) &&
               set(uint32_t(i + 1), uint32_t(j)) && set(uint32_t(i), uint32_t(j + 1)) && set(uint32_t(i + 1), uint32_t(j + 1));
    };
    constexpr size_t kShown = 8; // a broken level would list thousands
    std::vector<std::string> cracks;
    size_t found = 0;
    for (const auto& [ends, count] : faces) {
        const uint64_t a = ends / (kAcross * kAcross), b = ends % (kAcross * kAcross);
        const struct {
            uint32_t i, j;
        } p = {uint32_t(a % kAcross), uint32_t(a / kAcross)}, q = {uint32_t(b % kAcross), uint32_t(b / kAcross)};
        const bool alongBorder = (p.i == q.i && (p.i == 0 || p.i == kSide)) || (p.j == q.j && (p.j == 0 || p.j == kSide));
        const bool unitAcross = p.j == q.j && q.i == p.i + 1, unitDown = p.i == q.i && q.j == p.j + 1;
        const bool besideUnsetCell = (unitAcross && (!cellSet(p.i, int64_t(p.j) - 1) || !cellSet(p.i, p.j))) ||
                                     (unitDown && (!cellSet(int64_t(p.i) - 1, p.j) || !cellSet(p.i, p.j)));
        if (count == 2 || (count == 1 && (alongBorder || besideUnsetCell)))
            continue;
        if (++found > kShown)
            continue;
        cracks.push_back("(" + std::to_string(p.i) + ", " + std::to_string(p.j) + ") - (" + std::to_string(q.i) + ", " +
                         std::to_string(q.j) + "): " + std::to_string(count) + " face(s)");
    }
    if (found > kShown)
        cracks.push_back("and " + std::to_string(found - kShown) + " more");
    return cracks;
}

// ---- The quads of each level -----------------------------------------------------------------

TEST(MeshLevels, EachLevelCoversTheCellsOfTheFinestQuadsOnce)
{
    std::mt19937 random(3);
    std::vector<bool> scattered((kSide + 1) * (kSide + 1));
    for (size_t i = 0; i < scattered.size(); ++i)
        scattered[i] = random() % 97 != 0;
    const struct Case {
        const char* name;
        std::function<bool(uint32_t, uint32_t)> set;
    } cases[] = {
        {"full tile", [](uint32_t, uint32_t) { return true; }},
        {"a round hole", [](uint32_t i, uint32_t j) { return (i - 100.0) * (i - 100.0) + (j - 90.0) * (j - 90.0) > 900.0; }},
        {"the picture ends at column 160 and row 183", [](uint32_t i, uint32_t j) { return i <= 160 && j <= 183; }},
        {"the picture starts at column 57", [](uint32_t i, uint32_t) { return i >= 57; }},
        {"scattered unset vertices", [&](uint32_t i, uint32_t j) { return bool(scattered[j * (kSide + 1) + i]); }},
        {"a lone row", [](uint32_t, uint32_t j) { return j == 5; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Detail::TexturedVertexArray vertices = TileVertices(c.set);
        // The finest cells: those whose four corners are set.
        std::vector<int> expected(kSide * kSide, 0);
        size_t cells = 0;
        for (uint32_t j = 0; j < kSide; ++j) {
            for (uint32_t i = 0; i < kSide; ++i) {
                expected[j * kSide + i] = c.set(i, j) && c.set(i + 1, j) && c.set(i, j + 1) && c.set(i + 1, j + 1);
                cells += size_t(expected[j * kSide + i]);
            }
        }
        size_t previous = 0;
        for (uint32_t level = 1; level < Detail::kMeshLevelCount; ++level) {
            Detail::IndexArray quads;
            ASSERT_TRUE(Detail::MakeTileLevel(vertices, kSide, level, quads));
            size_t fillers = 0;
            EXPECT_EQ(CellCover(vertices, quads, &fillers), expected) << "level " << level;
            EXPECT_EQ(Cracks(vertices, quads, c.set), std::vector<std::string>()) << "level " << level;
            if (cells == kSide * kSide) {
                EXPECT_EQ(fillers, 0u);
            }
            if (std::string(c.name) == "a round hole") {
                EXPECT_GT(fillers, 0u) << "the slivers between the hole's fine quads and the coarse ones close";
            }
            // Scattered holes may keep more fine quads at a coarser level, never more than all.
            const size_t count = quads.Count() / 4 - fillers;
            EXPECT_LE(count, cells) << "level " << level;
            if (cells == kSide * kSide) {
                const uint32_t across = kSide >> level;
                EXPECT_EQ(count, size_t(across) * across) << "a full tile has only coarse quads";
                Detail::IndexArray shared;
                ASSERT_TRUE(Detail::MakeFullTileLevel(kSide, level, shared));
                EXPECT_EQ(CellCover(vertices, shared), expected);
                EXPECT_EQ(shared.Count(), quads.Count());
            }
            previous = count;
        }
        if (std::string(c.name) == "a round hole") {
            EXPECT_LT(previous * 3, cells) << "coarse quads away from the hole";
        }
    }
}

TEST(MeshLevels, TheMeasuredStepIsTheLongestBetweenNeighbours)
{
    // Flat unit steps, but one vertex raised by 5: its four neighbours stand ~5.1 away.
    Detail::TexturedVertexArray vertices = TileVertices([](uint32_t i, uint32_t j) { return !(i == 20 && j == 3); });
    for (auto& v : vertices) {
        if (v.x == 40.0f && v.y == 7.0f)
            v.z = 5.0f;
    }
    const Detail::TileExtent extent = Detail::MeasureTile(vertices, kSide);
    EXPECT_FALSE(extent.isEmpty);
    EXPECT_NEAR(extent.step, std::sqrt(26.0f), 1e-4);
    EXPECT_EQ(extent.low[0], 0.0f);
    EXPECT_EQ(extent.high[0], float(kSide));
    EXPECT_EQ(extent.high[2], 5.0f);

    const Detail::TileExtent flat = Detail::MeasureTile(TileVertices([](uint32_t i, uint32_t) { return i % 2 == 0; }), kSide);
    EXPECT_EQ(flat.step, 1.0f) << "columns two apart are no neighbours";
    const Detail::TexturedVertexArray none;
    EXPECT_TRUE(Detail::MeasureTile(none, kSide).isEmpty);

    // A full tile measured from its positions alone (places by their order) measures the same.
    Detail::TexturedVertexArray full = TileVertices([](uint32_t, uint32_t) { return true; });
    full[5 * (kSide + 1) + 9].z = 3.0f;
    Detail::PositionVertexArray positions;
    for (const Detail::TexturedVertex& v : full)
        ASSERT_NE(positions.PushBack(Detail::PositionVertex{v.x, v.y, v.z}), nullptr);
    const Detail::TileExtent a = Detail::MeasureTile(full, kSide), b = Detail::MeasureFullTile(positions, kSide);
    EXPECT_EQ(a.step, b.step);
    EXPECT_NEAR(a.step, std::sqrt(10.0f), 1e-4);
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_TRUE(a.low[axis] == b.low[axis] && a.high[axis] == b.high[axis]) << axis;
}

// ---- The level a view gets -------------------------------------------------------------------

TEST(MeshLevels, TheLevelKeepsTheKeptVerticesAboutAPixelApart)
{
    const struct {
        float step;
        uint32_t level;
    } cases[] = {
        {2.0f, 0}, {1.0f, 0}, {0.75f, 1}, {0.5f, 1}, {0.3f, 2}, {0.1f, 3}, {0.02f, 5}, {0.0f, 5},
        {std::numeric_limits<float>::infinity(), 0}, {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Detail::ChooseMeshLevel(c.step), c.level) << "step " << c.step;
}

TEST(MeshLevels, TheViewScaleBoundsTheStepOnTheScreenAndFindsTilesOutOfView)
{
    // glFrustum(-1, 1, -1, 1, 1, 100) over 200 x 200 pixels: at distance z a unit step across
    // covers 100 / z pixels in the middle, and at most sqrt(2) times that at the edge when it
    // runs along the view.
    const float n = 1.0f, f = 100.0f;
    const float c = -(f + n) / (f - n), d = -2.0f * f * n / (f - n);
    const float projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, c, -1, 0, 0, d, 0}; // column by column
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const Detail::ViewScale view = Detail::ViewScale::FromMatrices(identity, projection, 200, 200);
    Detail::TileExtent tile;
    tile.isEmpty = false;
    tile.step = 0.01f;
    tile.low[0] = -1.0f, tile.high[0] = 1.0f, tile.low[1] = -1.0f, tile.high[1] = 1.0f;
    tile.low[2] = tile.high[2] = -10.0f;
    const float step = view.PixelStep(tile);
    EXPECT_GE(step, 0.1f);
    EXPECT_LE(step, 0.1f * std::sqrt(2.0f) + 1e-4f);
    EXPECT_FALSE(view.IsOutside(tile));

    tile.low[2] = -40.0f; // the far side does not count: the nearest does
    EXPECT_EQ(view.PixelStep(tile), step);
    tile.low[2] = -20.0f, tile.high[2] = 5.0f; // reaching behind the eye: the near plane is nearest
    EXPECT_GE(view.PixelStep(tile), 1.0f);
    tile.low[2] = tile.high[2] = -10.0f;

    Detail::TileExtent aside = tile;
    aside.low[0] = 11.0f, aside.high[0] = 12.0f; // right of the view at that distance
    EXPECT_TRUE(view.IsOutside(aside));
    aside.low[0] = 9.0f; // reaching into it
    EXPECT_FALSE(view.IsOutside(aside));
    Detail::TileExtent behind = tile;
    behind.low[2] = 1.0f, behind.high[2] = 3.0f;
    EXPECT_TRUE(view.IsOutside(behind));
}

// ---- What the view shows ---------------------------------------------------------------------

constexpr uint32_t kPictureWidth = 1024;
constexpr uint32_t kPictureHeight = 768;
constexpr uint32_t kClear = 0xFF00FF; // magenta, which the picture never shows

// A picture with detail that a texel off shows: soft waves of about 40 pixels over a ramp.
void WavyColour(uint32_t x, uint32_t y, uint8_t rgb[3])
{
    rgb[0] = uint8_t(40 + x * 150 / kPictureWidth + 40 * std::sin(x * 0.15));
    rgb[1] = uint8_t(60 + y * 120 / kPictureHeight + 40 * std::sin(y * 0.17 + x * 0.05));
    rgb[2] = uint8_t(30 + (x + y) * 60 / (kPictureWidth + kPictureHeight));
}

class MeshLevelsView : public TestSupport::FootageGlScene {
public:
    // The picture, opaque where opaque(x, y) holds, built with the relief (or flat) and uploaded.
    void Build(const std::function<bool(int32_t, int32_t)>& opaque, bool relief)
    {
        SetPicture(TestSupport::RgbaPng(kPictureWidth, kPictureHeight, &WavyColour, opaque));
        footage->EnableProcess();
        ASSERT_TRUE(Settle());
        ASSERT_EQ(footage->GetLayers().GetCount(), 1u);
        if (relief) {
            ASSERT_TRUE(TestSupport::ShapeRelief(footage->GetLayers().At(0), 0.1));
            ASSERT_TRUE(Settle());
        }
        footage->GetMesh()->UploadFinished();
        ASSERT_EQ(footage->GetMesh()->GetBlocks().Count(), 12u);
        TestSupport::FootageDepthRange(*footage, nearest_, farthest_);
    }

    // Draws the picture's rectangle [x0, x1) x [y0, y1) over the whole target, every vertex or as
    // the view chooses, and reads it back; the level drawn. A turn (degrees about the vertical
    // through the relief's middle) shows the relief from the side, where its depth shows.
    uint32_t DrawView(double x0, double y0, double x1, double y1, bool everyVertex, const std::string& name,
                      double turn = 0.0)
    {
        glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        TestSupport::LookThroughFootageCamera(*footage, kWidth, kHeight, x0, y0, x1, y1, nearest_, farthest_);
        const double middle = (nearest_ + farthest_) * 0.5;
        glTranslated(0.0, 0.0, -middle);
        glRotated(turn, 0.0, 1.0, 0.0);
        glTranslated(0.0, 0.0, middle);
        glEnable(GL_DEPTH_TEST);
        Zorbel::GetGlStateStack().SetTexture2D(true);
        glColor4f(1, 1, 1, 1);
        const Qel::IntrusivePtr<Mesh> mesh = footage->GetMesh();
        mesh->SetDrawEveryVertex(everyVertex);
        mesh->Draw();
        mesh->SetDrawEveryVertex(false);
        Zorbel::GetGlStateStack().SetTexture2D(false);
        glDisable(GL_DEPTH_TEST);
        Capture(name);
        return mesh->GetDrawnLevel();
    }

    // Pixels of `a` that differ by more than 16 in any channel from `b`.
    static size_t DifferingPixels(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
    {
        size_t count = 0;
        for (size_t i = 0; i + 2 < a.size() && i + 2 < b.size(); i += 3) {
            bool differs = false;
            for (size_t c = 0; c < 3; ++c)
                differs = differs || std::abs(int(a[i + c]) - int(b[i + c])) > 16;
            count += differs ? 1 : 0;
        }
        return count;
    }
    static bool IsClear(const std::vector<uint8_t>& rgb, size_t pixel)
    {
        return rgb[pixel * 3] == 255 && rgb[pixel * 3 + 1] == 0 && rgb[pixel * 3 + 2] == 255;
    }
    // Pixels of the clear colour in `a` (left out: a one-pixel frame, where the picture's edge
    // may fall between pixel centres).
    static size_t ClearPixelsInside(const std::vector<uint8_t>& a)
    {
        size_t count = 0;
        for (int y = 1; y + 1 < kHeight; ++y)
            for (int x = 1; x + 1 < kWidth; ++x)
                count += IsClear(a, size_t(y) * kWidth + size_t(x)) ? 1 : 0;
        return count;
    }

    double nearest_ = 1.0, farthest_ = 2.0;
};

TEST_F(MeshLevelsView, AFarViewDrawsCoarseLevelsThatLookLikeEveryVertex)
{
    Build([](int32_t, int32_t) { return true; }, true);
    for (const double turn : {0.0, 25.0}) {
        SCOPED_TRACE("turned by " + std::to_string(turn));
        const std::string name = "levels_far_turned" + std::to_string(int(turn));
        const uint32_t full = DrawView(0, 0, kPictureWidth, kPictureHeight, true, name + "_every_vertex", turn);
        const std::vector<uint8_t> every = pixels.rgb;
        const uint32_t level = DrawView(0, 0, kPictureWidth, kPictureHeight, false, name, turn);
        EXPECT_EQ(full, 0u);
        // 1024 picture pixels over 200: neighbours stand about a fifth of a pixel apart.
        EXPECT_GE(level, 2u);
        size_t shown = 0;
        for (size_t p = 0; p < size_t(kWidth) * kHeight; ++p)
            shown += IsClear(every, p) ? 0 : 1;
        EXPECT_GT(shown, size_t(kWidth * kHeight) * 3 / 4) << "the picture was drawn";
        const size_t differing = DifferingPixels(pixels.rgb, every);
        EXPECT_LE(differing, size_t(kWidth * kHeight / 100)) << differing << " pixels differ";
        if (turn == 0.0) {
            EXPECT_EQ(ClearPixelsInside(every), 0u) << "the picture fills the view";
            EXPECT_EQ(ClearPixelsInside(pixels.rgb), 0u) << "no crack between tiles or quads";
        }
    }
}

TEST_F(MeshLevelsView, ACloseViewDrawsEveryVertex)
{
    Build([](int32_t, int32_t) { return true; }, true);
    // 100 x 80 picture pixels over 200 x 160, across the corner of four tiles.
    const uint32_t full = DrawView(206, 216, 306, 296, true, "levels_close_every_vertex");
    const std::vector<uint8_t> every = pixels.rgb;
    const uint32_t level = DrawView(206, 216, 306, 296, false, "levels_close");
    EXPECT_EQ(full, 0u);
    EXPECT_EQ(level, 0u);
    EXPECT_EQ(ClearPixelsInside(every), 0u) << "the picture fills the view";
    EXPECT_EQ(DifferingPixels(pixels.rgb, every), 0u);
    // One picture pixel per screen pixel: still every vertex; two per pixel: every second.
    EXPECT_EQ(DrawView(0, 0, kWidth, kHeight, false, "levels_one_to_one"), 0u);
    EXPECT_EQ(DrawView(0, 0, 2 * kWidth, 2 * kHeight, false, "levels_half"), 1u);
}

TEST_F(MeshLevelsView, NoClearColourShowsThroughAnyReliefOrBesideAHole)
{
    const struct Case {
        const char* name;
        bool relief;
        std::function<bool(int32_t, int32_t)> opaque;
    } cases[] = {
        {"flat", false, [](int32_t, int32_t) { return true; }},
        {"relief", true, [](int32_t, int32_t) { return true; }},
        {"relief with a hole", true,
         [](int32_t x, int32_t y) { return (x - 300) * (x - 300) + (y - 400) * (y - 400) > 150 * 150; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DropFootage();
        NewFootage();
        Build(c.opaque, c.relief);
        for (const double turn : {0.0, -20.0}) {
            SCOPED_TRACE("turned by " + std::to_string(turn));
            const std::string name = std::string(c.name) + "_turned" + std::to_string(int(turn));
            DrawView(0, 0, kPictureWidth, kPictureHeight, true, "levels_every_" + name, turn);
            const std::vector<uint8_t> every = pixels.rgb;
            EXPECT_GE(DrawView(0, 0, kPictureWidth, kPictureHeight, false, "levels_coarse_" + name, turn), 2u);
            // Where every vertex shows the picture, the coarse levels show it too.
            size_t lost = 0, shown = 0;
            for (size_t p = 0; p < size_t(kWidth) * kHeight; ++p) {
                shown += IsClear(every, p) ? 0 : 1;
                lost += !IsClear(every, p) && IsClear(pixels.rgb, p) ? 1 : 0;
            }
            EXPECT_GT(shown, size_t(kWidth * kHeight) / 2) << "the picture was drawn";
            EXPECT_EQ(lost, 0u);
        }
    }
}

// While the frames are busy and slow, the mesh draws levels coarser than its view needs, up to
// its coarsest, and says that the drawing left detail out (a picture of it is never kept); it
// still covers everything the picture covers. Without coarsening nothing changes.
TEST_F(MeshLevelsView, ABusyFrameDrawsCoarserAndSaysThatTheDrawingIsNotWhole)
{
    Build([](int32_t x, int32_t y) { return (x - 300) * (x - 300) + (y - 400) * (y - 400) > 150 * 150; }, true);
    const uint32_t coarsest = Detail::kMeshLevelCount - 1;
    DrawView(0, 0, kPictureWidth, kPictureHeight, true, "busy_every_vertex", -20.0);
    const std::vector<uint8_t> every = pixels.rgb;
    const uint32_t far = DrawView(0, 0, kPictureWidth, kPictureHeight, false, "busy_far", -20.0);
    ASSERT_GE(far, 2u);
    ASSERT_LT(far, coarsest);
    const std::vector<uint8_t> farPicture = pixels.rgb;
    const struct Case {
        const char* name;
        bool isFar; // the whole picture, turned; else a close view across four tiles
        bool everyVertex;
        uint32_t coarser;
        uint32_t level;
    } cases[] = {
        {"far, none", true, false, 0, far},
        {"far, one more", true, false, 1, far + 1},
        {"far, past the coarsest", true, false, coarsest, coarsest},
        {"close, every vertex needed", false, false, 2, 2},
        {"close, none", false, false, 0, 0},
        {"a mesh told to draw every vertex", true, true, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t before = Detail::GetIncompleteDraws();
        uint32_t level = 0;
        {
            const Zorbel::SceneCoarsening::Scope busy(c.coarser);
            const std::string name = std::string("busy_") + c.name;
            level = c.isFar ? DrawView(0, 0, kPictureWidth, kPictureHeight, c.everyVertex, name, -20.0)
                            : DrawView(206, 216, 306, 296, c.everyVertex, name);
        }
        EXPECT_EQ(level, c.level);
        const bool coarser = !c.everyVertex && c.coarser != 0;
        EXPECT_EQ(Detail::GetIncompleteDraws() != before, coarser) << "the drawing counted as whole or not";
        if (!c.isFar)
            continue;
        if (!coarser) {
            EXPECT_EQ(DifferingPixels(pixels.rgb, c.everyVertex ? every : farPicture), 0u) << "unchanged";
            continue;
        }
        size_t lost = 0;
        for (size_t p = 0; p < size_t(kWidth) * kHeight; ++p)
            lost += !IsClear(every, p) && IsClear(pixels.rgb, p) ? 1 : 0;
        EXPECT_EQ(lost, 0u) << "no crack or hole where every vertex shows the picture";
    }
}

} // namespace
