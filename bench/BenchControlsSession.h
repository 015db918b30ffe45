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
#include "framework/widgets/RootWindow.h"
#include "platform/AppWindow.h"
#include "support/GlyphCacheTesting.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

namespace Bench {

// Everything GL that one benchmark run needs in its window's context (each benchmark keeps a
// window of its own, named by its title, for all its runs; GL names are per context): the shared
// unit shapes, the skin texture and the glyph cache's pages with the pinned test font. The shared
// names of whoever ran before are put back afterwards.
class ControlsSession {
public:
    ControlsSession(const char* title, int width, int height)
        : window_(WindowFor(title)), fonts_(Fonts()), title_(title), width_(width), height_(height)
    {
    }

    // Open, or the benchmark skipped for want of a display.
    bool OpenOrSkip(benchmark::State& state)
    {
        if (Open())
            return true;
        state.SkipWithError("no display");
        return false;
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
    static std::unique_ptr<Platform::AppWindow>& WindowFor(const char* title)
    {
        static std::map<std::string, std::unique_ptr<Platform::AppWindow>> windows;
        return windows[title];
    }
    static TestSupport::TestFontConfig& Fonts()
    {
        static TestSupport::TestFontConfig fonts{{TestSupport::GothicFontFile()}};
        return fonts;
    }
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

// One frame of the interface: the root's update, layout and render into a cleared view.
inline void UiFrame(Zorbel::Windows::RootWindow& root)
{
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    root.Update();
    root.Layout();
    root.Render();
}

// Frames until every glyph is on its page and the fades have settled; false when they never do.
inline bool SettleUi(Zorbel::Windows::RootWindow& root)
{
    Zorbel::GlyphCache& cache = Zorbel::GlyphCache::Global();
    for (int i = 0; i < 2000; ++i) {
        UiFrame(root);
        cache.Update();
        glFinish();
        if (i >= 60 && TestSupport::AllPresent(cache) && cache.QueuedRequests() == 0)
            return true;
    }
    return false;
}

// SettleUi, or the benchmark skipped when the glyphs never arrive.
inline bool SettleOrSkip(benchmark::State& state, Zorbel::Windows::RootWindow& root)
{
    if (SettleUi(root))
        return true;
    state.SkipWithError("the glyphs never arrived");
    return false;
}

} // namespace Bench
