#include "windows/shell/ProjectWindow.h"

namespace Ostrel::Windows {

using Zorbel::Windows::TypeTag;

const TypeTag ProjectWindow::kTypeTag = {&Zorbel::Windows::Controls::Area::kTypeTag};

ProjectWindow::ProjectWindow(const Qel::IntrusivePtr<Ostrel::Projects::Project>& project)
    : Area(kTitleBar | kCloseButton | kMovable | kHelpButton), project_(project)
{
    SetStyleBits(Zorbel::Windows::Style::kOutOfFlow | Zorbel::Windows::Style::kFocusable, true);
    SetStateBits(Zorbel::Windows::State::kPopupLayer, true);
    SetLookFlags(GetLookFlags() | kBackground);
    SetPositionSpec(0, {Zorbel::Windows::Unit::kRelative, 0.15f});
    SetPositionSpec(1, {Zorbel::Windows::Unit::kRelativeEnd, 0.35f});
    SetSizeSpec(0, {Zorbel::Windows::Unit::kShare, 0.25f});
    SetSizeSpec(1, {Zorbel::Windows::Unit::kShare, 0.3f});
}

ProjectWindow::~ProjectWindow() = default;

const TypeTag* ProjectWindow::GetTypeId() const { return &kTypeTag; }

bool ProjectWindow::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || Area::IsKindOf(tag); }

} // namespace Ostrel::Windows
