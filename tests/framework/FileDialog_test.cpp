// Open and save requests served through stand-in zenity and kdialog programs first on PATH:
// what the chooser is asked, what reaches the callbacks, and that the loop stands still while
// the chooser runs.
#include "framework/app/FileDialog.h"

#include "support/PrivateXServer.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/app/Application.h"
#include "framework/app/FrameSeams.h"
#include "framework/app/Input.h"
#include "platform/AppWindow.h"
#include "support/StandInDialogs.h"
#include "support/TestApplication.h"
#include "support/Utf16Text.h"

namespace {

using Zorbel::FileDialogParam;
using TestSupport::StandInDialogs;
using Answer = StandInDialogs::Answer;
using CallList = std::vector<std::vector<std::string>>;

// The callbacks' view of what arrived.
struct Recorder {
    std::vector<std::string> seen; // "first:<path>" / "second:<path>"
    uint32_t tag = 0;
    uint64_t value = 0;

    void First(FileDialogParam& request, const FileDialogParam::PathText& path)
    {
        seen.push_back("first:" + TestSupport::Utf8(path.View()));
        tag = request.tag;
        value = request.value;
        EXPECT_TRUE(path.IsZeroTerminated());
        EXPECT_EQ(path.text[path.Length()], u'\0');
    }
    void Second(FileDialogParam&, const FileDialogParam::PathText& path)
    {
        seen.push_back("second:" + TestSupport::Utf8(path.View()));
    }
};

// Filter texts hold zeros: built from a literal with its length.
template <size_t N>
Qel::String<char16_t> FilterText(const char16_t (&units)[N])
{
    return Qel::String<char16_t>(Qel::ConstString<char16_t>::Units(units, N - 1));
}

constexpr char16_t kTwoPairs[] = u"Images\0*.png; *.tga\0All files\0*\0";

Platform::WindowEvent Message(Platform::WindowEventKind kind)
{
    Platform::WindowEvent event;
    event.kind = kind;
    return event;
}
const Platform::WindowEvent kOpen = Message(Platform::WindowEventKind::OpenDialogRequest);
const Platform::WindowEvent kSave = Message(Platform::WindowEventKind::SaveDialogRequest);

class FileDialogs : public ::testing::Test, protected StandInDialogs {
protected:
    ~FileDialogs() override { Zorbel::ReleaseFileDialogQueues(); }

    FileDialogParam Request(Recorder& recorder, bool twoCallbacks = false)
    {
        FileDialogParam request;
        request.filter = FilterText(kTwoPairs);
        request.tag = 7;
        request.value = 0x1122334455667788u;
        request.resultCallbacks.Connect(&recorder, &Recorder::First);
        if (twoCallbacks)
            request.resultCallbacks.Connect(&recorder, &Recorder::Second);
        return request;
    }
    // Queued directly: these tests hand the message to the handler themselves.
    static void Queue(Zorbel::FileDialogQueue& queue, const FileDialogParam& request)
    {
        ASSERT_NE(queue.PushBack(request), nullptr);
    }
    std::string Path(const std::string& name) const { return Folder().File(name); }
};

TEST_F(FileDialogs, ConfirmedOpenCallsEveryCallbackInOrderWithThePath)
{
    AddAnswering("zenity", Answer{Path("picture.png") + "\n", 0});
    Recorder recorder;
    Queue(Zorbel::GetOpenDialogQueue(), Request(recorder, true));
    Zorbel::ShowFileDialog(nullptr, kOpen);

    EXPECT_EQ(recorder.seen, (std::vector<std::string>{"first:" + Path("picture.png"), "second:" + Path("picture.png")}));
    EXPECT_EQ(recorder.tag, 7u);
    EXPECT_EQ(recorder.value, 0x1122334455667788u);
    EXPECT_EQ(Zorbel::GetOpenDialogQueue().Count(), 0u);
    EXPECT_EQ(Calls("zenity"),
              (CallList{{"--file-selection", "--file-filter=Images | *.png *.tga", "--file-filter=All files | *"}}));
}

TEST_F(FileDialogs, CancelCallsNothingAndEachMessageShowsOneRequest)
{
    AddAnswering("zenity", {Answer{"", 1}, Answer{Path("b.png") + "\n", 0}});
    Recorder first, second;
    Queue(Zorbel::GetSaveDialogQueue(), Request(first));
    Queue(Zorbel::GetSaveDialogQueue(), Request(second));

    Zorbel::ShowFileDialog(nullptr, kSave);
    EXPECT_TRUE(first.seen.empty()) << "cancelled";
    EXPECT_EQ(Calls("zenity").size(), 1u) << "the chooser was shown";
    EXPECT_EQ(Zorbel::GetSaveDialogQueue().Count(), 1u) << "the cancelled request is gone all the same";

    // Messages of the other queue, and of nothing, leave the save queue alone.
    Zorbel::ShowFileDialog(nullptr, kOpen);
    Zorbel::ShowFileDialog(nullptr, Message(Platform::WindowEventKind::Other));
    EXPECT_EQ(Calls("zenity").size(), 1u);

    Zorbel::ShowFileDialog(nullptr, kSave);
    EXPECT_EQ(second.seen, (std::vector<std::string>{"first:" + Path("b.png")}));
    EXPECT_TRUE(first.seen.empty());

    Zorbel::ShowFileDialog(nullptr, kSave);
    EXPECT_EQ(Calls("zenity").size(), 2u) << "an empty queue starts nothing";
}

TEST_F(FileDialogs, SaveAppendsTheDefaultExtensionAndAsksBeforeOverwriting)
{
    ASSERT_TRUE(TestSupport::WriteBytes(Path("taken.obj"), "old"));
    struct Case {
        const char* name;
        std::string answer;
        std::vector<Answer> question; // the overwrite question's answers, none when not asked
        std::string expected;         // empty: no callback
    };
    const Case cases[] = {
        {"no extension", "scene", {}, "scene.obj"},
        {"own extension", "scene.txt", {}, "scene.txt"},
        {"dot in a folder name", "v1.2/scene", {}, "v1.2/scene.obj"},
        {"hidden file", ".scene", {}, ".scene.obj"},
        {"existing file, replace", "taken", {Answer{"", 0}}, "taken.obj"},
        {"existing file, keep", "taken", {Answer{"", 1}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Answer> answers{Answer{Path(c.answer) + "\n", 0}};
        answers.insert(answers.end(), c.question.begin(), c.question.end());
        AddAnswering("zenity", answers);
        const size_t before = Calls("zenity").size();
        // A fresh stand-in counts its calls from one again.
        std::filesystem::remove(Folder().File("zenity.calls"));
        for (size_t i = 1; i <= before; ++i)
            std::filesystem::remove(Folder().File("zenity.argv." + std::to_string(i)));

        Recorder recorder;
        FileDialogParam request = Request(recorder);
        request.defaultExtension = Qel::ConstString<char16_t>(u"obj");
        Queue(Zorbel::GetSaveDialogQueue(), request);
        Zorbel::ShowFileDialog(nullptr, kSave);

        const CallList calls = Calls("zenity");
        ASSERT_EQ(calls.size(), 1 + c.question.size());
        EXPECT_EQ(calls[0], (std::vector<std::string>{"--file-selection", "--save", "--confirm-overwrite",
                                                      "--file-filter=Images | *.png *.tga",
                                                      "--file-filter=All files | *"}));
        if (!c.question.empty()) {
            EXPECT_EQ(calls[1][0], "--question");
            EXPECT_NE(calls[1][2].find(Path("taken.obj")), std::string::npos) << calls[1][2];
        }
        if (c.expected.empty())
            EXPECT_TRUE(recorder.seen.empty());
        else
            EXPECT_EQ(recorder.seen, (std::vector<std::string>{"first:" + Path(c.expected)}));
    }
    EXPECT_EQ(TestSupport::ReadBytes(Path("taken.obj")), "old");
}

TEST_F(FileDialogs, OpenAppendsTheDefaultExtensionOnlyToANameThatIsNotThere)
{
    ASSERT_TRUE(TestSupport::WriteBytes(Path("notes"), "text"));
    struct Case {
        const char* answer;
        const char* expected;
    };
    const Case cases[] = {
        {"notes", "notes"},          // an existing file without an extension is that file
        {"typed", "typed.png"},      // a typed name that is not there takes the extension
        {"other.jpg", "other.jpg"},  // a name with an extension stays as it is
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        AddAnswering("zenity", Answer{Path(c.answer) + "\n", 0});
        Recorder recorder;
        FileDialogParam request = Request(recorder);
        request.defaultExtension = Qel::ConstString<char16_t>(u"png");
        Queue(Zorbel::GetOpenDialogQueue(), request);
        Zorbel::ShowFileDialog(nullptr, kOpen);
        EXPECT_EQ(recorder.seen, (std::vector<std::string>{"first:" + Path(c.expected)}));
    }
}

TEST_F(FileDialogs, AnyPathArrivesUnchangedAndTheIndexedFilterComesFirst)
{
    // Longer than the 259 units the platform dialog could return, and full of what a shell
    // would act on; a line feed inside a name is part of it.
    std::string name = "a b \"quoted\" 'single' ; $(touch injected) `touch injected` \\ \n\u753B\u50CF ";
    while (name.size() < 600)
        name += "x y;";
    const std::string path = Path(name);
    AddAnswering("zenity", Answer{path + "\n", 0});
    Recorder recorder;
    FileDialogParam request = Request(recorder);
    request.filterIndex = 2;
    Queue(Zorbel::GetOpenDialogQueue(), request);
    Zorbel::ShowFileDialog(nullptr, kOpen);

    EXPECT_EQ(recorder.seen, (std::vector<std::string>{"first:" + path}));
    EXPECT_FALSE(std::filesystem::exists(Path("injected")));
    EXPECT_FALSE(std::filesystem::exists("injected"));
    const CallList calls = Calls("zenity");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (std::vector<std::string>{"--file-selection", "--file-filter=All files | *",
                                                  "--file-filter=Images | *.png *.tga"}));
}

TEST_F(FileDialogs, KdialogIsAskedWhenZenityIsMissing)
{
    AddAnswering("kdialog", Answer{Path("k.png") + "\n", 0});
    Recorder recorder;
    FileDialogParam request = Request(recorder);
    request.filterIndex = 1;
    Queue(Zorbel::GetOpenDialogQueue(), request);
    Zorbel::ShowFileDialog(nullptr, kOpen);
    EXPECT_EQ(recorder.seen, (std::vector<std::string>{"first:" + Path("k.png")}));
    EXPECT_EQ(Calls("kdialog"),
              (CallList{{"--getopenfilename", ":ostrel", "*.png *.tga|Images\n*|All files"}}));
}

TEST_F(FileDialogs, FailuresGiveNoCallbackAndOneLine)
{
    struct Case {
        const char* name;
        const char* program; // null: no chooser on PATH
        Answer answer;
    };
    const Case cases[] = {
        {"no chooser", nullptr, {}},
        {"not UTF-8", "zenity", Answer{"/tmp/bad\xFF\xFE.png\n", 0}},
        {"a zero byte", "zenity", Answer{std::string("/tmp/a\0b.png\n", 13), 0}},
        {"error status", "zenity", Answer{"/tmp/a.png\n", 5}},
        {"empty answer", "kdialog", Answer{"\n", 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(Folder().File("bin/zenity"));
        std::filesystem::remove(Folder().File("bin/kdialog"));
        if (c.program)
            AddAnswering(c.program, c.answer);
        Recorder recorder;
        Queue(Zorbel::GetOpenDialogQueue(), Request(recorder));
        testing::internal::CaptureStderr();
        Zorbel::ShowFileDialog(nullptr, kOpen);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(recorder.seen.empty());
        EXPECT_EQ(Zorbel::GetOpenDialogQueue().Count(), 0u);
        ASSERT_FALSE(said.empty());
        EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
        if (c.program) {
            EXPECT_FALSE(Calls(c.program).empty()) << "the chooser ran";
        }
    }
}

TEST_F(FileDialogs, QueuesReleaseTheirRequestsAndCallbacks)
{
    Recorder recorder;
    for (int i = 0; i < 5; ++i) {
        Queue(Zorbel::GetOpenDialogQueue(), Request(recorder, true));
        Queue(Zorbel::GetSaveDialogQueue(), Request(recorder));
    }
    ASSERT_EQ(Zorbel::GetOpenDialogQueue().Count(), 5u);
    Zorbel::ReleaseFileDialogQueues();
    EXPECT_EQ(Zorbel::GetOpenDialogQueue().Count(), 0u);
    EXPECT_EQ(Zorbel::GetSaveDialogQueue().Count(), 0u);
    EXPECT_EQ(Zorbel::GetOpenDialogQueue().Capacity(), 0u);
    EXPECT_TRUE(recorder.seen.empty());
}

// --- Through the window's loop ---------------------------------------------------------------

TEST_F(FileDialogs, TheLoopStandsStillWhileTheChooserRuns)
{
    // Long enough for several frames to be due while the user picks.
    AddAnswering("zenity", Answer{Path("slow.png") + "\n", 0, 0.4});
    TestSupport::TestApp app;
    Recorder recorder;
    std::vector<std::string> trace;
    bool capturedAtStart = true, keyboardAtStart = true;
    int updatesBefore = -1;
    Zorbel::SetFrameTrace([&](const char* step) {
        trace.push_back(step);
        if (std::string(step) == "show file dialog") {
            capturedAtStart = Zorbel::Input::IsCaptured();
            keyboardAtStart = Zorbel::Input::IsKeyboardEnabled();
        }
    });
    app.onUpdate = [&](int n) {
        if (n == 2) {
            Zorbel::Input::SetHeadlessCapture(true);
            EXPECT_TRUE(Zorbel::Input::IsCaptured());
            EXPECT_TRUE(Zorbel::Input::IsKeyboardEnabled());
            EXPECT_TRUE(Zorbel::RequestOpenDialog(Request(recorder)));
            updatesBefore = n;
        }
        if (!recorder.seen.empty() || n > 100) {
            Zorbel::Input::SetHeadlessCapture(false);
            Zorbel::Application::PostQuitRequest();
        }
    };
    EXPECT_EQ(Zorbel::Application::Run(), 0);
    Zorbel::SetFrameTrace(nullptr);

    EXPECT_EQ(recorder.seen, (std::vector<std::string>{"first:" + Path("slow.png")}));
    EXPECT_FALSE(capturedAtStart);
    EXPECT_FALSE(keyboardAtStart);
    const auto shown = std::find(trace.begin(), trace.end(), "show file dialog");
    ASSERT_NE(shown, trace.end());
    ASSERT_NE(shown + 1, trace.end());
    EXPECT_EQ(*(shown + 1), "file dialog closed") << "nothing ran while the chooser was up";
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "show file dialog"), 1);
    EXPECT_GT(std::count(trace.begin(), trace.end(), "update"), updatesBefore) << "frames ran afterwards";
    EXPECT_EQ(std::count(trace.begin(), trace.begin() + (shown - trace.begin()), "update"), updatesBefore)
        << "the request was served right after the frame that made it";
}

// A chooser that closes over the focused window gives the keys back at once, as the pointer
// uncovered by a dialog counts as moved; one that closes with the pointer elsewhere does not.
TEST_F(FileDialogs, KeysComeBackWhenTheChooserClosesOverTheWindow)
{
    // The pointer is moved: on a server of its own, where tests beside it move nothing, with room
    // beside the window for the pointer to go past it.
    const TestSupport::OwnDisplay display("1600x1000x24");
    ASSERT_TRUE(display.Ok()) << "Xvfb did not start";
    AddAnswering("zenity", {Answer{Path("over.png") + "\n", 0, 0.1}, Answer{Path("away.png") + "\n", 0, 0.1}});
    for (const bool over : {true, false}) {
        SCOPED_TRACE(over ? "pointer over the window" : "pointer away");
        TestSupport::TestApp app;
        struct Afterwards {
            std::string path;
            bool captured = false, keyboard = false;
            void Seen(FileDialogParam&, const FileDialogParam::PathText& chosen)
            {
                path = TestSupport::Utf8(chosen.View());
                captured = Zorbel::Input::IsCaptured();
                keyboard = Zorbel::Input::IsKeyboardEnabled();
            }
        } afterwards;
        bool releasedForTheChooser = false;
        Zorbel::SetFrameTrace([&](const char* step) {
            if (std::string(step) == "show file dialog")
                releasedForTheChooser = !Zorbel::Input::IsCaptured() && !Zorbel::Input::IsKeyboardEnabled();
        });
        app.onUpdate = [&](int n) {
            Platform::AppWindow* window = Zorbel::Application::GetWindow();
            int width = 0, height = 0;
            if (window)
                window->GetSize(width, height);
            if (n == 3 && window) // the pointer comes in over the window, or goes past its corner
                window->WarpMouse(over ? width / 2 : width + 40, over ? height / 2 : height + 40);
            if (n == 8) {
                FileDialogParam request;
                request.filter = FilterText(kTwoPairs);
                request.resultCallbacks.Connect(&afterwards, &Afterwards::Seen);
                EXPECT_TRUE(Zorbel::RequestOpenDialog(request));
            }
            if (!afterwards.path.empty() || n > 100)
                Zorbel::Application::PostQuitRequest();
        };
        EXPECT_EQ(Zorbel::Application::Run(), 0);
        Zorbel::SetFrameTrace(nullptr);
        ASSERT_EQ(afterwards.path, Path(over ? "over.png" : "away.png")) << "the chooser answered";
        EXPECT_TRUE(releasedForTheChooser);
        EXPECT_EQ(afterwards.captured, over);
        EXPECT_EQ(afterwards.keyboard, over);
    }
}

TEST_F(FileDialogs, RequestsRunOnceEachInOrderAndLaterEventsWait)
{
    AddAnswering("zenity", {Answer{Path("one.png") + "\n", 0, 0.2}, Answer{Path("two.png") + "\n", 0, 0.2}});
    TestSupport::TestApp app;
    Recorder first, second;
    FileDialogParam followUp; // queued by the first request's callback, while its list fires
    Recorder third;
    struct Chain {
        FileDialogParam* next;
        void Queue(FileDialogParam&, const FileDialogParam::PathText&) { EXPECT_TRUE(Zorbel::RequestSaveDialog(*next)); }
    } chain{&followUp};
    followUp.resultCallbacks.Connect(&third, &Recorder::First);
    int updates = 0;
    app.onUpdate = [&](int n) {
        updates = n;
        if (n == 1) {
            FileDialogParam request = Request(first);
            request.resultCallbacks.Connect(&chain, &Chain::Queue);
            EXPECT_TRUE(Zorbel::RequestOpenDialog(request));
            EXPECT_TRUE(Zorbel::RequestOpenDialog(Request(second)));
            // Behind both requests: it must survive the dialogs' pumping and end the run after them.
            Zorbel::Application::PostQuitRequest();
        }
    };
    EXPECT_EQ(Zorbel::Application::Run(), 0);
    EXPECT_EQ(updates, 1) << "no frame between the requests and the quit";
    EXPECT_EQ(first.seen, (std::vector<std::string>{"first:" + Path("one.png")}));
    EXPECT_EQ(second.seen, (std::vector<std::string>{"first:" + Path("two.png")}));
    EXPECT_EQ(Calls("zenity").size(), 2u);
    EXPECT_TRUE(third.seen.empty()) << "the follow-up's message came after the quit";
    EXPECT_EQ(Zorbel::GetSaveDialogQueue().Count(), 0u) << "released at teardown";
}

} // namespace
