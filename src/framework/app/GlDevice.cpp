#include "framework/app/GlDevice.h"

#include "base/BaseServices.h"
#include "framework/app/Application.h"
#include "framework/app/Display.h"
#include "framework/app/Draw.h"
#include "framework/app/DroppedFiles.h"
#include "framework/app/FrameSeams.h"
#include "framework/app/FrameTimer.h"
#include "framework/app/GlEntryPoints.h"
#include "framework/app/GlStateStack.h"
#include "framework/app/GlUploads.h"
#include "framework/app/GlyphCache.h"
#include "framework/app/HeadMountedDrivers.h"
#include "framework/app/SceneSnapshot.h"
#include "framework/app/StatusCounters.h"
#include "framework/app/TextureDeletion.h"
#include "framework/app/BaseHooks.h"
#include "framework/app/Camera.h"
#include "framework/app/FileDialog.h"
#include "framework/app/Input.h"
#include "framework/app/Skin.h"
#include "framework/app/StereoCursor.h"
#include "framework/widgets/RootWindow.h"
#include "platform/Gl.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <thread>

namespace Zorbel::GlDevice {

namespace {

struct Device {
    std::unique_ptr<Platform::AppWindow> window;
    int formatTry = 0;
    Platform::GlFormatReport report;
    uint32_t screenWidth = 0;
    uint32_t screenHeight = 0;
    uint32_t displayMode = 0;
    bool dispatchStarted = false;
    bool initialised = false; // the application's initialise callback ran
    // OSTREL_SLOW_FRAME_MS: every due frame lasts at least this long (0: as long as it takes).
    uint32_t slowFrameMs = 0;
    CreateFailure failure = CreateFailure::None;

    // A window still here at exit belongs to a run that ended abnormally (exit() from a library,
    // a lost display): destroying it would make X calls, which can wait for ever on a dead
    // connection. The process is ending; leave it to the system.
    ~Device() { (void)window.release(); }
};

Device g_device;
std::function<bool(int, const Platform::GlFormat&)> g_formatFilter;

std::string TitleUtf8()
{
    const char16_t* title = Application::GetState().title;
    Qel::String<char> utf8;
    if (title)
        Qel::Utf16ToUtf8(utf8, Qel::ConstString<char16_t>(title));
    return std::string(utf8.CStr(), utf8.Length());
}

// The chain of formats; each try creates the window anew, because the X server fixes a window's
// visual when the window is created.
bool CreateContext()
{
    TraceStep("enable views");
    const std::string title = TitleUtf8();
    for (int attempt = 1; attempt <= kFormatTries; ++attempt) {
        const Platform::GlFormat format = FormatForTry(attempt);
        if (g_formatFilter && !g_formatFilter(attempt, format))
            continue;
        g_device.window = Platform::AppWindow::Create(title, format);
        if (g_device.window) {
            g_device.formatTry = attempt;
            break;
        }
    }
    TraceStep("choose pixel format");
    if (!g_device.window)
        return false;
    g_device.report = g_device.window->Report();
    g_device.displayMode = 0;
    Platform::GetScreenSize(g_device.screenWidth, g_device.screenHeight);
    TraceStep("reset display settings");
    Display::ResetSettings();
    TraceStep("default render state");
    ResetGlStateStack();
    return true;
}

// How long OSTREL_SLOW_FRAME_MS makes every frame last at least: tests make frames slow on purpose,
// as a software renderer on a busy machine makes them, to show that no press, release or key is
// lost however long a frame takes. Anything but a plain number up to a minute is ignored.
uint32_t ReadSlowFrameMs()
{
    const char* text = std::getenv("OSTREL_SLOW_FRAME_MS");
    if (!text)
        return 0;
    uint32_t ms = 0;
    const char* end = text + std::strlen(text);
    const auto [at, error] = std::from_chars(text, end, ms);
    if (error != std::errc() || at != end || ms > 60000)
        return 0;
    return ms;
}

// Whether the frame must keep running at full rate although no event came: something animates
// on its own, input is held down (camera navigation and drags read it every frame, keys
// repeat), other threads work for the main thread or it still has their work to show (queued
// notices, the rebuild and the file operations on the background thread, finished blocks of a
// picture that the frames upload a few at a time, glyphs being
// rasterised or text set in this update whose glyphs the next one asks for), or the head-mounted display tracks the head and flips eyes every frame.
bool HasWorkInHand()
{
    if (GetFrameState().animating)
        return true;
    const InputSample& input = GetFrameState().input;
    if (input.buttons != 0)
        return true;
    const uint8_t* keys = input.Keys();
    for (uint32_t k = 0; k < InputSample::kKeyCount; ++k)
        if (keys[k] & InputSample::kDown)
            return true;
    if (g_device.displayMode != 0 || GetHeadMountedDrivers().trackerOpen)
        return true;
    if (Qel::ProcedureQueue* queue = Qel::GetMainQueue(); queue && !queue->IsIdle())
        return true;
    if (Qel::ProcedureQueue* queue = Qel::GetBackgroundQueue(); queue && !queue->IsIdle())
        return true;
    if (Ostrel::Projects::Detail::HasWaitingUploads() || Input::HasHeldOverInput())
        return true;
    GlyphCache& glyphs = GlyphCache::Global();
    return glyphs.QueuedRequests() != 0 || glyphs.HasWaitingSlots();
}

// What a frame shows that an update can change without any input: the camera (F11 still held
// from before a rest, a layout that moves the view), the view's placement and the pointer's
// shape (a drag that ends under a still pointer). A change is activity like an event: the scene
// is drawn afresh, and the frames after it show whatever follows from it.
struct Looks {
    float position[3] = {0, 0, 0};
    float view[16] = {};
    Display::ViewSettings viewSettings;
    Display::ViewRect viewRect;
    double fieldOfView = 0;
    uint32_t cursor = 0;

    static Looks Now()
    {
        Looks looks;
        const Camera::State& camera = Camera::GetState();
        std::copy(std::begin(camera.position), std::end(camera.position), looks.position);
        std::copy(std::begin(camera.view), std::end(camera.view), looks.view);
        const Display::Settings& settings = Display::GetSettings();
        looks.viewSettings = settings.views[0];
        looks.viewRect = settings.rects[0];
        looks.fieldOfView = settings.fieldOfView;
        looks.cursor = GetFrameState().requestedCursor;
        return looks;
    }

    // Values are compared bit for bit: a camera that went NaN stays NaN, and with == it would
    // count as a change on every frame and keep the loop from resting.
    static bool Same(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }
    static bool Same(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }
    template <size_t N>
    static bool Same(const float (&a)[N], const float (&b)[N])
    {
        return std::equal(std::begin(a), std::end(a), std::begin(b), [](float x, float y) { return Same(x, y); });
    }

    bool operator==(const Looks& o) const
    {
        const Display::ViewSettings& a = viewSettings;
        const Display::ViewSettings& b = o.viewSettings;
        const Display::ViewRect& r = viewRect;
        const Display::ViewRect& q = o.viewRect;
        return Same(position, o.position) && Same(view, o.view) && a.fit == b.fit && Same(a.offsetX, b.offsetX) &&
               Same(a.offsetY, b.offsetY) && Same(a.halfExtent, b.halfExtent) && Same(a.scaleX, b.scaleX) &&
               Same(a.scaleY, b.scaleY) && r.x == q.x && r.y == q.y && r.width == q.width && r.height == q.height &&
               Same(fieldOfView, o.fieldOfView) && cursor == o.cursor;
    }
};

Looks g_looks; // after the last due frame

} // namespace

Platform::GlFormat FormatForTry(int tryNumber)
{
    // colour, depth for each try; the first four ask for stereo.
    static const int kColour[kFormatTries] = {32, 24, 24, 24, 32, 24, 24, 24};
    static const int kDepth[kFormatTries] = {32, 32, 24, 16, 32, 32, 24, 16};
    Platform::GlFormat format;
    const int i = tryNumber < 1 ? 0 : (tryNumber > kFormatTries ? kFormatTries - 1 : tryNumber - 1);
    format.stereo = i < 4;
    format.colourBits = kColour[i];
    format.depthBits = kDepth[i];
    format.stencilBits = 8;
    return format;
}

bool Create()
{
    g_device.failure = CreateFailure::None;
    TraceStep("create context");
    if (!CreateContext()) {
        g_device.failure = CreateFailure::NoContext;
        return false;
    }
    TraceStep("glew");
    glewExperimental = GL_TRUE;
    glewInit();
    glGetError(); // GLEW can leave an error behind on compatibility contexts
    TraceStep("load buffer objects");
    LoadBufferObjectTable();
    InstallGlBufferDeleter(GetBufferObjectTable().glDeleteBuffersARB);
    TraceStep("load framebuffers");
    LoadFramebufferTable();
    TraceStep("create shared buffers");
    Draw::CreateBuffers();
    TraceStep("load head tracker");
    LoadHeadTracker();
    TraceStep("start frame timer");
    FrameTimer::Start();
    g_device.slowFrameMs = ReadSlowFrameMs();
    TraceStep("load skin");
    Skin::Load();
    TraceStep("reset frame state");
    GetFrameState() = FrameState();
    GetFrameState().cameraNavigation = true;
    Camera::Reset();
    StereoCursor::Reset();
    TraceStep("start glyph cache");
    GlyphCache::Global().Start();
    TraceStep("display setup");
    Display::Setup();
    TraceStep("create overlay root");
    Windows::CreateOverlayRoot();
    TraceStep("start dispatch threads");
    g_device.dispatchStarted = StartDispatch();
    if (!g_device.dispatchStarted) {
        // Loading, saving and exporting all run there: without it the program cannot work.
        g_device.failure = CreateFailure::NoBackgroundThread;
        return false;
    }
    TraceStep("on initialise");
    g_device.initialised = true;
    if (Application::Callbacks& callbacks = Application::GetCallbacks(); callbacks.onInitialize)
        callbacks.onInitialize();
    return true;
}

void Destroy()
{
    TraceStep("on finalise");
    // Only an application that was initialised is finalised.
    if (g_device.initialised) {
        if (Application::Callbacks& callbacks = Application::GetCallbacks(); callbacks.onFinalize)
            callbacks.onFinalize();
        g_device.initialised = false;
    }
    TraceStep("stop dispatch threads");
    if (g_device.dispatchStarted) {
        StopDispatch();
        g_device.dispatchStarted = false;
    }
    TraceStep("release roots");
    Windows::ReleaseRoots();
    // The requests' callbacks may hold windows, whose release lets go of GL names.
    TraceStep("release file dialog requests");
    ReleaseFileDialogQueues();
    TraceStep("stop glyph cache");
    GlyphCache::Global().Stop();
    TraceStep("delete cursor and skin");
    StereoCursor::DeleteQuad();
    Skin::Delete();
    TraceStep("stop frame timer");
    FrameTimer::Stop();
    TraceStep("unload head tracker");
    UnloadHeadTracker();
    TraceStep("delete queued objects");
    if (g_device.window) {
        DeleteQueuedGlBuffers();
        DeleteQueuedTextures();
    }
    TraceStep("delete shared buffers");
    Draw::DeleteBuffers();
    if (g_device.window)
        SceneSnapshot::Release();
    g_device.screenWidth = g_device.screenHeight = 0;
    g_device.displayMode = 0;
    TraceStep("delete context");
    InstallGlBufferDeleter(nullptr);
    ClearEntryPointTables();
    if (g_device.window)
        g_device.window->DeleteContext();
}

void UpdateHalf()
{
    FrameSeams& seams = GetFrameSeams();
    FrameState& state = GetFrameState();
    Application::Callbacks& callbacks = Application::GetCallbacks();
    TraceStep("reset cursor");
    state.requestedCursor = 0;
    state.animating = false;
    TraceStep("input consumed");
    state.inputConsumed = Input::IsImeComposing();
    TraceStep("poll input");
    Input::Poll();
    TraceStep("navigate camera");
    if (state.cameraNavigation)
        Camera::Navigate();
    RunStep("pre-update", callbacks.preUpdate);
    RunStep("update stereo cursor", seams.updateStereoCursor);
    TraceStep("refresh glyph pages");
    GlyphCache::Global().Update();
    RunStep("update", callbacks.update);
    TraceStep("update roots");
    Windows::UpdateRoots();
    RunStep("post-update", callbacks.postUpdate);
    TraceStep("layout roots");
    Windows::LayoutRoots();
    TraceStep("rebuild cursor quad");
    StereoCursor::RefreshQuad();
    TraceStep("drain main queue");
    DrainMainQueue();
    TraceStep("delete queued objects");
    DeleteQueuedGlBuffers();
    DeleteQueuedTextures();
    TraceStep("drop files while captured");
    if (Input::IsCaptured())
        DroppedFiles::Clear();
}

bool Frame()
{
    const auto start = std::chrono::steady_clock::now();
    const bool due = FrameTimer::Poll();
    if (due) {
        UpdateHalf();
        const Looks looks = Looks::Now();
        if (HasWorkInHand() || !(looks == g_looks))
            FrameTimer::NoteActivity();
        g_looks = looks;
    }
    if (StatusCounters* counters = GetStatusCounters())
        counters->CountPass(FrameTimer::GetFrameClock());
    // A resting loop draws only for the interface (a caret's blink, the slow beat): nothing that
    // moves the scene has happened, so it need not be drawn again.
    const bool resting = FrameTimer::IsResting();
    Display::Present(resting);
    // A scene drawn coarser while the frames were busy is drawn whole by the first resting pass,
    // which then comes at the next slot rather than at the next beat.
    if (Display::DrewSceneCoarser())
        FrameTimer::WantFrameAt(FrameTimer::GetFrameClock());
    if (!resting)
        Ostrel::Projects::Detail::NoteSceneDrawn();
    else
        Ostrel::Projects::Detail::NoteRestingFrame();
    // After the drawing, so that the events that come meanwhile wait as they would behind a
    // drawing that takes this long.
    if (due && g_device.slowFrameMs != 0)
        std::this_thread::sleep_until(start + std::chrono::milliseconds(g_device.slowFrameMs));
    return due;
}

CreateFailure GetCreateFailure() { return g_device.failure; }

Platform::AppWindow* GetWindow() { return g_device.window.get(); }
int GetFormatTry() { return g_device.formatTry; }
Platform::GlFormatReport GetFormatReport() { return g_device.report; }
bool IsCreated() { return g_device.window != nullptr; }

void GetScreenSize(uint32_t& width, uint32_t& height)
{
    width = g_device.screenWidth;
    height = g_device.screenHeight;
}

uint32_t GetDisplayMode() { return g_device.displayMode; }
void SetDisplayMode(uint32_t mode) { g_device.displayMode = mode; }

void SetFormatFilter(std::function<bool(int, const Platform::GlFormat&)> filter)
{
    g_formatFilter = std::move(filter);
}

// Releases the window itself; called by the window's destruction after Destroy.
void ReleaseWindow()
{
    g_device.window.reset();
    g_device.formatTry = 0;
    g_device.report = Platform::GlFormatReport();
}

} // namespace Zorbel::GlDevice
