#include "windows/shell/TimelineWindow.h"

#include "framework/widgets/ScrollBar.h"
#include "framework/widgets/Text.h"
#include "windows/shell/Localization.h"
#include "windows/timeline/FrameList.h"
#include "windows/timeline/LayerList.h"
#include "windows/timeline/LayerListLabel.h"
#include "windows/timeline/PropertyList.h"
#include "windows/timeline/PropertyListLabel.h"
#include "windows/timeline/TimeLabel.h"

#include <algorithm>

namespace Ostrel::Windows {

using Ostrel::Projects::CompositePtr;
using Ostrel::Projects::IComposite;
using Ostrel::Projects::Project;
using Zorbel::Windows::AnyValue;
using Zorbel::Windows::BindKey;
using Zorbel::Windows::TypeTag;
using Zorbel::Windows::WindowPtr;
using Zorbel::Windows::Controls::Div;
using Zorbel::Windows::Controls::Tab;
using Zorbel::Windows::Controls::TabControl;
namespace Style = Zorbel::Windows::Style;
namespace Unit = Zorbel::Windows::Unit;

namespace {

constexpr uint32_t kAppend = 0xFFFFFFFFu;
constexpr int32_t kTimelineText = 9;    // "Timeline"
constexpr int32_t kNoCompositeText = 10; // "No composite"
// The layer column takes a fifth of the width, the property column 16.5 text lines; the frame
// column the rest.
constexpr float kLayerColumnShare = 0.2f;
constexpr float kPropertyColumnLines = 16.5f;

BindKey CompositeKey(IComposite* composite)
{
    BindKey key(0);
    if (composite)
        key.SetValue(AnyValue::_RawPtr<IComposite>(composite));
    return key;
}

} // namespace

const TypeTag TimelineWindow::kTypeTag = {&Zorbel::Windows::Controls::Area::kTypeTag};

TimelineWindow::TimelineWindow(const Qel::IntrusivePtr<Project>& project) : Area(kTitleBar), project_(project)
{
    SetLookFlags(GetLookFlags() | kBackground);
    SetSizeSpec(0, {Unit::kFill, 0.0f});
    SetSizeSpec(1, {Unit::kFill, 0.0f});
    if (Zorbel::Windows::Controls::AreaFrame* bar = GetTitleBar())
        if (Zorbel::Windows::Controls::Text* title = bar->GetTitle())
            title->SetText(Ostrel::Localization::GetUiText(kTimelineText).AsConstString());

    tabs_ = Qel::MakeCounted<TabControl>();
    if (tabs_) {
        tabs_->AddPage(Ostrel::Localization::GetUiText(kNoCompositeText).AsConstString(), BindKey(0));
        AddChild(0, WindowPtr(tabs_.Get()));
    }
    if (project_) {
        project_->OnCurrentCompositeChanged.Connect(this, &TimelineWindow::OnCurrentCompositeChanged);
        project_->OnCompositeChanged.Connect(this, &TimelineWindow::OnCompositeChanged);
        OnCurrentCompositeChanged(*project_, project_->GetCurrentComposite(), nullptr);
    }

    layerColumn_ = Qel::MakeCounted<Div>(0u);
    if (layerColumn_) {
        layerColumn_->SetSizeSpec(0, {Unit::kShare, kLayerColumnShare});
        layerColumn_->SetSizeSpec(1, {Unit::kFill, 0.0f});
        layerListLabel_ = Qel::MakeCounted<LayerListLabel>(this);
        if (layerListLabel_)
            layerColumn_->InsertChild(kAppend, WindowPtr(layerListLabel_.Get()));
        layerList_ = Qel::MakeCounted<LayerList>(this, project_);
        if (layerList_)
            layerColumn_->InsertChild(kAppend, WindowPtr(layerList_.Get()));
    }
    propertyColumn_ = Qel::MakeCounted<Div>(0u);
    if (propertyColumn_) {
        propertyColumn_->SetSizeSpec(0, {Unit::kTextLines, kPropertyColumnLines});
        propertyColumn_->SetSizeSpec(1, {Unit::kFill, 0.0f});
        propertyListLabel_ = Qel::MakeCounted<PropertyListLabel>(this, project_);
        if (propertyListLabel_)
            propertyColumn_->InsertChild(kAppend, WindowPtr(propertyListLabel_.Get()));
        propertyList_ = Qel::MakeCounted<PropertyList>(this, project_);
        if (propertyList_)
            propertyColumn_->InsertChild(kAppend, WindowPtr(propertyList_.Get()));
    }
    frameColumn_ = Qel::MakeCounted<Div>(0u);
    if (frameColumn_) {
        frameColumn_->SetSizeSpec(1, {Unit::kFill, 0.0f});
        timeLabel_ = Qel::MakeCounted<TimeLabel>(this);
        if (timeLabel_) {
            timeLabel_->SetStyleBits(Style::kRowBreak, true);
            timeLabel_->SetSizeSpec(0, {Unit::kFill, 0.0f});
            frameColumn_->InsertChild(kAppend, WindowPtr(timeLabel_.Get()));
        }
        frameList_ = Qel::MakeCounted<FrameList>(this, project_);
        if (frameList_)
            frameColumn_->InsertChild(kAppend, WindowPtr(frameList_.Get()));
    }

    // The layer list's expansion reaches the other lists first; they pass it on (false), so the
    // layer list's own handling runs after them.
    if (layerList_ && frameList_)
        layerList_->folderToggledEvent.Connect(frameList_.Get(), &FrameList::OnLayerRowExpanded);
    if (layerList_ && propertyList_)
        layerList_->folderToggledEvent.Connect(propertyList_.Get(), &PropertyList::OnLayerRowExpanded);

    if (project_ && project_->GetCurrentComposite())
        OnCurrentCompositeChanged(*project_, project_->GetCurrentComposite(), nullptr);
}

TimelineWindow::~TimelineWindow()
{
    if (project_) {
        project_->OnCurrentCompositeChanged.DisconnectObject(this);
        project_->OnCompositeChanged.DisconnectObject(this);
    }
    // The clipboard may keep the layer list (a copy of its rows) beyond this window: the lists
    // let the model go now and forget this window.
    if (layerList_) {
        layerList_->folderToggledEvent.RemoveAll();
        layerList_->ForgetOwnerWindow();
        layerList_->SetProject(Qel::IntrusivePtr<Project>());
    }
    if (frameList_) {
        frameList_->ForgetOwnerWindow();
        frameList_->SetProject(Qel::IntrusivePtr<Project>());
    }
    if (layerListLabel_)
        layerListLabel_->ForgetOwnerWindow();
    if (propertyListLabel_)
        propertyListLabel_->ForgetOwnerWindow();
    if (propertyList_)
        propertyList_->ForgetOwnerWindow();
    if (timeLabel_)
        timeLabel_->ForgetOwnerWindow();
    frameList_.Reset();
    timeLabel_.Reset();
    frameColumn_.Reset();
    propertyList_.Reset();
    propertyListLabel_.Reset();
    propertyColumn_.Reset();
    layerList_.Reset();
    layerListLabel_.Reset();
    layerColumn_.Reset();
    tabs_.Reset();
    project_.Reset();
}

const TypeTag* TimelineWindow::GetTypeId() const { return &kTypeTag; }

bool TimelineWindow::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || Area::IsKindOf(tag); }

void TimelineWindow::OnCurrentCompositeChanged(Project&, const CompositePtr&, const void*)
{
    if (!tabs_)
        return;
    // The tab control removes no pages itself.
    if (Div* bar = tabs_->GetTabBar())
        bar->RemoveAllChildren(0);
    if (Div* pages = tabs_->GetPageArea())
        pages->RemoveAllChildren(0);
    bool any = false;
    for (CompositePtr composite = project_ ? project_->GetCurrentComposite() : CompositePtr(); composite;
         composite = composite->GetEnteredComposite()) {
        tabs_->AddPage(composite->GetDisplayName().AsConstString(), CompositeKey(composite.Get()));
        any = true;
    }
    if (!any) {
        tabs_->AddPage(Ostrel::Localization::GetUiText(kNoCompositeText).AsConstString(), BindKey(0));
        return;
    }
    const uint32_t count = tabs_->GetPageCount();
    if (count == 0)
        return;
    tabs_->Select(count - 1, true);
    Div* page = tabs_->GetPage(tabs_->GetSelected());
    if (!page)
        return;
    for (Div* column : {layerColumn_.Get(), propertyColumn_.Get(), frameColumn_.Get()}) {
        if (!column)
            continue;
        const WindowPtr holdColumn(column);
        column->RemoveFromParent();
        page->InsertChild(kAppend, holdColumn);
    }
}

void TimelineWindow::OnCompositeChanged(Project&, const CompositePtr& composite, const void*)
{
    if (!tabs_ || !composite)
        return;
    for (uint32_t i = 0; i < tabs_->GetPageCount(); ++i) {
        const BindKey key = tabs_->GetTabKey(i);
        if (key.ValueIdentity() == composite.Get()) {
            SetTabTitle(i, composite->GetDisplayName().AsConstString());
            return;
        }
    }
}

void TimelineWindow::SetTabTitle(uint32_t index, Qel::ConstString<char16_t> text)
{
    if (Tab* tab = tabs_ ? tabs_->GetTab(index) : nullptr)
        if (Zorbel::Windows::Controls::Text* label = tab->GetLabel())
            label->SetText(text);
}

void TimelineWindow::PassVerticalOffset(const Zorbel::Windows::Controls::Tree* from, float offset)
{
    using Zorbel::Windows::Controls::ScrollBar;
    using Zorbel::Windows::Controls::Tree;
    if (passingVerticalOffset_)
        return;
    const WindowPtr hold(this);
    passingVerticalOffset_ = true;
    Tree* const lists[] = {layerList_.Get(), propertyList_.Get(), frameList_.Get()};
    for (Tree* list : lists) {
        if (!list || list == from)
            continue;
        // A bar takes the offset clamped to its range; a list without one scrolls itself.
        if (ScrollBar* bar = list->GetVerticalBar()) {
            const ScrollBar::Range& r = bar->GetRange();
            const float v = std::max(r.minimum, std::min(offset, r.maximum - r.page));
            if (v != bar->GetValue())
                bar->SetValue(v);
        } else if (list->GetFlags() & Tree::kOwnScroll) {
            list->ScrollTo(offset);
        }
    }
    passingVerticalOffset_ = false;
}

} // namespace Ostrel::Windows
