// The program's entry: what the command line opens, the callback table it hands the frame, and,
// in a real window under the X server, the first frame's grey, the log's banner and the close
// requests that the window manager sends before and after start-up. A stand-in main window
// records what the entry asks of it.
#include "support/TempFolder.h"
#include "support/TestApplication.h"
#include "support/Utf16Text.h"
#include "support/WindowManagerEvents.h"
#include "support/PrivateXServer.h"
#include "base/Log.h"
#include "framework/widgets/Edit.h"
#include "framework/widgets/EditField.h"
#include "framework/widgets/OverlayRoot.h"
#include "platform/Gl.h"
#include "windows/shell/ProgramEntry.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace Entry = Ostrel::ProgramEntry;
using TestSupport::TempFolder;
using TestSupport::Utf8;

// Records every request of the entry; AskSaveChanges gives its answers in turn.
struct StandInMainWindow : Entry::MainWindowAccess {
    bool buildsWindow = true;
    std::vector<bool> answers;
    std::vector<std::string> calls;
    int asks = 0;

    Zorbel::Windows::RootPtr Create() override
    {
        calls.push_back("create");
        return buildsWindow ? Qel::MakeCounted<Zorbel::Windows::RootWindow>() : Zorbel::Windows::RootPtr();
    }
    Ostrel::Projects::Project* GetProject(Zorbel::Windows::RootWindow&) override { return nullptr; }
    bool OpenProject(Zorbel::Windows::RootWindow&, Qel::ConstString<char16_t> path) override
    {
        calls.push_back("open " + Utf8(path.View()));
        return true;
    }
    bool AskSaveChanges(Zorbel::Windows::RootWindow&, bool close) override
    {
        calls.push_back(close ? "ask to close" : "ask");
        const bool answer = size_t(asks) < answers.size() ? answers[size_t(asks)] : false;
        ++asks;
        return answer;
    }
    void ShowSplashWindow(Zorbel::Windows::RootWindow&) override { calls.push_back("splash"); }
    void ShowTutorialWindow(Zorbel::Windows::RootWindow&) override { calls.push_back("tutorial"); }
};

struct ProgramEntry : testing::Test {
    void SetUp() override
    {
        Zorbel::Application::GetState() = Zorbel::Application::State();
        Entry::SetMainWindowAccess(&mainWindow);
    }
    void TearDown() override
    {
        Entry::SetMainWindowAccess(nullptr);
        Entry::SetStartRequest({});
        Zorbel::Windows::GetApplicationRoot() = nullptr;
        Qel::SetLogSink(nullptr);
        Zorbel::Application::GetState() = Zorbel::Application::State();
    }
    StandInMainWindow mainWindow;
};

size_t CountLines(const std::string& text) { return size_t(std::count(text.begin(), text.end(), '\n')); }

// "Mmm dd yyyy" and "hh:mm:ss" as the compiler writes its build date and time.
const std::regex kBannerLines("Varnix Ostrel\nBuild Time:[A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}\n");

TEST_F(ProgramEntry, CommandLineChoosesWhatOpens)
{
    TempFolder folder;
    std::filesystem::create_directories(folder.File("a b"));
    std::filesystem::create_directories(folder.File("other"));
    { std::ofstream(folder.File("a b/p q.ostprj")) << "x"; }
    const std::string file = std::filesystem::canonical(folder.File("a b/p q.ostprj")).string();
    const std::string other = std::filesystem::canonical(folder.File("other")).string();
    const std::vector<std::string> tutorial = {"create", "tutorial", "splash"};
    const std::vector<std::string> opened = {"create", "open " + file, "splash"};

    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string folder; // where the program starts; empty: here
        std::vector<std::string> calls;
        bool skipped;
    };
    const Case cases[] = {
        {"no argument", {}, "", tutorial, false},
        {"empty argument", {""}, "", tutorial, false},
        {"path with spaces", {file}, "", opened, false},
        {"relative path from another folder", {"../a b/p q.ostprj"}, other, opened, false},
        // Only the first argument counts.
        {"second argument", {file, "/elsewhere/x.ostprj"}, "", opened, false},
        {"bytes that are not UTF-8", {"/tmp/\xFF\xFEproject.ostprj"}, "", tutorial, true},
        {"overlong form", {"/tmp/\xC0\xAF.ostprj"}, "", tutorial, true},
        {"surrogate", {"/tmp/\xED\xA0\x80.ostprj"}, "", tutorial, true},
        {"cut character", {"/tmp/\xE7\x94"}, "", tutorial, true},
    };
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    for (const Case& c : cases) {
        mainWindow.calls.clear();
        if (!c.folder.empty()) {
            ASSERT_EQ(chdir(c.folder.c_str()), 0);
        }
        std::vector<std::string> words = {"/usr/bin/ostrel"};
        words.insert(words.end(), c.arguments.begin(), c.arguments.end());
        std::vector<char*> argv;
        for (std::string& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        Entry::SetStartRequest(Entry::ReadCommandLine(int(words.size()), argv.data()));
        ASSERT_EQ(chdir(here), 0);

        EXPECT_FALSE(Zorbel::Application::GetState().closeGuard);
        testing::internal::CaptureStderr();
        EXPECT_TRUE(Entry::OnInitialize());
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(Zorbel::Application::GetState().closeGuard) << c.name;
        EXPECT_EQ(mainWindow.calls, c.calls) << c.name;
        EXPECT_TRUE(std::regex_search(log, kBannerLines, std::regex_constants::match_continuous)) << c.name << ": " << log;
        EXPECT_EQ(CountLines(log), c.skipped ? 3u : 2u) << c.name << ": " << log;
        if (c.skipped) {
            EXPECT_NE(log.find("not UTF-8"), std::string::npos) << log;
        }
        EXPECT_NE(Zorbel::Windows::GetApplicationRoot().Get(), nullptr);

        Zorbel::Windows::GetApplicationRoot() = nullptr;
        Zorbel::Application::GetState() = Zorbel::Application::State();
        Qel::SetLogSink(nullptr);
    }
}

TEST_F(ProgramEntry, WithoutAMainWindowNothingIsOpenedOrShown)
{
    mainWindow.buildsWindow = false;
    char program[] = "ostrel";
    char argument[] = "/data/x.ostprj";
    char* argv[] = {program, argument, nullptr};
    Entry::SetStartRequest(Entry::ReadCommandLine(2, argv));
    testing::internal::CaptureStderr();
    EXPECT_TRUE(Entry::OnInitialize());
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(mainWindow.calls, std::vector<std::string>{"create"});
    // A close request then only goes away.
    Zorbel::Application::GetState().closeRequested = true;
    EXPECT_TRUE(Entry::OnUpdate());
    EXPECT_FALSE(Zorbel::Application::GetState().closeRequested);
    EXPECT_EQ(mainWindow.asks, 0);
}

TEST_F(ProgramEntry, MainWindowBuiltWhileTheOverlayHasTheInputStartsDisabled)
{
    for (bool overlay : {false, true}) {
        if (overlay != Zorbel::Windows::IsOverlayShown())
            Zorbel::Windows::ToggleOverlay();
        Entry::CreateMainWindow();
        Zorbel::Windows::RootPtr root = Zorbel::Windows::GetApplicationRoot();
        ASSERT_NE(root.Get(), nullptr);
        EXPECT_EQ((root->GetStyle() & Zorbel::Windows::Style::kDisabled) != 0, overlay);
        EXPECT_EQ((root->GetState() & Zorbel::Windows::State::kDisabled) != 0, overlay);
    }
    Zorbel::Windows::ToggleOverlay();
    EXPECT_FALSE(Zorbel::Windows::IsOverlayShown());
}

TEST_F(ProgramEntry, CallbacksInTheFramesOrder)
{
    Zorbel::Application::Callbacks c;
    c.messageHook = [](Platform::AppWindow*, const Platform::WindowEvent&, uint32_t*) -> intptr_t { return 0; };
    Entry::FillCallbacks(c);
    EXPECT_EQ(c.messageHook, nullptr);
    EXPECT_EQ(c.onInitialize, &Entry::OnInitialize);
    EXPECT_EQ(c.update, &Entry::OnUpdate);
    EXPECT_EQ(c.renderBegin, &Entry::OnRenderBegin);
    EXPECT_EQ(c.renderView0, &Entry::OnRenderView);
    EXPECT_EQ(c.onFinalize, &Entry::OnFinalize);
    // The hooks left empty do nothing and say so; none is one of the program's hooks.
    for (bool (*hook)() : {c.preUpdate, c.postUpdate, c.renderView1, c.afterViews}) {
        ASSERT_NE(hook, nullptr);
        EXPECT_TRUE(hook != &Entry::OnInitialize && hook != &Entry::OnUpdate && hook != &Entry::OnRenderView &&
                    hook != &Entry::OnFinalize);
        Zorbel::Application::GetState().closeRequested = true;
        EXPECT_TRUE(hook());
        EXPECT_TRUE(Zorbel::Application::GetState().closeRequested) << "an empty hook took the close request";
    }
}

// ---------------------------------------------------------------------------------------------
// In the real window

// Updates after which a run that has not ended is ended (about 25 s at the frame rate).
constexpr int kGiveUp = 1500;

// Runs the frame with the entry's callbacks; script(n) runs after the entry's update of frame n.
struct EntryRun {
    static inline EntryRun* current = nullptr;
    std::function<void(int)> script;
    int updates = 0;
    bool initialise = true;

    int Run()
    {
        TestSupport::TestApp app; // base services, clean frame state, and their teardown
        current = this;
        Zorbel::Application::Callbacks& c = Zorbel::Application::GetCallbacks();
        Entry::FillCallbacks(c);
        if (!initialise)
            c.onInitialize = nullptr;
        c.update = [] {
            Entry::OnUpdate();
            EntryRun& run = *current;
            ++run.updates;
            if (run.script)
                run.script(run.updates);
            if (run.updates > kGiveUp) // a script that never ends must not hang the test
                Zorbel::Application::PostQuitRequest();
            return true;
        };
        const int status = Zorbel::Application::Run();
        current = nullptr;
        return status;
    }
};

TEST_F(ProgramEntry, WithoutAProjectTheFrameClearsToGrey)
{
    // The pixels are read back from the window: on a server of the test's own, no other window
    // covers it or takes its place.
    const TestSupport::OwnDisplay display;
    ASSERT_TRUE(display.Ok()) << "Xvfb did not start";
    mainWindow.buildsWindow = false;
    EntryRun run;
    float colour[4] = {-1, -1, -1, -1};
    int stencil = -1;
    uint8_t pixel[4] = {0, 0, 0, 0};
    run.script = [&](int n) {
        if (n != 3)
            return;
        glClearColor(1, 0, 1, 1);
        glClearStencil(7);
        EXPECT_TRUE(Entry::OnRenderBegin(1));
        glGetFloatv(GL_COLOR_CLEAR_VALUE, colour);
        glGetIntegerv(GL_STENCIL_CLEAR_VALUE, &stencil);
        glReadBuffer(GL_BACK);
        glReadPixels(4, 4, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        Zorbel::Application::PostQuitRequest();
    };
    testing::internal::CaptureStderr();
    const int status = run.Run();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 0) << err;
    EXPECT_FLOAT_EQ(colour[0], 0.2f);
    EXPECT_FLOAT_EQ(colour[1], 0.2f);
    EXPECT_FLOAT_EQ(colour[2], 0.2f);
    EXPECT_FLOAT_EQ(colour[3], 0.0f);
    EXPECT_EQ(stencil, 0);
    EXPECT_NEAR(pixel[0], 51, 1);
    EXPECT_NEAR(pixel[1], 51, 1);
    EXPECT_NEAR(pixel[2], 51, 1);
}

std::string LogText()
{
    Zorbel::Windows::OverlayRoot* overlay = Zorbel::Windows::GetOverlay();
    Zorbel::Windows::LogWindow* log = overlay ? overlay->GetLog() : nullptr;
    Zorbel::Windows::Controls::Edit* edit = log ? log->GetEdit() : nullptr;
    Zorbel::Windows::Controls::EditField* field = edit ? edit->GetField() : nullptr;
    if (!field)
        return "(no log)";
    Qel::String<char16_t> text;
    field->GetText(text);
    return Utf8(text.View());
}

TEST_F(ProgramEntry, LogBeginsWithTheBannerAndKeepsItsLastLines)
{
    EntryRun run;
    std::string atStart, full;
    run.script = [&](int n) {
        if (n == 1) {
            atStart = LogText();
            // Fill the log up to its limit behind the banner's two lines.
            for (int i = 0; i < int(Zorbel::Windows::LogWindow::kMaxLines) - 2; ++i)
                Zorbel::Windows::LogWindow::Append(
                    TestSupport::View(TestSupport::Utf16("line " + std::to_string(i) + "\n")));
            Entry::WriteBanner();
            full = LogText();
            Zorbel::Application::PostQuitRequest();
        }
    };
    testing::internal::CaptureStderr();
    const int status = run.Run();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 0) << err;
    EXPECT_TRUE(std::regex_match(atStart, kBannerLines)) << atStart;
    // Standard error saw the same lines, twice.
    EXPECT_TRUE(std::regex_search(err, kBannerLines)) << err;
    EXPECT_EQ(err.find("Varnix Ostrel", err.find("Varnix Ostrel") + 1) != std::string::npos, true) << err;
    // Each of the two appends dropped the then-first line: the old banner is gone.
    EXPECT_EQ(CountLines(full), size_t(Zorbel::Windows::LogWindow::kMaxLines)) << full.substr(0, 200);
    EXPECT_EQ(full.substr(0, 7), "line 0\n");
    const size_t tail = full.find("Varnix Ostrel");
    ASSERT_NE(tail, std::string::npos);
    EXPECT_TRUE(std::regex_match(full.substr(tail), kBannerLines)) << full.substr(tail);
}

TEST_F(ProgramEntry, LogLinesFromAnotherThreadReachTheWindowThroughTheMainThread)
{
    EntryRun run;
    std::string beforeDrain, afterDrain;
    run.script = [&](int n) {
        if (n == 1) {
            std::thread worker([] { Qel::WriteLogLine("from the worker"); });
            worker.join();
            beforeDrain = LogText(); // the main queue has not run yet
        } else if (n == 3) {
            afterDrain = LogText();
            Zorbel::Application::PostQuitRequest();
        }
    };
    testing::internal::CaptureStderr();
    const int status = run.Run();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 0) << err;
    EXPECT_NE(err.find("from the worker\n"), std::string::npos) << err;
    EXPECT_EQ(beforeDrain.find("from the worker"), std::string::npos) << beforeDrain;
    EXPECT_NE(afterDrain.find("Build Time:"), std::string::npos) << afterDrain;
    EXPECT_NE(afterDrain.find("from the worker\n"), std::string::npos) << afterDrain;
}

TEST_F(ProgramEntry, CloseBeforeStartUpClosesAtOnce)
{
    EntryRun run;
    run.initialise = false;
    bool sent = false;
    run.script = [&](int n) {
        if (n == 1)
            sent = TestSupport::SendWindowManagerClose();
    };
    EXPECT_EQ(run.Run(), 0);
    ASSERT_TRUE(sent);
    EXPECT_LT(run.updates, 300) << "the window stayed until the script gave up";
    EXPECT_EQ(mainWindow.asks, 0);
    EXPECT_TRUE(mainWindow.calls.empty());
}

TEST_F(ProgramEntry, EveryCloseAsksOnceAndOnlyNothingToSaveCloses)
{
    // The question shows twice (true), then there is nothing to save (false).
    mainWindow.answers = {true, true, false};
    EntryRun run;
    int sentAt[3] = {0, 0, 0};
    int sent = 0;
    std::vector<int> asksWhenSending;
    run.script = [&](int n) {
        // One close at a time, each once the previous one was asked about.
        if (sent < 3 && mainWindow.asks == sent && n >= (sent ? sentAt[sent - 1] + 3 : 2)) {
            asksWhenSending.push_back(mainWindow.asks);
            if (TestSupport::SendWindowManagerClose())
                sentAt[sent++] = n;
        }
    };
    testing::internal::CaptureStderr();
    const int status = run.Run();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 0) << err;
    EXPECT_EQ(sent, 3);
    EXPECT_EQ(mainWindow.asks, 3);
    const std::vector<std::string> expected = {"create", "tutorial", "splash", "ask to close", "ask to close",
                                               "ask to close"};
    EXPECT_EQ(mainWindow.calls, expected);
    EXPECT_LT(run.updates, kGiveUp) << "the last close did not close";
    EXPECT_GT(run.updates, sentAt[2]);
}

TEST_F(ProgramEntry, QuestionAskedWhileMinimisedRestoresTheWindow)
{
    mainWindow.answers = {true};
    EntryRun run;
    bool minimisedSeen = false, sent = false, restored = false;
    int step = 0;
    run.script = [&](int n) {
        Zorbel::Application::State& state = Zorbel::Application::GetState();
        if (step == 0 && n >= 2) {
            ASSERT_TRUE(TestSupport::MinimiseLikeWindowManager());
            step = 1;
        } else if (step == 1 && state.minimised) {
            minimisedSeen = true;
            EXPECT_FALSE(TestSupport::IsWindowViewable());
            sent = TestSupport::SendWindowManagerClose();
            step = 2;
        } else if (step == 2 && mainWindow.asks == 1) {
            step = 3;
        } else if (step == 3 && TestSupport::IsWindowViewable()) {
            // Mapped again. (SDL waits for the map itself, so the frame hears no event of it.)
            restored = true;
            Zorbel::Application::PostQuitRequest();
        }
    };
    testing::internal::CaptureStderr();
    const int status = run.Run();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 0) << err;
    EXPECT_TRUE(minimisedSeen);
    EXPECT_TRUE(sent);
    EXPECT_EQ(mainWindow.asks, 1);
    EXPECT_TRUE(restored) << "step " << step;
}

} // namespace
