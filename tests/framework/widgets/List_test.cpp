// The list control without a window: rows, cells and columns, separators, keyboard movement,
// pointer selection, removal of the current row, erasing, and moving or copying rows through
// the clipboard payload and by dropping.
// sanitize: address
#include "base/Clipboard.h"
#include "framework/app/InputSample.h"
#include "framework/widgets/List.h"
#include "framework/widgets/RootWindow.h"
#include "framework/widgets/Text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/InputScript.h"

namespace {

using namespace Zorbel::Windows;
using namespace Zorbel::Windows::Controls;
using TestSupport::DriverMode;
using TestSupport::InputScript;

constexpr uint32_t kAppend = 0xFFFFFFFFu;
constexpr uint8_t kDown = 40, kUp = 38, kPageDown = 34, kPageUp = 33, kEnter = 13, kSpace = 32;

std::string Label(ListRow* row)
{
    ListCell* cell = row ? row->GetCell(0) : nullptr;
    Controls::Text* text = cell ? WindowCast<Controls::Text>(cell->ChildAt(0)) : nullptr;
    std::string out;
    if (text)
        for (uint32_t i = 0; i < text->GetText().Length(); ++i)
            out += static_cast<char>(text->GetText()[i]);
    return out;
}

std::u16string Name(int i) { return u"r" + std::u16string(1, static_cast<char16_t>(u'0' + i / 10)) + std::u16string(1, static_cast<char16_t>(u'0' + i % 10)); }

ListPtr MakeList(IWindow* parent, uint32_t flags, int rows, float height = 0.6f)
{
    ListPtr list = Qel::MakeCounted<List>(flags);
    list->SetPositionSpec(0, {Unit::kAt, -0.5f});
    list->SetPositionSpec(1, {Unit::kAt, -0.7f});
    list->SetSizeSpec(0, {Unit::kAbsolute, 0.6f});
    list->SetSizeSpec(1, {Unit::kAbsolute, height});
    if (parent)
        parent->InsertChild(kAppend, WindowPtr(list.Get()));
    for (int i = 0; i < rows; ++i) {
        const std::u16string n = Name(i);
        list->AddRow(Qel::ConstString<char16_t>(n.c_str()), BindKey(static_cast<uint32_t>(i)));
    }
    return list;
}

// Labels of the rows, '*' after a selected one, '<' after the current one.
std::string Rows(List* list)
{
    std::string out;
    for (uint32_t i = 0; i < list->CountRows(); ++i) {
        ListRow* row = list->RowAt(i);
        if (!out.empty())
            out += ' ';
        out += Label(row);
        if (row->IsSelected())
            out += '*';
        if (list->GetCurrentRow() == row)
            out += '<';
    }
    return out;
}

struct Log {
    std::vector<std::string> lines;
    bool Pressed(List&, ListRow* row, uint32_t button)
    {
        lines.push_back("press " + Label(row) + " " + std::to_string(button) + " current " + Label(current()));
        return false;
    }
    bool Chosen(List&, ListRow* row)
    {
        lines.push_back("chosen " + Label(row) + " current " + Label(current()));
        return false;
    }
    ListRow* current() const { return list ? list->GetCurrentRow() : nullptr; }
    List* list = nullptr;
};

TEST(List, FirstRowMakesTheAutomaticColumnOnlyWithItsFlag)
{
    ListPtr automatic = MakeList(nullptr, List::kAutoColumn, 0);
    ASSERT_NE(automatic->AddRow(u"one", BindKey(1)), nullptr);
    EXPECT_EQ(automatic->GetColumnCount(), 1u);
    Div* column = WindowCast<Div>(automatic->GetHeader()->ChildAt(0));
    ASSERT_NE(column, nullptr);
    Div* title = WindowCast<Div>(column->ChildAt(0));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->ChildCount(), 0u) << "the automatic column has an empty title";
    EXPECT_EQ(column->GetSizeSpec(0).unit, Unit::kInherit);

    ListPtr plain = MakeList(nullptr, 0, 0);
    EXPECT_EQ(plain->AddRow(u"one", BindKey(1)), nullptr);
    EXPECT_EQ(plain->GetRowCount(), 0u);
}

TEST(List, RowGetsOneCellPerColumnWithTheLabelInTheFirst)
{
    ListPtr list = MakeList(nullptr, 0, 0);
    ASSERT_TRUE(list->AddColumn(u"Name", {Unit::kAbsolute, 0.2f}));
    ASSERT_TRUE(list->AddColumn(u"Size", {Unit::kAbsolute, 0.1f}));
    ListCell* cell = list->AddRow(u"first", BindKey(7));
    ASSERT_NE(cell, nullptr);
    ListRow* row = list->RowAt(0);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->ChildCount(), 2u);
    EXPECT_EQ(row->GetCell(0), cell);
    EXPECT_NE(row->GetCell(1), nullptr);
    EXPECT_EQ(row->GetCell(1)->ChildCount(), 0u);
    EXPECT_EQ(Label(row), "first");
    EXPECT_EQ(cell->bindKey.key, 7u);
    EXPECT_EQ(row->GetCell(1)->GetSizeSpec(1).unit, Unit::kLines) << "cells of fixed columns are one line high";
}

TEST(List, SeparatorsCountOnlyInTheRowCount)
{
    ListPtr list = MakeList(nullptr, List::kAutoColumn, 2);
    ASSERT_TRUE(list->AddSeparator());
    list->AddRow(u"r02", BindKey(2));
    EXPECT_EQ(list->GetRowCount(), 4u);
    EXPECT_EQ(list->CountRows(), 3u);
    EXPECT_EQ(Label(list->RowAt(2)), "r02");
    EXPECT_EQ(list->IndexOfRow(list->RowAt(2)), 2u);
    const uint32_t atSeparator[2] = {0, 2};
    EXPECT_EQ(list->GetCell(atSeparator), nullptr);
}

TEST(List, ArrowAndPageKeysMoveTheCurrentRow)
{
    std::vector<std::string> seen;
    ListPtr list;
    float bodyHeight = 0.0f;
    InputScript script(DriverMode::Headless);
    script.Run([&](RootWindow& root) {
        // No header, a vertical bar: the body is the list less its paddings.
        list = MakeList(&root, List::kAutoColumn | List::kNoHeader | List::kVerticalBar, 20, 0.3384f);
        list->AddSeparator();
        list->AddRow(u"r20", BindKey(20));
        const auto note = [&] { seen.push_back(Rows(list.Get()).substr(0, 0) + Label(list->GetCurrentRow())); };
        script.Frames(1).Do([&] {
            root.focus = list.Get();
            bodyHeight = list->GetBody()->GetSize(1);
        });
        script.Key(kPageUp).Frames(1).Do(note);   // nothing without a current row
        script.Key(kDown).Frames(1).Do(note);     // row 0
        script.Key(kUp).Frames(1).Do(note);       // stays on the first
        script.Key(kPageDown).Frames(1).Do(note); // 5 rows
        script.Key(kPageDown).Frames(1).Do(note);
        script.Key(kPageUp).Frames(1).Do(note);
        script.Do([&] { list->SetCurrentRow(list->RowAt(19), true); });
        script.Key(kDown).Frames(1).Do(note); // over the separator
        script.Key(kDown).Frames(1).Do(note); // the last row stays
        script.Key(kUp).Frames(1).Do(note);   // back over the separator
        script.Key(kPageDown).Frames(1).Do(note);
    });
    EXPECT_NEAR(bodyHeight, 0.33f, 1e-4f);
    EXPECT_EQ(seen, (std::vector<std::string>{"", "r00", "r00", "r05", "r10", "r05", "r20", "r20", "r19", "r20"}));
}

TEST(List, PointerSelectionFollowsShiftAndCtrl)
{
    struct Case {
        uint32_t flags;
        std::vector<std::pair<int, uint8_t>> clicks; // row, modifier key (0 none)
        std::string expected;
    };
    const uint8_t shift = Zorbel::Keys::kLeftShift, ctrl = Zorbel::Keys::kLeftControl;
    const std::vector<Case> cases = {
        {List::kSelectable, {{2, 0}, {5, shift}}, "r00 r01 r02* r03* r04* r05*< r06"},
        {List::kSelectable, {{2, 0}, {5, shift}, {3, ctrl}}, "r00 r01 r02* r03< r04* r05* r06"},
        {List::kSingleSelection, {{2, 0}, {2, ctrl}}, "r00 r01 r02< r03 r04 r05 r06"},
        {List::kSingleSelection, {{2, 0}, {4, 0}}, "r00 r01 r02 r03 r04*< r05 r06"},
        {0, {{2, 0}}, "r00 r01 r02< r03 r04 r05 r06"},
    };
    for (const Case& c : cases) {
        ListPtr list;
        std::string result;
        InputScript script(DriverMode::Headless);
        script.Run([&](RootWindow& root) {
            list = MakeList(&root, List::kAutoColumn | c.flags, 7);
            // Shift or Ctrl with the mouse would move the camera instead.
            script.Do([] { Zorbel::GetFrameState().cameraNavigation = false; }).Frames(1);
            for (auto [row, key] : c.clicks) {
                script.PointAt(list->RowAt(static_cast<uint32_t>(row)));
                if (key)
                    script.KeyDown(key);
                script.Click();
                if (key)
                    script.KeyUp(key);
                script.Frames(1);
            }
            script.Do([&] { result = Rows(list.Get()); });
        });
        EXPECT_EQ(result, c.expected) << "flags " << c.flags << ", " << c.clicks.size() << " clicks";
    }
}

TEST(List, RightClickReportsBeforeTheRowBecomesCurrent)
{
    Log log;
    ListPtr list;
    std::string afterMiddle, afterRight;
    InputScript script(DriverMode::Headless);
    script.Run([&](RootWindow& root) {
        list = MakeList(&root, List::kAutoColumn | List::kSelectable, 4);
        log.list = list.Get();
        list->k12.Connect(&log, &Log::Pressed);
        list->k11.Connect(&log, &Log::Chosen);
        script.Frames(1).PointAt(list->RowAt(1)).Click(2).Frames(1).Do([&] { afterMiddle = Rows(list.Get()); });
        script.Click(1).Frames(1).Do([&] { afterRight = Rows(list.Get()); });
    });
    EXPECT_EQ(afterMiddle, "r00 r01 r02 r03") << "the middle button does nothing";
    EXPECT_EQ(afterRight, "r00 r01*< r02 r03");
    EXPECT_EQ(log.lines, (std::vector<std::string>{"press r01 1 current ", "chosen r01 current "}));
}

TEST(List, RemovingTheCurrentRowMovesTheCursor)
{
    struct Case {
        int rows;
        int current;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {3, 1, "r00 r02<"},
        {3, 2, "r00 r01<"},
        {1, 0, ""},
    };
    for (const Case& c : cases) {
        ListPtr list = MakeList(nullptr, List::kAutoColumn, c.rows);
        list->SetCurrentRow(list->RowAt(static_cast<uint32_t>(c.current)), true);
        list->GetRows()->DetachChild(list->RowAt(static_cast<uint32_t>(c.current)));
        EXPECT_EQ(Rows(list.Get()), c.expected);
    }
}

TEST(List, EraseTakesTheSelectedRowsAndTheCurrentOne)
{
    struct Case {
        std::vector<int> selected;
        int current;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{}, 1, "r00 r02< r03"},
        {{}, 3, "r00 r01 r02<"}, // the last row: only it goes
        {{}, -1, "r00 r01 r02 r03"},
        {{0, 2}, 3, "r01<"},
        {{1, 2}, -1, "r00 r03"},
    };
    for (const Case& c : cases) {
        ListPtr list = MakeList(nullptr, List::kAutoColumn | List::kSelectable, 4);
        for (int i : c.selected)
            list->RowAt(static_cast<uint32_t>(i))->SetSelected(true, true);
        if (c.current >= 0)
            list->SetCurrentRow(list->RowAt(static_cast<uint32_t>(c.current)), true);
        list->Erase();
        EXPECT_EQ(Rows(list.Get()), c.expected) << "current " << c.current;
    }
}

class ListClipboard : public ::testing::Test {
protected:
    void TearDown() override { Zorbel::ClearClipboardData(); }
    static constexpr uint32_t kFlags = List::kAutoColumn | List::kSelectable | List::kPasteKey | List::kCutKey |
                                       List::kCopyKey | List::kAcceptsDrop | List::kDragOut;
};

TEST_F(ListClipboard, ANewCopyClearsTheMarksOfTheLastSource)
{
    ListPtr a = MakeList(nullptr, kFlags, 3), b = MakeList(nullptr, kFlags, 3);
    a->SetCurrentRow(a->RowAt(1), true);
    b->SetCurrentRow(b->RowAt(0), true);
    a->Copy();
    EXPECT_TRUE(a->RowAt(1)->IsCopied());
    EXPECT_FALSE(a->RowAt(0)->IsCopied());
    b->Copy();
    EXPECT_FALSE(a->RowAt(1)->IsCopied());
    EXPECT_TRUE(b->RowAt(0)->IsCopied());
}

TEST_F(ListClipboard, PasteKeepsSourceOrderSelectsAndMakesTheFirstCurrent)
{
    ListPtr a = MakeList(nullptr, kFlags, 4), b = MakeList(nullptr, kFlags, 2);
    a->RowAt(3)->SetSelected(true, true);
    a->SetCurrentRow(a->RowAt(1), true);
    a->Cut();
    b->SetCurrentRow(b->RowAt(1), true);
    ASSERT_TRUE(b->Paste());
    EXPECT_EQ(Rows(a.Get()), "r00 r02<") << "the cut rows left; the next row became current";
    EXPECT_EQ(Rows(b.Get()), "r00 r01*< r03* r01");
    EXPECT_EQ(Zorbel::GetClipboardData(), nullptr);
    EXPECT_FALSE(b->Paste()) << "the payload is gone";

    a->SetCurrentRow(a->RowAt(0), true);
    a->Copy();
    ASSERT_TRUE(b->Paste());
    EXPECT_EQ(a->CountRows(), 2u) << "copied rows stay";
    EXPECT_FALSE(a->RowAt(0)->IsCopied()) << "the paste released the payload";
    EXPECT_EQ(b->CountRows(), 5u);
}

TEST_F(ListClipboard, PasteOfCutRowsOntoACutCurrentRowIsRefused)
{
    ListPtr a = MakeList(nullptr, kFlags, 3);
    a->SetCurrentRow(a->RowAt(1), true);
    a->Cut();
    EXPECT_FALSE(a->Paste());
    EXPECT_EQ(Rows(a.Get()), "r00 r01< r02");
    EXPECT_TRUE(a->RowAt(1)->IsCut());
}

TEST_F(ListClipboard, RowsTheTargetRefusesStopThePaste)
{
    ListPtr a = MakeList(nullptr, kFlags, 3), b = MakeList(nullptr, kFlags, 1);
    struct Refuse {
        bool No(List&, ListRow*) { return false; }
    } refuse;
    b->k14.Connect(&refuse, &Refuse::No);
    // A listener answering false leaves the answer to the default, which accepts.
    a->SetCurrentRow(a->RowAt(0), true);
    a->Copy();
    EXPECT_TRUE(b->Paste());
    struct RefusingList : List {
        RefusingList() : List(kFlags) {}
        bool AcceptsRow(ListRow*) override { return false; }
    };
    auto c = Qel::MakeCounted<RefusingList>();
    a->Copy();
    EXPECT_FALSE(c->Paste());
    EXPECT_TRUE(a->RowAt(0)->IsCopied()) << "a refused paste keeps the payload";
}

TEST(ListDrop, DropsOnTheListItselfFollowThePointer)
{
    struct Case {
        int hovered;
        bool upperHalf;
        bool accepted;
        std::string expected;
    };
    constexpr uint32_t flags = List::kAutoColumn | List::kSelectable | List::kCutKey | List::kCopyKey |
                               List::kAcceptsDrop | List::kDragOut;
    const std::vector<Case> cases = {
        {3, false, true, "r00 r02 r03 r01*<"}, // lower half of the last row: appended
        {1, true, false, "r00 r01*< r02 r03"}, // upper half of the selected (and current) row
        {3, true, true, "r00 r02 r01*< r03"},  // before the last row
    };
    for (const Case& c : cases) {
        ListPtr list;
        bool accepted = false;
        std::string result;
        InputScript script(DriverMode::Headless);
        script.Run([&](RootWindow& root) {
            list = MakeList(&root, flags, 4);
            script.Frames(1).Do([&] {
                list->RowAt(1)->SetSelected(true, true);
                list->SetCurrentRow(list->RowAt(1), true);
                ListRow* over = list->RowAt(static_cast<uint32_t>(c.hovered));
                over->SetStateBits(State::kHovered, true);
                root.pointer[1] = over->GetPosition(1) + over->GetSize(1) * (c.upperHalf ? 0.75f : 0.25f);
                accepted = list->AcceptsDrop(list.Get()) && list->Drop(list.Get(), 0);
                over->SetStateBits(State::kHovered, false);
                result = Rows(list.Get());
            });
        });
        EXPECT_EQ(accepted, c.accepted) << c.hovered << (c.upperHalf ? " upper" : " lower");
        EXPECT_EQ(result, c.expected) << c.hovered << (c.upperHalf ? " upper" : " lower");
    }
}

TEST(ListDrop, DraggingNearTheBodyEdgeScrollsOneStepPerFrame)
{
    ListPtr list;
    std::vector<float> values;
    InputScript script(DriverMode::Headless);
    script.Run([&](RootWindow& root) {
        list = MakeList(&root, List::kAutoColumn | List::kNoHeader | List::kVerticalBar | List::kAcceptsDrop, 40, 0.3f);
        const auto drag = [&] {
            Div* body = list->GetBody();
            root.dragSource = list.Get();
            list->SetStateBits(State::kHoverPath, true);
            root.pointer[0] = body->GetPosition(0) + body->GetSize(0) / 2;
            root.pointer[1] = body->GetPosition(1) + 0.01f;
            list->OnPostUpdate();
            values.push_back(list->GetVerticalBar()->GetValue());
            root.dragSource = nullptr;
        };
        script.Frames(1).Do(drag).Do(drag).Do([&] {
            root.pointer[1] = list->GetBody()->GetPosition(1) + list->GetBody()->GetSize(1) - 0.01f;
            root.dragSource = list.Get();
            list->OnPostUpdate();
            values.push_back(list->GetVerticalBar()->GetValue());
            root.dragSource = nullptr;
        });
    });
    ASSERT_EQ(values.size(), 3u);
    EXPECT_NEAR(values[0], 0.033f, 1e-5f);
    EXPECT_NEAR(values[1], 0.066f, 1e-5f);
    EXPECT_NEAR(values[2], 0.033f, 1e-5f);
}

// Through the input driver: a double click reports the row and button once, Enter enters and
// chooses the current row, Space toggles its selection.
TEST(List, DoubleClickEnterAndSpaceFromTheDriver)
{
    std::vector<std::string> events;
    std::vector<std::string> states;
    ListPtr list;
    struct Listener {
        std::vector<std::string>* out;
        bool Double(List&, ListRow* row, uint32_t button)
        {
            out->push_back("double " + Label(row) + " " + std::to_string(button));
            return false;
        }
        bool Entered(List&, ListRow* row)
        {
            out->push_back("entered " + Label(row));
            return false;
        }
        bool Chosen(List&, ListRow* row)
        {
            out->push_back("chosen " + Label(row));
            return false;
        }
    } listener{&events};
    InputScript script(DriverMode::Headless);
    script.Run([&](RootWindow& root) {
        list = MakeList(&root, List::kAutoColumn | List::kSelectable, 4);
        list->k13.Connect(&listener, &Listener::Double);
        list->k10.Connect(&listener, &Listener::Entered);
        list->k11.Connect(&listener, &Listener::Chosen);
        const auto note = [&] { states.push_back(Rows(list.Get())); };
        script.Frames(1).PointAt(list->RowAt(2)).DoubleClick().Frames(1).Do(note);
        script.Do([&] { events.push_back("|"); });
        script.Do([&] { root.focus = list.Get(); });
        script.Key(kDown).Frames(1).Do(note);
        script.Key(kEnter).Frames(1).Do(note);
        script.Key(kSpace).Frames(1).Do(note);
        script.Key(kSpace).Frames(1).Do(note);
    });
    // Down without Shift clears the selection; Enter leaves it alone in multiple selection.
    EXPECT_EQ(states, (std::vector<std::string>{"r00 r01 r02*< r03", "r00 r01 r02 r03<", "r00 r01 r02 r03<",
                                                "r00 r01 r02 r03*<", "r00 r01 r02 r03<"}));
    // Each click of the pair chooses the row; the double click is reported once, after them.
    EXPECT_EQ(events, (std::vector<std::string>{"chosen r02", "chosen r02", "double r02 0", "|", "entered r03",
                                                "chosen r03"}));
}

// Ctrl+C, Ctrl+X and Ctrl+V typed into the focused list reach its clipboard operations.
TEST_F(ListClipboard, ClipboardKeysTypedIntoTheFocusedList)
{
    ListPtr a, b;
    std::vector<std::string> states;
    const uint8_t ctrl = Zorbel::Keys::kLeftControl;
    InputScript script(DriverMode::Headless);
    script.Run([&](RootWindow& root) {
        a = MakeList(&root, kFlags, 3);
        b = MakeList(&root, kFlags, 2);
        b->SetPositionSpec(0, {Unit::kAt, 0.2f});
        const auto note = [&] {
            states.push_back(Rows(a.Get()) + " | " + Rows(b.Get()) + (a->RowAt(0)->IsCopied() ? " c" : "") +
                             (a->RowAt(1)->IsCut() ? " x" : ""));
        };
        script.Frames(1).Do([&] {
            a->SetCurrentRow(a->RowAt(0), true);
            b->SetCurrentRow(b->RowAt(1), true);
            root.focus = a.Get();
        });
        script.Chord({ctrl}, 'C').Frames(1).Do(note);
        script.Do([&] { root.focus = b.Get(); });
        script.Chord({ctrl}, 'V').Frames(1).Do(note);
        script.Do([&] {
            a->SetCurrentRow(a->RowAt(1), true);
            root.focus = a.Get();
        });
        script.Chord({ctrl}, 'X').Frames(1).Do(note);
        script.Do([&] { root.focus = b.Get(); });
        script.Chord({ctrl}, 'V').Frames(1).Do(note);
    });
    EXPECT_EQ(states, (std::vector<std::string>{
                          "r00< r01 r02 | r00 r01< c",
                          "r00< r01 r02 | r00 r00*< r01",
                          "r00 r01< r02 | r00 r00*< r01 x",
                          "r00 r02< | r00 r01*< r00* r01",
                      }));
}

} // namespace
