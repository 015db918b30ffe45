#include "framework/widgets/Tree.h"

#include "framework/app/FrameSeams.h"
#include "framework/widgets/ControlSupport.h"
#include "framework/widgets/RootWindow.h"
#include "framework/widgets/ScrollBar.h"

#include <algorithm>

// Contents:
//   1. Construction
//   2. Events and default slots
//   3. Current element and selection
//   4. Clicks and keys
//   5. Rows and lookup
//   6. Element arrival and departure, Erase
//   7. Scrolling
//   8. Frame steps

namespace Zorbel::Windows::Controls {

namespace {

constexpr uint32_t kAppend = 0xFFFFFFFFu;
// Scroll bar styles: float values; the vertical one also takes the wheel and the page keys.
constexpr uint32_t kHorizontalBarStyle = ScrollBar::kFloatValues;
constexpr uint32_t kVerticalBarStyle = ScrollBar::kFloatValues | ScrollBar::kWheel | ScrollBar::kPageKeys;
// The horizontal bar steps by a sixteenth of the viewport.
constexpr float kHorizontalStepShare = 0.0625f;
// The wheel moves a bar-less tree by two rows.
constexpr float kWheelStep = 0.06f;

namespace Key {
constexpr uint32_t kEnter = 13, kSpace = 32, kPageUp = 33, kPageDown = 34;
constexpr uint32_t kLeft = 37, kUp = 38, kRight = 39, kDown = 40, kDelete = 46;
} // namespace Key

namespace Char {
constexpr char16_t kCopy = 3, kPaste = 22, kCut = 24;
} // namespace Char

bool ShiftDown()
{
    const InputSample& in = GetFrameState().input;
    return in.IsKeyDown(Keys::kLeftShift) || in.IsKeyDown(Keys::kRightShift);
}

bool ControlDown()
{
    const InputSample& in = GetFrameState().input;
    return in.IsKeyDown(Keys::kLeftControl) || in.IsKeyDown(Keys::kRightControl);
}

// A folder or an item: the elements that take part in rows and selection.
TreeElement* AsRow(IWindow* window)
{
    if (!window || !(window->IsKindOf(&TreeFolder::kTypeTag) || window->IsKindOf(&TreeItem::kTypeTag)))
        return nullptr;
    return static_cast<TreeElement*>(window);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// 1. Construction
// ---------------------------------------------------------------------------------------------

const TypeTag Tree::kTypeTag = {&Div::kTypeTag};

Tree::Tree(uint32_t flags) : Div(0), flags_(flags)
{
    if (flags_ & kMultiSelectToo)
        flags_ |= kMultiSelect;
    SetStyleBits(Style::kFocusable, true);
    SetSizeSpec(0, {Unit::kFill, 0.0f});
    SetSizeSpec(1, {Unit::kFill, 0.0f});
    if (flags_ & kDragOut)
        SetStyleBits(Style::kDragArea, true);
    SetStyleBits(Style::kDragUnit | Style::kDrawsItself, true);
    SetStyleBits(Style::kTransparentGroup, false);
    SetStateBits(State::kReceivesPointer, true);
    SetLookFlags(kBackground | kFrame);

    if (flags_ & kHorizontalBar) {
        horizontalBar_ = Qel::MakeCounted<ScrollBar>(ScrollBar::kHorizontal, kHorizontalBarStyle);
        if (horizontalBar_) {
            horizontalBar_->SetScrollOwner(this);
            horizontalBar_->valueEvent.Connect(this, &Tree::OnHorizontalScroll);
        }
    }
    if (flags_ & kVerticalBar) {
        verticalBar_ = Qel::MakeCounted<ScrollBar>(ScrollBar::kVertical, kVerticalBarStyle);
        if (verticalBar_) {
            verticalBar_->SetScrollOwner(this);
            verticalBar_->valueEvent.Connect(this, &Tree::OnVerticalScroll);
        }
    }
    if (horizontalBar_ && verticalBar_) {
        frame_ = Qel::MakeCounted<Div>(0u);
        if (frame_) {
            frame_->SetSizeSpec(0, {Unit::kFill, 0.0f});
            frame_->SetSizeSpec(1, {Unit::kFill, 0.0f});
            for (uint32_t side = 0; side < 4; ++side)
                frame_->SetPadding(side, 0.0f);
            InsertChild(kAppend, WindowPtr(frame_.Get()));
        }
        InsertChild(kAppend, WindowPtr(verticalBar_.Get()));
    }
    content_ = Qel::MakeCounted<Div>(0u);
    viewport_ = Qel::MakeCounted<Div>(0u);
    if (content_) {
        content_->SetSizeSpec(0, {Unit::kFit, 0.0f});
        content_->SetSizeSpec(1, {Unit::kFit, 0.0f});
        ZeroSpacing(content_.Get());
    }
    if (viewport_) {
        viewport_->SetSizeSpec(0, {Unit::kFill, 0.0f});
        viewport_->SetSizeSpec(1, {Unit::kFill, 0.0f});
        ZeroSpacing(viewport_.Get());
        if (content_)
            viewport_->InsertChild(kAppend, WindowPtr(content_.Get()));
    }
    const WindowPtr viewport(viewport_.Get());
    if (horizontalBar_ && verticalBar_) {
        if (frame_ && viewport) {
            viewport->SetStyleBits(Style::kRowBreak, true);
            frame_->InsertChild(kAppend, viewport);
            frame_->InsertChild(kAppend, WindowPtr(horizontalBar_.Get()));
        }
    } else if (horizontalBar_) {
        if (viewport) {
            viewport->SetStyleBits(Style::kRowBreak, true);
            InsertChild(kAppend, viewport);
        }
        InsertChild(kAppend, WindowPtr(horizontalBar_.Get()));
    } else if (verticalBar_) {
        if (viewport)
            InsertChild(kAppend, viewport);
        InsertChild(kAppend, WindowPtr(verticalBar_.Get()));
    } else if (viewport) {
        InsertChild(kAppend, viewport);
    }
}

Tree::~Tree()
{
    rows_.RemoveAll();
    verticalBar_.Reset();
    horizontalBar_.Reset();
    frame_.Reset();
    content_.Reset();
    viewport_.Reset();
}

const TypeTag* Tree::GetTypeId() const { return &kTypeTag; }
bool Tree::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || Div::IsKindOf(tag); }

float Tree::GetClientPadding(uint32_t side)
{
    float padding = GetPadding(side);
    if (side == 1 && verticalBar_)
        padding += verticalBar_->GetSize(0) + 2.0f * verticalBar_->GetSpacing(0);
    if (side == 2 && horizontalBar_)
        padding += horizontalBar_->GetSize(1) + 2.0f * horizontalBar_->GetSpacing(1);
    return padding;
}

IWindow* Tree::GetClientWindow() { return content_ ? static_cast<IWindow*>(content_.Get()) : this; }

// ---------------------------------------------------------------------------------------------
// 2. Events and default slots
// ---------------------------------------------------------------------------------------------

#define OSTREL_TREE_RAISE(Name, List, Slot, Type)                                                            \
    void Tree::Name(Type* e)                                                                                   \
    {                                                                                                          \
        const WindowPtr hold(this);                                                                            \
        if (!List.Fire(*this, e))                                                                              \
            Slot(e);                                                                                           \
    }
OSTREL_TREE_RAISE(RaiseElementAdded, elementAddedEvent, OnElementAdded, TreeElement)
OSTREL_TREE_RAISE(RaiseElementRemoved, elementRemovedEvent, OnElementRemoved, TreeElement)
OSTREL_TREE_RAISE(RaiseElementCopying, elementCopyingEvent, OnElementCopying, TreeElement)
OSTREL_TREE_RAISE(RaiseElementMoving, elementMovingEvent, OnElementMoving, TreeElement)
OSTREL_TREE_RAISE(RaiseElementCopied, elementCopiedEvent, OnElementCopied, TreeElement)
OSTREL_TREE_RAISE(RaiseElementMoved, elementMovedEvent, OnElementMoved, TreeElement)
OSTREL_TREE_RAISE(RaiseCurrentSet, currentSetEvent, OnCurrentElementSet, TreeElement)
OSTREL_TREE_RAISE(RaiseCurrentCleared, currentClearedEvent, OnCurrentElementCleared, TreeElement)
OSTREL_TREE_RAISE(RaiseSelected, elementSelectedEvent, OnElementSelected, TreeElement)
OSTREL_TREE_RAISE(RaiseDeselected, elementDeselectedEvent, OnElementDeselected, TreeElement)
OSTREL_TREE_RAISE(RaiseEntered, elementEnteredEvent, OnElementEntered, TreeElement)
OSTREL_TREE_RAISE(RaiseFolderToggled, folderToggledEvent, OnFolderToggled, TreeFolder)
#undef OSTREL_TREE_RAISE

void Tree::RaisePressed(TreeElement* e, uint32_t button)
{
    const WindowPtr hold(this);
    if (!elementPressedEvent.Fire(*this, e, button))
        OnElementPressed(e, button);
}

void Tree::RaiseDoubleClicked(TreeElement* e, uint32_t button)
{
    const WindowPtr hold(this);
    if (!elementDoubleClickedEvent.Fire(*this, e, button))
        OnElementDoubleClicked(e, button);
}

void Tree::RaiseScrolledHorizontally(float value)
{
    if (!scrolledHorizontallyEvent.Fire(*this, value))
        OnScrolledHorizontally(value);
}

void Tree::RaiseScrolledVertically(float offset)
{
    if (!scrolledVerticallyEvent.Fire(*this, offset))
        OnScrolledVertically(offset);
}

void Tree::OnElementAdded(TreeElement*) {}
void Tree::OnElementRemoved(TreeElement*) {}
void Tree::OnElementCopying(TreeElement*) {}
void Tree::OnElementMoving(TreeElement*) {}
void Tree::OnElementCopied(TreeElement*) {}
void Tree::OnElementMoved(TreeElement*) {}
void Tree::OnCurrentElementSet(TreeElement*) {}
void Tree::OnCurrentElementCleared(TreeElement*) {}
void Tree::OnElementSelected(TreeElement*) {}
void Tree::OnElementDeselected(TreeElement*) {}
void Tree::OnElementEntered(TreeElement*) {}
void Tree::OnFolderToggled(TreeFolder*) {}
void Tree::OnElementPressed(TreeElement*, uint32_t) {}
void Tree::OnElementDoubleClicked(TreeElement*, uint32_t) {}
bool Tree::AcceptsKind(uint64_t, uint64_t) { return true; }
bool Tree::AcceptsElement(TreeFolder*, TreeElement*) { return true; }
void Tree::OnScrolledHorizontally(float) {}
void Tree::OnScrolledVertically(float) {}

// ---------------------------------------------------------------------------------------------
// 3. Current element and selection
// ---------------------------------------------------------------------------------------------

void Tree::SetCurrent(TreeElement* element, bool silent)
{
    const WindowPtr hold(this);
    if (current_ && !silent)
        RaiseCurrentCleared(current_);
    current_ = element;
    if (!silent)
        RaiseCurrentSet(element);
}

void Tree::Select(TreeElement* element)
{
    SetCurrent(element, true);
    if (content_)
        SelectOnly(content_.Get(), element, true);
}

void Tree::SelectWithModifiers(TreeElement* element)
{
    ApplyShiftState(true);
    SetCurrent(element, true);
    if (IsMultiSelect() && anchor_ && current_)
        SelectRange(true);
}

void Tree::SelectOnly(IWindow* container, TreeElement* element, bool silent)
{
    SelectSubtree(container, element, false, silent);
}

void Tree::SetSubtreeSelected(IWindow* container, bool selected, bool silent)
{
    SelectSubtree(container, nullptr, selected, silent);
}

void Tree::SelectSubtree(IWindow* container, const TreeElement* only, bool selected, bool silent)
{
    if (!container)
        return;
    const WindowPtr hold(container);
    ChildArray::Iterator it, end;
    for (container->BeginChildren(it), container->EndChildren(end);
         it.IsAttached() && it != end && it.Index() < container->ChildCount(); ++it) {
        IWindow* child = container->ChildAt(it.Index());
        if (child == anchor_)
            anchor_ = nullptr;
        TreeElement* row = AsRow(child);
        if (!row)
            continue;
        const WindowPtr holdRow(row);
        row->SetSelected(only ? row == only : selected, silent);
        if (TreeFolder* folder = WindowCast<TreeFolder>(row))
            SelectSubtree(folder->GetContent(), only, selected, silent);
    }
}

void Tree::SelectRange(bool silent)
{
    if (!IsMultiSelect() || !current_)
        return;
    if (!anchor_) {
        anchor_ = current_;
        current_->SetSelected(true, silent);
        return;
    }
    if (anchor_ == current_)
        return;
    const WindowPtr hold(this);
    GetRows();
    bool inside = false;
    // By index: a listener may change the tree, and with it the rows.
    for (uint32_t i = 0; i < rows_.Count(); ++i) {
        TreeElement* row = rows_[i];
        if (row == anchor_ || row == current_) {
            row->SetSelected(true, silent);
            inside = !inside;
        } else {
            row->SetSelected(inside, silent);
        }
    }
}

void Tree::ApplyShiftState(bool silent)
{
    if (!IsMultiSelect())
        return;
    if (!ShiftDown()) {
        anchor_ = nullptr;
        SetSubtreeSelected(content_.Get(), false, silent);
    } else if (!anchor_ && current_) {
        SelectRange(silent);
    }
}

// ---------------------------------------------------------------------------------------------
// 4. Clicks and keys
// ---------------------------------------------------------------------------------------------

void Tree::OnElementClick(TreeElement* element, uint32_t button)
{
    if (!element || element->GetTree() != this || button > 1)
        return;
    const WindowPtr hold(this);
    const WindowPtr holdElement(element);
    if (button == 0) {
        const bool multi = IsMultiSelect();
        const bool shift = ShiftDown();
        if (multi) {
            if (!shift)
                anchor_ = nullptr;
            else if (!anchor_ && current_)
                SelectRange(false);
        }
        SetCurrent(element, false);
        if (multi) {
            if (shift && anchor_ && current_)
                SelectRange(false);
            else if (ControlDown())
                element->SetSelected(!element->IsSelected(), false);
            else
                SelectOnly(content_.Get(), element, false);
        }
    }
    RaisePressed(element, button);
}

void Tree::OnKeyInput(uint32_t key)
{
    const WindowPtr hold(this);
    const TreeElementPtr current(current_);
    TreeFolder* folder = WindowCast<TreeFolder>(current.Get());
    switch (key) {
    case Key::kEnter:
        if (current) {
            if (folder)
                folder->Toggle();
            RaiseEntered(current.Get());
        }
        break;
    case Key::kSpace:
        if (IsMultiSelect() && current)
            current->SetSelected(!current->IsSelected(), false);
        break;
    case Key::kPageUp:
    case Key::kPageDown:
        MoveCurrent(key == Key::kPageDown, true);
        break;
    case Key::kLeft:
        if (folder)
            folder->Collapse();
        break;
    case Key::kRight:
        if (folder)
            folder->Expand();
        break;
    case Key::kUp:
    case Key::kDown:
        MoveCurrent(key == Key::kDown, false);
        break;
    case Key::kDelete:
        if (flags_ & kDeleteKey)
            Erase();
        break;
    default:
        break;
    }
}

void Tree::OnTextInput(Windows::Text text)
{
    const WindowPtr hold(this);
    for (uint32_t i = 0; i < text.Length(); ++i) {
        const char16_t c = text.Text()[i];
        if (c == Char::kCopy && (flags_ & kCopyKey))
            Copy();
        else if (c == Char::kPaste && (flags_ & kPasteKey))
            Paste();
        else if (c == Char::kCut && (flags_ & kCutKey))
            Cut();
    }
}

void Tree::MoveCurrent(bool forward, bool byPage)
{
    const WindowPtr hold(this);
    ApplyShiftState(false);
    const uint32_t i = IndexOfCurrent();
    const uint32_t t = StepIndex(i, forward, byPage);
    if (t == i || t == kNoRow || t >= rows_.Count())
        return;
    currentRowHint_ = t;
    SetCurrent(rows_[t], false);
    if (IsMultiSelect() && anchor_ && current_)
        SelectRange(false);
    EnsureCurrentVisible();
}

uint32_t Tree::IndexOfCurrent()
{
    if (!current_)
        return kNoRow;
    GetRows();
    // Keyboard steps ask again for the row they just moved to: look there first. An element has
    // one row, so the hint, when it holds, is the answer the search would give.
    if (currentRowHint_ < rows_.Count() && rows_[currentRowHint_] == current_)
        return currentRowHint_;
    for (uint32_t i = 0; i < rows_.Count(); ++i) {
        if (rows_[i] == current_) {
            currentRowHint_ = i;
            return i;
        }
    }
    return kNoRow;
}

uint32_t Tree::StepIndex(uint32_t index, bool forward, bool byPage)
{
    uint32_t step = 1;
    if (byPage) {
        const uint32_t v = viewport_ ? static_cast<uint32_t>(viewport_->GetSize(1) / kRowStep + 0.5f) : 1u;
        step = std::max(1u, v >> 1);
    }
    const uint32_t n = GetRows().Count();
    if (n == 0)
        return kNoRow;
    if (forward)
        return index < n ? std::min(index + step, n - 1) : 0u;
    return index < n && index > step ? index - step : 0u;
}

// ---------------------------------------------------------------------------------------------
// 5. Rows and lookup
// ---------------------------------------------------------------------------------------------

void Tree::CollectRows(IWindow* container, IWindow* excluded)
{
    if (!container)
        return;
    for (uint32_t i = 0; i < container->ChildCount(); ++i) {
        IWindow* child = container->ChildAt(i);
        if (child == excluded)
            continue;
        if (TreeFolder* folder = WindowCast<TreeFolder>(child)) {
            rows_.PushBack(folder);
            if (folder->IsExpanded())
                CollectRows(folder->GetContent(), excluded);
        } else if (TreeItem* item = WindowCast<TreeItem>(child)) {
            rows_.PushBack(item);
        }
    }
}

void Tree::RebuildRowsIfStale()
{
    if (!(pending_ & kRowsStale))
        return;
    pending_ &= ~kRowsStale;
    rows_.RemoveAll();
    CollectRows(content_.Get(), nullptr);
}

const Qel::Array<TreeElement*>& Tree::GetRows()
{
    RebuildRowsIfStale();
    return rows_;
}

void Tree::UpdateHoveredElement()
{
    GetRows();
    hovered_ = nullptr;
    for (uint32_t i = 0; i < rows_.Count() && !hovered_; ++i)
        if (rows_[i]->IsRowHovered())
            hovered_ = rows_[i];
}

void Tree::NotifyFolderToggled(TreeFolder* folder)
{
    pending_ |= kRowsStale;
    RaiseFolderToggled(folder);
}

namespace {

// Depth-first through the content of folders; found is set when a window with the key was met,
// which ends the search whether or not it is an element.
TreeElement* FindByKey(IWindow* container, const BindKey& key, bool& found)
{
    if (!container)
        return nullptr;
    for (uint32_t i = 0; i < container->ChildCount() && !found; ++i) {
        IWindow* child = container->ChildAt(i);
        if (child->bindKey == key) {
            found = true;
            return WindowCast<TreeElement>(child);
        }
        if (TreeFolder* folder = WindowCast<TreeFolder>(child)) {
            TreeElement* e = FindByKey(folder->GetContent(), key, found);
            if (found)
                return e;
        }
    }
    return nullptr;
}

} // namespace

TreeElement* Tree::FindElementByKey(const BindKey& key)
{
    bool found = false;
    return FindByKey(GetClientWindow(), key, found);
}

TreeElement* Tree::GetElementAtRow(IWindow* window, uint32_t& n)
{
    IWindow* client = window ? window->GetClientWindow() : nullptr;
    if (!client)
        return nullptr;
    for (uint32_t i = 0; i < client->ChildCount(); ++i) {
        IWindow* child = client->ChildAt(i);
        if (n == 0)
            return WindowCast<TreeElement>(child);
        --n;
        TreeFolder* folder = WindowCast<TreeFolder>(child);
        if (folder && !folder->IsExpanded())
            continue;
        if (TreeElement* found = GetElementAtRow(child, n))
            return found;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// 6. Element arrival and departure, Erase
// ---------------------------------------------------------------------------------------------

void Tree::OnAttached()
{
    Div::OnAttached();
    if (current_)
        pending_ |= kRevealCurrent;
    UpdateScrollBars();
}

void Tree::OnChildAdded(IWindow*) { pending_ |= kRowsStale; }

bool Tree::ForgetPointersInside(IWindow* leaving)
{
    if (hovered_ && hovered_->IsWithin(leaving))
        hovered_ = nullptr;
    if (anchor_ && anchor_->IsWithin(leaving))
        anchor_ = nullptr;
    return current_ && current_->IsWithin(leaving);
}

void Tree::OnChildRemoved(IWindow* window)
{
    TreeElement* element = WindowCast<TreeElement>(window);
    if (!element)
        return;
    const WindowPtr hold(this);
    const WindowPtr holdElement(element);
    // Pointers into a leaving folder go with it: its elements are destroyed with it.
    const bool currentLeaves = ForgetPointersInside(element);
    element->SetOwnStateBits(State::kOwnHighlighted | State::kOwnGhosted, false);
    element->SetSelected(false, false);
    uint32_t index = kNoRow;
    if (currentLeaves && current_) {
        // The row that takes the leaver's place: the leaving folder's own row when the current
        // element lay inside it.
        index = IndexOfCurrent();
        if (current_ != element) {
            GetRows();
            for (uint32_t i = 0; i < rows_.Count(); ++i)
                if (rows_[i] == element)
                    index = i;
        }
        TreeElement* old = current_;
        RaiseCurrentCleared(old);
        if (current_ == old)
            current_ = nullptr;
    }
    RaiseElementRemoved(element);
    ForgetPointersInside(element);
    if (current_ && current_->IsWithin(element))
        current_ = nullptr;
    pending_ &= ~kRowsStale;
    rows_.RemoveAll();
    CollectRows(content_.Get(), element);
    if (index != kNoRow && rows_.Count() != 0 && !current_)
        SetCurrent(rows_[std::min(index, rows_.Count() - 1)], false);
    EnsureCurrentVisible();
}

void Tree::Erase()
{
    if (content_)
        RemoveSelected(content_.Get(), current_);
}

namespace {

// The set an erase removes: selected elements and the current one; the content of other
// folders is searched, that of members goes with them.
void CollectErased(IWindow* container, TreeElement* current, Qel::Array<TreeElementPtr>& out)
{
    if (!container)
        return;
    for (uint32_t i = 0; i < container->ChildCount(); ++i) {
        TreeElement* e = WindowCast<TreeElement>(container->ChildAt(i));
        if (!e)
            continue;
        if (e->IsSelected() || e == current)
            out.PushBack(TreeElementPtr(e));
        else if (TreeFolder* folder = WindowCast<TreeFolder>(e))
            CollectErased(folder->GetContent(), current, out);
    }
}

} // namespace

void Tree::RemoveSelected(IWindow* container, TreeElement* current)
{
    // The set is fixed before anything leaves: a removal makes another row current, and that
    // row must not be erased with it.
    const WindowPtr hold(this);
    Qel::Array<TreeElementPtr> erased;
    CollectErased(container, current, erased);
    for (uint32_t i = 0; i < erased.Count(); ++i) {
        TreeElement* e = erased[i].Get();
        if (e->GetParent() && e->IsWithin(content_.Get()))
            e->RemoveFromParent();
    }
}

// ---------------------------------------------------------------------------------------------
// 7. Scrolling
// ---------------------------------------------------------------------------------------------

void Tree::UpdateScrollBars()
{
    if (!viewport_ || !content_)
        return;
    if (horizontalBar_) {
        ScrollBar::Range range;
        range.mask = ScrollBar::Range::kMinimum | ScrollBar::Range::kMaximum | ScrollBar::Range::kPage |
                     ScrollBar::Range::kStep;
        const float viewportWidth = viewport_->GetSize(0);
        range.minimum = 0.0f;
        range.maximum = std::max(content_->GetSize(0), viewportWidth);
        range.page = viewportWidth;
        range.step = viewportWidth * kHorizontalStepShare;
        horizontalBar_->SetRange(range);
    }
    if (verticalBar_) {
        ScrollBar::Range range;
        range.mask = ScrollBar::Range::kMinimum | ScrollBar::Range::kMaximum | ScrollBar::Range::kPage |
                     ScrollBar::Range::kStep;
        const float viewportHeight = viewport_->GetSize(1);
        range.minimum = 0.0f;
        range.maximum = std::max(content_->GetSize(1), viewportHeight);
        range.page = viewportHeight;
        range.step = kRowStep;
        verticalBar_->SetRange(range);
    }
}

void Tree::PlaceContentVertically(float offset)
{
    content_->SetPositionSpec(1, {Unit::kFromContentStart, viewport_->GetSize(1) - content_->GetSize(1) + offset});
}

bool Tree::OnHorizontalScroll(IWindow*, float value)
{
    if (content_)
        content_->SetPositionSpec(0, {Unit::kFromContentStart, -value});
    RaiseScrolledHorizontally(value);
    return false;
}

bool Tree::OnVerticalScroll(IWindow*, float value)
{
    if (content_ && viewport_)
        PlaceContentVertically(value);
    RaiseScrolledVertically(value);
    return false;
}

namespace {

ScrollBar::Range OwnScrollRange(Div* viewport, Div* content)
{
    ScrollBar::Range range;
    range.minimum = 0.0f;
    range.page = viewport->GetSize(1);
    range.maximum = std::max(range.page, content->GetSize(1));
    range.step = Tree::kRowStep;
    return range;
}

} // namespace

bool Tree::ScrollTo(float offset)
{
    if (!content_ || !viewport_)
        return false;
    offset_ = ScrollBar::Snap(OwnScrollRange(viewport_.Get(), content_.Get()), offset, 0.0f);
    PlaceContentVertically(offset_);
    RaiseScrolledVertically(offset_);
    return true;
}

void Tree::ScrollByWheel(bool down)
{
    if (!content_ || !viewport_)
        return;
    const float v = ScrollBar::Snap(OwnScrollRange(viewport_.Get(), content_.Get()), offset_, down ? kWheelStep : -kWheelStep);
    if (v == offset_)
        return;
    offset_ = v;
    PlaceContentVertically(offset_);
}

float Tree::GetScrollOffset()
{
    if (verticalBar_)
        return verticalBar_->GetValue();
    return (flags_ & kOwnScroll) ? offset_ : 0.0f;
}

void Tree::EnsureCurrentVisible()
{
    if (!current_ || !content_ || !viewport_)
        return;
    const WindowPtr hold(this);
    const TreeElementPtr current(current_);
    if (!(flags_ & kKeepHorizontal) && horizontalBar_) {
        const float cx = current->GetPosition(0) - content_->GetPosition(0);
        const float r = cx + current->GetSize(0);
        const float width = viewport_->GetSize(0);
        if (r > width && r - width > horizontalBar_->GetValue())
            horizontalBar_->SetValue(r - width);
        if (horizontalBar_->GetValue() > cx)
            horizontalBar_->SetValue(cx);
    }
    if (flags_ & kKeepVertical)
        return;
    const float y = current->GetPosition(1), h = current->GetSize(1);
    const float top = content_->GetPosition(1) + content_->GetSize(1);
    const float d1 = top - (y + h);
    const float d2 = top - y;
    const float height = viewport_->GetSize(1);
    // An open folder taller than the viewport would end up showing the end of its content with
    // its own row scrolled away; the row, the keyboard cursor, wins over the content then.
    float rowY = 0.0f, rowHeight = 0.0f;
    current->GetRowExtent(rowY, rowHeight);
    const bool ownRow = rowHeight < h;
    const float rowTop = top - (rowY + rowHeight);
    if (verticalBar_) {
        if (verticalBar_->GetValue() > d1)
            verticalBar_->SetValue(d1);
        if (d2 > height && d2 - height > verticalBar_->GetValue())
            verticalBar_->SetValue(d2 - height);
        if (ownRow && verticalBar_->GetValue() > rowTop)
            verticalBar_->SetValue(rowTop);
    } else if (flags_ & kOwnScroll) {
        if (offset_ > d1)
            ScrollTo(d1);
        if (d2 > height && d2 - height > offset_)
            ScrollTo(d2 - height);
        if (ownRow && offset_ > rowTop)
            ScrollTo(rowTop);
    }
}

void Tree::AutoScroll(uint32_t direction)
{
    ScrollBar* bar = direction < 2 ? horizontalBar_.Get() : verticalBar_.Get();
    if (!bar)
        return;
    const ScrollBar::Range& r = bar->GetRange();
    const float delta = (direction == 0 || direction == 3) ? -r.step : r.step;
    const float v = std::max(r.minimum, std::min(bar->GetValue() + delta, r.maximum - r.page));
    if (v == bar->GetValue())
        return;
    ScrollBar::Range value;
    value.mask = ScrollBar::Range::kValue;
    value.value = v;
    bar->SetRange(value);
}

// ---------------------------------------------------------------------------------------------
// 8. Frame steps
// ---------------------------------------------------------------------------------------------

void Tree::OnLayout()
{
    UpdateScrollBars();
    if (verticalBar_)
        OnVerticalScroll(verticalBar_.Get(), verticalBar_->GetValue());
    else if ((flags_ & kOwnScroll) && content_ && viewport_)
        ScrollTo(offset_);
}

void Tree::OnPostUpdate()
{
    const WindowPtr hold(this);
    const InputSample& in = GetFrameState().input;
    if (!verticalBar_ && (flags_ & kOwnScroll) && HasState(State::kHoverPath) && in.wheel != 0)
        ScrollByWheel(in.wheel < 0);
    if (pending_ & kRevealCurrent) {
        pending_ &= ~kRevealCurrent;
        EnsureCurrentVisible();
    }
    RootWindow* root = GetRoot();
    if (!root || !root->dragSource || !HasState(State::kHoverPath) || !viewport_)
        return;
    const float px = root->pointer[0], py = root->pointer[1];
    const float x = viewport_->GetPosition(0), y = viewport_->GetPosition(1);
    const float w = viewport_->GetSize(0), h = viewport_->GetSize(1);
    if (x <= px && px <= x + w) {
        if (px <= x + kAutoScrollBand)
            AutoScroll(0);
        else if (px >= x + w - kAutoScrollBand)
            AutoScroll(1);
    }
    if (y <= py && py <= y + h) {
        if (py <= y + kAutoScrollBand)
            AutoScroll(2);
        else if (py >= y + h - kAutoScrollBand)
            AutoScroll(3);
    }
}

} // namespace Zorbel::Windows::Controls
