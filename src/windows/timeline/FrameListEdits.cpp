// The frame grid's popup menu and its key frame edits: Set keyframe on the clicked cell; Insert
// frame and Clear frame over the selected cells of every row (one undo step together); Cut, Copy
// and Paste of the selected cells through the frame clipboard (each row's cut or paste its own
// step), or of the selected layers through the layer list while whole rows are selected.
#include "base/Clipboard.h"
#include "framework/widgets/RootWindow.h"
#include "projects/model/ClipboardFrameData.h"
#include "windows/shell/Localization.h"
#include "windows/timeline/FrameList.h"
#include "windows/timeline/LayerList.h"

#include <functional>

namespace Ostrel::Windows {

using Ostrel::Projects::FrameArray;
using Ostrel::Projects::FramePtr;
using Ostrel::Projects::ILayer;
using Ostrel::Projects::LayerPtr;
using Ostrel::Projects::Detail::ClipboardFrameData;
using Zorbel::Windows::BindKey;
using Zorbel::Windows::IWindow;
using Zorbel::Windows::WindowCast;
using Zorbel::Windows::WindowPtr;
using Zorbel::Windows::Controls::List;
using Zorbel::Windows::Controls::ListRow;
using Zorbel::Windows::Controls::PopupList;
using Zorbel::Windows::Controls::PopupListPtr;

namespace {

namespace TextId {
constexpr int32_t kCut = 73, kCopy = 74, kPaste = 75, kSetKeyframe = 84, kInsertFrame = 85, kClearFrame = 86;
} // namespace TextId

using Row = TimelineWindow::FrameListRow;

// Every row depth-first; with shownOnly the rows inside collapsed rows are left out, as the
// grid's row numbers leave them out.
void WalkRows(IWindow* container, bool shownOnly, const std::function<void(Row&)>& visit)
{
    for (uint32_t i = 0; container && i < container->ChildCount(); ++i)
        if (Row* row = WindowCast<Row>(container->ChildAt(i))) {
            const WindowPtr hold(row);
            visit(*row);
            if (!shownOnly || row->IsExpanded())
                WalkRows(row->GetContent(), shownOnly, visit);
        }
}

void ForEachRow(IWindow* container, const std::function<void(Row&)>& visit) { WalkRows(container, false, visit); }
void ForEachShownRow(IWindow* container, const std::function<void(Row&)>& visit) { WalkRows(container, true, visit); }

void AddItem(PopupList* popup, int32_t text, uint32_t tag)
{
    popup->AddRow(Ostrel::Localization::GetUiText(text).AsConstString(), BindKey(tag));
}

// The grid's popup holds the layer whose cell was clicked while it shows: rows above may come and
// go before an entry is chosen (an undo runs every frame), and it acts on the layer that was
// clicked, not on a row number. However it closes (a choice, Escape, a click elsewhere, its window
// going) it lets go of the layer as it leaves the window tree: a layer the user erases afterwards
// must not live on through a menu nobody sees.
class FramePopup : public PopupList {
public:
    explicit FramePopup(const LayerPtr& clicked) : PopupList(0u), layer_(clicked) {}

    ILayer* GetLayer() const { return layer_.Get(); }
    void LetGo() { layer_.Reset(); }

    void OnDetached() override
    {
        PopupList::OnDetached();
        layer_.Reset();
    }

private:
    LayerPtr layer_;
};

FramePopup* AsFramePopup(PopupList* popup) { return static_cast<FramePopup*>(popup); }

} // namespace

Ostrel::Projects::ILayer* TimelineWindow::FrameList::GetPopupLayer() const
{
    return popup_ ? AsFramePopup(popup_.Get())->GetLayer() : nullptr;
}

void TimelineWindow::FrameList::ReleasePopup()
{
    if (!popup_)
        return;
    const PopupListPtr popup = std::move(popup_);
    AsFramePopup(popup.Get())->LetGo();
    popup->Close();
}

PopupListPtr TimelineWindow::FrameList::ShowPopup()
{
    ReleasePopup();
    popupCell_ = hoverCell_;
    uint32_t n = popupCell_.row;
    Row* clicked = popupCell_.IsValid() ? WindowCast<Row>(GetElementAtRow(this, n)) : nullptr;
    popup_ = Qel::MakeCounted<FramePopup>(LayerPtr(clicked ? clicked->GetLayer() : nullptr));
    if (!popup_)
        return popup_;
    AddItem(popup_.Get(), TextId::kSetKeyframe, kSetKeyframe);
    AddItem(popup_.Get(), TextId::kInsertFrame, kInsertFrame);
    AddItem(popup_.Get(), TextId::kClearFrame, kClearFrame);
    popup_->AddSeparator();
    AddItem(popup_.Get(), TextId::kCut, kCut);
    AddItem(popup_.Get(), TextId::kCopy, kCopy);
    AddItem(popup_.Get(), TextId::kPaste, kPaste);
    if (Zorbel::Windows::RootWindow* root = GetRoot())
        IWindow::SetPosition(popup_.Get(), root->pointer);
    popup_->k11.Connect(this, &FrameList::OnPopupItem);
    return popup_;
}

bool TimelineWindow::FrameList::OnPopupItem(List& popup, ListRow* item)
{
    const WindowPtr hold(this);
    const WindowPtr holdPopup(&popup);
    const Zorbel::Windows::Controls::ListCell* cell = item ? item->GetCell(0) : nullptr;
    switch (cell ? cell->bindKey.key : 0) {
    case kSetKeyframe:
        SetKeyframe();
        break;
    case kInsertFrame:
        InsertFrames();
        break;
    case kClearFrame:
        ClearFrames();
        break;
    case kCut:
        CutFrames();
        break;
    case kCopy:
        CopyFrames();
        break;
    case kPaste:
        PasteFrames();
        break;
    default:
        break;
    }
    if (&popup == popup_.Get())
        ReleasePopup();
    else
        popup.Close();
    return true;
}

TimelineWindow::FrameListRow* TimelineWindow::FrameList::PopupRow()
{
    // A layer taken out of the composite while the popup showed has lost its row: nothing to do.
    return popupCell_.IsValid() ? FindRow(GetPopupLayer()) : nullptr;
}

void TimelineWindow::FrameList::SetKeyframe()
{
    Row* row = PopupRow();
    ILayer* layer = row ? row->GetLayer() : nullptr;
    if (!layer)
        return;
    const LayerPtr hold(layer);
    const int32_t frameNo = int32_t(std::min<uint32_t>(popupCell_.frame, INT32_MAX));
    FramePtr frame = layer->GetFrameAt(frameNo);
    if (!frame)
        frame = layer->NewFrameAt(frameNo);
    layer->PutFrame(frame, nullptr);
}

void TimelineWindow::FrameList::InsertFrames()
{
    if (mode_ == Mode::kRows || !project_)
        return;
    const Qel::IntrusivePtr<Ostrel::Projects::Project> project = project_;
    project->GetCommandHistory().BeginGroup();
    ForEachRow(GetContent(), [](Row& row) {
        if (ILayer* layer = row.GetLayer())
            layer->InsertEmptyFrames(row.GetSelectedFrames(), nullptr);
    });
    project->GetCommandHistory().EndGroup();
}

void TimelineWindow::FrameList::ClearFrames()
{
    if (mode_ == Mode::kRows || !project_)
        return;
    const Qel::IntrusivePtr<Ostrel::Projects::Project> project = project_;
    project->GetCommandHistory().BeginGroup();
    ForEachRow(GetContent(), [](Row& row) {
        if (ILayer* layer = row.GetLayer())
            layer->EraseFrames(row.GetSelectedFrames(), nullptr);
    });
    project->GetCommandHistory().EndGroup();
}

namespace {

// The selected cells of every row from the first row with a selection on; rows without one
// after it keep their place with an empty entry.
Qel::IntrusivePtr<ClipboardFrameData> TakeFrames(IWindow* content, bool cut)
{
    const Qel::IntrusivePtr<ClipboardFrameData> data = Qel::MakeCounted<ClipboardFrameData>();
    if (!data)
        return data;
    ForEachRow(content, [&](Row& row) {
        ILayer* layer = row.GetLayer();
        if (!layer)
            return;
        if (!row.GetSelectedFrames().IsEmpty()) {
            const ClipboardFrameData::RowPtr entry = Qel::MakeCounted<ClipboardFrameData::Row>();
            if (entry) {
                if (cut)
                    layer->CutFrames(entry->frames, row.GetSelectedFrames(), nullptr);
                else
                    layer->CopyFrames(entry->frames, row.GetSelectedFrames());
                entry->frameNumbers = row.GetSelectedFrames();
                data->rows.PushBack(entry);
            }
        } else if (!data->rows.IsEmpty()) {
            if (const ClipboardFrameData::RowPtr entry = Qel::MakeCounted<ClipboardFrameData::Row>())
                data->rows.PushBack(entry);
        }
        if (cut)
            row.ClearFrames();
    });
    data->Rebase();
    return data;
}

} // namespace

void TimelineWindow::FrameList::CutFrames()
{
    if (mode_ == Mode::kRows) {
        if (LayerList* layers = GetLayerList())
            layers->Cut();
        ClearSelection();
        return;
    }
    if (const Qel::IntrusivePtr<ClipboardFrameData> data = TakeFrames(GetContent(), true))
        Zorbel::SetClipboardData(data.Get());
}

void TimelineWindow::FrameList::CopyFrames()
{
    if (mode_ == Mode::kRows) {
        if (LayerList* layers = GetLayerList())
            layers->Copy();
        ClearSelection();
        return;
    }
    if (const Qel::IntrusivePtr<ClipboardFrameData> data = TakeFrames(GetContent(), false))
        Zorbel::SetClipboardData(data.Get());
}

void TimelineWindow::FrameList::PasteFrames()
{
    if (mode_ == Mode::kRows) {
        if (LayerList* layers = GetLayerList())
            layers->Paste();
        ClearSelection();
        return;
    }
    const Qel::IntrusivePtr<Zorbel::IClipboardData> payload = Zorbel::GetClipboardData();
    Row* first = PopupRow();
    if (!first || !payload || !payload->IsKindOf(&ClipboardFrameData::kTypeTag))
        return;
    const Qel::IntrusivePtr<ClipboardFrameData> data(static_cast<ClipboardFrameData*>(payload.Get()));
    const int32_t at = int32_t(std::min<uint32_t>(popupCell_.frame, INT32_MAX));
    // The entries go to the rows the user sees below the clicked one, counted as the click
    // counted them: a collapsed row's children are neither counted nor pasted into.
    bool started = false;
    uint32_t i = 0;
    ForEachShownRow(GetContent(), [&](Row& row) {
        started = started || &row == first;
        if (!started || i >= data->rows.Count())
            return;
        const ClipboardFrameData::Row& entry = *data->rows[i++];
        ILayer* layer = row.GetLayer();
        if (!layer)
            return;
        ILayer::RelativeNumbers numbers;
        for (const int32_t n : entry.frameNumbers)
            numbers.PushBack(uint32_t(n));
        layer->PasteFrames(at, entry.frames, numbers, nullptr);
    });
    ClearSelection();
}

} // namespace Ostrel::Windows
