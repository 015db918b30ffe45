#include "windows/shell/FunctionHelpWindow.h"

#include "framework/widgets/Combo.h"
#include "framework/widgets/Text.h"
#include "windows/shell/Localization.h"
#include "windows/timeline/FunctionHelpPages.h"

namespace Ostrel::Windows {

using Zorbel::Windows::TypeTag;
using Zorbel::Windows::WindowPtr;
using Zorbel::Windows::Controls::Div;
namespace Style = Zorbel::Windows::Style;
namespace Unit = Zorbel::Windows::Unit;

namespace {

constexpr uint32_t kAppend = 0xFFFFFFFFu;
// The window's title, "Function help".
constexpr int32_t kTextFunctionHelp = 113;

} // namespace

const TypeTag FunctionHelpWindow::kTypeTag = {&Zorbel::Windows::Controls::Area::kTypeTag};

FunctionHelpWindow::FunctionHelpWindow() : Area(kTitleBar | kCloseButton | kMovable)
{
    if (Zorbel::Windows::Controls::AreaFrame* bar = GetTitleBar())
        if (Zorbel::Windows::Controls::Text* title = bar->GetTitle())
            title->SetText(Localization::GetUiText(kTextFunctionHelp));
    SetPositionSpec(0, {Unit::kCentred, 0.0f});
    SetPositionSpec(1, {Unit::kCentred, 0.0f});
    SetSizeSpec(0, {Unit::kLines, 34.0f});
    SetSizeSpec(1, {Unit::kLines, 21.0f});
    if (Div* body = GetBody())
        body->SetChildAlign(0, 3);
    SetStyleBits(Style::kOutOfFlow | Style::kFocusable, true);
    SetStateBits(Zorbel::Windows::State::kPopupLayer, true);
    SetLookFlags(GetLookFlags() | kBackground);

    pages.Reserve(kTopicCount);
    pages.PushBack(WindowPtr(Qel::MakeCounted<ProjectSettingPage>()));
    pages.PushBack(WindowPtr(Qel::MakeCounted<CompositePage>()));
    pages.PushBack(WindowPtr(Qel::MakeCounted<_2DFootagePage>()));
    pages.PushBack(WindowPtr(Qel::MakeCounted<_2DFootageLayerPage>()));
    pages.PushBack(WindowPtr(Qel::MakeCounted<ToolboxPage>()));
    pages.PushBack(WindowPtr(Qel::MakeCounted<ExporterSimpleMoviePage>()));
    pages.PushBack(WindowPtr(Qel::MakeCounted<ExporterModelPage>()));

    topicCombo = Qel::MakeCounted<Zorbel::Windows::Controls::Combo>();
    if (topicCombo) {
        for (int topic = 0; topic < kTopicCount; ++topic)
            topicCombo->AddItem(Localization::GetSectionText(2 * topic), Zorbel::Windows::BindKey());
        topicCombo->selectionEvent.Connect(this, &FunctionHelpWindow::OnTopicSelected);
        topicCombo->SetStyleBits(Style::kRowBreak, true);
        GetClientWindow()->InsertChild(kAppend, topicCombo);
    }
    pageHolder = Qel::MakeCounted<Div>(0u);
    if (pageHolder) {
        pageHolder->SetStyleBits(Style::kRowBreak, true);
        pageHolder->SetSizeSpec(0, {Unit::kFill, 0.0f});
        pageHolder->SetSizeSpec(1, {Unit::kFill, 0.0f});
        GetClientWindow()->InsertChild(kAppend, pageHolder);
    }
    ShowTopic(0);
    if (topicCombo)
        topicCombo->Select(0);
}

FunctionHelpWindow::~FunctionHelpWindow()
{
    if (topicCombo)
        topicCombo->selectionEvent.DisconnectObject(this);
    topicCombo.Reset();
    pageHolder.Reset();
    pages.Clear();
}

const TypeTag* FunctionHelpWindow::GetTypeId() const { return &kTypeTag; }

bool FunctionHelpWindow::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || Area::IsKindOf(tag); }

void FunctionHelpWindow::ShowTopic(int topic)
{
    if (!pageHolder)
        return;
    Zorbel::Windows::IWindow* holder = pageHolder->GetClientWindow();
    holder->RemoveAllChildren(0);
    const uint32_t index = static_cast<uint32_t>(topic);
    if (index < pages.Count() && pages[index])
        holder->InsertChild(kAppend, pages[index]);
}

int FunctionHelpWindow::GetTopic() const
{
    if (!pageHolder)
        return -1;
    const Zorbel::Windows::IWindow* shown = pageHolder->GetClientWindow()->ChildAt(0);
    for (uint32_t i = 0; shown && i < pages.Count(); ++i)
        if (pages[i].Get() == shown)
            return static_cast<int>(i);
    return -1;
}

bool FunctionHelpWindow::OnTopicSelected(Zorbel::Windows::Controls::Combo&, uint32_t index)
{
    if (index < static_cast<uint32_t>(kTopicCount))
        ShowTopic(static_cast<int>(index));
    return false;
}

} // namespace Ostrel::Windows
