// What the viewport shows of a footage built from a picture at the end of real passes, seen from
// the footage's own camera: its picture, with the reducer off and in each of its modes; and the
// reducer's mesh after random edits and incremental passes against a full pass of the same state;
// and pictures that lie on one plane, drawn by the view in the layer order.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "framework/app/BaseHooks.h"
#include "framework/app/GlEntryPoints.h"
#include "framework/app/GlUploads.h"
#include "framework/app/SceneCoarsening.h"
#include "framework/app/TextureDeletion.h"
#include "imaging/ImageCache.h"
#include "projects/depth/DepthMap.h"
#include "projects/depth/DepthPrim.h"
#include "projects/depth/UnProjectionPlane.h"
#include "projects/footage2d/DrawImage.h"
#include "projects/footage2d/Mesh.h"
#include "projects/footage2d/MeshLevels.h"
#include "projects/footage2d/Reducer.h"
#include "projects/footage2d/_2DFootage.h"
#include "projects/model/IComposite.h"
#include "projects/model/ILayer.h"
#include "projects/model/Project.h"
#include "projects/model/Toolbox.h"
#include "support/FootageGlScene.h"
#include "support/FootageRebuildTesting.h"
#include "support/GlTestContext.h"
#include "support/ReliefView.h"
#include "support/ThreadTesting.h"

using namespace Ostrel::Projects;
using Detail::VertexRegion;
using Qel::IntrusivePtr;
using FootageLayerPtr = _2DFootage::LayerPtr;
using Mesh = _2DFootage::Mesh;
using Reducer = _2DFootage::Reducer;
using Vector3 = Qel::Vector3<double>;

namespace {

// A smooth colour ramp: resampling it changes little, so what differs is where it lands.
void SmoothColour(uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint8_t out[3])
{
    out[0] = uint8_t(30 + x * 190 / w);
    out[1] = uint8_t(20 + y * 200 / h);
    out[2] = uint8_t(220 - (x + y) * 160 / (w + h));
}

// An RGBA PNG of the smooth ramp, opaque where opaque(x, y) holds.
template <class Opaque>
std::vector<uint8_t> SmoothPng(uint32_t width, uint32_t height, Opaque&& opaque)
{
    return TestSupport::RgbaPng(width, height, [&](uint32_t x, uint32_t y, uint8_t* p) { SmoothColour(x, y, width, height, p); },
                                opaque);
}

// The reduced block as the last pass left it (not yet uploaded): geometry and texture pixels.
struct ReducedBlock : TestSupport::BlockGeometry {
    size_t blockCount = 0;
    uint32_t textureFormat = 0, textureWidth = 0, textureHeight = 0;
    std::vector<uint8_t> texels;

    static ReducedBlock Of(_2DFootage& footage)
    {
        ReducedBlock r;
        const Mesh::BlockArray blocks = footage.GetMesh()->GetBlocks();
        r.blockCount = blocks.Count();
        if (blocks.Count() != 1)
            return r;
        const Mesh::Block& block = *blocks[0];
        static_cast<TestSupport::BlockGeometry&>(r) = TestSupport::BlockGeometry::Of(block);
        const Qel::Imaging::BitmapInfo& info = block.bitmap.info;
        r.textureFormat = info.format;
        r.textureWidth = info.width;
        r.textureHeight = info.height;
        if (info.pixels != nullptr && info.format != 0) {
            const size_t rowBytes = size_t(info.width) * (info.format == Reducer::kArgb16 ? 8 : 4);
            for (uint32_t y = 0; y < info.height; ++y) {
                const uint8_t* row = static_cast<const uint8_t*>(info.pixels) + size_t(y) * info.pitch;
                r.texels.insert(r.texels.end(), row, row + rowBytes);
            }
        }
        return r;
    }
};

::testing::AssertionResult SameReducedBlock(const ReducedBlock& a, const ReducedBlock& b)
{
    if (a.blockCount != b.blockCount)
        return ::testing::AssertionFailure() << "block counts " << a.blockCount << " and " << b.blockCount;
    if (a.kind != b.kind)
        return ::testing::AssertionFailure() << "primitive kinds " << a.kind << " and " << b.kind;
    if (a.vertices != b.vertices)
        return ::testing::AssertionFailure() << "vertices differ (" << a.vertices.size() / 5 << " and "
                                             << b.vertices.size() / 5 << ")";
    if (a.indices != b.indices)
        return ::testing::AssertionFailure() << "indices differ";
    if (a.textureFormat != b.textureFormat || a.textureWidth != b.textureWidth || a.textureHeight != b.textureHeight)
        return ::testing::AssertionFailure() << "textures " << a.textureWidth << " x " << a.textureHeight << " and "
                                             << b.textureWidth << " x " << b.textureHeight;
    if (a.texels != b.texels)
        return ::testing::AssertionFailure() << "texture pixels differ";
    return ::testing::AssertionSuccess();
}

// A project with one footage, drawn in a window of the picture's size through the footage's own
// camera, so that a flat footage shows its picture one pixel per pixel.
class FootageRendering : public TestSupport::FootageGlScene {
public:
    void SetSmoothPicture() { SetPicture(SmoothPng(kWidth, kHeight, [](int32_t, int32_t) { return true; })); }
    // The footage's one layer (a new footage may come with one already).
    FootageLayerPtr OnlyLayer()
    {
        const auto layers = footage->GetLayers().Snapshot();
        EXPECT_LE(layers.Count(), 1u);
        return layers.IsEmpty() ? NewLayer() : layers[0];
    }
    static void SetDepthType(const FootageLayerPtr& layer, uint32_t type)
    {
        _2DFootageProperty::LayerProperty p = layer->GetProperty();
        p.depthType = type;
        layer->SetProperty(p, nullptr);
    }
    // The distance of the layer's plane from the camera along its normal: the scale of depths.
    static double PlaneDistance(const FootageLayerPtr& layer)
    {
        const auto p = layer->GetUnProjectionPlane()->GetProperty();
        const double d = -(p.position.x * p.direction.x + p.position.y * p.direction.y + p.position.z * p.direction.z);
        return std::fabs(d);
    }
    // Every lattice node set to depth(x, y) of its node position in the lattice.
    template <class Depth>
    static bool ShapeLattice(const FootageLayerPtr& layer, Depth&& depth)
    {
        return layer->GetDepthMap()->EditLattice({-1000, -1000, 4000, 4000}, [&](_2DFootage::DepthMap::Map& lattice) {
            for (int32_t y = 0; y < lattice.region.h; ++y)
                for (int32_t x = 0; x < lattice.region.w; ++x)
                    lattice.Row(y)[x] = depth(x, y, lattice.region);
        });
    }
    // The mode that a reduction of the footage as it stands picks (the reducer keeps no record of
    // it): the single enabled layer and the settings, as the reduction gathers them.
    uint32_t ModeOfThisState()
    {
        const IntrusivePtr<Reducer> reducer = footage->GetReducer();
        FootageLayerPtr single;
        uint32_t enabled = 0;
        for (const auto& layer : footage->GetLayers().Snapshot()) {
            if (layer && layer->GetProperty().isEnable) {
                single = layer;
                ++enabled;
            }
        }
        reducer->settings = reducer->GetProperty();
        reducer->layer = enabled == 1 ? single : nullptr;
        const uint32_t mode = reducer->ChooseMode();
        reducer->Reset();
        return mode;
    }

    // Draws the footage through its camera: a frustum whose near rectangle maps the picture's
    // pixel rays onto the window's pixels (rows downwards), with near and far around its points.
    void DrawFromCamera()
    {
        BeginFrame();
        const _2DFootageProperty::UnProjectionParam p = footage->GetUnProjectionParam();
        const double cx = p.imageSize.x * 0.5 + p.anchorPoint.x - p.position.x;
        const double cy = p.imageSize.y * 0.5 + p.anchorPoint.y - p.position.y;
        const double half = p.measureScreenSize != 0 ? p.screenSize.y * 0.5 : p.screenSize.x * 0.5;
        const double scale = std::tan(p.fov * 0.5 * 3.14159265358979323846 / 180.0) / half;
        double nearest = std::numeric_limits<double>::max(), farthest = 0.0;
        for (const Vector3& v : footage->mergedGrid.values) {
            if (v.IsSet()) {
                nearest = std::min(nearest, -v.z);
                farthest = std::max(farthest, -v.z);
            }
        }
        if (farthest <= 0.0 || nearest <= 0.0) {
            nearest = 1.0;
            farthest = 2.0;
        }
        const double n = nearest * 0.5;
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glFrustum(-cx * scale * n, (kWidth - cx) * scale * n, -(kHeight - cy) * scale * n, cy * scale * n, n, farthest * 2.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        Zorbel::GetGlStateStack().SetTexture2D(true);
        glColor4f(1, 1, 1, 1);
        footage->Draw(false);
        Zorbel::GetGlStateStack().SetTexture2D(false);
    }

    // Mean absolute difference per channel between the window and the smooth picture.
    double DifferenceToPicture() const
    {
        double sum = 0.0;
        for (int32_t wy = 0; wy < kHeight; ++wy) {
            for (int32_t wx = 0; wx < kWidth; ++wx) {
                uint8_t expected[3];
                SmoothColour(uint32_t(wx), uint32_t(kHeight - 1 - wy), kWidth, kHeight, expected);
                const uint8_t* got = &pixels.rgb[(size_t(wy) * kWidth + wx) * 3];
                for (int i = 0; i < 3; ++i)
                    sum += std::abs(int(got[i]) - int(expected[i]));
            }
        }
        return sum / (double(kWidth) * kHeight * 3);
    }
    static double Difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
    {
        if (a.size() != b.size() || a.empty())
            return 255.0;
        double sum = 0.0;
        for (size_t i = 0; i < a.size(); ++i)
            sum += std::abs(int(a[i]) - int(b[i]));
        return sum / double(a.size());
    }
};

// ---- The footage's picture through the pipeline ------------------------------------------------

TEST_F(FootageRendering, AFlatFootageFacingTheCameraShowsItsPicture)
{
    SetSmoothPicture();
    OnlyLayer();
    DrawFromCamera(); // the first draw queues the full pass; nothing is built yet
    ASSERT_TRUE(Settle());
    const Mesh::BlockArray built = footage->GetMesh()->GetBlocks();
    ASSERT_EQ(built.Count(), 1u);
    EXPECT_TRUE(built[0]->isUploadPending);
    EXPECT_EQ(built[0]->texture, 0u) << "nothing is uploaded before the first draw";

    DrawFromCamera();
    Capture("footage_flat_facing");
    EXPECT_LE(DifferenceToPicture(), 2.0);
    for (const auto& block : footage->GetMesh()->GetBlocks()) {
        EXPECT_FALSE(block->isUploadPending);
        EXPECT_NE(block->texture, 0u);
        EXPECT_NE(block->vertexBuffer, 0u);
        EXPECT_TRUE(block->vertices.IsEmpty()) << "the CPU copies go with the upload";
    }
    EXPECT_EQ(Zorbel::GetGlStateStack().Count(), 1u);
}

// ---- Each reducer mode end to end ---------------------------------------------------------------

TEST_F(FootageRendering, EachReducerModeRendersLikeTheUnreducedMesh)
{
    // A smooth relief of about a tenth of the plane's distance.
    auto relief = [](const FootageLayerPtr& layer) {
        const double d = PlaneDistance(layer) * 0.1;
        return ShapeLattice(layer, [d](int32_t x, int32_t y, const VertexRegion& r) {
            const double u = double(x) / std::max(1, r.w - 1), v = double(y) / std::max(1, r.h - 1);
            return d * (0.6 * u + 0.4 * v * v);
        });
    };
    struct Case {
        const char* name;
        uint32_t mode;
        std::function<void(FootageRendering&)> build; // runs after a first full pass of one layer
    } cases[] = {
        {"flat and facing", 1, [](FootageRendering&) {}},
        {"flat and tilted", 2,
         [](FootageRendering& t) {
             const FootageLayerPtr layer = t.footage->GetLayers().At(0);
             _2DFootageProperty::UnProjectionPlaneProperty p = layer->GetUnProjectionPlane()->GetProperty();
             p.direction = {0.0, 0.3, -std::sqrt(0.91)};
             layer->GetUnProjectionPlane()->ApplyProperty(p);
         }},
        {"a Linear lattice", 3,
         [&](FootageRendering& t) {
             const FootageLayerPtr layer = t.footage->GetLayers().At(0);
             ASSERT_EQ(layer->GetDepthMap()->GetProperty().depthMapInterp, uint32_t(kDepthMapInterpLinear));
             EXPECT_EQ(layer->GetDepthMap()->ChangeResolution(32, nullptr), 32);
             ASSERT_TRUE(t.Settle());
             ASSERT_TRUE(relief(layer));
         }},
        {"primitives", 4,
         [](FootageRendering& t) {
             const FootageLayerPtr layer = t.footage->GetLayers().At(0);
             SetDepthType(layer, kDepthTypePrim);
             const double d = PlaneDistance(layer) * 0.1;
             const IntrusivePtr<_2DFootage::DepthPrim> prim = layer->GetDepthPrim();
             {
                 Qel::Threading::ScopedLock lock(prim->GetMutex());
                 const _2DFootage::DepthPrim::Vertex c[4] = {
                     {0, 0, 0.0}, {kWidth, 0, d}, {kWidth, kHeight, 0.5 * d}, {0, kHeight, 0.2 * d}};
                 ASSERT_TRUE(prim->AddTriangle(c[0], c[1], c[2]));
                 ASSERT_TRUE(prim->AddTriangle(c[0], c[2], c[3]));
                 prim->isModified = true;
             }
             prim->NotifyOwner();
         }},
        {"two enabled layers", 0,
         [&](FootageRendering& t) {
             const FootageLayerPtr second = t.NewLayer();
             ASSERT_TRUE(t.Settle());
             ASSERT_TRUE(relief(second));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DropFootage();
        NewFootage();
        SetSmoothPicture();
        OnlyLayer();
        DrawFromCamera();
        ASSERT_TRUE(Settle());
        c.build(*this);
        ASSERT_TRUE(Settle());

        DrawFromCamera();
        Capture(std::string("reducer_off_mode") + std::to_string(c.mode));
        const std::vector<uint8_t> unreduced = pixels.rgb;
        EXPECT_LE(DifferenceToPicture(), 2.0) << "the unreduced mesh shows the picture";

        SwitchReducer(true);
        ASSERT_TRUE(Settle());
        EXPECT_EQ(ModeOfThisState(), c.mode);
        const ReducedBlock reduced = ReducedBlock::Of(*footage);
        ASSERT_EQ(reduced.blockCount, 1u);
        ASSERT_NE(reduced.kind, 0u) << "the reduction failed";
        // The geometry each mode makes: one quad, the lattice's quads, or the primitives' triangles.
        const size_t vertexCount = reduced.vertices.size() / 5;
        if (c.mode == 1 || c.mode == 2) {
            EXPECT_EQ(reduced.kind, Reducer::kQuads);
            EXPECT_EQ(vertexCount, 4u);
        } else if (c.mode == 3) {
            EXPECT_EQ(reduced.kind, Reducer::kQuads);
            EXPECT_EQ(vertexCount, size_t(8 * 6)) << "the 32-vertex lattice over 200 x 160";
        } else if (c.mode == 4) {
            EXPECT_EQ(reduced.kind, Reducer::kTriangles);
            EXPECT_EQ(reduced.indices.size(), 6u);
        } else {
            EXPECT_EQ(reduced.kind, Reducer::kQuads);
            EXPECT_GT(vertexCount, 4u);
        }

        DrawFromCamera();
        Capture(std::string("reducer_on_mode") + std::to_string(c.mode));
        EXPECT_LE(Difference(pixels.rgb, unreduced), 8.0);
        SwitchReducer(false);
    }
}

// ---- Incremental passes with the reducer on -----------------------------------------------------

TEST_F(FootageRendering, WithTheReducerOnIncrementalPassesEqualAFullPassOfTheSameState)
{
    constexpr int32_t kW = 160, kH = 48;
    SetPicture(SmoothPng(kW, kH, [](int32_t x, int32_t y) { return (x + y) % 37 != 0; }));
    OnlyLayer();
    SwitchReducer(true);
    footage->Draw(false); // processing starts; nothing is drawn again, so the blocks keep their CPU copies
    ASSERT_TRUE(Settle());
    std::mt19937 random(5); // a seed whose edits reach all five modes (checked at the end)
    auto pick = [&](uint32_t n) { return uint32_t(random() % n); };
    bool modesSeen[5] = {};
    for (int step = 0; step < 60; ++step) {
        const auto layers = footage->GetLayers().Snapshot();
        const FootageLayerPtr layer = layers.IsEmpty() ? FootageLayerPtr() : layers[pick(layers.Count())];
        const uint32_t action = layer ? pick(10) : 5;
        std::string what;
        switch (action) {
        case 0:
            ShapeLattice(layer, [](int32_t, int32_t, const VertexRegion&) { return 0.0; });
            what = "lattice flattened";
            break;
        case 1: {
            const int32_t x = int32_t(pick(2)), y = int32_t(pick(2));
            const double delta = PlaneDistance(layer) * 0.02 * (double(pick(9)) - 4.0);
            layer->GetDepthMap()->EditLattice({x, y, 1, 1}, [&](_2DFootage::DepthMap::Map& lattice) {
                if (x < lattice.region.w && y < lattice.region.h)
                    lattice.Row(y)[x] += delta;
            });
            what = "lattice edit";
            break;
        }
        case 2: {
            _2DFootageProperty::UnProjectionPlaneProperty p = layer->GetUnProjectionPlane()->GetProperty();
            if (pick(2) == 0)
                p.direction = p.direction.z == -1.0 ? Vector3{0.0, 0.2, -std::sqrt(0.96)} : Vector3{0.0, 0.0, -1.0};
            else
                p.position.z *= 0.8 + 0.1 * double(pick(5));
            layer->GetUnProjectionPlane()->ApplyProperty(p);
            what = "plane change";
            break;
        }
        case 3: {
            SetDepthType(layer, kDepthTypePrim);
            const IntrusivePtr<_2DFootage::DepthPrim> prim = layer->GetDepthPrim();
            {
                Qel::Threading::ScopedLock lock(prim->GetMutex());
                const double d = PlaneDistance(layer) * 0.05;
                prim->AddTriangle({int32_t(pick(kW)), int32_t(pick(kH)), d * double(pick(3))}, {kW, 0, d}, {0, kH, 0.0});
                prim->isModified = true;
            }
            prim->NotifyOwner();
            what = "primitive edit";
            break;
        }
        case 4:
            SetDepthType(layer, kDepthTypeMap);
            what = "back to the lattice";
            break;
        case 5:
            if (layers.Count() < 3)
                NewLayer();
            what = "add";
            break;
        case 6:
            if (pick(2) == 0 && layers.Count() > 1)
                footage->EraseLayer(layer, nullptr);
            else if (layers.Count() > 1)
                footage->MoveLayer(layer, layers[0], nullptr);
            else
                SetEnabled(layer, !layer->GetProperty().isEnable);
            what = "erase or move";
            break;
        case 7: {
            Reducer::Property p = footage->GetReducer()->GetProperty();
            p.resolution = 4u << pick(4);
            footage->GetReducer()->SetProperty(p, nullptr);
            what = "reducer resolution";
            break;
        }
        default:
            SetEnabled(layer, !layer->GetProperty().isEnable);
            what = "switch";
        }
        ASSERT_TRUE(Settle());
        const ReducedBlock incremental = ReducedBlock::Of(*footage);
        bool hasContent = false;
        for (const Vector3& v : footage->mergedGrid.values)
            hasContent = hasContent || v.IsSet();
        ASSERT_EQ(incremental.blockCount, 1u) << "step " << step << ": " << what;
        if (hasContent) {
            EXPECT_NE(incremental.kind, 0u) << "step " << step << ": " << what << " left no reduced block";
            modesSeen[ModeOfThisState()] = true;
        }
        ASSERT_TRUE(RunFullPass());
        ASSERT_TRUE(SameReducedBlock(incremental, ReducedBlock::Of(*footage))) << "step " << step << ": " << what;
    }
    for (uint32_t mode = 0; mode < 5; ++mode)
        EXPECT_TRUE(modesSeen[mode]) << "the edits never reached mode " << mode;
}

// ---- The view's pictures share the frame's upload time -------------------------------------------

// Three pictures building at once make a view frame no longer than one does: a frame whose upload
// time an earlier picture has spent takes one tile of each of the others, and no more.
TEST_F(FootageRendering, ThePicturesOfAViewFrameShareItsUploadTime)
{
    constexpr uint32_t kW = 600, kH = 300; // 3 x 2 tiles each
    std::vector<IntrusivePtr<_2DFootage>> all{footage};
    while (all.size() < 3) {
        all.push_back(project->AddFootageToActiveComposite(nullptr, nullptr, nullptr));
        ASSERT_TRUE(all.back());
    }
    for (const IntrusivePtr<_2DFootage>& f : all) {
        footage = f;
        SetPicture(SmoothPng(kW, kH, [](int32_t, int32_t) { return true; }));
    }
    footage = all[0];
    BeginFrame();
    project->RenderView(); // the passes start; nothing is built to upload yet
    ASSERT_TRUE(TestSupport::ServeMainQueueUntil([&] {
        for (const IntrusivePtr<_2DFootage>& f : all)
            if (f->GetPendingProcessCount() != 0 || f->GetMesh()->GetFinishedCount() < 6)
                return false;
        return true;
    })) << "every picture's six tiles wait to be uploaded";

    Detail::NoteSceneDrawn();
    Detail::NoteFrameUploads(std::chrono::seconds(1), false); // what the frame's first picture took
    ASSERT_EQ(Detail::GetFrameUploadAllowance(), 0u);
    BeginFrame();
    project->RenderView();
    for (size_t i = 0; i < all.size(); ++i)
        EXPECT_EQ(all[i]->GetMesh()->GetFinishedCount(), 5u) << "picture " << i + 1 << " took one tile, no more";
    Detail::NoteSceneDrawn(); // the next frame has time again
    EXPECT_GT(Detail::GetFrameUploadAllowance(), 0u);
}

// ---- Pictures in layers ------------------------------------------------------------------------

// Pictures in the view's scene, each in one colour with soft stripes that a texel off does not
// show, so that a pixel's strongest channel says which colour it shows; the view looks through
// the camera of one of them.
class LayeredPictures : public FootageRendering {
public:
    static constexpr uint32_t kDark = 3; // a dark grey picture, which no pixel counts as a colour

    // Adds a w x h picture in colour channel `channel` (or kDark): the first as the scene's own
    // footage, the others as new footages, whose layers go below those before, so that the view
    // draws them earlier.
    void AddPicture(uint32_t w, uint32_t h, uint32_t channel)
    {
        if (!all.empty()) {
            footage = project->AddFootageToActiveComposite(nullptr, nullptr, nullptr);
            ASSERT_TRUE(footage);
        }
        SetPicture(TestSupport::RgbaPng(
            w, h,
            [channel](uint32_t x, uint32_t y, uint8_t* p) {
                const uint8_t low = uint8_t(40 + 30 * std::sin((x + 2 * y) * 0.11));
                p[0] = p[1] = p[2] = low;
                if (channel < 3)
                    p[channel] = uint8_t(200 + 40 * std::sin(x * 0.07 + y * 0.05));
            },
            [](int32_t, int32_t) { return true; }));
        footage->EnableProcess();
        ASSERT_TRUE(Settle());
        all.push_back(footage);
        sizes.push_back({w, h});
    }
    // Moves the picture added last back from its camera by `fraction` of its plane's distance,
    // parallel to where it lay.
    void PushBack(double fraction)
    {
        const FootageLayerPtr layer = OnlyLayer();
        ASSERT_TRUE(Settle());
        const double depth = -PlaneDistance(layer) * fraction;
        ASSERT_TRUE(ShapeLattice(layer, [depth](int32_t, int32_t, const VertexRegion&) { return depth; }));
        ASSERT_TRUE(Settle());
    }
    // The pictures added, their meshes uploaded; the view through picture `viewedPicture`'s camera.
    void Finish(uint32_t viewedPicture)
    {
        footage = all.front();
        for (const IntrusivePtr<_2DFootage>& f : all)
            f->GetMesh()->UploadFinished();
        viewed = viewedPicture;
        TestSupport::FootageDepthRange(*all[viewed], nearest, farthest);
        composite = project->GetActiveComposite();
        ASSERT_TRUE(composite);
        ASSERT_EQ(composite->GetLayers().GetCount(), all.size());
    }

    // The view as the viewport draws it (the composite's pictures, then the selected layer's
    // overlays) over a ground of grey `ground`, through the viewed picture's camera turned about
    // the vertical through its plane, `coarser` levels coarser than the view needs, as a busy
    // frame draws it.
    void DrawScene(double turn, uint32_t coarser, float ground = 0.0f)
    {
        glClearColor(ground, ground, ground, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        TestSupport::LookThroughFootageCamera(*all[viewed], kWidth, kHeight, 0, 0, sizes[viewed][0], sizes[viewed][1],
                                              nearest, farthest);
        const double middle = (nearest + farthest) * 0.5;
        glTranslated(0.0, 0.0, -middle);
        glRotated(turn, 0.0, 1.0, 0.0);
        glTranslated(0.0, 0.0, middle);
        {
            const Zorbel::SceneCoarsening::Scope busy(coarser);
            project->RenderView();
        }
        glFinish();
        Capture("layered_turned" + std::to_string(int(turn)) + "_coarser" + std::to_string(coarser));
    }

    // Shows picture `only` alone, or every picture for -1, or none for -2.
    void Show(int only)
    {
        for (uint32_t n = 0; n < all.size(); ++n)
            LayerOf(n)->SetVisible(only == -1 || int(n) == only, nullptr);
    }

    // Which colour channel a pixel shows, or -1 for none.
    static int ColourAt(const std::vector<uint8_t>& rgb, size_t pixel)
    {
        const uint8_t* p = &rgb[pixel * 3];
        const int strongest = p[0] >= p[1] && p[0] >= p[2] ? 0 : (p[1] >= p[2] ? 1 : 2);
        return p[strongest] >= 150 ? strongest : -1;
    }
    // Whether the pixel differs by more than 16 in a channel.
    static bool Differs(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, size_t pixel)
    {
        for (size_t c = pixel * 3; c < pixel * 3 + 3; ++c)
            if (std::abs(int(a[c]) - int(b[c])) > 16)
                return true;
        return false;
    }

    // The composite's layer that shows picture n.
    IComposite::LayerPtr LayerOf(uint32_t n) const
    {
        for (const IComposite::LayerPtr& layer : composite->GetLayers().Snapshot())
            if (layer->GetBindFootage().Get() == all[n].Get())
                return layer;
        return nullptr;
    }

    std::vector<IntrusivePtr<_2DFootage>> all;
    std::vector<std::array<uint32_t, 2>> sizes;
    uint32_t viewed = 0;
    IntrusivePtr<IComposite> composite;
    double nearest = 1.0, farthest = 2.0;
};

// Pictures dropped together start on one plane, each centred on its own camera's axis: a large
// one with two smaller ones over parts of it, whose tiles start at other places of the plane
// than the large one's. They show in the layer order at every pixel: at rest, where a far view
// draws each mesh at a coarser level of its own, in busy frames at every level coarser still,
// on a plane turned steeply, and with a layer selected, whose lattice then lies over them.
class CoplanarPictures : public LayeredPictures {
public:
    // Red, green and blue pictures (top to bottom), picture n in channel n.
    static constexpr uint32_t kSizes[3][2] = {{170, 250}, {330, 300}, {700, 520}};
    static constexpr uint32_t kLarge = 2;

    void Build()
    {
        for (uint32_t n = 0; n < 3; ++n)
            ASSERT_NO_FATAL_FAILURE(AddPicture(kSizes[n][0], kSizes[n][1], n));
        ASSERT_NO_FATAL_FAILURE(Finish(kLarge));
    }
    // Whether the picture is one of those lying over the large one.
    static bool IsOver(int picture) { return picture >= 0 && picture != int(kLarge); }
};

TEST_F(CoplanarPictures, ShowInTheLayerOrderAtEveryLevelAndWithALayerSelected)
{
    ASSERT_NO_FATAL_FAILURE(Build());
    for (const double turn : {0.0, 28.0, -35.0, 65.0}) {
        SCOPED_TRACE("turned by " + std::to_string(turn));
        composite->SetCurrentLayer(nullptr);
        // Where each small picture lies: drawn alone, it meets no other.
        std::vector<int> expected(size_t(kWidth) * kHeight, int(kLarge));
        for (int alone = int(kLarge) - 1; alone >= 0; --alone) {
            Show(alone);
            DrawScene(turn, 0);
            for (size_t p = 0; p < expected.size(); ++p)
                expected[p] = ColourAt(pixels.rgb, p) == alone ? alone : expected[p];
        }
        Show(-1);
        DrawScene(turn, 0);
        const std::vector<uint8_t> resting = pixels.rgb;
        // The overlap: where a picture lies over the large one. At rest the one above shows there.
        size_t overlap = 0, large = 0, misplaced = 0;
        for (size_t p = 0; p < expected.size(); ++p) {
            overlap += IsOver(expected[p]) ? 1 : 0;
            large += ColourAt(resting, p) == int(kLarge) ? 1 : 0;
            misplaced += IsOver(expected[p]) && ColourAt(resting, p) != expected[p] ? 1 : 0;
        }
        ASSERT_GT(overlap, size_t(kWidth * kHeight) / 20) << "the small pictures show";
        ASSERT_GT(large, size_t(kWidth * kHeight) / 20) << "the large picture shows around them";
        EXPECT_LE(misplaced, overlap / 1000) << misplaced << " of " << overlap << " pixels of the overlap at rest";
        for (const uint32_t selected : {0u, 1u, 2u, 3u}) { // 3: nothing selected
            SCOPED_TRACE(selected < 3 ? "layer " + std::to_string(selected) + " selected" : "nothing selected");
            composite->SetCurrentLayer(selected < 3 ? LayerOf(selected) : nullptr);
            // The selection's own drawing, its lattice, is left out of the comparison: what the
            // view draws with every picture hidden, over a black and over a white ground, so that
            // it holds no pixel for what the selection does to the pictures.
            std::vector<bool> own(resting.size() / 3, false);
            if (selected < 3) {
                Show(-2);
                size_t drawn = 0;
                for (const uint8_t ground : {0, 255}) {
                    DrawScene(turn, 0, ground / 255.0f);
                    for (size_t p = 0; p < own.size(); ++p) {
                        const uint8_t* c = &pixels.rgb[p * 3];
                        if (!own[p] && (c[0] != ground || c[1] != ground || c[2] != ground)) {
                            own[p] = true;
                            ++drawn;
                        }
                    }
                }
                Show(-1);
                ASSERT_GT(drawn, 0u) << "the selection draws its lattice";
            }
            for (uint32_t coarser = 0; coarser < Detail::kMeshLevelCount; ++coarser) {
                SCOPED_TRACE("coarser by " + std::to_string(coarser));
                DrawScene(turn, coarser);
                size_t broken = 0, seen = 0;
                for (size_t p = 0; p < own.size(); ++p) {
                    if (own[p])
                        continue;
                    seen += IsOver(expected[p]) ? 1 : 0;
                    broken += IsOver(expected[p]) && Differs(pixels.rgb, resting, p) ? 1 : 0;
                }
                EXPECT_GT(seen, overlap / 2) << "the lattice left most of the overlap to compare";
                EXPECT_LE(broken, overlap / 1000) << broken << " of " << overlap << " pixels of the overlap";
            }
        }
    }
}

// A picture drawn later than another but lying a little behind it, on a parallel plane, stays
// behind it at every pixel, however far down the draw order it comes and however steeply the
// view looks at the two: the draw order's nudge is a few depth steps, never a share of the
// surface's slope, which on a steep view would bring it through.
class PicturesOnTwoPlanes : public LayeredPictures {
public:
    // How far the picture behind lies behind the one in front, a share of the plane's distance:
    // about five of the pictures' pixels. And the dark pictures, far behind both, that the view
    // draws between them: the picture behind comes fifth after the one in front, where a nudge
    // of five times the slope would bring it through across the whole overlap.
    static constexpr double kBehind = 0.002;
    static constexpr uint32_t kBetween = 4;
};

TEST_F(PicturesOnTwoPlanes, TheFrontOneShowsThoughTheOneBehindIsDrawnLater)
{
    // Top to bottom: the red one behind, drawn last; the dark ones; the green one in front, drawn first.
    const uint32_t behind = 0, front = kBetween + 1;
    ASSERT_NO_FATAL_FAILURE(AddPicture(360, 280, 0));
    ASSERT_NO_FATAL_FAILURE(PushBack(kBehind));
    for (uint32_t n = 0; n < kBetween; ++n) {
        ASSERT_NO_FATAL_FAILURE(AddPicture(16, 16, kDark));
        ASSERT_NO_FATAL_FAILURE(PushBack(0.5));
    }
    ASSERT_NO_FATAL_FAILURE(AddPicture(240, 180, 1));
    ASSERT_NO_FATAL_FAILURE(Finish(front));
    double nearestBehind = 0.0, farthestBehind = 0.0;
    TestSupport::FootageDepthRange(*all[behind], nearestBehind, farthestBehind);
    ASSERT_NEAR(nearestBehind, nearest * (1.0 + kBehind), nearest * kBehind * 0.1) << "the red picture lies behind";
    for (const double turn : {70.0, -70.0}) {
        SCOPED_TRACE("turned by " + std::to_string(turn));
        Show(int(front));
        DrawScene(turn, 0);
        const std::vector<uint8_t> frontAlone = pixels.rgb;
        Show(int(behind));
        DrawScene(turn, 0);
        const std::vector<uint8_t> behindAlone = pixels.rgb;
        Show(-1);
        DrawScene(turn, 0);
        size_t overlap = 0, lost = 0;
        for (size_t p = 0; p < frontAlone.size() / 3; ++p) {
            if (ColourAt(frontAlone, p) != 1 || ColourAt(behindAlone, p) != 0)
                continue;
            ++overlap;
            lost += ColourAt(pixels.rgb, p) != 1 ? 1 : 0;
        }
        ASSERT_GT(overlap, size_t(kWidth * kHeight) / 20) << "the two pictures overlap";
        EXPECT_EQ(lost, 0u) << lost << " of " << overlap << " pixels of the overlap show the picture behind";
    }
}

} // namespace
