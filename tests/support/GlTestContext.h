#pragma once
// A window of its own with a current GL context (8 stencil bits), the buffer entry points, the
// shared unit-shape buffers and the default render state, for tests that draw without the
// frame. The projection maps one unit to one pixel, origin at the lower left.
//
// Drawing goes to an off-screen target of the test's own (colour, depth and 8 stencil bits),
// which nothing else on the X server can cover, resize or take away. Fixtures that test what
// code leaves bound to the window's own framebuffer set windowFramebuffer in their constructor:
// they draw into the window, on an X server of their own.
#include "framework/app/Display.h"
#include "framework/app/Draw.h"
#include "framework/app/GlEntryPoints.h"
#include "framework/app/GlStateStack.h"
#include "platform/AppWindow.h"
#include "platform/Gl.h"
#include "support/PixelReader.h"
#include "support/PrivateXServer.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace TestSupport {

class GlTestContext : public testing::Test {
protected:
    static constexpr int kWidth = 200;
    static constexpr int kHeight = 160;

    void SetUp() override
    {
        if (windowFramebuffer) {
            display_.emplace();
            ASSERT_TRUE(display_->Ok()) << "Xvfb did not start";
        }
        ASSERT_TRUE(Platform::StartVideo()) << Platform::VideoFailure();
        window_ = Platform::AppWindow::Create("gl test", Platform::GlFormat{false, 32, 24, 8});
        ASSERT_TRUE(window_);
        window_->MakeBorderless(0, 0, kWidth, kHeight);
        glewExperimental = GL_TRUE;
        glewInit();
        glGetError();
        if (!windowFramebuffer) {
            ASSERT_TRUE(MakeTarget()) << "no off-screen target of " << kWidth << " x " << kHeight;
        }
        ASSERT_TRUE(Zorbel::LoadBufferObjectTable());
        Zorbel::Draw::CreateBuffers();
        Zorbel::ResetGlStateStack();
        Zorbel::Display::StencilClip::Reset();
        Zorbel::GetGlStateStack().SetTexture2D(false);
        BeginFrame();
    }
    void TearDown() override
    {
        Zorbel::Draw::DeleteBuffers();
        Zorbel::ClearEntryPointTables();
        if (window_ && target_) {
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glDeleteFramebuffers(1, &target_);
            glDeleteRenderbuffers(2, targetBuffers_);
        }
        window_.reset();
        if (display_) {
            // The next connection goes to the display of the tests that follow.
            Platform::StopVideo();
            display_.reset();
        }
    }

    // Clears colour (black) and stencil and sets the pixel projection.
    void BeginFrame()
    {
        glViewport(0, 0, kWidth, kHeight);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, kWidth, 0, kHeight, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_STENCIL_TEST);
        glClearColor(0, 0, 0, 1);
        glClearStencil(0);
        glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    void Capture(const std::string& name) { pixels.Capture(name, kWidth, kHeight); }

    // Every stencil value of the drawable.
    std::vector<uint8_t> ReadStencil()
    {
        std::vector<uint8_t> values(static_cast<size_t>(kWidth) * kHeight, 0xFF);
        glFinish();
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kWidth, kHeight, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, values.data());
        return values;
    }
    bool StencilAllZero()
    {
        for (uint8_t v : ReadStencil())
            if (v != 0)
                return false;
        return true;
    }

    // A filled rectangle from client memory (independent of the shared buffers under test).
    static void FillRect(float x, float y, float w, float h, uint32_t rgb)
    {
        glColor4ub(static_cast<GLubyte>(rgb >> 16), static_cast<GLubyte>(rgb >> 8), static_cast<GLubyte>(rgb), 255);
        const GLfloat v[8] = {x, y, x + w, y, x + w, y + h, x, y + h};
        glInterleavedArrays(GL_V2F, 0, v);
        glDrawArrays(GL_QUADS, 0, 4);
    }

    // Set in a fixture's constructor: draw into the window itself, on an X server of its own.
    bool windowFramebuffer = false;
    std::unique_ptr<Platform::AppWindow> window_;
    PixelReader pixels;

private:
    bool MakeTarget()
    {
        if (!glGenFramebuffers || !glGenRenderbuffers)
            return false;
        glGenRenderbuffers(2, targetBuffers_);
        glBindRenderbuffer(GL_RENDERBUFFER, targetBuffers_[0]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kWidth, kHeight);
        glBindRenderbuffer(GL_RENDERBUFFER, targetBuffers_[1]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kWidth, kHeight);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        glGenFramebuffers(1, &target_);
        glBindFramebuffer(GL_FRAMEBUFFER, target_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, targetBuffers_[0]);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, targetBuffers_[1]);
        glDrawBuffer(GL_COLOR_ATTACHMENT0);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glGetError();
        return complete;
    }

    std::optional<OwnDisplay> display_;
    GLuint target_ = 0;
    GLuint targetBuffers_[2] = {0, 0};
};

} // namespace TestSupport
