// What the seven function help pages share: their one text block.
#include "windows/timeline/FunctionHelpPages.h"

#include "windows/shell/Localization.h"
#include "windows/shell/controls/PageBlocks.h"

namespace Ostrel::Windows::Detail {

void BuildFunctionHelpPage(Zorbel::Windows::Controls::Div& page, int32_t body)
{
    const Qel::String<char16_t> text = Localization::GetSectionText(body);
    if (auto block = Qel::MakeCounted<Controls::CustomText>(text.AsConstString(), 1.0f))
        page.GetClientWindow()->InsertChild(0xFFFFFFFFu, block);
}

} // namespace Ostrel::Windows::Detail
