#pragma once
// The window the GL benchmarks draw into: borderless, of a fixed size, its context current with
// the entry points and the shared draw buffers loaded.
#include "framework/app/Draw.h"
#include "framework/app/GlEntryPoints.h"
#include "platform/AppWindow.h"
#include "platform/Gl.h"

#include <memory>

namespace Bench {

// Null without a display (the caller skips its benchmark).
inline std::unique_ptr<Platform::AppWindow> OpenGlBenchWindow(int width, int height)
{
    if (!Platform::StartVideo())
        return nullptr;
    std::unique_ptr<Platform::AppWindow> window =
        Platform::AppWindow::Create("bench", Platform::GlFormat{false, 32, 24, 8});
    if (!window)
        return nullptr;
    window->MakeBorderless(0, 0, width, height);
    glewExperimental = GL_TRUE;
    glewInit();
    glGetError();
    Zorbel::LoadBufferObjectTable();
    Zorbel::Draw::CreateBuffers();
    return window;
}

} // namespace Bench
