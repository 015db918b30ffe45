// sanitize: thread
// sanitize: address
// The real 2D footage's export entry: what one footage adds to its project's exporter from its
// draw image, merged grid and mesh reducer, run on the background thread as the worker runs it,
// and the cases that add nothing.
#include "export/_2DFootageModelSource.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "imaging/PixelFormat.h"
#include "projects/footage2d/DrawImage.h"
#include "projects/footage2d/Reducer.h"
#include "projects/model/ProjectExporters.h"
#include "support/FootageGridFill.h"
#include "support/ImageFileBuilders.h"
#include "support/ModelTesting.h"
#include "support/PngReference.h"
#include "support/TempFolder.h"
#include "support/TestImages.h"
#include "support/ThreadTesting.h"
#include "support/Utf16Text.h"

namespace {

using namespace Ostrel::Projects;
using Qel::IntrusivePtr;
using Exporter = Project::ModelExporter;
using TestSupport::Utf16;
using TestSupport::Utf8;
using TestSupport::View;

constexpr uint32_t kEnd = 0xFFFFFFFFu;

class FootageEntryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(services.Started());
        project = Qel::MakeCounted<Project>();
        footage = AddFootage(u"tree");
    }

    IntrusivePtr<_2DFootage> AddFootage(const char16_t* name)
    {
        const auto added = Qel::MakeCounted<_2DFootage>(project.Get());
        EXPECT_TRUE(project->GetFootages().Insert(added, kEnd, nullptr));
        added->SetName(name);
        return added;
    }

    // An opaque photo-like RGB picture written as a PNG file and shown by f.
    void ShowPicture(_2DFootage& f, const std::string& name, uint32_t w, uint32_t h)
    {
        const std::string path = folder.File(name);
        ASSERT_TRUE(TestSupport::WriteBytes(path, ToString(TestSupport::WriteWithLibpng(
                                                      TestSupport::PhotoLikeImage(w, h, 3), w, h))));
        f.GetDrawImage()->SetFileName(View(Utf16(path)), nullptr);
    }
    static std::string ToString(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

    template <typename F>
    void SetSettings(F change)
    {
        auto property = project->GetProperty();
        change(property.exportParam.modelParam);
        project->SetProperty(property, nullptr);
    }

    // The entry as the footage's export slot calls it, on the background thread.
    void RunEntry(const IntrusivePtr<Detail::OwnerLink>& link, Exporter* exporter, double distance = 2318.0,
                  double opacity = 1.0)
    {
        std::atomic<bool> done{false};
        Qel::GetBackgroundQueue()->PostCallback(TestSupport::Call{[&] {
            ExportFootageModelThroughLink(link, exporter, &distance, &opacity);
            done = true;
        }});
        ASSERT_TRUE(TestSupport::ServeMainQueueUntil([&] { return done.load(); }));
    }
    void Run(double distance = 2318.0, double opacity = 1.0)
    {
        RunEntry(footage->GetExportLink(), project->GetModelExporter(), distance, opacity);
    }

    Exporter& exporter() { return *project->GetModelExporter(); }

    TestSupport::MainThreadServices services;
    TestSupport::TempFolder folder;
    IntrusivePtr<Project> project;
    IntrusivePtr<_2DFootage> footage;
};

TEST_F(FootageEntryTest, TheFullGridBecomesVerticesAndQuadsOverTheDrawImage)
{
    ShowPicture(*footage, "tree.png", 8, 6);
    // A 3 x 3 grid whose first vertex lies at image vertex (2, 1); the texture's pixel (0, 0) is
    // image pixel (0, 0), so u, v are the vertex's image coordinates.
    ASSERT_TRUE(TestSupport::FillFootageGrids(*footage, {2, 1, 3, 3}, 1000.0));
    Run(2318.0, 0.5);
    ASSERT_EQ(exporter().materials.Count(), 1u);
    ASSERT_EQ(exporter().groups.Count(), 1u);
    const Exporter::Material& material = *exporter().materials[0];
    const Exporter::MeshGroup& group = *exporter().groups[0];
    EXPECT_EQ(Utf8(material.name.View()), "tree");
    EXPECT_EQ(Utf8(group.name.View()), "tree");
    EXPECT_EQ(group.material.Get(), &material);
    EXPECT_EQ(Utf8(material.textureFileName.View()), "tree.png");
    EXPECT_EQ(material.opacity, 0.5);
    EXPECT_EQ(material.texture.info.format, Qel::Imaging::kFormatA8R8G8B8);
    EXPECT_EQ(material.texture.info.width, 8u);
    EXPECT_EQ(material.texture.info.height, 6u);

    EXPECT_EQ(group.kind, Exporter::kQuads);
    ASSERT_EQ(group.vertices.Count(), 9u);
    ASSERT_EQ(group.indices.Count(), 16u);
    EXPECT_EQ(std::vector<uint32_t>(group.indices.begin(), group.indices.begin() + 4),
              (std::vector<uint32_t>{3, 4, 1, 0}));
    for (uint32_t k = 0; k < 9; ++k) {
        SCOPED_TRACE(k);
        const ModelVertex& v = group.vertices[k];
        const Qel::Vector3<double>& p = footage->mergedGrid.values[k];
        EXPECT_EQ(v.u, 2.0 + k % 3);
        EXPECT_EQ(v.v, 1.0 + k / 3);
        EXPECT_EQ(v.x, p.x);
        EXPECT_EQ(v.y, p.y);
        EXPECT_EQ(v.z, p.z) << "Camera origin keeps positions relative to the camera";
        EXPECT_EQ(p.z, -1000.0);
    }
}

// A picture with a transparent margin: the cache keeps only its content box, so the texture is
// that box, while the footage's own full pass puts the grid in whole-picture coordinates. Every
// exported vertex must still address the texture pixel it lies on.
TEST_F(FootageEntryTest, AGridFromTheFullPassAddressesTheCroppedTexture)
{
    constexpr uint32_t kW = 12, kH = 9, kLeft = 3, kTop = 2, kRight = 8, kBottom = 7; // content [3, 8) x [2, 7)
    const std::vector<uint8_t> rgb = TestSupport::PhotoLikeImage(kW, kH, 3);
    std::vector<uint8_t> rgba;
    for (uint32_t y = 0; y < kH; ++y)
        for (uint32_t x = 0; x < kW; ++x) {
            const bool inside = x >= kLeft && x < kRight && y >= kTop && y < kBottom;
            const uint8_t* c = &rgb[(size_t(y) * kW + x) * 3];
            rgba.insert(rgba.end(), {uint8_t(inside ? c[0] : 0), uint8_t(inside ? c[1] : 0),
                                     uint8_t(inside ? c[2] : 0), uint8_t(inside ? 255 : 0)});
        }
    TestImageFiles::PngLayout layout;
    layout.width = kW;
    layout.height = kH;
    layout.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    const std::string path = folder.File("margin.png");
    ASSERT_TRUE(TestSupport::WriteBytes(path, ToString(TestImageFiles::WritePng(layout, rgba))));
    footage->GetDrawImage()->SetFileName(View(Utf16(path)), nullptr);
    ASSERT_TRUE(footage->AddLayer());
    footage->EnableProcess();
    ASSERT_TRUE(TestSupport::ServeMainQueueUntil([&] { return footage->GetPendingProcessCount() == 0; }));
    ASSERT_TRUE(footage->mergedGrid.IsValid());

    Run();
    ASSERT_EQ(exporter().groups.Count(), 1u);
    const Exporter::Material& material = *exporter().materials[0];
    const Exporter::MeshGroup& group = *exporter().groups[0];
    EXPECT_EQ(material.texture.info.width, kRight - kLeft);
    EXPECT_EQ(material.texture.info.height, kBottom - kTop);
    // The content's corner vertices, (kRight - kLeft + 1) x (kBottom - kTop + 1), and its cells.
    constexpr uint32_t kVertices = (kRight - kLeft + 1) * (kBottom - kTop + 1);
    ASSERT_EQ(group.vertices.Count(), kVertices);
    EXPECT_EQ(group.indices.Count(), 4 * (kRight - kLeft) * (kBottom - kTop));
    const Detail::PositionValueMap& grid = footage->mergedGrid;
    for (uint32_t k = 0; k < kVertices; ++k) {
        SCOPED_TRACE(k);
        const ModelVertex& v = group.vertices[k];
        EXPECT_EQ(v.u, double(k % (kRight - kLeft + 1)));
        EXPECT_EQ(v.v, double(k / (kRight - kLeft + 1)));
        const Qel::Vector3<double> p = grid.At(int32_t(v.u) + kLeft, int32_t(v.v) + kTop);
        EXPECT_EQ(v.x, p.x);
        EXPECT_EQ(v.y, p.y);
        EXPECT_EQ(v.z, p.z);
    }
}

TEST_F(FootageEntryTest, AMaskedVertexClosesTheGapAndTheUnmaskedGridIsNotExported)
{
    ShowPicture(*footage, "tree.png", 8, 6);
    ASSERT_TRUE(TestSupport::FillFootageGrids(*footage, {0, 0, 3, 3}, 500.0, {{1, 1}}));
    Run();
    ASSERT_EQ(exporter().groups.Count(), 1u);
    EXPECT_EQ(exporter().groups[0]->vertices.Count(), 8u);
    EXPECT_EQ(exporter().groups[0]->indices.Count(), 0u) << "every cell touches the centre";
}

TEST_F(FootageEntryTest, BanishingPointAddsTheSinglePrecisionDistance)
{
    ShowPicture(*footage, "tree.png", 4, 4);
    ASSERT_TRUE(TestSupport::FillFootageGrids(*footage, {0, 0, 2, 2}, 1000.0));
    SetSettings([](ModelParam& p) { p.modelOrigin = kModelOriginBanishingPoint; });
    const double distance = 2318.3; // not a float
    Run(distance);
    ASSERT_EQ(exporter().groups.Count(), 1u);
    for (const ModelVertex& v : exporter().groups[0]->vertices)
        EXPECT_EQ(v.z, -1000.0 + double(float(distance)));
}

TEST_F(FootageEntryTest, AFailedReductionAddsNothingAndLeavesTheReducerReset)
{
    ShowPicture(*footage, "tree.png", 8, 6);
    SetSettings([](ModelParam& p) { p.isEnableReducer = true; });
    // No grid: the reducer has nothing to reduce.
    Run();
    EXPECT_EQ(exporter().materials.Count(), 0u);
    EXPECT_EQ(exporter().groups.Count(), 0u);
    const IntrusivePtr<_2DFootage::Reducer> reducer = footage->GetReducer();
    ASSERT_TRUE(reducer);
    EXPECT_EQ(reducer->primitiveKind, _2DFootage::Reducer::kNoPrimitives);
    EXPECT_TRUE(reducer->vertices.IsEmpty());
    EXPECT_TRUE(reducer->indices.IsEmpty());
    EXPECT_EQ(reducer->texture.info.pixels, nullptr);
    EXPECT_FALSE(reducer->footage);
}

TEST_F(FootageEntryTest, TheReducedMeshIsTakenOverAndTheReducerReset)
{
    ShowPicture(*footage, "tree.png", 64, 48);
    ASSERT_TRUE(TestSupport::FillFootageGrids(*footage, {0, 0, 65, 49}, 1000.0));
    SetSettings([](ModelParam& p) { p.isEnableReducer = true; });
    Run();
    ASSERT_EQ(exporter().groups.Count(), 1u);
    const Exporter::MeshGroup& group = *exporter().groups[0];
    EXPECT_NE(group.kind, Exporter::kNoFaces);
    EXPECT_FALSE(group.vertices.IsEmpty());
    EXPECT_FALSE(group.indices.IsEmpty());
    EXPECT_NE(exporter().materials[0]->texture.info.pixels, nullptr);
    EXPECT_LT(group.vertices.Count(), 65u * 49u) << "fewer vertices than the full grid";
    const IntrusivePtr<_2DFootage::Reducer> reducer = footage->GetReducer();
    EXPECT_EQ(reducer->primitiveKind, _2DFootage::Reducer::kNoPrimitives);
    EXPECT_TRUE(reducer->vertices.IsEmpty());
}

TEST_F(FootageEntryTest, TheNameFallsBackToTheFileNameAndCountsEarlierFootages)
{
    footage->SetName(u"");
    ShowPicture(*footage, "rock.png", 4, 4);
    ASSERT_TRUE(TestSupport::FillFootageGrids(*footage, {0, 0, 2, 2}, 1000.0));
    const IntrusivePtr<_2DFootage> second = AddFootage(u"rock");
    const IntrusivePtr<_2DFootage> third = AddFootage(u"rock");
    for (const auto& f : {second, third}) {
        ShowPicture(*f, "other.png", 4, 4);
        ASSERT_TRUE(TestSupport::FillFootageGrids(*f, {0, 0, 2, 2}, 1000.0));
    }
    Run();
    RunEntry(second->GetExportLink(), project->GetModelExporter());
    RunEntry(third->GetExportLink(), project->GetModelExporter());
    ASSERT_EQ(exporter().materials.Count(), 3u);
    EXPECT_EQ(Utf8(exporter().materials[0]->name.View()), "rock");
    EXPECT_EQ(Utf8(exporter().materials[1]->name.View()), "rock");
    EXPECT_EQ(Utf8(exporter().materials[2]->name.View()), "rock(2)");
}

TEST_F(FootageEntryTest, NothingIsAddedWithoutPictureProjectOrItsExporter)
{
    ASSERT_TRUE(TestSupport::FillFootageGrids(*footage, {0, 0, 2, 2}, 1000.0));
    Run();
    EXPECT_EQ(exporter().materials.Count(), 0u) << "no draw image";
    footage->GetDrawImage()->SetFileName(View(Utf16(folder.File("missing.png"))), nullptr);
    Run();
    EXPECT_EQ(exporter().materials.Count(), 0u) << "a picture that cannot be read";

    ShowPicture(*footage, "tree.png", 4, 4);
    const IntrusivePtr<Project> other = Qel::MakeCounted<Project>();
    RunEntry(footage->GetExportLink(), other->GetModelExporter());
    RunEntry(footage->GetExportLink(), nullptr);
    EXPECT_EQ(exporter().materials.Count(), 0u) << "another project's exporter";
    EXPECT_EQ(other->GetModelExporter()->materials.Count(), 0u);

    // A footage that died while its export link was kept, and no link at all.
    IntrusivePtr<_2DFootage> lone = Qel::MakeCounted<_2DFootage>(project.Get());
    ShowPicture(*lone, "tree.png", 4, 4);
    ASSERT_TRUE(TestSupport::FillFootageGrids(*lone, {0, 0, 2, 2}, 1000.0));
    const IntrusivePtr<Detail::OwnerLink> link = lone->GetExportLink();
    lone.Reset();
    RunEntry(link, project->GetModelExporter());
    RunEntry(IntrusivePtr<Detail::OwnerLink>(), project->GetModelExporter());
    EXPECT_EQ(exporter().materials.Count(), 0u);
    EXPECT_EQ(exporter().groups.Count(), 0u);

    Run();
    EXPECT_EQ(exporter().materials.Count(), 1u) << "the same footage with its picture adds its pair";
}

TEST(FootageEntry, InstallingPutsTheEntryInPlace)
{
    const Detail::FootageModelExportEntry previous = Detail::SetFootageModelExportEntry(nullptr);
    InstallFootageModelExport();
    EXPECT_EQ(Detail::GetFootageModelExportEntry(), &ExportFootageModelThroughLink);
    Detail::SetFootageModelExportEntry(previous);
}

} // namespace
