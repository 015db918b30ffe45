#pragma once
// The function help window in the main window's window layer: one help page per topic, chosen
// in a combo above the page. Stand-in: the combo and the remembered topic; the pages come later.
#include "framework/widgets/Area.h"

namespace Zorbel::Windows::Controls {
class Combo;
}

namespace Ostrel::Windows {

class FunctionHelpWindow : public Zorbel::Windows::Controls::Area {
public:
    static const Zorbel::Windows::TypeTag kTypeTag;
    static constexpr int kTopicCount = 7;

    FunctionHelpWindow();
    ~FunctionHelpWindow() override;

    const Zorbel::Windows::TypeTag* GetTypeId() const override;
    bool IsKindOf(const Zorbel::Windows::TypeTag* tag) const override;

    // Shows the page of the topic; the combo is left alone.
    void ShowTopic(int topic);
    int GetTopic() const { return topic_; }

    Qel::IntrusivePtr<Zorbel::Windows::Controls::Combo, Qel::Threading::UnsafePolicy> topicCombo;

private:
    int topic_ = 0;
};

} // namespace Ostrel::Windows
