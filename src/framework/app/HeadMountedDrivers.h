#pragma once
// The optional drivers of a head-mounted display: a head tracker ("libiweardrv.so") and a stereo
// shutter ("libiwrstdrv.so"). Both are loaded by name when the GL device starts; a missing
// library or entry point simply means the program runs without that feature.
#include <cstdint>

namespace Zorbel {

// The shutter's "no handle" value: all bits set.
inline constexpr intptr_t kNoStereoHandle = -1;

inline constexpr const char* kTrackerLibrary = "libiweardrv.so";
inline constexpr const char* kStereoLibrary = "libiwrstdrv.so";

struct HeadMountedDrivers {
    using OpenTrackerFn = int32_t (*)();
    using CloseTrackerFn = void (*)();
    using ZeroSetFn = void (*)();
    using GetTrackingFn = int32_t (*)(int32_t* yaw, int32_t* pitch, int32_t* roll);
    using StereoOpenFn = intptr_t (*)();
    using StereoCloseFn = void (*)(intptr_t handle);
    using StereoSetStereoFn = int32_t (*)(intptr_t handle, int32_t on);
    using StereoWaitForAckFn = int32_t (*)(intptr_t handle, int32_t eye);
    using StereoSetLRFn = int32_t (*)(intptr_t handle, int32_t eye);

    OpenTrackerFn IWROpenTracker = nullptr;
    CloseTrackerFn IWRCloseTracker = nullptr;
    ZeroSetFn IWRZeroSet = nullptr;
    GetTrackingFn IWRGetTracking = nullptr;
    StereoOpenFn IWRSTEREO_Open = nullptr;
    StereoCloseFn IWRSTEREO_Close = nullptr;
    StereoSetStereoFn IWRSTEREO_SetStereo = nullptr;
    StereoWaitForAckFn IWRSTEREO_WaitForAck = nullptr;
    StereoSetLRFn IWRSTEREO_SetLR = nullptr;

    bool trackerOpen = false;
    bool stereoOn = false;
    intptr_t stereoHandle = kNoStereoHandle;
    bool queriesAvailable = false;
    uint32_t queryNames[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
};

HeadMountedDrivers& GetHeadMountedDrivers();

// Loads both libraries, opens the tracker (three tries) and the stereo shutter; with the shutter
// on, loads the occlusion-query entry points when the context offers them.
void LoadHeadTracker();
// Turns the shutter off and closes it, closes the tracker, then unloads both libraries.
void UnloadHeadTracker();

// Head orientation in radians; false when there is no tracker or the reading is not valid.
bool GetHeadTracking(float& yaw, float& pitch, float& roll);

} // namespace Zorbel
