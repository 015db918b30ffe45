#pragma once
// The plain group of the tool panels: a title bar and nothing else, ending its line, taking the
// rest of its row and as high as its content. Main thread only.
//
// Include it after Edit.h where both are needed: its label class (declared by Area.h) would
// otherwise hide the Windows::Text view of Edit.h's text arguments.
#include "framework/widgets/Area.h"
#include "framework/widgets/Text.h"
#include "windows/shell/Localization.h"

#include <cstdint>

namespace Ostrel::Windows::Controls {

// Interface text `title` names the group.
inline Zorbel::Windows::Controls::AreaPtr MakeTitledGroup(int32_t title)
{
    using Zorbel::Windows::Controls::Area;
    namespace Unit = Zorbel::Windows::Unit;
    Zorbel::Windows::Controls::AreaPtr group = Qel::MakeCounted<Area>(Area::kTitleBar);
    if (!group)
        return group;
    if (Zorbel::Windows::Controls::AreaFrame* bar = group->GetTitleBar())
        if (Zorbel::Windows::Controls::Text* text = bar->GetTitle())
            text->SetText(Localization::GetUiText(title));
    group->SetStyleBits(Zorbel::Windows::Style::kRowBreak, true);
    group->SetSizeSpec(0, {Unit::kFill, 0.0f});
    group->SetSizeSpec(1, {Unit::kFit, 0.0f});
    return group;
}

} // namespace Ostrel::Windows::Controls
