#include "windows/shell/ConfirmSaveWindow.h"

#include "framework/widgets/Button.h"
#include "framework/widgets/RootWindow.h"
#include "framework/widgets/Text.h"
#include "windows/shell/RootWindow.h"
#include "windows/shell/Localization.h"
#include "windows/shell/ShellTexts.h"

namespace Ostrel::Windows {

using Zorbel::Windows::TypeTag;
namespace Style = Zorbel::Windows::Style;
namespace Unit = Zorbel::Windows::Unit;
using Zorbel::Windows::Controls::Button;
using Zorbel::Windows::Controls::Div;
using Zorbel::Windows::Controls::Text;

namespace {

constexpr uint32_t kAppend = 0xFFFFFFFFu;
constexpr float kMargin = 0.024f;
constexpr float kSpacing = 0.012f;

} // namespace

const TypeTag ConfirmSaveWindow::kTypeTag = {&Zorbel::Windows::Controls::Area::kTypeTag};

ConfirmSaveWindow::ConfirmSaveWindow() : Area(kTitleBar | kCloseButton | kMovable)
{
    SetStateBits(Zorbel::Windows::State::kPopupLayer, true);
    SetStyleBits(Style::kOutOfFlow | Style::kFocusable, true);
    SetLookFlags(GetLookFlags() | kBackground);
    SetPositionSpec(0, {Unit::kCentred, 0.0f});
    SetPositionSpec(1, {Unit::kCentred, 0.0f});
    SetSizeSpec(0, {Unit::kFit, 0.0f});
    SetSizeSpec(1, {Unit::kLines, 7.0f});
    if (Zorbel::Windows::Controls::AreaFrame* bar = GetTitleBar())
        if (Text* title = bar->GetTitle())
            title->SetText(Localization::GetUiText(kTextConfirmSave));

    IWindow* client = GetClientWindow();
    if (Div* body = Zorbel::Windows::WindowCast<Div>(client)) {
        body->SetChildAlign(0, 2);
        for (uint32_t side = 0; side < 4; ++side)
            body->SetPadding(side, kMargin);
        body->SetSpacing(0, kSpacing);
        body->SetSpacing(1, kSpacing);
    }
    if (auto message = Qel::MakeCounted<Text>(Localization::GetUiText(kTextProjectChanged))) {
        message->SetStyleBits(Style::kRowBreak, true);
        client->InsertChild(kAppend, message);
    }
    const auto addButton = [client](int32_t textId, ButtonPtr& slot) {
        slot = Qel::MakeCounted<Button>(static_cast<uint8_t>(0), static_cast<uint8_t>(3));
        auto label = Qel::MakeCounted<Text>(Localization::GetUiText(textId));
        if (!slot || !label)
            return;
        slot->InsertChild(kAppend, label);
        client->InsertChild(kAppend, slot);
    };
    addButton(kTextYes, yes_);
    addButton(kTextNo, no_);
    addButton(kTextCancel, cancel_);
    if (yes_)
        yes_->pushEvent.Connect(this, &ConfirmSaveWindow::OnYes);
    if (no_)
        no_->pushEvent.Connect(this, &ConfirmSaveWindow::OnNo);
    if (cancel_)
        cancel_->pushEvent.Connect(this, &ConfirmSaveWindow::OnCancel);
}

ConfirmSaveWindow::~ConfirmSaveWindow()
{
    for (Button* button : {yes_.Get(), no_.Get(), cancel_.Get()})
        if (button)
            button->pushEvent.DisconnectObject(this);
}

const TypeTag* ConfirmSaveWindow::GetTypeId() const { return &kTypeTag; }

bool ConfirmSaveWindow::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || Area::IsKindOf(tag); }

RootWindow* ConfirmSaveWindow::GetMainWindow() const
{
    return Zorbel::Windows::WindowCast<RootWindow>(GetRoot());
}

bool ConfirmSaveWindow::OnYes(Button&)
{
    if (RootWindow* main = GetMainWindow())
        main->SaveBeforeContinue();
    return false;
}

bool ConfirmSaveWindow::OnNo(Button&)
{
    if (RootWindow* main = GetMainWindow())
        main->ContinueWithoutSaving();
    return false;
}

bool ConfirmSaveWindow::OnCancel(Button&)
{
    if (RootWindow* main = GetMainWindow())
        main->ForgetPendingAction();
    if (!HasState(Zorbel::Windows::State::kClosing))
        Close();
    return false;
}

void ConfirmSaveWindow::OnClose()
{
    if (RootWindow* main = GetMainWindow())
        main->ForgetPendingAction();
}

} // namespace Ostrel::Windows
