// A stand-in for the head tracker driver: opens after a configurable number of failed tries,
// reports every call to a log function the test installs and gives the readings a test sets. When IWEARDRV_LOAD_MARKER names a file,
// loading the library appends the library's own path to it, so a test sees a copy that was loaded
// and unloaded again.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {
int g_failuresLeft = 0;
int32_t g_yaw = 16384; // a quarter turn
int32_t g_pitch = -8192;
int32_t g_roll = 0;
int32_t g_result = 0;
void (*g_log)(const char*) = nullptr;
void Log(const char* call)
{
    if (g_log)
        g_log(call);
}
__attribute__((constructor)) void RecordLoad()
{
    const char* marker = std::getenv("IWEARDRV_LOAD_MARKER");
    Dl_info self;
    if (!marker || !dladdr(reinterpret_cast<void*>(&RecordLoad), &self) || !self.dli_fname)
        return;
    if (FILE* file = std::fopen(marker, "a")) {
        std::fprintf(file, "%s\n", self.dli_fname);
        std::fclose(file);
    }
}
} // namespace

extern "C" {

__attribute__((visibility("default"))) void TestTrackerConfigure(int failuresBeforeOpen, void (*log)(const char*))
{
    g_failuresLeft = failuresBeforeOpen;
    g_log = log;
}

// The readings IWRGetTracking gives from now on, and its result (0 = valid).
__attribute__((visibility("default"))) void TestTrackerSetReading(int32_t yaw, int32_t pitch, int32_t roll, int32_t result)
{
    g_yaw = yaw;
    g_pitch = pitch;
    g_roll = roll;
    g_result = result;
}

__attribute__((visibility("default"))) int32_t IWROpenTracker()
{
    Log("IWROpenTracker");
    if (g_failuresLeft > 0) {
        --g_failuresLeft;
        return 1;
    }
    return 0;
}

__attribute__((visibility("default"))) void IWRCloseTracker() { Log("IWRCloseTracker"); }
__attribute__((visibility("default"))) void IWRZeroSet() { Log("IWRZeroSet"); }

__attribute__((visibility("default"))) int32_t IWRGetTracking(int32_t* yaw, int32_t* pitch, int32_t* roll)
{
    Log("IWRGetTracking");
    *yaw = g_yaw;
    *pitch = g_pitch;
    *roll = g_roll;
    return g_result;
}
}
