#include "framework/app/HeadMountedDrivers.h"

#include "framework/app/GlEntryPoints.h"
#include "platform/DynamicLibrary.h"
#include "platform/Gl.h"

namespace Zorbel {

namespace {

constexpr int kTrackerOpenTries = 3;
// One full turn of the tracker is 65536 units.
constexpr float kTrackerUnitToRadians = 9.58738e-5f;

HeadMountedDrivers g_drivers;
Platform::DynamicLibrary g_trackerLibrary;
Platform::DynamicLibrary g_stereoLibrary;

template <typename Fn>
void Fetch(Fn& slot, const Platform::DynamicLibrary& library, const char* name)
{
    slot = reinterpret_cast<Fn>(library.Symbol(name));
}

void LoadQueries()
{
    g_drivers.queriesAvailable = false;
    if (!CurrentGlCapabilities().HasExtension("GL_ARB_occlusion_query"))
        return;
    if (!LoadOcclusionQueryTable())
        return;
    g_drivers.queriesAvailable = true;
    OcclusionQueryTable& t = GetOcclusionQueryTable();
    t.glGenQueriesARB(1, &g_drivers.queryNames[0]);
    t.glGenQueriesARB(1, &g_drivers.queryNames[1]);
}

} // namespace

HeadMountedDrivers& GetHeadMountedDrivers() { return g_drivers; }

void LoadHeadTracker()
{
    g_trackerLibrary.Close();
    g_stereoLibrary.Close();
    g_trackerLibrary.Open(kTrackerLibrary);
    g_stereoLibrary.Open(kStereoLibrary);

    HeadMountedDrivers& d = g_drivers;
    Fetch(d.IWROpenTracker, g_trackerLibrary, "IWROpenTracker");
    Fetch(d.IWRCloseTracker, g_trackerLibrary, "IWRCloseTracker");
    Fetch(d.IWRZeroSet, g_trackerLibrary, "IWRZeroSet");
    Fetch(d.IWRGetTracking, g_trackerLibrary, "IWRGetTracking");
    Fetch(d.IWRSTEREO_Open, g_stereoLibrary, "IWRSTEREO_Open");
    Fetch(d.IWRSTEREO_Close, g_stereoLibrary, "IWRSTEREO_Close");
    Fetch(d.IWRSTEREO_SetStereo, g_stereoLibrary, "IWRSTEREO_SetStereo");
    Fetch(d.IWRSTEREO_WaitForAck, g_stereoLibrary, "IWRSTEREO_WaitForAck");
    Fetch(d.IWRSTEREO_SetLR, g_stereoLibrary, "IWRSTEREO_SetLR");

    d.trackerOpen = false;
    for (int attempt = 0; attempt < kTrackerOpenTries && d.IWROpenTracker; ++attempt) {
        if (d.IWROpenTracker() == 0) {
            d.trackerOpen = true;
            break;
        }
    }

    d.stereoOn = false;
    if (d.IWRSTEREO_Open) {
        d.stereoHandle = d.IWRSTEREO_Open();
        if (d.stereoHandle != kNoStereoHandle) {
            if (d.IWRSTEREO_SetStereo && d.IWRSTEREO_SetStereo(d.stereoHandle, 1) != 0) {
                d.stereoOn = true;
            } else {
                if (d.IWRSTEREO_Close)
                    d.IWRSTEREO_Close(d.stereoHandle);
                d.stereoHandle = kNoStereoHandle;
            }
        }
    } else {
        d.stereoHandle = kNoStereoHandle;
    }

    if (d.stereoOn)
        LoadQueries();
}

void UnloadHeadTracker()
{
    HeadMountedDrivers& d = g_drivers;
    if (d.stereoOn) {
        d.stereoOn = false;
        if (d.IWRSTEREO_SetStereo)
            d.IWRSTEREO_SetStereo(d.stereoHandle, 0);
        if (d.IWRSTEREO_Close)
            d.IWRSTEREO_Close(d.stereoHandle);
        d.stereoHandle = kNoStereoHandle;
    }
    if (d.trackerOpen) {
        d.trackerOpen = false;
        if (d.IWRCloseTracker)
            d.IWRCloseTracker();
    }
    g_stereoLibrary.Close();
    g_trackerLibrary.Close();
    const uint32_t queryNames[2] = {d.queryNames[0], d.queryNames[1]};
    d = HeadMountedDrivers();
    // Query names belong to the context and go with it.
    d.queryNames[0] = queryNames[0];
    d.queryNames[1] = queryNames[1];
}

bool GetHeadTracking(float& yaw, float& pitch, float& roll)
{
    yaw = pitch = roll = 0.0f;
    if (!g_drivers.trackerOpen || !g_drivers.IWRGetTracking)
        return false;
    int32_t y = 0, p = 0, r = 0;
    if (g_drivers.IWRGetTracking(&y, &p, &r) != 0)
        return false;
    yaw = static_cast<float>(y) * kTrackerUnitToRadians;
    pitch = static_cast<float>(p) * kTrackerUnitToRadians;
    roll = static_cast<float>(r) * kTrackerUnitToRadians;
    return true;
}

} // namespace Zorbel
