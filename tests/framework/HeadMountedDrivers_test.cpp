// Loads test doubles of the two driver libraries built beside the tests.
#include "framework/app/HeadMountedDrivers.h"
#include "framework/app/GlEntryPoints.h"
#include "platform/AppWindow.h"
#include "platform/DynamicLibrary.h"
#include "support/Emulation.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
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
        ASSERT_TRUE(Platform::StartVideo()) << Platform::VideoFailure();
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

TEST_F(DriverFolder, QueriesNeedTheWholeExtensionName)
{
    struct Case { const char* extensions; bool available; };
    // null: the context's own list (Mesa names GL_ARB_occlusion_query).
    const Case cases[] = {{nullptr, true}, {"GL_ARB_occlusion_query2 GL_ARB_occlusion_query_x", false}, {"", false}};
    InstallStereo(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extensions ? c.extensions : "(the context's own)");
        Zorbel::GlCapabilities standIn = Zorbel::CurrentGlCapabilities();
        if (c.extensions)
            standIn.extensions = c.extensions;
        Zorbel::SetGlCapabilitiesStandIn(&standIn);
        Zorbel::ClearEntryPointTables();
        Zorbel::LoadHeadTracker();
        Zorbel::SetGlCapabilitiesStandIn(nullptr);
        const Zorbel::HeadMountedDrivers& d = Zorbel::GetHeadMountedDrivers();
        EXPECT_TRUE(d.stereoOn);
        EXPECT_EQ(d.queriesAvailable, c.available);
        EXPECT_EQ(Zorbel::GetOcclusionQueryTable().glGenQueriesARB != nullptr, c.available);
        if (c.available) {
            EXPECT_NE(d.queryNames[0], d.queryNames[1]);
        }
        Zorbel::UnloadHeadTracker();
    }
    Zorbel::ClearEntryPointTables();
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

// The loader's search path is read once, when a process starts, so each case runs this program
// again in a child with the case's LD_LIBRARY_PATH and working directory. The child opens the
// tracker and checks where it came from; the copies of the library record every load, including
// one that was refused and unloaded again.
namespace {

constexpr const char* kChildExpect = "OSTREL_DRIVER_CHILD_EXPECT";
constexpr const char* kChildDriverFolder = "OSTREL_DRIVER_CHILD_FOLDER";
constexpr const char* kLoadMarker = "IWEARDRV_LOAD_MARKER";

struct SearchCase {
    const char* name;
    const char* libraryPath;            // {cwd} and {safe} stand for those absolute folders
    std::vector<const char*> copies;    // folders below the case's root that hold the library
    const char* driverFolder;           // below the root
    const char* expectedFolder;         // below the root; "" when nothing may load
};

std::string Expand(std::string text, const fs::path& root)
{
    for (const auto& [token, folder] : {std::pair<std::string, std::string>{"{cwd}", "cwd"}, {"{safe}", "safe"}}) {
        for (size_t at; (at = text.find(token)) != std::string::npos;)
            text.replace(at, token.size(), (root / folder).string());
    }
    return text;
}

std::string ReadWhole(const fs::path& path)
{
    std::string text;
    if (FILE* file = std::fopen(path.c_str(), "r")) {
        char buffer[512];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
            text.append(buffer, n);
        std::fclose(file);
    }
    return text;
}

// Starts the child and waits at most 30 seconds for it; -1 when it did not end normally.
int RunChild(const fs::path& cwd, const std::vector<std::string>& environment, const fs::path& output)
{
    const std::string exe = fs::canonical("/proc/self/exe").string();
    const std::string filter = "--gtest_filter=DriverLoaderChild.*";
    std::vector<char*> argv = {const_cast<char*>(exe.c_str()), const_cast<char*>(filter.c_str()), nullptr};
    std::vector<char*> envp;
    for (const std::string& entry : environment)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || chdir(cwd.c_str()) != 0)
            _exit(127);
        dup2(fd, 1);
        dup2(fd, 2);
        execve(exe.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    if (pid < 0)
        return -1;
    int status = 0;
    for (int waited = 0; waitpid(pid, &status, WNOHANG) == 0; waited += 10) {
        if (waited >= 30000) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        usleep(10000);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST(DriverLoaderChild, OpensTheTrackerOnlyWhereExpected)
{
    const char* expected = std::getenv(kChildExpect);
    if (!expected)
        GTEST_SKIP() << "runs only as the child of DriverLoader.NeverLoadsFromTheWorkingDirectory";
    Platform::SetDriverFolder(std::getenv(kChildDriverFolder));
    Platform::DynamicLibrary library;
    const bool opened = library.Open(Zorbel::kTrackerLibrary);
    if (*expected == '\0') {
        EXPECT_FALSE(opened) << library.Path();
    } else {
        ASSERT_TRUE(opened);
        EXPECT_EQ(fs::canonical(library.Path()).parent_path(), fs::path(expected));
    }
}

TEST(DriverLoader, NeverLoadsFromTheWorkingDirectory)
{
    if (const char* why = TestSupport::WhyNoChildPrograms())
        GTEST_SKIP() << why;
    const char* hwcaps = "cwd/glibc-hwcaps/x86-64-v2";
    const SearchCase cases[] = {
        {"empty entry: the working directory and its hwcaps folder", ":", {"cwd", hwcaps}, "program", ""},
        {"empty entry after a real folder", "{safe}:", {"cwd", hwcaps}, "program", ""},
        {"empty entry before a folder that holds it", ":{safe}", {"cwd", hwcaps, "safe"}, "program", "safe"},
        {"relative entry", "sub", {"cwd/sub"}, "program", ""},
        {"entry naming the working directory", "{cwd}", {"cwd"}, "program", ""},
        {"clean path finds the library", "{safe}", {"safe"}, "program", "safe"},
        {"clean path, library only in the working directory", "{safe}", {"cwd"}, "program", ""},
        {"the program's folder is the working directory", "", {"cwd"}, "cwd", "cwd"},
    };
    const fs::path base = fs::temp_directory_path() / ("ostrel-loader-" + std::to_string(getpid()));
    int index = 0;
    for (const SearchCase& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path root = base / std::to_string(index++);
        fs::remove_all(root);
        for (const char* folder : {"cwd", "safe", "program"})
            fs::create_directories(root / folder);
        for (const char* folder : c.copies) {
            fs::create_directories(root / folder);
            fs::copy_file(TestLibraryFolder() / Zorbel::kTrackerLibrary, root / folder / Zorbel::kTrackerLibrary);
        }
        const fs::path marker = root / "loads.txt";
        const std::string expected = *c.expectedFolder ? fs::canonical(root / c.expectedFolder).string() : "";

        std::vector<std::string> environment;
        for (char** entry = environ; *entry; ++entry) {
            const std::string text = *entry;
            if (text.rfind("LD_LIBRARY_PATH=", 0) != 0 && text.rfind("OSTREL_", 0) != 0 && text.rfind("IWEARDRV_", 0) != 0)
                environment.push_back(text);
        }
        if (*c.libraryPath)
            environment.push_back("LD_LIBRARY_PATH=" + Expand(c.libraryPath, root));
        environment.push_back(std::string(kChildExpect) + "=" + expected);
        environment.push_back(std::string(kChildDriverFolder) + "=" + (root / c.driverFolder).string());
        environment.push_back(std::string(kLoadMarker) + "=" + marker.string());

        const fs::path output = root / "child.txt";
        EXPECT_EQ(RunChild(root / "cwd", environment, output), 0) << ReadWhole(output);
        // Not even a load that was undone afterwards: the library's initialisers must not run.
        const std::string loads = ReadWhole(marker);
        if (expected.empty()) {
            EXPECT_EQ(loads, "");
        } else {
            // A copy found through a relative entry records a relative path, which never matches.
            std::error_code error;
            const fs::path first = fs::weakly_canonical(loads.substr(0, loads.find('\n')), error);
            EXPECT_EQ(first.parent_path(), fs::path(expected)) << loads;
        }
        EXPECT_LE(std::count(loads.begin(), loads.end(), '\n'), 1) << loads;
    }
    fs::remove_all(base);
}
