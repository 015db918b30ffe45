#include "windows/timeline/PropertyListLabel.h"

namespace Ostrel::Windows {

using Zorbel::Windows::TypeTag;
using Zorbel::Windows::Controls::Div;
namespace Style = Zorbel::Windows::Style;
namespace Unit = Zorbel::Windows::Unit;

const TypeTag TimelineWindow::PropertyListLabel::kTypeTag = {&Div::kTypeTag};

TimelineWindow::PropertyListLabel::PropertyListLabel(TimelineWindow* owner,
                                                     const Qel::IntrusivePtr<Ostrel::Projects::Project>& project)
    : Div(0u), owner_(owner), project_(project)
{
    SetSizeSpec(0, {Unit::kFill, 0.0f});
    SetSizeSpec(1, {Unit::kTextLinesWithGap, 1.0f});
    SetLookFlags(kBackground | kFrame);
    SetStyleBits(Style::kDrawsItself | Style::kRowBreak | Style::kFocusable, true);
}

TimelineWindow::PropertyListLabel::~PropertyListLabel() = default;

const TypeTag* TimelineWindow::PropertyListLabel::GetTypeId() const { return &kTypeTag; }

bool TimelineWindow::PropertyListLabel::IsKindOf(const TypeTag* tag) const
{
    return tag == &kTypeTag || Div::IsKindOf(tag);
}

} // namespace Ostrel::Windows
