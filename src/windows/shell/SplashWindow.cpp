#include "windows/shell/SplashWindow.h"

namespace Ostrel::Windows {

using Zorbel::Windows::TypeTag;

const TypeTag SplashWindow::kTypeTag = {&Zorbel::Windows::Controls::Div::kTypeTag};

SplashWindow::SplashWindow()
    : Div(0u)
{
    SetStyleBits(Zorbel::Windows::Style::kOutOfFlow | Zorbel::Windows::Style::kFocusable, true);
    SetStateBits(Zorbel::Windows::State::kPopupLayer, true);
    SetLookFlags(kBackground | kFrame);
    SetPositionSpec(0, {Zorbel::Windows::Unit::kCentred, 0.0f});
    SetPositionSpec(1, {Zorbel::Windows::Unit::kCentred, 0.0f});
    SetSizeSpec(0, {Zorbel::Windows::Unit::kLines, 40.0f});
    SetSizeSpec(1, {Zorbel::Windows::Unit::kLines, 26.0f});
}

SplashWindow::~SplashWindow() = default;

const TypeTag* SplashWindow::GetTypeId() const { return &kTypeTag; }

bool SplashWindow::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || Div::IsKindOf(tag); }

} // namespace Ostrel::Windows
