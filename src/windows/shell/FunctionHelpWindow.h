#pragma once
// The function help window in the main window's window layer: seven help pages, one per topic,
// and a combo of the topic titles above the page holder; choosing a title shows its page. The
// pages live as long as the window and only move in and out of the holder, so each keeps its
// scroll position.
//
// Topics: 0 "Project setting", 1 "Composite", 2 "Footage", 3 "Footage(Layer)", 4 "Toolbox",
// 5 "Exporter(Simple movie)", 6 "Exporter(Model)".
#include <cstdint>

#include "base/Array.h"
#include "framework/widgets/Area.h"

namespace Zorbel::Windows::Controls {
class Combo;
}

namespace Ostrel::Windows {

class FunctionHelpWindow : public Zorbel::Windows::Controls::Area {
public:
    static const Zorbel::Windows::TypeTag kTypeTag;
    static constexpr int kTopicCount = 7;

    // The pages, in topic order (their own files in the timeline folder).
    class ProjectSettingPage;
    class CompositePage;
    class _2DFootagePage;
    class _2DFootageLayerPage;
    class ToolboxPage;
    class ExporterSimpleMoviePage;
    class ExporterModelPage;

    FunctionHelpWindow();
    ~FunctionHelpWindow() override;

    const Zorbel::Windows::TypeTag* GetTypeId() const override;
    bool IsKindOf(const Zorbel::Windows::TypeTag* tag) const override;

    // Shows the page of the topic; a topic outside 0-6 leaves the holder empty. The combo is
    // left alone.
    void ShowTopic(int topic);
    // The topic whose page the holder shows; -1 when it shows none.
    int GetTopic() const;
    // The combo's choice: indexes from 7 on are ignored. False: the combo's default runs too.
    bool OnTopicSelected(Zorbel::Windows::Controls::Combo& combo, uint32_t index);

    Qel::Array<Zorbel::Windows::WindowPtr> pages;
    Qel::IntrusivePtr<Zorbel::Windows::Controls::Combo, Qel::Threading::UnsafePolicy> topicCombo;
    Zorbel::Windows::Controls::DivPtr pageHolder;
};

} // namespace Ostrel::Windows
