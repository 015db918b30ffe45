// The timeline's frame grid driven through the scripted input driver: cell selection by click,
// Ctrl+click and Shift+click, the popup's key frame edits and the frame clipboard as one table,
// Set keyframe between two keys, scrubbing the current frame by dragging, the auto-scroll timing
// at the grid's edges, and the rows following the layer list's row mode.
#include "support/TimelineTesting.h"

#include "framework/widgets/PopupList.h"
#include "framework/widgets/ScrollBar.h"
#include "projects/model/ClipboardFrameData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>

#include "support/InputScript.h"

namespace {

using namespace TestSupport;
using Ostrel::Projects::ILayer;
using Ostrel::Projects::LayerPtr;
using Zorbel::Windows::IWindow;
using Zorbel::Windows::RootWindow;
using Zorbel::Windows::Controls::PopupList;
using FrameList = Ostrel::Windows::TimelineWindow::FrameList;
namespace K = Zorbel::Keys;

constexpr int64_t kFrameUnit = 65536;

IWindow* ItemRow(PopupList* popup, uint32_t key)
{
    for (uint32_t i = 0; popup && i < popup->CountRows(); ++i) {
        Zorbel::Windows::Controls::ListCell* cell = popup->RowAt(i)->GetCell(0);
        if (cell && cell->bindKey.key == key)
            return popup->RowAt(i);
    }
    return nullptr;
}

// "{1,3}" per layer, in array order.
std::string Keys(const TimelineRig& rig)
{
    std::string out;
    for (const LayerPtr& layer : rig.composite->GetLayers().Snapshot()) {
        out += "{";
        const Ostrel::Projects::FrameArray frames = layer->GetFrames();
        for (uint32_t i = 0; i < frames.Count(); ++i)
            out += (i ? "," : "") + std::to_string(frames[i]->GetPosition() / kFrameUnit);
        out += "}";
    }
    return out;
}

// The selected frames of each layer's row, in the same form.
std::string Selection(const TimelineRig& rig)
{
    std::string out;
    for (const LayerPtr& layer : rig.composite->GetLayers().Snapshot()) {
        out += "{";
        const auto* row = rig.Frames()->FindRow(layer.Get());
        for (uint32_t i = 0; row && i < row->GetSelectedFrames().Count(); ++i)
            out += (i ? "," : "") + std::to_string(row->GetSelectedFrames()[i]);
        out += "}";
    }
    return out;
}

struct Click {
    uint32_t frame, row;
    uint8_t modifier; // 0 none, else the key held
};
struct Action {
    uint32_t tag, frame, row;
};
struct Case {
    const char* name;
    std::vector<std::vector<int>> keys; // per layer r0.., the frames holding keys
    bool rowMode;                       // the first layer's row picked in the layer list first
    std::vector<Click> clicks;
    std::vector<Action> actions;
    const char* keysAfter;
    const char* selectionAfter;
    int steps;
};

struct Result {
    std::string keys, selection;
    uint32_t steps = 0;
    bool modified = true;
    uint32_t mode = 0;
    int popups = 0;
};

Result RunCase(const Case& c)
{
    TimelineRig rig;
    Result result;
    InputScript script(DriverMode::Headless);
    script.Run([&](RootWindow& root) {
        rig.MakeProject();
        for (size_t i = 0; i < c.keys.size(); ++i) {
            const LayerPtr layer = rig.AddLayer("r" + std::to_string(i));
            for (const int f : c.keys[i])
                layer->PutNewFrameAt(f, nullptr);
        }
        rig.Attach(root);
        rig.ForgetHistory();
        script.Frames(1);
        if (c.rowMode)
            script.PointAt(rig.LayerTarget(0)).Click().Frames(22);
        for (const Click& k : c.clicks) {
            float x, y;
            rig.CellPoint(k.frame, k.row, x, y);
            if (k.modifier)
                script.KeyDown(k.modifier);
            script.PointAt(x, y).Click();
            if (k.modifier)
                script.KeyUp(k.modifier);
        }
        for (const Action& a : c.actions) {
            float x, y;
            rig.CellPoint(a.frame, a.row, x, y);
            // Right clicks less than 20 frames apart would make a double click.
            script.Frames(22).PointAt(x, y).Click(1).Frames(1).Do([&] {
                result.popups += rig.Frames()->GetPopup() != nullptr;
            });
            script.PointAt([&, a] { return ItemRow(rig.Frames()->GetPopup(), a.tag); }).Click().Frames(2);
        }
        script.Do([&] {
            result.keys = Keys(rig);
            result.selection = Selection(rig);
            result.steps = rig.UndoSteps();
            result.modified = rig.project->GetCommandHistory().IsModified();
            result.mode = uint32_t(rig.Frames()->GetMode());
        });
    });
    return result;
}

using FrameListTest = TimelineTest;

TEST_F(FrameListTest, SelectionAndKeyFrameEditsAsOneTable)
{
    const uint8_t ctrl = K::kLeftControl, shift = K::kLeftShift;
    const Case cases[] = {
        // The worked example: keys 5 and 7 of row 2 and key 6 of row 4 copied, pasted at frame 10
        // of row 0; row 1 receives the empty entry and keeps its keys. Each row's paste a step.
        {"copy and paste",
         {{0, 3}, {2, 4}, {5, 7}, {}, {6}},
         false,
         {{5, 2, 0}, {7, 2, ctrl}, {6, 4, ctrl}},
         {{FrameList::kCopy, 5, 2}, {FrameList::kPaste, 10, 0}},
         "{0,3,10,12}{2,4}{5,7,11}{}{6}",
         "{}{}{}{}{}",
         3},
        // A copied frame without a key clears the key at its destination.
        {"copied empty frame", {{1}, {10, 11}}, false, {{1, 0, 0}, {2, 0, ctrl}},
         {{FrameList::kCopy, 1, 0}, {FrameList::kPaste, 10, 1}}, "{1}{10}", "{}{}", 1},
        {"insert frame", {{3, 4, 5}}, false, {{3, 0, 0}, {4, 0, ctrl}}, {{FrameList::kInsertFrame, 3, 0}},
         "{5,6,7}", "{3,4}", 1},
        {"clear frame", {{3, 4, 5}}, false, {{3, 0, 0}, {5, 0, ctrl}}, {{FrameList::kClearFrame, 3, 0}}, "{4}",
         "{3,5}", 1},
        {"cut on two rows", {{1, 2}, {1}}, false, {{1, 0, 0}, {1, 1, ctrl}}, {{FrameList::kCut, 1, 0}}, "{2}{}",
         "{}{}", 2},
        {"insert on two rows", {{1}, {1}}, false, {{1, 0, 0}, {1, 1, ctrl}}, {{FrameList::kInsertFrame, 1, 0}},
         "{2}{2}", "{1}{1}", 1},
        {"row mode insert and clear", {{1}, {2}}, true, {},
         {{FrameList::kInsertFrame, 1, 0}, {FrameList::kClearFrame, 1, 0}}, "{1}{2}", "{}{}", 0},
        {"ctrl on the only selected frame", {{}, {}}, false, {{3, 0, 0}, {3, 0, ctrl}}, {}, "{}{}", "{}{}", 0},
        {"shift after a click on another row", {{}, {}, {}, {}}, false, {{2, 0, 0}, {4, 2, shift}}, {},
         "{}{}{}{}", "{2,3,4}{2,3,4}{2,3,4}{}", 0},
        {"shift on the clicked row", {{}, {}}, false, {{6, 1, 0}, {3, 1, shift}}, {}, "{}{}", "{}{3,4,5,6}", 0},
        {"shift without a click", {{}, {}}, false, {{4, 1, shift}}, {}, "{}{}", "{}{4}", 0},
        // A Ctrl+click moves the fixed end of the next Shift range to its own cell.
        {"shift after a ctrl click", {{}, {}}, false, {{2, 1, 0}, {5, 1, ctrl}, {8, 1, shift}}, {}, "{}{}",
         "{}{5,6,7,8}", 0},
        // ... and on another row, of the rectangle's rows too.
        {"shift after a ctrl click on another row", {{}, {}, {}}, false, {{2, 0, 0}, {5, 1, ctrl}, {8, 2, shift}},
         {}, "{}{}{}", "{}{5,6,7,8}{5,6,7,8}", 0},
        // Edits that change nothing leave no undo step and the project unmodified.
        {"clear frame on a cell without a key", {{3, 5}}, false, {{4, 0, 0}}, {{FrameList::kClearFrame, 4, 0}},
         "{3,5}", "{4}", 0},
        {"insert frame with no cell selected", {{3}, {5}}, false, {}, {{FrameList::kInsertFrame, 1, 0}}, "{3}{5}",
         "{}{}", 0},
        {"insert frame after the last key", {{3}}, false, {{4, 0, 0}}, {{FrameList::kInsertFrame, 4, 0}}, "{3}", "{4}",
         0},
    };
    for (const Case& c : cases) {
        const Result r = RunCase(c);
        EXPECT_EQ(r.keys, c.keysAfter) << c.name;
        EXPECT_EQ(r.selection, c.selectionAfter) << c.name;
        EXPECT_EQ(r.steps, uint32_t(c.steps)) << c.name;
        EXPECT_EQ(r.modified, c.steps > 0) << c.name << ": the project is modified exactly by a recorded edit";
        EXPECT_EQ(r.popups, int(c.actions.size())) << c.name << ": every right click opened the popup";
        if (c.rowMode) {
            EXPECT_EQ(r.mode, uint32_t(FrameList::Mode::kRows)) << c.name;
        }
    }
}

TEST_F(FrameListTest, AShiftRangeTakesInTheRowsNestedInAnExpandedRow)
{
    TimelineRig rig;
    std::string selection, expanded;
    InputScript script(DriverMode::Headless);
    script.Run([&](RootWindow& root) {
        rig.MakeProject();
        rig.AddLayer("r0");
        const LayerPtr parent = rig.AddLayer("r1");
        rig.AddLayer("r1c", parent.Get());
        rig.AddLayer("r2");
        rig.Attach(root);
        // The layer list's row opens, and the grid's row with it.
        script.Frames(1).PointAt(rig.LayerTarget(1)).DoubleClick().Frames(22).Do([&] {
            expanded = rig.FrameRows() + " " + std::to_string(rig.Frames()->GetRows().Count());
        });
        float x[2], y[2];
        rig.CellPoint(1, 0, x[0], y[0]);
        rig.CellPoint(2, 2, x[1], y[1]);
        script.PointAt(x[0], y[0]).Click().Frames(1);
        script.KeyDown(K::kLeftShift).PointAt(x[1], y[1]).Click().KeyUp(K::kLeftShift).Frames(1);
        script.Do([&] { selection = Selection(rig); });
    });
    EXPECT_EQ(expanded, "r0 r1[r1c] r2 4");
    // Array order r0, r1, r1c, r2: the rectangle spans the grid's rows 0 to 2, the nested one included.
    EXPECT_EQ(selection, "{1,2}{1,2}{1,2}{}");
}

// A frame clipboard of n rows, each one key at its relative frame 0.
void PutFrameClipboard(int rows)
{
    using Ostrel::Projects::Detail::ClipboardFrameData;
    const Qel::IntrusivePtr<ClipboardFrameData> data = Qel::MakeCounted<ClipboardFrameData>();
    for (int i = 0; i < rows; ++i) {
        const ClipboardFrameData::RowPtr entry = Qel::MakeCounted<ClipboardFrameData::Row>();
        entry->frames.PushBack(Qel::MakeCounted<Ostrel::Projects::_2DFrame>(0));
        entry->frameNumbers.PushBack(0);
        data->rows.PushBack(entry);
    }
    Zorbel::SetClipboardData(data.Get());
}

// The popup acts on the layer whose cell was right-clicked, whatever happens to the rows while
// it shows, and Paste fills the rows the user sees from there on. Layers in array order: a, its
// child a1 (its row collapsed unless the case opens it), b, c; the grid's rows a, b, c.
TEST_F(FrameListTest, ThePopupActsOnTheClickedLayerAndPastesIntoTheRowsShown)
{
    struct PopupCase {
        const char* name;
        bool expandA;
        int clipboardRows; // 0: Set keyframe, else Paste of that many rows
        uint32_t row;      // the grid row right-clicked, at frame 4
        std::function<void(TimelineRig&, const std::vector<LayerPtr>&)> meanwhile;
        const char* clickedLayer;
        const char* keysAfter; // per layer in array order
    };
    const auto eraseA = [](TimelineRig& rig, const std::vector<LayerPtr>& l) {
        rig.composite->EraseLayerTree(l[0].Get(), nullptr);
    };
    const auto eraseB = [](TimelineRig& rig, const std::vector<LayerPtr>& l) {
        rig.composite->EraseLayerTree(l[2].Get(), nullptr);
    };
    const auto addAbove = [](TimelineRig& rig, const std::vector<LayerPtr>& l) {
        rig.composite->AddNew2DLayer(nullptr, l[0].Get(), nullptr);
    };
    const PopupCase cases[] = {
        {"set keyframe, the row above goes", false, 0, 1, eraseA, "b", "{4}{}"},
        {"set keyframe, a row comes above", false, 0, 1, addAbove, "b", "{}{}{}{4}{}"},
        {"set keyframe, the clicked layer goes", false, 0, 1, eraseB, "b", "{}{}{}"},
        {"paste, the row above goes", false, 1, 1, eraseA, "b", "{4}{}"},
        {"paste, the clicked layer goes", false, 1, 1, eraseB, "b", "{}{}{}"},
        {"paste below a collapsed row", false, 1, 1, nullptr, "b", "{}{}{4}{}"},
        {"paste over a collapsed row", false, 2, 0, nullptr, "a", "{4}{}{4}{}"},
        {"paste over an expanded row", true, 2, 0, nullptr, "a", "{4}{4}{}{}"},
        {"paste from a nested row", true, 3, 1, nullptr, "a1", "{}{4}{4}{4}"},
    };
    for (const PopupCase& c : cases) {
        TimelineRig rig;
        std::string keys, clicked, rows;
        bool popup = false;
        std::vector<LayerPtr> layers;
        InputScript script(DriverMode::Headless);
        script.Run([&](RootWindow& root) {
            rig.MakeProject();
            layers.push_back(rig.AddLayer("a"));
            layers.push_back(rig.AddLayer("a1", layers[0].Get()));
            layers.push_back(rig.AddLayer("b"));
            layers.push_back(rig.AddLayer("c"));
            rig.Attach(root);
            rig.ForgetHistory();
            if (c.clipboardRows > 0)
                PutFrameClipboard(c.clipboardRows);
            script.Frames(1);
            float x, y;
            if (c.expandA) {
                // Opening the row picks it in the layer list (row mode); a click on a cell
                // brings the grid back to cells.
                script.PointAt(rig.LayerTarget(0)).DoubleClick().Frames(22);
                rig.CellPoint(30, 3, x, y);
                script.PointAt(x, y).Click().Frames(22);
            }
            rig.CellPoint(4, c.row, x, y);
            script.PointAt(x, y).Click(1).Frames(1).Do([&] {
                popup = rig.Frames()->GetPopup() != nullptr;
                if (ILayer* layer = rig.Frames()->GetPopupLayer())
                    clicked = TimelineRig::NameOf(layer);
                if (c.meanwhile)
                    c.meanwhile(rig, layers);
            });
            const uint32_t tag = c.clipboardRows > 0 ? FrameList::kPaste : FrameList::kSetKeyframe;
            script.Frames(2).PointAt([&, tag] { return ItemRow(rig.Frames()->GetPopup(), tag); }).Click().Frames(2);
            script.Do([&] {
                keys = Keys(rig);
                rows = rig.FrameRows();
            });
        });
        EXPECT_TRUE(popup) << c.name << ": the right click opened the popup";
        EXPECT_EQ(clicked, c.clickedLayer) << c.name;
        EXPECT_EQ(keys, c.keysAfter) << c.name << " (rows " << rows << ")";
    }
}

// A popup closed without a choice lets go of the layer it was opened on as it closes, however
// it closes: that layer, erased afterwards, lives on only where the user can get it back (the
// undo history), not through a menu nobody sees. Layers a, b, c; the popup opens on b's row.
TEST_F(FrameListTest, APopupClosedWithoutAChoiceLetsGoOfItsLayer)
{
    struct CloseCase {
        const char* name;
        std::function<void(InputScript&, TimelineRig&)> close;
    };
    const CloseCase cases[] = {
        {"Escape", [](InputScript& script, TimelineRig&) { script.Key(K::kEscape); }},
        {"a click on another cell",
         [](InputScript& script, TimelineRig& rig) {
             float x, y;
             rig.CellPoint(9, 0, x, y);
             script.PointAt(x, y).Click();
         }},
        {"a click on the layer list", [](InputScript& script, TimelineRig& rig) { script.PointAt(rig.LayerTarget(2)).Click(); }},
        {"its window going", [](InputScript& script, TimelineRig& rig) {
             script.Do([&rig] { rig.timeline->RemoveFromParent(); });
         }},
    };
    for (const CloseCase& c : cases) {
        SCOPED_TRACE(c.name);
        TimelineRig rig;
        LayerPtr b;
        uint32_t before = 0, whileShown = 0, afterClose = 0;
        bool opened = false, closed = false;
        std::string clicked;
        InputScript script(DriverMode::Headless);
        script.Run([&](RootWindow& root) {
            rig.MakeProject();
            rig.AddLayer("a");
            b = rig.AddLayer("b");
            rig.AddLayer("c");
            rig.Attach(root);
            rig.ForgetHistory();
            script.Frames(1).Do([&] { before = b->RefCount(); });
            float x, y;
            rig.CellPoint(4, 1, x, y);
            script.PointAt(x, y).Click(1).Frames(1).Do([&] {
                opened = rig.Frames()->GetPopup() != nullptr && rig.Frames()->GetPopup()->GetRoot() != nullptr;
                if (ILayer* layer = rig.Frames()->GetPopupLayer())
                    clicked = TimelineRig::NameOf(layer);
                whileShown = b->RefCount();
            });
            c.close(script, rig);
            script.Frames(2).Do([&] {
                PopupList* popup = rig.Frames()->GetPopup();
                closed = !popup || !popup->GetRoot();
                afterClose = b->RefCount();
            });
        });
        ASSERT_TRUE(opened) << "the right click opened the popup";
        EXPECT_EQ(clicked, "b");
        EXPECT_EQ(whileShown, before + 1) << "the popup holds the clicked layer while it shows";
        EXPECT_TRUE(closed);
        EXPECT_EQ(afterClose, before) << "the closed popup still holds the layer";
        EXPECT_EQ(rig.Frames()->GetPopupLayer(), nullptr);
    }
}

TEST_F(FrameListTest, SetKeyframeBetweenTwoKeysStoresTheInterpolatedValues)
{
    TimelineRig rig;
    double x = -1.0;
    std::string keys;
    InputScript script(DriverMode::Headless);
    script.Run([&](RootWindow& root) {
        rig.MakeProject();
        const LayerPtr layer = rig.AddLayer("r0");
        for (const int f : {0, 10}) {
            const Ostrel::Projects::FramePtr frame = layer->NewFrameAt(f);
            auto* key = static_cast<Ostrel::Projects::_2DFrame*>(frame.Get());
            Ostrel::Projects::_2DFrameProperty record = key->GetRecord();
            record.transformParam.isEnable[1] = true;
            record.transformParam.position.x = f * 2.0;
            key->SetRecord(record);
            layer->PutFrame(frame, nullptr);
        }
        rig.Attach(root);
        float px, py;
        rig.CellPoint(5, 0, px, py);
        script.Frames(1).PointAt(px, py).Click(1).Frames(1);
        script.PointAt([&] { return ItemRow(rig.Frames()->GetPopup(), FrameList::kSetKeyframe); }).Click().Frames(2);
        script.Do([&, layer] {
            keys = Keys(rig);
            const Ostrel::Projects::FramePtr key = layer->FindFrame(5);
            if (key)
                x = static_cast<Ostrel::Projects::_2DFrame*>(key.Get())->GetRecord().transformParam.position.x;
        });
    });
    EXPECT_EQ(keys, "{0,5,10}");
    EXPECT_DOUBLE_EQ(x, 10.0);
}

TEST_F(FrameListTest, DraggingScrubsTheCurrentFrameWithoutAnUndoStep)
{
    TimelineRig rig;
    FrameNotices notices;
    std::vector<int> frames;
    uint32_t steps = 99;
    bool modified = true;
    std::string selection;
    InputScript script(DriverMode::Headless);
    script.Run([&](RootWindow& root) {
        rig.MakeProject();
        rig.AddLayer("r0");
        rig.AddLayer("r1");
        rig.Attach(root);
        rig.ForgetHistory();
        rig.composite->OnCurrentFrameChanged.Connect(&notices, &FrameNotices::OnFrame);
        float x[3], y[3];
        rig.CellPoint(30, 0, x[0], y[0]);
        rig.CellPoint(33, 0, x[1], y[1]);
        rig.CellPoint(36, 1, x[2], y[2]);
        // The grid's frame step reads the hover of the frame before, so each sample waits a frame.
        const auto sample = [&] { frames.push_back(rig.composite->GetCurrentFrame()); };
        script.Frames(1).PointAt(x[0], y[0]).Press().Frames(2).Do(sample);
        script.PointAt(x[1], y[1]).Frames(2).Do(sample);
        script.PointAt(x[2], y[2]).Frames(2).Do(sample);
        script.Release().Frames(1).Do([&] {
            steps = rig.UndoSteps();
            modified = rig.project->GetCommandHistory().IsModified();
            selection = Selection(rig);
        });
    });
    EXPECT_EQ(frames, (std::vector<int>{30, 33, 36}));
    ASSERT_GE(notices.entries.size(), 3u) << "a notice on every update while the button is held";
    for (const auto& n : notices.entries) {
        EXPECT_EQ(n.thread, std::this_thread::get_id());
        EXPECT_EQ(n.sender, rig.Frames()) << "the grid itself is the sender";
    }
    EXPECT_EQ(steps, 0u);
    EXPECT_FALSE(modified);
    EXPECT_EQ(selection, "{30}{}") << "the press selected its cell; the drag without Shift selects nothing more";
}

TEST_F(FrameListTest, HeldAtTheEdgesTheGridScrollsTwoCellsEvery20MsAfter250Ms)
{
    struct Edge {
        const char* name;
        float share;       // where the pointer is held, as a share of the grid's width
        float startOffset; // the horizontal offset before the press
    };
    const Edge edges[] = {{"right tenth", 0.95f, 0.0f}, {"left tenth", 0.05f, 0.075f}};
    for (const Edge& e : edges) {
        TimelineRig rig;
        std::vector<float> offsets;
        InputScript script(DriverMode::Headless);
        script.FrameStep(20);
        script.Run([&](RootWindow& root) {
            rig.MakeProject();
            const LayerPtr layer = rig.AddLayer("r0");
            layer->PutNewFrameAt(400, nullptr);
            rig.Attach(root);
            script.Frames(1).Do([&] {
                if (e.startOffset > 0.0f)
                    rig.Frames()->GetHorizontalBar()->SetValue(e.startOffset);
            });
            Zorbel::Windows::Controls::Div* viewport = rig.Frames()->GetViewport();
            const float x = viewport->GetPosition(0) + e.share * viewport->GetSize(0);
            const float y = viewport->GetPosition(1) + viewport->GetSize(1) - 0.5f * FrameList::kRowHeight;
            script.Frames(1).PointAt(x, y).Press();
            for (int i = 0; i < 20; ++i)
                script.Frames(1).Do([&] { offsets.push_back(rig.Frames()->GetHorizontalOffset()); });
            script.Release().Frames(1);
        });
        ASSERT_EQ(offsets.size(), 20u) << e.name;
        // The press frame and the next eleven (240 ms) keep the offset; from 260 ms on each
        // 20 ms frame moves two cells.
        for (size_t i = 0; i < offsets.size(); ++i) {
            const int steps = i < 12 ? 0 : int(i) - 11;
            const float expected = e.share > 0.5f ? steps * 2 * FrameList::kCellWidth
                                                  : std::max(0.0f, e.startOffset - steps * 2 * FrameList::kCellWidth);
            EXPECT_NEAR(offsets[i], expected, 1e-4f) << e.name << " frame " << i;
        }
    }
}

TEST_F(FrameListTest, TheFrameClipboardReplacesTheSlotAndAForeignPayloadPastesNothing)
{
    TimelineRig rig;
    std::string keys;
    bool frameData = false;
    InputScript script(DriverMode::Headless);
    script.Run([&](RootWindow& root) {
        rig.MakeProject();
        const LayerPtr layer = rig.AddLayer("r0");
        layer->PutNewFrameAt(2, nullptr);
        rig.Attach(root);
        float x, y, px, py;
        rig.CellPoint(2, 0, x, y);
        rig.CellPoint(9, 0, px, py);
        script.Frames(1).PointAt(x, y).Click().Frames(22).PointAt(x, y).Click(1).Frames(1);
        script.PointAt([&] { return ItemRow(rig.Frames()->GetPopup(), FrameList::kCopy); }).Click().Frames(2);
        script.Do([&] {
            const auto data = Zorbel::GetClipboardData();
            frameData = data && data->IsKindOf(&Ostrel::Projects::Detail::ClipboardFrameData::kTypeTag);
            // Another copy (here of text) replaces the frames: Paste finds nothing to paste.
            Zorbel::SetClipboardData(Qel::MakeCounted<Zorbel::ClipboardText>().Get());
        });
        script.Frames(22).PointAt(px, py).Click(1).Frames(1);
        script.PointAt([&] { return ItemRow(rig.Frames()->GetPopup(), FrameList::kPaste); }).Click().Frames(2);
        script.Do([&] { keys = Keys(rig); });
    });
    EXPECT_TRUE(frameData);
    EXPECT_EQ(keys, "{2}");
}

} // namespace
