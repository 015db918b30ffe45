// Edit.h before anything that declares the label class Controls::Text (Area.h does): the Edit's
// text arguments are the Windows::Text view of the same name.
#include "framework/widgets/Edit.h"
#include "framework/widgets/EditField.h"
#include "framework/widgets/OverlayRoot.h"
#include "framework/widgets/Text.h"

#include <charconv>

#include "framework/app/FrameTimer.h"

namespace Zorbel::Windows {

using Controls::Area;
using Controls::Edit;
using Controls::EditField;

namespace {

constexpr uint32_t kAppend = 0xFFFFFFFFu;
// The read-only, multi-line box of the log and of the console's output: vertical scroll bar,
// following the end of appended text.
constexpr uint32_t kOutputEditFlags = Edit::kVerticalScroll | Edit::kReadOnly | Edit::kFollowEnd | Edit::kMultiLine;
// Alignment overrides of the window style (0 parent's, 1 start, 3 end).
constexpr uint32_t kAlignStart = 1;
constexpr uint32_t kAlignEnd = 3;
// Room for the rate's digits and "fps" (the status text's buffer in units).
constexpr uint32_t kStatusTextUnits = 32;

void SetAlign(IWindow& window, uint32_t shift, uint32_t align)
{
    window.SetStyle((window.GetStyle() & ~(3u << shift)) | (align << shift));
}

void SetTitle(Area& area, Qel::ConstString<char16_t> title)
{
    if (Controls::AreaFrame* bar = area.GetTitleBar())
        if (Controls::Text* text = bar->GetTitle())
            text->SetText(title);
}

// Lines holding text: a final line feed ends the last line rather than starting an empty one.
uint32_t CountTextLines(EditField& field)
{
    TextLayout* layout = field.GetLayout();
    if (!layout)
        return 0;
    const uint32_t length = field.GetLength();
    if (length == 0)
        return 0;
    layout->Layout(); // the line count follows the records only after a layout
    return layout->GetChar(length - 1) == u'\n' ? layout->lines - 1 : layout->lines;
}

// Appends text to an output box, first erasing its first line when it holds limit lines.
void AppendBounded(Edit* edit, Qel::ConstString<char16_t> text, uint32_t limit)
{
    EditField* field = edit ? edit->GetField() : nullptr;
    if (!field || !field->GetLayout())
        return;
    if (CountTextLines(*field) >= limit)
        field->EraseFirstLine();
    field->AppendText(text);
}

Qel::IntrusivePtr<Edit, Qel::Threading::UnsafePolicy> MakeOutputEdit()
{
    return Qel::MakeCounted<Edit>(kOutputEditFlags);
}

} // namespace

// --- Status window ---------------------------------------------------------------------------------

const TypeTag StatusWindow::kTypeTag = {&Area::kTypeTag};

StatusWindow::StatusWindow() : Area(kStyle)
{
    counters.windowStart = FrameTimer::GetFrameClock();
    SetStyleBits(Style::kOutOfFlow, true);
    SetAlign(*this, Style::kAlignXShift, kAlignEnd);
    SetAlign(*this, Style::kAlignYShift, kAlignEnd);
    SetSizeSpec(0, {Unit::kFit, 0.0f});
    SetSizeSpec(1, {Unit::kFit, 0.0f});
    SetTitle(*this, u"Status");
    text_ = Qel::MakeCounted<Controls::Text>();
    if (text_) {
        text_->SetSizeSpec(0, {Unit::kLines, 16.0f});
        text_->SetSizeSpec(1, {Unit::kLines, 1.0f});
        text_->alignX = 1;
        AddChild(kAppend, text_);
    }
    SetStatusCounters(&counters);
}

StatusWindow::~StatusWindow()
{
    if (GetStatusCounters() == &counters)
        SetStatusCounters(nullptr);
    text_.Reset();
}

const TypeTag* StatusWindow::GetTypeId() const { return &kTypeTag; }
bool StatusWindow::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || Area::IsKindOf(tag); }

void StatusWindow::OnPostUpdate()
{
    Area::OnPostUpdate();
    if (!(counters.flags & StatusCounters::kRefreshFlag))
        return;
    counters.flags &= ~StatusCounters::kRefreshFlag;
    if (!text_)
        return;
    char digits[16];
    const auto written = std::to_chars(digits, digits + sizeof digits, counters.shownRate);
    char16_t buffer[kStatusTextUnits];
    uint32_t n = 0;
    for (const char* c = digits; c != written.ptr; ++c)
        buffer[n++] = static_cast<char16_t>(*c);
    constexpr char16_t kSuffix[] = u"fps";
    constexpr uint32_t kSuffixUnits = sizeof kSuffix / sizeof kSuffix[0] - 1;
    if (n + kSuffixUnits < kStatusTextUnits)
        for (uint32_t i = 0; i < kSuffixUnits; ++i)
            buffer[n++] = kSuffix[i];
    text_->SetText(Qel::ConstString<char16_t>::Units(buffer, n));
}

// --- Log window ------------------------------------------------------------------------------------

const TypeTag LogWindow::kTypeTag = {&Area::kTypeTag};

LogWindow::LogWindow() : Area(kStyle)
{
    edit_ = MakeOutputEdit();
    SetStyleBits(Style::kOutOfFlow, true);
    SetAlign(*this, Style::kAlignXShift, kAlignEnd);
    SetAlign(*this, Style::kAlignYShift, kAlignEnd);
    SetSizeSpec(0, {Unit::kLines, 16.0f});
    SetSizeSpec(1, {Unit::kLines, 6.0f});
    SetTitle(*this, u"Log");
    if (edit_) {
        edit_->SetSizeSpec(0, {Unit::kFill, 0.0f});
        edit_->SetSizeSpec(1, {Unit::kFill, 0.0f});
        AddChild(kAppend, edit_);
    }
}

LogWindow::~LogWindow() { edit_.Reset(); }

const TypeTag* LogWindow::GetTypeId() const { return &kTypeTag; }
bool LogWindow::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || Area::IsKindOf(tag); }

void LogWindow::Append(Qel::ConstString<char16_t> text)
{
    OverlayRoot* overlay = GetOverlay();
    LogWindow* log = overlay ? overlay->GetLog() : nullptr;
    if (log)
        AppendBounded(log->edit_.Get(), text, kMaxLines);
}

// --- Console ---------------------------------------------------------------------------------------

const TypeTag ConsoleWindow::kTypeTag = {&Area::kTypeTag};

ConsoleWindow::ConsoleWindow() : Area(kStyle)
{
    output_ = MakeOutputEdit();
    input_ = Qel::MakeCounted<Edit>(0u);
    SetStyleBits(Style::kOutOfFlow, true);
    SetAlign(*this, Style::kAlignYShift, kAlignStart);
    SetSizeSpec(0, {Unit::kFill, 0.0f});
    SetSizeSpec(1, {Unit::kFit, 0.0f});
    if (output_) {
        output_->SetStyleBits(Style::kRowBreak, true);
        output_->SetSizeSpec(0, {Unit::kFill, 0.0f});
        output_->SetSizeSpec(1, {Unit::kLines, 5.0f});
    }
    if (input_) {
        input_->SetSizeSpec(0, {Unit::kFill, 0.0f});
        input_->SetSizeSpec(1, {Unit::kLines, 1.0f});
        input_->committedEvent.Connect(this, &ConsoleWindow::OnCommand);
    }
    if (output_)
        AddChild(kAppend, output_);
    if (input_)
        AddChild(kAppend, input_);
}

ConsoleWindow::~ConsoleWindow()
{
    input_.Reset();
    output_.Reset();
}

const TypeTag* ConsoleWindow::GetTypeId() const { return &kTypeTag; }
bool ConsoleWindow::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || Area::IsKindOf(tag); }

bool ConsoleWindow::OnCommand(Edit& input, const Text& text)
{
    // The committed text may live in the input's own buffers, which the clear below rewrites.
    const Qel::String<char16_t> command(text);
    if (output_ && output_->GetField()) {
        AppendBounded(output_.Get(), command, kMaxOutputLines);
        output_->GetField()->AppendText(u"\n");
    }
    const Qel::ConstString<char16_t> typed = command.AsConstString();
    OverlayRoot* overlay = GetOverlay();
    if (typed.Equals(u"show status")) {
        if (overlay)
            overlay->ShowStatus();
    } else if (typed.Equals(u"hide status")) {
        OverlayRoot::HideStatus();
    } else if (typed.Equals(u"show log")) {
        if (overlay)
            overlay->ShowLog();
    } else if (typed.Equals(u"hide log")) {
        OverlayRoot::HideLog();
    }
    if (EditField* field = input.GetField())
        field->Clear();
    return false;
}

// --- Overlay root ----------------------------------------------------------------------------------

const TypeTag OverlayRoot::kTypeTag = {&RootWindow::kTypeTag};

OverlayRoot::OverlayRoot()
{
    console_ = Qel::MakeCounted<ConsoleWindow>();
    status_ = Qel::MakeCounted<StatusWindow>();
    log_ = Qel::MakeCounted<LogWindow>();
    if (console_)
        InsertChild(kAppend, console_);
    if (status_)
        InsertChild(kAppend, status_);
}

OverlayRoot::~OverlayRoot()
{
    log_.Reset();
    status_.Reset();
    console_.Reset();
}

const TypeTag* OverlayRoot::GetTypeId() const { return &kTypeTag; }
bool OverlayRoot::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || RootWindow::IsKindOf(tag); }

void OverlayRoot::OnPostUpdate()
{
    RootWindow::OnPostUpdate();
    if (console_)
        console_->SetVisible(!HasState(State::kDisabled));
}

void OverlayRoot::ShowStatus()
{
    if (status_ && !status_->GetRoot())
        InsertChild(kAppend, status_);
}

void OverlayRoot::ShowLog()
{
    if (log_ && !log_->GetRoot())
        InsertChild(kAppend, log_);
}

void OverlayRoot::HideStatus()
{
    OverlayRoot* overlay = GetOverlay();
    if (overlay && overlay->status_ && overlay->status_->GetRoot())
        overlay->RemoveChild(WindowPtr(overlay->status_.Get()));
}

void OverlayRoot::HideLog()
{
    OverlayRoot* overlay = GetOverlay();
    if (overlay && overlay->log_ && overlay->log_->GetRoot())
        overlay->RemoveChild(WindowPtr(overlay->log_.Get()));
}

OverlayRoot* GetOverlay()
{
    return WindowCast<OverlayRoot>(GetOverlayRoot().Get());
}

} // namespace Zorbel::Windows
