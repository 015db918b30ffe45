#include "windows/shell/MainmenuWindow.h"

namespace Ostrel::Windows {

using Zorbel::Windows::TypeTag;

const TypeTag MainmenuWindow::kTypeTag = {&Zorbel::Windows::Controls::Menu::kTypeTag};

MainmenuWindow::MainmenuWindow(const Qel::IntrusivePtr<Ostrel::Projects::Project>& project)
    : Menu(), project_(project)
{
    SetStyleBits(Zorbel::Windows::Style::kRowBreak, true);
    SetSizeSpec(0, {Zorbel::Windows::Unit::kFill, 0.0f});
}

MainmenuWindow::~MainmenuWindow() = default;

const TypeTag* MainmenuWindow::GetTypeId() const { return &kTypeTag; }

bool MainmenuWindow::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || Menu::IsKindOf(tag); }

} // namespace Ostrel::Windows
