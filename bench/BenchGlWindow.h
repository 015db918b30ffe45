#pragma once
// The window the GL benchmarks draw into: borderless, of a fixed size, its context current with
// the entry points and the shared draw buffers loaded.
#include "framework/app/Display.h"
#include "framework/app/Draw.h"
#include "framework/app/GlEntryPoints.h"
#include "framework/app/GlStateStack.h"
#include "framework/widgets/RootWindow.h"
#include "platform/AppWindow.h"
#include "platform/Gl.h"

#include <cstdint>
#include <memory>

namespace Bench {

// The window and its current context with the GL entry points, nothing shared loaded yet (for a
// benchmark that keeps the shared names of whoever ran before). Null without a display.
inline std::unique_ptr<Platform::AppWindow> OpenGlBenchContext(int width, int height, const char* title = "bench")
{
    if (!Platform::StartVideo())
        return nullptr;
    std::unique_ptr<Platform::AppWindow> window =
        Platform::AppWindow::Create(title, Platform::GlFormat{false, 32, 24, 8});
    if (!window)
        return nullptr;
    window->MakeBorderless(0, 0, width, height);
    glewExperimental = GL_TRUE;
    glewInit();
    glGetError();
    return window;
}

// Null without a display (the caller skips its benchmark).
inline std::unique_ptr<Platform::AppWindow> OpenGlBenchWindow(int width, int height)
{
    std::unique_ptr<Platform::AppWindow> window = OpenGlBenchContext(width, height);
    if (!window)
        return nullptr;
    Zorbel::LoadBufferObjectTable();
    Zorbel::Draw::CreateBuffers();
    return window;
}

// The interface plane seen straight ahead, the view 2 units wide as the roots assume.
inline void SetUiProjection(int width, int height)
{
    const float td = Zorbel::Windows::GetUiScale();
    const float aspect = static_cast<float>(height) / width;
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-td, td, -td * aspect, td * aspect, 0.1, 100.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// Opens the window on first use (it stays for the program's life), makes it current with a fresh
// GL state stack and stencil clip, and sets the interface projection. False without a display.
inline bool BeginUiBench(std::unique_ptr<Platform::AppWindow>& window, int width, int height)
{
    if (!window) {
        window = OpenGlBenchWindow(width, height);
        if (!window)
            return false;
    }
    window->MakeCurrent();
    Zorbel::ResetGlStateStack();
    Zorbel::Display::StencilClip::Reset();
    SetUiProjection(width, height);
    return true;
}

// One quad of colour c (0xAARRGGBB) over w's rectangle, through the shared unit square.
inline void DrawFlatQuad(Zorbel::Windows::IWindow* w, uint32_t c)
{
    glColor4ub(static_cast<GLubyte>(c >> 16), static_cast<GLubyte>(c >> 8), static_cast<GLubyte>(c),
               static_cast<GLubyte>(c >> 24));
    glPushMatrix();
    glTranslatef(w->GetPosition(0), w->GetPosition(1), 0.0f);
    glScalef(w->GetSize(0), w->GetSize(1), 1.0f);
    Zorbel::Draw::DrawBuffer(Zorbel::Draw::UnitSquareBuffer, GL_QUADS, 4);
    glPopMatrix();
}

} // namespace Bench
