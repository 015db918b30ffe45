// The tab control and its tab headers: adding pages, selection, and the tab's skin shape.
#include "framework/widgets/TabControl.h"

#include "framework/app/Skin.h"
#include "framework/widgets/ControlSupport.h"
#include "framework/widgets/Text.h"
#include "platform/Gl.h"

namespace Zorbel::Windows::Controls {

namespace {

constexpr uint32_t kAppend = 0xFFFFFFFFu;
// The skin element of the tab shape, the share of its texture rectangle cut off at the top
// (the tab has no border along its lower edge) and the corner share of each side.
constexpr uint32_t kTabElement = 1;
constexpr float kShapeShare = 0.1f;
// Centred across the tab's height.
constexpr uint32_t kCentred = 2;

} // namespace

// --- Tab -----------------------------------------------------------------------------------------------

const TypeTag Tab::kTypeTag = {&Div::kTypeTag};

Tab::Tab(TabControl* owner, Qel::ConstString<char16_t> label) : Div(0u), owner_(owner)
{
    label_ = Qel::MakeCounted<Text>(label);
    SetStyleBits(Style::kTransparentGroup, false);
    SetStyleBits(Style::kDrawsItself, true);
    SetStateBits(State::kReceivesPointer, true);
    SetChildAlign(1, kCentred);
    SetLookFlags(kBackground);
    SetBackgroundColour(kBackgroundColour);
    SetSizeSpec(0, {Unit::kFitOrLess, 0.0f});
    SetSizeSpec(1, {Unit::kFit, 0.0f});
    SetPadding(0, kSidePadding);
    SetPadding(1, kSidePadding);
    if (label_) {
        label_->SetStyleBits(Style::kHitTestable, false);
        InsertChild(kAppend, label_);
    }
}

Tab::~Tab()
{
    DeleteVertexBuffer(shapeBuffer_);
    label_.Reset();
}

const TypeTag* Tab::GetTypeId() const { return &kTypeTag; }
bool Tab::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || Div::IsKindOf(tag); }

void Tab::SetSelected(bool selected)
{
    tabFlags_ = selected ? (tabFlags_ | kSelected) : (tabFlags_ & ~kSelected);
    SetSizeSpec(0, {selected ? Unit::kFit : Unit::kFitOrLess, 0.0f});
}

void Tab::OnGeometry()
{
    Div::OnGeometry();
    const float w = GetSize(0), h = GetSize(1);
    if (shapeBuffer_ != 0 && cachedSize_[0] == w && cachedSize_[1] == h)
        return;
    cachedSize_[0] = w;
    cachedSize_[1] = h;
    const Skin::UvRect* uv = Skin::GetUvRect(kTabElement);
    if (!uv)
        return;
    const float ds = uv->s1 - uv->s0, dt = uv->t1 - uv->t0;
    if (Skin::BuildSixPatch(shapeBuffer_, {uv->s0, uv->t0 + kShapeShare * dt}, {uv->s1, uv->t1}, kShapeShare * ds,
                            kShapeShare * dt, {0.0f, 0.0f}, {w, h}))
        ++shapeBuilds_;
}

void Tab::Draw()
{
    Div::Draw();
    if (!IsSelected() && !HasState(State::kHoverPath))
        return;
    SetBlendedDrawState();
    uint32_t modulated = 0;
    ModulateColor(modulated);
    const uint32_t colour = MultiplyColours(IsSelected() ? kSelectedShapeColour : kHoveredShapeColour, modulated);
    glPushMatrix();
    glTranslatef(GetPosition(0), GetPosition(1), 0.0f);
    Skin::DrawSixPatch(shapeBuffer_, colour);
    glPopMatrix();
}

void Tab::OnButtonPressed(uint32_t button)
{
    Div::OnButtonPressed(button);
    TabControl* owner = owner_;
    if (!owner || !owner->GetTabBar() || !owner->GetPageArea())
        return;
    const int32_t index = owner->GetTabBar()->IndexOfChild(this);
    if (index >= 0)
        owner->Select(static_cast<uint32_t>(index), false);
}

// --- TabControl ------------------------------------------------------------------------------------------

const TypeTag TabControl::kTypeTag = {&Div::kTypeTag};

TabControl::TabControl() : Div(0u)
{
    tabBar_ = Qel::MakeCounted<Div>(0u);
    strip_ = Qel::MakeCounted<Div>(0u);
    pageArea_ = Qel::MakeCounted<Div>(0u);
    SetStyleBits(Style::kTransparentGroup, false);
    // The outline is drawn by the control itself.
    SetStyleBits(Style::kDrawsItself, true);
    SetLookFlags(kFrame);
    ZeroSpacing(this);
    if (tabBar_) {
        tabBar_->SetSizeSpec(0, {Unit::kFill, 0.0f});
        tabBar_->SetSizeSpec(1, {Unit::kFit, 0.0f});
        ZeroSpacing(tabBar_.Get());
        tabBar_->SetStyleBits(Style::kRowBreak, true);
        InsertChild(kAppend, tabBar_);
    }
    if (strip_) {
        strip_->SetSizeSpec(0, {Unit::kFill, 0.0f});
        strip_->SetSizeSpec(1, {Unit::kGap, 0.0f});
        strip_->SetStyleBits(Style::kDrawsItself | Style::kRowBreak, true);
        strip_->SetLookFlags(kBackground);
        strip_->SetBackgroundColour(kStripColour);
        InsertChild(kAppend, strip_);
    }
    if (pageArea_) {
        pageArea_->SetSizeSpec(0, {Unit::kFill, 0.0f});
        pageArea_->SetSizeSpec(1, {Unit::kFill, 0.0f});
        ZeroSpacing(pageArea_.Get());
        InsertChild(kAppend, pageArea_);
    }
}

TabControl::~TabControl()
{
    // The tabs keep a plain pointer back to this control.
    if (tabBar_)
        for (uint32_t i = 0; i < tabBar_->ChildCount(); ++i)
            if (Tab* tab = WindowCast<Tab>(tabBar_->ChildAt(i)))
                tab->owner_ = nullptr;
    reservedEvent.RemoveAll();
    selectionEvent.RemoveAll();
    pageAddedEvent.RemoveAll();
}

const TypeTag* TabControl::GetTypeId() const { return &kTypeTag; }
bool TabControl::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || Div::IsKindOf(tag); }

void TabControl::OnPageAdded(uint32_t) {}
void TabControl::OnSelectionChanged(uint32_t) {}
void TabControl::OnReservedTabEvent() {}

Div* TabControl::AddPage(Qel::ConstString<char16_t> label, const BindKey& key)
{
    if (!tabBar_ || !pageArea_)
        return nullptr;
    TabPtr tab = Qel::MakeCounted<Tab>(this, label);
    DivPtr page = Qel::MakeCounted<Div>(0u);
    if (!tab || !page)
        return nullptr;
    page->SetStyleBits(Style::kOutOfFlow, true);
    page->SetSizeSpec(0, {Unit::kFill, 0.0f});
    page->SetSizeSpec(1, {Unit::kFill, 0.0f});
    const bool first = tabBar_->ChildCount() == 0;
    page->SetVisible(first);
    tab->SetSelected(first);
    tab->bindKey = key;
    // Both or neither: tab i and page i belong together.
    if (!tabBar_->InsertChild(kAppend, tab))
        return nullptr;
    if (!pageArea_->InsertChild(kAppend, page)) {
        tab->RemoveFromParent();
        return nullptr;
    }
    const WindowPtr hold(this);
    const uint32_t index = tabBar_->ChildCount() - 1;
    if (!pageAddedEvent.Fire(*this, index))
        OnPageAdded(index);
    return GetPage(index);
}

Div* TabControl::GetPage(uint32_t index) const
{
    return pageArea_ ? WindowCast<Div>(pageArea_->ChildAt(index)) : nullptr;
}

Tab* TabControl::GetTab(uint32_t index) const { return tabBar_ ? WindowCast<Tab>(tabBar_->ChildAt(index)) : nullptr; }

BindKey TabControl::GetTabKey(uint32_t index) const
{
    const Tab* tab = GetTab(index);
    return tab ? tab->bindKey : BindKey();
}

uint32_t TabControl::GetPageCount() const { return tabBar_ ? tabBar_->ChildCount() : 0; }

uint32_t TabControl::GetSelected() const
{
    for (uint32_t i = 0; i < GetPageCount(); ++i)
        if (const Tab* tab = GetTab(i); tab && tab->IsSelected())
            return i;
    return kNone;
}

void TabControl::Select(uint32_t index, bool silent)
{
    if (index >= GetPageCount())
        return;
    const uint32_t old = GetSelected();
    if (index == old)
        return;
    const WindowPtr hold(this);
    if (old != kNone) {
        if (Div* page = GetPage(old))
            page->SetVisible(false);
        if (Tab* tab = GetTab(old))
            tab->SetSelected(false);
    }
    if (Tab* tab = GetTab(index))
        tab->SetSelected(true);
    if (Div* page = GetPage(index))
        page->SetVisible(true);
    if (!silent && !selectionEvent.Fire(*this, index))
        OnSelectionChanged(index);
}

} // namespace Zorbel::Windows::Controls
