// The menu bar, its title slots, titles and drop-downs: opening and switching, closing on a
// press elsewhere, running a command by making a drop-down row current, and the title's drawing.
#include "framework/widgets/Menu.h"

#include "framework/app/Draw.h"
#include "framework/app/FrameSeams.h"
#include "framework/app/GlStateStack.h"
#include "framework/app/Skin.h"
#include "framework/widgets/ControlSupport.h"
#include "framework/widgets/RootWindow.h"
#include "framework/widgets/Text.h"
#include "platform/Gl.h"

namespace Zorbel::Windows::Controls {

namespace {

constexpr uint32_t kAppend = 0xFFFFFFFFu;
constexpr uint32_t kHoverElement = 0;
constexpr uint32_t kPatchRotation = 3;

void GlColour(uint32_t c)
{
    glColor4ub(static_cast<GLubyte>(c >> 16), static_cast<GLubyte>(c >> 8), static_cast<GLubyte>(c),
               static_cast<GLubyte>(c >> 24));
}

} // namespace

// --- MenuPopup -----------------------------------------------------------------------------------------

const TypeTag MenuPopup::kTypeTag = {&List::kTypeTag};

MenuPopup::MenuPopup() : List(kAutoColumn | kNoHeader | kSiblingWidthRows)
{
    SetBackgroundKind(kOpenFrame);
    SetSizeSpec(0, {Unit::kFit, 0.0f});
    SetSizeSpec(1, {Unit::kFit, 0.0f});
    SetStateBits(State::kPopupLayer | State::kMenuLayer, true);
    // Stays in its slot's flow: the title's row break puts it in the row below the title, left
    // edges together, and the slot's fit size leaves popup-layer windows out.
    SetStyleBits(Style::kFocusable, true);
    SetLookFlags(kBackground | kFrame);
}

const TypeTag* MenuPopup::GetTypeId() const { return &kTypeTag; }
bool MenuPopup::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || List::IsKindOf(tag); }

void MenuPopup::OnCurrentRowSet(ListRow*) { RemoveFromParent(); }

// --- MenuItem ------------------------------------------------------------------------------------------

const TypeTag MenuItem::kTypeTag = {&Div::kTypeTag};

MenuItem::MenuItem(MenuSpacer* owner, Qel::ConstString<char16_t> label) : Div(0u), owner_(owner)
{
    label_ = Qel::MakeCounted<Text>(label);
    SetStyleBits(Style::kRowBreak | Style::kDrawsItself, true);
    SetStyleBits(Style::kTransparentGroup, false);
    SetStateBits(State::kReceivesPointer, true);
    SetChildAlign(1, 2);
    SetSizeSpec(0, {Unit::kFit, 0.0f});
    SetSizeSpec(1, {Unit::kFit, 0.0f});
    SetPadding(0, kSidePadding);
    SetPadding(1, kSidePadding);
    if (label_) {
        label_->SetStyleBits(Style::kHitTestable, false);
        InsertChild(kAppend, WindowPtr(label_.Get()));
    }
}

MenuItem::~MenuItem()
{
    DeleteVertexBuffer(patchBuffer_);
    label_.Reset();
}

const TypeTag* MenuItem::GetTypeId() const { return &kTypeTag; }
bool MenuItem::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || Div::IsKindOf(tag); }

void MenuItem::OnGeometry()
{
    Div::OnGeometry();
    const float w = GetSize(0), h = GetSize(1);
    if (patchBuffer_ == 0 || cachedSize_[0] != w || cachedSize_[1] != h) {
        cachedSize_[0] = w;
        cachedSize_[1] = h;
        Skin::BuildInsetNinePatch(kHoverElement, patchBuffer_, {0.0f, 0.0f}, {w, h}, kPatchRotation);
    }
    if (MenuSpacer* spacer = WindowCast<MenuSpacer>(GetParent()))
        if (MenuPopup* popup = spacer->GetPopup())
            popup->SetFrameGap(w);
}

void MenuItem::Draw()
{
    Div::Draw();
    const bool open = owner_ && owner_->IsOpen();
    if (!open && !HasState(State::kHovered))
        return;
    SetBlendedDrawState();
    uint32_t modulated = 0;
    ModulateColor(modulated);
    const float x = GetPosition(0), y = GetPosition(1), w = GetSize(0), h = GetSize(1);
    if (!open) {
        glPushMatrix();
        glTranslatef(x, y, 0.0f);
        Skin::DrawNinePatch(patchBuffer_, MultiplyColours(kHoverColour, modulated));
        glPopMatrix();
        return;
    }
    GetGlStateStack().SetTexture2D(false);
    const uint32_t fill = MultiplyColours(kOpenColour, modulated);
    if ((fill >> 24) != 0 && Draw::CanDraw(Draw::UnitSquareBuffer)) {
        GlColour(fill);
        glPushMatrix();
        glTranslatef(x, y, 0.0f);
        glScalef(w, h, 1.0f);
        Draw::DrawBuffer(Draw::UnitSquareBuffer, GL_QUADS, 4);
        glPopMatrix();
    }
    const uint32_t frame = MultiplyColours(kOpenFrameColour, modulated);
    if ((frame >> 24) != 0 && Draw::CanDraw(Draw::OpenFrameY0Buffer)) {
        // Right, top and left edges; the drop-down's frame continues below.
        const float lw = Draw::kLineWidth;
        glLineWidth(1.0f);
        GlColour(frame);
        glPushMatrix();
        glTranslatef(x + lw / 2.0f, y, 0.0f);
        glScalef(w - lw, h - lw / 2.0f, 1.0f);
        Draw::DrawBuffer(Draw::OpenFrameY0Buffer, GL_LINE_STRIP, 4);
        glPopMatrix();
    }
}

void MenuItem::OnButtonPressed(uint32_t button)
{
    const WindowPtr hold(this);
    Div::OnButtonPressed(button);
    MenuSpacer* spacer = owner_;
    Menu* menu = spacer ? spacer->GetMenu() : nullptr;
    if (!menu)
        return;
    if (menu->IsActive()) {
        menu->CloseAll();
        return;
    }
    menu->menuFlags_ |= Menu::kActive;
    spacer->SetOpen(true);
}

// --- MenuSpacer ------------------------------------------------------------------------------------------

const TypeTag MenuSpacer::kTypeTag = {&Div::kTypeTag};

MenuSpacer::MenuSpacer(Menu* owner, Qel::ConstString<char16_t> label, const MenuPopupPtr& popup)
    : Div(0u), owner_(owner), popup_(popup)
{
    SetSizeSpec(0, {Unit::kFit, 0.0f});
    SetSizeSpec(1, {Unit::kFit, 0.0f});
    for (uint32_t side = 0; side < 4; ++side)
        SetPadding(side, 0.0f);
    SetSpacing(0, 0.0f);
    SetSpacing(1, 0.0f);
    item_ = Qel::MakeCounted<MenuItem>(this, label);
    if (item_)
        InsertChild(kAppend, WindowPtr(item_.Get()));
}

MenuSpacer::~MenuSpacer()
{
    if (item_)
        item_->owner_ = nullptr;
    popup_.Reset();
    item_.Reset();
}

const TypeTag* MenuSpacer::GetTypeId() const { return &kTypeTag; }
bool MenuSpacer::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || Div::IsKindOf(tag); }

void MenuSpacer::SetOpen(bool open)
{
    if (IsOpen() == open)
        return;
    const WindowPtr hold(this);
    if (!open) {
        spacerFlags_ &= ~kOpen;
        if (popup_)
            DetachChild(popup_.Get());
        return;
    }
    spacerFlags_ |= kOpen;
    if (!popup_)
        return;
    if (popup_->GetParent() != this) {
        popup_->RemoveFromParent();
        InsertChild(kAppend, WindowPtr(popup_.Get()));
    }
    if (item_)
        popup_->SetFrameGap(item_->GetSize(0));
    // Choosing the same row again must fire the current-row event again.
    popup_->ForgetCurrentRow();
    if (!popup_->HasStyle(Style::kDisabled))
        if (RootWindow* root = GetRoot())
            root->focus = popup_.Get();
}

// --- Menu ------------------------------------------------------------------------------------------------

const TypeTag Menu::kTypeTag = {&Div::kTypeTag};

Menu::Menu() : Div(0u)
{
    SetStyleBits(Style::kTransparentGroup | Style::kFocusable, false);
    SetStyleBits(Style::kDrawsItself, true);
    SetStateBits(State::kReceivesPointer, true);
    SetLookFlags(kBackground | kFrame);
    SetBackgroundColour(0xE0202020u);
    SetSizeSpec(0, {Unit::kFill, 0.0f});
    SetSizeSpec(1, {Unit::kFit, 0.0f});
}

const TypeTag* Menu::GetTypeId() const { return &kTypeTag; }
bool Menu::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || Div::IsKindOf(tag); }

void Menu::CloseAll()
{
    if (!IsActive())
        return;
    const WindowPtr hold(this);
    menuFlags_ &= ~kActive;
    for (uint32_t i = 0; i < ChildCount(); ++i) {
        MenuSpacer* spacer = WindowCast<MenuSpacer>(ChildAt(i));
        if (spacer && spacer->IsOpen())
            spacer->SetOpen(false);
    }
}

void Menu::OnPostUpdate()
{
    Div::OnPostUpdate();
    const WindowPtr hold(this);
    // Only the bar's own title slots take part; anything else the application put in is ignored.
    bool found = false;
    for (uint32_t i = 0; i < ChildCount() && !found; ++i) {
        MenuSpacer* spacer = WindowCast<MenuSpacer>(ChildAt(i));
        if (!spacer)
            continue;
        MenuItem* item = spacer->GetItem();
        MenuPopup* popup = spacer->GetPopup();
        found = (item && item->HasState(State::kHovered)) ||
                (popup && popup->GetParent() && popup->HasState(State::kHoverPath));
    }
    if (found) {
        if (!IsActive())
            return;
        MenuSpacer* target = nullptr;
        for (uint32_t i = 0; i < ChildCount() && !target; ++i) {
            MenuSpacer* spacer = WindowCast<MenuSpacer>(ChildAt(i));
            if (spacer && spacer->GetItem() && spacer->GetItem()->HasState(State::kHovered) && !spacer->IsOpen())
                target = spacer;
        }
        if (!target)
            return;
        for (uint32_t i = 0; i < ChildCount(); ++i)
            if (MenuSpacer* spacer = WindowCast<MenuSpacer>(ChildAt(i)))
                spacer->SetOpen(spacer == target);
        return;
    }
    if (!IsActive())
        return;
    RootWindow* root = GetRoot();
    if (GetFrameState().inputConsumed || (root && root->HasState(State::kDisabled)) || !HasState(State::kActive)) {
        CloseAll();
        return;
    }
    const uint32_t buttons = GetFrameState().input.buttons;
    if (buttons & 3u)
        CloseAll();
}

} // namespace Zorbel::Windows::Controls
