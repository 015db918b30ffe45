#include "windows/shell/ProgressWindow.h"

#include "framework/widgets/Text.h"
#include "windows/shell/Localization.h"
#include "windows/shell/ShellTexts.h"

namespace Ostrel::Windows {

using Zorbel::Windows::TypeTag;
namespace Style = Zorbel::Windows::Style;
namespace Unit = Zorbel::Windows::Unit;
using Zorbel::Windows::Controls::Text;

const TypeTag ProgressWindow::kTypeTag = {&Zorbel::Windows::Controls::Area::kTypeTag};

ProgressWindow::ProgressWindow() : Area(kTitleBar)
{
    SetStateBits(Zorbel::Windows::State::kPopupLayer, true);
    SetStyleBits(Style::kOutOfFlow | Style::kFocusable, true);
    SetLookFlags(GetLookFlags() | kBackground);
    SetPositionSpec(0, {Unit::kRelative, 0.4f});
    SetPositionSpec(1, {Unit::kRelative, 0.45f});
    SetSizeSpec(0, {Unit::kShare, 0.2f});
    SetSizeSpec(1, {Unit::kShare, 0.1f});
    if (Zorbel::Windows::Controls::AreaFrame* bar = GetTitleBar())
        if (Text* title = bar->GetTitle())
            title->SetText(Localization::GetUiText(kTextProgress));
    for (int32_t id : {kTextNowProcessing, kTextPleaseWait}) {
        if (auto line = Qel::MakeCounted<Text>(Localization::GetUiText(id))) {
            line->SetStyleBits(Style::kRowBreak, true);
            GetClientWindow()->InsertChild(0xFFFFFFFFu, line);
        }
    }
}

ProgressWindow::~ProgressWindow() = default;

const TypeTag* ProgressWindow::GetTypeId() const { return &kTypeTag; }

bool ProgressWindow::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || Area::IsKindOf(tag); }

} // namespace Ostrel::Windows
