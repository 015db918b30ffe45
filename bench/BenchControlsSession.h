#pragma once
// The GL set-up that benchmarks of stock controls share: in the benchmark's own window, the
// shared unit shapes, the skin texture and the glyph cache's pages with the pinned test font.
#include "BenchGlWindow.h"
#include "framework/app/Display.h"
#include "framework/app/Draw.h"
#include "framework/app/GlEntryPoints.h"
#include "framework/app/GlStateStack.h"
#include "framework/app/GlyphCache.h"
#include "framework/app/Skin.h"
#include "platform/AppWindow.h"
#include "support/GlyphCacheTesting.h"

#include <memory>

namespace Bench {

// Everything GL that one benchmark run needs in its window's context (other benchmarks keep
// their own window, and GL names are per context): the shared unit shapes, the skin texture and
// the glyph cache's pages. The shared names of whoever ran before are put back afterwards.
class ControlsSession {
public:
    ControlsSession(std::unique_ptr<Platform::AppWindow>& window, TestSupport::TestFontConfig& fonts,
                    const char* title, int width, int height)
        : window_(window), fonts_(fonts), title_(title), width_(width), height_(height)
    {
    }

    bool Open()
    {
        if (!window_) {
            window_ = OpenGlBenchContext(width_, height_, title_);
            if (!window_)
                return false;
        }
        window_->MakeCurrent();
        Zorbel::LoadBufferObjectTable();
        saved_[0] = Zorbel::Draw::UnitSquareBuffer;
        saved_[1] = Zorbel::Draw::UnitHLineBuffer;
        saved_[2] = Zorbel::Draw::UnitVLineBuffer;
        saved_[3] = Zorbel::Draw::OpenFrameY0Buffer;
        saved_[4] = Zorbel::Draw::OpenFrameY1Buffer;
        SetShared({0, 0, 0, 0, 0});
        Zorbel::Draw::CreateBuffers();
        Zorbel::Skin::Load();
        Zorbel::GlyphCacheSettings settings = TestSupport::TableSettings(fonts_);
        settings.useGl = true;
        Zorbel::GlyphCache::Global().Configure(settings);
        Zorbel::GlyphCache::Global().Start();
        Zorbel::ResetGlStateStack();
        Zorbel::Display::StencilClip::Reset();
        SetUiProjection(width_, height_);
        open_ = true;
        return true;
    }
    ~ControlsSession()
    {
        if (!open_)
            return;
        window_->MakeCurrent();
        Zorbel::GlyphCache::Global().Stop();
        Zorbel::GlyphCache::Global().Configure(Zorbel::GlyphCacheSettings{});
        Zorbel::Skin::Delete();
        Zorbel::Draw::DeleteBuffers();
        SetShared({saved_[0], saved_[1], saved_[2], saved_[3], saved_[4]});
    }

private:
    struct Names {
        uint32_t n[5];
    };
    static void SetShared(Names names)
    {
        Zorbel::Draw::UnitSquareBuffer = names.n[0];
        Zorbel::Draw::UnitHLineBuffer = names.n[1];
        Zorbel::Draw::UnitVLineBuffer = names.n[2];
        Zorbel::Draw::OpenFrameY0Buffer = names.n[3];
        Zorbel::Draw::OpenFrameY1Buffer = names.n[4];
    }
    std::unique_ptr<Platform::AppWindow>& window_;
    TestSupport::TestFontConfig& fonts_;
    const char* title_;
    int width_;
    int height_;
    uint32_t saved_[5] = {};
    bool open_ = false;
};

} // namespace Bench
