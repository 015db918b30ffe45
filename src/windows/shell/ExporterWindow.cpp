#include "windows/shell/ExporterWindow.h"

namespace Ostrel::Windows {

using Zorbel::Windows::TypeTag;

const TypeTag ExporterWindow::kTypeTag = {&Zorbel::Windows::Controls::Area::kTypeTag};

ExporterWindow::ExporterWindow(const Qel::IntrusivePtr<Ostrel::Projects::Project>& project)
    : Area(kTitleBar | kCloseButton | kMovable | kHelpButton), project_(project)
{
    SetStyleBits(Zorbel::Windows::Style::kOutOfFlow | Zorbel::Windows::Style::kFocusable, true);
    SetStateBits(Zorbel::Windows::State::kPopupLayer, true);
    SetLookFlags(GetLookFlags() | kBackground);
    SetPositionSpec(0, {Zorbel::Windows::Unit::kCentred, 0.0f});
    SetPositionSpec(1, {Zorbel::Windows::Unit::kCentred, 0.0f});
    SetSizeSpec(0, {Zorbel::Windows::Unit::kLines, 20.0f});
    SetSizeSpec(1, {Zorbel::Windows::Unit::kLines, 26.5f});
}

ExporterWindow::~ExporterWindow() = default;

const TypeTag* ExporterWindow::GetTypeId() const { return &kTypeTag; }

bool ExporterWindow::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || Area::IsKindOf(tag); }

} // namespace Ostrel::Windows
