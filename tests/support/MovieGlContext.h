#pragma once
// A GL context for a movie export's frames in a main window's headless run.
#include <memory>

#include "framework/app/Draw.h"
#include "framework/app/GlEntryPoints.h"
#include "framework/app/GlStateStack.h"
#include "platform/AppWindow.h"
#include "platform/Gl.h"

namespace TestSupport {

// A window of its own with a current GL context for the movie's frames, which the main window's
// headless run does not have; the run records the GL state calls, which the export's frames get
// back while they render.
class MovieGlContext {
public:
    MovieGlContext()
    {
        if (!Platform::StartVideo())
            return;
        window_ = Platform::AppWindow::Create("movie export test", Platform::GlFormat{false, 32, 24, 8});
        if (!window_)
            return;
        window_->MakeBorderless(0, 0, 64, 36);
        glewExperimental = GL_TRUE;
        glewInit();
        glGetError();
        ready_ = Zorbel::LoadBufferObjectTable() && Zorbel::LoadFramebufferTable();
        Zorbel::Draw::CreateBuffers();
        Zorbel::ResetGlStateStack();
    }
    ~MovieGlContext()
    {
        if (!window_)
            return;
        Zorbel::Draw::DeleteBuffers();
        Zorbel::ClearEntryPointTables();
        window_.reset();
    }
    bool Ready() const { return ready_; }

    // Runs fn with the real GL state calls in place of the run's recorder.
    template <typename F>
    static void WithOpenGl(F fn)
    {
        const Zorbel::GlStateCalls recorded = Zorbel::GetGlStateCalls();
        Zorbel::GetGlStateCalls() = Zorbel::GlStateCalls::OpenGl();
        fn();
        Zorbel::GetGlStateCalls() = recorded;
    }

private:
    std::unique_ptr<Platform::AppWindow> window_;
    bool ready_ = false;
};

} // namespace TestSupport
