#include "windows/shell/TutorialWindow.h"

namespace Ostrel::Windows {

using Zorbel::Windows::TypeTag;

const TypeTag TutorialWindow::kTypeTag = {&Zorbel::Windows::Controls::Area::kTypeTag};

TutorialWindow::TutorialWindow()
    : Area(kTitleBar | kCloseButton | kMovable)
{
    SetStyleBits(Zorbel::Windows::Style::kOutOfFlow | Zorbel::Windows::Style::kFocusable, true);
    SetStateBits(Zorbel::Windows::State::kPopupLayer, true);
    SetLookFlags(GetLookFlags() | kBackground);
    SetPositionSpec(0, {Zorbel::Windows::Unit::kCentred, 0.0f});
    SetPositionSpec(1, {Zorbel::Windows::Unit::kCentred, 0.0f});
    SetSizeSpec(0, {Zorbel::Windows::Unit::kLines, 40.0f});
    SetSizeSpec(1, {Zorbel::Windows::Unit::kLines, 36.0f});
}

TutorialWindow::~TutorialWindow() = default;

const TypeTag* TutorialWindow::GetTypeId() const { return &kTypeTag; }

bool TutorialWindow::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || Area::IsKindOf(tag); }

} // namespace Ostrel::Windows
