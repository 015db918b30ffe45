#include "windows/shell/ControlHelpWindow.h"

#include "framework/widgets/Text.h"
#include "windows/shell/Localization.h"
#include "windows/shell/ShellTexts.h"

namespace Ostrel::Windows {

using Zorbel::Windows::TypeTag;
namespace Style = Zorbel::Windows::Style;
namespace Unit = Zorbel::Windows::Unit;
using Zorbel::Windows::Controls::Text;

const TypeTag ControlHelpWindow::kTypeTag = {&Zorbel::Windows::Controls::Area::kTypeTag};

ControlHelpWindow::ControlHelpWindow() : Area(kTitleBar | kCloseButton)
{
    SetStateBits(Zorbel::Windows::State::kPopupLayer, true);
    SetStyleBits(Style::kOutOfFlow | Style::kFocusable, true);
    SetLookFlags(GetLookFlags() | kBackground);
    // Position and height are replaced every frame by the main window's layout.
    SetPositionSpec(0, {Unit::kFromContentStart, 0.0f});
    SetPositionSpec(1, {Unit::kFromContentStart, 0.0f});
    SetSizeSpec(0, {Unit::kLines, 10.0f});
    SetSizeSpec(1, {Unit::kAbsolute, 0.0f});
    if (Zorbel::Windows::Controls::AreaFrame* bar = GetTitleBar())
        if (Text* title = bar->GetTitle())
            title->SetText(Localization::GetUiText(kTextControlHelp));
    if (auto text = Qel::MakeCounted<Text>(Localization::GetControlHelpText(0))) {
        text->alignX = 2;
        GetClientWindow()->InsertChild(0xFFFFFFFFu, text);
    }
}

ControlHelpWindow::~ControlHelpWindow() = default;

const TypeTag* ControlHelpWindow::GetTypeId() const { return &kTypeTag; }

bool ControlHelpWindow::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || Area::IsKindOf(tag); }

} // namespace Ostrel::Windows
