#include "windows/shell/SplashWindow.h"

#include "framework/app/FrameSeams.h"
#include "framework/app/FrameTimer.h"
#include "windows/shell/FixedTexts.h"
#include "windows/shell/controls/PageBlocks.h"

namespace Ostrel::Windows {

using Zorbel::Windows::IWindow;
using Zorbel::Windows::TypeTag;
using Zorbel::Windows::Controls::Div;
using Ostrel::Windows::Controls::CustomText;
using Ostrel::Windows::Controls::EdgePicture;
using Ostrel::Windows::Controls::Spacer;
namespace Style = Zorbel::Windows::Style;
namespace State = Zorbel::Windows::State;
namespace Unit = Zorbel::Windows::Unit;

namespace {

constexpr uint32_t kAppend = 0xFFFFFFFFu;
constexpr uint32_t kPanelColour = 0xE0000000u;
constexpr uint32_t kBuildLineColour = 0xFFC0C0C0u;
// The margin around the panel's content: two text lines, which leaves the content its 21.4
// lines of height inside the panel's 26.
constexpr float kMargin = 0.048f;
constexpr uint32_t kFirstPicture = 0;
constexpr uint32_t kSecondPicture = 2;
constexpr float kPictureWidth = 12.0f;
constexpr float kPictureHeight = 7.2f;
constexpr float kPictureGap = 4.0f;

// "Build." and the compiler's date, as the panel's second line shows it.
Qel::String<char16_t> BuildLine()
{
    constexpr char kDate[] = __DATE__;
    char16_t date[sizeof kDate + 1] = {u' '};
    for (size_t i = 0; i + 1 < sizeof kDate; ++i)
        date[i + 1] = static_cast<char16_t>(kDate[i]);
    Qel::String<char16_t> line{Qel::ConstString<char16_t>(Localization::kSplashBuildLabel)};
    line.Append(date);
    return line;
}

// A press anywhere on the panel is the panel's: its parts take no pointer of their own.
void PassPointerThrough(IWindow& window)
{
    for (uint32_t i = 0; i < window.ChildCount(); ++i)
        if (IWindow* child = window.ChildAt(i)) {
            child->SetStyleBits(Style::kHitTestable, false);
            PassPointerThrough(*child);
        }
}

} // namespace

const TypeTag SplashWindow::kTypeTag = {&Div::kTypeTag};

SplashWindow::SplashWindow() : Div(0u)
{
    SetPositionSpec(0, {Unit::kCentred, 0.0f});
    SetPositionSpec(1, {Unit::kCentred, 0.0f});
    SetSizeSpec(0, {Unit::kLines, 40.0f});
    SetSizeSpec(1, {Unit::kLines, 26.0f});
    SetStateBits(State::kReceivesPointer | State::kPopupLayer, true);
    SetStyleBits(Style::kDrawsItself | Style::kOutOfFlow | Style::kFocusable, true);
    SetLookFlags(kBackground | kFrame);
    SetBackgroundColour(kPanelColour);
    for (uint32_t side = 0; side < 4; ++side)
        SetPadding(side, kMargin);

    IWindow* client = GetClientWindow();
    if (auto heading = Qel::MakeCounted<Div>(0u)) {
        heading->SetSizeSpec(1, {Unit::kFit, 0.0f});
        heading->SetStyleBits(Style::kRowBreak, true);
        if (auto title = Qel::MakeCounted<CustomText>(Qel::ConstString<char16_t>(Localization::kProductTitle), 2.0f))
            heading->InsertChild(kAppend, title);
        const Qel::String<char16_t> build = BuildLine();
        if (auto line = Qel::MakeCounted<CustomText>(build.AsConstString(), kBuildLineColour, 1.0f))
            heading->InsertChild(kAppend, line);
        client->InsertChild(kAppend, heading);
    }
    if (auto picture = Qel::MakeCounted<EdgePicture>()) {
        picture->Build(kFirstPicture, {Unit::kLines, kPictureWidth}, {Unit::kLines, kPictureHeight}, true);
        picture->SetStyleBits(Style::kFocusable, true);
        client->InsertChild(kAppend, picture);
    }
    if (auto gap = Qel::MakeCounted<Spacer>()) {
        gap->SetSizeSpec(1, {Unit::kLines, kPictureGap});
        client->InsertChild(kAppend, gap);
    }
    if (auto picture = Qel::MakeCounted<EdgePicture>()) {
        picture->Build(kSecondPicture, {Unit::kLines, kPictureWidth}, {Unit::kLines, kPictureHeight}, false);
        client->InsertChild(kAppend, picture);
    }
    if (auto tagLine = Qel::MakeCounted<Div>(0u)) {
        tagLine->SetChildAlign(0, 3);
        tagLine->SetChildAlign(1, 2);
        tagLine->SetSizeSpec(1, {Unit::kLines, kPictureHeight});
        if (auto text = Qel::MakeCounted<CustomText>(1.2f))
            tagLine->InsertChild(kAppend, text);
        client->InsertChild(kAppend, tagLine);
    }
    PassPointerThrough(*this);
}

SplashWindow::~SplashWindow() = default;

const TypeTag* SplashWindow::GetTypeId() const { return &kTypeTag; }

bool SplashWindow::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || Div::IsKindOf(tag); }

void SplashWindow::OnPostUpdate()
{
    Div::OnPostUpdate();
    // Time spent before the first frame (start-up, the first layout) does not count.
    if (elapsed_ == kNotStarted) {
        elapsed_ = 0;
        Zorbel::GetFrameState().animating = true;
        return;
    }
    const uint32_t step = Zorbel::FrameTimer::GetFrameDelta();
    elapsed_ = step >= kShowMs - elapsed_ ? kShowMs : elapsed_ + step;
    if (elapsed_ >= kShowMs)
        CloseOnce();
    else
        Zorbel::GetFrameState().animating = true; // it closes on time, not at a later beat
}

void SplashWindow::OnButtonHeld(uint32_t) { CloseOnce(); }

void SplashWindow::CloseOnce()
{
    if (!HasState(State::kOwnClosing))
        Close();
}

} // namespace Ostrel::Windows
