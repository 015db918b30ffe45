#include "windows/shell/StatusbarWindow.h"

#include "framework/widgets/Text.h"
#include "windows/shell/Localization.h"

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

StatusbarWindow::~StatusbarWindow() { Unbind(); }

const TypeTag* StatusbarWindow::GetTypeId() const { return &kTypeTag; }

bool StatusbarWindow::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || Div::IsKindOf(tag); }

void StatusbarWindow::Unbind()
{
    if (toolbox_)
        toolbox_->PropertyChanged.DisconnectObject(this);
    toolbox_.Reset();
}

void StatusbarWindow::Bind(const Qel::IntrusivePtr<Ostrel::Projects::Project>& project)
{
    Unbind();
    project_ = project;
    if (!project_)
        return;
    if (const Qel::IntrusivePtr<Ostrel::Projects::Toolbox> toolbox = project_->GetToolbox())
        toolbox_ = toolbox->Get2DFootageToolbox();
    if (toolbox_)
        toolbox_->PropertyChanged.Connect(this, &StatusbarWindow::OnToolboxChanged);
}

void StatusbarWindow::Refresh()
{
    held_ = Said();
    noticeShown_ = false;
    failureShown_ = false;
    hintHeldBack_ = false;
    failurePath_ = Qel::String<char16_t>();
    if (!hintText_)
        return;
    hintText_->SetText(u"");
    hintText_->SetColour(kHintColour);
    if (!toolbox_)
        return;
    // A damaged file can name any tool: one without a hint leaves the strip empty.
    const uint32_t tool = toolbox_->GetProperty().depthBrushOperation;
    if (tool < kToolCount)
        SetHintText(Localization::GetToolHintText(static_cast<int32_t>(tool + 1)));
}

void StatusbarWindow::SetHintText(Qel::ConstString<char16_t> text)
{
    if (hintText_)
        hintText_->SetText(text);
}

bool StatusbarWindow::IsPutRightBy(const Said& said, Localization::Failure failure, Qel::ConstString<char16_t> path)
{
    if (said.failure != failure)
        return false;
    // Another picture's line is not this one's to take away.
    return failure != Localization::Failure::kPicture || said.path.AsConstString().Equals(path);
}

void StatusbarWindow::HoldShownFailure()
{
    if (failureShown_)
        held_ = Said{true, failure_, failureCause_, failurePath_};
}

void StatusbarWindow::ShowFailure(Localization::Failure failure, Platform::FailureCause cause,
                                  Qel::ConstString<char16_t> path)
{
    // The same failure said again replaces itself; another one waits behind it.
    if (failureShown_ && !IsPutRightBy(Said{true, failure_, failureCause_, failurePath_}, failure, path))
        HoldShownFailure();
    if (held_.held && IsPutRightBy(held_, failure, path))
        held_ = Said();
    failureShown_ = true;
    noticeShown_ = false;
    failure_ = failure;
    failureCause_ = cause;
    failurePath_ = Qel::String<char16_t>(path);
    actedSinceFailure_ = false;
    hintHeldBack_ = false;
    if (!hintText_)
        return;
    hintText_->SetText(Localization::GetFailureText(failure, cause, path));
    hintText_->SetColour(kFailureColour);
}

void StatusbarWindow::GiveWay()
{
    if (!held_.held) {
        Refresh();
        return;
    }
    const Said back = held_;
    held_ = Said();
    // Said as if new: it has its own chance to be read.
    failureShown_ = false;
    ShowFailure(back.failure, back.cause, back.path);
}

void StatusbarWindow::ClearFailure(Localization::Failure failure, Qel::ConstString<char16_t> path)
{
    if (held_.held && IsPutRightBy(held_, failure, path))
        held_ = Said();
    if (failureShown_ && IsPutRightBy(Said{true, failure_, failureCause_, failurePath_}, failure, path))
        GiveWay();
}

void StatusbarWindow::ShowNotice(Qel::ConstString<char16_t> text)
{
    HoldShownFailure();
    failureShown_ = false;
    noticeShown_ = true;
    hintHeldBack_ = false;
    failurePath_ = Qel::String<char16_t>();
    if (!hintText_)
        return;
    hintText_->SetText(text);
    hintText_->SetColour(kHintColour);
}

void StatusbarWindow::OnUserInput()
{
    if (noticeShown_ && held_.held) {
        GiveWay();
        return;
    }
    if (!failureShown_)
        return;
    actedSinceFailure_ = true;
    if (hintHeldBack_)
        Refresh();
}

void StatusbarWindow::OnToolboxChanged(Ostrel::Projects::_2DFootageToolbox&, const void*)
{
    // Only a change the user did not make can come before any input since the failure, or
    // before the input that brings a held failure back.
    if ((failureShown_ && !actedSinceFailure_) || (noticeShown_ && held_.held)) {
        hintHeldBack_ = true;
        return;
    }
    Refresh();
}

} // namespace Ostrel::Windows
