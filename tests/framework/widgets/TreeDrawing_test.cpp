// The tree view in a real window under the X server, read back by pixels: an expanded folder
// whose rows are selected, current, hovered, cut (drawn at half alpha) and copied (tinted); a
// scrolled tree whose rows stay inside its viewport; and a drop-down tree drawn above a window
// that was added after it.
// Runs alone: another window on the shared X server would take the pointer mid-script.
// sanitize: serial
#include "framework/widgets/PopupTree.h"
#include "framework/widgets/RootWindow.h"
#include "framework/widgets/Text.h"
#include "framework/widgets/Tree.h"
#include "support/GlyphCacheTesting.h"
#include "support/Utf16Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "support/InputScript.h"
#include "support/WidgetDrawing.h"

namespace {

using namespace Zorbel::Windows;
using namespace Zorbel::Windows::Controls;
using TestSupport::DriverMode;
using TestSupport::InputScript;
using TestSupport::PixelReader;
namespace K = Zorbel::Keys;

constexpr uint32_t kAppend = 0xFFFFFFFFu;
constexpr uint8_t kSpace = 0x20;
// Rows wide enough to leave a stretch of bare row background right of their labels.
constexpr float kRowWidth = 0.4f;

template <typename T>
T* Place(IWindow* parent, Qel::IntrusivePtr<T> w, float x, float y, float width, float height)
{
    T* placed = TestSupport::PlaceAt(parent, std::move(w), x, y, width, height);
    placed->SetOwnStateBits(State::kOwnActive, true);
    return placed;
}

TreeItemPtr Item(const char* name)
{
    TreeItemPtr item = Qel::MakeCounted<TreeItem>();
    item->SetLabel(TestSupport::Utf16(name).c_str());
    item->SetSizeSpec(0, {Unit::kAbsolute, kRowWidth});
    return item;
}

// A point on a row's bare background, right of its icon and label.
struct Spot {
    float x = 0, y = 0;
    void Take(IWindow* row)
    {
        x = row->GetPosition(0) + row->GetSize(0) - 0.03f;
        y = row->GetPosition(1) + row->GetSize(1) / 2;
    }
};

struct TreeDrawing : TestSupport::GlyphDrawingTest {
    uint32_t At(const PixelReader& pixels, float x, float y) const
    {
        const Qel::Vector2<float> p = projection.ToPixel(x, y);
        uint32_t c = 0;
        EXPECT_TRUE(pixels.At(p.x, p.y, c)) << x << "," << y;
        return c;
    }
    uint32_t At(const PixelReader& pixels, const Spot& s) const { return At(pixels, s.x, s.y); }
    static int Channel(uint32_t c, int shift) { return int((c >> shift) & 0xFF); }
    static int Red(uint32_t c) { return Channel(c, 16); }
    static int Blue(uint32_t c) { return Channel(c, 0); }
    static int Grey(uint32_t c) { return (Channel(c, 0) + Channel(c, 8) + Channel(c, 16)) / 3; }
    static std::string Hex(std::initializer_list<uint32_t> colours)
    {
        std::string out;
        char buffer[8];
        for (uint32_t c : colours) {
            std::snprintf(buffer, sizeof buffer, "%06x", c);
            out += (out.empty() ? "" : " ") + std::string(buffer);
        }
        return out;
    }

    PixelReader rows, popup;
    TestSupport::ScreenProjection projection;
};

TEST_F(TreeDrawing, RowStatesScrolledRowsAndAPopupAboveOtherWindows)
{
    TreePtr tree, scrolled;
    PopupTreePtr drop;
    Spot plain, selected, current, hovered, cut, copied, bare;
    float scrolledEdges[4] = {}; // x, bottom, top of the scrolled tree, and its middle y
    float popupSpot[2] = {};
    bool popupFocused = false;
    const auto row = [&](uint32_t i) { return tree->GetRows()[i]; };
    InputScript script(DriverMode::Xvfb);
    script.Run([&](RootWindow& root) {
        Zorbel::GetFrameState().cameraNavigation = false;
        tree = Qel::MakeCounted<Tree>(Tree::kMultiSelect);
        Place(&root, tree, -0.9f, -0.5f, 0.6f, 1.0f);
        TreeFolderPtr folder = Qel::MakeCounted<TreeFolder>();
        folder->SetLabel(u"Footages");
        tree->AddChild(kAppend, folder);
        static const char* const names[] = {"plain", "selected", "current", "hovered", "cut", "copied"};
        for (const char* name : names)
            folder->AddChild(kAppend, Item(name));
        folder->Expand();

        // Every row of this tree is selected, so each draws a light background; the tree is
        // scrolled to the middle of a content far taller than itself.
        scrolled = Qel::MakeCounted<Tree>(Tree::kOwnScroll);
        Place(&root, scrolled, 0.2f, -0.2f, 0.5f, 0.3f);
        for (int i = 0; i < 40; ++i) {
            TreeItemPtr row = Item(("s" + std::to_string(i)).c_str());
            scrolled->AddChild(kAppend, row);
            row->SetSelected(true, true);
        }

        script.Frames(2).Do([&] { scrolled->ScrollTo(0.6f); });
        // A click selects "selected"; Ctrl+click on "current" adds it and Space takes it out of
        // the selection again, leaving it current; the pointer then rests on "hovered".
        script.PointAt(row(2)).Click().Frames(1);
        script.PointAt(row(3)).KeyDown(K::kLeftControl).Click().KeyUp(K::kLeftControl).Frames(1);
        script.Key(kSpace).Frames(1);
        script.PointAt(row(4)).Frames(2).Do([&] {
            // The marks that Cut and Copy leave on the rows they name.
            row(5)->SetSelected(true, true);
            row(6)->SetSelected(true, true);
            row(5)->SetOwnStateBits(State::kOwnGhosted, true);
            row(6)->SetOwnStateBits(State::kOwnHighlighted, true);
        });
        script.Frames(2).Do([&] {
            projection.Take();
            plain.Take(row(1));
            selected.Take(row(2));
            current.Take(row(3));
            hovered.Take(row(4));
            cut.Take(row(5));
            copied.Take(row(6));
            bare = {tree->GetPosition(0) + tree->GetSize(0) - 0.05f, hovered.y};
            scrolledEdges[0] = scrolled->GetPosition(0) + 0.25f;
            scrolledEdges[1] = scrolled->GetPosition(1);
            scrolledEdges[2] = scrolled->GetPosition(1) + scrolled->GetSize(1);
            scrolledEdges[3] = scrolled->GetPosition(1) + scrolled->GetSize(1) / 2;
        });
        script.CapturePixels(&rows, "widgets-tree-rows");

        // The drop-down: shown under a window added first, while a red panel added after it
        // covers the same place.
        script.Do([&] {
            Div* owner = Place(&root, Qel::MakeCounted<Div>(0u), -0.2f, 0.3f, 0.1f, 0.1f);
            drop = Qel::MakeCounted<PopupTree>();
            for (const char* name : {"Composite 1", "Composite 2", "Composite 3"})
                drop->AddChild(kAppend, Item(name));
            drop->SetPositionSpec(0, {Unit::kAt, -0.2f});
            drop->SetPositionSpec(1, {Unit::kAt, 0.3f});
            Div* red = Place(&root, Qel::MakeCounted<Div>(0u), -0.25f, 0.25f, 0.6f, 0.3f);
            red->SetStyleBits(Style::kDrawsItself, true);
            red->SetLookFlags(Div::kBackground);
            red->SetBackgroundColour(0xFFC00000u);
            owner->InsertChild(kAppend, drop);
        });
        script.Frames(3).Do([&] {
            popupFocused = root.focus == drop.Get();
            popupSpot[0] = drop->GetPosition(0) + drop->GetSize(0) - 0.02f;
            popupSpot[1] = drop->GetPosition(1) + drop->GetSize(1) / 2;
        });
        script.CapturePixels(&popup, "widgets-tree-popup");
    });

    ASSERT_GT(rows.width, 0);
    // Each row colour is white at some alpha over the tree's background, so a row lifts the
    // background in proportion to its alpha: selected 0xA0, current 0x78, hovered 0x20, none on
    // a plain row; cut halves a selected row's alpha; copied tints it towards blue.
    const uint32_t base = At(rows, bare);
    const uint32_t p = At(rows, plain), s = At(rows, selected), c = At(rows, current), h = At(rows, hovered);
    const uint32_t x = At(rows, cut), y = At(rows, copied);
    const auto lift = [&](uint32_t colour) { return double(Grey(colour) - Grey(base)); };
    const std::string seen = Hex({base, p, s, c, h, x, y});
    ASSERT_GT(lift(s), 30.0) << seen;
    EXPECT_LT(std::abs(lift(p)), 3.0) << seen;
    EXPECT_NEAR(lift(c) / lift(s), 0x78 / double(0xA0), 0.1) << seen;
    EXPECT_NEAR(lift(h) / lift(s), 0x20 / double(0xA0), 0.1) << seen;
    EXPECT_NEAR(lift(x) / lift(s), 0.5, 0.1) << seen;
    EXPECT_LT(std::abs(Blue(y) - Blue(s)), 6) << seen;
    EXPECT_GT(Blue(y) - Red(y), 8) << seen;
    EXPECT_LT(std::abs(Blue(s) - Red(s)), 4) << seen;

    // The scrolled tree: selected rows fill it, and none shows above or below it.
    const uint32_t inside = At(rows, scrolledEdges[0], scrolledEdges[3]);
    const uint32_t above = At(rows, scrolledEdges[0], scrolledEdges[2] + 0.03f);
    const uint32_t below = At(rows, scrolledEdges[0], scrolledEdges[1] - 0.03f);
    const uint32_t clear = At(rows, -0.97f, 0.0f);
    EXPECT_GT(Grey(inside), Grey(clear) + 20) << std::hex << inside << " " << clear;
    EXPECT_LT(std::abs(Grey(above) - Grey(clear)), 4) << std::hex << above << " " << clear;
    EXPECT_LT(std::abs(Grey(below) - Grey(clear)), 4) << std::hex << below << " " << clear;

    // The drop-down has the focus and stands above the red panel added after its owner.
    ASSERT_GT(popup.width, 0);
    EXPECT_TRUE(popupFocused);
    const uint32_t over = At(popup, popupSpot[0], popupSpot[1]);
    const uint32_t red = At(popup, 0.3f, 0.5f);
    EXPECT_GT(Red(red), 0xA0) << std::hex << red;
    EXPECT_LT(Red(over), 0x70) << std::hex << over;
    // The tree that lost the focus to it shows its selected row at alpha 128 instead of 0xA0.
    const double unfocused = double(Grey(At(popup, selected)) - Grey(At(popup, bare)));
    EXPECT_NEAR(unfocused / lift(s), 128 / double(0xA0), 0.1) << std::hex << At(popup, selected);
}

} // namespace
