#include "windows/timeline/FrameList.h"

#include "framework/app/FrameSeams.h"
#include "framework/app/FrameTimer.h"
#include "framework/widgets/RootWindow.h"
#include "framework/widgets/ScrollBar.h"
#include "windows/timeline/LayerList.h"
#include "windows/timeline/PropertyList.h"

#include <algorithm>

// Contents:
//   1. Rows
//   2. Construction and binding
//   3. Following the composite
//   4. Geometry and hit testing
//   5. The frame step: hover, auto-scroll, scrubbing
//   6. Clicks and selection
//   7. Expansion and scrolling shared with the other lists

namespace Ostrel::Windows {

using Ostrel::Projects::CompositePtr;
using Ostrel::Projects::IComposite;
using Ostrel::Projects::ILayer;
using Ostrel::Projects::LayerPtr;
using Ostrel::Projects::Project;
using Zorbel::Windows::AnyValue;
using Zorbel::Windows::BindKey;
using Zorbel::Windows::IWindow;
using Zorbel::Windows::TypeTag;
using Zorbel::Windows::WindowCast;
using Zorbel::Windows::WindowPtr;
using Zorbel::Windows::Controls::ScrollBar;
using Zorbel::Windows::Controls::Tree;
using Zorbel::Windows::Controls::TreeElement;
using Zorbel::Windows::Controls::TreeFolder;
namespace State = Zorbel::Windows::State;
namespace Style = Zorbel::Windows::Style;
namespace Unit = Zorbel::Windows::Unit;

namespace {

constexpr uint32_t kAppend = 0xFFFFFFFFu;
// Both scroll bars, multi-selection, shallow copies and a kept horizontal offset; no keys of
// its own.
constexpr uint32_t kTreeFlags = 0xC07;
constexpr uint32_t kRowKey = TimelineWindow::LayerList::kRowKey;
constexpr uint32_t kListMoveMark = 1u << 31;

// Auto-scroll bands, as shares of the grid's width and height, and the steps they take.
constexpr float kFastBand = 0.1f;
constexpr float kSlowBand = 0.2f;
constexpr float kFastStep = 2.0f * TimelineWindow::FrameList::kCellWidth;
constexpr float kSlowStep = TimelineWindow::FrameList::kCellWidth;
constexpr float kVerticalBand = 0.2f;

ILayer* KeyLayer(const IWindow* row) { return TimelineWindow::LayerList::RowLayer(row); }

bool ShiftDown()
{
    const Zorbel::InputSample& in = Zorbel::GetFrameState().input;
    return in.IsKeyDown(Zorbel::Keys::kLeftShift) || in.IsKeyDown(Zorbel::Keys::kRightShift);
}

bool ControlDown()
{
    const Zorbel::InputSample& in = Zorbel::GetFrameState().input;
    return in.IsKeyDown(Zorbel::Keys::kLeftControl) || in.IsKeyDown(Zorbel::Keys::kRightControl);
}

// Sets a bar's value clamped to its range; the bar fires its change event when the value moves.
void SetBarValue(ScrollBar* bar, float value)
{
    const ScrollBar::Range& r = bar->GetRange();
    const float v = std::max(r.minimum, std::min(value, r.maximum - r.page));
    if (v != bar->GetValue())
        bar->SetValue(v);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// 1. Rows
// ---------------------------------------------------------------------------------------------

const TypeTag TimelineWindow::FrameListRow::kTypeTag = {&TreeFolder::kTypeTag};

TimelineWindow::FrameListRow::FrameListRow() : TreeFolder(kPlain)
{
    // The grid's content takes the pointer, so that a cell is hit wherever it lies.
    if (Zorbel::Windows::Controls::Div* header = GetHeader()) {
        header->SetStateBits(State::kReceivesPointer, false);
        header->SetSizeSpec(1, {Unit::kTextLinesWithGap, 1.0f});
    }
    SetStyleBits(Style::kVisible | Style::kFocusable, false);
}

TimelineWindow::FrameListRow::~FrameListRow() { Unbind(); }

const TypeTag* TimelineWindow::FrameListRow::GetTypeId() const { return &kTypeTag; }

bool TimelineWindow::FrameListRow::IsKindOf(const TypeTag* tag) const
{
    return tag == &kTypeTag || TreeFolder::IsKindOf(tag);
}

void TimelineWindow::FrameListRow::SetLayer(const LayerPtr& layer)
{
    Unbind();
    if (!layer)
        return;
    layer_ = layer;
    bindKey = BindKey(kRowKey);
    bindKey.SetValue(AnyValue::_IntPtr<ILayer>(layer.Get()));
    kind = LayerList::KindOf(layer->GetTypeId());
    layer->SetFrameListLink(this);
}

void TimelineWindow::FrameListRow::Unbind()
{
    if (!layer_)
        return;
    if (layer_->GetFrameListLink() == this)
        layer_->SetFrameListLink(nullptr);
    layer_.Reset();
    ClearBindKey();
    kind = 0;
}

void TimelineWindow::FrameListRow::SelectOnlyFrame(int32_t frame)
{
    selectedFrames_.RemoveAll();
    selectedFrames_.PushBack(frame);
}

void TimelineWindow::FrameListRow::ToggleFrame(int32_t frame)
{
    uint32_t at = 0;
    while (at < selectedFrames_.Count() && selectedFrames_[at] < frame)
        ++at;
    if (at < selectedFrames_.Count() && selectedFrames_[at] == frame)
        selectedFrames_.Erase(at);
    else
        selectedFrames_.Insert(at, frame);
}

void TimelineWindow::FrameListRow::SelectRange(int32_t first, int32_t last)
{
    selectedFrames_.RemoveAll();
    for (int64_t f = first; f <= last; ++f)
        selectedFrames_.PushBack(int32_t(f));
}

// ---------------------------------------------------------------------------------------------
// 2. Construction and binding
// ---------------------------------------------------------------------------------------------

const TypeTag TimelineWindow::FrameList::kTypeTag = {&Tree::kTypeTag};

TimelineWindow::FrameList::FrameList(TimelineWindow* owner, const Qel::IntrusivePtr<Project>& project)
    : Tree(kTreeFlags), owner_(owner)
{
    if (Zorbel::Windows::Controls::Div* content = GetContent()) {
        content->SetStateBits(State::kReceivesPointer, true);
        content->events.buttonPressed.Connect(this, &FrameList::OnCellClick);
    }
    SetProject(project);
}

TimelineWindow::FrameList::~FrameList()
{
    SetProject(Qel::IntrusivePtr<Project>());
}

const TypeTag* TimelineWindow::FrameList::GetTypeId() const { return &kTypeTag; }

bool TimelineWindow::FrameList::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || Tree::IsKindOf(tag); }

TimelineWindow::LayerList* TimelineWindow::FrameList::GetLayerList() const
{
    return owner_ ? owner_->GetLayerList() : nullptr;
}

void TimelineWindow::FrameList::SetProject(const Qel::IntrusivePtr<Project>& project)
{
    Unbind();
    // A popup left without a choice still names the layer it was opened on: once the list lets
    // go of its project (its window closes, while the clipboard may still hold the list), that
    // layer, and with it the project's composite, must not stay alive through it.
    ReleasePopup();
    if (project_)
        project_->OnCurrentCompositeChanged.DisconnectObject(this);
    project_ = project;
    if (!project_)
        return;
    project_->OnCurrentCompositeChanged.Connect(this, &FrameList::OnCurrentCompositeChanged);
    SetComposite(project_->GetActiveComposite());
}

void TimelineWindow::FrameList::Unbind()
{
    if (Zorbel::Windows::Controls::Div* content = GetContent()) {
        // Rows go with their content; a popup sits beside it.
        for (uint32_t i = content->ChildCount(); i-- > 0;)
            if (FrameListRow* row = WindowCast<FrameListRow>(content->ChildAt(i)))
                row->RemoveFromParent();
    }
    if (composite_) {
        composite_->OnLayerAdded.DisconnectObject(this);
        composite_->OnLayerRemoved.DisconnectObject(this);
        composite_->OnLayerMoved.DisconnectObject(this);
        composite_.Reset();
    }
    mode_ = Mode::kNothing;
    anchorFrame_ = kNone;
}

void TimelineWindow::FrameList::SetComposite(const CompositePtr& composite)
{
    Unbind();
    composite_ = composite;
    if (!composite_)
        return;
    composite_->OnLayerAdded.Connect(this, &FrameList::OnLayerAdded);
    composite_->OnLayerRemoved.Connect(this, &FrameList::OnLayerRemoved);
    composite_->OnLayerMoved.Connect(this, &FrameList::OnLayerMoved);
    TimelineWindow::LayerList::CreateRowsParentsFirst(
        *composite_, [this](const ILayer* parent) { return FindRow(parent) != nullptr; },
        [this](const LayerPtr& layer) { return CreateRow(layer) != nullptr; });
}

TimelineWindow::FrameListRow* TimelineWindow::FrameList::FindRow(const ILayer* layer)
{
    if (!layer)
        return nullptr;
    FrameListRow* row = WindowCast<FrameListRow>(layer->GetFrameListLink());
    if (row && row->GetLayer() == layer)
        return row;
    return WindowCast<FrameListRow>(FindElementByKey(TimelineWindow::LayerList::RowKey(layer)));
}

TimelineWindow::FrameListRow* TimelineWindow::FrameList::CreateRow(const LayerPtr& layer)
{
    const Qel::IntrusivePtr<FrameListRow, Qel::Threading::UnsafePolicy> row = Qel::MakeCounted<FrameListRow>();
    if (!row)
        return nullptr;
    row->SetLayer(layer);
    if (!PlaceRow(row.Get(), layer.Get())) {
        row->Unbind();
        return nullptr;
    }
    return row.Get();
}

bool TimelineWindow::FrameList::PlaceRow(FrameListRow* row, ILayer* layer)
{
    IWindow* container = GetContent();
    if (ILayer* parent = layer->GetParent()) {
        FrameListRow* parentRow = FindRow(parent);
        container = parentRow ? parentRow->GetContent() : nullptr;
    }
    if (!container || !composite_)
        return false;
    return container->InsertChild(TimelineWindow::LayerList::RowPlace(*composite_, *container, row, layer), WindowPtr(row));
}

// ---------------------------------------------------------------------------------------------
// 3. Following the composite
// ---------------------------------------------------------------------------------------------

void TimelineWindow::FrameList::OnCurrentCompositeChanged(Project&, const CompositePtr& composite, const void*)
{
    SetComposite(composite);
}

void TimelineWindow::FrameList::OnLayerAdded(IComposite&, const LayerPtr& layer, const void* sender)
{
    if (sender == this || !layer)
        return;
    CreateRow(layer);
}

void TimelineWindow::FrameList::OnLayerRemoved(IComposite&, const LayerPtr& layer, const void* sender)
{
    if (sender == this || !layer)
        return;
    if (FrameListRow* row = FindRow(layer.Get())) {
        const WindowPtr hold(row);
        row->Unbind();
        row->RemoveFromParent();
    }
}

void TimelineWindow::FrameList::OnLayerMoved(IComposite&, const LayerPtr& layer, const void* sender)
{
    if (sender == this || !layer)
        return;
    FrameListRow* row = FindRow(layer.Get());
    if (!row)
        return;
    const WindowPtr hold(row);
    row->bindKey.key = kRowKey | kListMoveMark;
    row->RemoveFromParent();
    const bool placed = PlaceRow(row, layer.Get());
    row->bindKey.key = kRowKey;
    if (!placed)
        row->Unbind();
}

// ---------------------------------------------------------------------------------------------
// 4. Geometry and hit testing
// ---------------------------------------------------------------------------------------------

void TimelineWindow::FrameList::OnLayout()
{
    ArrangeRows();
    Tree::OnLayout();
}

void TimelineWindow::FrameList::ArrangeRows()
{
    Zorbel::Windows::Controls::Div* viewport = GetViewport();
    if (!GetRoot() || !composite_ || !viewport || !GetContent())
        return;
    const float visible = viewport->GetSize(0);
    const float frames = float(std::max<int32_t>(composite_->GetFrameCount(), 0)) * kCellWidth;
    // The grid always reaches one visible width beyond its last frame.
    const float width = std::max(frames, visible) + visible;
    const float bottom = viewport->GetPosition(1);
    ArrangeRowTree(GetContent(), width, bottom + viewport->GetSize(1), bottom, true);
}

void TimelineWindow::FrameList::ArrangeRowTree(IWindow* container, float width, float top, float bottom, bool shown)
{
    for (uint32_t i = 0; i < container->ChildCount(); ++i) {
        FrameListRow* row = WindowCast<FrameListRow>(container->ChildAt(i));
        if (!row)
            continue;
        Zorbel::Windows::Controls::Div* header = row->GetHeader();
        if (header)
            header->SetSizeSpec(0, {Unit::kAbsolute, width});
        bool show = shown;
        if (show && header) {
            const float y = header->GetPosition(1);
            show = y + header->GetSize(1) >= bottom && y <= top;
        }
        if (row->HasStyle(Style::kVisible) != show) {
            row->SetVisible(show);
            row->SetStyleBits(Style::kFocusable, show);
        }
        ArrangeRowTree(row->GetContent(), width, top, bottom, shown && row->IsExpanded());
    }
}

float TimelineWindow::FrameList::GetHorizontalOffset() const
{
    const ScrollBar* bar = GetHorizontalBar();
    return (bar ? bar->GetValue() : 0.0f) + overflowOffset_;
}

TimelineWindow::FrameList::Cell TimelineWindow::FrameList::HitTest(float x, float y)
{
    Cell cell;
    Zorbel::Windows::Controls::Div* viewport = GetViewport();
    if (!viewport)
        return cell;
    const float left = viewport->GetPosition(0);
    const float top = viewport->GetPosition(1) + viewport->GetSize(1);
    const float frame = (x - left + GetHorizontalOffset()) / kCellWidth;
    const float row = (top + GetScrollOffset() - y) / kRowHeight;
    cell.frame = frame < 0.0f ? kNone : uint32_t(frame);
    cell.row = row < 0.0f ? kNone : uint32_t(row);
    return cell;
}

// ---------------------------------------------------------------------------------------------
// 5. The frame step
// ---------------------------------------------------------------------------------------------

void TimelineWindow::FrameList::OnUpdate()
{
    const WindowPtr hold(this);
    Tree::OnUpdate();
    Zorbel::Windows::RootWindow* root = GetRoot();
    hoverCell_ = Cell();
    // The delay runs from the press: a button let go anywhere starts it again.
    const Zorbel::InputSample& in = Zorbel::GetFrameState().input;
    if (!(in.buttons & 1u))
        autoScrollTimer_ = 0;
    if (!root || !GetContent() || root->hover != GetContent())
        return;
    hoverCell_ = HitTest(root->pointer[0], root->pointer[1]);
    if (!hoverCell_.IsValid()) {
        hoverCell_ = Cell();
        return;
    }
    if (!(in.buttons & 1u))
        return;
    autoScrollTimer_ = std::min(kScrollDelayMs, autoScrollTimer_ + Zorbel::FrameTimer::GetFrameDelta());
    if (autoScrollTimer_ >= kScrollDelayMs) {
        AutoScrollStep(root->pointer[0], root->pointer[1]);
        hoverCell_ = HitTest(root->pointer[0], root->pointer[1]);
        if (!hoverCell_.IsValid()) {
            hoverCell_ = Cell();
            return;
        }
    }
    uint32_t n = hoverCell_.row;
    ILayer* layer = KeyLayer(GetElementAtRow(this, n));
    if (layer && ShiftDown())
        ExtendSelection(layer, hoverCell_.frame);
    // Scrubbing: a selection of the shown frame, not an edit.
    if (const CompositePtr composite = composite_) {
        composite->SetCurrentFrame(int32_t(std::min<uint32_t>(hoverCell_.frame, INT32_MAX)));
        composite->OnCurrentFrameChanged.Fire(*composite, composite->GetCurrentFrame(), this);
    }
}

void TimelineWindow::FrameList::AutoScrollStep(float px, float py)
{
    Zorbel::Windows::Controls::Div* viewport = GetViewport();
    if (!viewport)
        return;
    const float rx = px - viewport->GetPosition(0), ry = py - viewport->GetPosition(1);
    const float w = viewport->GetSize(0), h = viewport->GetSize(1);
    const float current = GetHorizontalOffset();
    float request = current;
    if (rx < kFastBand * w)
        request = std::max(0.0f, request - kFastStep);
    else if (rx < kSlowBand * w)
        request = std::max(0.0f, request - kSlowStep);
    else if (rx > (1.0f - kFastBand) * w)
        request += kFastStep;
    else if (rx > (1.0f - kSlowBand) * w)
        request += kSlowStep;
    if (request != current) {
        ScrollBar* bar = GetHorizontalBar();
        if (bar)
            SetBarValue(bar, request);
        const float value = bar ? bar->GetValue() : 0.0f;
        // Beyond the bar's range the grid scrolls on by the overflow.
        overflowOffset_ = value == request ? 0.0f : request - value;
        ArrangeRows();
        autoScrollTimer_ = kScrollRepeatTimer;
    }
    if (ry < kVerticalBand * h || ry > (1.0f - kVerticalBand) * h) {
        const float offset = GetScrollOffset() + (ry < kVerticalBand * h ? kRowHeight : -kRowHeight);
        if (ScrollBar* bar = GetVerticalBar())
            SetBarValue(bar, offset);
        else if (GetFlags() & kOwnScroll)
            ScrollTo(offset);
        autoScrollTimer_ = kScrollRepeatTimer;
    }
}

// ---------------------------------------------------------------------------------------------
// 6. Clicks and selection
// ---------------------------------------------------------------------------------------------

bool TimelineWindow::FrameList::OnCellClick(IWindow* content, uint32_t button)
{
    if (button > 1 || !hoverCell_.IsValid())
        return false;
    const WindowPtr hold(this);
    uint32_t n = hoverCell_.row;
    ILayer* layer = KeyLayer(GetElementAtRow(this, n));
    if (!layer)
        return false;
    const LayerPtr holdLayer(layer);
    if (button == 1) {
        // The press is taken here, so the activation that the content's own handling would give
        // comes first: a popup in an inactive window closes at once.
        if (content)
            content->IWindow::OnButtonPressed(button);
        const Zorbel::Windows::Controls::PopupListPtr popup = ShowPopup();
        if (popup)
            InsertChild(kAppend, WindowPtr(popup.Get()));
        return true;
    }
    if (LayerList* layers = GetLayerList())
        layers->SelectRowForLayer(layer);
    if (ShiftDown())
        ExtendSelection(layer, hoverCell_.frame);
    else if (!ControlDown())
        SelectCell(layer, hoverCell_.frame);
    else
        ToggleCell(layer, hoverCell_.frame);
    return false;
}

namespace {

void ClearRowSelections(IWindow* container)
{
    for (uint32_t i = 0; container && i < container->ChildCount(); ++i)
        if (TimelineWindow::FrameListRow* row = WindowCast<TimelineWindow::FrameListRow>(container->ChildAt(i))) {
            row->ClearFrames();
            ClearRowSelections(row->GetContent());
        }
}

// Every row, nested ones included: selected rows take the range, the others none.
void ApplyRange(IWindow* container, int32_t first, int32_t last)
{
    for (uint32_t i = 0; container && i < container->ChildCount(); ++i)
        if (TimelineWindow::FrameListRow* row = WindowCast<TimelineWindow::FrameListRow>(container->ChildAt(i))) {
            if (row->IsSelected() && row->GetLayer())
                row->SelectRange(first, last);
            else
                row->ClearFrames();
            ApplyRange(row->GetContent(), first, last);
        }
}

} // namespace

void TimelineWindow::FrameList::ClearSelection()
{
    mode_ = Mode::kNothing;
    anchorFrame_ = kNone;
    SetAnchor(nullptr);
    SetSubtreeSelected(GetContent(), false, true);
    ClearRowSelections(GetContent());
}

void TimelineWindow::FrameList::SelectCell(ILayer* layer, uint32_t frame)
{
    ClearSelection();
    mode_ = Mode::kCells;
    FrameListRow* row = FindRow(layer);
    if (!row)
        return;
    anchorFrame_ = frame;
    SetCurrent(row, true);
    SelectOnly(GetContent(), row, true);
    // The clicked row is the fixed end of a later Shift range, so that a Shift click on another
    // row selects the rectangle between the two clicks.
    SetAnchor(row);
    row->SelectOnlyFrame(int32_t(std::min<uint32_t>(frame, INT32_MAX)));
}

void TimelineWindow::FrameList::ToggleCell(ILayer* layer, uint32_t frame)
{
    if (mode_ != Mode::kCells) {
        ClearSelection();
        mode_ = Mode::kCells;
        SelectCell(layer, frame);
        return;
    }
    FrameListRow* row = FindRow(layer);
    if (!row)
        return;
    anchorFrame_ = frame;
    SetAnchor(row);
    row->ToggleFrame(int32_t(std::min<uint32_t>(frame, INT32_MAX)));
}

void TimelineWindow::FrameList::ExtendSelection(ILayer* layer, uint32_t frame)
{
    if (mode_ != Mode::kCells) {
        ClearSelection();
        mode_ = Mode::kCells;
    }
    if (anchorFrame_ == kNone) {
        SelectCell(layer, frame);
        return;
    }
    FrameListRow* row = FindRow(layer);
    if (!row)
        return;
    SelectWithModifiers(row);
    const uint32_t first = std::min(anchorFrame_, frame), last = std::max(anchorFrame_, frame);
    ApplyRange(GetContent(), int32_t(std::min<uint32_t>(first, INT32_MAX)),
               int32_t(std::min<uint32_t>(last, INT32_MAX)));
}

void TimelineWindow::FrameList::SelectLayerRow(ILayer* layer, bool selected)
{
    if (mode_ != Mode::kRows) {
        ClearSelection();
        mode_ = Mode::kRows;
    }
    if (FrameListRow* row = FindRow(layer))
        row->SetSelected(selected, true);
}

// ---------------------------------------------------------------------------------------------
// 7. Expansion and scrolling shared with the other lists
// ---------------------------------------------------------------------------------------------

void TimelineWindow::FrameList::SetLayerRowExpanded(ILayer* layer, bool expanded)
{
    FrameListRow* row = FindRow(layer);
    if (!row)
        return;
    if (expanded)
        row->Expand();
    else
        row->Collapse();
}

bool TimelineWindow::FrameList::OnLayerRowExpanded(Tree&, TreeFolder* row)
{
    if (row)
        SetLayerRowExpanded(KeyLayer(row), row->IsExpanded());
    return false;
}

bool TimelineWindow::FrameList::AcceptsKind(uint64_t folderKind, uint64_t kind)
{
    if (folderKind != 0 && !LayerList::IsLayerKind(folderKind))
        return false;
    return LayerList::IsLayerKind(kind) || LayerList::IsFootageKind(kind);
}

void TimelineWindow::FrameList::OnScrolledHorizontally(float) { overflowOffset_ = 0.0f; }

void TimelineWindow::FrameList::OnScrolledVertically(float offset)
{
    if (owner_)
        owner_->PassVerticalOffset(this, offset);
}

} // namespace Ostrel::Windows
