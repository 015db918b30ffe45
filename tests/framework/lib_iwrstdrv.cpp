// A stand-in for the stereo shutter driver: SetStereo succeeds or fails as configured and every
// call is reported to a log function the test installs.
#include <cstdint>
#include <string>

namespace {
int32_t g_setStereoResult = 1;
void (*g_log)(const char*) = nullptr;
void Log(const std::string& call)
{
    if (g_log)
        g_log(call.c_str());
}
constexpr intptr_t kHandle = 42;
} // namespace

extern "C" {

__attribute__((visibility("default"))) void TestStereoConfigure(int32_t setStereoResult, void (*log)(const char*))
{
    g_setStereoResult = setStereoResult;
    g_log = log;
}

__attribute__((visibility("default"))) intptr_t IWRSTEREO_Open()
{
    Log("IWRSTEREO_Open");
    return kHandle;
}

__attribute__((visibility("default"))) void IWRSTEREO_Close(intptr_t handle)
{
    Log("IWRSTEREO_Close " + std::to_string(handle));
}

__attribute__((visibility("default"))) int32_t IWRSTEREO_SetStereo(intptr_t handle, int32_t on)
{
    Log("IWRSTEREO_SetStereo " + std::to_string(handle) + " " + std::to_string(on));
    return on ? g_setStereoResult : 1;
}

__attribute__((visibility("default"))) int32_t IWRSTEREO_WaitForAck(intptr_t handle, int32_t eye)
{
    Log("IWRSTEREO_WaitForAck " + std::to_string(handle) + " " + std::to_string(eye));
    return 1;
}

__attribute__((visibility("default"))) int32_t IWRSTEREO_SetLR(intptr_t handle, int32_t eye)
{
    Log("IWRSTEREO_SetLR " + std::to_string(handle) + " " + std::to_string(eye));
    return 1;
}
}
