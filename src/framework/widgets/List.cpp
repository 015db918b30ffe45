// The list control: construction of its window tree, rows, cells and columns, the current row
// and selection by pointer and keyboard, scrolling, row colours, and the clipboard and drag and
// drop of rows.
#include "framework/widgets/List.h"

#include "framework/app/FrameSeams.h"
#include "framework/widgets/Mark.h"
#include "framework/widgets/RootWindow.h"
#include "framework/widgets/Text.h"
#include "framework/widgets/TreeClipboardData.h"

namespace Zorbel::Windows::Controls {

namespace {

constexpr uint32_t kAppend = 0xFFFFFFFFu;
constexpr float kRowSidePadding = 0.012f;
constexpr uint32_t kFocusAlphaLimit = 128;

namespace Vk {
constexpr uint32_t kEnter = 13, kSpace = 32, kPageUp = 33, kPageDown = 34, kLeft = 37, kUp = 38, kRight = 39,
                   kDown = 40, kDelete = 46;
} // namespace Vk

namespace Char {
constexpr char16_t kCopy = 3, kPaste = 22, kCut = 24;
} // namespace Char

bool ShiftDown()
{
    const InputSample& in = GetFrameState().input;
    return in.IsKeyDown(Keys::kLeftShift) || in.IsKeyDown(Keys::kRightShift);
}

bool CtrlDown()
{
    const InputSample& in = GetFrameState().input;
    return in.IsKeyDown(Keys::kLeftControl) || in.IsKeyDown(Keys::kRightControl);
}

void ZeroPaddings(Div* div)
{
    for (uint32_t side = 0; side < 4; ++side)
        div->SetPadding(side, 0.0f);
}

void ZeroSpacings(Div* div)
{
    div->SetSpacing(0, 0.0f);
    div->SetSpacing(1, 0.0f);
}

// The bar's value moved by delta, clamped to [minimum, maximum − page]; set and signalled only
// when it changes.
void MoveBar(ScrollBar* bar, float delta)
{
    if (!bar)
        return;
    const ScrollBar::Range& r = bar->GetRange();
    float v = bar->GetValue() + delta;
    const float top = r.maximum - r.page;
    if (v > top)
        v = top;
    if (v < r.minimum)
        v = r.minimum;
    if (v != bar->GetValue())
        bar->SetValue(v);
}

} // namespace

// --- ListCell ------------------------------------------------------------------------------------------

const TypeTag ListCell::kTypeTag = {&Div::kTypeTag};

ListCell::ListCell() : Div(0u)
{
    SetSizeSpec(0, {Unit::kSiblingExtent, 0.0f});
    SetBackgroundColour(0xA0FFFFFFu);
}

ListCell::ListCell(const ListCell& source, int) : Div(source, 0) {}

const TypeTag* ListCell::GetTypeId() const { return &kTypeTag; }
bool ListCell::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || Div::IsKindOf(tag); }
WindowPtr ListCell::CloneSelf() { return WindowPtr(Qel::MakeCounted<ListCell>(*this, 0).Get()); }

void ListCell::SetText(Qel::ConstString<char16_t> label)
{
    if (Text* text = WindowCast<Text>(ChildAt(0))) {
        text->SetText(label);
        return;
    }
    TextPtr text = Qel::MakeCounted<Text>(label);
    if (!text)
        return;
    RemoveAllChildren(0);
    text->SetStyleBits(Style::kHitTestable, false);
    InsertChild(kAppend, text);
}

// --- ListRow -------------------------------------------------------------------------------------------

const TypeTag ListRow::kTypeTag = {&Div::kTypeTag};

ListRow::ListRow() : Div(0u)
{
    SetStyleBits(Style::kTransparentGroup, false);
    SetStyleBits(Style::kDrawsItself | Style::kDragArea, true);
    SetStateBits(State::kReceivesPointer, true);
    SetLookFlags(kBackground);
}

ListRow::ListRow(const ListRow& source, int) : Div(source, 0), value(source.value) {}

const TypeTag* ListRow::GetTypeId() const { return &kTypeTag; }
bool ListRow::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || Div::IsKindOf(tag); }
WindowPtr ListRow::CloneSelf() { return WindowPtr(Qel::MakeCounted<ListRow>(*this, 0).Get()); }

List* ListRow::GetList() const { return WindowCast<List>(GetOwner()); }

ListCell* ListRow::GetCell(uint32_t column) const { return WindowCast<ListCell>(ChildAt(column)); }

void ListRow::SetSelected(bool selected, bool silent)
{
    if (IsSelected() == selected)
        return;
    SetOwnStateBits(State::kOwnSelected, selected);
    List* list = GetList();
    if (silent || !list)
        return;
    const WindowPtr hold(this);
    if (selected) {
        if (!list->k8.Fire(*list, this))
            list->OnRowSelected(this);
    } else if (!list->k9.Fire(*list, this)) {
        list->OnRowDeselected(this);
    }
}

void ListRow::OnLayoutDone()
{
    Div::OnLayoutDone();
    List* list = GetList();
    const bool current = list && list->GetCurrentRow() == this;
    const bool hover = HasState(State::kHoverPath);
    uint32_t colour = 0x00FFFFFFu;
    if (HasState(State::kDisabled))
        colour = 0x00FFFFFFu;
    else if (IsSelected() && current)
        colour = 0xF0FFFFFFu;
    else if (IsSelected() && hover)
        colour = 0xC8FFFFFFu;
    else if (IsSelected())
        colour = 0xA0FFFFFFu;
    else if (current)
        colour = 0x78FFFFFFu;
    else if (hover)
        colour = 0x20FFFFFFu;
    RootWindow* root = GetRoot();
    if ((colour >> 24) > kFocusAlphaLimit && (!root || root->focus != list))
        colour = (colour & 0x00FFFFFFu) | (kFocusAlphaLimit << 24);
    if (colour != GetBackgroundColour())
        SetBackgroundColour(colour);
}

void ListRow::OnAttached()
{
    Div::OnAttached();
    IWindow* w = GetParent();
    while (w && !w->IsKindOf(&List::kTypeTag))
        w = w->GetParent();
    SetOwner(w);
}

void ListRow::OnButtonPressed(uint32_t button)
{
    const WindowPtr hold(this);
    Div::OnButtonPressed(button);
    List* list = GetList();
    if (list && !list->GetAnchorRow())
        list->OnRowClick(this, button);
}

void ListRow::OnButtonReleased(uint32_t button)
{
    const WindowPtr hold(this);
    Div::OnButtonReleased(button);
    List* list = GetList();
    if (list && list->GetAnchorRow())
        list->OnRowClick(this, button);
}

void ListRow::OnDoubleClick(uint32_t button)
{
    const WindowPtr hold(this);
    PressDefault(button);
    List* list = GetList();
    if (list && button <= 1 && !list->k13.Fire(*list, this, button))
        list->OnRowDoubleClicked(this, button);
}

// --- List: construction ----------------------------------------------------------------------------------

const TypeTag List::kTypeTag = {&Div::kTypeTag};

List::List(uint32_t flags) : Div(0u), flags_(flags)
{
    if (flags_ & kSingleSelection)
        flags_ |= kSelectable;
    if (flags_ & kDragOut)
        SetStyleBits(Style::kDragArea, true);
    SetStyleBits(Style::kDragUnit | Style::kFocusable | Style::kDrawsItself, true);
    SetStyleBits(Style::kTransparentGroup, false);
    SetStateBits(State::kReceivesPointer, true);
    SetLookFlags(kBackground | kFrame);
    SetBackgroundColour(0xE0202020u);
    SetFrameColour(0xFFC0C0C0u);

    if (flags_ & kHorizontalBar) {
        hbar_ = Qel::MakeCounted<ScrollBar>(ScrollBar::kHorizontal, 1u);
        if (hbar_) {
            hbar_->SetScrollOwner(this);
            hbar_->valueEvent.Connect(this, &List::OnHorizontalScroll);
        }
    }
    if (flags_ & kVerticalBar) {
        vbar_ = Qel::MakeCounted<ScrollBar>(ScrollBar::kVertical, 3u);
        if (vbar_) {
            vbar_->SetScrollOwner(this);
            vbar_->valueEvent.Connect(this, &List::OnVerticalScroll);
        }
    }
    if (hbar_ && vbar_) {
        frame_ = Qel::MakeCounted<Div>(0u);
        if (frame_) {
            ZeroPaddings(frame_.Get());
            InsertChild(kAppend, frame_);
        }
        InsertChild(kAppend, vbar_);
    }

    const bool full = (flags_ & kFullWidth) != 0;
    const LayoutSpec width = full ? LayoutSpec{Unit::kShare, 1.0f}
                                  : LayoutSpec{(flags_ & kAutoColumn) ? Unit::kInherit : Unit::kFit, 0.0f};
    header_ = Qel::MakeCounted<Div>(0u);
    if (header_) {
        ZeroPaddings(header_.Get());
        header_->SetSizeSpec(1, {Unit::kFit, 0.0f});
        header_->SetSizeSpec(0, width);
    }
    rows_ = Qel::MakeCounted<Div>(0u);
    if (rows_) {
        ZeroPaddings(rows_.Get());
        ZeroSpacings(rows_.Get());
        rows_->SetSizeSpec(1, {Unit::kFit, 0.0f});
        rows_->SetSizeSpec(0, width);
    }
    headerHolder_ = Qel::MakeCounted<Div>(0u);
    if (headerHolder_) {
        ZeroPaddings(headerHolder_.Get());
        ZeroSpacings(headerHolder_.Get());
        headerHolder_->SetSizeSpec(1, {Unit::kFit, 0.0f});
        headerHolder_->SetStyleBits(Style::kRowBreak, true);
        if (header_)
            headerHolder_->InsertChild(kAppend, header_);
    }
    body_ = Qel::MakeCounted<Div>(0u);
    if (body_) {
        ZeroPaddings(body_.Get());
        ZeroSpacings(body_.Get());
        body_->SetStyleBits(Style::kRowBreak, true);
        if (rows_)
            body_->InsertChild(kAppend, rows_);
    }
    viewport_ = Qel::MakeCounted<Div>(0u);
    if (viewport_) {
        ZeroPaddings(viewport_.Get());
        if (flags_ & kNoHeader)
            ZeroSpacings(viewport_.Get());
        if (headerHolder_)
            viewport_->InsertChild(kAppend, headerHolder_);
        if (body_)
            viewport_->InsertChild(kAppend, body_);
    }
    if (!viewport_)
        return;
    if (frame_) {
        viewport_->SetStyleBits(Style::kRowBreak, true);
        frame_->InsertChild(kAppend, viewport_);
        frame_->InsertChild(kAppend, hbar_);
    } else if (hbar_) {
        viewport_->SetStyleBits(Style::kRowBreak, true);
        InsertChild(kAppend, viewport_);
        InsertChild(kAppend, hbar_);
    } else {
        InsertChild(kAppend, viewport_);
        if (vbar_)
            InsertChild(kAppend, vbar_);
    }
}

List::~List()
{
    hbar_.Reset();
    vbar_.Reset();
    frame_.Reset();
    rows_.Reset();
    body_.Reset();
    header_.Reset();
    headerHolder_.Reset();
    viewport_.Reset();
    RowEvent* lists[] = {&k0, &k1, &k2, &k3, &k4, &k5, &k6, &k7, &k8, &k9, &k10, &k11, &k14};
    for (RowEvent* l : lists)
        l->RemoveAll();
    k12.RemoveAll();
    k13.RemoveAll();
}

const TypeTag* List::GetTypeId() const { return &kTypeTag; }
bool List::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || Div::IsKindOf(tag); }
IWindow* List::GetClientWindow() { return rows_ ? static_cast<IWindow*>(rows_.Get()) : this; }

// --- Rows, cells and columns -------------------------------------------------------------------------------

bool List::AddChild(uint32_t index, const WindowPtr& child)
{
    ListRow* row = WindowCast<ListRow>(child.Get());
    if (!row || !header_ || !rows_)
        return false;
    if (header_->ChildCount() == 0) {
        if (!(flags_ & kAutoColumn) || !AddColumn(Qel::ConstString<char16_t>(), {Unit::kInherit, 0.0f}))
            return false;
    }
    const float side = (flags_ & kRowPadding) ? kRowSidePadding : 0.0f;
    row->SetPadding(0, side);
    row->SetPadding(1, side);
    if (!(flags_ & kRowPadding)) {
        row->SetPadding(2, 0.0f);
        row->SetPadding(3, 0.0f);
    }
    row->SetStyleBits(Style::kRowBreak, true);
    row->SetBackgroundColour(0xA0FFFFFFu);
    row->SetSizeSpec(1, {Unit::kFit, 0.0f});
    if (flags_ & kFullWidth)
        row->SetSizeSpec(0, {Unit::kShare, 1.0f});
    else if (!(flags_ & kAutoColumn))
        row->SetSizeSpec(0, {Unit::kFit, 0.0f});
    else
        row->SetSizeSpec(0, {(flags_ & kSiblingWidthRows) ? Unit::kSiblingExtent : Unit::kFill, 0.0f});
    const uint32_t columns = header_->ChildCount();
    for (uint32_t c = 0; c < columns; ++c) {
        ListCell* cell = row->GetCell(c);
        if (!row->ChildAt(c)) {
            ListCellPtr made = Qel::MakeCounted<ListCell>();
            if (!made || !row->GetClientWindow()->InsertChild(kAppend, WindowPtr(made.Get())))
                return false;
            cell = made.Get();
        }
        // A foreign window in a cell's place keeps its own height.
        if (cell)
            cell->SetSizeSpec(1, (flags_ & kAutoColumn) ? LayoutSpec{Unit::kFit, 0.0f} : LayoutSpec{Unit::kLines, 1.0f});
    }
    if (!rows_->InsertChild(index, child))
        return false;
    // A list outside a window tree gets no attach notices; its rows still need their owner.
    if (row->GetOwner() != this)
        row->SetOwner(this);
    return true;
}

ListRow* List::InsertRow(uint32_t index, const WindowPtr& row)
{
    return AddChild(index, row) ? static_cast<ListRow*>(row.Get()) : nullptr;
}

ListRow* List::CreateRow(uint32_t index, const BindKey& key)
{
    ListRowPtr row = Qel::MakeCounted<ListRow>();
    if (!row)
        return nullptr;
    row->bindKey = key;
    return InsertRow(index, WindowPtr(row.Get()));
}

ListCell* List::CreateRowCell(const uint32_t position[2])
{
    ListRow* row = CreateRow(position[1], BindKey());
    return row ? row->GetCell(position[0]) : nullptr;
}

ListCell* List::AddCell(const uint32_t position[2], Qel::ConstString<char16_t> label, const BindKey& key)
{
    ListCell* cell = CreateRowCell(position);
    if (!cell)
        return nullptr;
    cell->SetText(label);
    cell->bindKey = key;
    return cell;
}

ListCell* List::AddRow(Qel::ConstString<char16_t> label, const BindKey& key)
{
    const uint32_t position[2] = {0, kAppend};
    return AddCell(position, label, key);
}

bool List::AddSeparator()
{
    if (!rows_)
        return false;
    SeparatorPtr separator = Qel::MakeCounted<Separator>(0u);
    if (!separator)
        return false;
    separator->SetSizeSpec(0, {(flags_ & kAutoColumn) ? Unit::kSiblingExtent : Unit::kFit, 0.0f});
    separator->SetStyleBits(Style::kRowBreak, true);
    return rows_->InsertChild(kAppend, WindowPtr(separator.Get()));
}

bool List::AddColumn(Qel::ConstString<char16_t> label, LayoutSpec width)
{
    if (!header_)
        return false;
    const bool full = (flags_ & kFullWidth) != 0;
    DivPtr column = Qel::MakeCounted<Div>(0u);
    DivPtr title = Qel::MakeCounted<Div>(0u);
    if (!column || !title)
        return false;
    column->SetSizeSpec(0, full ? LayoutSpec{Unit::kShare, 1.0f} : width);
    column->SetSizeSpec(1, {Unit::kFit, 0.0f});
    ZeroPaddings(column.Get());
    ZeroSpacings(column.Get());
    title->SetStyleBits(Style::kDrawsItself, true);
    title->SetLookFlags(kBackground);
    title->SetBackgroundColour(0xE0404040u);
    title->SetSizeSpec(0, full ? LayoutSpec{Unit::kShare, 1.0f} : LayoutSpec{Unit::kInherit, 0.0f});
    title->SetSizeSpec(1, {Unit::kFit, 0.0f});
    title->SetChildAlign(0, 2);
    if (label.Length() > 0) {
        TextPtr text = Qel::MakeCounted<Text>(label);
        if (text) {
            text->SetStyleBits(Style::kHitTestable, false);
            title->InsertChild(kAppend, WindowPtr(text.Get()));
        }
    }
    column->InsertChild(kAppend, WindowPtr(title.Get()));
    return header_->InsertChild(kAppend, WindowPtr(column.Get()));
}

ListCell* List::GetCell(const uint32_t position[2]) const
{
    if (!rows_)
        return nullptr;
    ListRow* row = WindowCast<ListRow>(rows_->ChildAt(position[1]));
    return row ? row->GetCell(position[0]) : nullptr;
}

uint32_t List::GetRowCount() const { return rows_ ? rows_->ChildCount() : 0; }
uint32_t List::GetColumnCount() const { return header_ ? header_->ChildCount() : 0; }

uint32_t List::CountRows() const
{
    uint32_t n = 0;
    for (uint32_t i = 0; i < GetRowCount(); ++i)
        n += rows_->ChildAt(i)->IsKindOf(&ListRow::kTypeTag) ? 1 : 0;
    return n;
}

uint32_t List::IndexOfRow(const ListRow* row) const
{
    uint32_t n = 0;
    for (uint32_t i = 0; row && i < GetRowCount(); ++i) {
        IWindow* w = rows_->ChildAt(i);
        if (w == row)
            return n;
        n += w->IsKindOf(&ListRow::kTypeTag) ? 1 : 0;
    }
    return kNone;
}

ListRow* List::RowAt(uint32_t index) const
{
    uint32_t n = 0;
    for (uint32_t i = 0; i < GetRowCount(); ++i) {
        if (ListRow* row = WindowCast<ListRow>(rows_->ChildAt(i))) {
            if (n == index)
                return row;
            ++n;
        }
    }
    return nullptr;
}

// --- Current row and selection ---------------------------------------------------------------------------

void List::SetCurrentRow(ListRow* row, bool silent)
{
    if (row == current_)
        return;
    const WindowPtr hold(this);
    if (ListRow* old = current_) {
        const WindowPtr holdOld(old);
        if (!k7.Fire(*this, old))
            OnCurrentRowCleared(old);
        current_ = nullptr;
    }
    current_ = row;
    if (row && !silent) {
        const WindowPtr holdRow(row);
        if (!k6.Fire(*this, row))
            OnCurrentRowSet(row);
    }
}

void List::SetCurrentRowIndex(uint32_t index)
{
    if (ListRow* row = WindowCast<ListRow>(rows_ ? rows_->ChildAt(index) : nullptr)) {
        SetCurrentRow(row, true);
    } else if (ListRow* old = current_) {
        if (!k7.Fire(*this, old))
            OnCurrentRowCleared(old);
        current_ = nullptr;
    }
}

void List::SelectRowIndex(uint32_t index)
{
    ListRow* row = WindowCast<ListRow>(rows_ ? rows_->ChildAt(index) : nullptr);
    if (!row)
        return;
    if ((flags_ & kSingleSelection) && !row->IsSelected())
        DeselectAll(true);
    row->SetSelected(true, true);
}

void List::DeselectAll(bool silent)
{
    const WindowPtr hold(this);
    for (uint32_t i = 0; i < GetRowCount(); ++i)
        if (ListRow* row = WindowCast<ListRow>(rows_->ChildAt(i)))
            row->SetSelected(false, silent);
}

void List::SelectOnly(ListRow* row)
{
    const WindowPtr hold(this);
    for (uint32_t i = 0; i < GetRowCount(); ++i) {
        ListRow* other = WindowCast<ListRow>(rows_->ChildAt(i));
        if (other && other != row)
            other->SetSelected(false, false);
    }
    if (row)
        row->SetSelected(true, false);
}

void List::SelectRange()
{
    if (!anchor_) {
        anchor_ = current_;
        if (anchor_)
            anchor_->SetSelected(true, false);
        return;
    }
    if (anchor_ == current_ || !current_)
        return;
    const WindowPtr hold(this);
    bool inside = false;
    for (uint32_t i = 0; i < GetRowCount(); ++i) {
        ListRow* row = WindowCast<ListRow>(rows_->ChildAt(i));
        if (!row)
            continue;
        if (row == anchor_ || row == current_) {
            row->SetSelected(true, false);
            inside = !inside;
        } else {
            row->SetSelected(inside, false);
        }
    }
}

void List::OnRowClick(ListRow* row, uint32_t button)
{
    if (button > 1 || !row)
        return;
    const WindowPtr hold(this);
    const WindowPtr holdRow(row);
    if (!k12.Fire(*this, row, button))
        OnRowPressed(row, button);
    if (!k11.Fire(*this, row))
        OnRowChosen(row);
    const bool shift = ShiftDown(), ctrl = CtrlDown();
    if (Multiple()) {
        if (!shift)
            anchor_ = nullptr;
        else if (!anchor_ && current_)
            SelectRange();
    }
    SetCurrentRow(row, false);
    if (!(flags_ & kSelectable) || row->GetList() != this)
        return;
    if (flags_ & kSingleSelection) {
        if (!ctrl) {
            if (row->IsSelected()) {
                SelectOnly(row);
            } else {
                DeselectAll(true);
                row->SetSelected(true, false);
            }
        } else if (row->IsSelected()) {
            row->SetSelected(false, false);
        } else {
            DeselectAll(true);
            row->SetSelected(true, false);
        }
        return;
    }
    if (!shift && !ctrl)
        SelectOnly(row);
    else if (!shift)
        row->SetSelected(!row->IsSelected(), false);
    else if (anchor_ && current_)
        SelectRange();
}

void List::MoveCurrent(bool down, bool byPage)
{
    const WindowPtr hold(this);
    if (Multiple()) {
        if (!ShiftDown()) {
            anchor_ = nullptr;
            DeselectAll(false);
        } else if (!anchor_ && current_) {
            SelectRange();
        }
    }
    const uint32_t n = CountRows();
    if (n == 0)
        return;
    const uint32_t cur = IndexOfRow(current_);
    uint32_t target;
    if (byPage) {
        const uint32_t visible = body_ ? static_cast<uint32_t>(body_->GetSize(1) / kPageLine + 0.5f) : 1u;
        uint32_t step = visible / 2;
        if (step < 1)
            step = 1;
        if (down) {
            target = cur + step;
            if (target > n - 1)
                target = n - 1;
        } else {
            target = cur > step ? cur - step : 0;
        }
    } else if (cur == kNone) {
        target = 0;
    } else if (down) {
        target = cur + 1 < n ? cur + 1 : cur;
    } else {
        target = cur > 0 ? cur - 1 : cur;
    }
    // Page Up without a current row aims past the rows: nothing moves.
    if (target == cur || target >= n)
        return;
    SetCurrentRow(RowAt(target), false);
    if (Multiple() && anchor_ && current_)
        SelectRange();
    EnsureCurrentVisible();
}

// --- Input ------------------------------------------------------------------------------------------------

void List::OnKeyInput(uint32_t key)
{
    const WindowPtr hold(this);
    switch (key) {
    case Vk::kEnter: {
        ListRow* row = current_;
        if (!row)
            return;
        const WindowPtr holdRow(row);
        if ((flags_ & kSelectable) && (flags_ & kSingleSelection)) {
            if (row->IsSelected()) {
                SelectOnly(row);
            } else {
                DeselectAll(true);
                row->SetSelected(true, false);
            }
        }
        if (!k10.Fire(*this, row))
            OnRowEntered(row);
        if (!k11.Fire(*this, row))
            OnRowChosen(row);
        return;
    }
    case Vk::kSpace: {
        ListRow* row = current_;
        if (!row || !(flags_ & kSelectable))
            return;
        if (Multiple()) {
            row->SetSelected(!row->IsSelected(), false);
        } else if (row->IsSelected()) {
            row->SetSelected(false, false);
        } else {
            DeselectAll(true);
            row->SetSelected(true, false);
        }
        return;
    }
    case Vk::kPageUp:
    case Vk::kPageDown:
        MoveCurrent(key == Vk::kPageDown, true);
        return;
    case Vk::kUp:
    case Vk::kDown:
        MoveCurrent(key == Vk::kDown, false);
        return;
    case Vk::kLeft:
    case Vk::kRight:
        if (hbar_)
            MoveBar(hbar_.Get(), key == Vk::kLeft ? -hbar_->GetRange().step : hbar_->GetRange().step);
        return;
    case Vk::kDelete:
        if (flags_ & kDeleteKey)
            Erase();
        return;
    default:
        return;
    }
}

void List::OnTextInput(Windows::Text text)
{
    const WindowPtr hold(this);
    for (uint32_t i = 0; i < text.Length(); ++i) {
        const char16_t c = text[i];
        if (c == Char::kCopy && (flags_ & kCopyKey))
            Copy();
        else if (c == Char::kPaste && (flags_ & kPasteKey))
            Paste();
        else if (c == Char::kCut && (flags_ & kCutKey))
            Cut();
    }
}

// --- Arrival and departure of rows -----------------------------------------------------------------------

void List::OnChildAdded(IWindow* window)
{
    if (ListRow* row = WindowCast<ListRow>(window)) {
        const WindowPtr hold(row);
        if (!k0.Fire(*this, row))
            OnRowAdded(row);
    }
}

void List::OnChildRemoved(IWindow* window)
{
    ListRow* row = WindowCast<ListRow>(window);
    if (!row)
        return;
    const WindowPtr hold(this);
    const WindowPtr holdRow(row);
    if (dropTarget_ == row)
        dropTarget_ = nullptr;
    if (anchor_ == row)
        anchor_ = nullptr;
    row->SetOwnStateBits(State::kOwnHighlighted | State::kOwnGhosted, false);
    if (row->IsSelected()) {
        row->SetOwnStateBits(State::kOwnSelected, false);
        if (!k9.Fire(*this, row))
            OnRowDeselected(row);
    }
    if (row == current_) {
        const uint32_t i = IndexOfRow(row);
        if (!k7.Fire(*this, row))
            OnCurrentRowCleared(row);
        current_ = nullptr;
        const uint32_t n = CountRows();
        if (n > 1 && i != kNone)
            SetCurrentRow(RowAt(i + 1 < n ? i + 1 : i - 1), false);
    }
    if (!k1.Fire(*this, row))
        OnRowRemoved(row);
    EnsureCurrentVisible();
}

// --- Layout ----------------------------------------------------------------------------------------------

void List::UpdateScrollBars()
{
    if (!body_ || !rows_)
        return;
    if (hbar_) {
        const float content = rows_->GetSize(0), visible = body_->GetSize(0);
        ScrollBar::Range r;
        r.mask = ScrollBar::Range::kMinimum | ScrollBar::Range::kMaximum | ScrollBar::Range::kPage |
                 ScrollBar::Range::kStep;
        r.minimum = 0.0f;
        r.maximum = content > visible ? content : visible;
        r.page = visible;
        r.step = visible / 16.0f;
        hbar_->SetRange(r);
    }
    if (vbar_) {
        const float content = rows_->GetSize(1), visible = body_->GetSize(1);
        ScrollBar::Range r;
        r.mask = ScrollBar::Range::kMinimum | ScrollBar::Range::kMaximum | ScrollBar::Range::kPage |
                 ScrollBar::Range::kStep;
        r.minimum = 0.0f;
        r.maximum = content > visible ? content : visible;
        r.page = visible;
        r.step = kPageLine;
        vbar_->SetRange(r);
    }
}

bool List::OnHorizontalScroll(IWindow*, float value)
{
    if (header_)
        header_->SetPositionSpec(0, {Unit::kFromContentStart, -value});
    if (rows_)
        rows_->SetPositionSpec(0, {Unit::kFromContentStart, -value});
    return false;
}

bool List::OnVerticalScroll(IWindow*, float value)
{
    if (rows_ && body_)
        rows_->SetPositionSpec(1, {Unit::kFromContentStart, body_->GetSize(1) - rows_->GetSize(1) + value});
    return false;
}

void List::OnLayout()
{
    Div::OnLayout();
    UpdateScrollBars();
    if (vbar_)
        OnVerticalScroll(vbar_.Get(), vbar_->GetValue());
}

void List::OnAttached()
{
    Div::OnAttached();
    UpdateScrollBars();
    if (current_)
        pending_ |= 1u;
}

void List::OnPostUpdate()
{
    Div::OnPostUpdate();
    if (pending_ & 1u) {
        pending_ &= ~1u;
        EnsureCurrentVisible();
    }
    RootWindow* root = GetRoot();
    if (!root || !root->dragSource || !HasState(State::kHoverPath) || !body_)
        return;
    const float x = root->pointer[0], y = root->pointer[1];
    const float bx = body_->GetPosition(0), by = body_->GetPosition(1);
    const float bw = body_->GetSize(0), bh = body_->GetSize(1);
    if (x >= bx && x <= bx + bw) {
        if (x < bx + kAutoScrollMargin)
            AutoScroll(kScrollLeft);
        else if (x > bx + bw - kAutoScrollMargin)
            AutoScroll(kScrollRight);
    }
    if (y >= by && y <= by + bh) {
        if (y < by + kAutoScrollMargin)
            AutoScroll(kScrollDown);
        else if (y > by + bh - kAutoScrollMargin)
            AutoScroll(kScrollUp);
    }
}

void List::AutoScroll(uint32_t direction)
{
    switch (direction) {
    case kScrollLeft:
        if (hbar_)
            MoveBar(hbar_.Get(), -hbar_->GetRange().step);
        break;
    case kScrollRight:
        if (hbar_)
            MoveBar(hbar_.Get(), hbar_->GetRange().step);
        break;
    case kScrollDown:
        if (vbar_)
            MoveBar(vbar_.Get(), vbar_->GetRange().step);
        break;
    case kScrollUp:
        if (vbar_)
            MoveBar(vbar_.Get(), -vbar_->GetRange().step);
        break;
    default:
        break;
    }
}

void List::EnsureCurrentVisible()
{
    if (!rows_ || !body_ || !current_ || !vbar_)
        return;
    const float top = rows_->GetPosition(1) + rows_->GetSize(1);
    const float d1 = top - (current_->GetPosition(1) + current_->GetSize(1));
    if (vbar_->GetValue() > d1)
        vbar_->SetValue(d1);
    const float d2 = top - current_->GetPosition(1);
    const float bodyHeight = body_->GetSize(1);
    if (d2 > bodyHeight && d2 - bodyHeight > vbar_->GetValue())
        vbar_->SetValue(d2 - bodyHeight);
}

float List::LinesToHeight(uint32_t countRows, float lines)
{
    if (!countRows)
        return Div::LinesToHeight(countRows, lines);
    const uint32_t n = CountRows();
    float l = 1.0f;
    if (n > 0)
        l = lines < static_cast<float>(n) ? lines : static_cast<float>(n);
    float h = l * kRowLine + (l - 1.0f) * Metrics::kGap;
    if (!(flags_ & kNoHeader))
        h += kRowLine + Metrics::kGap;
    if (flags_ & kHorizontalBar)
        h += Metrics::kGap + Metrics::kTextLine;
    return h + GetPadding(2) + GetPadding(3);
}

// --- Default event operations ----------------------------------------------------------------------------

void List::OnRowAdded(ListRow*) {}
void List::OnRowRemoved(ListRow*) {}
void List::OnRowCopying(ListRow*) {}
void List::OnRowMoving(ListRow*) {}
void List::OnRowCopied(ListRow*) {}
void List::OnRowMoved(ListRow*) {}
void List::OnCurrentRowSet(ListRow*) {}
void List::OnCurrentRowCleared(ListRow*) {}
void List::OnRowSelected(ListRow*) {}
void List::OnRowDeselected(ListRow*) {}
void List::OnRowEntered(ListRow*) {}
void List::OnRowChosen(ListRow*) {}
void List::OnRowPressed(ListRow*, uint32_t) {}
void List::OnRowDoubleClicked(ListRow*, uint32_t) {}
bool List::AcceptsRow(ListRow*) { return true; }

// --- Clipboard, drag and drop and erasing ----------------------------------------------------------------

bool List::Erase()
{
    if (!rows_)
        return false;
    const WindowPtr hold(this);
    // The set is fixed first: removing the current row makes another row current, which must not
    // pull that row in as well.
    Qel::Array<WindowPtr> doomed;
    for (uint32_t i = GetRowCount(); i-- > 0;) {
        ListRow* row = WindowCast<ListRow>(rows_->ChildAt(i));
        if (row && (row->IsSelected() || row == current_))
            doomed.PushBack(WindowPtr(row));
    }
    for (uint32_t i = 0; i < doomed.Count(); ++i)
        rows_->DetachChild(doomed[i].Get());
    return doomed.Count() > 0;
}

void List::MarkCopied()
{
    for (uint32_t i = 0; i < GetRowCount(); ++i) {
        if (ListRow* row = WindowCast<ListRow>(rows_->ChildAt(i))) {
            row->SetOwnStateBits(State::kOwnHighlighted, row->IsSelected() || row == current_);
            row->SetOwnStateBits(State::kOwnGhosted, false);
        }
    }
}

void List::MarkCut()
{
    for (uint32_t i = 0; i < GetRowCount(); ++i) {
        if (ListRow* row = WindowCast<ListRow>(rows_->ChildAt(i))) {
            row->SetOwnStateBits(State::kOwnHighlighted, false);
            row->SetOwnStateBits(State::kOwnGhosted, row->IsSelected() || row == current_);
        }
    }
}

void List::ClearMarks()
{
    for (uint32_t i = 0; i < GetRowCount(); ++i)
        if (ListRow* row = WindowCast<ListRow>(rows_->ChildAt(i)))
            row->SetOwnStateBits(State::kOwnHighlighted | State::kOwnGhosted, false);
}

bool List::OnPayloadReleased(TreeClipboardData*)
{
    ClearMarks();
    return true;
}

void List::Publish(bool cut)
{
    Qel::IntrusivePtr<TreeClipboardData> data = Qel::MakeCounted<TreeClipboardData>(this);
    if (!data)
        return;
    Zorbel::ClearClipboardData();
    if (cut)
        MarkCut();
    else
        MarkCopied();
    data->releaseEvent.Connect(this, &List::OnPayloadReleased);
    Zorbel::SetClipboardData(data.Get());
}

bool List::Copy()
{
    Publish(false);
    return true;
}

bool List::Cut()
{
    Publish(true);
    return true;
}

bool List::FireAccepts(ListRow* row)
{
    if (k14.Fire(*this, row))
        return true;
    return AcceptsRow(row);
}

bool List::CanPasteFrom(IWindow* source)
{
    List* from = WindowCast<List>(source);
    if (!from)
        return false;
    for (uint32_t i = 0; i < from->GetRowCount(); ++i) {
        ListRow* row = WindowCast<ListRow>(from->rows_->ChildAt(i));
        if (row && (row->IsCopied() || row->IsCut()) && !FireAccepts(row))
            return false;
    }
    return true;
}

bool List::CanDropFrom(IWindow* source)
{
    List* from = WindowCast<List>(source);
    if (!from)
        return false;
    for (uint32_t i = 0; i < from->GetRowCount(); ++i) {
        ListRow* row = WindowCast<ListRow>(from->rows_->ChildAt(i));
        if (row && (row->IsSelected() || row == from->current_) && !FireAccepts(row))
            return false;
    }
    return true;
}

bool List::Paste()
{
    Qel::IntrusivePtr<IClipboardData> payload = Zorbel::GetClipboardData();
    if (!payload || !payload->IsKindOf(&TreeClipboardData::kTypeTag))
        return false;
    List* source = WindowCast<List>(static_cast<TreeClipboardData*>(payload.Get())->GetSource());
    if (!source)
        return false;
    if (source == this && current_ && current_->IsCut())
        return false;
    if (!CanPasteFrom(source))
        return false;
    const WindowPtr hold(this);
    const WindowPtr holdSource(source);
    TransferRows(source, false);
    payload.Reset();
    Zorbel::ClearClipboardData();
    return true;
}

void List::TransferRows(IWindow* sourceWindow, bool atDropTarget)
{
    List* source = WindowCast<List>(sourceWindow);
    if (!source || !source->rows_ || !rows_)
        return;
    const WindowPtr hold(this);
    const WindowPtr holdSource(source);
    if (atDropTarget)
        FindDropTarget();
    const WindowPtr insertion(atDropTarget ? dropTarget_ : current_);
    // The marked rows in source order; moving them out changes the container while it is read.
    Qel::Array<WindowPtr> marked;
    for (uint32_t i = 0; i < source->GetRowCount(); ++i) {
        ListRow* row = WindowCast<ListRow>(source->rows_->ChildAt(i));
        if (row && (row->IsCopied() || row->IsCut()))
            marked.PushBack(WindowPtr(row));
    }
    bool first = true;
    for (uint32_t i = 0; i < marked.Count(); ++i) {
        ListRow* row = static_cast<ListRow*>(marked[i].Get());
        WindowPtr moved;
        const bool copy = row->IsCopied();
        if (copy) {
            moved = row->CloneTree();
            ListRow* clone = WindowCast<ListRow>(moved.Get());
            if (!clone)
                continue;
            if (!k2.Fire(*this, clone))
                OnRowCopying(clone);
        } else {
            if (!k3.Fire(*this, row))
                OnRowMoving(row);
            moved = source->rows_->DetachChild(row);
            if (!moved)
                continue;
        }
        const int32_t at = insertion ? rows_->IndexOfChild(insertion.Get()) : -1;
        const bool inserted = AddChild(at < 0 ? kAppend : static_cast<uint32_t>(at), moved);
        ListRow* now = static_cast<ListRow*>(moved.Get());
        if (copy) {
            if (!k4.Fire(*this, now))
                OnRowCopied(now);
        } else if (!k5.Fire(*this, now)) {
            OnRowMoved(now);
        }
        if (!inserted)
            continue;
        now->SetSelected(true, false);
        if (first) {
            first = false;
            SetCurrentRow(now, false);
        }
    }
}

void List::FindDropTarget()
{
    dropTarget_ = nullptr;
    RootWindow* root = GetRoot();
    if (!root || !rows_)
        return;
    const float py = root->pointer[1];
    for (uint32_t i = 0; i < GetRowCount(); ++i) {
        ListRow* row = WindowCast<ListRow>(rows_->ChildAt(i));
        if (!row)
            continue;
        const float mid = row->GetPosition(1) + row->GetSize(1) / 2.0f;
        if (row->HasState(State::kHovered)) {
            if (py > mid) {
                dropTarget_ = row;
            } else {
                for (uint32_t j = i + 1; j < GetRowCount() && !dropTarget_; ++j)
                    dropTarget_ = WindowCast<ListRow>(rows_->ChildAt(j));
            }
            return;
        }
        if (py > mid) {
            dropTarget_ = row;
            return;
        }
    }
}

bool List::CanDrag()
{
    return (flags_ & kDragOut) && (flags_ & (kCutKey | kCopyKey)) && current_;
}

bool List::AcceptsDrop(IWindow* source)
{
    if (!(flags_ & kAcceptsDrop))
        return false;
    List* from = WindowCast<List>(source);
    if (!from || (from != this && !(from->flags_ & (kCutKey | kCopyKey))))
        return false;
    if (from == this) {
        FindDropTarget();
        if (dropTarget_ && (dropTarget_->IsSelected() || dropTarget_ == current_))
            return false;
    }
    return CanDropFrom(source);
}

bool List::OnDrop(IWindow* sourceWindow, uint32_t mode)
{
    List* source = WindowCast<List>(sourceWindow);
    if (!source)
        return false;
    if (mode == 0)
        mode = source == this ? 1u : 2u;
    if (mode == 1) {
        if (!(source->flags_ & kCutKey))
            return false;
        source->MarkCut();
    } else if (mode == 2) {
        if (!(source->flags_ & kCopyKey))
            return false;
        source->MarkCopied();
    } else {
        return false;
    }
    if (source == this) {
        FindDropTarget();
        if (dropTarget_ && (dropTarget_->IsSelected() || dropTarget_ == current_))
            return false;
    }
    if (!CanDropFrom(source))
        return false;
    TransferRows(source, true);
    return true;
}

} // namespace Zorbel::Windows::Controls
