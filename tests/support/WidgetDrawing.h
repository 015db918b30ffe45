#pragma once
// Helpers for widget tests drawn in a real window under the X server: where interface points land
// among the window's pixels, placing a window at absolute coordinates, and a fixture whose glyph
// cache draws the pinned test font through GL textures.
#include "framework/app/Display.h"
#include "framework/app/GlyphCache.h"
#include "framework/widgets/RootWindow.h"
#include "support/GlyphCacheTesting.h"
#include "support/TestFonts.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace TestSupport {

// How interface points land in the window, taken while the window is there.
struct ScreenProjection {
    Zorbel::Display::Frustum f;
    Zorbel::Display::ViewRect rect;
    float td = 1, d = 6;

    void Take()
    {
        f = Zorbel::Display::GetViewBounds(1);
        rect = Zorbel::Display::GetViewRect(1);
        td = Zorbel::Windows::GetUiScale();
        d = static_cast<float>(Zorbel::Display::GetSettings().uiPlaneDistance);
    }
    Qel::Vector2<float> ToPixel(float x, float y) const
    {
        // At the plane's distance the frustum's near rectangle scales by d / n.
        const double n = f.nearPlane;
        const double ex = x * td, ey = y * td;
        const double ndcX = ex * 2 * n / ((f.right - f.left) * d) - (f.right + f.left) / (f.right - f.left);
        const double ndcY = ey * 2 * n / ((f.top - f.bottom) * d) - (f.top + f.bottom) / (f.top - f.bottom);
        return {static_cast<float>((ndcX * 0.5 + 0.5) * rect.width + rect.x),
                static_cast<float>((ndcY * 0.5 + 0.5) * rect.height + rect.y)};
    }
};

// Puts w at (x, y) with an absolute size, appended as parent's last child.
template <typename T>
T* PlaceAt(Zorbel::Windows::IWindow* parent, Qel::IntrusivePtr<T> w, float x, float y, float width, float height)
{
    namespace Unit = Zorbel::Windows::Unit;
    w->SetPositionSpec(0, {Unit::kAt, x});
    w->SetPositionSpec(1, {Unit::kAt, y});
    w->SetSizeSpec(0, {Unit::kAbsolute, width});
    w->SetSizeSpec(1, {Unit::kAbsolute, height});
    parent->InsertChild(0xFFFFFFFFu, w);
    return w.Get();
}

// A drawing test whose text goes through the glyph cache's GL pages on the pinned test font; the
// cache is left unconfigured again afterwards.
struct GlyphDrawingTest : testing::Test {
    void SetUp() override
    {
        Zorbel::GlyphCacheSettings settings = TableSettings(fonts);
        settings.useGl = true;
        Zorbel::GlyphCache::Global().Configure(settings);
    }
    void TearDown() override { Zorbel::GlyphCache::Global().Configure(Zorbel::GlyphCacheSettings{}); }

    TestFontConfig fonts{{GothicFontFile()}};
};

} // namespace TestSupport
