// Runs the real window, loop and GL device under the X server the test command provides.
#include "support/Emulation.h"
#include "support/MemoryClipboard.h"
#include "support/PrivateXServer.h"
#include "support/TestApplication.h"
#include "base/Clipboard.h"
#include "base/BaseServices.h"
#include "framework/app/Application.h"
#include "framework/app/DroppedFiles.h"
#include "framework/app/FrameSeams.h"
#include "framework/app/GlDevice.h"
#include "framework/app/GlEntryPoints.h"
#include "framework/app/TextureDeletion.h"
#include "platform/AppWindow.h"
#include "platform/Clock.h"
#include "platform/Gl.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
// After the test framework: the X11 headers define macros (None, Bool) that clash with it.
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

#include "support/WindowManagerEvents.h"

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using TestSupport::TestApp;
using Zorbel::Application::Callbacks;
using Zorbel::Application::GetCallbacks;
using Zorbel::Application::GetState;

uint32_t WindowId()
{
    Platform::AppWindow* window = Zorbel::Application::GetWindow();
    return window ? window->Id() : 0;
}

void PushWindowEvent(uint8_t which)
{
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = which;
    e.window.windowID = WindowId();
    SDL_PushEvent(&e);
}

void PushDrop(const std::string& utf8)
{
    SDL_Event e{};
    e.type = SDL_DROPFILE;
    e.drop.file = SDL_strdup(utf8.c_str());
    e.drop.windowID = WindowId();
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

using TestSupport::SendWindowManagerClose;

} // namespace

TEST(Application, SetUpFrameAndTeardownRunInOrder)
{
    TestApp app;
    std::vector<std::string> trace;
    Zorbel::SetFrameTrace([&](const char* step) { trace.push_back(step); });
    app.onUpdate = [&](int n) {
        if (n == 2)
            Zorbel::Application::PostQuitRequest();
    };
    EXPECT_EQ(Zorbel::Application::Run(), 0);

    const std::vector<std::string> setUp = {
        "start input", "create context", "enable views", "choose pixel format", "reset display settings",
        "default render state", "glew", "load buffer objects", "load framebuffers", "create shared buffers",
        "load head tracker", "start frame timer", "load skin", "reset frame state", "start glyph cache",
        "display setup", "create overlay root", "start dispatch threads", "on initialise"};
    ASSERT_GE(trace.size(), setUp.size());
    EXPECT_EQ(std::vector<std::string>(trace.begin(), trace.begin() + setUp.size()), setUp);

    const std::vector<std::string> frame = {
        "reset cursor", "input consumed", "poll input", "navigate camera", "pre-update", "update stereo cursor",
        "refresh glyph pages", "update", "update roots", "post-update", "layout roots", "rebuild cursor quad",
        "drain main queue", "delete queued objects", "drop files while captured"};
    // The first due frame: from its first step to the first step of the next one.
    auto first = std::find(trace.begin() + setUp.size(), trace.end(), "reset cursor");
    ASSERT_NE(first, trace.end());
    ASSERT_GE(trace.end() - first, static_cast<long>(frame.size()));
    EXPECT_EQ(std::vector<std::string>(first, first + frame.size()), frame);

    const std::vector<std::string> teardown = {
        "on finalise", "stop dispatch threads", "release roots", "release file dialog requests",
        "stop glyph cache", "delete cursor and skin",
        "stop frame timer", "unload head tracker", "delete queued objects", "delete shared buffers",
        "delete context", "shut input down"};
    ASSERT_GE(trace.size(), teardown.size());
    EXPECT_EQ(std::vector<std::string>(trace.end() - teardown.size(), trace.end()), teardown);

    // The application's own view: initialised once, updated in order, finalised once.
    ASSERT_GE(app.log.size(), 5u);
    EXPECT_EQ(app.log.front(), "initialise");
    EXPECT_EQ(app.log[1], "pre-update");
    EXPECT_EQ(app.log[2], "update");
    EXPECT_EQ(app.log[3], "post-update");
    EXPECT_EQ(app.log.back(), "finalise");
}

TEST(Application, ContextHasStencilAndDepthAndRecordsItsTry)
{
    TestApp app;
    Platform::GlFormatReport report;
    int formatTry = 0;
    app.onUpdate = [&](int) {
        report = Zorbel::GlDevice::GetFormatReport();
        formatTry = Zorbel::GlDevice::GetFormatTry();
        Zorbel::Application::PostQuitRequest();
    };
    EXPECT_EQ(Zorbel::Application::Run(), 0);
    EXPECT_GE(report.stencilBits, 8);
    EXPECT_GE(report.depthBits, 16);
    EXPECT_GE(formatTry, 1);
    EXPECT_LE(formatTry, Zorbel::GlDevice::kFormatTries);
}

TEST(Application, FormatChainOrder)
{
    struct Expected { bool stereo; int colour, depth; };
    const Expected chain[] = {{true, 32, 32}, {true, 24, 32}, {true, 24, 24}, {true, 24, 16},
                              {false, 32, 32}, {false, 24, 32}, {false, 24, 24}, {false, 24, 16}};
    for (int i = 0; i < Zorbel::GlDevice::kFormatTries; ++i) {
        const Platform::GlFormat f = Zorbel::GlDevice::FormatForTry(i + 1);
        EXPECT_EQ(f.stereo, chain[i].stereo) << "try " << i + 1;
        EXPECT_EQ(f.colourBits, chain[i].colour) << "try " << i + 1;
        EXPECT_EQ(f.depthBits, chain[i].depth) << "try " << i + 1;
        EXPECT_EQ(f.stencilBits, 8);
    }
}

TEST(Application, EveryFormatRefusedEndsTheRunWithoutInitialising)
{
    TestApp app;
    std::vector<int> tried;
    Zorbel::GlDevice::SetFormatFilter([&](int n, const Platform::GlFormat&) {
        tried.push_back(n);
        return false;
    });
    testing::internal::CaptureStderr();
    const int status = Zorbel::Application::Run();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(status, 0);
    EXPECT_EQ(tried, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_TRUE(app.log.empty()) << app.log.front();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(Zorbel::Application::GetWindow(), nullptr);
}

TEST(Application, CloseWithoutGuardDestroysTheWindow)
{
    TestApp app;
    app.onUpdate = [&](int n) {
        if (n == 1)
            PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
    };
    EXPECT_EQ(Zorbel::Application::Run(), 0);
    EXPECT_EQ(app.updates, 1);
    EXPECT_EQ(app.log.back(), "finalise");
}

TEST(Application, CloseGuardKeepsOneRequestAndTheWindowOpen)
{
    TestApp app;
    app.onInit = [] { GetState().closeGuard = true; };
    bool sawRequest = false;
    bool windowOpen = false;
    app.onUpdate = [&](int n) {
        if (n == 1) {
            for (int i = 0; i < 3; ++i)
                PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
        } else if (n == 2) {
            sawRequest = GetState().closeRequested;
            windowOpen = Zorbel::Application::GetWindow() != nullptr;
            GetState().closeRequested = false; // the application takes the request ...
        } else if (n == 3) {
            EXPECT_FALSE(GetState().closeRequested); // ... and no second one was pending
            Zorbel::Application::PostQuitRequest();
        }
    };
    EXPECT_EQ(Zorbel::Application::Run(), 0);
    EXPECT_TRUE(sawRequest);
    EXPECT_TRUE(windowOpen);
    EXPECT_EQ(app.updates, 3);
}

TEST(Application, WindowManagerCloseOfTheOnlyWindowRespectsTheGuard)
{
    // SDL turns the closing of its last window into a quit of its own unless told not to; that
    // quit would close the program without asking.
    TestApp app;
    app.onInit = [] { GetState().closeGuard = true; };
    bool sent = false;
    int requestSeenAt = 0;
    app.onUpdate = [&](int n) {
        if (n == 1) {
            sent = SendWindowManagerClose();
        } else if (requestSeenAt == 0 && GetState().closeRequested) {
            requestSeenAt = n;
            GetState().closeRequested = false;
        } else if (requestSeenAt != 0 && n >= requestSeenAt + 5) {
            Zorbel::Application::PostQuitRequest();
        } else if (n >= 150) {
            Zorbel::Application::PostQuitRequest();
        }
    };
    EXPECT_EQ(Zorbel::Application::Run(), 0);
    ASSERT_TRUE(sent);
    EXPECT_NE(requestSeenAt, 0);
    EXPECT_GE(app.updates, requestSeenAt + 5); // the window stayed open after the request
}

TEST(Application, QuitAndDestroyEventsCloseWithoutAsking)
{
    // 0: a quit event (desktop logout), 1: the program's own destroy request, 2: SIGTERM.
    for (int variant = 0; variant < 3; ++variant) {
        if (variant == 2 && TestSupport::UnderUserModeEmulation()) {
            // qemu-i386 runs the handler of a signal the program raises itself without its
            // thread's TLS segment: the handler's first stack-guard read through %gs faults.
            std::printf("SIGTERM left out: qemu-i386 user-mode emulation faults in the program's own signal handler\n");
            continue;
        }
        TestApp app;
        app.onInit = [] { GetState().closeGuard = true; };
        app.onUpdate = [&](int n) {
            if (n != 1)
                return;
            if (variant == 0) {
                SDL_Event e{};
                e.type = SDL_QUIT; // what a termination signal or logout becomes
                SDL_PushEvent(&e);
            } else if (variant == 1) {
                Zorbel::Application::PostQuitRequest();
            } else {
                std::raise(SIGTERM);
            }
        };
        EXPECT_EQ(Zorbel::Application::Run(), 0) << variant;
        EXPECT_EQ(app.updates, 1) << variant;
        EXPECT_FALSE(GetState().closeRequested) << variant;
    }
}

TEST(Application, HandledHookKeepsEventsFromLaterHandlers)
{
    TestApp app;
    static int hookCalls = 0;
    static int inputCalls = 0;
    hookCalls = inputCalls = 0;
    GetState().acceptDroppedFiles = true;
    GetCallbacks().messageHook = [](Platform::AppWindow*, const Platform::WindowEvent& e, uint32_t* handled) -> intptr_t {
        if (e.kind == Platform::WindowEventKind::CloseRequest || e.kind == Platform::WindowEventKind::DropFile) {
            ++hookCalls;
            *handled = 1;
        }
        return 0;
    };
    Zorbel::GetFrameSeams().inputOnMessage = [](const Platform::WindowEvent& e) {
        if (e.kind == Platform::WindowEventKind::CloseRequest)
            ++inputCalls;
    };
    uint32_t droppedAfter = 99;
    app.onUpdate = [&](int n) {
        if (n == 1) {
            PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
            PushDrop("/data/kept-by-the-hook.png");
        }
        if (n == 3) {
            droppedAfter = Zorbel::DroppedFiles::GetCount();
            Zorbel::Application::PostQuitRequest();
        }
    };
    EXPECT_EQ(Zorbel::Application::Run(), 0);
    Zorbel::GetFrameSeams().inputOnMessage = nullptr;
    EXPECT_EQ(hookCalls, 2);
    EXPECT_EQ(inputCalls, 0);
    EXPECT_EQ(app.updates, 3); // the close never reached the window
    EXPECT_EQ(droppedAfter, 0u); // nor the drop the list
}

TEST(Application, DroppedPathsArriveWholeAndInOrder)
{
    TestApp app;
    GetState().acceptDroppedFiles = true;
    const std::string longPath = "/tmp/" + std::string(595, 'a');
    const std::vector<std::string> paths = {"/data/first.tga", longPath, "/data/\xE7\x94\xBB\xE5\x83\x8F.png"};
    std::vector<std::u16string> got;
    app.onUpdate = [&](int n) {
        if (n == 1) {
            for (const std::string& p : paths)
                PushDrop(p);
        } else if (n == 2) {
            for (uint32_t i = 0; i < Zorbel::DroppedFiles::GetCount(); ++i)
                got.emplace_back(Zorbel::DroppedFiles::GetPath(i).View());
            Zorbel::Application::PostQuitRequest();
        }
    };
    EXPECT_EQ(Zorbel::Application::Run(), 0);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], u"/data/first.tga");
    EXPECT_EQ(got[1].size(), 600u);
    EXPECT_EQ(got[2], u"/data/\u753B\u50CF.png");
}

TEST(Application, EachDropReplacesTheListAndBadBytesArriveAsReplacementCharacters)
{
    TestApp app;
    GetState().acceptDroppedFiles = true;
    const auto pushComplete = [] {
        SDL_Event e{};
        e.type = SDL_DROPCOMPLETE;
        e.drop.windowID = WindowId();
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    };
    std::vector<std::u16string> got;
    app.onUpdate = [&](int n) {
        if (n == 1) {
            PushDrop("/data/earlier.png");
            pushComplete();
            PushDrop("/data/later.png");
            PushDrop("/data/bad\xFF.png");
            pushComplete();
        } else if (n == 2) {
            for (uint32_t i = 0; i < Zorbel::DroppedFiles::GetCount(); ++i)
                got.emplace_back(Zorbel::DroppedFiles::GetPath(i).View());
            Zorbel::Application::PostQuitRequest();
        }
    };
    EXPECT_EQ(Zorbel::Application::Run(), 0);
    EXPECT_EQ(got, (std::vector<std::u16string>{u"/data/later.png", u"/data/bad\uFFFD.png"}))
        << "the second drop is one list of its own";
}

TEST(Application, MinimisedFlagFollowsTheWindow)
{
    // Some window managers unmap a minimised window and report its return only as SHOWN.
    struct Step { uint8_t event; bool minimisedAfter; };
    const Step steps[] = {{SDL_WINDOWEVENT_MINIMIZED, true}, {SDL_WINDOWEVENT_RESTORED, false},
                          {SDL_WINDOWEVENT_MINIMIZED, true}, {SDL_WINDOWEVENT_SHOWN, false},
                          {SDL_WINDOWEVENT_MINIMIZED, true}, {SDL_WINDOWEVENT_MAXIMIZED, false}};
    TestApp app;
    std::vector<bool> seen;
    app.onUpdate = [&](int n) {
        if (n > 1)
            seen.push_back(GetState().minimised);
        if (n <= static_cast<int>(std::size(steps)))
            PushWindowEvent(steps[n - 1].event);
        else
            Zorbel::Application::PostQuitRequest();
    };
    EXPECT_EQ(Zorbel::Application::Run(), 0);
    ASSERT_EQ(seen.size(), std::size(steps));
    for (size_t i = 0; i < std::size(steps); ++i)
        EXPECT_EQ(seen[i], steps[i].minimisedAfter) << "after step " << i;
}

namespace {
// The desktop clipboard of the test, noting every read in the frame's step log.
struct TracedClipboard : TestSupport::MemoryClipboard {
    bool GetText(std::string& utf8) override
    {
        Zorbel::TraceStep("clipboard read");
        return MemoryClipboard::GetText(utf8);
    }
};
} // namespace

TEST(Application, HookInputAndClipboardSeeCreationAndDestructionFirst)
{
    // The window procedure's order: the message hook, the input handler and the clipboard watcher
    // see the window come before anything is set up, and go before anything is taken down.
    TestApp app;
    TracedClipboard clipboard;
    clipboard.CopyFromOtherProgram("before the window");
    std::vector<std::string> trace;
    Zorbel::SetFrameTrace([&](const char* step) { trace.push_back(step); });
    GetCallbacks().messageHook = [](Platform::AppWindow*, const Platform::WindowEvent& e, uint32_t*) -> intptr_t {
        if (e.kind == Platform::WindowEventKind::Created)
            Zorbel::TraceStep("hook: created");
        if (e.kind == Platform::WindowEventKind::Destroyed)
            Zorbel::TraceStep("hook: destroyed");
        return 0;
    };
    Zorbel::GetFrameSeams().inputOnMessage = [](const Platform::WindowEvent& e) {
        if (e.kind == Platform::WindowEventKind::Created)
            Zorbel::TraceStep("input: created");
        if (e.kind == Platform::WindowEventKind::Destroyed)
            Zorbel::TraceStep("input: destroyed");
    };
    std::u16string payloadAtInit;
    app.onInit = [&] {
        Qel::IntrusivePtr<Zorbel::IClipboardData> data = Zorbel::GetClipboardData();
        if (data && data->IsKindOf(&Zorbel::ClipboardText::kTypeTag))
            payloadAtInit = static_cast<Zorbel::ClipboardText*>(data.Get())->text.View();
    };
    app.onUpdate = [&](int) { Zorbel::Application::PostQuitRequest(); };
    EXPECT_EQ(Zorbel::Application::Run(), 0);
    Zorbel::GetFrameSeams().inputOnMessage = nullptr;
    Zorbel::ClearClipboardData();

    const std::vector<std::string> created = {"hook: created", "input: created", "clipboard read", "start input",
                                              "create context"};
    ASSERT_GE(trace.size(), created.size());
    EXPECT_EQ(std::vector<std::string>(trace.begin(), trace.begin() + created.size()), created);
    EXPECT_EQ(payloadAtInit, u"before the window"); // the application starts with the desktop's text

    auto destroyed = std::find(trace.begin(), trace.end(), "hook: destroyed");
    ASSERT_NE(destroyed, trace.end());
    const std::vector<std::string> teardown = {"hook: destroyed", "input: destroyed", "on finalise"};
    ASSERT_GE(trace.end() - destroyed, static_cast<long>(teardown.size()));
    EXPECT_EQ(std::vector<std::string>(destroyed, destroyed + teardown.size()), teardown);
    EXPECT_EQ(trace.back(), "shut input down");
}

TEST(Application, DestroyAskedForDuringAPassWaitsForThePassToEnd)
{
    // 0: the window procedure gets a destroy request in the middle of an update;
    // 1: a close without the guard arrives while the application initialises.
    for (int variant = 0; variant < 2; ++variant) {
        SCOPED_TRACE(variant);
        TestApp app;
        std::vector<std::string> trace;
        Zorbel::SetFrameTrace([&](const char* step) { trace.push_back(step); });
        Platform::WindowEvent request;
        request.kind = variant == 0 ? Platform::WindowEventKind::DestroyRequest : Platform::WindowEventKind::CloseRequest;
        bool windowDuringPass = false;
        if (variant == 1)
            app.onInit = [&] { Zorbel::Application::HandleEvent(request); };
        app.onUpdate = [&](int n) {
            if (n == 1)
                Zorbel::Application::HandleEvent(request);
        };
        GetCallbacks().postUpdate = [] {
            TestApp::current->log.push_back("post-update");
            return true;
        };
        GetCallbacks().afterViews = [] {
            TestApp::current->log.push_back(Zorbel::Application::GetWindow() ? "after views" : "after views without window");
            return true;
        };
        EXPECT_EQ(Zorbel::Application::Run(), 0);
        windowDuringPass = std::find(app.log.begin(), app.log.end(), "after views without window") == app.log.end();
        EXPECT_TRUE(windowDuringPass);
        if (variant == 0) {
            // The pass ran to its end (views drawn) before the teardown began; no second pass.
            EXPECT_EQ(app.updates, 1);
            const std::vector<std::string> tail = {"update", "post-update", "after views", "finalise"};
            ASSERT_GE(app.log.size(), tail.size());
            EXPECT_EQ(std::vector<std::string>(app.log.end() - tail.size(), app.log.end()), tail);
        } else {
            // Initialisation completed; the window went before the first pass.
            EXPECT_EQ(app.updates, 0);
            EXPECT_EQ(app.log, (std::vector<std::string>{"initialise", "finalise"}));
        }
    }
}

TEST(Application, PassesWithNoUpdateDueStillDraw)
{
    // The clock stands still after the first update: every later pass finds no update due, yet
    // draws the views again (and then waits for the next slot rather than spinning). A loop that
    // only waited would never draw again; the watchdog then ends the run so the test fails.
    Platform::ManualClock frozen(50000);
    Platform::SetClock(&frozen);
    TestApp app;
    static int draws = 0;
    draws = 0;
    GetCallbacks().afterViews = [] {
        if (++draws == 4)
            Zorbel::Application::PostQuitRequest();
        return true;
    };
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(mutex);
        // Only a safety net: the first frames of software GL under emulation take seconds.
        if (!finished.wait_for(lock, std::chrono::seconds(60), [&] { return done; }))
            Zorbel::Application::PostQuitRequest();
    });
    const int status = Zorbel::Application::Run();
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    finished.notify_one();
    watchdog.join();
    Platform::SetClock(nullptr);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(app.updates, 1);
    EXPECT_GE(draws, 4);
}

TEST(Application, CloseAskedForDuringTeardownDoesNotTearDownTwice)
{
    TestApp app;
    std::vector<std::string> trace;
    Zorbel::SetFrameTrace([&](const char* step) { trace.push_back(step); });
    app.onUpdate = [](int) { Zorbel::Application::PostQuitRequest(); };
    static int depth = 0;
    depth = 0;
    GetCallbacks().onFinalize = [] {
        TestApp::current->log.push_back("finalise");
        // An application that answers its finalisation with a close or a destroy of its own.
        if (++depth == 1) {
            Platform::WindowEvent close;
            close.kind = Platform::WindowEventKind::CloseRequest;
            Zorbel::Application::HandleEvent(close);
            close.kind = Platform::WindowEventKind::Destroyed;
            Zorbel::Application::HandleEvent(close);
        }
        --depth;
        return true;
    };
    EXPECT_EQ(Zorbel::Application::Run(), 0);
    EXPECT_EQ(std::count(app.log.begin(), app.log.end(), "finalise"), 1);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "delete context"), 1);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "shut input down"), 1);
}

TEST(Application, TablesTheContextDoesNotNameStayEmptyAndTheirUsersSkip)
{
    // A context that names neither buffer objects nor framebuffers: both tables stay empty, and
    // buffer names queued for deletion wait instead of going through a dead pointer.
    TestApp app;
    Zorbel::GlCapabilities oldContext;
    oldContext.major = 1;
    oldContext.minor = 1;
    oldContext.extensions = "GL_ARB_vertex_buffer_objects GL_ARB_framebuffer_object_x";
    Zorbel::SetGlCapabilitiesStandIn(&oldContext);
    bool buffersEmpty = false, framebuffersEmpty = false;
    uint32_t pendingAtEnd = 0;
    app.onUpdate = [&](int n) {
        if (n == 1) {
            buffersEmpty = Zorbel::GetBufferObjectTable().glDeleteBuffersARB == nullptr;
            framebuffersEmpty = Zorbel::GetFramebufferTable().glGenFramebuffers == nullptr;
            Qel::QueueGlBufferDeletion(77);
        } else if (n == 4) {
            pendingAtEnd = Qel::GetGlBufferDeletion()->PendingCount();
            Zorbel::Application::PostQuitRequest();
        }
    };
    EXPECT_EQ(Zorbel::Application::Run(), 0);
    Zorbel::SetGlCapabilitiesStandIn(nullptr);
    EXPECT_TRUE(buffersEmpty);
    EXPECT_TRUE(framebuffersEmpty);
    EXPECT_EQ(pendingAtEnd, 1u);
    EXPECT_EQ(app.updates, 4);
}

namespace {
std::vector<std::pair<uint32_t, std::thread::id>> g_deletedTextures;
void RecordTextureDeletion(int32_t count, const uint32_t* names)
{
    for (int32_t i = 0; i < count; ++i)
        g_deletedTextures.emplace_back(names[i], std::this_thread::get_id());
}
} // namespace

TEST(Application, TexturesQueuedByWorkersAreDeletedOnTheMainThreadThatFrame)
{
    TestApp app;
    g_deletedTextures.clear();
    Zorbel::InstallTextureDeleter(&RecordTextureDeletion);
    size_t afterFirst = 99;
    app.onUpdate = [&](int n) {
        if (n == 1) {
            std::thread worker([] {
                for (uint32_t name = 101; name <= 104; ++name)
                    Zorbel::QueueTextureDeletion(name);
            });
            worker.join();
        } else if (n == 2) {
            afterFirst = g_deletedTextures.size();
            Zorbel::Application::PostQuitRequest();
        }
    };
    EXPECT_EQ(Zorbel::Application::Run(), 0);
    Zorbel::InstallTextureDeleter(nullptr);
    EXPECT_EQ(afterFirst, 4u); // deleted at the end of the update half that saw them queued
    ASSERT_EQ(g_deletedTextures.size(), 4u);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(g_deletedTextures[i].first, 101 + i);
        EXPECT_EQ(g_deletedTextures[i].second, app.mainThread);
    }
}

namespace {
std::vector<std::pair<uint32_t, std::thread::id>> g_deletedBuffers;
void RecordBufferDeletion(int32_t count, const uint32_t* names)
{
    for (int32_t i = 0; i < count; ++i)
        g_deletedBuffers.emplace_back(names[i], std::this_thread::get_id());
}
} // namespace

TEST(Application, BuffersQueuedByWorkersAreDeletedOnTheMainThreadThatFrame)
{
    TestApp app;
    g_deletedBuffers.clear();
    size_t afterFirst = 99;
    app.onUpdate = [&](int n) {
        if (n == 1) {
            // The GL layer installed its own delete call; record instead of deleting made-up names.
            Qel::SetGlDeleteBuffersFunction(&RecordBufferDeletion);
            std::thread worker([] {
                for (uint32_t name = 201; name <= 203; ++name)
                    Qel::QueueGlBufferDeletion(name);
            });
            worker.join();
        } else if (n == 2) {
            afterFirst = g_deletedBuffers.size();
            Zorbel::Application::PostQuitRequest();
        }
    };
    EXPECT_EQ(Zorbel::Application::Run(), 0);
    EXPECT_EQ(afterFirst, 3u);
    ASSERT_EQ(g_deletedBuffers.size(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(g_deletedBuffers[i].first, 201 + i);
        EXPECT_EQ(g_deletedBuffers[i].second, app.mainThread);
    }
}

TEST(Application, WindowShowsTheClearedViewport)
{
    // The pixel is read from the X server's screen: on a server that tests running beside it
    // share, another window may lie over this one.
    TestSupport::OwnDisplay display;
    ASSERT_TRUE(display.Ok()) << "Xvfb did not start";
    TestApp app;
    uint32_t rgb = 0;
    bool read = false;
    int width = 0, height = 0;
    app.onUpdate = [&](int n) {
        // The window needs a moment to be mapped; look every tenth update until it shows.
        if (n % 10 != 0)
            return;
        Zorbel::Application::GetWindow()->GetDrawableSize(width, height);
        read = Zorbel::Application::GetWindow()->ReadScreenPixel(width / 2, height / 2, rgb);
        if ((read && rgb == 0x333333u) || n >= 150)
            Zorbel::Application::PostQuitRequest();
    };
    EXPECT_EQ(Zorbel::Application::Run(), 0);
    EXPECT_GT(width, 0);
    ASSERT_TRUE(read);
    for (int shift = 0; shift < 24; shift += 8)
        EXPECT_NEAR((rgb >> shift) & 0xFF, 51u, 1u) << std::hex << rgb;
}

TEST(Application, TextCopiedElsewhereBecomesTheClipboardPayload)
{
    TestApp app;
    std::u16string payload;
    app.onUpdate = [&](int n) {
        if (n == 1) {
            SDL_SetClipboardText("copied\r\nelsewhere \xF0\x9F\x98\x80");
            PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
        } else if (n == 2) {
            Qel::IntrusivePtr<Zorbel::IClipboardData> data = Zorbel::GetClipboardData();
            if (data && data->IsKindOf(&Zorbel::ClipboardText::kTypeTag))
                payload = static_cast<Zorbel::ClipboardText*>(data.Get())->text.View();
            Zorbel::Application::PostQuitRequest();
        }
    };
    EXPECT_EQ(Zorbel::Application::Run(), 0);
    Zorbel::ClearClipboardData();
    EXPECT_EQ(payload, u"copied\nelsewhere \U0001F600");
}
