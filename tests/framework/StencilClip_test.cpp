// Nested stencil clipping, read back from the window: clip shapes are rectangles drawn from
// client memory, children fill the whole window.
#include "framework/app/Display.h"
#include "framework/app/Draw.h"
#include "support/GlTestContext.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

namespace Clip = Zorbel::Display::StencilClip;

constexpr uint32_t kBlack = 0x000000, kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF;

struct Shape {
    float x, y, w, h;
};

class StencilClipTest : public TestSupport::GlTestContext {
protected:
    void TearDown() override
    {
        EXPECT_EQ(Clip::GetLevel(), 0u);
        TestSupport::GlTestContext::TearDown();
    }
    // What the toolkit's drawing traversal does for a window that clips its children.
    void ClipWindow(const Shape& s, const std::function<void()>& children)
    {
        Clip::BeginMask(true);
        FillRect(s.x, s.y, s.w, s.h, 0xFFFFFF);
        Clip::EndMask();
        Clip::Push();
        children();
        Clip::Pop();
    }
    static std::function<void()> FillWindow(uint32_t rgb)
    {
        return [rgb] { FillRect(0, 0, kWidth, kHeight, rgb); };
    }
    bool Is(float x, float y, uint32_t rgb) { return pixels.Is(x, y, rgb); }
};

} // namespace

// The second sibling's children draw only inside its own shape, also where they sit inside a
// parent (whose level is left with a full-window quad rather than a clear), and also when that
// quad cannot come from the shared unit-square buffer.
TEST_F(StencilClipTest, SiblingsClipTheirOwnChildrenOnly)
{
    struct Case {
        const char* name;
        bool insideParent;
        bool withoutUnitSquare;
    };
    const Case cases[] = {{"top level", false, false}, {"inside a parent", true, false},
                          {"inside a parent without the unit square", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t saved = Zorbel::Draw::UnitSquareBuffer;
        if (c.withoutUnitSquare)
            Zorbel::Draw::UnitSquareBuffer = 0;
        BeginFrame();
        auto siblings = [&] {
            ClipWindow({20, 20, 60, 60}, FillWindow(kRed));
            ClipWindow({50, 50, 60, 60}, FillWindow(kGreen));
        };
        if (c.insideParent)
            ClipWindow({10, 10, 180, 140}, siblings);
        else
            siblings();
        Capture(std::string("Siblings-") + (c.insideParent ? "parent" : "top") + (c.withoutUnitSquare ? "-nosquare" : ""));
        const bool stencilClear = StencilAllZero();
        Zorbel::Draw::UnitSquareBuffer = saved;
        EXPECT_TRUE(Is(30, 30, kRed)) << "only the first shape";
        EXPECT_TRUE(Is(60, 60, kGreen)) << "both shapes";
        EXPECT_TRUE(Is(100, 100, kGreen)) << "only the second shape";
        EXPECT_TRUE(Is(150, 30, kBlack)) << "neither";
        EXPECT_TRUE(Is(5, 5, kBlack)) << "outside everything";
        EXPECT_TRUE(stencilClear);
    }
}

TEST_F(StencilClipTest, ThreeLevelsDrawOnlyWhereAllShapesOverlap)
{
    ClipWindow({10, 10, 120, 100}, [&] {
        ClipWindow({60, 20, 120, 100}, [&] {
            ClipWindow({30, 60, 100, 80}, FillWindow(kRed));
            // Back at level 2 after the inner window: its own later children see both outer shapes.
            FillRect(0, 0, 30, 30, kBlue);
            FillRect(100, 0, 30, 30, kBlue);
        });
    });
    Capture("ThreeLevels");
    EXPECT_TRUE(Is(90, 80, kRed)) << "all three";
    EXPECT_TRUE(Is(100, 50, kBlack)) << "first and second only";
    EXPECT_TRUE(Is(40, 40, kBlack)) << "first only";
    EXPECT_TRUE(Is(150, 50, kBlack)) << "second only";
    EXPECT_TRUE(Is(90, 130, kBlack)) << "third only";
    EXPECT_TRUE(Is(110, 25, kBlue)) << "level 2 drawing inside the first two";
    EXPECT_TRUE(Is(20, 20, kBlack)) << "level 2 drawing outside the second";
    EXPECT_TRUE(StencilAllZero());
}

// Past the last stencil bit a level adds nothing: deeper windows are clipped by the outer levels,
// and leaving them neither clears nor disturbs the outer bits.
TEST_F(StencilClipTest, NestingDeeperThanTheStencilBitsClipsByTheOuterLevels)
{
    Clip::SetAvailableBits(2);
    ClipWindow({10, 10, 120, 100}, [&] {
        ClipWindow({60, 20, 120, 100}, [&] {
            ClipWindow({100, 60, 80, 80}, [&] {
                ClipWindow({0, 0, 20, 20}, FillWindow(kRed));
                FillRect(60, 80, 10, 10, kGreen);
            });
            FillRect(70, 30, 10, 10, kBlue);
        });
    });
    Capture("DeeperThanBits");
    EXPECT_TRUE(Is(90, 50, kRed)) << "inside the first two levels";
    EXPECT_TRUE(Is(40, 40, kBlack)) << "first level only";
    EXPECT_TRUE(Is(150, 50, kBlack)) << "second level only";
    EXPECT_TRUE(Is(65, 85, kGreen)) << "level 3 drawing inside the outer two";
    EXPECT_TRUE(Is(75, 35, kBlue)) << "level 2 drawing after the deep levels";
    EXPECT_TRUE(StencilAllZero());
}
