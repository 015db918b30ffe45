// The movie export end to end under Xvfb: the background thread asks, the main thread renders
// each frame into the off-screen target and keeps drawing its own window, and ffprobe and
// ffmpeg read the movie. Bad inputs end with a failure and leave the previous file as it was.
#include "export/SimpleMovieExporter.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "export/OffscreenTarget.h"
#include "projects/model/Composite.h"
#include "projects/model/ProjectExporters.h"
#include "support/GlTestContext.h"
#include "support/ModelTesting.h"
#include "support/MovieFrames.h"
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
        ++renders;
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
    std::atomic<int> offMainThread{0};
};

class MovieExport : public TestSupport::GlTestContext {
protected:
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

    // A direct render of the picture at width x height through a target of its own, read back.
    std::vector<uint8_t> DirectReadBack(uint32_t width, uint32_t height)
    {
        Target target;
        EXPECT_TRUE(Project::SimpleMovieExporter::CreateTarget(target, width, height));
        GLint draw = 0;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
        target.BindForDrawing();
        glViewport(0, 0, GLsizei(width), GLsizei(height));
        glClearColor(0, 1, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        const int renders = composite->renders;
        composite->Render(0);
        composite->renders = renders;
        Bitmap<Qel::Allocator> pixels;
        EXPECT_TRUE(target.ReadBack(pixels, {0, 0, width, height}));
        Zorbel::GetFramebufferTable().glBindFramebuffer(GL_FRAMEBUFFER, GLuint(draw));
        glDrawBuffer(GL_BACK);
        glReadBuffer(GL_BACK);
        glViewport(0, 0, kWidth, kHeight);
        const auto* p = static_cast<const uint8_t*>(pixels.info.pixels);
        return std::vector<uint8_t>(p, p + size_t(pixels.info.pitch) * height);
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

TEST_F(MovieExport, WritesThirtyFramesThatOutsideToolsReadRedAboveBlue)
{
    const std::string path = folder.File("movie.avi");
    ASSERT_EQ(RunExport(path), MovieResult::kWritten);
    EXPECT_EQ(chooser.Calls(), 1);
    EXPECT_EQ(composite->renders.load(), 30);
    EXPECT_EQ(composite->offMainThread.load(), 0);

    auto probe = TestSupport::ProbeVideo(path);
    EXPECT_EQ(probe["error"], "");
    EXPECT_EQ(probe["width"], "64");
    EXPECT_EQ(probe["height"], "36");
    EXPECT_EQ(probe["r_frame_rate"], "30/1");
    EXPECT_EQ(probe["nb_read_frames"], "30");
    EXPECT_EQ(TestSupport::DecodeErrors(path), "");
    const std::vector<uint8_t> first = FirstFrame(path, folder.File("first.bgr"), 64 * 36 * 3);
    ASSERT_EQ(first.size(), size_t(64) * 36 * 3);
    const uint8_t* topLeft = &first[0];
    const uint8_t* bottomRight = &first[first.size() - 3];
    EXPECT_EQ(std::vector<uint8_t>(topLeft, topLeft + 3), (std::vector<uint8_t>{0, 0, 255}));      // red
    EXPECT_EQ(std::vector<uint8_t>(bottomRight, bottomRight + 3), (std::vector<uint8_t>{255, 0, 0})); // blue

    if (const char* output = std::getenv("OSTREL_TEST_OUTPUT")) {
        std::filesystem::create_directories(output);
        std::filesystem::copy_file(path, std::filesystem::path(output) / "movie.avi",
                                   std::filesystem::copy_options::overwrite_existing);
    }
}

// Without doubling a frame is the read-back itself; with it each pixel is the 2 x 2 average
// of a double-size read-back.
TEST_F(MovieExport, FramesEqualADirectReadBackOrItsTwoByTwoAverage)
{
    for (bool doubled : {false, true}) {
        SCOPED_TRACE(doubled);
        SetMovie(64, 36, 0.1, doubled);
        const std::string path = folder.File(doubled ? "x2.avi" : "x1.avi");
        ASSERT_EQ(RunExport(path), MovieResult::kWritten);
        const std::vector<uint8_t> frame = FirstFrame(path, folder.File("f.bgr"), 64 * 36 * 3);
        ASSERT_EQ(frame.size(), size_t(64) * 36 * 3);

        const uint32_t factor = doubled ? 2 : 1;
        const std::vector<uint8_t> rgba = DirectReadBack(64 * factor, 36 * factor);
        std::vector<uint8_t> expected(frame.size());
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
        EXPECT_GT(mixed, 0) << "the slanted edge gives blended pixels";
        EXPECT_TRUE(frame == expected);
    }
}

// The window's frames go on while the export runs, and its next frame is the same as before.
TEST_F(MovieExport, TheWindowKeepsPresentingAndDrawsTheSameFrameAfterwards)
{
    auto drawWindow = [this] {
        BeginFrame();
        FillRect(20, 30, 50, 40, 0xFFFF00);
        glBegin(GL_TRIANGLES);
        glColor3ub(0, 255, 255);
        glVertex2f(100, 10);
        glVertex2f(190, 10);
        glVertex2f(150, 150);
        glEnd();
    };
    drawWindow();
    Capture("movie-window-before");
    const std::vector<uint8_t> before = pixels.rgb;
    const Zorbel::GlStateRecord top = Zorbel::GetGlStateStack().Top();
    const uint32_t depth = Zorbel::GetGlStateStack().Count();

    int presented = 0;
    SetMovie(64, 36, 0.2, true);
    ASSERT_EQ(RunExport(folder.File("w.avi"),
                        [&] {
                            drawWindow();
                            window_->SwapBuffers();
                            ++presented;
                        }),
              MovieResult::kWritten);
    // The export's frames are rendered by the loop above between its own presents, so the window
    // went on presenting while the export ran; how many depends on how fast the worker is.
    EXPECT_GE(presented, 3);
    drawWindow();
    Capture("movie-window-after");
    EXPECT_TRUE(pixels.rgb == before);
    EXPECT_EQ(Zorbel::GetGlStateStack().Count(), depth);
    EXPECT_EQ(std::memcmp(&Zorbel::GetGlStateStack().Top(), &top, sizeof top), 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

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

} // namespace
