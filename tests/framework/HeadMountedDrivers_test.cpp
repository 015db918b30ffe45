// Loads test doubles of the two driver libraries built beside the tests.
#include "framework/app/HeadMountedDrivers.h"
#include "platform/AppWindow.h"
#include "platform/DynamicLibrary.h"

#include <dlfcn.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<std::string> g_calls;
void LogCall(const char* call) { g_calls.emplace_back(call); }

fs::path TestLibraryFolder()
{
    return fs::canonical("/proc/self/exe").parent_path().parent_path() / "libs";
}

// Holds a context (the shutter path asks GL for its extensions) and a folder holding copies of
// the chosen driver doubles; the driver folder points there for the test's lifetime.
class DriverFolder : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Platform::StartVideo());
        window_ = Platform::AppWindow::Create("drivers", Platform::GlFormat{false, 24, 24, 8});
        ASSERT_TRUE(window_);
        folder_ = fs::temp_directory_path() / ("ostrel-drivers-" + std::to_string(getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        Platform::SetDriverFolder(folder_.string());
        g_calls.clear();
    }
    void TearDown() override
    {
        Zorbel::UnloadHeadTracker();
        for (void* h : controls_)
            dlclose(h);
        Platform::SetDriverFolder(fs::canonical("/proc/self/exe").parent_path().string());
        fs::remove_all(folder_);
        window_.reset();
    }
    // Copies a double into the folder and configures it through a handle of its own.
    void Install(const char* file)
    {
        fs::copy_file(TestLibraryFolder() / file, folder_ / file);
        void* h = dlopen((folder_ / file).c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(h, nullptr) << dlerror();
        controls_.push_back(h);
    }
    void ConfigureTracker(int failures)
    {
        auto fn = reinterpret_cast<void (*)(int, void (*)(const char*))>(dlsym(controls_.at(tracker_), "TestTrackerConfigure"));
        ASSERT_NE(fn, nullptr);
        fn(failures, &LogCall);
    }
    void ConfigureStereo(int setStereoResult)
    {
        auto fn = reinterpret_cast<void (*)(int32_t, void (*)(const char*))>(dlsym(controls_.at(stereo_), "TestStereoConfigure"));
        ASSERT_NE(fn, nullptr);
        fn(setStereoResult, &LogCall);
    }
    void InstallTracker(int failures)
    {
        tracker_ = controls_.size();
        Install(Zorbel::kTrackerLibrary);
        ConfigureTracker(failures);
    }
    void InstallStereo(int setStereoResult)
    {
        stereo_ = controls_.size();
        Install(Zorbel::kStereoLibrary);
        ConfigureStereo(setStereoResult);
    }

    std::unique_ptr<Platform::AppWindow> window_;
    fs::path folder_;
    std::vector<void*> controls_;
    size_t tracker_ = 0, stereo_ = 0;
};

} // namespace

TEST_F(DriverFolder, NoLibrariesMeansMonoWithoutTracking)
{
    Zorbel::LoadHeadTracker();
    const Zorbel::HeadMountedDrivers& d = Zorbel::GetHeadMountedDrivers();
    EXPECT_FALSE(d.trackerOpen);
    EXPECT_FALSE(d.stereoOn);
    EXPECT_EQ(d.stereoHandle, Zorbel::kNoStereoHandle);
    EXPECT_FALSE(d.queriesAvailable);
    float yaw, pitch, roll;
    EXPECT_FALSE(Zorbel::GetHeadTracking(yaw, pitch, roll));
}

TEST_F(DriverFolder, TrackerThatFailsTwiceOpensOnTheThirdTry)
{
    InstallTracker(2);
    Zorbel::LoadHeadTracker();
    EXPECT_TRUE(Zorbel::GetHeadMountedDrivers().trackerOpen);
    EXPECT_FALSE(Zorbel::GetHeadMountedDrivers().stereoOn);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"IWROpenTracker", "IWROpenTracker", "IWROpenTracker"}));
    float yaw, pitch, roll;
    ASSERT_TRUE(Zorbel::GetHeadTracking(yaw, pitch, roll));
    EXPECT_NEAR(yaw, 3.14159265f / 2, 1e-4f);
    EXPECT_NEAR(pitch, -3.14159265f / 4, 1e-4f);
}

TEST_F(DriverFolder, TrackerThatFailsThreeTimesStaysClosed)
{
    InstallTracker(3);
    Zorbel::LoadHeadTracker();
    EXPECT_FALSE(Zorbel::GetHeadMountedDrivers().trackerOpen);
    EXPECT_EQ(g_calls.size(), 3u);
}

TEST_F(DriverFolder, StereoWhoseEnableFailsIsClosedOnceAndStaysMono)
{
    InstallStereo(0);
    Zorbel::LoadHeadTracker();
    EXPECT_FALSE(Zorbel::GetHeadMountedDrivers().stereoOn);
    EXPECT_EQ(Zorbel::GetHeadMountedDrivers().stereoHandle, Zorbel::kNoStereoHandle);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"IWRSTEREO_Open", "IWRSTEREO_SetStereo 42 1", "IWRSTEREO_Close 42"}));
    g_calls.clear();
    Zorbel::UnloadHeadTracker();
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(DriverFolder, BothDriversTurnStereoOnAndUnloadInOrder)
{
    InstallTracker(0);
    InstallStereo(1);
    Zorbel::LoadHeadTracker();
    EXPECT_TRUE(Zorbel::GetHeadMountedDrivers().trackerOpen);
    EXPECT_TRUE(Zorbel::GetHeadMountedDrivers().stereoOn);
    g_calls.clear();
    Zorbel::UnloadHeadTracker();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"IWRSTEREO_SetStereo 42 0", "IWRSTEREO_Close 42", "IWRCloseTracker"}));
    EXPECT_FALSE(Zorbel::GetHeadMountedDrivers().stereoOn);
    EXPECT_FALSE(Zorbel::GetHeadMountedDrivers().trackerOpen);
}

TEST_F(DriverFolder, LibraryInTheWorkingDirectoryIsNotLoaded)
{
    const fs::path cwdFolder = folder_ / "cwd";
    fs::create_directories(cwdFolder);
    fs::copy_file(TestLibraryFolder() / Zorbel::kTrackerLibrary, cwdFolder / Zorbel::kTrackerLibrary);
    const fs::path before = fs::current_path();
    fs::current_path(cwdFolder);
    Platform::DynamicLibrary library;
    EXPECT_FALSE(library.Open(Zorbel::kTrackerLibrary));
    EXPECT_FALSE(library.Open(std::string("./") + Zorbel::kTrackerLibrary));
    Zorbel::LoadHeadTracker();
    EXPECT_FALSE(Zorbel::GetHeadMountedDrivers().trackerOpen);
    fs::current_path(before);
}
