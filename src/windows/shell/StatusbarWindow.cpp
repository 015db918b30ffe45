#include "windows/shell/StatusbarWindow.h"

#include "framework/widgets/Text.h"

namespace Ostrel::Windows {

using Zorbel::Windows::TypeTag;
namespace Style = Zorbel::Windows::Style;
namespace Unit = Zorbel::Windows::Unit;

const TypeTag StatusbarWindow::kTypeTag = {&Zorbel::Windows::Controls::Div::kTypeTag};

StatusbarWindow::StatusbarWindow(const Qel::IntrusivePtr<Ostrel::Projects::Project>& project) : Div(0u)
{
    // Placed and sized across the work area by the main window's layout every frame.
    SetPositionSpec(0, {Unit::kFromContentStart, 0.0f});
    SetPositionSpec(1, {Unit::kFromContentStart, 0.0f});
    SetSizeSpec(0, {Unit::kAbsolute, 0.0f});
    SetSizeSpec(1, {Unit::kLines, 1.5f});
    SetVisible(true);
    SetStyleBits(Style::kDrawsItself | Style::kOutOfFlow | Style::kFocusable, true);
    SetStateBits(Zorbel::Windows::State::kPopupLayer, true);
    SetLookFlags(kBackground | kFrame);
    hintText_ = Qel::MakeCounted<Zorbel::Windows::Controls::Text>();
    if (hintText_)
        InsertChild(0xFFFFFFFFu, hintText_);
    Bind(project);
}

StatusbarWindow::~StatusbarWindow() = default;

const TypeTag* StatusbarWindow::GetTypeId() const { return &kTypeTag; }

bool StatusbarWindow::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || Div::IsKindOf(tag); }

void StatusbarWindow::Bind(const Qel::IntrusivePtr<Ostrel::Projects::Project>& project) { project_ = project; }

void StatusbarWindow::Refresh()
{
    // The first-run hint goes; the tools' hints come with the toolbox.
    if (!hintText_)
        return;
    hintText_->SetText(u"");
    hintText_->SetColour(0xFFFFFFFFu);
}

void StatusbarWindow::SetHintText(Qel::ConstString<char16_t> text)
{
    if (hintText_)
        hintText_->SetText(text);
}

} // namespace Ostrel::Windows
