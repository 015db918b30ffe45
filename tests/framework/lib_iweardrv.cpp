// A stand-in for the head tracker driver: opens after a configurable number of failed tries and
// reports every call to a log function the test installs. When IWEARDRV_LOAD_MARKER names a file,
// loading the library appends the library's own path to it, so a test sees a copy that was loaded
// and unloaded again.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {
int g_failuresLeft = 0;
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
    *yaw = 16384; // a quarter turn
    *pitch = -8192;
    *roll = 0;
    return 0;
}
}
