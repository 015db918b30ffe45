// sanitize: thread
// The draw image and a layer's mask image: the undoable file name stored relative to the project
// file, fetching through the image caches on the rebuild thread, the image event that the rebuild
// waits for on the main thread, and the copies the depth map's region comes from.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/XmlReader.h"
#include "base/XmlWriter.h"
#include "imaging/ImageCache.h"
#include "projects/depth/DepthMap.h"
#include "projects/footage2d/DrawImage.h"
#include "projects/footage2d/MaskImage.h"
#include "projects/model/Project.h"
#include "projects/footage2d/_2DFootage.h"
#include "support/RecordingTreeRow.h"
#include "support/ImageFileBuilders.h"
#include "support/ModelTesting.h"
#include "support/TempFolder.h"
#include "support/ThreadTesting.h"

using namespace Ostrel::Projects;
using Ostrel::Projects::Detail::VertexRegion;
using Qel::IntrusivePtr;
using TestSupport::PressRedo;
using TestSupport::PressUndo;

namespace {

Qel::String<char16_t> Wide(const std::string& text) { return Qel::String<char16_t>(Qel::ConstString<char>(text.c_str())); }

std::string Narrow(Qel::ConstString<char16_t> text)
{
    Qel::String<char> out;
    Qel::Utf16ToUtf8(out, text);
    return std::string(out.CStr(), out.Length());
}

// An RGBA PNG, transparent but for the opaque rectangle box.
std::vector<uint8_t> PngWithBox(uint32_t width, uint32_t height, Qel::Rect box)
{
    std::vector<uint8_t> rows(size_t(width) * height * 4, 0);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const bool inside = int64_t(x) >= box.x && int64_t(x) < box.x + int64_t(box.w) && int64_t(y) >= box.y &&
                                int64_t(y) < box.y + int64_t(box.h);
            uint8_t* p = &rows[(size_t(y) * width + x) * 4];
            p[0] = 200;
            p[3] = inside ? 255 : 0;
        }
    }
    TestImageFiles::PngLayout layout;
    layout.width = width;
    layout.height = height;
    layout.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    return TestImageFiles::WritePng(layout, rows);
}

// A project with a file in a temporary folder, and one footage with one layer in it.
class ImagePartsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ImageCache::Clear();
        ASSERT_TRUE(services_.Started());
        project = Qel::MakeCounted<Project>();
        project->SetFilePath(Wide(folder.File("scene.ostrel")));
        footage = Qel::MakeCounted<_2DFootage>();
        layer = Qel::MakeCounted<_2DFootage::Layer>();
        footage->AddLayer(layer);
        footage->SetOwner(project.Get());
        draw = footage->GetDrawImage();
        mask = layer->GetMaskImage();
    }
    void TearDown() override
    {
        footage->SetOwner(nullptr);
        ImageCache::Clear();
    }

    Qel::String<char16_t> Put(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        const std::string path = folder.File(name);
        EXPECT_TRUE(TestSupport::WriteBytes(path, std::string(bytes.begin(), bytes.end())));
        return Wide(path);
    }
    CommandHistory& History() { return project->GetCommandHistory(); }

    TestSupport::MainThreadServices services_;
    TestSupport::TempFolder folder;
    IntrusivePtr<Project> project;
    IntrusivePtr<_2DFootage> footage;
    IntrusivePtr<_2DFootage::Layer> layer;
    IntrusivePtr<_2DFootage::DrawImage> draw;
    IntrusivePtr<_2DFootage::MaskImage> mask;
};

TEST_F(ImagePartsTest, FileNameChangeIsOneStepThatUndoAndRedoRestore)
{
    const auto first = Wide(folder.File("a.png"));
    const auto second = Wide(folder.File("b.png"));
    draw->SetFileName(first, nullptr);
    History().Clear();
    footage->TakeDirty();
    draw->SetFileName(u"b.png", nullptr); // relative to the project file's folder
    EXPECT_EQ(History().GetUndoCount(), 1u);
    EXPECT_EQ(Narrow(draw->GetFileName()), Narrow(second));
    EXPECT_TRUE(draw->NeedsReload());
    EXPECT_TRUE(footage->TakeDirty()) << "the footage asked to reprocess";

    PressUndo(History());
    EXPECT_EQ(Narrow(draw->GetFileName()), Narrow(first));
    EXPECT_TRUE(footage->TakeDirty());
    Qel::XmlWriter writer;
    ASSERT_TRUE(draw->WriteXml(writer));
    EXPECT_NE(std::string(writer.Text().CStr()).find("fileName=\"./a.png\""), std::string::npos) << writer.Text().CStr();
    PressRedo(History());
    EXPECT_EQ(Narrow(draw->GetFileName()), Narrow(second));

    // The mask's name the same way; its change relabels the layer.
    TestSupport::RecordingTreeItem row;
    layer->SetTreeItem(&row);
    mask->SetFileName(u"m.png", nullptr);
    EXPECT_EQ(History().GetUndoCount(), 2u);
    EXPECT_EQ(Narrow(mask->GetFileName()), folder.File("m.png"));
    EXPECT_EQ(row.labels, std::vector<std::string>{"(m)"});
    layer->SetTreeItem(nullptr);
    PressUndo(History());
    EXPECT_TRUE(mask->GetFileName().IsEmpty());
}

TEST_F(ImagePartsTest, SizeQueriesReadThePictureWhileAReloadIsPendingAndTheCachesAfter)
{
    draw->SetFileName(Put("shot.png", PngWithBox(200, 150, {20, 10, 100, 80})), nullptr);
    ASSERT_TRUE(draw->NeedsReload());
    EXPECT_EQ(draw->GetImageSize(), (_2DFootage::DrawImage::Size{200, 150}));
    EXPECT_EQ(draw->GetImageRect(), (Qel::Rect{20, 10, 100, 80}));
    EXPECT_EQ(footage->GetUnProjectionParam().imageSize, (Qel::Vector2<uint32_t>{200, 150})) << "the camera's picture";

    draw->Update();
    EXPECT_FALSE(draw->NeedsReload());
    EXPECT_EQ(draw->GetChangeFlags() & _2DFootage::DrawImage::kChanged, 1u);
    EXPECT_EQ(draw->contentRect, (Qel::Rect{20, 10, 100, 80}));
    EXPECT_EQ(draw->vertexMask.region, (VertexRegion{20, 10, 101, 81}));
    EXPECT_EQ(draw->outlineMask.region, (VertexRegion{20, 10, 101, 81}));
    // The caches answer now, even once the file is gone from the cache.
    ImageCache::Clear();
    EXPECT_EQ(draw->GetImageSize(), (_2DFootage::DrawImage::Size{200, 150}));
    EXPECT_EQ(draw->GetImageRect(), (Qel::Rect{20, 10, 100, 80}));

    // A missing file: the sizes read zero and the incremental step clears the copies.
    draw->SetFileName(Wide(folder.File("missing.png")), nullptr);
    EXPECT_EQ(draw->GetImageSize(), (_2DFootage::DrawImage::Size{0, 0}));
    EXPECT_EQ(draw->GetImageRect(), (Qel::Rect{}));
    draw->UpdateIncremental();
    EXPECT_EQ(draw->contentRect, (Qel::Rect{}));
    EXPECT_TRUE(draw->vertexMask.words.IsEmpty());
    EXPECT_TRUE(draw->outlineMask.words.IsEmpty());
}

TEST_F(ImagePartsTest, IncrementalStepFetchesOnlyOnReloadOrFullPass)
{
    draw->SetFileName(Put("shot.png", PngWithBox(20, 10, {2, 1, 5, 4})), nullptr);
    TestSupport::NoticeLog log;
    footage->imageEvent.Connect(&log, &TestSupport::NoticeLog::OnChanged<_2DFootage>);

    struct Case {
        const char* name;
        bool reload;
        uint32_t rebuildFlags;
        bool fetches;
    };
    const Case cases[] = {
        {"reload pending", true, 0, true},
        {"nothing asked", false, 0, false},
        {"full pass of the footage", false, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        draw->contentRect = Qel::Rect{};
        if (c.reload)
            draw->SetFileName(draw->GetFileName(), nullptr);
        footage->rebuildFlags = c.rebuildFlags;
        const size_t before = log.entries.size();
        draw->UpdateIncremental();
        EXPECT_EQ(log.entries.size(), before + (c.fetches ? 1 : 0));
        EXPECT_EQ(draw->GetChangeFlags(), c.reload ? 1u : 0u);
        EXPECT_EQ(draw->contentRect, c.fetches ? (Qel::Rect{2, 1, 5, 4}) : (Qel::Rect{}));
        if (c.fetches) {
            EXPECT_EQ(log.entries.back().sender, draw.Get());
            EXPECT_EQ(log.entries.back().thread, std::this_thread::get_id());
        }
    }
    footage->imageEvent.DisconnectObject(&log);
}

// The rebuild waits on the background thread until the footage's image event has run on the
// main thread.
TEST_F(ImagePartsTest, UpdateOnTheBackgroundThreadReturnsAfterTheImageEventRan)
{
    draw->SetFileName(Put("shot.png", PngWithBox(8, 8, {1, 1, 4, 4})), nullptr);
    const std::thread::id mainThread = std::this_thread::get_id();
    std::atomic<bool> eventRan{false};
    std::atomic<bool> ranOnMain{false};
    std::atomic<bool> eventBeforeReturn{false};
    std::atomic<bool> returned{false};
    struct Listener {
        std::atomic<bool>* ran;
        std::atomic<bool>* onMain;
        std::thread::id main;
        const void* expected;
        void OnImage(_2DFootage&, const void* sender)
        {
            onMain->store(std::this_thread::get_id() == main && sender == expected);
            // Linger so a rebuild that did not wait would return first.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ran->store(true);
        }
    } listener{&eventRan, &ranOnMain, mainThread, draw.Get()};
    footage->imageEvent.Connect(&listener, &Listener::OnImage);

    IntrusivePtr<_2DFootage::DrawImage> image = draw;
    ASSERT_TRUE(Qel::GetBackgroundQueue()->PostCallback(TestSupport::Call{[&, image] {
        image->Update();
        eventBeforeReturn.store(eventRan.load());
        returned.store(true);
    }}));
    ASSERT_TRUE(TestSupport::ServeMainQueueUntil([&] { return returned.load(); }));
    EXPECT_TRUE(eventBeforeReturn.load());
    EXPECT_TRUE(ranOnMain.load());
    footage->imageEvent.DisconnectObject(&listener);
}

TEST_F(ImagePartsTest, MaskImageRegionAndFallbackToTheDrawImage)
{
    draw->SetFileName(Put("shot.png", PngWithBox(200, 150, {20, 10, 100, 80})), nullptr);
    draw->Update();
    // An empty mask name keeps empty masks; the layer's depth covers the draw image.
    mask->Update();
    EXPECT_TRUE(mask->vertexMask.words.IsEmpty());
    EXPECT_EQ(mask->contentRect, (Qel::Rect{}));
    EXPECT_EQ(layer->GetImageVertexRegion(), (VertexRegion{20, 10, 101, 81}));

    mask->SetFileName(Put("mask.png", PngWithBox(200, 150, {50, 40, 30, 20})), nullptr);
    EXPECT_TRUE(mask->NeedsReload());
    mask->UpdateIncremental();
    EXPECT_FALSE(mask->NeedsReload());
    EXPECT_EQ(mask->GetChangeFlags(), 1u);
    EXPECT_EQ(layer->GetImageVertexRegion(), VertexRegion::FromPixelRect(mask->contentRect));
    EXPECT_FALSE(mask->vertexMask.words.IsEmpty());
    mask->UpdateIncremental();
    EXPECT_EQ(mask->GetChangeFlags(), 0u) << "no reload: nothing fetched";

    // Back to no mask: the incremental step clears the copies.
    mask->SetFileName(u"", nullptr);
    mask->UpdateIncremental();
    EXPECT_TRUE(mask->vertexMask.words.IsEmpty());
    EXPECT_EQ(layer->GetImageVertexRegion(), (VertexRegion{20, 10, 101, 81}));
}

TEST_F(ImagePartsTest, StoredNamesResolveAgainstTheProjectFolderAndFollowASaveElsewhere)
{
    struct Case {
        const char* element;
        std::string expected;
    };
    const Case cases[] = {
        {"<DrawImage fileName=\"images\\shot.png\" />", folder.File("images/shot.png")},
        {"<DrawImage fileName=\"./images/shot.png\" other=\"x\"><Child a=\"1\" /></DrawImage>",
         folder.File("images/shot.png")},
        {"<DrawImage fileName=\"../up.png\" />", (std::filesystem::path(folder.Path()).parent_path() / "up.png").string()},
        {"<DrawImage fileName=\"\" />", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        draw->StoreFileName(u"/somewhere/else.png");
        Qel::XmlReader reader(Qel::ConstString<char>(c.element));
        ASSERT_TRUE(reader.Next());
        draw->ReadXml(reader);
        EXPECT_TRUE(reader.IsEnd());
        EXPECT_EQ(Narrow(draw->GetFileName()), c.expected);
    }
    EXPECT_EQ(History().GetUndoCount(), 0u) << "loading records nothing";

    // Saving into another folder writes the name relative to that folder.
    draw->StoreFileName(Wide(folder.File("images/shot.png")));
    project->SetFilePath(Wide(folder.File("sub/other/scene.ostrel")));
    Qel::XmlWriter writer;
    ASSERT_TRUE(draw->WriteXml(writer));
    EXPECT_EQ(std::string(writer.Text().CStr()), "<DrawImage fileName=\"../../images/shot.png\" />\r\n");

    // A mask reads and writes the same way, under its own element.
    Qel::XmlReader reader(Qel::ConstString<char>("<MaskImage fileName=\"m\xC3\xA4sk.png\" />"));
    ASSERT_TRUE(reader.Next());
    mask->ReadXml(reader);
    EXPECT_EQ(Narrow(mask->GetFileName()), folder.File("sub/other/m\xC3\xA4sk.png"));
    Qel::XmlWriter maskWriter;
    ASSERT_TRUE(mask->WriteXml(maskWriter));
    EXPECT_EQ(std::string(maskWriter.Text().CStr()), "<MaskImage fileName=\"./m\xC3\xA4sk.png\" />\r\n");
}

TEST_F(ImagePartsTest, CopiesFetchTheirOwnPictureAtTheirFirstRebuild)
{
    draw->SetFileName(Put("shot.png", PngWithBox(20, 10, {2, 1, 5, 4})), nullptr);
    draw->Update();
    IntrusivePtr<_2DFootage::DrawImage> copy = Qel::MakeCounted<_2DFootage::DrawImage>(*draw, footage.Get());
    EXPECT_EQ(Narrow(copy->GetFileName()), Narrow(draw->GetFileName()));
    EXPECT_TRUE(copy->NeedsReload());
    EXPECT_TRUE(copy->vertexMask.words.IsEmpty());
    EXPECT_EQ(copy->GetImageSize(), (_2DFootage::DrawImage::Size{20, 10}));

    mask->SetFileName(u"m.png", nullptr);
    IntrusivePtr<_2DFootage::MaskImage> maskCopy = Qel::MakeCounted<_2DFootage::MaskImage>(*mask, layer.Get());
    EXPECT_TRUE(maskCopy->NeedsReload());
    IntrusivePtr<_2DFootage::MaskImage> blank = Qel::MakeCounted<_2DFootage::MaskImage>();
    IntrusivePtr<_2DFootage::MaskImage> emptyCopy = Qel::MakeCounted<_2DFootage::MaskImage>(*blank, layer.Get());
    EXPECT_FALSE(emptyCopy->NeedsReload());
    copy->SetOwner(nullptr);
    maskCopy->SetOwner(nullptr);
    emptyCopy->SetOwner(nullptr);
}

TEST(ImagePartsWithoutProject, NamesAreNeitherStoredNorRecorded)
{
    TestSupport::MainThreadServices services;
    IntrusivePtr<_2DFootage> footage = Qel::MakeCounted<_2DFootage>();
    IntrusivePtr<_2DFootage::DrawImage> draw = footage->GetDrawImage();
    draw->SetFileName(u"/p/a.png", nullptr);
    EXPECT_TRUE(draw->GetFileName().IsEmpty());
    draw->SetFileNameFromProject(u"/p/a.png");
    EXPECT_TRUE(draw->GetFileName().IsEmpty());
}

} // namespace
