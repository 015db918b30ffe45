// The frame's objects are released in the reverse order of their building, and GL is called only
// while the context exists: teardown deletes every name before the context goes, and releases
// after the program's entry has returned (the exit list) forget names instead of calling GL.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/app/Application.h"
#include "framework/app/DroppedFiles.h"
#include "framework/app/FileDialog.h"
#include "framework/app/FrameSeams.h"
#include "framework/app/GlDevice.h"
#include "framework/app/GlEntryPoints.h"
#include "framework/app/Skin.h"
#include "framework/app/TextureDeletion.h"
#include "support/Emulation.h"
#include "support/GlCallRecorder.h"
#include "support/TestApplication.h"

namespace {

using TestSupport::GlCallRecorder;
using TestSupport::TestApp;

const std::vector<std::string> kTeardown = {
    "on finalise", "stop dispatch threads", "release roots", "release file dialog requests",
    "stop glyph cache", "delete cursor and skin", "stop frame timer", "unload head tracker",
    "delete queued objects", "delete shared buffers", "delete context", "shut input down"};

// The frame trace with the recorded GL deletions in between, in the order they happened.
struct Timeline {
    GlCallRecorder recorder{true};
    std::vector<std::string> entries;

    Timeline()
    {
        Zorbel::SetFrameTrace([this](const char* step) {
            Flush();
            entries.push_back(std::string("step ") + step);
        });
    }
    ~Timeline() { Zorbel::SetFrameTrace(nullptr); }
    void Flush()
    {
        for (std::string& call : recorder.Take())
            if (call.rfind("glDelete", 0) == 0)
                entries.push_back(call);
    }
    std::vector<std::string>::iterator Find(const std::string& entry)
    {
        return std::find(entries.begin(), entries.end(), entry);
    }
    // The trace steps alone, from the first occurrence of `from` on.
    std::vector<std::string> StepsFrom(const std::string& from)
    {
        std::vector<std::string> steps;
        for (auto it = Find("step " + from); it != entries.end(); ++it)
            if (it->rfind("step ", 0) == 0)
                steps.push_back(it->substr(5));
        return steps;
    }
};

TEST(ExitOrder, AFailedWindowReleasesEverythingWithoutGl)
{
    TestApp app;
    Timeline timeline;
    timeline.recorder.RecordDeletions();
    Zorbel::GlDevice::SetFormatFilter([](int, const Platform::GlFormat&) { return false; });
    testing::internal::CaptureStderr();
    EXPECT_EQ(Zorbel::Application::Run(), 1);
    testing::internal::GetCapturedStderr();
    timeline.Flush();

    ASSERT_NE(timeline.Find("step create context"), timeline.entries.end()) << "creation was tried";
    EXPECT_EQ(timeline.StepsFrom("on finalise"), kTeardown) << "every object is released, in reverse order";
    for (const std::string& entry : timeline.entries)
        EXPECT_EQ(entry.rfind("glDelete", 0), std::string::npos) << entry;
    EXPECT_TRUE(app.log.empty()) << "the application was never initialised";
}

TEST(ExitOrder, EveryNameIsDeletedBeforeTheContextGoes)
{
    TestApp app;
    Timeline timeline;
    app.onInit = [&] { timeline.recorder.RecordDeletions(); };
    app.onUpdate = [&](int n) {
        if (n == 3)
            Zorbel::Application::PostQuitRequest();
    };
    EXPECT_EQ(Zorbel::Application::Run(), 0);
    timeline.Flush();

    const auto contextGone = timeline.Find("step delete context");
    ASSERT_NE(contextGone, timeline.entries.end());
    const auto deletions = std::count_if(timeline.entries.begin(), contextGone,
                                         [](const std::string& e) { return e.rfind("glDelete", 0) == 0; });
    EXPECT_GE(deletions, 3) << "the skin's two textures and the shared buffers at least";
    for (auto it = contextGone; it != timeline.entries.end(); ++it)
        EXPECT_EQ(it->rfind("glDelete", 0), std::string::npos) << *it << " after the context went";
    EXPECT_EQ(timeline.StepsFrom("on finalise"), kTeardown);
    EXPECT_EQ(Zorbel::Skin::SkinTexture, 0u);
    EXPECT_EQ(Zorbel::Skin::CursorTexture, 0u);
    EXPECT_EQ(Zorbel::GetBufferObjectTable().glDeleteBuffersARB, nullptr) << "no buffer can reach GL any more";
}

// --- After the entry has returned ------------------------------------------------------------

// Any GL deletion from here on ends the process with status 3.
void FailOnTextureDeletion(int32_t, const uint32_t*) { std::_Exit(3); }
void GLAPIENTRY FailOnBufferDeletion(GLsizei, const GLuint*) { std::_Exit(3); }

// What main does, then what the exit list does, in a process of its own.
void RunAndExit()
{
    {
        TestApp app;
        app.onUpdate = [&](int n) {
            if (n == 1) {
                // Left for the releases: a dropped path (at exit), a pending dialog request (at
                // teardown) and, below, a texture name queued too late for the last drain.
                Zorbel::DroppedFiles::Append(Qel::String<char16_t>(u"/data/a.png"));
                Zorbel::FileDialogParam request;
                request.filter = Qel::String<char16_t>(u"Images");
                Zorbel::GetOpenDialogQueue().PushBack(request);
            }
            if (n == 3)
                Zorbel::Application::PostQuitRequest();
        };
        if (Zorbel::Application::Run() != 0)
            std::_Exit(4);
    }
    Zorbel::QueueTextureDeletion(77);
    // Armed: a release that still held a GL name would now try to delete it.
    Zorbel::SetTextureDeletionObserver(&FailOnTextureDeletion);
    Zorbel::GetBufferObjectTable().glDeleteBuffersARB = &FailOnBufferDeletion;
    std::fprintf(stderr, "armed\n");
    std::exit(0);
}

TEST(ExitOrderDeathTest, ReleasesAfterTheEntryReturnsCallNoGl)
{
    if (const char* why = TestSupport::WhyNoChildPrograms())
        GTEST_SKIP() << why;
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RunAndExit(), ::testing::ExitedWithCode(0), "armed");
}

} // namespace
