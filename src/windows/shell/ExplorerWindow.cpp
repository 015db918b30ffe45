#include "windows/shell/ExplorerWindow.h"

namespace Ostrel::Windows {

using Zorbel::Windows::TypeTag;

const TypeTag ExplorerWindow::kTypeTag = {&Zorbel::Windows::Controls::Area::kTypeTag};

ExplorerWindow::ExplorerWindow(const Qel::IntrusivePtr<Ostrel::Projects::Project>& project)
    : Area(kTitleBar), project_(project)
{
    SetStyleBits(Zorbel::Windows::Style::kRowBreak, true);
    SetLookFlags(GetLookFlags() | kBackground);
    SetSizeSpec(0, {Zorbel::Windows::Unit::kShare, 0.22f});
    SetSizeSpec(1, {Zorbel::Windows::Unit::kFill, 0.0f});
}

ExplorerWindow::~ExplorerWindow() = default;

const TypeTag* ExplorerWindow::GetTypeId() const { return &kTypeTag; }

bool ExplorerWindow::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || Area::IsKindOf(tag); }

} // namespace Ostrel::Windows
