#pragma once
// What every labelled row of the program shares: the row set-up (it ends its line in the
// parent's flow and has no inner margins) and the empty gap between the label and the inputs.
// Main thread only.
#include "framework/widgets/Div.h"

#include <cstdint>

namespace Ostrel::Windows::Controls {

// Appends at the end of the window's client area.
inline constexpr uint32_t kAppendChild = 0xFFFFFFFFu;

// Half a text line between the label and the inputs, one text line high. The combo and the
// single edit give the width in text lines, the other rows in text heights: both come to 0.012.
inline constexpr float kGapWidthInLines = 0.5f;

// A row ends its line, so a page stacks its rows one per line; its children sit at its edges.
void BeginRow(Zorbel::Windows::Controls::Div& row);

// Appends the gap, its width given in `widthUnit` (Unit::kLines or Unit::kTextLines).
void AppendGap(Zorbel::Windows::Controls::Div& row, uint32_t widthUnit);

} // namespace Ostrel::Windows::Controls
