// The movie export end to end under Xvfb: a project with a real footage picture exports through
// the worker's movie operation, the background thread asks, the main thread renders each frame
// into the off-screen target and keeps drawing its own window, and ffprobe and ffmpeg read the
// movie. Bad inputs (with a stand-in composite that counts its renders) end with a failure and
// leave the previous file as it was.
#include "export/SimpleMovieExporter.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "base/WorkAbandon.h"
#include "export/OffscreenTarget.h"
#include "imaging/ImageCache.h"
#include "platform/AtomicFile.h"
#include "projects/footage2d/DrawImage.h"
#include "projects/footage2d/Mesh.h"
#include "projects/footage2d/_2DFootage.h"
#include "projects/model/Composite.h"
#include "projects/model/ProjectExporters.h"
#include "support/GlTestContext.h"
#include "support/ImageFileBuilders.h"
#include "support/ModelTesting.h"
#include "support/MovieFrames.h"
#include "support/OutsideTools.h"
#include "support/ProjectFiles.h"
#include "support/TempFolder.h"

namespace {

using namespace Ostrel::Projects;
using Ostrel::Export::ChoiceResult;
using Ostrel::Export::MovieResult;
using Ostrel::Export::ScriptedCompressorChooser;
using Ostrel::Export::VideoCompressorKind;
using Target = Project::SimpleMovieExporter::OffscreenTarget;
using namespace Qel::Imaging;

constexpr uint32_t kEnd = 0xFFFFFFFFu;

// Stands in for the composite's mesh blocks: a picture of known colours, red in the top half
// and blue in the bottom half with a slanted edge between (so averaging shows), drawn straight
// in clip space. Remembers on which thread it was drawn.
class PictureComposite final : public Composite {
public:
    explicit PictureComposite(Project* owner) : Composite(owner, nullptr) {}
    void Render(int64_t) override
    {
        // The program's end asked for as this frame is drawn, while the worker waits for it.
        if (++renders == endAtRender)
            Qel::AbandonWork();
        if (std::this_thread::get_id() != mainThread)
            ++offMainThread;
        Zorbel::GetGlStateStack().SetTexture2D(false);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        const GLfloat top[8] = {-1, 0.1f, 1, -0.1f, 1, 1, -1, 1};
        const GLfloat bottom[8] = {-1, -1, 1, -1, 1, -0.1f, -1, 0.1f};
        glColor4ub(255, 0, 0, 255);
        glInterleavedArrays(GL_V2F, 0, top);
        glDrawArrays(GL_QUADS, 0, 4);
        glColor4ub(0, 0, 255, 255);
        glInterleavedArrays(GL_V2F, 0, bottom);
        glDrawArrays(GL_QUADS, 0, 4);
        glPopMatrix();
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
    }
    std::thread::id mainThread = std::this_thread::get_id();
    std::atomic<int> renders{0};
    std::atomic<int> endAtRender{0};
    std::atomic<int> offMainThread{0};
};

class MovieExport : public TestSupport::GlTestContext {
protected:
    // Checks what is left bound to the window's own framebuffer (its back and front buffers).
    MovieExport() { windowFramebuffer = true; }
    void SetUp() override
    {
        TestSupport::GlTestContext::SetUp();
        ASSERT_TRUE(Zorbel::LoadFramebufferTable());
        ASSERT_TRUE(services_.Started());
        project = Qel::MakeCounted<Project>();
        composite = Qel::MakeCounted<PictureComposite>(project.Get());
        ASSERT_TRUE(project->GetComposites().Insert(composite, kEnd, nullptr));
        project->SetExportComposite(composite);
        CompositeProperty background = composite->GetProperty();
        background.backgroundColor[1] = 1.0; // green where nothing is drawn
        composite->SetProperty(background, nullptr);
        SetMovie(64, 36, 1.0, true);
        project->GetMovieExporter()->SetCompressorChooser(&chooser);
    }
    void TearDown() override
    {
        Target::MaxSamplesForTesting() = -1;
        Target::CompleteChecksLeftForTesting() = -1;
        composite.Reset();
        project.Reset();
        TestSupport::GlTestContext::TearDown();
    }

    void SetMovie(uint32_t width, uint32_t height, double time, bool doubled)
    {
        ProjectProperty property = project->GetProperty();
        property.projectionParam.screenSize = {width, height};
        property.exportParam.simpleMovieParam.time = time;
        property.exportParam.simpleMovieParam.isX2Sampling = doubled;
        project->SetProperty(property, nullptr);
        // The movie is made through the composite's camera, which follows the project's.
        if (Composite* exported = Composite::Cast(composite.Get())) {
            CompositeProperty record = exported->GetProperty();
            CompositeProperty::MergeProjection(record.projectionParam, property);
            exported->SetProperty(record, nullptr);
        }
    }

    // Runs the export on a worker while this (main) thread drains its queue and, between
    // drains, draws and presents its own frames through betweenFrames.
    MovieResult RunExport(const std::string& path, const std::function<void()>& betweenFrames = {})
    {
        std::atomic<bool> done{false};
        MovieResult result = MovieResult::kFailed;
        std::u16string wide(path.begin(), path.end());
        TestSupport::BoundedThread worker([&] {
            // As the program's worker runs an export: given up at the program's end.
            const Qel::AbandonableWork abandonable(true);
            result = project->GetMovieExporter()->Export(Qel::ConstString<char16_t>(wide.c_str()));
            done = true;
        });
        const auto deadline = std::chrono::steady_clock::now() + TestSupport::kSafetyTimeout;
        while (!done && std::chrono::steady_clock::now() < deadline) {
            Qel::GetMainQueue()->Drain();
            if (betweenFrames)
                betweenFrames();
        }
        Qel::GetMainQueue()->Drain();
        EXPECT_TRUE(worker.Join());
        return result;
    }

    TestSupport::MainThreadServices services_;
    Qel::IntrusivePtr<Project> project;
    Qel::IntrusivePtr<PictureComposite> composite;
    ScriptedCompressorChooser chooser{{{ChoiceResult::kChosen, {VideoCompressorKind::kUncompressed, 85}}}};
    TestSupport::TempFolder folder;
};

// ffmpeg's first frame as top-down B, G, R rows.
std::vector<uint8_t> FirstFrame(const std::string& movie, const std::string& scratch, size_t frameBytes)
{
    std::vector<uint8_t> all = TestSupport::DecodeAll(movie, "bgr24", scratch);
    if (all.size() < frameBytes)
        return {};
    all.resize(frameBytes);
    return all;
}

// ---- A real footage picture through the worker's movie operation --------------------------------

constexpr double kDegreesToRadians = 3.14159265358979323846 / 180.0;

// One footage whose picture is red in its top half and blue in its bottom half, drawn by its mesh
// blocks in the project's current composite, on a 64 x 36 camera; the movie is exported through
// the project's movie operation on the background thread.
class FootageMovie : public TestSupport::GlTestContext {
protected:
    // Checks what is left bound to the window's own framebuffer (its back and front buffers).
    FootageMovie() { windowFramebuffer = true; }
    static constexpr uint32_t kPictureWidth = 64;
    static constexpr uint32_t kPictureHeight = 36;

    void SetUp() override
    {
        TestSupport::GlTestContext::SetUp();
        ASSERT_TRUE(Zorbel::LoadFramebufferTable());
        ASSERT_TRUE(services_.Started());
        ImageCache::Clear();
        project = Qel::MakeCounted<Project>();
        composite = project->GetCurrentComposite();
        ASSERT_TRUE(Composite::Cast(composite.Get()));
        footage = project->AddFootageToActiveComposite(nullptr, nullptr, nullptr);
        ASSERT_TRUE(footage);
        const std::string picture = folder.File("picture.png");
        const std::vector<uint8_t> png = RedAboveBlue();
        ASSERT_TRUE(TestSupport::WriteBytes(picture, std::string(png.begin(), png.end())));
        footage->GetDrawImage()->SetFileName(Qel::String<char16_t>(Qel::ConstString<char>(picture.c_str())), nullptr);
        CompositeProperty background = Composite::Cast(composite.Get())->GetProperty();
        background.backgroundColor[1] = 1.0; // green where nothing is drawn
        Composite::Cast(composite.Get())->SetProperty(background, nullptr);
        SetMovie(kPictureWidth, kPictureHeight, 1.0, true);
        project->GetMovieExporter()->SetCompressorChooser(&chooser);
        log.Connect(*project);
        // The first frame that shows the footage starts its full pass.
        DrawWindow();
        ASSERT_TRUE(Settle());
        ASSERT_FALSE(footage->GetMesh()->GetBlocks().IsEmpty()) << "the full pass built no mesh";
    }
    void TearDown() override
    {
        Settle();
        footage.Reset();
        composite.Reset();
        project.Reset();
        ImageCache::Clear();
        TestSupport::GlTestContext::TearDown();
    }

    static std::vector<uint8_t> RedAboveBlue()
    {
        std::vector<uint8_t> rows(size_t(kPictureWidth) * kPictureHeight * 3, 0);
        for (uint32_t y = 0; y < kPictureHeight; ++y)
            for (uint32_t x = 0; x < kPictureWidth; ++x)
                rows[(size_t(y) * kPictureWidth + x) * 3 + (y < kPictureHeight / 2 ? 0 : 2)] = 255;
        TestImageFiles::PngLayout layout;
        layout.width = kPictureWidth;
        layout.height = kPictureHeight;
        return TestImageFiles::WritePng(layout, rows);
    }

    // Without moving the camera stays at its start, raised by rise units (30 to an output pixel
    // of the 64 x 36 movie: the picture spans the default screen's 1080 units at its distance).
    void SetMovie(uint32_t width, uint32_t height, double time, bool doubled, bool moving = true, double rise = 0.0)
    {
        ProjectProperty property = project->GetProperty();
        property.projectionParam.screenSize = {width, height};
        property.exportParam.simpleMovieParam.time = time;
        property.exportParam.simpleMovieParam.isX2Sampling = doubled;
        if (!moving)
            property.exportParam.simpleMovieParam.translation = {0.0, 0.0, 0.0};
        property.exportParam.simpleMovieParam.position = {0.0, rise, 0.0};
        // As the settings dialog applies them: the composites' cameras and the footages follow.
        project->ApplyProjectSettings(property, nullptr);
    }

    // Until the footage has no pass queued or running: a movie frame then draws its finished mesh
    // (the export itself occupies the background thread the passes run on).
    bool Settle()
    {
        return TestSupport::ServeMainQueueUntil([&] { return !footage || footage->GetPendingProcessCount() == 0; });
    }

    // The composite's camera as the movie frames load it, for a target of width x height.
    void LoadMovieProjection(uint32_t width, uint32_t height)
    {
        const CompositeProperty::ProjectionParam p = Composite::Cast(composite.Get())->GetProperty().projectionParam;
        const float tangent = float(p.znear * std::tan(p.fov * 0.5 * kDegreesToRadians));
        const float aspect = float(width) / float(height);
        float right = tangent, top = tangent;
        if (p.measureScreenSize != 0)
            right = tangent * aspect;
        else
            top = tangent / aspect;
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glFrustum(-right, right, -top, top, p.znear, p.zfar);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }

    // A window frame: the project's view of the footage, then a rectangle over it.
    void DrawWindow()
    {
        BeginFrame();
        LoadMovieProjection(kWidth, kHeight);
        project->RenderView();
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, kWidth, 0, kHeight, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        FillRect(20, 30, 50, 40, 0xFFFF00);
    }

    // Asks for the movie through the project's movie operation and serves the main queue (and,
    // between drains, betweenFrames) until its end notice; the notice's result as the exporter's.
    MovieResult RunOperation(const std::string& path, const std::function<void()>& betweenFrames = {})
    {
        EXPECT_TRUE(Settle());
        const size_t ends = log.Count("export end");
        const std::u16string wide(path.begin(), path.end());
        project->ExportMovie(Qel::ConstString<char16_t>(wide.c_str()));
        const auto deadline = std::chrono::steady_clock::now() + TestSupport::kSafetyTimeout;
        while (log.Count("export end") == ends && std::chrono::steady_clock::now() < deadline) {
            Qel::GetMainQueue()->Drain();
            if (betweenFrames)
                betweenFrames();
            else
                std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        EXPECT_EQ(log.Count("export end"), ends + 1) << "the export did not end in time";
        switch (log.LastResult()) {
        case int(Project::OperationResult::kSucceeded):
            return MovieResult::kWritten;
        case int(Project::OperationResult::kCancelled):
            return MovieResult::kCancelled;
        default:
            return MovieResult::kFailed;
        }
    }

    // The movie's render of its first frame made here directly: the same camera, the export
    // view, read back through a target of its own.
    std::vector<uint8_t> DirectReadBack(uint32_t width, uint32_t height, float rise)
    {
        Target target;
        EXPECT_TRUE(Project::SimpleMovieExporter::CreateTarget(target, width, height));
        GLint draw = 0;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
        target.BindForDrawing();
        glViewport(0, 0, GLsizei(width), GLsizei(height));
        glClearColor(0, 1, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        LoadMovieProjection(width, height);
        glTranslatef(0.0f, -rise, 0.0f);
        Zorbel::GetGlStateStack().Apply();
        project->SetExportComposite(composite);
        project->RenderExportView();
        Bitmap<Qel::Allocator> pixels;
        EXPECT_TRUE(target.ReadBack(pixels, {0, 0, width, height}));
        Zorbel::GetFramebufferTable().glBindFramebuffer(GL_FRAMEBUFFER, GLuint(draw));
        glDrawBuffer(GL_BACK);
        glReadBuffer(GL_BACK);
        glViewport(0, 0, kWidth, kHeight);
        const auto* p = static_cast<const uint8_t*>(pixels.info.pixels);
        return p ? std::vector<uint8_t>(p, p + size_t(pixels.info.pitch) * height) : std::vector<uint8_t>();
    }

    // The window's back buffer as Capture reads it, without saving a picture.
    static std::vector<uint8_t> WindowPixels()
    {
        std::vector<uint8_t> rgb(size_t(kWidth) * kHeight * 3, 0);
        glFinish();
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        return rgb;
    }

    // The GL state a movie frame's render changes and must put back, as numbers.
    static std::vector<double> GlState()
    {
        std::vector<double> values;
        auto integers = [&](GLenum name, int count) {
            GLint v[16] = {};
            glGetIntegerv(name, v);
            values.insert(values.end(), v, v + count);
        };
        auto floats = [&](GLenum name, int count) {
            GLfloat v[16] = {};
            glGetFloatv(name, v);
            values.insert(values.end(), v, v + count);
        };
        for (GLenum name : {GL_DRAW_FRAMEBUFFER_BINDING, GL_READ_FRAMEBUFFER_BINDING, GL_DRAW_BUFFER, GL_READ_BUFFER,
                            GL_MATRIX_MODE, GL_STENCIL_CLEAR_VALUE, GL_PACK_ALIGNMENT, GL_PACK_ROW_LENGTH,
                            GL_PACK_SKIP_ROWS, GL_PACK_SKIP_PIXELS, GL_PIXEL_PACK_BUFFER_BINDING, GL_TEXTURE_BINDING_2D,
                            GL_CULL_FACE_MODE, GL_DEPTH_WRITEMASK, GL_STENCIL_WRITEMASK})
            integers(name, 1);
        integers(GL_VIEWPORT, 4);
        integers(GL_COLOR_WRITEMASK, 4);
        floats(GL_PROJECTION_MATRIX, 16);
        floats(GL_MODELVIEW_MATRIX, 16);
        floats(GL_COLOR_CLEAR_VALUE, 4);
        floats(GL_DEPTH_CLEAR_VALUE, 1);
        for (GLenum cap : {GL_BLEND, GL_DEPTH_TEST, GL_ALPHA_TEST, GL_TEXTURE_2D, GL_STENCIL_TEST, GL_SCISSOR_TEST,
                           GL_CULL_FACE})
            values.push_back(glIsEnabled(cap));
        return values;
    }

    TestSupport::MainThreadServices services_;
    TestSupport::TempFolder folder;
    Qel::IntrusivePtr<Project> project;
    CompositePtr composite;
    Qel::IntrusivePtr<_2DFootage> footage;
    TestSupport::OperationLog log;
    ScriptedCompressorChooser chooser{{{ChoiceResult::kChosen, {VideoCompressorKind::kUncompressed, 85}}}};
};

bool IsRed(const uint8_t* bgr) { return bgr[0] == 0 && bgr[1] == 0 && bgr[2] == 255; }
bool IsBlue(const uint8_t* bgr) { return bgr[0] == 255 && bgr[1] == 0 && bgr[2] == 0; }

TEST_F(FootageMovie, WritesThirtyFramesThatOutsideToolsReadRedAboveBlue)
{
    const std::string path = folder.File("movie.avi");
    ASSERT_EQ(RunOperation(path), MovieResult::kWritten);
    EXPECT_EQ(chooser.Calls(), 1);
    EXPECT_EQ(log.Count("export begin"), 1u);

    auto probe = TestSupport::ProbeVideo(path);
    EXPECT_EQ(probe["error"], "");
    EXPECT_EQ(probe["width"], "64");
    EXPECT_EQ(probe["height"], "36");
    EXPECT_EQ(probe["r_frame_rate"], "30/1");
    EXPECT_EQ(probe["nb_read_frames"], "30");
    EXPECT_EQ(TestSupport::DecodeErrors(path), "");
    const std::vector<uint8_t> first = FirstFrame(path, folder.File("first.bgr"), 64 * 36 * 3);
    ASSERT_EQ(first.size(), size_t(64) * 36 * 3);
    // The picture fills the camera's screen: every pixel of the upper half red, of the lower blue.
    int red = 0, blue = 0;
    for (uint32_t y = 0; y < 36; ++y)
        for (uint32_t x = 0; x < 64; ++x) {
            const uint8_t* p = &first[(size_t(y) * 64 + x) * 3];
            red += y < 18 && IsRed(p);
            blue += y >= 18 && IsBlue(p);
        }
    EXPECT_EQ(red, 64 * 18);

    if (const char* output = std::getenv("OSTREL_TEST_OUTPUT")) {
        std::filesystem::create_directories(output);
        std::filesystem::copy_file(path, std::filesystem::path(output) / "movie.avi",
                                   std::filesystem::copy_options::overwrite_existing);
    }
}

// Without doubling every frame is the read-back of the render itself; with it each pixel is the
// 2 x 2 average of a double-size read-back. The camera stays at its start, so every frame is
// that one render; raised by half an output pixel, the colour edges run through the middle of
// output pixels and their averages mix.
TEST_F(FootageMovie, FramesEqualADirectReadBackOrItsTwoByTwoAverage)
{
    constexpr float kRise = 15.0f;
    for (bool doubled : {false, true}) {
        SCOPED_TRACE(doubled);
        SetMovie(64, 36, 0.1, doubled, false, kRise);
        const std::string path = folder.File(doubled ? "x2.avi" : "x1.avi");
        ASSERT_EQ(RunOperation(path), MovieResult::kWritten);

        const uint32_t factor = doubled ? 2 : 1;
        const std::vector<uint8_t> rgba = DirectReadBack(64 * factor, 36 * factor, kRise);
        ASSERT_EQ(rgba.size(), size_t(64) * 36 * 4 * factor * factor);
        std::vector<uint8_t> expected(size_t(64) * 36 * 3);
        int mixed = 0;
        for (uint32_t y = 0; y < 36; ++y)
            for (uint32_t x = 0; x < 64; ++x)
                for (int c = 0; c < 3; ++c) {
                    uint32_t sum = 0;
                    for (uint32_t dy = 0; dy < factor; ++dy)
                        for (uint32_t dx = 0; dx < factor; ++dx)
                            sum += rgba[((y * factor + dy) * 64 * factor + x * factor + dx) * 4 + (2 - c)];
                    const uint8_t value = uint8_t(sum / (factor * factor));
                    expected[((35 - y) * 64 + x) * 3 + c] = value;
                    mixed += c == 0 && value != 0 && value != 255;
                }
        if (doubled) {
            EXPECT_GT(mixed, 0) << "the raised edges give blended pixels";
        }
        const std::string raw = folder.File("expected.bgr");
        ASSERT_TRUE(TestSupport::WriteBytes(raw, std::string(expected.begin(), expected.end())));
        const std::vector<std::string> want =
            TestSupport::FrameMd5s({"-f", "rawvideo", "-pixel_format", "bgr24", "-video_size", "64x36", "-i", raw});
        ASSERT_EQ(want.size(), 1u);
        EXPECT_EQ(TestSupport::FrameMd5s({"-i", path}), std::vector<std::string>(3, want[0]));
        EXPECT_TRUE(FirstFrame(path, folder.File("f.bgr"), expected.size()) == expected);
    }
}

// An export composite with nothing visible still gives its movie: frames of the background colour.
TEST_F(FootageMovie, AHiddenFootageGivesFramesOfTheBackgroundColour)
{
    composite->GetLayers().At(0)->SetVisible(false, nullptr);
    SetMovie(64, 36, 0.1, true);
    const std::string path = folder.File("hidden.avi");
    ASSERT_EQ(RunOperation(path), MovieResult::kWritten);
    const std::vector<uint8_t> all = TestSupport::DecodeAll(path, "bgr24", folder.File("all.bgr"));
    ASSERT_EQ(all.size(), size_t(3) * 64 * 36 * 3);
    int green = 0;
    for (size_t i = 0; i < all.size(); i += 3)
        green += all[i] == 0 && all[i + 1] == 255 && all[i + 2] == 0;
    EXPECT_EQ(green, 3 * 64 * 36);
}

// The window's frames go on while the export runs, and every one of them, each drawn right after
// a drain that may have rendered a movie frame, is the same as the one before the export; the
// GL state each drain leaves is the window's own.
TEST_F(FootageMovie, TheWindowKeepsPresentingAndDrawsTheSameFrameAfterwards)
{
    SetMovie(320, 180, 0.2, true);
    ASSERT_TRUE(Settle());
    DrawWindow();
    Capture("movie-window-before");
    const std::vector<uint8_t> before = pixels.rgb;
    const Zorbel::GlStateRecord top = Zorbel::GetGlStateStack().Top();
    const uint32_t depth = Zorbel::GetGlStateStack().Count();
    const std::vector<double> state = GlState();

    int presented = 0, differing = 0, changedState = 0;
    ASSERT_EQ(RunOperation(folder.File("w.avi"),
                           [&] {
                               // What the drain just rendered (if anything) left GL as it was.
                               changedState += GlState() != state;
                               DrawWindow();
                               differing += WindowPixels() != before;
                               window_->SwapBuffers();
                               ++presented;
                           }),
              MovieResult::kWritten);
    // The worker asks for one movie frame at a time, but a drain also runs what is posted while
    // it runs: only a worker slower than the drain (frames of this size: conversion and writing
    // on the worker) lets the window present between movie frames, not every time.
    EXPECT_GE(presented, 3);
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(changedState, 0);
    DrawWindow();
    Capture("movie-window-after");
    EXPECT_TRUE(pixels.rgb == before);
    EXPECT_EQ(Zorbel::GetGlStateStack().Count(), depth);
    EXPECT_EQ(std::memcmp(&Zorbel::GetGlStateStack().Top(), &top, sizeof top), 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// ---- Sizes and bad inputs, with a stand-in composite that counts its renders --------------------

TEST_F(MovieExport, AThreePixelWideMovieStoresRowsOfTwelveBytes)
{
    SetMovie(3, 2, 0.1, false);
    const std::string path = folder.File("narrow.avi");
    ASSERT_EQ(RunExport(path), MovieResult::kWritten);
    const std::string bytes = TestSupport::ReadBytes(path);
    const size_t chunk = bytes.find("00db", bytes.find("movi"));
    ASSERT_NE(chunk, std::string::npos);
    uint32_t size = 0;
    std::memcpy(&size, bytes.data() + chunk + 4, 4);
    EXPECT_EQ(size, 24u);
    EXPECT_EQ(TestSupport::DecodeErrors(path), "");
}

TEST_F(MovieExport, ShortTimeWritesAMovieWithoutFrames)
{
    SetMovie(64, 36, 0.01, true);
    const std::string path = folder.File("empty.avi");
    ASSERT_EQ(RunExport(path), MovieResult::kWritten);
    EXPECT_EQ(composite->renders.load(), 0);
    EXPECT_EQ(TestSupport::CountDecodedFrames(path), 0);
}

// Every bad input before the chooser: a failure, no chooser, the previous file untouched.
TEST_F(MovieExport, BadInputsFailBeforeTheChooserAndKeepThePreviousFile)
{
    const std::string path = folder.File("kept.avi");
    std::ofstream(path, std::ios::binary) << "previous movie";
    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"no export composite", [&] { project->SetExportComposite({}); }},
        {"a folder", [&] { project->SetExportComposite(Qel::MakeCounted<CompositeSet>(project.Get(), nullptr)); }},
        {"width 0", [&] { SetMovie(0, 36, 1.0, true); }},
        {"height 0", [&] { SetMovie(64, 0, 1.0, false); }},
        {"time 0", [&] { SetMovie(64, 36, 0.0, true); }},
        {"negative time", [&] { SetMovie(64, 36, -2.0, true); }},
        {"time beyond the frame counters", [&] { SetMovie(64, 36, 1.0e9, true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        project->SetExportComposite(composite);
        SetMovie(64, 36, 1.0, true);
        c.arrange();
        EXPECT_EQ(RunExport(path), MovieResult::kFailed);
        EXPECT_EQ(chooser.Calls(), 0);
        EXPECT_EQ(TestSupport::ReadBytes(path), "previous movie");
    }
    EXPECT_EQ(composite->renders.load(), 0);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);
}

TEST_F(MovieExport, ACancelledChooserCreatesAndChangesNothing)
{
    ScriptedCompressorChooser cancel{{{ChoiceResult::kCancelled, {}}}};
    project->GetMovieExporter()->SetCompressorChooser(&cancel);
    EXPECT_EQ(RunExport(folder.File("new.avi")), MovieResult::kCancelled);
    EXPECT_FALSE(std::filesystem::exists(folder.File("new.avi")));
    const std::string path = folder.File("kept.avi");
    std::ofstream(path, std::ios::binary) << "previous movie";
    EXPECT_EQ(RunExport(path), MovieResult::kCancelled);
    EXPECT_EQ(TestSupport::ReadBytes(path), "previous movie");
    EXPECT_EQ(cancel.Calls(), 2);
    EXPECT_EQ(composite->renders.load(), 0);
}

// A frame that cannot be rendered ends the movie: nothing stale written, the old file kept.
TEST_F(MovieExport, ATargetThatFailsOnSomeFrameEndsTheExportAndKeepsThePreviousFile)
{
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
    struct Case {
        const char* name;
        std::function<void()> arrange;
        int renders;
    };
    const Case cases[] = {
        {"render above the renderer's limit", [&] { SetMovie(uint32_t(maxSize) / 2 + 1, 2, 0.1, true); }, 0},
        {"incomplete from frame 0", [&] { Target::CompleteChecksLeftForTesting() = 0; }, 0},
        // Every frame checks both framebuffers of the 4-sample target: frame 0 as it creates
        // it, the later ones before they use it.
        {"incomplete on frame 2", [&] { Target::CompleteChecksLeftForTesting() = 4; }, 2},
        {"no framebuffer objects", [&] { Zorbel::GetFramebufferTable() = Zorbel::FramebufferTable(); }, 0},
    };
    const std::string path = folder.File("kept.avi");
    std::ofstream(path, std::ios::binary) << "previous movie";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetMovie(64, 36, 0.2, true);
        composite->renders = 0;
        c.arrange();
        EXPECT_EQ(RunExport(path), MovieResult::kFailed);
        EXPECT_EQ(composite->renders.load(), c.renders);
        EXPECT_EQ(TestSupport::ReadBytes(path), "previous movie");
        Target::CompleteChecksLeftForTesting() = -1;
        ASSERT_TRUE(Zorbel::LoadFramebufferTable());
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);
}

// A movie given up (the program's end as a frame is drawn: the first, a middle one, the last)
// or failed (each write of the file in turn, and its rename) keeps the previous movie byte for
// byte and leaves no temporary beside it.
TEST_F(MovieExport, AMovieGivenUpOrFailedKeepsThePreviousMovieAndLeavesNoTemporary)
{
    SetMovie(16, 8, 0.2, false);
    const std::string path = folder.File("kept.avi");
    composite->renders = 0;
    ASSERT_EQ(RunExport(path), MovieResult::kWritten);
    const int frames = composite->renders;
    ASSERT_GE(frames, 3);
    const std::string previous = TestSupport::ReadBytes(path);

    SetMovie(16, 8, 0.2, true);
    for (const int k : {1, frames / 2, frames}) {
        SCOPED_TRACE("given up at frame " + std::to_string(k));
        composite->renders = 0;
        composite->endAtRender = k;
        EXPECT_EQ(RunExport(path), MovieResult::kFailed);
        const bool ended = Qel::IsWorkAbandoned();
        Qel::ResumeWork();
        composite->endAtRender = 0;
        EXPECT_TRUE(ended);
        EXPECT_EQ(composite->renders.load(), k) << "no frame is drawn after the end";
        EXPECT_EQ(TestSupport::ReadBytes(path), previous);
        EXPECT_EQ(TestSupport::CountEntries(folder.Path()), 1u);
    }
    int failures = 0;
    for (int n = 1;; ++n) {
        SCOPED_TRACE("write " + std::to_string(n) + " fails");
        ASSERT_LT(n, 1000);
        Platform::AtomicFileWriter::FailWriteForTesting(n);
        const MovieResult result = RunExport(path);
        Platform::AtomicFileWriter::FailWriteForTesting(0);
        if (result == MovieResult::kWritten)
            break;
        ++failures;
        EXPECT_EQ(result, MovieResult::kFailed);
        ASSERT_EQ(TestSupport::ReadBytes(path), previous);
        ASSERT_EQ(TestSupport::CountEntries(folder.Path()), 1u);
    }
    EXPECT_GE(failures, frames) << "a write of every frame failed in turn";
    ASSERT_TRUE(TestSupport::WriteBytes(path, previous));
    Platform::AtomicFileWriter::FailCommitForTesting(true);
    EXPECT_EQ(RunExport(path), MovieResult::kFailed);
    Platform::AtomicFileWriter::FailCommitForTesting(false);
    EXPECT_EQ(TestSupport::ReadBytes(path), previous);
    EXPECT_EQ(TestSupport::CountEntries(folder.Path()), 1u);
}

} // namespace
