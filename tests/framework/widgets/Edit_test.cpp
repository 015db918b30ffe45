// Text boxes driven headless: typing, selection by keys and mouse, the clipboard through the
// in-memory double, undo grouping and limits, revertible editing and its event orders, read-only
// and tab rules, following the end, the caret blink on the stepped frame clock, scrolling the
// caret into view, the Edit's parts and sizes, the in-place popup, and characters of two UTF-16
// units, which every edit keeps whole.
#include "framework/widgets/Edit.h"
#include "framework/widgets/EditField.h"
#include "framework/widgets/PopupEdit.h"
#include "framework/widgets/RootWindow.h"
#include "framework/widgets/ScrollBar.h"
#include "base/Clipboard.h"
#include "framework/app/FrameTimer.h"
#include "support/GlyphCacheTesting.h"
#include "support/MemoryClipboard.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "support/InputScript.h"

namespace {

using namespace Zorbel::Windows;
using namespace Zorbel::Windows::Controls;
using TestSupport::DriverMode;
using TestSupport::InputScript;

constexpr uint32_t kAppend = 0xFFFFFFFFu;
constexpr uint8_t kShift = 0xA0;
constexpr uint8_t kCtrl = 0xA2;
constexpr uint8_t kLeft = 37, kRight = 39, kHome = 36, kEnd = 35, kBack = 8, kEnter = 13, kEsc = 27;

std::u16string TextOf(EditField& f)
{
    Qel::String<char16_t> s;
    f.GetText(s);
    return std::u16string(s.View());
}

std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

Edit* Place(IWindow* parent, EditPtr edit, float x, float y, float w, float h)
{
    edit->SetPositionSpec(0, {Unit::kAt, x});
    edit->SetPositionSpec(1, {Unit::kAt, y});
    edit->SetSizeSpec(0, {Unit::kAbsolute, w});
    if (h > 0)
        edit->SetSizeSpec(1, {Unit::kAbsolute, h});
    parent->InsertChild(kAppend, edit);
    return edit.Get();
}

// Records the Edit's reports in order; answers `handled` to the firing.
struct EventLog {
    std::vector<std::string> entries;
    bool handled = false;
    bool Changed(Edit&, const Text& t) { return Add("changed:" + Narrow(std::u16string(t.View()))); }
    bool Committed(Edit&, const Text& t) { return Add("committed:" + Narrow(std::u16string(t.View()))); }
    bool Add(const std::string& e)
    {
        entries.push_back(e);
        return handled;
    }
    void Listen(Edit& e)
    {
        e.changedEvent.Connect(this, &EventLog::Changed);
        e.committedEvent.Connect(this, &EventLog::Committed);
    }
};

struct CountingEdit : Edit {
    explicit CountingEdit(uint32_t flags) : Edit(flags) {}
    int changed = 0, committed = 0;
    void OnTextChanged(Text) override { ++changed; }
    void OnTextCommitted(Text) override { ++committed; }
};

// Notes, after every frame's post-update, whether the caret would be drawn.
struct BlinkProbe {
    EditField* field = nullptr;
    std::vector<std::pair<uint32_t, bool>> seen;
    void OnPostUpdate(IWindow*) { seen.emplace_back(Zorbel::FrameTimer::GetFrameClock(), field->IsCaretVisible()); }
    // The frame clock when the text last changed.
    uint32_t changedAt = 0;
    bool Changed(Edit&, const Text&)
    {
        changedAt = Zorbel::FrameTimer::GetFrameClock();
        return false;
    }
};

// Counts frames whose typed text reached a window's post-update unconsumed.
struct KeyProbe {
    int seen = 0;
    void OnPostUpdate(IWindow*)
    {
        if (!Zorbel::GetFrameState().inputConsumed && Zorbel::GetFrameState().input.textLength > 0)
            ++seen;
    }
};

struct EditTest : testing::Test {
    InputScript script{DriverMode::Headless};
    TestSupport::MemoryClipboard clipboard;
    TestSupport::TestFontConfig fonts{{TestSupport::GothicFontFile()}};
    void SetUp() override { Zorbel::GlyphCache::Global().Configure(TestSupport::TableSettings(fonts)); }
    void TearDown() override
    {
        Zorbel::ClearClipboardData();
        Zorbel::GlyphCache::Global().Stop();
        Zorbel::GlyphCache::Global().Configure(Zorbel::GlyphCacheSettings{});
    }
};

TEST_F(EditTest, KeysTypeSelectCopyAndPasteThroughTheInputLayer)
{
    Edit* edit = nullptr;
    script.Run([&](RootWindow& root) {
        edit = Place(&root, Qel::MakeCounted<Edit>(Edit::kMultiLine | Edit::kUndo), -0.3f, -0.1f, 0.6f, 0.2f);
        // Steps run after this function returns: they use references and outer variables only.
        EditField& f = *edit->GetField();
        script.PointAt(edit).Click().Frames(1).Do([&] {
            EXPECT_EQ(root.focus, edit) << "a press on the text focuses the Edit";
            EXPECT_FALSE(f.HasSelection()) << "a plain click leaves no selection";
        });
        script.Type("héllo 字").Frames(1).Do([&] { EXPECT_EQ(TextOf(f), u"héllo 字"); });
        // Control characters come from the keys, repeated while held, with no stray letters.
        script.KeyDown(kBack).KeyRepeat(kBack).KeyRepeat(kBack).KeyUp(kBack).Frames(1).Do([&] {
            EXPECT_EQ(TextOf(f), u"héll") << "Backspace repeats while held";
            EXPECT_EQ(TextOf(f).find(u'\b'), std::u16string::npos);
        });
        script.Do([&] { f.SetText(u"one\ntwo"); });
        script.Chord({kCtrl}, 'A').Frames(1).Do([&] {
            EXPECT_EQ(TextOf(f), u"one\ntwo") << root.focus << " " << edit;
            EXPECT_EQ(f.GetAnchor(), 0u);
            EXPECT_EQ(f.GetSelectionEnd(), 7u);
        });
        script.Chord({kCtrl}, 'C').Frames(1).Do([&] { EXPECT_EQ(clipboard.text, "one\ntwo"); });
        // Shift with the arrows selects from the old caret.
        script.Key(kEnd).Frames(1).Chord({kShift}, kLeft).Chord({kShift}, kLeft).Frames(1).Do([&] {
            EXPECT_EQ(f.GetAnchor(), 7u);
            EXPECT_EQ(f.GetSelectionEnd(), 5u);
        });
        script.Chord({kCtrl}, 'X').Frames(1).Do([&] {
            EXPECT_EQ(clipboard.text, "wo");
            EXPECT_EQ(TextOf(f), u"one\nt");
        });
        // Another program copies text with CR LF line ends.
        script.Do([&] {
            clipboard.CopyFromOtherProgram("a\r\nb");
            Zorbel::HandleClipboardMessage(Zorbel::ClipboardMessage::Changed);
        });
        script.Chord({kCtrl}, 'V').Frames(1).Do([&] { EXPECT_EQ(TextOf(f), u"one\nta\nb"); });
        script.Chord({kCtrl}, 'Z').Frames(1).Do([&] { EXPECT_EQ(TextOf(f), u"one\nt"); });
        script.Chord({kCtrl}, 'Y').Frames(1).Do([&] { EXPECT_EQ(TextOf(f), u"one\nta\nb"); });
        script.Key(kEnter).Frames(1).Do([&] { EXPECT_EQ(TextOf(f), u"one\nta\nb\n"); });
    });
}

TEST_F(EditTest, MouseSelectsWhileHeldAndShiftClickExtends)
{
    Edit* edit = nullptr;
    Edit* other = nullptr;
    script.Run([&](RootWindow& root) {
        edit = Place(&root, Qel::MakeCounted<Edit>(0u), -0.3f, 0.0f, 0.6f, 0.0f);
        other = Place(&root, Qel::MakeCounted<Edit>(0u), -0.3f, -0.2f, 0.6f, 0.0f);
        edit->GetField()->SetText(u"abcdefghij");
        EditField& f = *edit->GetField();
        const float y = 0.015f;
        script.Frames(1).PointAt(-0.29f, y).Press().Frames(1).PointAt(0.25f, y).Frames(2).Do([&] {
            EXPECT_EQ(root.focus, edit);
            EXPECT_TRUE(f.HasSelection()) << "a drag selects while the button is held";
            EXPECT_EQ(f.GetAnchor(), 0u);
            EXPECT_EQ(f.GetSelectionEnd(), 10u);
        });
        // The steps run after this function has returned: y is copied into them, never referred to.
        script.Release().Frames(1).PointAt(-0.29f + 0.012f * 3, y).Click().Frames(1).Do([&f, y] {
            EXPECT_FALSE(f.HasSelection());
            EXPECT_EQ(f.GetCaret(), f.GetLayout()->PositionToIndex(-0.29f + 0.012f * 3, y));
            EXPECT_EQ(f.GetCaret(), 3u);
        });
        // Shift with the mouse would move the camera.
        script.Do([] { Zorbel::GetFrameState().cameraNavigation = false; });
        script.Frames(25).PointAt(-0.29f + 0.012f * 6, y).KeyDown(kShift).Click().KeyUp(kShift).Frames(1).Do([&f, y] {
            EXPECT_EQ(f.GetAnchor(), 3u) << "Shift+click selects from the old caret";
            EXPECT_EQ(f.GetSelectionEnd(), f.GetLayout()->PositionToIndex(-0.29f + 0.012f * 6, y));
            EXPECT_GT(f.GetSelectionEnd(), 5u);
        });
        script.PointAt(other).Click().Frames(1).Do([&] {
            EXPECT_EQ(root.focus, other);
            EXPECT_FALSE(f.IsCaretVisible()) << "an unfocused field shows no caret";
        });
    });
}

TEST_F(EditTest, HomeEndAndCopyOfTheCaretsLine)
{
    script.Run([&](RootWindow& root) {
        Edit* edit = Place(&root, Qel::MakeCounted<Edit>(Edit::kMultiLine), -0.3f, -0.1f, 0.6f, 0.2f);
        EditField& f = *edit->GetField();
        f.SetText(u"ab\ncd\nef");
        f.SetCaret(8);
        f.OnKey(kHome);
        EXPECT_EQ(f.GetCaret(), 6u) << "Home at the very end goes to the start of the last line";
        f.OnKey(kHome);
        EXPECT_EQ(f.GetCaret(), 6u) << "Home right after a line feed stays";
        f.SetCaret(4);
        f.OnKey(kEnd);
        EXPECT_EQ(f.GetCaret(), 5u);
        f.OnText(u"\x03");
        EXPECT_EQ(clipboard.text, "cd\n") << "Ctrl+C without a selection copies the line with its LF";
        f.OnText(u"\x18");
        EXPECT_EQ(TextOf(f), u"ab\ncd\nef") << "Ctrl+X without a selection deletes nothing";
        f.SetCaret(2);
        f.OnKey(40);
        EXPECT_EQ(f.GetCaret(), 5u) << "Down keeps the column";
        f.OnText(u"\x01\x08");
        EXPECT_EQ(TextOf(f), u"");
        f.OnText(u"ab\x01z");
        EXPECT_EQ(TextOf(f), u"z") << "Ctrl+A then a letter replaces the text";
    });
}

TEST_F(EditTest, UndoGroupsRunsOfOneKeyKeeps128StatesAndRestartsOnProgrammaticChanges)
{
    script.Run([&](RootWindow& root) {
        Edit* edit = Place(&root, Qel::MakeCounted<Edit>(Edit::kUndo), -0.3f, 0.0f, 0.6f, 0.0f);
        EditField& f = *edit->GetField();
        f.OnText(u"x");
        f.OnText(u"y");
        EXPECT_EQ(f.UndoCount(), 2u) << "the x run was closed by y: " << f.UndoCount();
        f.SetText(u"");
        EXPECT_EQ(f.UndoCount(), 1u) << "a programmatic change restarts the list";
        f.OnText(u"a");
        f.OnText(u"a");
        f.OnText(u"a");
        f.OnText(u"b");
        f.OnText(u"\x1A");
        EXPECT_EQ(TextOf(f), u"") << "three a's and b are one step back";
        f.SetText(u"");
        f.OnText(u"aaa");
        f.OnText(u"\x1A");
        EXPECT_EQ(TextOf(f), u"") << "Ctrl+Z right after the run pushes it first";
        f.OnText(u"\x19");
        EXPECT_EQ(TextOf(f), u"aaa");
        // Redo states vanish when a new group is pushed.
        f.OnText(u"\x1A");
        f.OnText(u"q");
        f.OnText(u"r");
        f.OnText(u"\x19");
        EXPECT_EQ(TextOf(f), u"qr");
        // 140 groups: the list keeps 128.
        f.SetText(u"");
        for (int i = 0; i < 140; ++i)
            f.OnText(i % 2 ? u"ab" : u"ba");
        EXPECT_EQ(f.UndoCount(), EditField::kUndoLimit);
        EXPECT_EQ(f.GetUndoText(0).Length(), 2u * (140 - 127)) << "the oldest states are gone";
        for (int i = 0; i < 200; ++i)
            f.OnText(u"\x1A");
        EXPECT_EQ(TextOf(f).size(), 2u * (140 - 127));
    });
}

TEST_F(EditTest, RevertibleEditsReportInOrderAndListenersSuppressTheHandlers)
{
    script.Run([&](RootWindow& root) {
        EventLog log;
        CountingEdit* edit = static_cast<CountingEdit*>(
            Place(&root, Qel::MakeCounted<CountingEdit>(Edit::kRevertible | Edit::kInteger), -0.3f, 0.0f, 0.6f, 0.0f));
        log.Listen(*edit);
        EditField& f = *edit->GetField();
        f.OnText(u"5");
        EXPECT_EQ(log.entries, std::vector<std::string>{}) << "typing fires no changed event";
        EXPECT_EQ(f.CurrentTextColour(), f.editingColour);
        f.OnText(u"\r");
        EXPECT_EQ(log.entries, (std::vector<std::string>{"changed:05", "committed:05", "changed:05"}));
        EXPECT_EQ(edit->changed, 2) << "listeners answered false";
        EXPECT_EQ(edit->committed, 1);
        log.entries.clear();
        f.OnText(u"7");
        f.OnText(u"\x1B");
        EXPECT_EQ(log.entries, (std::vector<std::string>{"changed:05", "changed:05"}));
        EXPECT_EQ(f.integerFilter.value, 5) << "the value returns with the text";
        log.entries.clear();
        log.handled = true;
        f.OnText(u"\r");
        EXPECT_EQ(log.entries, (std::vector<std::string>{"committed:05", "changed:05"}));
        EXPECT_EQ(edit->changed, 4) << "a listener returning true suppresses the handler";
        EXPECT_EQ(edit->committed, 1);
        // Up steps the digit and is held back until Enter.
        log.entries.clear();
        f.SetCaret(2);
        f.OnKey(38);
        EXPECT_TRUE(log.entries.empty());
        f.OnText(u"\r");
        EXPECT_EQ(log.entries.front(), "changed:06");
    });
}

TEST_F(EditTest, ReadOnlyTabAndFollowEnd)
{
    script.Run([&](RootWindow& root) {
        Edit* ro = Place(&root, Qel::MakeCounted<Edit>(Edit::kReadOnly | Edit::kUndo), -0.3f, 0.2f, 0.6f, 0.0f);
        EditField& r = *ro->GetField();
        r.SetText(u"fixed");
        r.SetCaret(5);
        r.OnText(u"\x08\x09\r\x16\x18\x19\x1A\x1Bxy");
        r.OnKey(46);
        EXPECT_EQ(TextOf(r), u"fixed");
        r.OnKey(kLeft);
        EXPECT_EQ(r.GetCaret(), 4u) << "read-only still moves";
        r.OnText(u"\x01\x03");
        EXPECT_EQ(clipboard.text, "fixed") << "and selects and copies";

        Edit* plain = Place(&root, Qel::MakeCounted<Edit>(0u), -0.3f, 0.1f, 0.6f, 0.0f);
        plain->GetField()->OnText(u"a\tb");
        EXPECT_EQ(TextOf(*plain->GetField()), u"ab");
        Edit* tabs = Place(&root, Qel::MakeCounted<Edit>(Edit::kAcceptTab), -0.3f, 0.0f, 0.6f, 0.0f);
        tabs->GetField()->OnText(u"a\tb");
        EXPECT_EQ(TextOf(*tabs->GetField()), u"a\tb");

        Edit* log = Place(&root, Qel::MakeCounted<Edit>(526u), -0.3f, -0.4f, 0.6f, 0.3f);
        EditField& l = *log->GetField();
        l.AppendText(u"one\n");
        EXPECT_EQ(l.GetCaret(), 3u) << "an end caret sits before the final LF";
        l.AppendText(u"two\n");
        EXPECT_EQ(l.GetCaret(), 7u) << "and stays at the end";
        l.SetCaret(1);
        l.AppendText(u"three\n");
        EXPECT_EQ(l.GetCaret(), 1u) << "a caret elsewhere stays";
        l.EraseFirstLine();
        EXPECT_EQ(TextOf(l), u"two\nthree\n");
        EXPECT_EQ(l.GetCaret(), 0u);
    });
}

TEST_F(EditTest, CaretShowsAfterAChangeThenBlinksOnlyWhileFocused)
{
    script.Run([&](RootWindow& root) {
        static Edit* edit;
        edit = Place(&root, Qel::MakeCounted<Edit>(0u), -0.3f, 0.0f, 0.6f, 0.0f);
        EditField& f = *edit->GetField();
        // After the Edit in the tree: sees the field's own post-update step.
        static Edit* after;
        after = Place(&root, Qel::MakeCounted<Edit>(0u), -0.3f, -0.3f, 0.6f, 0.0f);
        static BlinkProbe probe;
        probe = BlinkProbe{&f, {}};
        std::vector<std::pair<uint32_t, bool>>& seen = probe.seen;
        edit->changedEvent.Connect(&probe, &BlinkProbe::Changed);
        after->events.postUpdate.Connect(&probe, &BlinkProbe::OnPostUpdate);
        script.PointAt(edit).Click().Frames(1).Do([&] { seen.clear(); }).Type("a").Frames(140).Do([&] {
            ASSERT_FALSE(seen.empty());
            const uint32_t stamp = probe.changedAt;
            ASSERT_NE(stamp, 0u);
            for (const auto& [clock, visible] : seen) {
                if (clock < stamp)
                    continue;
                const bool expected = clock - stamp <= 500 || clock % 1024 < 512;
                EXPECT_EQ(visible, expected) << "at " << clock - stamp << " ms";
            }
            edit->SetDisabled(true);
        });
        script.Frames(1).Do([&] { EXPECT_FALSE(f.IsCaretVisible()) << "disabled"; });
    });
}

TEST_F(EditTest, ScrollBarsSizesAndTheCaretInView)
{
    script.Run([&](RootWindow& root) {
        static Edit* single;
        single = Place(&root, Qel::MakeCounted<Edit>(0u), -0.3f, 0.3f, 0.2f, 0.0f);
        EXPECT_EQ(single->GetSizeSpec(1).unit, Unit::kTextLinesWithGap);
        static Edit* h;
        h = Place(&root, Qel::MakeCounted<Edit>(1u), -0.3f, -0.05f, 0.3f, 0.3f);
        static Edit* v;
        v = Place(&root, Qel::MakeCounted<Edit>(2u), 0.05f, -0.05f, 0.3f, 0.3f);
        static Edit* both;
        both = Place(&root, Qel::MakeCounted<Edit>(3u), -0.3f, -0.5f, 0.3f, 0.3f);
        script.Frames(2).Do([&] {
            EXPECT_NEAR(single->GetSize(1), 0.030f, 1e-6);
            EXPECT_TRUE(h->GetFlags() & Edit::kMultiLine);
            EXPECT_TRUE(h->GetHorizontalScrollBar() && !h->GetVerticalScrollBar());
            EXPECT_TRUE(!v->GetHorizontalScrollBar() && v->GetVerticalScrollBar());
            // No gap where a bar is missing: the content reaches the padding on that side.
            const float pad = v->GetPadding(2);
            EXPECT_NEAR(v->GetContentDiv()->GetPosition(1), v->GetPosition(1) + pad, 1e-5);
            EXPECT_NEAR(h->GetContentDiv()->GetPosition(0) + h->GetContentDiv()->GetSize(0),
                        h->GetPosition(0) + h->GetSize(0) - h->GetPadding(1), 1e-5);
            EXPECT_LT(both->GetContentDiv()->GetSize(0), h->GetContentDiv()->GetSize(0));
            // A short text: the bar is disabled (page = maximum) and the text at the top.
            v->GetField()->SetText(u"short");
            const ScrollBar::Range& r = v->GetVerticalScrollBar()->GetRange();
            EXPECT_EQ(r.page, r.maximum);
        });
        script.Frames(1).Do([&] {
            Div* c = v->GetContentDiv();
            EditField* f = v->GetField();
            EXPECT_NEAR(f->GetPosition(1) + f->GetSize(1), c->GetPosition(1) + c->GetSize(1), 1e-5);
            // Single line: the caret stays inside both edges, and a short text returns unscrolled.
            single->GetField()->SetText(u"a long line of text that is wider than the box");
            single->GetField()->SetCaret(46);
            single->GetField()->ScrollCaretIntoView();
        });
        static auto caretInside = [](Edit* e) {
            EditField* f = e->GetField();
            Zorbel::LayoutPosition p = f->GetLayout()->IndexToPosition(f->GetCaret());
            const float x = f->GetLayout()->originX + float(p.x) * f->GetLayout()->scale / 32.0f;
            Div* c = e->GetContentDiv();
            EXPECT_GE(x, c->GetPosition(0) - 1e-5f);
            EXPECT_LE(x, c->GetPosition(0) + c->GetSize(0) + 1e-5f);
        };
        script.Frames(1).Do([&] {
            caretInside(single);
            single->GetField()->SetCaret(0);
            single->GetField()->ScrollCaretIntoView();
        });
        script.Frames(1).Do([&] {
            caretInside(single);
            single->GetField()->SetText(u"ab");
        });
        script.Frames(1).Do([&] {
            EXPECT_NEAR(single->GetField()->GetPosition(0), single->GetContentDiv()->GetPosition(0), 1e-6);
            // Multi-line: the caret on the last of 40 lines is brought into view, then the first.
            Qel::String<char16_t> text;
            for (int i = 0; i < 40; ++i)
                text.Append(u"line of text number i\n");
            both->GetField()->SetText(text);
            both->GetField()->SetCaret(text.Length() - 1);
            both->GetField()->NotifyChanged(true);
        });
        script.Frames(1).Do([&] {
            caretInside(both);
            EditField* f = both->GetField();
            Zorbel::LayoutPosition p = f->GetLayout()->IndexToPosition(f->GetCaret());
            const float y = f->GetLayout()->originY + float(p.y) * f->GetLayout()->scale / 32.0f;
            Div* c = both->GetContentDiv();
            EXPECT_GE(y, c->GetPosition(1) - 1e-4f);
            EXPECT_LE(y + 0.024f, c->GetPosition(1) + c->GetSize(1) + 1e-4f);
            EXPECT_GT(both->GetVerticalScrollBar()->GetValue(), 0.0f);
            f->SetCaret(0);
            f->ScrollCaretIntoView();
            EXPECT_EQ(both->GetVerticalScrollBar()->GetValue(), 0.0f);
            EXPECT_EQ(both->GetHorizontalScrollBar()->GetValue(), 0.0f);
        });
    });
}

// Characters outside the basic plane take two units; every edit treats the pair as one
// character, so the text never holds half of one (which UTF-8 would turn into U+FFFD).
struct PairCase {
    const char* name;
    std::u16string text;
    uint32_t caret;       // placed by the program (a caret inside a pair is moved to its start)
    uint32_t maxLength;   // the field's length limit
    const char* paste;    // the clipboard's text, or null
    std::function<void(InputScript&)> act;
    const char* expected; // the text as UTF-8
    uint32_t expectedCaret;
};

bool HoldsUnpairedSurrogate(const std::u16string& s)
{
    for (size_t i = 0; i < s.size(); ++i) {
        const char16_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF)
            ++i;
        else if (c >= 0xD800 && c <= 0xDFFF)
            return true;
    }
    return false;
}

std::string Utf8Of(const std::u16string& s)
{
    Qel::String<char> out;
    Qel::Utf16ToUtf8(out, Qel::ConstString<char16_t>::From(s));
    return std::string(out.View());
}

TEST_F(EditTest, EditsStepOverWholeCharactersOfTwoUnits)
{
    constexpr uint8_t kDelete = 46;
    constexpr uint32_t kNone = 0xFFFFFFFFu;
    // "a😀b" is a, D83D DE00, b (caret places 0, 1, 3, 4); "𠮷x" is D842 DFB7, x (0, 2, 3).
    const std::u16string smile = u"a\U0001F600b";
    const std::u16string kanji = u"\U00020BB7x";
    const auto keys = [](std::initializer_list<uint8_t> list) {
        std::vector<uint8_t> v(list);
        return [v](InputScript& s) {
            for (uint8_t k : v)
                s.Key(k);
        };
    };
    const auto type = [](const char* utf8) { return [utf8](InputScript& s) { s.Type(utf8); }; };
    const auto paste = [](InputScript& s) { s.Chord({kCtrl}, 'V'); };
    const PairCase cases[] = {
        {"Left from the end", smile, 4, kNone, nullptr, keys({kLeft}), "a😀b", 3},
        {"Left twice from the end passes the pair", smile, 4, kNone, nullptr, keys({kLeft, kLeft}), "a😀b", 1},
        {"Right from the start", smile, 0, kNone, nullptr, keys({kRight}), "a😀b", 1},
        {"Right twice from the start passes the pair", smile, 0, kNone, nullptr, keys({kRight, kRight}), "a😀b", 3},
        {"Left from the end of 𠮷x, twice", kanji, 3, kNone, nullptr, keys({kLeft, kLeft}), "𠮷x", 0},
        {"Right from the start of 𠮷x", kanji, 0, kNone, nullptr, keys({kRight}), "𠮷x", 2},
        {"a caret set inside the pair goes to its start", smile, 2, kNone, nullptr, keys({}), "a😀b", 1},
        {"Backspace at 0", smile, 0, kNone, nullptr, keys({kBack}), "a😀b", 0},
        {"Backspace at 1", smile, 1, kNone, nullptr, keys({kBack}), "😀b", 0},
        {"Backspace after the pair", smile, 3, kNone, nullptr, keys({kBack}), "ab", 1},
        {"Backspace at the end", smile, 4, kNone, nullptr, keys({kBack}), "a😀", 3},
        {"Backspace after 𠮷", kanji, 2, kNone, nullptr, keys({kBack}), "x", 0},
        {"Backspace at the end of 𠮷x, twice", kanji, 3, kNone, nullptr, keys({kBack, kBack}), "", 0},
        {"Delete at 0", smile, 0, kNone, nullptr, keys({kDelete}), "😀b", 0},
        {"Delete before the pair", smile, 1, kNone, nullptr, keys({kDelete}), "ab", 1},
        {"Delete at 3", smile, 3, kNone, nullptr, keys({kDelete}), "a😀", 3},
        {"Delete at the end", smile, 4, kNone, nullptr, keys({kDelete}), "a😀b", 4},
        {"Delete at the start of 𠮷x", kanji, 0, kNone, nullptr, keys({kDelete}), "x", 0},
        {"Shift+Left over the pair, then typing replaces it", smile, 3, kNone, nullptr,
         [](InputScript& s) { s.Chord({kShift}, kLeft).Type("z"); }, "azb", 2},
        {"Shift+Left over 𠮷, then Ctrl+X", kanji, 2, kNone, nullptr,
         [](InputScript& s) { s.Chord({kShift}, kLeft).Chord({kCtrl}, 'X'); }, "x", 0},
        {"typing a pair after 𠮷", kanji, 2, kNone, nullptr, type("😀"), "𠮷😀x", 4},
        {"a typed pair that does not fit whole is refused", kanji, 3, 4, nullptr, type("😀"), "𠮷x", 3},
        {"a paste cut by the limit before the pair", kanji, 3, 4, "y😀", paste, "𠮷xy", 4},
        {"a paste cut by the limit inside the pair", kanji, 3, 5, "y😀z", paste, "𠮷xy", 4},
        {"a paste that fits ends after the pair", smile, 1, 6, "😀", paste, "a😀😀b", 3},
    };
    Edit* edit = nullptr;
    std::vector<std::string> clipped;
    script.Run([&](RootWindow& root) {
        edit = Place(&root, Qel::MakeCounted<Edit>(0u), -0.3f, 0.0f, 0.6f, 0.0f);
        EditField& f = *edit->GetField();
        script.PointAt(edit).Click().Frames(1);
        for (const PairCase& c : cases) {
            script.Do([&f, &c, this] {
                f.maxLength = c.maxLength;
                f.SetText(Qel::ConstString<char16_t>::From(c.text));
                f.SetCaret(c.caret);
                if (c.paste) {
                    clipboard.CopyFromOtherProgram(c.paste);
                    Zorbel::HandleClipboardMessage(Zorbel::ClipboardMessage::Changed);
                }
            });
            c.act(script);
            script.Frames(1).Do([&f, &c, &root, edit] {
                SCOPED_TRACE(c.name);
                EXPECT_EQ(root.focus, edit) << "the keys reached the field";
                const std::u16string t = TextOf(f);
                EXPECT_FALSE(HoldsUnpairedSurrogate(t));
                EXPECT_EQ(Utf8Of(t), c.expected);
                EXPECT_EQ(f.GetCaret(), c.expectedCaret);
            });
        }
        // A double click aimed between the halves of the pair: a press, then a second one
        // within the double-click time, each placing the caret.
        const float y = 0.015f;
        const float between = -0.29f + 0.012f + 0.024f;
        script.Do([&f, smile] {
            f.maxLength = kNone;
            f.SetText(Qel::ConstString<char16_t>::From(smile));
        });
        script.PointAt(between, y).DoubleClick().Frames(1).Do([&f, between, y] {
            EXPECT_EQ(f.GetLayout()->PositionToIndex(between, y), 2u) << "the clicks aim inside the pair";
            EXPECT_EQ(f.GetCaret(), 1u);
        });
        script.Type("z").Frames(1).Do([&f] {
            EXPECT_FALSE(HoldsUnpairedSurrogate(TextOf(f)));
            EXPECT_EQ(Utf8Of(TextOf(f)), "az😀b");
        });
        // Shift with the mouse would move the camera.
        script.Do([&f, smile] {
            Zorbel::GetFrameState().cameraNavigation = false;
            f.SetText(Qel::ConstString<char16_t>::From(smile));
            f.SetCaret(4);
        });
        script.Frames(25).PointAt(between, y).KeyDown(kShift).Click().KeyUp(kShift).Frames(1).Do([&f, this] {
            EXPECT_EQ(f.GetAnchor(), 4u);
            EXPECT_EQ(f.GetSelectionEnd(), 1u) << "a Shift+click inside the pair selects all of it";
            f.OnText(u"\x03");
            EXPECT_EQ(clipboard.text, "😀b");
            // Half a pair handed in alone (as a broken input method might) is no character.
            f.SetCaret(1);
            f.OnText(std::u16string{u'x', char16_t(0xD83D), u'y', char16_t(0xDE00)}.c_str());
            EXPECT_EQ(Utf8Of(TextOf(f)), "axy😀b");
        });
    });
}

TEST_F(EditTest, UndoBringsANumbersValueBackWithItsText)
{
    script.Run([&](RootWindow& root) {
        EditField& f = *Place(&root, Qel::MakeCounted<Edit>(Edit::kInteger | Edit::kUndo), -0.3f, 0.0f, 0.6f, 0.0f)
                            ->GetField();
        f.SetIntValue(12);
        f.OnText(u"3");
        EXPECT_EQ(TextOf(f), u"123");
        EXPECT_EQ(f.integerFilter.value, 123);
        f.OnText(u"\x1A");
        EXPECT_EQ(TextOf(f), u"12");
        EXPECT_EQ(f.integerFilter.value, 12) << "the value follows the restored text";
        f.OnText(u"\x19");
        EXPECT_EQ(f.integerFilter.value, 123);
    });
}

// A number box takes a typed character in place of its selection, as a text box does; a character
// that its filter refuses keeps the text and the selection.
TEST_F(EditTest, TypingIntoANumberReplacesItsSelection)
{
    struct Case {
        const char* name;
        uint32_t flags;
        double start;
        const char16_t* typed;
        const char16_t* text;
        double value;
        bool selected;
    };
    const Case cases[] = {
        {"integer over all", Edit::kInteger, 128, u"\x01" u"5", u"5", 5, false},
        {"integer, two keys over all", Edit::kInteger, 128, u"\x01" u"42", u"42", 42, false},
        {"float over all", Edit::kFloat, 128, u"\x01" u"7", u"7", 7, false},
        {"float point over all", Edit::kFloat, 128, u"\x01" u".5", u".5", 0.5, false},
        {"integer sign over all", Edit::kInteger, 128, u"\x01" u"-3", u"-3", -3, false},
        {"refused key keeps it", Edit::kInteger, 128, u"\x01" u"x", u"128", 128, true},
        {"refused key keeps a float", Edit::kFloat, 2.5, u"\x01" u"q", u"2.5", 2.5, true},
        {"no selection inserts", Edit::kInteger, 128, u"5", u"1285", 1285, false},
    };
    for (const Case& c : cases) {
        script.Run([&](RootWindow& root) {
            EditField& f = *Place(&root, Qel::MakeCounted<Edit>(c.flags), -0.3f, 0.0f, 0.6f, 0.0f)->GetField();
            f.SetDoubleValue(c.start);
            f.OnText(c.typed);
            EXPECT_EQ(Narrow(TextOf(f)), Narrow(c.text)) << c.name;
            const double value = (c.flags & Edit::kInteger) ? f.integerFilter.value : f.floatFilter.value;
            EXPECT_EQ(value, c.value) << c.name;
            EXPECT_EQ(f.HasSelection(), c.selected) << c.name;
            if (c.selected) {
                EXPECT_EQ(f.GetAnchor(), 0u) << c.name;
                EXPECT_EQ(f.GetSelectionEnd(), f.GetLength()) << c.name;
            }
        });
    }
}

TEST_F(EditTest, MultiLineCaretMovesTheBarsForwardAndTheFieldClipsOnlyWhileLargerThanItsText)
{
    script.Run([&](RootWindow& root) {
        static Edit* both;
        both = Place(&root, Qel::MakeCounted<Edit>(3u), -0.3f, -0.3f, 0.3f, 0.3f);
        script.Frames(2).Do([&] {
            both->GetField()->SetText(u"a line much wider than the box that holds it\nb");
            both->GetField()->SetCaret(44);
            both->GetField()->NotifyChanged(true);
        });
        script.Frames(1).Do([&] {
            // The drawn caret stays inside the content: the horizontal bar moved forward.
            EditField* f = both->GetField();
            const Zorbel::LayoutPosition p = f->GetLayout()->IndexToPosition(f->GetCaret());
            const float x = f->GetLayout()->originX + float(p.x) * f->GetLayout()->scale / 32.0f;
            Div* c = both->GetContentDiv();
            EXPECT_GT(both->GetHorizontalScrollBar()->GetValue(), 0.0f);
            EXPECT_LE(x + EditField::kCaretHalfWidth, c->GetPosition(0) + c->GetSize(0) + 1e-5f);
            EXPECT_GE(x, c->GetPosition(0) - 1e-4f);
            // Laid out, the box is its text's size and needs no clip of its own.
            EXPECT_FALSE(f->ClipsSelf());
            // A shorter text, before the next layout pass: the box is larger than the text.
            f->SetText(u"ab");
            EXPECT_TRUE(f->ClipsSelf());
        });
        script.Frames(1).Do([&] { EXPECT_FALSE(both->GetField()->ClipsSelf()); });
    });
}

TEST_F(EditTest, PopupTakesTheFocusSwallowsInputAndCommitsOnceWhenLeft)
{
    script.Run([&](RootWindow& root) {
        static Edit* other;
        other = Place(&root, Qel::MakeCounted<Edit>(0u), -0.3f, -0.3f, 0.6f, 0.0f);
        static KeyProbe probe;
        probe = KeyProbe{};
        int& keysSeen = probe.seen;
        // A window later in the tree reads the frame's keys unless they were consumed.
        other->events.postUpdate.Connect(&probe, &KeyProbe::OnPostUpdate);
        static EventLog log;
        log = EventLog{};
        static PopupEditPtr popup;
        static std::function<void()> open;
        open = [&root] {
            popup = Qel::MakeCounted<PopupEdit>();
            popup->GetField()->SetText(u"name");
            popup->GetField()->SetCaret(4);
            popup->SetPositionSpec(0, {Unit::kAt, -0.3f});
            popup->SetPositionSpec(1, {Unit::kAt, 0.1f});
            popup->SetSizeSpec(0, {Unit::kAbsolute, 0.4f});
            popup->SetSizeSpec(1, {Unit::kAbsolute, 0.03f});
            log.Listen(*popup);
            root.InsertChild(0, popup);
            EXPECT_EQ(root.focus, popup.Get()) << "takes the focus when attached";
        };
        script.Do(open).Frames(1).Type("x").Frames(1).Do([&] {
            EXPECT_EQ(keysSeen, 0) << "no other window sees the popup's keys";
            EXPECT_EQ(TextOf(*popup->GetField()), u"namex");
        });
        script.Key(kEsc).Frames(2).Do([&] {
            for (const std::string& e : log.entries)
                EXPECT_EQ(e.rfind("committed", 0), std::string::npos) << "Esc does not commit";
            log.entries.clear();
            EXPECT_EQ(popup->GetParent(), nullptr) << "Esc closes";
        });
        script.Do(open).Frames(1).Type("2").Key(kEnter).Frames(2).Do([&] {
            EXPECT_EQ(log.entries, (std::vector<std::string>{"changed:name2", "committed:name2", "changed:name2"}));
            EXPECT_EQ(keysSeen, 0);
            EXPECT_NE(popup->GetParent(), nullptr) << "Enter leaves it open";
            log.entries.clear();
        });
        script.PointAt(other).Click().Frames(2).Do([&] {
            EXPECT_EQ(log.entries, (std::vector<std::string>{"committed:name2"})) << "a click elsewhere commits once";
            EXPECT_EQ(popup->GetParent(), nullptr);
            popup.Reset();
        });
    });
}

} // namespace
