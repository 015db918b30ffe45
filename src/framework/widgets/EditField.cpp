// The text field: keys and typed characters to edits, caret and selection moves, undo grouping,
// revertible editing, the clipboard, keeping the caret in view, and drawing.
//
// Contents:
//   1. Construction and text operations
//   2. Undo list
//   3. Moves, keys and typed characters
//   4. Notification, scrolling and the frame steps
//   5. Drawing
#include "framework/widgets/EditField.h"

#include "base/Clipboard.h"
#include "framework/app/Draw.h"
#include "framework/app/FrameSeams.h"
#include "framework/app/FrameTimer.h"
#include "framework/app/GlStateStack.h"
#include "framework/widgets/ControlSupport.h"
#include "framework/widgets/Div.h"
#include "framework/widgets/Edit.h"
#include "framework/widgets/RootWindow.h"
#include "framework/widgets/ScrollBar.h"
#include "platform/Gl.h"

#include <algorithm>
#include <cmath>

namespace Zorbel::Windows::Controls {

namespace {

// Layout pixels per text line (the layout's em).
constexpr float kLayoutEm = 32.0f;

namespace Key {
constexpr uint32_t kPageUp = 33, kPageDown = 34, kEnd = 35, kHome = 36;
constexpr uint32_t kLeft = 37, kUp = 38, kRight = 39, kDown = 40, kDelete = 46;
} // namespace Key

namespace Char {
constexpr char16_t kSelectAll = 1, kCopy = 3, kBackspace = 8, kTab = 9, kEnter = 13;
constexpr char16_t kPaste = 22, kCut = 24, kRedo = 25, kUndo = 26, kEscape = 27;
} // namespace Char

bool IsHighSurrogate(uint32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(uint32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

bool ShiftDown()
{
    const InputSample& in = GetFrameState().input;
    return in.IsKeyDown(Keys::kLeftShift) || in.IsKeyDown(Keys::kRightShift);
}

} // namespace

const TypeTag EditField::kTypeTag = {&IWindow::kTypeTag};

// ---------------------------------------------------------------------------------------------
// 1. Construction and text operations
// ---------------------------------------------------------------------------------------------

EditField::EditField(Edit* owner) : owner_(owner)
{
    layout_ = Qel::MakeCounted<TextLayout>();
    if (layout_)
        layout_->scale = kTextScale;
    SetStyleBits(Style::kDrawsItself | Style::kTransparentGroup, true);
    SetStateBits(State::kReceivesPointer, false);
    SetSizeSpec(0, {Unit::kFit, 0.0f});
    SetSizeSpec(1, {Has(Edit::kMultiLine) ? Unit::kFit : Unit::kFill, 0.0f});
    if (Div* content = ContentDiv()) {
        content->SetStateBits(State::kReceivesPointer, true);
        content->SetStyleBits(Style::kTransparentGroup, false);
        content->events.buttonPressed.Connect(this, &EditField::OnContentPressed);
    }
    if (layout_ && IsNumeric()) {
        layout_->SetText(Has(Edit::kInteger) ? Text(u"0") : Text(u"0.0"));
        caret_ = layout_->records.Count();
    }
    PushUndoState(true);
}

EditField::~EditField()
{
    undo_.Clear();
    layout_.Reset();
}

const TypeTag* EditField::GetTypeId() const { return &kTypeTag; }
bool EditField::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || tag == &IWindow::kTypeTag; }

uint32_t EditField::EditFlags() const { return owner_ ? owner_->GetFlags() : 0; }
bool EditField::IsNumeric() const { return Has(Edit::kInteger | Edit::kFloat); }
bool EditField::IsReadOnly() const { return Has(Edit::kReadOnly); }
Div* EditField::ContentDiv() const { return owner_ ? owner_->GetContentDiv() : nullptr; }

uint32_t EditField::EndCaret() const
{
    const uint32_t n = GetLength();
    return n > 0 && layout_->GetChar(n - 1) == u'\n' ? n - 1 : n;
}

uint32_t EditField::LineStart(uint32_t index) const
{
    while (index > 0 && layout_->GetChar(index - 1) != u'\n')
        --index;
    return index;
}

uint32_t EditField::LineEnd(uint32_t index) const
{
    const uint32_t n = GetLength();
    while (index < n && layout_->GetChar(index) != u'\n')
        ++index;
    return index;
}

bool EditField::SplitsPair(uint32_t index) const
{
    return index > 0 && index < GetLength() && IsHighSurrogate(layout_->GetChar(index - 1)) &&
           IsLowSurrogate(layout_->GetChar(index));
}

uint32_t EditField::PreviousChar(uint32_t index) const
{
    index = std::min(index, GetLength());
    return index > 0 ? CharStart(index - 1) : 0;
}

uint32_t EditField::NextChar(uint32_t index) const
{
    const uint32_t n = GetLength();
    return index < n ? CharEnd(index + 1) : n;
}

void EditField::GetText(Qel::String<char16_t>& out) const
{
    const uint32_t n = GetLength();
    char16_t* data = out.Resize(n);
    if (!data)
        return;
    for (uint32_t i = 0; i < n; ++i)
        data[i] = static_cast<char16_t>(layout_->GetChar(i));
}

void EditField::RestartUndo()
{
    ClearSelection();
    ClearUndo();
    PushUndoState(true);
}

void EditField::SetText(Windows::Text text, bool quiet)
{
    if (!layout_)
        return;
    caret_ = 0;
    if (Has(Edit::kInteger)) {
        integerFilter.SetText(*layout_, caret_, text);
        integerFilter.Normalize(*layout_, caret_);
    } else if (Has(Edit::kFloat)) {
        floatFilter.SetText(*layout_, caret_, text);
        floatFilter.Normalize(*layout_, caret_);
    } else {
        layout_->SetText(text);
    }
    if (Has(Edit::kFollowEnd))
        caret_ = EndCaret();
    RestartUndo();
    NotifyChanged(quiet);
}

void EditField::AppendText(Windows::Text text)
{
    if (!layout_)
        return;
    const uint32_t n = GetLength();
    const bool atEnd = Has(Edit::kFollowEnd) && (caret_ == n || caret_ == EndCaret());
    if (!IsNumeric())
        layout_->Append(text);
    if (atEnd)
        caret_ = EndCaret();
    RestartUndo();
    NotifyChanged(false);
}

void EditField::Clear()
{
    if (!layout_)
        return;
    if (!IsNumeric())
        layout_->Clear();
    caret_ = 0;
    RestartUndo();
    NotifyChanged(true);
}

void EditField::EraseRange(uint32_t index, uint32_t count)
{
    if (!layout_)
        return;
    // Whole characters only: a range that splits a pair takes the whole pair.
    const uint32_t n = GetLength();
    const uint32_t last = CharEnd(count < n - std::min(index, n) ? index + count : n);
    index = CharStart(std::min(index, n));
    count = last - index;
    if (!IsNumeric())
        layout_->Erase(index, count);
    if (caret_ >= index)
        caret_ = caret_ - index >= count ? caret_ - count : index;
    caret_ = std::min(caret_, GetLength());
    RestartUndo();
    NotifyChanged(true);
}

void EditField::EraseFirstLine()
{
    if (!layout_)
        return;
    const uint32_t n = GetLength();
    const uint32_t lineEnd = LineEnd(0);
    EraseRange(0, lineEnd < n ? lineEnd + 1 : n);
}

void EditField::SetCaret(uint32_t caret)
{
    caret_ = layout_ ? CharStart(std::min(caret, GetLength())) : 0;
    ClearSelection();
    ShowCaret();
    RefreshOrigin();
}

// --- Numbers ---

void EditField::SetIntValue(int32_t v)
{
    if (!layout_)
        return;
    if (Has(Edit::kInteger))
        integerFilter.SetValue(*layout_, caret_, v);
    else if (Has(Edit::kFloat))
        floatFilter.SetValue(*layout_, caret_, double(v));
    RestartUndo();
    NotifyChanged(true);
}

void EditField::SetDoubleValue(double v)
{
    if (!layout_)
        return;
    if (Has(Edit::kInteger)) {
        // Truncated toward zero; beyond the 32-bit range the nearest end. A NaN is no number:
        // the value and text stay.
        const double t = std::trunc(v);
        if (std::isnan(t))
            caret_ = GetLength();
        else
            integerFilter.SetValue(*layout_, caret_,
                                   t >= 2147483647.0 ? INT32_MAX : t <= -2147483648.0 ? INT32_MIN : int32_t(t));
    } else if (Has(Edit::kFloat)) {
        floatFilter.SetValue(*layout_, caret_, v);
    }
    RestartUndo();
    NotifyChanged(true);
}

bool EditField::IsChangedFromDefault() const
{
    if (Has(Edit::kInteger))
        return integerFilter.value != integerFilter.defaultValue;
    if (Has(Edit::kFloat))
        return floatFilter.value != floatFilter.defaultValue;
    return false;
}

bool EditField::SetPowerOfTwo(bool on)
{
    if (!layout_ || !Has(Edit::kInteger))
        return false;
    if (!integerFilter.SetPowerOfTwo(*layout_, caret_, on))
        return false;
    ClearSelection();
    ClearUndo();
    PushUndoState(true);
    NotifyChanged(true);
    return true;
}

void EditField::Normalize()
{
    if (Has(Edit::kInteger))
        integerFilter.Normalize(*layout_, caret_);
    else if (Has(Edit::kFloat))
        floatFilter.Normalize(*layout_, caret_);
}

// ---------------------------------------------------------------------------------------------
// 2. Undo list
// ---------------------------------------------------------------------------------------------

void EditField::ClearUndo()
{
    if (!Has(Edit::kUndo))
        return;
    fieldFlags_ &= ~kUndoPending;
    undo_.RemoveAll();
    undoPosition_ = 0;
    groupKey_ = 0;
}

void EditField::PushUndoState(bool force)
{
    if (!layout_ || !Has(Edit::kUndo) || (fieldFlags_ & kRevertibleEdit))
        return;
    if (!force && !(fieldFlags_ & kUndoPending))
        return;
    fieldFlags_ &= ~kUndoPending;
    groupKey_ = 0;
    if (undo_.Count() >= kUndoLimit) {
        undo_.Erase(0);
        undoPosition_ = undoPosition_ > 0 ? undoPosition_ - 1 : 0;
    }
    if (undo_.Count() > undoPosition_ + 1)
        undo_.Erase(undoPosition_ + 1, undo_.Count() - undoPosition_ - 1);
    UndoStatePtr state = Qel::MakeCounted<UndoState>();
    if (!state)
        return;
    GetText(state->text);
    state->caret = caret_;
    state->anchor = anchor_;
    state->end = end_;
    if (!undo_.PushBack(state))
        return;
    undoPosition_ = undo_.Count() - 1;
}

void EditField::MarkEdit(uint32_t key)
{
    if (!Has(Edit::kUndo) || (fieldFlags_ & kRevertibleEdit))
        return;
    if (!(fieldFlags_ & kUndoPending)) {
        fieldFlags_ |= kUndoPending;
        groupKey_ = static_cast<uint16_t>(key);
    } else if (groupKey_ != key) {
        groupKey_ = 0;
    }
}

void EditField::FlushEdit()
{
    if (!Has(Edit::kUndo) || (fieldFlags_ & kRevertibleEdit))
        return;
    if ((fieldFlags_ & kUndoPending) && groupKey_ == 0)
        PushUndoState(false);
}

void EditField::Restore(const UndoState& state)
{
    layout_->SetText(state.text);
    const uint32_t n = GetLength();
    caret_ = CharStart(std::min(state.caret, n));
    anchor_ = state.anchor;
    end_ = state.end;
    // A numeric field's value follows the restored text.
    Normalize();
}

void EditField::Undo()
{
    if (!Has(Edit::kUndo))
        return;
    PushUndoState(false);
    if (undoPosition_ == 0 || undoPosition_ > undo_.Count())
        return;
    fieldFlags_ &= ~kRevertibleEdit;
    const UndoStatePtr state = undo_[undoPosition_ - 1];
    Restore(*state);
    --undoPosition_;
}

void EditField::Redo()
{
    if (!Has(Edit::kUndo))
        return;
    PushUndoState(false);
    if (undoPosition_ + 1 >= undo_.Count())
        return;
    const UndoStatePtr state = undo_[undoPosition_ + 1];
    Restore(*state);
    ++undoPosition_;
}

// ---------------------------------------------------------------------------------------------
// 3. Moves, keys and typed characters
// ---------------------------------------------------------------------------------------------

void EditField::ShowCaret()
{
    fieldFlags_ |= kCaretShown;
    caretStamp_ = FrameTimer::GetFrameClock();
}

void EditField::BeginMove()
{
    if (!ShiftDown())
        anchor_ = kNoIndex;
    else if (anchor_ == kNoIndex)
        anchor_ = caret_;
}

void EditField::EndMove(bool extend)
{
    if (Has(Edit::kUndo) && undoPosition_ < undo_.Count() && caret_ <= undo_[undoPosition_]->text.Length())
        undo_[undoPosition_]->caret = caret_;
    if (extend) {
        end_ = caret_;
        if (anchor_ == kNoIndex)
            anchor_ = caret_;
    } else if (anchor_ != kNoIndex) {
        end_ = caret_;
    }
    ShowCaret();
    RefreshOrigin();
    ScrollCaretIntoView();
}

void EditField::BeginRevertibleEdit()
{
    if (!Has(Edit::kRevertible) || (fieldFlags_ & kRevertibleEdit))
        return;
    fieldFlags_ |= kRevertibleEdit;
    GetText(revertText_);
    revertCaret_ = caret_;
}

void EditField::Revert()
{
    if (!(fieldFlags_ & kRevertibleEdit))
        return;
    fieldFlags_ &= ~kRevertibleEdit;
    layout_->SetText(revertText_);
    caret_ = CharStart(std::min(revertCaret_, GetLength()));
    ClearSelection();
    // A numeric field's value goes back with its text.
    Normalize();
    NotifyChanged(false);
}

bool EditField::DeleteSelection()
{
    const bool selected = HasSelection();
    const uint32_t lo = selected ? CharStart(std::min(anchor_, end_)) : 0;
    const uint32_t hi = selected ? CharEnd(std::min(std::max(anchor_, end_), GetLength())) : 0;
    // An empty selection goes too: the next Shift move starts from the caret.
    ClearSelection();
    if (!selected || lo >= hi)
        return false;
    layout_->Erase(lo, hi - lo);
    if (caret_ >= hi)
        caret_ -= hi - lo;
    else if (caret_ > lo)
        caret_ = lo;
    return true;
}

bool EditField::InsertAtCaret(Windows::Text text)
{
    const uint32_t n = GetLength();
    if (caret_ > n || (!IsNumeric() && text.Length() > maxLength - std::min(n, maxLength)))
        return false;
    if (!layout_->Insert(caret_, text))
        return false;
    caret_ += text.Length();
    return true;
}

void EditField::InsertPasted(Windows::Text text)
{
    // Another program's text may hold half a pair; it is left out rather than kept alone.
    Qel::String<char16_t> clean;
    const uint32_t n = text.Length();
    char16_t* out = clean.Resize(n);
    if (!out)
        return;
    uint32_t k = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const char16_t c = text[i];
        if (IsHighSurrogate(c) && i + 1 < n && IsLowSurrogate(text[i + 1])) {
            out[k++] = c;
            out[k++] = text[++i];
        } else if (!IsHighSurrogate(c) && !IsLowSurrogate(c)) {
            out[k++] = c;
        }
    }
    if (!IsNumeric()) {
        const uint32_t length = GetLength();
        const uint32_t room = maxLength - std::min(length, maxLength);
        if (k > room)
            k = room > 0 && IsHighSurrogate(out[room - 1]) ? room - 1 : room;
    }
    InsertAtCaret(Text::Units(out, k));
}

bool EditField::NumberAccepted() const
{
    Qel::String<char16_t> text;
    GetText(text);
    if (Has(Edit::kInteger))
        return integerFilter.Accepts(text.AsConstString());
    if (Has(Edit::kFloat))
        return floatFilter.Accepts(text.AsConstString());
    return true;
}

void EditField::Copy()
{
    Qel::String<char16_t> text;
    GetText(text);
    uint32_t from, to;
    if (HasSelection()) {
        from = CharStart(std::min(anchor_, end_));
        to = CharEnd(std::min(std::max(anchor_, end_), text.Length()));
    } else {
        from = LineStart(caret_);
        to = LineEnd(caret_);
        to = to < text.Length() ? to + 1 : to;
    }
    SetClipboardText(Qel::ConstString<char16_t>::Units(text.CStr() + from, to > from ? to - from : 0));
}

bool EditField::OnKey(uint32_t key)
{
    if (!layout_)
        return key >= Key::kPageUp && (key <= Key::kDown || key == Key::kDelete);
    const uint32_t n = GetLength();
    switch (key) {
    case Key::kPageUp:
    case Key::kPageDown: {
        if (!Has(Edit::kMultiLine) || IsNumeric())
            return true;
        uint32_t lines = 1;
        if (Div* content = ContentDiv())
            lines = static_cast<uint32_t>(content->GetSize(1) / Metrics::kTextLine + 0.5f);
        BeginMove();
        caret_ = CharStart(key == Key::kPageUp ? layout_->MoveUp(caret_, lines) : layout_->MoveDown(caret_, lines));
        EndMove(false);
        return true;
    }
    case Key::kEnd:
        BeginMove();
        caret_ = LineEnd(caret_);
        EndMove(false);
        return true;
    case Key::kHome:
        BeginMove();
        caret_ = LineStart(caret_);
        EndMove(false);
        return true;
    case Key::kLeft:
        BeginMove();
        caret_ = PreviousChar(caret_);
        EndMove(false);
        return true;
    case Key::kRight:
        BeginMove();
        caret_ = NextChar(caret_);
        EndMove(false);
        return true;
    case Key::kUp:
    case Key::kDown:
        if (IsNumeric()) {
            BeginRevertibleEdit();
            const bool changed = Has(Edit::kInteger) ? integerFilter.OnKey(*layout_, caret_, key)
                                                     : floatFilter.OnKey(*layout_, caret_, key);
            if (changed) {
                ClearSelection();
                MarkEdit(key);
                FlushEdit();
                NotifyChanged(false);
            }
        } else if (Has(Edit::kMultiLine)) {
            BeginMove();
            caret_ = CharStart(key == Key::kUp ? layout_->MoveUp(caret_, 1) : layout_->MoveDown(caret_, 1));
            EndMove(false);
        }
        return true;
    case Key::kDelete: {
        if (IsReadOnly())
            return true;
        bool deleted = false;
        if (HasSelection()) {
            BeginRevertibleEdit();
            deleted = DeleteSelection();
        } else if (caret_ < n) {
            BeginRevertibleEdit();
            layout_->Erase(caret_, NextChar(caret_) - caret_);
            ClearSelection();
            deleted = true;
        }
        if (deleted) {
            Normalize();
            MarkEdit(Key::kDelete);
            FlushEdit();
            NotifyChanged(false);
        }
        return true;
    }
    default: return false;
    }
}

void EditField::OnText(Windows::Text text)
{
    if (!layout_)
        return;
    const bool readOnly = IsReadOnly();
    for (uint32_t i = 0; i < text.Length(); ++i) {
        const char16_t c = text[i];
        switch (c) {
        case Char::kSelectAll:
            anchor_ = 0;
            end_ = caret_ = GetLength();
            ShowCaret();
            break;
        case Char::kCopy: Copy(); break;
        case Char::kBackspace: {
            if (readOnly)
                break;
            BeginRevertibleEdit();
            bool deleted = DeleteSelection();
            if (!deleted && caret_ > 0 && caret_ <= GetLength()) {
                const uint32_t from = PreviousChar(caret_);
                layout_->Erase(from, caret_ - from);
                caret_ = from;
                deleted = true;
            }
            if (deleted) {
                Normalize();
                MarkEdit(Char::kBackspace);
            }
            break;
        }
        case Char::kTab:
            if (!Has(Edit::kAcceptTab) || IsNumeric() || readOnly)
                break;
            BeginRevertibleEdit();
            DeleteSelection();
            if (InsertAtCaret(u"\t"))
                MarkEdit(Char::kTab);
            break;
        case Char::kEnter:
            if (readOnly)
                break;
            if (fieldFlags_ & kRevertibleEdit) {
                fieldFlags_ &= ~kRevertibleEdit;
                ClearSelection();
                NotifyChanged(false);
                MarkEdit(0);
            } else if (Has(Edit::kMultiLine) && !IsNumeric() && caret_ <= GetLength()) {
                DeleteSelection();
                if (InsertAtCaret(u"\n"))
                    MarkEdit(u'\n');
            }
            Commit();
            break;
        case Char::kPaste: {
            if (readOnly)
                break;
            const Qel::IntrusivePtr<IClipboardData> data = GetClipboardData();
            if (!data || !data->IsKindOf(&ClipboardText::kTypeTag))
                break;
            const ClipboardText& clip = static_cast<const ClipboardText&>(*data);
            BeginRevertibleEdit();
            Qel::String<char16_t> before;
            const uint32_t caretBefore = caret_, anchorBefore = anchor_, endBefore = end_;
            if (IsNumeric())
                GetText(before);
            DeleteSelection();
            InsertPasted(clip.text.AsConstString());
            if (IsNumeric() && !NumberAccepted()) {
                // A number the box cannot hold ("nan", "inf", 1e400): the paste is refused whole.
                layout_->SetText(before.AsConstString());
                caret_ = caretBefore;
                anchor_ = anchorBefore;
                end_ = endBefore;
                break;
            }
            Normalize();
            MarkEdit(0);
            break;
        }
        case Char::kCut:
            if (readOnly)
                break;
            if (HasSelection()) {
                Copy();
                DeleteSelection();
                Normalize();
                MarkEdit(0);
            } else {
                Copy();
            }
            break;
        case Char::kRedo:
            if (!readOnly)
                Redo();
            break;
        case Char::kUndo:
            if (!readOnly)
                Undo();
            break;
        case Char::kEscape:
            if (!readOnly)
                Revert();
            break;
        default: {
            // A surrogate pair is one character; half of one is no character and is dropped.
            const bool pair = IsHighSurrogate(c) && i + 1 < text.Length() && IsLowSurrogate(text[i + 1]);
            if (!pair && (IsHighSurrogate(c) || IsLowSurrogate(c)))
                break;
            const uint32_t units = pair ? 2 : 1;
            const uint32_t code =
                pair ? 0x10000u + ((uint32_t(c) - 0xD800u) << 10) + (uint32_t(text[i + 1]) - 0xDC00u) : c;
            const Text typed = Text::Units(text.text + i, units);
            // The undo group's key: the last unit tells characters of one block apart.
            const char16_t groupKey = text[i + units - 1];
            i += units - 1;
            if (c < 32 || readOnly || caret_ > GetLength())
                break;
            BeginRevertibleEdit();
            if (IsNumeric()) {
                // A typed character replaces the selection, as Backspace, Delete and paste do; a
                // character the filter refuses leaves the text and the selection as they were.
                Qel::String<char16_t> before;
                const uint32_t caretBefore = caret_, anchorBefore = anchor_, endBefore = end_;
                const bool replacing = HasSelection();
                if (replacing)
                    GetText(before);
                DeleteSelection();
                const bool changed = Has(Edit::kInteger) ? integerFilter.OnKey(*layout_, caret_, code)
                                                         : floatFilter.OnKey(*layout_, caret_, code);
                if (changed) {
                    MarkEdit(groupKey);
                } else if (replacing) {
                    layout_->SetText(before.AsConstString());
                    caret_ = caretBefore;
                    anchor_ = anchorBefore;
                    end_ = endBefore;
                }
            } else {
                DeleteSelection();
                if (InsertAtCaret(typed))
                    MarkEdit(groupKey);
            }
            break;
        }
        }
    }
    if (Has(Edit::kUndo) && !(fieldFlags_ & kRevertibleEdit) && (fieldFlags_ & kUndoPending) && groupKey_ == 0)
        PushUndoState(false);
    NotifyChanged(false);
}

bool EditField::OnContentPressed(IWindow*, uint32_t button)
{
    if (!layout_ || !GetRoot())
        return false;
    if (!ShiftDown())
        anchor_ = kNoIndex;
    else if (anchor_ == kNoIndex)
        anchor_ = caret_;
    RootWindow* root = GetRoot();
    caret_ = CharStart(layout_->PositionToIndex(root->pointer[0], root->pointer[1]));
    EndMove(true);
    if (button == 0)
        fieldFlags_ |= kMouseSelecting;
    return false;
}

// ---------------------------------------------------------------------------------------------
// 4. Notification, scrolling and the frame steps
// ---------------------------------------------------------------------------------------------

void EditField::Commit()
{
    if (!layout_ || !GetRoot() || (fieldFlags_ & kRevertibleEdit) || !owner_)
        return;
    GetText(reportedText_);
    const WindowPtr hold(owner_);
    const Text text = reportedText_.AsConstString();
    if (!owner_->committedEvent.Fire(*owner_, text))
        owner_->OnTextCommitted(text);
}

void EditField::NotifyChanged(bool quiet)
{
    if (!layout_ || !GetRoot() || !owner_)
        return;
    ShowCaret();
    // The text's extent may have changed.
    RequestRelayout();
    owner_->UpdateScrollRanges();
    RefreshOrigin();
    ScrollCaretIntoView();
    if (ScrollBar* bar = owner_->GetVerticalScrollBar()) {
        if (Div* content = ContentDiv()) {
            layout_->Layout();
            const float y = content->GetSize(1) - float(layout_->lines) * layout_->scale + bar->GetValue();
            if (GetPositionSpec(1).unit != Unit::kFromContentStart || GetPositionSpec(1).value != y)
                SetPositionSpec(1, {Unit::kFromContentStart, y});
        }
    }
    if (quiet || (fieldFlags_ & kRevertibleEdit))
        return;
    GetText(reportedText_);
    const WindowPtr hold(owner_);
    const Text text = reportedText_.AsConstString();
    if (!owner_->changedEvent.Fire(*owner_, text))
        owner_->OnTextChanged(text);
}

void EditField::RefreshOrigin()
{
    if (!layout_)
        return;
    layout_->originX = GetPosition(0) + kCaretHalfWidth;
    layout_->originY = GetPosition(1);
    if (layout_->IsClipSet())
        layout_->flags |= TextLayout::kBuffersStale;
}

void EditField::ScrollCaretIntoView()
{
    Div* content = ContentDiv();
    if (!layout_ || !content || !GetRoot() || !owner_)
        return;
    const LayoutPosition p = layout_->IndexToPosition(caret_);
    const float cx = float(p.x) * layout_->scale / kLayoutEm;
    if (!Has(Edit::kMultiLine)) {
        // Text that fits is never scrolled (as at the next layout pass).
        if (content->GetSize(0) >= GetFitSize(0)) {
            if (GetPositionSpec(0).unit != Unit::kFromContentStart || GetPositionSpec(0).value != 0.0f)
                SetPositionSpec(0, {Unit::kFromContentStart, 0.0f});
            RefreshOrigin();
            return;
        }
        const float s = content->GetPosition(0) - layout_->originX;
        float shift = s;
        if (s > cx - kCaretMargin) {
            shift = cx - kCaretMargin;
            SetPositionSpec(0, {Unit::kFromContentStart, -shift});
        }
        const float w = content->GetSize(0);
        if (cx + kCaretMargin > w && cx + kCaretMargin - w > shift)
            SetPositionSpec(0, {Unit::kFromContentStart, -(cx + kCaretMargin - w)});
        RefreshOrigin();
        return;
    }
    // Multi-line: the bars move back to bring the caret's left edge and its line's top into
    // view, and forward, as the single-line rule does, to keep its right edge and its line's
    // bottom inside the content.
    if (ScrollBar* bar = owner_->GetHorizontalScrollBar()) {
        const float w = content->GetSize(0);
        if (bar->GetValue() > cx - kCaretMargin)
            bar->SetValue(cx - kCaretMargin);
        else if (cx + kCaretMargin - bar->GetValue() > w)
            bar->SetValue(cx + kCaretMargin - w);
    }
    if (ScrollBar* bar = owner_->GetVerticalScrollBar()) {
        const float h = content->GetSize(1);
        // Distance from the text's top to the top of the caret's line.
        const float top = float(layout_->lines) * layout_->scale - float(p.y) * layout_->scale / kLayoutEm -
                          Metrics::kTextLine;
        if (bar->GetValue() > top)
            bar->SetValue(top);
        else if (top + Metrics::kTextLine - bar->GetValue() > h)
            bar->SetValue(top + Metrics::kTextLine - h);
    }
}

bool EditField::ClipsSelf()
{
    if (!layout_ || layout_->records.IsEmpty())
        return false;
    // The text itself is clipped by the layout's clip rectangle (the content Div); the field
    // clips its own drawing only while its box is larger than the text, until the next layout.
    return GetSize(1) > GetFitSize(1) || GetSize(0) > GetFitSize(0);
}

float EditField::LinesToHeight(uint32_t axis, float n)
{
    const float lines = std::max(n, 1.0f);
    return axis == 0 ? lines * Metrics::kTextLine + kCaretMargin : lines * Metrics::kTextLine;
}

float EditField::GetFitSize(uint32_t axis)
{
    if (!layout_)
        return axis == 1 ? Metrics::kTextLine : 0.0144f;
    layout_->Layout();
    if (axis == 1)
        return float(layout_->lines) * layout_->scale;
    return float(layout_->widest) * layout_->scale * 0.5f + kCaretMargin;
}

void EditField::OnPostUpdate()
{
    IWindow::OnPostUpdate();
    const uint32_t now = FrameTimer::GetFrameClock();
    if ((fieldFlags_ & kCaretShown) && now - caretStamp_ > kCaretShownMs) {
        fieldFlags_ &= ~kCaretShown;
        caretStamp_ = 0;
    }
    if (!(fieldFlags_ & kMouseSelecting))
        return;
    RootWindow* root = GetRoot();
    const FrameState& frame = GetFrameState();
    if (layout_ && root && !frame.inputConsumed && !root->HasState(State::kDisabled) && (frame.input.buttons & 1u) &&
        HasState(State::kActive) && root->focus == owner_) {
        caret_ = CharStart(layout_->PositionToIndex(root->pointer[0], root->pointer[1]));
        EndMove(true);
    } else {
        fieldFlags_ &= ~kMouseSelecting;
    }
}

void EditField::OnLayout()
{
    IWindow::OnLayout();
    if (!layout_)
        return;
    Div* content = ContentDiv();
    if (!Has(Edit::kMultiLine)) {
        layout_->scale = GetSize(1);
        if (content && content->GetSize(0) >= GetFitSize(0))
            if (GetPositionSpec(0).unit != Unit::kFromContentStart || GetPositionSpec(0).value != 0.0f)
                SetPositionSpec(0, {Unit::kFromContentStart, 0.0f});
    }
    if (content) {
        const float rect[4] = {content->GetPosition(0), content->GetPosition(1), content->GetSize(0),
                               content->GetSize(1)};
        if (!layout_->IsClipSet() || rect[0] != clip_[0] || rect[1] != clip_[1] || rect[2] != clip_[2] ||
            rect[3] != clip_[3]) {
            for (int i = 0; i < 4; ++i)
                clip_[i] = rect[i];
            layout_->SetClip(rect[0], rect[1], rect[2], rect[3]);
        }
    }
}

void EditField::OnGeometry()
{
    IWindow::OnGeometry();
    RefreshOrigin();
}

// ---------------------------------------------------------------------------------------------
// 5. Drawing
// ---------------------------------------------------------------------------------------------

uint32_t EditField::CurrentTextColour() const
{
    if (fieldFlags_ & kRevertibleEdit)
        return editingColour;
    return IsChangedFromDefault() ? changedColour : normalColour;
}

bool EditField::IsCaretVisible()
{
    RootWindow* root = GetRoot();
    if (HasState(State::kDisabled) || !root || root->focus != owner_)
        return false;
    // The caret turns every half period, also while the program rests without input.
    const uint32_t now = FrameTimer::GetFrameClock();
    FrameTimer::WantFrameAt(now - now % (kBlinkPeriodMs / 2) + kBlinkPeriodMs / 2);
    return (fieldFlags_ & kCaretShown) || now % kBlinkPeriodMs < kBlinkPeriodMs / 2;
}

void EditField::Draw()
{
    IWindow::Draw();
    if (!layout_)
        return;
    uint32_t base = 0;
    ModulateColor(base);
    if (HasState(State::kDisabled))
        base = MultiplyColours(base, kDisabledTint);
    if (HasSelection())
        layout_->DrawSelection(std::min(anchor_, end_), std::max(anchor_, end_), MultiplyColours(base, kSelectionColour));
    layout_->Draw(MultiplyColours(base, CurrentTextColour()));
    if (!IsCaretVisible() || !Draw::CanDraw(Draw::UnitSquareBuffer))
        return;
    const LayoutPosition p = layout_->IndexToPosition(caret_);
    const float x = layout_->originX + float(p.x) * layout_->scale / kLayoutEm;
    const float y = layout_->originY + float(p.y) * layout_->scale / kLayoutEm;
    const float h = Has(Edit::kMultiLine) ? Metrics::kTextLine : GetSize(1);
    SetBlendedDrawState();
    GetGlStateStack().SetTexture2D(false);
    glColor4ub(255, 255, 255, 255);
    glPushMatrix();
    glTranslatef(x - kCaretHalfWidth, y, 0.0f);
    glScalef(2.0f * kCaretHalfWidth, h, 1.0f);
    Draw::DrawBuffer(Draw::UnitSquareBuffer, GL_QUADS, 4);
    glPopMatrix();
}

} // namespace Zorbel::Windows::Controls
