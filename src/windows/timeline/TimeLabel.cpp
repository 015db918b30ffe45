#include "windows/timeline/TimeLabel.h"

namespace Ostrel::Windows {

using Zorbel::Windows::TypeTag;
using Zorbel::Windows::Controls::Div;
namespace Style = Zorbel::Windows::Style;
namespace Unit = Zorbel::Windows::Unit;

const TypeTag TimelineWindow::TimeLabel::kTypeTag = {&Div::kTypeTag};

TimelineWindow::TimeLabel::TimeLabel(TimelineWindow* owner) : Div(0u), owner_(owner)
{
    // One row high, as the ruler's view will be.
    SetSizeSpec(1, {Unit::kTextLinesWithGap, 1.0f});
    SetLookFlags(kFrame);
    SetStyleBits(Style::kDrawsItself | Style::kFocusable, true);
}

TimelineWindow::TimeLabel::~TimeLabel() = default;

const TypeTag* TimelineWindow::TimeLabel::GetTypeId() const { return &kTypeTag; }

bool TimelineWindow::TimeLabel::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || Div::IsKindOf(tag); }

} // namespace Ostrel::Windows
