// The timeline's property rows: which cells a row and the header show for each profile and
// transform view, with their colours by cell position (one table); key frames written by typing
// into the transform editors through the scripted input driver (one table, each case undone
// with one Ctrl+Z); rows without a transform; rows following changes made elsewhere; and the
// two checks.
#include "support/TimelineTesting.h"

#include "framework/widgets/EditField.h"
#include "framework/widgets/ScrollBar.h"
#include "support/MemoryClipboard.h"
#include "support/ModelTesting.h"
#include "projects/model/CompositeLayer.h"
#include "projects/model/MediaLayers.h"
#include "windows/shell/Localization.h"
#include "windows/timeline/PropertyList.h"
#include "windows/timeline/PropertyListLabel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "support/InputScript.h"

namespace {

using namespace TestSupport;
using Ostrel::Projects::FramePositionOf;
using Ostrel::Projects::ILayer;
using Ostrel::Projects::LayerPtr;
using Ostrel::Projects::Project;
using Ostrel::Projects::ProjectProperty;
using Ostrel::Projects::TransformParam;
using Ostrel::Projects::_2DFrame;
using Ostrel::Windows::Controls::CustomEditN;
using Zorbel::Windows::IWindow;
using Zorbel::Windows::RootWindow;
using Zorbel::Windows::WindowCast;
using Zorbel::Windows::Controls::Edit;
using PropertyList = Ostrel::Windows::TimelineWindow::PropertyList;
using PropertyListRow = Ostrel::Windows::TimelineWindow::PropertyListRow;
using PropertyListLabel = Ostrel::Windows::TimelineWindow::PropertyListLabel;
namespace K = Zorbel::Keys;
namespace P = Ostrel::Projects;

constexpr uint8_t kEnter = 13, kEscape = 27, kKeyA = 'A', kKeyV = 'V';
constexpr uint32_t kNormal = P::kProjectProfileNormal, kSimple = P::kProjectProfileSimple;

MemoryClipboard*& Clipboard()
{
    static MemoryClipboard* clipboard = nullptr;
    return clipboard;
}

struct PropertyListTest : TimelineTest {
    void SetUp() override
    {
        TimelineTest::SetUp();
        Clipboard() = &clipboard;
    }
    void TearDown() override
    {
        Clipboard() = nullptr;
        TimelineTest::TearDown();
    }
    MemoryClipboard clipboard;
};

PropertyList* Props(const TimelineRig& rig) { return rig.timeline->GetPropertyList(); }
PropertyListRow* RowOf(const TimelineRig& rig, ILayer* layer) { return Props(rig)->FindRow(layer); }

void StoreView(Project& project, uint32_t profile, bool view3D)
{
    ProjectProperty record = project.GetProperty();
    record.projectProfile = profile;
    record.windowsParam.propertyList_isTransform3D = view3D;
    project.StorePropertyUnrecorded(record);
}

// A key at frame with Position (x, y, z) keyed.
void PutPositionKey(ILayer& layer, int32_t frame, double x, double y, double z = 0.0)
{
    const Qel::IntrusivePtr<_2DFrame> key = Qel::MakeCounted<_2DFrame>(FramePositionOf(frame));
    P::_2DFrameProperty record = key->GetRecord();
    record.transformParam.position = {x, y, z};
    record.transformParam.isEnable[P::kChannelPosition] = true;
    key->SetRecord(record);
    layer.PutFrame(key, nullptr);
}

std::string KeyFrames(const ILayer& layer)
{
    std::string out;
    const P::FrameArray frames = layer.GetFrames();
    for (uint32_t i = 0; i < frames.Count(); ++i)
        out += (i ? "," : "") + std::to_string(frames[i]->GetFrameNo());
    return out;
}

// The cells' visible editors, by channel: "-" none, "h" hidden, else the field count.
std::string Editors(const PropertyListRow& row)
{
    std::string out;
    for (uint32_t c = 0; c < PropertyListRow::kChannelCount; ++c) {
        const CustomEditN* editor = row.GetEditor(c);
        out += !editor ? "-" : !editor->HasStyle(Zorbel::Windows::Style::kVisible) ? "h" : std::to_string(editor->fields.Count());
    }
    return out;
}

std::string TextOf(IWindow* window)
{
    if (auto* text = WindowCast<Zorbel::Windows::Controls::Text>(window))
        return Utf8(text->GetText().View());
    for (uint32_t i = 0; window && i < window->ChildCount(); ++i)
        if (std::string s = TextOf(window->ChildAt(i)); !s.empty())
            return s;
    return "";
}

// Layer property notices: sender and thread.
struct LayerNotices {
    std::vector<std::pair<const void*, std::thread::id>> entries;
    void On(ILayer&, const void* sender) { entries.emplace_back(sender, std::this_thread::get_id()); }
};

// The user's replacement of a field's text: the clipboard holding text, a click into the
// field, Ctrl+A, Ctrl+V and then Enter or Escape.
void TypeInto(InputScript& script, Edit* field, const std::string& text, uint8_t endKey)
{
    script.Do([text] {
        Zorbel::ClearClipboardData();
        Clipboard()->CopyFromOtherProgram(text);
        Zorbel::HandleClipboardMessage(Zorbel::ClipboardMessage::Changed);
    });
    script.PointAt(field->GetContentDiv()).Click().Frames(1);
    script.Chord({K::kLeftControl}, kKeyA).Chord({K::kLeftControl}, kKeyV).Frames(1);
    if (endKey)
        script.Key(endKey);
    script.Frames(2);
}

// Wide enough for every cell of the 3D view, so that the pointer reaches each editor.
void WidenPropertyColumn(TimelineRig& rig)
{
    using Zorbel::Windows::Unit::kAbsolute;
    rig.timeline->GetLayerColumn()->SetSizeSpec(0, {kAbsolute, 0.1f});
    rig.timeline->GetPropertyColumn()->SetSizeSpec(0, {kAbsolute, 1.55f});
}

// --- Columns ---------------------------------------------------------------------------------

TEST_F(PropertyListTest, CellsAndHeaderFollowProfileAndView)
{
    struct Case {
        const char* name;
        uint32_t profile;
        bool view3D;
        std::vector<P::PropertyListColumn> columns;
        const char* editors; // channel 0..5 field counts, "-" for no cell
    };
    using namespace Ostrel::Projects;
    const Case cases[] = {
        {"simple 2D", kSimple, false, {kColumnVisible, kColumnSymbol, kColumnOpacity}, "-----1"},
        {"simple 3D", kSimple, true, {kColumnVisible, kColumnSymbol, kColumnOpacity}, "-----1"},
        {"normal 2D",
         kNormal,
         false,
         {kColumnVisible, kColumn3D, kColumnSymbol, kColumnAnchorPoint, kColumnPosition, kColumnRotation, kColumnScale,
          kColumnOpacity},
         "22-121"},
        {"normal 3D",
         kNormal,
         true,
         {kColumnVisible, kColumn3D, kColumnSymbol, kColumnAnchorPoint, kColumnPosition, kColumnOrientation,
          kColumnRotation, kColumnScale, kColumnOpacity},
         "333331"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TimelineRig rig;
        LayerPtr first, second;
        InputScript script(DriverMode::Headless);
        script.Run([&](RootWindow& root) {
            rig.MakeProject();
            StoreView(*rig.project, c.profile, c.view3D);
            first = rig.AddLayer("a");
            second = rig.AddLayer("b");
            first->PutNewFrameAt(0, nullptr);
            second->PutNewFrameAt(0, nullptr);
            rig.Attach(root);
            script.Frames(2).Do([&] {
                PropertyListLabel* label = rig.timeline->GetPropertyListLabel();
                ASSERT_EQ(label->GetHeaderRow()->ChildCount(), c.columns.size());
                for (uint32_t k = 0; k < c.columns.size(); ++k) {
                    IWindow* cell = label->GetHeaderRow()->ChildAt(k);
                    const std::string expected =
                        k == 0 ? "" : Utf8(Ostrel::Localization::GetLayerPropertyText(c.columns[k]).View());
                    EXPECT_EQ(TextOf(cell), expected) << "header cell " << k;
                    EXPECT_EQ(cell->GetSizeSpec(0).value, Ostrel::Windows::GetPropertyColumnWidth(c.columns[k], c.view3D).value);
                }
                for (uint32_t r = 0; r < 2; ++r) {
                    const PropertyListRow* row = RowOf(rig, r == 0 ? first.Get() : second.Get());
                    ASSERT_NE(row, nullptr);
                    ASSERT_EQ(row->GetCellCount(), c.columns.size());
                    EXPECT_EQ(Editors(*row), c.editors);
                    // Cells from the fourth on take the colour of the column at their place,
                    // halved on the first (even) row; the others keep the editor's own box.
                    for (uint32_t k = 0; k < row->GetCellCount(); ++k) {
                        auto* editor = WindowCast<CustomEditN>(row->GetCell(k)->ChildAt(0));
                        if (!editor)
                            continue;
                        const uint32_t expected = k >= 3 ? Ostrel::Windows::GetPropertyColumnColor(k, r == 0)
                                                         : CustomEditN::kJoinedBackground;
                        EXPECT_EQ(editor->GetBackgroundColour(), expected) << "row " << r << " cell " << k;
                    }
                }
            });
        });
    }
}

TEST(PropertyColumnTable, ColoursAndWidthsAsListed)
{
    using Ostrel::Windows::GetPropertyColumnColor;
    using Ostrel::Windows::GetPropertyColumnWidth;
    // In the 2D view of the Normal profile, Rotation is the sixth cell: green, the colour of
    // column 5; Scale the seventh (blue), Opacity the eighth (yellow).
    EXPECT_EQ(GetPropertyColumnColor(5, false), 0xFF306030u);
    EXPECT_EQ(GetPropertyColumnColor(5, true), 0xFF183018u);
    EXPECT_EQ(GetPropertyColumnColor(6, false), 0xFF303060u);
    EXPECT_EQ(GetPropertyColumnColor(7, false), 0xFF606030u);
    EXPECT_EQ(GetPropertyColumnColor(1, true), 0xFFFFFFFFu) << "the 3D column is never dimmed";
    EXPECT_EQ(GetPropertyColumnColor(0, true), 0xFF7F7F7Fu);
    EXPECT_EQ(GetPropertyColumnColor(9, false), 0u);
    EXPECT_EQ(GetPropertyColumnWidth(9, false).value, 0.0f);
    EXPECT_EQ(GetPropertyColumnWidth(9, false).unit, Zorbel::Windows::Unit::kFill);
    EXPECT_EQ(GetPropertyColumnWidth(4, false).value, 6.0f);
    EXPECT_EQ(GetPropertyColumnWidth(4, true).value, 9.0f);
    EXPECT_EQ(GetPropertyColumnWidth(8, true).value, 4.0f);
    EXPECT_EQ(GetPropertyColumnWidth(0, true).unit, Zorbel::Windows::Unit::kTextLinesWithGap);
}

// A view or profile change reaches the rows of nested layers too, also while their parent row
// is collapsed: expanded later, they stand in line with the header.
TEST_F(PropertyListTest, RowsUnderACollapsedRowFollowTheView)
{
    TimelineRig rig;
    LayerPtr parent, child;
    std::vector<std::string> seen;
    InputScript script(DriverMode::Headless);
    script.Run([&](RootWindow& root) {
        rig.MakeProject();
        StoreView(*rig.project, kNormal, false);
        parent = rig.AddLayer("p");
        child = rig.AddLayer("c", parent.Get());
        parent->PutNewFrameAt(0, nullptr);
        child->PutNewFrameAt(0, nullptr);
        rig.Attach(root);
        auto look = [&](const char* when) {
            script.Frames(2).Do([&, when] {
                const PropertyListRow* p = RowOf(rig, parent.Get());
                const PropertyListRow* c = RowOf(rig, child.Get());
                ASSERT_NE(p, nullptr);
                ASSERT_NE(c, nullptr);
                seen.push_back(std::string(when) + (p->IsExpanded() ? " open " : " shut ") +
                               std::to_string(p->GetCellCount()) + "/" + Editors(*p) + " " +
                               std::to_string(c->GetCellCount()) + "/" + Editors(*c));
            });
        };
        look("2D");
        script.Do([&] {
            ProjectProperty record = rig.project->GetProperty();
            record.windowsParam.propertyList_isTransform3D = true;
            rig.project->SetProperty(record, nullptr);
        });
        look("3D");
        // A double click on the parent's layer row expands it and, through the link, its
        // property row.
        script.PointAt(rig.LayerTarget(0)).DoubleClick().Frames(1);
        look("3D");
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"2D shut 8/22-121 8/22-121", "3D shut 9/333331 9/333331",
                                              "3D open 9/333331 9/333331"}));
}

// --- Editing ---------------------------------------------------------------------------------

TEST_F(PropertyListTest, TypingWritesAKeyAtTheCurrentFrame)
{
    // Keys at 0 (0, 0) and 10 (100, 200): frame 5 interpolates Position to (50, 100).
    struct Case {
        const char* name;
        bool view3D, layer3D;
        int32_t frame;
        uint32_t field;
        const char* text;
        uint8_t endKey;
        const char* keysAfter;
        bool keyed;                  // Position's enable flag in the key at the frame
        double x, y, z;              // the key's Position
    };
    const Case cases[] = {
        {"new key", false, false, 5, 0, "12", kEnter, "0,5,10", true, 12, 100, 0},
        {"the interpolated value stays unkeyed", false, false, 5, 0, "50", kEnter, "0,5,10", false, 50, 100, 0},
        {"escape still keys the interpolated values", false, false, 5, 1, "7", kEscape, "0,5,10", false, 50, 100, 0},
        {"an existing key is replaced", false, false, 10, 1, "3", kEnter, "0,10", true, 100, 3, 0},
        // The field differed from its default, so the channel is keyed, but with the old z.
        {"3D view, flat layer: z is not written", true, false, 5, 2, "9", kEnter, "0,5,10", true, 50, 100, 0},
        {"3D view, 3D layer: z is written", true, true, 5, 2, "9", kEnter, "0,5,10", true, 50, 100, 9},
        // Selecting and pasting without Enter is no edit yet (the field repeats its text after
        // Ctrl+A, which must not key the frame).
        {"no Enter, no key", false, false, 5, 0, "12", 0, "0,10", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TimelineRig rig;
        LayerNotices notices;
        std::string keysBefore, keysAfterUndo;
        LayerPtr layer;
        PropertyListRow* row = nullptr;
        CustomEditN* editor = nullptr;
        InputScript script(DriverMode::Headless);
        script.Run([&](RootWindow& root) {
            rig.MakeProject();
            StoreView(*rig.project, kNormal, c.view3D);
            layer = rig.AddLayer("a");
            PutPositionKey(*layer, 0, 0, 0);
            PutPositionKey(*layer, 10, 100, 200);
            if (c.layer3D)
                layer->ChangeTransformDetail({true, true}, nullptr);
            rig.composite->SetCurrentFrame(c.frame);
            rig.Attach(root);
            WidenPropertyColumn(rig);
            root.Layout();
            rig.ForgetHistory();
            keysBefore = KeyFrames(*layer);
            row = RowOf(rig, layer.Get());
            ASSERT_NE(row, nullptr);
            editor = row->GetEditor(1);
            ASSERT_NE(editor, nullptr);
            ASSERT_LT(c.field, editor->fields.Count());
            layer->framesChanged.Connect(&notices, &LayerNotices::On);
            script.Frames(1);
            TypeInto(script, editor->fields[c.field].Get(), c.text, c.endKey);
            script.Do([&] {
                EXPECT_EQ(KeyFrames(*layer), c.keysAfter);
                if (!c.endKey) {
                    EXPECT_EQ(rig.UndoSteps(), 0u);
                    EXPECT_TRUE(notices.entries.empty());
                    Qel::String<char16_t> shown;
                    editor->fields[c.field]->GetField()->GetText(shown);
                    EXPECT_EQ(Utf8(shown.View()), c.text) << "the paste arrived";
                    keysAfterUndo = KeyFrames(*layer);
                    layer->framesChanged.DisconnectObject(&notices);
                    return;
                }
                EXPECT_EQ(rig.UndoSteps(), 1u);
                const P::FramePtr key = layer->FindFrame(c.frame);
                ASSERT_TRUE(key);
                const TransformParam& t = *key->GetTransformParam();
                EXPECT_EQ(t.isEnable[P::kChannelPosition], c.keyed);
                EXPECT_DOUBLE_EQ(t.position.x, c.x);
                EXPECT_DOUBLE_EQ(t.position.y, c.y);
                EXPECT_DOUBLE_EQ(t.position.z, c.z);
                ASSERT_EQ(notices.entries.size(), 1u);
                EXPECT_EQ(notices.entries[0].first, static_cast<const void*>(row));
                EXPECT_EQ(notices.entries[0].second, std::this_thread::get_id());
                // The row shows the key it wrote (a z it refused shows its old value).
                row->Refresh();
                EXPECT_DOUBLE_EQ(editor->GetValue(0), c.x);
                if (c.view3D) {
                    EXPECT_DOUBLE_EQ(editor->GetValue(2), c.z);
                }
                PressUndo(rig.project->GetCommandHistory());
                keysAfterUndo = KeyFrames(*layer);
                ASSERT_EQ(notices.entries.size(), 2u);
                EXPECT_EQ(notices.entries[1].first, nullptr);
                EXPECT_EQ(notices.entries[1].second, std::this_thread::get_id());
                layer->framesChanged.DisconnectObject(&notices);
            });
        });
        EXPECT_EQ(keysAfterUndo, keysBefore) << "one Ctrl+Z takes the edit back";
    }
}

// Text that names no number is refused by the field: no key takes a value the field does not
// show, and the field shows a number again.
TEST_F(PropertyListTest, TextThatIsNoNumberKeysNothingItDoesNotShow)
{
    struct Case {
        const char* text;
        bool keyless; // the exact outcome: no key, no undo step
    };
    const Case cases[] = {{"-", true}, {".", true}, {"-.", true}, {"", false}, {"nan", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TimelineRig rig;
        LayerPtr layer;
        std::string typed, shownAfter, keys;
        double keyed = -1.0;
        bool hasKey = false;
        uint32_t steps = 99;
        InputScript script(DriverMode::Headless);
        script.Run([&](RootWindow& root) {
            rig.MakeProject();
            StoreView(*rig.project, kNormal, false);
            layer = rig.AddLayer("a");
            PutPositionKey(*layer, 0, 0, 0);
            PutPositionKey(*layer, 10, 100, 200);
            rig.composite->SetCurrentFrame(5);
            rig.Attach(root);
            WidenPropertyColumn(rig);
            root.Layout();
            rig.ForgetHistory();
            PropertyListRow* row = RowOf(rig, layer.Get());
            ASSERT_NE(row, nullptr);
            CustomEditN* editor = row->GetEditor(1);
            ASSERT_NE(editor, nullptr);
            Edit* field = editor->fields[0].Get();
            const auto textOf = [field] {
                Qel::String<char16_t> shown;
                field->GetField()->GetText(shown);
                return Utf8(shown.View());
            };
            script.Frames(1);
            TypeInto(script, field, c.text, 0);
            script.Do([&, textOf] { typed = textOf(); }).Key(kEnter).Frames(2);
            script.Do([&, textOf] {
                shownAfter = textOf();
                keys = KeyFrames(*layer);
                steps = rig.UndoSteps();
                if (const P::FramePtr key = layer->FindFrame(5)) {
                    hasKey = true;
                    keyed = key->GetTransformParam()->position.x;
                }
            });
        });
        EXPECT_NE(shownAfter.find_first_of("0123456789"), std::string::npos) << "shows " << shownAfter;
        if (hasKey) {
            double shown = std::nan("");
            std::from_chars(shownAfter.data(), shownAfter.data() + shownAfter.size(), shown);
            EXPECT_DOUBLE_EQ(keyed, shown) << "the key holds the value the field shows: " << shownAfter;
        }
        if (c.keyless) {
            EXPECT_EQ(typed, c.text) << "the text reached the field";
            EXPECT_EQ(keys, "0,10");
            EXPECT_EQ(steps, 0u);
            EXPECT_EQ(shownAfter.substr(0, 2), "50") << "the interpolated value shows again";
        }
    }
}

TEST_F(PropertyListTest, RunEndKeyKeepsItsFlagWhenEdited)
{
    TimelineRig rig;
    LayerPtr layer;
    InputScript script(DriverMode::Headless);
    script.Run([&](RootWindow& root) {
        rig.MakeProject();
        StoreView(*rig.project, kNormal, false);
        layer = rig.AddLayer("a");
        PutPositionKey(*layer, 0, 0, 0);
        PutPositionKey(*layer, 4, 10, 10);
        const P::FramePtr last = layer->FindFrame(4);
        last->SetFlags(last->GetFlags() | P::IFrame::kRunEnd);
        rig.composite->SetCurrentFrame(4);
        rig.Attach(root);
        WidenPropertyColumn(rig);
        root.Layout();
        CustomEditN* editor = RowOf(rig, layer.Get())->GetEditor(1);
        script.Frames(1);
        TypeInto(script, editor->fields[0].Get(), "3", kEnter);
        script.Do([&] {
            const P::FramePtr key = layer->FindFrame(4);
            ASSERT_TRUE(key);
            EXPECT_DOUBLE_EQ(key->GetTransformParam()->position.x, 3.0);
            EXPECT_NE(key->GetFlags() & P::IFrame::kRunEnd, 0u) << "the run still ends here";
        });
    });
}

TEST_F(PropertyListTest, LayersWithoutATransformShowNoEditors)
{
    TimelineRig rig;
    LayerPtr flat, keyed;
    std::vector<LayerPtr> media;
    InputScript script(DriverMode::Headless);
    script.Run([&](RootWindow& root) {
        rig.MakeProject();
        StoreView(*rig.project, kNormal, false);
        flat = rig.AddLayer("flat"); // no keys
        media.push_back(Qel::MakeCounted<P::_3DLayer>(rig.composite.Get()));
        media.push_back(Qel::MakeCounted<P::MovieLayer>(rig.composite.Get()));
        media.push_back(Qel::MakeCounted<P::SoundLayer>(rig.composite.Get()));
        for (const LayerPtr& layer : media) {
            ASSERT_TRUE(rig.composite->GetLayers().Insert(layer, 0xFFFFFFFFu, nullptr));
            layer->PutNewFrameAt(0, nullptr);
        }
        keyed = rig.AddLayer("keyed");
        keyed->PutNewFrameAt(0, nullptr);
        rig.Attach(root);
        script.Frames(2).Do([&] {
            std::vector<LayerPtr> bare = media;
            bare.push_back(flat);
            for (const LayerPtr& layer : bare) {
                const PropertyListRow* row = RowOf(rig, layer.Get());
                ASSERT_NE(row, nullptr);
                EXPECT_NE(row->GetVisibleCheck(), nullptr);
                EXPECT_NE(row->Get3DCheck(), nullptr);
                EXPECT_NE(row->GetFootageCombo(), nullptr);
                EXPECT_EQ(Editors(*row), "hh-hhh");
            }
            EXPECT_EQ(Editors(*RowOf(rig, keyed.Get())), "22-121") << "the keyed 2D layer shows them";
        });
    });
}

TEST_F(PropertyListTest, RowFollowsChangesMadeElsewhere)
{
    TimelineRig rig;
    LayerPtr layer;
    InputScript script(DriverMode::Headless);
    script.Run([&](RootWindow& root) {
        rig.MakeProject();
        StoreView(*rig.project, kNormal, false);
        layer = rig.AddLayer("a");
        PutPositionKey(*layer, 0, 0, 0);
        PutPositionKey(*layer, 10, 100, 200);
        rig.Attach(root);
        script.Frames(1).Do([&] {
            PropertyListRow* row = RowOf(rig, layer.Get());
            CustomEditN* position = row->GetEditor(1);
            EXPECT_DOUBLE_EQ(position->GetValue(0), 0.0);
            // The current frame, moved by the grid or the ruler.
            rig.composite->SetCurrentFrame(5);
            rig.composite->OnCurrentFrameChanged.Fire(*rig.composite, 5, rig.Frames());
            EXPECT_DOUBLE_EQ(position->GetValue(0), 50.0);
            EXPECT_DOUBLE_EQ(position->GetValue(1), 100.0);
            // The keys (as undo or the frame list change them).
            PutPositionKey(*layer, 5, 7, 8);
            EXPECT_DOUBLE_EQ(position->GetValue(0), 7.0);
            // The properties.
            EXPECT_FALSE(row->Get3DCheck()->IsChecked());
            layer->ChangeTransformDetail({true, true}, nullptr);
            EXPECT_TRUE(row->Get3DCheck()->IsChecked());
            P::_2DLayerProperty record = P::_2DLayer::Cast(layer.Get())->GetProperty();
            record.isVisible = false;
            P::_2DLayer::Cast(layer.Get())->SetProperty(record, nullptr);
            EXPECT_FALSE(row->GetVisibleCheck()->IsChecked());
        });
    });
}

TEST_F(PropertyListTest, ChecksChangeTheLayerInOneStepEach)
{
    TimelineRig rig;
    LayerNotices notices;
    LayerPtr layer;
    PropertyListRow* row = nullptr;
    InputScript script(DriverMode::Headless);
    script.Run([&](RootWindow& root) {
        rig.MakeProject();
        StoreView(*rig.project, kNormal, false);
        layer = rig.AddLayer("a");
        layer->PutNewFrameAt(0, nullptr);
        rig.Attach(root);
        rig.ForgetHistory();
        row = RowOf(rig, layer.Get());
        layer->changed.Connect(&notices, &LayerNotices::On);
        script.Frames(1).PointAt(row->GetVisibleCheck()).Click().Frames(2);
        script.Do([&] {
            EXPECT_FALSE(layer->IsVisible());
            EXPECT_EQ(rig.UndoSteps(), 1u);
        });
        script.PointAt(row->Get3DCheck()).Click().Frames(2);
        script.Do([&] {
            EXPECT_TRUE(layer->GetTransformDetail().isTransform3D);
            EXPECT_TRUE(layer->GetTransformDetail().isBindScale) << "the other switch is kept";
            EXPECT_EQ(rig.UndoSteps(), 2u);
            ASSERT_EQ(notices.entries.size(), 2u);
            for (const auto& n : notices.entries) {
                EXPECT_EQ(n.first, static_cast<const void*>(row));
                EXPECT_EQ(n.second, std::this_thread::get_id());
            }
            layer->changed.DisconnectObject(&notices);
        });
    });
}

// --- Scrolling -------------------------------------------------------------------------------

// Whichever of the three lists is scrolled, the other two follow, each as far as its own range
// lets it: the rows stay side by side, and the round of offsets passed on comes to an end.
TEST_F(PropertyListTest, ScrollingAnyListMovesTheOtherTwo)
{
    enum Which { kLayers, kProperties, kFrames };
    struct Case {
        const char* name;
        Which scrolled;
        float offset; // beyond every list's range: the list's own bottom
    };
    const Case cases[] = {
        {"property list, middle", kProperties, 0.3f},
        {"property list, bottom", kProperties, 100.0f},
        {"frame list, middle", kFrames, 0.45f},
        {"frame list, bottom", kFrames, 100.0f},
        {"layer list, middle", kLayers, 0.15f},
        {"layer list, bottom", kLayers, 100.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TimelineRig rig;
        float offsets[3] = {-1, -1, -1}, bottoms[3] = {0, 0, 0};
        InputScript script(DriverMode::Headless);
        script.Run([&](RootWindow& root) {
            rig.MakeProject();
            for (int i = 0; i < 60; ++i)
                rig.AddLayer("l" + std::to_string(i))->PutNewFrameAt(0, nullptr);
            rig.Attach(root);
            script.Frames(2).Do([&] {
                Zorbel::Windows::Controls::Tree* lists[3] = {rig.Layers(), Props(rig), rig.Frames()};
                // Each list's bottom, reached alone.
                for (int i = 0; i < 3; ++i)
                    bottoms[i] = lists[i]->GetContent()->GetSize(1) - lists[i]->GetViewport()->GetSize(1);
                if (c.scrolled == kLayers)
                    rig.Layers()->ScrollTo(c.offset);
                else
                    lists[c.scrolled]->GetVerticalBar()->SetValue(c.offset);
                for (int i = 0; i < 3; ++i)
                    offsets[i] = lists[i]->GetScrollOffset();
            });
        });
        const float scrolled = offsets[c.scrolled];
        EXPECT_GT(scrolled, 0.1f) << "the scroll arrived";
        const std::string all = std::to_string(offsets[0]) + " " + std::to_string(offsets[1]) + " " + std::to_string(offsets[2]);
        for (int i = 0; i < 3; ++i) {
            if (i == c.scrolled)
                continue;
            const float target = std::min(scrolled, bottoms[i]);
            if (i == kLayers && target < bottoms[i]) {
                // The layer list scrolls itself by whole rows.
                EXPECT_LE(offsets[i], target + 1e-4f) << all;
                EXPECT_GT(offsets[i], target - Zorbel::Windows::Controls::Tree::kRowStep - 1e-4f) << all;
            } else {
                EXPECT_NEAR(offsets[i], target, 1e-4) << "list " << i << ": " << all;
            }
        }
    }
}

} // namespace
