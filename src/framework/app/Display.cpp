#include "framework/app/Display.h"

#include "framework/app/Application.h"
#include "framework/app/FrameSeams.h"
#include "framework/app/GlDevice.h"
#include "platform/Gl.h"

namespace Zorbel::Display {

void ApplyDefaultRenderState()
{
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_DEPTH_TEST);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glAlphaFunc(GL_NOTEQUAL, 0.0f);
    glDepthFunc(GL_LESS);
}

void RenderViews(uint32_t eye)
{
    Application::Callbacks& callbacks = Application::GetCallbacks();
    Platform::AppWindow* window = GlDevice::GetWindow();
    if (callbacks.renderBegin)
        callbacks.renderBegin(eye);
    glDisable(GL_STENCIL_TEST);
    int width = 1, height = 1;
    if (window)
        window->GetDrawableSize(width, height);
    glViewport(0, 0, width < 1 ? 1 : width, height < 1 ? 1 : height);
    if (callbacks.renderView0)
        callbacks.renderView0();
    if (callbacks.renderView1)
        callbacks.renderView1();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    if (callbacks.afterViews)
        callbacks.afterViews();
}

void Present()
{
    Platform::AppWindow* window = GlDevice::GetWindow();
    if (!window)
        return;
    if (FrameSeams& seams = GetFrameSeams(); seams.presentViews) {
        seams.presentViews();
        return;
    }
    RenderViews(1);
    window->SwapBuffers();
}

} // namespace Zorbel::Display
