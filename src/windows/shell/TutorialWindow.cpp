#include "windows/shell/TutorialWindow.h"

#include <charconv>

#include "framework/widgets/Button.h"
#include "framework/widgets/Mark.h"
#include "framework/widgets/Text.h"
#include "windows/shell/FixedTexts.h"
#include "windows/shell/Localization.h"
#include "windows/timeline/TutorialPages.h"

namespace Ostrel::Windows {

using Zorbel::Windows::IWindow;
using Zorbel::Windows::TypeTag;
using Zorbel::Windows::WindowPtr;
using Zorbel::Windows::Controls::Button;
using Zorbel::Windows::Controls::Div;
using Zorbel::Windows::Controls::Mark;
namespace Style = Zorbel::Windows::Style;
namespace Unit = Zorbel::Windows::Unit;

namespace {

constexpr uint32_t kAppend = 0xFFFFFFFFu;
// The window's title, "Tutorial".
constexpr int32_t kTextTutorial = 114;
// The skin's arrow symbol, pointing back; a quarter turn points it forward.
constexpr uint32_t kArrowSymbol = 1;

// A one-line square button showing the arrow turned by `quarterTurns`.
Zorbel::Windows::Controls::ButtonPtr ArrowButton(uint32_t quarterTurns)
{
    Zorbel::Windows::Controls::ButtonPtr button = Qel::MakeCounted<Button>(uint8_t{0}, uint8_t{3});
    if (!button)
        return button;
    button->SetSizeSpec(0, {Unit::kLines, 1.0f});
    button->SetSizeSpec(1, {Unit::kLines, 1.0f});
    if (auto arrow = Qel::MakeCounted<Mark>(kArrowSymbol, 0u, quarterTurns))
        button->InsertChild(kAppend, arrow);
    return button;
}

void AppendDecimal(Qel::String<char16_t>& text, uint32_t value)
{
    char digits[12];
    const std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, value);
    for (const char* c = digits; c != r.ptr; ++c) {
        const char16_t unit[2] = {static_cast<char16_t>(*c), 0};
        text.Append(unit);
    }
}

} // namespace

const TypeTag TutorialWindow::kTypeTag = {&Zorbel::Windows::Controls::Area::kTypeTag};

TutorialWindow::TutorialWindow() : Area(kTitleBar | kCloseButton | kMovable)
{
    if (Zorbel::Windows::Controls::AreaFrame* bar = GetTitleBar())
        if (Zorbel::Windows::Controls::Text* title = bar->GetTitle())
            title->SetText(Localization::GetUiText(kTextTutorial));
    SetPositionSpec(0, {Unit::kCentred, 0.0f});
    SetPositionSpec(1, {Unit::kCentred, 0.0f});
    SetSizeSpec(0, {Unit::kLines, 40.0f});
    SetSizeSpec(1, {Unit::kLines, 36.0f});
    // The arrows and the counter stand at the right of their row.
    if (Div* body = GetBody())
        body->SetChildAlign(0, 3);
    SetStyleBits(Style::kOutOfFlow | Style::kFocusable, true);
    SetStateBits(Zorbel::Windows::State::kPopupLayer, true);
    SetLookFlags(GetLookFlags() | kBackground);

    pages.Reserve(kPageCount);
    pages.PushBack(WindowPtr(Qel::MakeCounted<Page1>()));
    pages.PushBack(WindowPtr(Qel::MakeCounted<Page2>()));
    pages.PushBack(WindowPtr(Qel::MakeCounted<Page3>()));
    pages.PushBack(WindowPtr(Qel::MakeCounted<Page4>()));
    pages.PushBack(WindowPtr(Qel::MakeCounted<Page5>()));
    pages.PushBack(WindowPtr(Qel::MakeCounted<Page6>()));
    pages.PushBack(WindowPtr(Qel::MakeCounted<Page7>()));
    pages.PushBack(WindowPtr(Qel::MakeCounted<Page8>()));
    pages.PushBack(WindowPtr(Qel::MakeCounted<Page9>()));
    pages.PushBack(WindowPtr(Qel::MakeCounted<Page10>()));

    IWindow* client = GetClientWindow();
    if (Zorbel::Windows::Controls::ButtonPtr previous = ArrowButton(0)) {
        previous->pushEvent.Connect(this, &TutorialWindow::OnPrevious);
        client->InsertChild(kAppend, previous);
    }
    pageLabel = Qel::MakeCounted<Zorbel::Windows::Controls::Text>();
    if (pageLabel)
        client->InsertChild(kAppend, pageLabel);
    if (Zorbel::Windows::Controls::ButtonPtr next = ArrowButton(1)) {
        next->SetStyleBits(Style::kRowBreak, true);
        next->pushEvent.Connect(this, &TutorialWindow::OnNext);
        client->InsertChild(kAppend, next);
    }
    pageHolder = Qel::MakeCounted<Div>(0u);
    if (pageHolder) {
        pageHolder->SetStyleBits(Style::kRowBreak, true);
        pageHolder->SetSizeSpec(0, {Unit::kFill, 0.0f});
        pageHolder->SetSizeSpec(1, {Unit::kFill, 0.0f});
        client->InsertChild(kAppend, pageHolder);
    }
    ShowPage(currentPage);
}

TutorialWindow::~TutorialWindow()
{
    // The arrows are the body's; they may outlive this window's handlers only while it goes.
    if (IWindow* client = GetClientWindow())
        for (uint32_t i = 0; i < client->ChildCount(); ++i)
            if (Button* button = Zorbel::Windows::WindowCast<Button>(client->ChildAt(i)))
                button->pushEvent.DisconnectObject(this);
    pageLabel.Reset();
    pageHolder.Reset();
    pages.Clear();
}

const TypeTag* TutorialWindow::GetTypeId() const { return &kTypeTag; }

bool TutorialWindow::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || Area::IsKindOf(tag); }

void TutorialWindow::ShowPage(uint32_t index)
{
    if (index >= pages.Count())
        return;
    currentPage = index;
    if (pageLabel) {
        Qel::String<char16_t> counter;
        AppendDecimal(counter, index + 1);
        counter.Append(Localization::kPageLabelSeparator);
        AppendDecimal(counter, pages.Count());
        pageLabel->SetText(counter.AsConstString());
    }
    if (pageHolder) {
        IWindow* holder = pageHolder->GetClientWindow();
        holder->RemoveAllChildren(0);
        if (pages[index])
            holder->InsertChild(kAppend, pages[index]);
    }
}

bool TutorialWindow::OnPrevious(Button&)
{
    if (currentPage > 0)
        ShowPage(currentPage - 1);
    return false;
}

bool TutorialWindow::OnNext(Button&)
{
    if (currentPage + 1 < pages.Count())
        ShowPage(currentPage + 1);
    return false;
}

} // namespace Ostrel::Windows
