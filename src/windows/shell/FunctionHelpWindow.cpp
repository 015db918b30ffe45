#include "windows/shell/FunctionHelpWindow.h"

#include "framework/widgets/Combo.h"

namespace Ostrel::Windows {

using Zorbel::Windows::TypeTag;
namespace Style = Zorbel::Windows::Style;
namespace Unit = Zorbel::Windows::Unit;

const TypeTag FunctionHelpWindow::kTypeTag = {&Zorbel::Windows::Controls::Area::kTypeTag};

FunctionHelpWindow::FunctionHelpWindow() : Area(kTitleBar | kCloseButton | kMovable)
{
    SetStyleBits(Style::kOutOfFlow | Style::kFocusable, true);
    SetStateBits(Zorbel::Windows::State::kPopupLayer, true);
    SetLookFlags(GetLookFlags() | kBackground);
    SetPositionSpec(0, {Unit::kCentred, 0.0f});
    SetPositionSpec(1, {Unit::kCentred, 0.0f});
    SetSizeSpec(0, {Unit::kLines, 34.0f});
    SetSizeSpec(1, {Unit::kLines, 21.0f});
    topicCombo = Qel::MakeCounted<Zorbel::Windows::Controls::Combo>();
    if (topicCombo) {
        static const char16_t* const kTopics[kTopicCount] = {u"Project setting", u"Composite", u"Footage",
                                                             u"Footage(Layer)", u"Toolbox", u"Exporter(Simple movie)",
                                                             u"Exporter(Model)"};
        for (const char16_t* title : kTopics)
            topicCombo->AddItem(Qel::ConstString<char16_t>(title), Zorbel::Windows::BindKey());
        topicCombo->SetStyleBits(Style::kRowBreak, true);
        GetClientWindow()->InsertChild(0xFFFFFFFFu, topicCombo);
    }
    ShowTopic(0);
    if (topicCombo)
        topicCombo->Select(0);
}

FunctionHelpWindow::~FunctionHelpWindow() = default;

const TypeTag* FunctionHelpWindow::GetTypeId() const { return &kTypeTag; }

bool FunctionHelpWindow::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || Area::IsKindOf(tag); }

void FunctionHelpWindow::ShowTopic(int topic)
{
    if (topic >= 0 && topic < kTopicCount)
        topic_ = topic;
}

} // namespace Ostrel::Windows
