#include "windows/shell/ToolboxWindow.h"

namespace Ostrel::Windows {

using Zorbel::Windows::TypeTag;

const TypeTag ToolboxWindow::kTypeTag = {&Zorbel::Windows::Controls::Area::kTypeTag};

ToolboxWindow::ToolboxWindow(const Qel::IntrusivePtr<Ostrel::Projects::Project>& project)
    : Area(kTitleBar | kHelpButton), project_(project)
{
    SetLookFlags(GetLookFlags() | kBackground);
    SetSizeSpec(0, {Zorbel::Windows::Unit::kTextLines, 13.0f});
    SetSizeSpec(1, {Zorbel::Windows::Unit::kShare, 0.7f});
}

ToolboxWindow::~ToolboxWindow() = default;

const TypeTag* ToolboxWindow::GetTypeId() const { return &kTypeTag; }

bool ToolboxWindow::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || Area::IsKindOf(tag); }

} // namespace Ostrel::Windows
