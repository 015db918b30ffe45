// The list, the menu bar and the combo drawn in a real window under the X server and read back by
// pixels: the open title framed on three sides with the drop-down's top edge starting at the
// title's right end, the row shades of selected, current and hovered rows, and an open combo
// list drawn above a window that comes later in the tree.
// Runs alone: another window on the shared X server would take the keyboard focus mid-script.
// sanitize: serial
#include "framework/app/Display.h"
#include "framework/widgets/Combo.h"
#include "framework/widgets/Div.h"
#include "framework/widgets/List.h"
#include "framework/widgets/Menu.h"
#include "framework/widgets/PopupList.h"
#include "framework/widgets/RootWindow.h"
#include "support/GlyphCacheTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "support/InputScript.h"
#include "support/WidgetDrawing.h"

namespace {

using namespace Zorbel::Windows;
using namespace Zorbel::Windows::Controls;
using TestSupport::DriverMode;
using TestSupport::InputScript;
using TestSupport::PlaceAt;
using TestSupport::PixelReader;

constexpr uint32_t kAppend = 0xFFFFFFFFu;

struct Rect {
    float x = 0, y = 0, w = 0, h = 0;
    static Rect Of(IWindow* window)
    {
        return {window->GetPosition(0), window->GetPosition(1), window->GetSize(0), window->GetSize(1)};
    }
};

struct ListMenuDrawing : testing::Test {
    void SetUp() override
    {
        Zorbel::GlyphCacheSettings settings = TestSupport::TableSettings(fonts);
        settings.useGl = true;
        Zorbel::GlyphCache::Global().Configure(settings);
    }
    void TearDown() override { Zorbel::GlyphCache::Global().Configure(Zorbel::GlyphCacheSettings{}); }

    void TakeProjection()
    {
        frustum = Zorbel::Display::GetViewBounds(1);
        rect = Zorbel::Display::GetViewRect(1);
        scale = GetUiScale();
        distance = static_cast<float>(Zorbel::Display::GetSettings().uiPlaneDistance);
    }
    Qel::Vector2<float> ToPixel(float x, float y) const
    {
        const double n = frustum.nearPlane;
        const double ex = x * scale, ey = y * scale;
        const double ndcX = ex * 2 * n / ((frustum.right - frustum.left) * distance) -
                            (frustum.right + frustum.left) / (frustum.right - frustum.left);
        const double ndcY = ey * 2 * n / ((frustum.top - frustum.bottom) * distance) -
                            (frustum.top + frustum.bottom) / (frustum.top - frustum.bottom);
        return {static_cast<float>((ndcX * 0.5 + 0.5) * rect.width + rect.x),
                static_cast<float>((ndcY * 0.5 + 0.5) * rect.height + rect.y)};
    }
    // The mean of the three channels at a point of the interface.
    int Grey(float x, float y) const
    {
        const Qel::Vector2<float> p = ToPixel(x, y);
        uint32_t c = 0;
        EXPECT_TRUE(pixels.At(p.x, p.y, c)) << x << "," << y;
        return (int((c >> 16) & 0xFF) + int((c >> 8) & 0xFF) + int(c & 0xFF)) / 3;
    }
    // The brightest channel within r pixels of the point: finds a one-pixel line however it rounds.
    int BrightestNear(float x, float y, int r = 2) const
    {
        const Qel::Vector2<float> p = ToPixel(x, y);
        int best = 0;
        for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx) {
                uint32_t c = 0;
                if (!pixels.At(p.x + float(dx), p.y + float(dy), c))
                    continue;
                for (int shift = 0; shift < 24; shift += 8)
                    best = std::max(best, int((c >> shift) & 0xFF));
            }
        return best;
    }

    TestSupport::TestFontConfig fonts{{TestSupport::GothicFontFile()}};
    PixelReader pixels;
    Zorbel::Display::Frustum frustum;
    Zorbel::Display::ViewRect rect;
    float scale = 1, distance = 6;
};

TEST_F(ListMenuDrawing, OpenTitleIsFramedOnThreeSidesAndTheDropDownsTopEdgeStartsAtItsEnd)
{
    MenuPtr menu;
    MenuSpacerPtr spacers[2];
    Rect title, closed, drop;
    InputScript script(DriverMode::Xvfb);
    script.Run([&](RootWindow& root) {
        menu = Qel::MakeCounted<Menu>();
        menu->SetPositionSpec(0, {Unit::kAt, -0.8f});
        menu->SetPositionSpec(1, {Unit::kAt, 0.5f});
        menu->SetSizeSpec(0, {Unit::kAbsolute, 1.2f});
        // A white bar: the open title's dark fill shows against it, the closed title's does not.
        menu->SetBackgroundColour(0xFFFFFFFFu);
        static const char16_t* const kTitles[] = {u"File", u"Edit"};
        for (int i = 0; i < 2; ++i) {
            MenuPopupPtr popup = Qel::MakeCounted<MenuPopup>();
            popup->SetSizeSpec(0, {Unit::kAbsolute, 0.5f});
            popup->AddRow(u"Open", BindKey(1));
            popup->AddRow(u"Save", BindKey(2));
            spacers[i] = Qel::MakeCounted<MenuSpacer>(menu.Get(), kTitles[i], popup);
            spacers[i]->GetItem()->SetSizeSpec(0, {Unit::kAbsolute, 0.25f});
            menu->InsertChild(kAppend, WindowPtr(spacers[i].Get()));
        }
        root.InsertChild(kAppend, WindowPtr(menu.Get()));
        script.Frames(2).PointAt(spacers[0]->GetItem()).Click().PointAt(0.6f, -0.6f).Frames(3).Do([&] {
            ASSERT_TRUE(spacers[0]->IsOpen());
            title = Rect::Of(spacers[0]->GetItem());
            closed = Rect::Of(spacers[1]->GetItem());
            drop = Rect::Of(spacers[0]->GetPopup());
            TakeProjection();
        });
        script.CapturePixels(&pixels, "widgets-menu-open-title");
    });
    ASSERT_GT(pixels.width, 0);
    ASSERT_GT(title.w, 0.1f);
    ASSERT_NEAR(drop.y + drop.h, title.y, 1e-4f) << "the drop-down hangs from the title";
    // Filled: dark over the white bar; the closed title shows the bar.
    const float midY = title.y + title.h / 2;
    const int fill = Grey(title.x + title.w * 0.8f, midY);
    EXPECT_LT(fill, 100) << "the open title's fill";
    EXPECT_GT(Grey(closed.x + closed.w * 0.8f, closed.y + closed.h / 2), 200) << "the closed title";
    // Framed on the left, top and right; the bottom stays open over the drop-down.
    const auto line = [&](float x, float y) { return BrightestNear(x, y) > fill + 60; };
    EXPECT_TRUE(line(title.x, midY)) << "left edge";
    EXPECT_TRUE(line(title.x + title.w, midY)) << "right edge";
    EXPECT_TRUE(line(title.x + title.w * 0.8f, title.y + title.h)) << "top edge";
    // The gap: no line under the title, the drop-down's top edge from the title's end on.
    const float top = drop.y + drop.h;
    EXPECT_FALSE(line(title.x + title.w * 0.6f, top)) << "in the gap under the title";
    EXPECT_FALSE(line(title.x + title.w - 0.03f, top)) << "in the gap, near the title's end";
    EXPECT_TRUE(line(title.x + title.w + 0.03f, top)) << "the top edge after the title's end";
    EXPECT_TRUE(line(drop.x + drop.w - 0.03f, top)) << "the top edge near the drop-down's end";
    EXPECT_TRUE(line(drop.x, drop.y + drop.h / 2)) << "the drop-down's left edge";
    EXPECT_TRUE(line(drop.x + drop.w, drop.y + drop.h / 2)) << "the drop-down's right edge";
}

TEST_F(ListMenuDrawing, RowsShadeSelectedCurrentAndHoveredRows)
{
    ListPtr list;
    Rect rows[6];
    InputScript script(DriverMode::Xvfb);
    script.Run([&](RootWindow& root) {
        list = Qel::MakeCounted<List>(List::kAutoColumn | List::kNoHeader | List::kSelectable);
        PlaceAt(&root, list, -0.5f, -0.4f, 0.8f, 0.8f);
        for (int i = 0; i < 6; ++i)
            list->AddRow(u"row", BindKey(static_cast<uint32_t>(i)));
        script.Frames(1).Do([&] {
            list->RowAt(1)->SetSelected(true, true);
            list->SetCurrentRow(list->RowAt(3), true);
            root.focus = list.Get();
        });
        script.PointAt(list->RowAt(5)).Frames(3).Do([&] {
            for (uint32_t i = 0; i < 6; ++i)
                rows[i] = Rect::Of(list->RowAt(i));
            TakeProjection();
        });
        script.CapturePixels(&pixels, "widgets-list-rows");
    });
    ASSERT_GT(pixels.width, 0);
    ASSERT_GT(rows[0].h, 0.0f);
    // Away from the labels at the rows' left.
    const auto shade = [&](int i) { return Grey(rows[i].x + rows[i].w * 0.7f, rows[i].y + rows[i].h / 2); };
    const int plain = shade(0), selected = shade(1), current = shade(3), hovered = shade(5);
    EXPECT_NEAR(shade(2), plain, 3) << "two plain rows alike";
    EXPECT_GT(hovered, plain + 8) << "hovered";
    EXPECT_GT(current, hovered + 20) << "current";
    EXPECT_GT(selected, current + 8) << "selected";
}

TEST_F(ListMenuDrawing, OpenComboListIsDrawnAboveLaterWindows)
{
    ComboPtr combo;
    Div* cover = nullptr;
    Rect list, coverRect;
    InputScript script(DriverMode::Xvfb);
    script.Run([&](RootWindow& root) {
        combo = Qel::MakeCounted<Combo>();
        combo->SetPositionSpec(0, {Unit::kAt, -0.3f});
        combo->SetPositionSpec(1, {Unit::kAt, 0.3f});
        combo->SetSizeSpec(0, {Unit::kAbsolute, 0.4f});
        root.InsertChild(kAppend, WindowPtr(combo.Get()));
        combo->AddItem(u"Low", BindKey(0));
        combo->AddItem(u"Medium", BindKey(1));
        combo->AddItem(u"High", BindKey(2));
        // An opaque white window after the combo in the tree, where the list drops down.
        cover = PlaceAt(&root, Qel::MakeCounted<Div>(0u), -0.5f, -0.2f, 0.8f, 0.5f);
        cover->SetStyleBits(Style::kDrawsItself, true);
        cover->SetLookFlags(Div::kBackground);
        cover->SetBackgroundColour(0xFFFFFFFFu);
        script.Frames(2).PointAt(combo->GetCaption()).Click().PointAt(0.6f, -0.6f).Frames(3).Do([&] {
            ASSERT_TRUE(combo->IsOpen());
            list = Rect::Of(combo->GetList());
            coverRect = Rect::Of(cover);
            TakeProjection();
        });
        script.CapturePixels(&pixels, "widgets-combo-open-list");
    });
    ASSERT_GT(pixels.width, 0);
    ASSERT_GT(list.h, 0.0f);
    // Where the list overlaps the white window, the list's dark background is on top.
    const float x = list.x + list.w * 0.8f;
    const float y = std::max(list.y, coverRect.y) + 0.02f;
    ASSERT_LT(y, std::min(list.y + list.h, coverRect.y + coverRect.h)) << "list and window overlap";
    EXPECT_LT(Grey(x, y), 100) << "the list over the window";
    EXPECT_GT(Grey(coverRect.x + 0.02f, coverRect.y + 0.02f), 200) << "the window beside the list";
}

} // namespace
