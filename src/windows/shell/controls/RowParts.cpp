#include "windows/shell/controls/RowParts.h"

namespace Ostrel::Windows::Controls {

using Zorbel::Windows::Controls::Div;
namespace Unit = Zorbel::Windows::Unit;
namespace Style = Zorbel::Windows::Style;

void BeginRow(Div& row)
{
    row.SetStyleBits(Style::kRowBreak, true);
    // Only the margins go: the spacing between the children stays the toolkit's.
    for (uint32_t side = 0; side < 4; ++side)
        row.SetPadding(side, 0.0f);
}

void AppendGap(Div& row, uint32_t widthUnit)
{
    const Zorbel::Windows::Controls::DivPtr gap = Qel::MakeCounted<Div>(0u);
    if (!gap)
        return;
    gap->SetSizeSpec(0, {widthUnit, kGapWidthInLines});
    gap->SetSizeSpec(1, {Unit::kTextLines, 1.0f});
    row.InsertChild(kAppendChild, gap);
}

} // namespace Ostrel::Windows::Controls
