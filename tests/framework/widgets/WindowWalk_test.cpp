// Window trees as deep as the explorer makes them for folders nested to the project's limit: the
// frame's update passes, hover, layout (whose sizes that fit their content ask down the whole
// chain), removal and destruction reach every level without running the stack out, also under
// the address sanitizer's larger frames. Their drawing: WindowWalkDrawing_test.cpp.
// sanitize: address
#include "base/Limits.h"
#include "framework/widgets/RootWindow.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/InputScript.h"

namespace {

using namespace Zorbel::Windows;
using TestSupport::DriverMode;
using TestSupport::InputScript;

constexpr uint32_t kAppend = 0xFFFFFFFFu;
// The explorer's tree spends two nested windows on a folder (its row and the content that holds
// its members); one more level for the tree itself.
constexpr uint32_t kDepth = 2 * Qel::kMaxFolderDepth + 1;

// What every level of a chain saw.
struct Counts {
    uint32_t updates = 0, postUpdates = 0, layouts = 0, geometries = 0, draws = 0, destroyed = 0;
    void Update(IWindow*) { ++updates; }
    void PostUpdate(IWindow*) { ++postUpdates; }
    void Layout(IWindow*) { ++layouts; }
    void Geometry(IWindow*) { ++geometries; }
    void Drawn(IWindow*) { ++draws; }
};

// A level without padding, so that the innermost window keeps its size however deep it lies.
class Level : public IWindow {
public:
    explicit Level(Counts* counts) : counts_(counts)
    {
        events.update.Connect(counts, &Counts::Update);
        events.postUpdate.Connect(counts, &Counts::PostUpdate);
        events.layout.Connect(counts, &Counts::Layout);
        events.geometry.Connect(counts, &Counts::Geometry);
        events.draw.Connect(counts, &Counts::Drawn);
    }
    ~Level() override { ++counts_->destroyed; }
    float GetPadding(uint32_t) override { return 0.0f; }
    float GetSpacing(uint32_t) override { return 0.0f; }

private:
    Counts* counts_;
};

// A chain of kDepth levels under parent. Every level but the last fits its content, so the
// outermost size asks for the whole chain; the last has a fixed size and receives the pointer.
IWindow* AddChain(IWindow* parent, Counts* counts, WindowPtr* top)
{
    IWindow* at = parent;
    for (uint32_t i = 0; i < kDepth; ++i) {
        const WindowPtr level(Qel::MakeCounted<Level>(counts).Get());
        const bool last = i + 1 == kDepth;
        for (uint32_t axis = 0; axis < 2; ++axis)
            level->SetSizeSpec(axis, last ? LayoutSpec{Unit::kAbsolute, 0.4f} : LayoutSpec{Unit::kFit, 0.0f});
        if (last)
            level->SetStateBits(State::kReceivesPointer, true);
        EXPECT_TRUE(at->InsertChild(kAppend, level));
        if (i == 0)
            *top = level;
        at = level.Get();
    }
    return at;
}

TEST(DeepWindowTree, NestedToTheFolderLimitRunsFramesAndGoesAway)
{
    constexpr uint32_t kFrames = 3;
    Counts removed, kept;
    IWindow* hovered = nullptr;
    IWindow* innermost = nullptr;
    float innermostSize[2] = {0, 0};
    uint32_t removedAfterLayout = 0;
    uint32_t updatesBefore = 0, postUpdatesBefore = 0;
    {
        InputScript script(DriverMode::Headless);
        script.Run([&](RootWindow& root) {
            WindowPtr top, keptTop;
            IWindow* removedInnermost = AddChain(&root, &removed, &top);
            innermost = AddChain(&root, &kept, &keptTop);
            IWindow* removedTop = top.Get();
            script.Do([&] {
                updatesBefore = removed.updates;
                postUpdatesBefore = removed.postUpdates;
            });
            script.Frames(kFrames);
            script.Do([&, removedTop, removedInnermost] {
                innermostSize[0] = removedInnermost->GetSize(0);
                innermostSize[1] = removedInnermost->GetSize(1);
                EXPECT_EQ(removed.destroyed, 0u);
                root.RemoveChild(WindowPtr(removedTop));
            });
            script.Frames(1).Do([&] { removedAfterLayout = removed.destroyed; });
            script.PointAt(innermost).Frames(1).Do([&] { hovered = root.hover; });
        });
    }

    // Every level of the removed chain took part in every frame before it left.
    EXPECT_EQ(removed.updates - updatesBefore, kFrames * kDepth);
    EXPECT_EQ(removed.postUpdates - postUpdatesBefore, kFrames * kDepth);
    EXPECT_GE(removed.layouts, kDepth);
    EXPECT_EQ(removed.geometries % kDepth, 0u);
    EXPECT_GE(removed.geometries, kDepth);
    EXPECT_FLOAT_EQ(innermostSize[0], 0.4f);
    EXPECT_FLOAT_EQ(innermostSize[1], 0.4f);
    EXPECT_EQ(removedAfterLayout, kDepth) << "the removed chain went away with the next layout";
    EXPECT_EQ(hovered, innermost) << "the hit test reached the innermost window";
    EXPECT_EQ(kept.destroyed, kDepth) << "the chain left in the tree went away with its root";
    EXPECT_FALSE(GetApplicationRoot());
}

} // namespace
