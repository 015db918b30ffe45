#pragma once
// The floating export settings window: a "SimpleMovie" and a "Model" tab, each holding its export
// page. The help button opens the function help on the topic of the tab shown. When an export
// starts, the pages store the tab in the project's settings (StoreSelectedPage), as interface
// state: no undo step, no notice, no modified mark. Main thread only.
//
// Edit.h comes first: its text arguments are the Windows::Text view, which the label class of
// the same name (declared by Area.h) would otherwise hide.
#include "framework/widgets/Edit.h"
#include "framework/widgets/Area.h"
#include "framework/widgets/TabControl.h"
#include "projects/model/Project.h"

namespace Ostrel::Windows {

class ExporterWindow : public Zorbel::Windows::Controls::Area {
public:
    static const Zorbel::Windows::TypeTag kTypeTag;
    // The function help's topics of the two tabs.
    static constexpr int kMovieHelpTopic = 5;
    static constexpr int kModelHelpTopic = 6;

    class SimpleMoviePage;
    class ModelPage;

    explicit ExporterWindow(const Qel::IntrusivePtr<Ostrel::Projects::Project>& project);
    ~ExporterWindow() override;

    const Zorbel::Windows::TypeTag* GetTypeId() const override;
    bool IsKindOf(const Zorbel::Windows::TypeTag* tag) const override;
    // The help button: the function help on the selected tab's topic; nothing without a tab.
    void OnHelp() override;

    // The selected tab into the project's export_showExportPage, written directly when it
    // differs.
    void StoreSelectedPage();

    const Qel::IntrusivePtr<Ostrel::Projects::Project>& GetProject() const { return project_; }
    SimpleMoviePage* GetSimpleMoviePage() const { return simpleMoviePage_; }
    ModelPage* GetModelPage() const { return modelPage_; }

    Zorbel::Windows::Controls::TabControlPtr tabControl;

private:
    Qel::IntrusivePtr<Ostrel::Projects::Project> project_;
    // Owned by their tab pages.
    SimpleMoviePage* simpleMoviePage_ = nullptr;
    ModelPage* modelPage_ = nullptr;
};

} // namespace Ostrel::Windows
