// The program's labelled rows driven headless by the scripted input driver: what each user action
// fires, in which order and with which sender (one table for every row kind, the number row of
// CustomEditN included), that values, defaults, choices and states set from code fire nothing,
// the combo's clear handler, the rows' parts and gaps, and that rows of one group padded to one
// label width start their inputs at one column in English and in Japanese.
#include "windows/shell/controls/LabelledControls.h"
#include "windows/shell/controls/CustomEditN.h"

#include "framework/app/CharWidth.h"
#include "framework/widgets/EditField.h"
#include "framework/widgets/RootWindow.h"
#include "support/GlyphCacheTesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "support/InputScript.h"
#include "support/WidgetDrawing.h"

namespace {

using namespace Ostrel::Windows::Controls;
using Zorbel::Windows::IWindow;
using Zorbel::Windows::RootWindow;
using Zorbel::Windows::WindowCast;
using Zorbel::Windows::Controls::Combo;
using Zorbel::Windows::Controls::Div;
using Zorbel::Windows::Controls::Edit;
using Zorbel::Windows::Controls::EditField;
using Label = Zorbel::Windows::Controls::Text;
using TestSupport::DriverMode;
using TestSupport::InputScript;
using TestSupport::PlaceAt;
namespace Unit = Zorbel::Windows::Unit;
namespace Style = Zorbel::Windows::Style;

constexpr uint8_t kEnter = 13, kEsc = 27, kEnd = 35;
constexpr float kTolerance = 1e-5f;

std::string Narrow(const Zorbel::Windows::Text& t)
{
    std::string s;
    for (uint32_t i = 0; i < t.Length(); ++i)
        s += static_cast<char>(t[i]);
    return s;
}

std::string TextOf(Edit* edit)
{
    Qel::String<char16_t> s;
    edit->GetField()->GetText(s);
    return Narrow(s.AsConstString());
}

// One row of every kind, each with a name that the log gives its sender.
struct Rows {
    CustomCheck* check = nullptr;
    CustomCombo* combo = nullptr;
    CustomEdit* edit = nullptr;
    CustomEdit2* edit2 = nullptr;
    CustomEdit3* edit3 = nullptr;
    CustomEditN* editN = nullptr;      // two floating-point fields with a label
    CustomEditN* checkedN = nullptr;   // an enable check, a label and one integer field
    CustomEditN* joinedN = nullptr;    // three joined integer fields

    std::string Name(const IWindow* row) const
    {
        const std::pair<const IWindow*, const char*> names[] = {
            {check, "check"}, {combo, "combo"},   {edit, "edit"},         {edit2, "edit2"},
            {edit3, "edit3"}, {editN, "editN"},   {checkedN, "checkedN"}, {joinedN, "joinedN"}};
        for (const auto& [w, name] : names)
            if (w == row)
                return name;
        return "?";
    }
};

// Records every list of every row, naming the sender.
struct EventLog {
    const Rows* rows = nullptr;
    std::vector<std::string> entries;
    // Whether every listener ran on the thread that built the rows.
    std::thread::id thread = std::this_thread::get_id();
    bool offThread = false;

    bool Add(const IWindow& row, const std::string& what)
    {
        offThread |= std::this_thread::get_id() != thread;
        entries.push_back(rows->Name(&row) + " " + what);
        return false;
    }
    bool CheckChanged(CustomCheck& r, bool on) { return Add(r, std::string("changed:") + (on ? "1" : "0")); }
    bool ComboChanged(CustomCombo& r) { return Add(r, "changed"); }
    bool ComboSelected(CustomCombo& r, uint32_t i) { return Add(r, "selected:" + std::to_string(i)); }
    bool ComboCleared(CustomCombo& r, uint32_t i) { return Add(r, "cleared:" + std::to_string(i)); }
    template <typename Row>
    bool Changed(Row& r)
    {
        return Add(r, "changed");
    }
    template <typename Row>
    bool Entered(Row& r, const Zorbel::Windows::Text& t)
    {
        return Add(r, "entered:" + Narrow(t));
    }
    template <typename Row>
    bool TextChanged(Row& r, const Zorbel::Windows::Text& t)
    {
        return Add(r, "text:" + Narrow(t));
    }
    bool NChecked(CustomEditN& r, bool on) { return Add(r, std::string("check:") + (on ? "1" : "0")); }

    template <typename Row>
    void ListenEdits(Row& r)
    {
        r.OnChanged.Connect(this, &EventLog::Changed<Row>);
        r.OnEntered.Connect(this, &EventLog::Entered<Row>);
        r.OnTextChanged.Connect(this, &EventLog::TextChanged<Row>);
    }
    void Listen(const Rows& all)
    {
        rows = &all;
        all.check->OnChanged.Connect(this, &EventLog::CheckChanged);
        all.combo->OnChanged.Connect(this, &EventLog::ComboChanged);
        all.combo->OnSelected.Connect(this, &EventLog::ComboSelected);
        all.combo->OnCleared.Connect(this, &EventLog::ComboCleared);
        ListenEdits(*all.edit);
        ListenEdits(*all.edit2);
        ListenEdits(*all.edit3);
        for (CustomEditN* n : {all.editN, all.checkedN, all.joinedN}) {
            ListenEdits(*n);
            n->OnCheckChanged.Connect(this, &EventLog::NChecked);
        }
    }
};

template <typename T>
T* Stack(Div* group, Qel::IntrusivePtr<T> row)
{
    group->InsertChild(0xFFFFFFFFu, row);
    return row.Get();
}

// Builds every row in a column under the root, with values set from code.
Rows BuildRows(RootWindow& root)
{
    Div* group = PlaceAt(&root, Qel::MakeCounted<Div>(0u), -0.8f, -0.6f, 1.6f, 1.2f);
    Rows r;
    r.check = Stack(group, Qel::MakeCounted<CustomCheck>());
    r.combo = Stack(group, Qel::MakeCounted<CustomCombo>());
    r.edit = Stack(group, Qel::MakeCounted<CustomEdit>());
    r.edit2 = Stack(group, Qel::MakeCounted<CustomEdit2>(Edit::kInteger | Edit::kRevertible));
    r.edit3 = Stack(group, Qel::MakeCounted<CustomEdit3>());
    r.editN = Stack(group, Qel::MakeCounted<CustomEditN>(2u, CustomEditN::kLabel, CustomEdit3::kEditFlags));
    r.checkedN = Stack(group, Qel::MakeCounted<CustomEditN>(1u, CustomEditN::kEnableCheck | CustomEditN::kLabel,
                                                            CustomEdit::kEditFlags));
    r.joinedN = Stack(group, Qel::MakeCounted<CustomEditN>(3u, CustomEditN::kJoined, CustomEdit::kEditFlags));
    r.check->label->SetText(u"Snap");
    r.combo->label->SetText(u"Quality");
    for (const char16_t* item : {u"Low", u"Medium", u"High"})
        r.combo->combo->AddItem(item, Zorbel::Windows::BindKey());
    r.edit->label->SetText(u"Count");
    r.edit->edit->GetField()->SetIntValue(12);
    r.edit2->label->SetText(u"Size");
    r.edit2->edits[0]->GetField()->SetIntValue(40);
    r.edit2->edits[1]->GetField()->SetIntValue(41);
    r.edit3->label->SetText(u"Colour");
    for (uint32_t i = 0; i < 3; ++i)
        r.edit3->edits[i]->GetField()->SetDoubleValue(0.25 * (i + 1));
    r.editN->label->SetText(u"Point");
    r.editN->SetValues3(2.5, 7.0, 0.0);
    r.checkedN->label->SetText(u"Limit");
    const uint32_t limit[2] = {9, 0};
    r.checkedN->SetInts(limit);
    r.joinedN->SetValues3(1.0, 2.0, 3.0);
    return r;
}

struct LabelledControls : testing::Test {
    InputScript script{DriverMode::Headless};
    TestSupport::TestFontConfig fonts{{TestSupport::GothicFontFile()}};
    void SetUp() override
    {
        ASSERT_FALSE(TestSupport::GothicFontFile().empty()) << "the setup script installs a Japanese font";
        Zorbel::GlyphCache::Global().Configure(TestSupport::TableSettings(fonts));
    }
    void TearDown() override
    {
        Zorbel::GlyphCache::Global().Stop();
        Zorbel::GlyphCache::Global().Configure(Zorbel::GlyphCacheSettings{});
    }
};

// --- What the user's actions fire -------------------------------------------------------------------

// Clicks into a field and puts the caret at the end of its text.
void Focus(InputScript& script, Edit* field) { script.PointAt(field->GetContentDiv()).Click().Key(kEnd).Frames(1); }

struct EventCase {
    const char* name;
    std::function<void(InputScript&, Rows&)> act;
    std::vector<std::string> expected;
};

const EventCase kEventCases[] = {
    {"EditEnterAfterTyping",
     [](InputScript& s, Rows& r) { Focus(s, r.edit->edit.Get()); s.Type("3").Frames(1).Key(kEnter); },
     {"edit text:123", "edit changed", "edit entered:123"}},
    {"EditEnterWithoutEdit", [](InputScript& s, Rows& r) { Focus(s, r.edit->edit.Get()); s.Key(kEnter); },
     {"edit changed", "edit entered:12"}},
    {"EditEscapeRestores",
     [](InputScript& s, Rows& r) { Focus(s, r.edit->edit.Get()); s.Type("3").Frames(1).Key(kEsc); },
     {"edit text:12"}},
    {"EditTypingAloneFiresNothing",
     [](InputScript& s, Rows& r) {
         Focus(s, r.edit->edit.Get());
         s.Type("3").Frames(2).Do([&r] { EXPECT_EQ(TextOf(r.edit->edit.Get()), "123") << "the typing arrived"; });
     },
     {}},
    {"EditTwiceEnteredReportsEachTime",
     [](InputScript& s, Rows& r) { Focus(s, r.edit->edit.Get()); s.Type("3").Key(kEnter).Type("4").Key(kEnter); },
     {"edit text:123", "edit changed", "edit entered:123", "edit text:1234", "edit changed", "edit entered:1234"}},
    {"Edit2SecondField",
     [](InputScript& s, Rows& r) { Focus(s, r.edit2->edits[1].Get()); s.Type("7").Frames(1).Key(kEnter); },
     {"edit2 text:417", "edit2 changed", "edit2 entered:417"}},
    {"Edit3ThirdField",
     [](InputScript& s, Rows& r) { Focus(s, r.edit3->edits[2].Get()); s.Type("5").Frames(1).Key(kEnter); },
     {"edit3 text:0.755", "edit3 changed", "edit3 entered:0.755"}},
    {"Edit3EscapeAfterEnter",
     [](InputScript& s, Rows& r) {
         Focus(s, r.edit3->edits[0].Get());
         s.Type("1").Key(kEnter).Type("9").Key(kEsc);
     },
     {"edit3 text:0.251", "edit3 changed", "edit3 entered:0.251", "edit3 text:0.251"}},
    {"EditNEnterAfterTyping",
     [](InputScript& s, Rows& r) { Focus(s, r.editN->fields[1].Get()); s.Type("5").Frames(1).Key(kEnter); },
     {"editN text:7.05", "editN changed", "editN entered:7.05"}},
    {"EditNEnterWithoutEdit", [](InputScript& s, Rows& r) { Focus(s, r.editN->fields[0].Get()); s.Key(kEnter); },
     {"editN changed", "editN entered:2.5"}},
    {"EditNEscapeRestores",
     [](InputScript& s, Rows& r) { Focus(s, r.editN->fields[0].Get()); s.Type("5").Frames(1).Key(kEsc); },
     {"editN text:2.5"}},
    {"JoinedNEnterAfterTyping",
     [](InputScript& s, Rows& r) { Focus(s, r.joinedN->fields[2].Get()); s.Type("0").Frames(1).Key(kEnter); },
     {"joinedN text:30", "joinedN changed", "joinedN entered:30"}},
    {"CheckToggledOnce", [](InputScript& s, Rows& r) { s.PointAt(r.check->check.Get()).Click().Frames(2); },
     {"check changed:1"}},
    {"CheckToggledTwice",
     [](InputScript& s, Rows& r) { s.PointAt(r.check->check.Get()).Click().Frames(2).Click().Frames(2); },
     {"check changed:1", "check changed:0"}},
    {"EnableCheckOfANumberRow", [](InputScript& s, Rows& r) { s.PointAt(r.checkedN->check.Get()).Click().Frames(2); },
     {"checkedN changed", "checkedN check:1"}},
    {"ComboChoice",
     [](InputScript& s, Rows& r) {
         s.PointAt(r.combo->combo->GetCaption()).Click().Frames(2);
         s.PointAt(r.combo->combo->GetList()->RowAt(1)).Click().Frames(2).Do([&r] {
             EXPECT_EQ(r.combo->selectedIndex, 1u);
         });
     },
     {"combo changed", "combo selected:1"}},
    {"ComboClearHandlerCalledDirectly",
     [](InputScript& s, Rows& r) {
         s.PointAt(r.combo->combo->GetCaption()).Click().Frames(2);
         s.PointAt(r.combo->combo->GetList()->RowAt(2)).Click().Frames(2).Do([&r] {
             EXPECT_EQ(r.combo->selectedIndex, 2u);
             EXPECT_TRUE(r.combo->OnComboCleared(*r.combo->combo, 2)) << "the clear is handled by the row";
             EXPECT_EQ(r.combo->selectedIndex, CustomCombo::kNoSelection);
         });
     },
     {"combo changed", "combo selected:2", "combo changed", "combo cleared:2"}},
    // Everything a page writes from code, then one Enter, which shows the listeners still listen.
    {"SetFromCodeFiresNothing",
     [](InputScript& s, Rows& r) {
         s.Frames(1).Do([&r] {
             r.edit->edit->GetField()->SetIntValue(77);
             r.edit->edit->GetField()->SetText(u"78", true);
             r.edit->edit->GetField()->integerFilter.defaultValue = 5;
             r.edit2->edits[0]->GetField()->SetDoubleValue(3.9);
             r.edit3->edits[1]->GetField()->SetDoubleValue(4.5);
             r.editN->SetValues3(1.5, 2.5, 3.5);
             r.editN->SetDefaultValues3(1.0, 1.0, 1.0);
             r.editN->SetRange(0.0, 10.0);
             r.editN->SetDecimals(2);
             const uint32_t v[2] = {6, 7};
             r.checkedN->SetInts(v);
             r.checkedN->SetDefaultInts(6, 7);
             r.checkedN->SetDefaultValue(0, 8.0);
             r.checkedN->SetRange(int32_t(0), int32_t(100));
             r.checkedN->check->SetChecked(true);
             r.combo->combo->Select(2);
             r.check->check->SetChecked(true);
         });
         s.Frames(2).Do([&r] {
             EXPECT_EQ(TextOf(r.edit->edit.Get()), "78");
             EXPECT_EQ(TextOf(r.edit2->edits[0].Get()), "3");
             EXPECT_EQ(TextOf(r.editN->fields[1].Get()), "2.5");
             EXPECT_EQ(TextOf(r.checkedN->fields[0].Get()), "6");
             EXPECT_TRUE(r.check->check->IsChecked());
             EXPECT_EQ(r.combo->selectedIndex, CustomCombo::kNoSelection) << "a choice from code is no user choice";
         });
         Focus(s, r.edit->edit.Get());
         s.Key(kEnter);
     },
     {"edit changed", "edit entered:78"}},
};

void PrintTo(const EventCase& c, std::ostream* os) { *os << c.name; }

struct EventOrder : LabelledControls, testing::WithParamInterface<EventCase> {};

TEST_P(EventOrder, UserActionsFireTheRowsListsInOrder)
{
    const EventCase& c = GetParam();
    Rows rows;
    EventLog log;
    script.Run([&](RootWindow& root) {
        rows = BuildRows(root);
        log.Listen(rows);
        script.Frames(1);
        c.act(script, rows);
        script.Frames(2);
    });
    EXPECT_EQ(log.entries, c.expected);
    EXPECT_FALSE(log.offThread) << "listeners run on the main thread";
}

INSTANTIATE_TEST_SUITE_P(Rows, EventOrder, testing::ValuesIn(kEventCases),
                         [](const testing::TestParamInfo<EventCase>& info) { return std::string(info.param.name); });

// Called from code, the toolkit's trailing report of a batch reaches the rows unfiltered: the rows
// only drop it inside a batch of typed text that they saw begin.
TEST_F(LabelledControls, TypedTextOutsideTheInputPassIsForwardedAsTheFieldReportsIt)
{
    EventLog log;
    Rows rows;
    script.Run([&](RootWindow& root) {
        rows = BuildRows(root);
        log.Listen(rows);
        script.Frames(1).Do([&] { rows.edit->edit->GetField()->OnText(u"\r"); });
    });
    EXPECT_EQ(log.entries, (std::vector<std::string>{"edit changed", "edit entered:12", "edit text:12"}));
}

// --- Parts ------------------------------------------------------------------------------------------

// The gap between label and inputs: 0.012 wide, one text line high.
void ExpectGap(IWindow* gap, const char* row)
{
    ASSERT_NE(WindowCast<Div>(gap), nullptr) << row;
    EXPECT_EQ(gap->ChildCount(), 0u) << row;
    EXPECT_NEAR(gap->GetSize(0), 0.012f, kTolerance) << row;
    EXPECT_NEAR(gap->GetSize(1), 0.024f, kTolerance) << row;
}

void ExpectRowFrame(Div* row, const char* name)
{
    EXPECT_TRUE(row->HasStyle(Style::kRowBreak)) << name << " ends its line";
    for (uint32_t side = 0; side < 4; ++side)
        EXPECT_EQ(row->GetPadding(side), 0.0f) << name << " side " << side;
    EXPECT_NEAR(row->GetSpacing(0), Zorbel::Windows::Metrics::kGap, kTolerance) << name << " keeps the spacing";
    EXPECT_EQ(row->GetLookFlags(), 0u) << name << " draws nothing of its own";
}

TEST_F(LabelledControls, RowsHoldTheirPartsInOrderWithTheirFlags)
{
    Rows rows;
    script.Run([&](RootWindow& root) {
        rows = BuildRows(root);
        script.Frames(1).Do([&] {
            CustomCheck& check = *rows.check;
            ExpectRowFrame(&check, "check");
            ASSERT_EQ(check.ChildCount(), 2u) << "no gap after the box";
            EXPECT_EQ(check.ChildAt(0), check.check.Get());
            EXPECT_EQ(check.ChildAt(1), check.label.Get());

            CustomCombo& combo = *rows.combo;
            ExpectRowFrame(&combo, "combo");
            ASSERT_EQ(combo.ChildCount(), 3u);
            EXPECT_EQ(combo.ChildAt(0), combo.label.Get());
            ExpectGap(combo.ChildAt(1), "combo");
            EXPECT_EQ(combo.ChildAt(2), combo.combo.Get());

            struct EditRow {
                const char* name;
                Div* row;
                Label* label;
                std::vector<Edit*> fields;
                uint32_t flags;
            };
            const EditRow editRows[] = {
                {"edit", rows.edit, rows.edit->label.Get(), {rows.edit->edit.Get()}, 0x50},
                {"edit2", rows.edit2, rows.edit2->label.Get(), {rows.edit2->edits[0].Get(), rows.edit2->edits[1].Get()},
                 Edit::kInteger | Edit::kRevertible},
                {"edit3", rows.edit3, rows.edit3->label.Get(),
                 {rows.edit3->edits[0].Get(), rows.edit3->edits[1].Get(), rows.edit3->edits[2].Get()}, 0x60},
            };
            for (const EditRow& e : editRows) {
                ExpectRowFrame(e.row, e.name);
                ASSERT_EQ(e.row->ChildCount(), 2 + e.fields.size()) << e.name;
                EXPECT_EQ(e.row->ChildAt(0), e.label) << e.name;
                ExpectGap(e.row->ChildAt(1), e.name);
                for (size_t i = 0; i < e.fields.size(); ++i) {
                    EXPECT_EQ(e.row->ChildAt(uint32_t(2 + i)), e.fields[i]) << e.name << " field " << i;
                    EXPECT_EQ(e.fields[i]->GetFlags(), e.flags) << e.name << " field " << i;
                }
            }
            EXPECT_EQ(rows.edit->edit.Get(), rows.edit->edits[0].Get());
            // Each row answers its own kind and the toolkit's, nobody else's.
            EXPECT_EQ(WindowCast<CustomEdit>(static_cast<IWindow*>(rows.edit3)), nullptr);
            EXPECT_EQ(WindowCast<CustomEdit3>(static_cast<IWindow*>(rows.edit3)), rows.edit3);
            EXPECT_NE(WindowCast<Div>(static_cast<IWindow*>(rows.combo)), nullptr);
            EXPECT_EQ(WindowCast<CustomCheck>(static_cast<IWindow*>(rows.combo)), nullptr);
        });
    });
}

// A row given up by its page while a field is still held elsewhere: the field's events no longer
// reach the row.
TEST_F(LabelledControls, AFieldOutlivingItsRowCallsNothing)
{
    Zorbel::Windows::Controls::EditPtr kept;
    int entered = 0;
    struct Counter {
        int* n;
        bool On(CustomEdit&, const Zorbel::Windows::Text&)
        {
            ++*n;
            return false;
        }
    } counter{&entered};
    script.Run([&](RootWindow& root) {
        CustomEditPtr row = Qel::MakeCounted<CustomEdit>();
        row->OnEntered.Connect(&counter, &Counter::On);
        root.InsertChild(0xFFFFFFFFu, row);
        kept = row->edit;
        script.Frames(1).Do([&, row]() mutable {
            kept->GetField()->OnText(u"\r");
            EXPECT_EQ(entered, 1) << "the row listened";
            row->RemoveFromParent();
            row.Reset();
            root.InsertChild(0xFFFFFFFFu, kept);
        });
        script.Frames(1).Do([&] { kept->GetField()->OnText(u"\r"); });
    });
    EXPECT_EQ(entered, 1);
    kept.Reset();
}

// --- Label columns ----------------------------------------------------------------------------------

// Columns of a label as the text layout counts them: half-width characters one, others two.
uint32_t Columns(const std::u16string& s)
{
    uint32_t n = 0;
    for (char16_t c : s)
        n += Zorbel::IsHalfWidthChar(c) ? 1 : 2;
    return n;
}

struct LabelSet {
    const char* language;
    std::vector<std::u16string> labels; // one per row: edit, edit3, editN, combo, edit2
    bool padded;
};

// Rows of one group, labelled in order: edit, edit3, editN, combo, edit2.
struct Group {
    CustomEdit* edit;
    CustomEdit3* edit3;
    CustomEditN* editN;
    CustomCombo* combo;
    CustomEdit2* edit2;

    static Group Build(RootWindow& root, const std::vector<std::u16string>& labels)
    {
        Div* group = PlaceAt(&root, Qel::MakeCounted<Div>(0u), -0.9f, -0.5f, 1.8f, 1.0f);
        Group g{Stack(group, Qel::MakeCounted<CustomEdit>()), Stack(group, Qel::MakeCounted<CustomEdit3>()),
                Stack(group, Qel::MakeCounted<CustomEditN>(2u, CustomEditN::kLabel, CustomEdit::kEditFlags)),
                Stack(group, Qel::MakeCounted<CustomCombo>()),
                Stack(group, Qel::MakeCounted<CustomEdit2>(CustomEdit3::kEditFlags))};
        Label* rowLabels[] = {g.edit->label.Get(), g.edit3->label.Get(), g.editN->label.Get(), g.combo->label.Get(),
                              g.edit2->label.Get()};
        for (size_t i = 0; i < labels.size() && i < std::size(rowLabels); ++i)
            rowLabels[i]->SetText(Qel::ConstString<char16_t>::Units(labels[i].data(), uint32_t(labels[i].size())));
        return g;
    }
    // Where each row's first input starts.
    std::vector<float> FirstInputColumns() const
    {
        return {edit->edit->GetPosition(0), edit3->edits[0]->GetPosition(0), editN->fields[0]->GetPosition(0),
                combo->combo->GetPosition(0), edit2->edits[0]->GetPosition(0)};
    }
    bool LabelsLaidOut() const
    {
        return edit->label->IsLaidOut() && edit3->label->IsLaidOut() && editN->label->IsLaidOut() &&
               combo->label->IsLaidOut() && edit2->label->IsLaidOut();
    }
};

TEST_F(LabelledControls, RowsPaddedToOneWidthStartTheirInputsAtOneColumn)
{
    // Padded as the interface texts are: spaces up to 16 columns, full-width characters counting 2.
    const LabelSet sets[] = {
        {"English", {u"Screen size     ", u"FOV             ", u"Banishing point ", u"Template        ", u"Z near          "},
         true},
        // Kanji, kana, half-width katakana and ASCII mixed: only the column count matches.
        {"Japanese", {u"画面サイズ      ", u"視野角          ", u"消失点 X/Y      ", u"ﾃﾝﾌﾟﾚｰﾄ         ", u"近クリップ面    "},
         true},
        // Unpadded labels of different widths: the columns differ, so the check can fail.
        {"Unpadded", {u"Screen size", u"FOV", u"消失点", u"Template", u"Z"}, false},
    };
    for (const LabelSet& set : sets) {
        if (set.padded) {
            for (const std::u16string& label : set.labels)
                ASSERT_EQ(Columns(label), 16u) << set.language << ": a test label is mispadded";
        }
        std::vector<float> xs;
        float rowX = 0;
        bool glyphsPlaced = false;
        InputScript run(DriverMode::Headless);
        run.Run([&](RootWindow& root) {
            const Group group = Group::Build(root, set.labels);
            run.Frames(3).Do([&, group] {
                glyphsPlaced = group.LabelsLaidOut();
                xs = group.FirstInputColumns();
                rowX = group.edit->GetPosition(0);
            });
        });
        EXPECT_TRUE(glyphsPlaced) << set.language << ": the columns are those of the drawn labels";
        ASSERT_EQ(xs.size(), 5u) << set.language;
        if (!set.padded) {
            EXPECT_GT(std::fabs(xs[0] - xs[1]), 0.01f) << "unpadded labels do not line up";
            continue;
        }
        for (size_t i = 1; i < xs.size(); ++i)
            EXPECT_NEAR(xs[i], xs[0], kTolerance) << set.language << " row " << i;
        // 16 columns of half a text height, then the spacing, the gap and the spacing again.
        EXPECT_NEAR(xs[0] - rowX, 16 * 0.012f + 0.003f + 0.012f + 0.003f, 1e-4f) << set.language;
    }
}

} // namespace
