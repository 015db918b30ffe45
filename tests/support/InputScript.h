#pragma once
// The scripted input driver: a test writes what a user does (point at a window, press, click,
// double click, drag, keys, chords, typing, wheel, dropped files, n frames) and the driver turns
// each step into SDL events made by the input injector, which pass through the input layer as
// real ones do. Frames run on the frame clock, stepped 16 ms at a time by a manual clock.
//
// Two modes run the same script:
//   Headless  no window and no GL: each event goes straight to the input layer's OnMessage as
//             the window procedure would pass it; the mouse counts as captured; the pointer is
//             placed through the stereo cursor's point (every frame, where the last pointing
//             step put it); frames run the update half of the
//             frame (GlDevice::UpdateHalf) without presenting, GL state calls going to the
//             render-state stack's call recorder.
//   Xvfb      the test application's real loop: events go into SDL's queue, frames render; the
//             pointer is put on the target's pixel (an absolute move, as a tablet or xdotool
//             puts it), again until the target is hovered; pixels and the stencil
//             can be read back after a frame's drawing.
//
// Timing is the same in both: the script runs in the application's update callback, and events
// sent there are seen by the next frame's poll. A step that sends events uses one frame; Do
// runs code between frames and uses none; Frames(n) lets n frames pass.
#include "base/BaseServices.h"
#include "framework/app/Camera.h"
#include "framework/app/Display.h"
#include "framework/app/DroppedFiles.h"
#include "framework/app/FrameSeams.h"
#include "framework/app/FrameTimer.h"
#include "framework/app/GlDevice.h"
#include "framework/app/Input.h"
#include "framework/app/StereoCursor.h"
#include "framework/widgets/RootWindow.h"
#include "platform/AppWindow.h"
#include "platform/Clock.h"
#include "support/GlCallRecorder.h"
#include "support/PixelReader.h"
#include "support/TestApplication.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "support/InputInjector.h"

namespace TestSupport {

enum class DriverMode { Headless, Xvfb };

inline const char* DriverModeName(DriverMode mode) { return mode == DriverMode::Headless ? "Headless" : "Xvfb"; }

class InputScript {
public:
    using IWindow = Zorbel::Windows::IWindow;
    using RootWindow = Zorbel::Windows::RootWindow;

    static constexpr uint32_t kFrameMs = 16;
    static constexpr int kPointFrameLimit = 150;

    explicit InputScript(DriverMode mode) : mode_(mode), injector_(InjectMode::Sdl) {}

    DriverMode Mode() const { return mode_; }

    // --- Steps ----------------------------------------------------------------------------------
    // The pointer to the centre of a window (as laid out when the step runs).
    InputScript& PointAt(IWindow* window)
    {
        Step s(Step::Point);
        s.target = Zorbel::Windows::WindowPtr(window);
        steps_.push_back(s);
        return *this;
    }
    // The pointer to the centre of the window that find gives when the step runs (a popup that
    // an earlier step opens).
    InputScript& PointAt(std::function<IWindow*()> find)
    {
        Step s(Step::Point);
        s.find = std::move(find);
        steps_.push_back(s);
        return *this;
    }
    // The same, done once the hovered window is that window or one inside it (a panel whose
    // children cover it).
    InputScript& PointInto(IWindow* window)
    {
        PointAt(window);
        steps_.back().inside = true;
        return *this;
    }
    // The pointer to a point in interface units.
    InputScript& PointAt(float x, float y)
    {
        Step s(Step::Point);
        s.x = x;
        s.y = y;
        steps_.push_back(s);
        return *this;
    }
    InputScript& Press(int button = 0) { return Events([button](InputInjector& in) { in.Button(button, true); }); }
    InputScript& Release(int button = 0) { return Events([button](InputInjector& in) { in.Button(button, false); }); }
    InputScript& Click(int button = 0) { return Press(button).Release(button); }
    // Two clicks whose presses are `apart` frames apart (a double click below 20).
    InputScript& DoubleClick(int button = 0, int apart = 4) { return Click(button).Frames(apart - 2).Click(button); }
    InputScript& Drag(IWindow* from, IWindow* to, int button = 0)
    {
        return PointAt(from).Press(button).PointAt(to).Release(button);
    }
    InputScript& KeyDown(uint8_t vk) { return Events([vk](InputInjector& in) { in.KeyDown(vk); }); }
    InputScript& KeyUp(uint8_t vk) { return Events([vk](InputInjector& in) { in.KeyUp(vk); }); }
    InputScript& Key(uint8_t vk) { return KeyDown(vk).KeyUp(vk); }
    // The system's auto-repeat of a held key.
    InputScript& KeyRepeat(uint8_t vk) { return Events([vk](InputInjector& in) { in.KeyRepeat(vk); }); }
    // Modifiers down, the key pressed and let go, the modifiers up, one frame each.
    InputScript& Chord(std::initializer_list<uint8_t> modifiers, uint8_t vk)
    {
        std::vector<uint8_t> mods(modifiers);
        Events([mods](InputInjector& in) {
            for (uint8_t m : mods)
                in.KeyDown(m);
        });
        Key(vk);
        return Events([mods](InputInjector& in) {
            for (auto it = mods.rbegin(); it != mods.rend(); ++it)
                in.KeyUp(*it);
        });
    }
    // Any events of the injector in one frame (a key with typed text, several buttons).
    InputScript& Send(std::function<void(InputInjector&)> emit) { return Events(std::move(emit)); }
    InputScript& Type(const std::string& utf8) { return Events([utf8](InputInjector& in) { in.Type(utf8); }); }
    InputScript& Wheel(int notches) { return Events([notches](InputInjector& in) { in.Wheel(notches); }); }
    InputScript& DropFiles(const std::vector<std::string>& paths)
    {
        return Events([paths](InputInjector& in) { in.DropFiles(paths); });
    }
    // Xvfb: the window takes files dropped on it (the application state's flag, read when the
    // window is made). Call before Run.
    InputScript& AcceptDroppedFiles()
    {
        acceptDroppedFiles_ = true;
        return *this;
    }
    // Makes the application root with make instead of a plain toolkit root (the program's own
    // main window). Call before Run.
    InputScript& WithRoot(std::function<Zorbel::Windows::RootPtr()> make)
    {
        makeRoot_ = std::move(make);
        return *this;
    }
    // Milliseconds the manual clock moves per frame (kFrameMs unless set). Call before Run.
    InputScript& FrameStep(uint32_t ms)
    {
        frameMs_ = ms;
        return *this;
    }
    InputScript& Frames(int n)
    {
        Step s(Step::Wait);
        s.frames = n;
        steps_.push_back(s);
        return *this;
    }
    // Runs code between two frames (checks, changes to the tree).
    InputScript& Do(std::function<void()> fn)
    {
        Step s(Step::Do);
        s.fn = std::move(fn);
        steps_.push_back(s);
        return *this;
    }
    // Xvfb: reads the colour buffer (and the stencil into `stencil` when given) after the next
    // frame's drawing. Headless: nothing.
    InputScript& CapturePixels(PixelReader* reader, const std::string& name, std::vector<uint8_t>* stencil = nullptr)
    {
        Step s(Step::Capture);
        s.reader = reader;
        s.name = name;
        s.stencil = stencil;
        steps_.push_back(s);
        return *this;
    }

    // --- Running ----------------------------------------------------------------------------------
    // Makes the application root, lets setUp build the tree under it and runs the script. The
    // roots are released again before Run returns.
    void Run(const std::function<void(RootWindow&)>& setUp)
    {
        current_ = this;
        if (mode_ == DriverMode::Headless)
            RunHeadless(setUp);
        else
            RunXvfb(setUp);
        current_ = nullptr;
    }

    int FramesRun() const { return frames_; }
    bool Finished() const { return index_ >= steps_.size(); }

private:
    struct Step {
        enum Kind { Events, Point, Wait, Do, Capture };
        explicit Step(Kind k) : kind(k) {}
        Kind kind;
        std::function<void(InputInjector&)> emit;
        Zorbel::Windows::WindowPtr target;
        std::function<IWindow*()> find;
        float x = 0, y = 0;
        int frames = 0;
        std::function<void()> fn;
        PixelReader* reader = nullptr;
        std::vector<uint8_t>* stencil = nullptr;
        std::string name;
        bool started = false;
        int remaining = 0;
        bool captured = false;
        bool inside = false;
    };

    InputScript& Events(std::function<void(InputInjector&)> emit)
    {
        Step s(Step::Events);
        s.emit = std::move(emit);
        steps_.push_back(s);
        return *this;
    }

    static Zorbel::Windows::RootWindow* AppRoot() { return Zorbel::Windows::GetApplicationRoot().Get(); }
    Zorbel::Windows::RootPtr MakeRoot() const
    {
        return makeRoot_ ? makeRoot_() : Zorbel::Windows::RootPtr(Qel::MakeCounted<RootWindow>());
    }

    void TargetPoint(const Step& s, float& x, float& y) const
    {
        x = s.x;
        y = s.y;
        if (IWindow* w = s.target.Get()) {
            x = w->GetPosition(0) + w->GetSize(0) / 2;
            y = w->GetPosition(1) + w->GetSize(1) / 2;
        }
    }

    // The stereo cursor at an interface point (camera space: x right, y up, d in front).
    static void PlaceCursor(float x, float y)
    {
        const Zorbel::Camera::State& camera = Zorbel::Camera::GetState();
        const float td = Zorbel::Windows::GetUiScale();
        const float d = static_cast<float>(Zorbel::Display::GetSettings().uiPlaneDistance);
        const float local[3] = {x * td, y * td, -d};
        Zorbel::StereoCursor::State& cursor = Zorbel::StereoCursor::GetState();
        for (int j = 0; j < 3; ++j)
            cursor.position[j] = camera.position[j] + local[0] * camera.world[j] + local[1] * camera.world[4 + j] +
                                 local[2] * camera.world[8 + j];
        cursor.syncedCaptureCount = Zorbel::Input::GetCaptureCount();
    }

    // True when the pointing step is over.
    bool Point(Step& s)
    {
        if (s.find && !s.target)
            s.target = Zorbel::Windows::WindowPtr(s.find());
        float x, y;
        TargetPoint(s, x, y);
        if (mode_ == DriverMode::Headless) {
            // Placed at the next frame's cursor step, where motion sent now would move it.
            if (s.started)
                return true;
            s.started = true;
            pendingPoint_[0] = x;
            pendingPoint_[1] = y;
            hasPendingPoint_ = true;
            return false;
        }
        RootWindow* root = AppRoot();
        if (!root)
            return true;
        // Beyond the view the pointer leaves the client area and the input layer gives the mouse
        // back, so a script that aims there loses the capture instead of reaching anything.
        const float left = root->GetPosition(0), bottom = root->GetPosition(1);
        const float right = left + root->GetSize(0), top = bottom + root->GetSize(1);
        if (!s.started && right > left && (x < left || y < bottom || x > right || y > top)) {
            ADD_FAILURE() << "the pointer cannot reach " << x << "," << y << ": the window shows " << left << ".."
                          << right << " by " << bottom << ".." << top;
            return true;
        }
        s.started = true;
        const float td = Zorbel::Windows::GetUiScale();
        const float d = static_cast<float>(Zorbel::Display::GetSettings().uiPlaneDistance);
        const Qel::Vector2<float> pixel = Zorbel::Display::WindowToUiPlane(1.0f, 1.0f, d);
        // Where the cursor is now (the root reads it after this callback), and how many pixels
        // from the target.
        float pointer[2];
        Zorbel::Windows::GetCursorPointer(pointer);
        const float ex = (x - pointer[0]) * td / pixel.x;
        const float ey = (y - pointer[1]) * td / pixel.y;
        // A window of the overlay is hovered in the overlay root.
        RootWindow* targetRoot = s.target && s.target->GetRoot() ? s.target->GetRoot() : root;
        bool hovered = s.target ? targetRoot->hover == s.target.Get() : false;
        for (IWindow* w = targetRoot->hover; s.inside && w && !hovered; w = w->GetParent())
            hovered = w == s.target.Get();
        const bool close = std::fabs(ex) < 0.75f && std::fabs(ey) < 0.75f;
        if ((s.target && hovered && close) || (!s.target && close) || ++s.frames > kPointFrameLimit) {
            EXPECT_LE(s.frames, kPointFrameLimit) << "the pointer never reached its target: at " << root->pointer[0]
                                                  << "," << root->pointer[1] << " for " << x << "," << y
                                                  << ", captured " << Zorbel::Input::IsCaptured();
            return true;
        }
        int dx = static_cast<int>(std::lround(ex)), dy = static_cast<int>(std::lround(ey));
        if (dx == 0 && dy == 0)
            dx = ex > 0 ? 1 : -1;
        injector_.MoveTo(injector_.X() + dx, injector_.Y() + dy);
        return false;
    }

    // One update callback: runs steps until one needs a frame.
    void OnFrame()
    {
        ++frames_;
        if (mode_ == DriverMode::Xvfb && !ready_) {
            if (Zorbel::Input::IsCaptured() && Zorbel::Input::IsKeyboardEnabled()) {
                ready_ = true;
            } else {
                const Zorbel::Display::ViewRect client = Zorbel::Display::GetClientSize();
                injector_.FocusGained();
                injector_.MoveTo(client.width / 2, client.height / 2);
                return;
            }
        }
        // Another window on the same X server can take the keyboard focus, and with it the
        // captured mouse and every held key and button (tests driving this mode run alone).
        if (mode_ == DriverMode::Xvfb && !inputLost_ &&
            (!Zorbel::Input::IsCaptured() || !Zorbel::Input::IsKeyboardEnabled())) {
            inputLost_ = true;
            ADD_FAILURE() << "the window lost the keyboard focus or the captured mouse at frame " << frames_
                          << ": is another window open on the same X server?";
        }
        while (index_ < steps_.size()) {
            Step& s = steps_[index_];
            switch (s.kind) {
            case Step::Do:
                s.fn();
                ++index_;
                continue;
            case Step::Events:
                s.emit(injector_);
                ++index_;
                return;
            case Step::Wait:
                if (!s.started) {
                    s.remaining = s.frames;
                    s.started = true;
                }
                if (s.remaining > 0) {
                    --s.remaining;
                    return;
                }
                ++index_;
                continue;
            case Step::Point:
                if (Point(s)) {
                    ++index_;
                    continue;
                }
                return;
            case Step::Capture:
                if (mode_ == DriverMode::Headless || s.captured) {
                    ++index_;
                    continue;
                }
                pendingCapture_ = &s;
                return;
            }
        }
        finished_ = true;
        if (mode_ == DriverMode::Xvfb)
            Zorbel::Application::PostQuitRequest();
    }

    static bool AfterViews()
    {
        InputScript* self = current_;
        if (!self || !self->pendingCapture_)
            return true;
        Step& s = *self->pendingCapture_;
        const Zorbel::Display::ViewRect client = Zorbel::Display::GetClientSize();
        if (s.reader)
            s.reader->Capture(s.name, client.width, client.height);
        if (s.stencil) {
            s.stencil->assign(static_cast<size_t>(client.width) * client.height, 0xFF);
            glFinish();
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadBuffer(GL_BACK);
            glReadPixels(0, 0, client.width, client.height, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, s.stencil->data());
        }
        s.captured = true;
        self->pendingCapture_ = nullptr;
        return true;
    }

    // The frame's cursor step in headless mode: the stereo cursor's own, then a placement the
    // script asked for.
    static void HeadlessCursorStep()
    {
        Zorbel::StereoCursor::Update();
        InputScript* self = current_;
        // The pointer stays where the script put it, as a pointer left alone does.
        if (self && self->hasPendingPoint_)
            PlaceCursor(self->pendingPoint_[0], self->pendingPoint_[1]);
    }

    void RunHeadless(const std::function<void(RootWindow&)>& setUp)
    {
        TestApp app;
        Platform::ManualClock clock(1000);
        Platform::SetClock(&clock);
        GlCallRecorder recorder;
        injector_.sink = [](SDL_Event& e) {
            Platform::WindowEvent event;
            event.nativeType = e.type;
            event.native = &e;
            if (e.type == SDL_DROPFILE) {
                // The window procedure's part: the path joins the dropped-file list.
                if (e.drop.file) {
                    Qel::String<char16_t> path;
                    Qel::Utf8ToUtf16(path, Qel::ConstString<char>(e.drop.file));
                    Zorbel::DroppedFiles::Append(path);
                    SDL_free(e.drop.file);
                }
                return;
            }
            if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
                event.kind = Platform::WindowEventKind::FocusGained;
            if (Zorbel::GetFrameSeams().inputOnMessage)
                Zorbel::GetFrameSeams().inputOnMessage(event);
        };
        Zorbel::Display::ResetSettings();
        Zorbel::FrameTimer::Start();
        Zorbel::GetFrameState() = Zorbel::FrameState();
        Zorbel::GetFrameState().cameraNavigation = true;
        Zorbel::Camera::Reset();
        Zorbel::StereoCursor::Reset();
        Zorbel::Input::Start();
        Zorbel::Input::SetHeadlessCapture(true);
        auto savedCursorStep = Zorbel::GetFrameSeams().updateStereoCursor;
        Zorbel::GetFrameSeams().updateStereoCursor = &InputScript::HeadlessCursorStep;
        Zorbel::TraceStep("create overlay root");
        Zorbel::Windows::CreateOverlayRoot();
        Zorbel::Windows::GetApplicationRoot() = MakeRoot();
        setUp(*AppRoot());
        app.onUpdate = [this](int) { OnFrame(); };
        for (int guard = 0; !finished_ && guard < 400; ++guard) {
            clock.Advance(frameMs_);
            if (Zorbel::FrameTimer::Poll())
                Zorbel::GlDevice::UpdateHalf();
        }
        EXPECT_TRUE(finished_) << "the script did not finish";
        Zorbel::TraceStep("release roots");
        Zorbel::Windows::ReleaseRoots();
        Zorbel::GetFrameSeams().updateStereoCursor = savedCursorStep;
        Zorbel::Input::SetHeadlessCapture(false);
        Zorbel::Input::Shutdown();
        Zorbel::FrameTimer::Stop();
        Platform::SetClock(nullptr);
    }

    void RunXvfb(const std::function<void(RootWindow&)>& setUp)
    {
        TestApp app;
        Zorbel::Application::GetState().acceptDroppedFiles = acceptDroppedFiles_;
        Platform::ManualClock clock(1000);
        Platform::SetClock(&clock);
        app.onInit = [&] {
            Zorbel::Windows::GetApplicationRoot() = MakeRoot();
            setUp(*AppRoot());
            clock.Advance(kFrameMs);
        };
        app.onUpdate = [&](int) {
            clock.Advance(frameMs_);
            // The script moves the clock itself, a slot per frame: to the loop it is an
            // animation, which runs at full rate however long it goes without input.
            Zorbel::GetFrameState().animating = true;
            OnFrame();
        };
        Zorbel::Application::GetCallbacks().afterViews = &InputScript::AfterViews;
        EXPECT_EQ(Zorbel::Application::Run(), 0);
        EXPECT_TRUE(finished_) << "the script did not finish";
        Platform::SetClock(nullptr);
    }

    DriverMode mode_;
    InputInjector injector_;
    std::vector<Step> steps_;
    size_t index_ = 0;
    int frames_ = 0;
    bool ready_ = false;
    bool inputLost_ = false;
    bool finished_ = false;
    Step* pendingCapture_ = nullptr;
    float pendingPoint_[2] = {0, 0};
    bool hasPendingPoint_ = false;
    bool acceptDroppedFiles_ = false;
    uint32_t frameMs_ = kFrameMs;
    std::function<Zorbel::Windows::RootPtr()> makeRoot_;
    static inline InputScript* current_ = nullptr;
};

} // namespace TestSupport
