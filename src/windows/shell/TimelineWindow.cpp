#include "windows/shell/TimelineWindow.h"

namespace Ostrel::Windows {

using Zorbel::Windows::TypeTag;

const TypeTag TimelineWindow::kTypeTag = {&Zorbel::Windows::Controls::Area::kTypeTag};

TimelineWindow::TimelineWindow(const Qel::IntrusivePtr<Ostrel::Projects::Project>& project)
    : Area(kTitleBar), project_(project)
{
    SetLookFlags(GetLookFlags() | kBackground);
    SetSizeSpec(0, {Zorbel::Windows::Unit::kFill, 0.0f});
    SetSizeSpec(1, {Zorbel::Windows::Unit::kFill, 0.0f});
}

TimelineWindow::~TimelineWindow() = default;

const TypeTag* TimelineWindow::GetTypeId() const { return &kTypeTag; }

bool TimelineWindow::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || Area::IsKindOf(tag); }

} // namespace Ostrel::Windows
