#pragma once
// The floating project settings window: one "Basic" tab holding the project's camera page
// (ProjectBasicPage.h). Its help button opens the function help on the project settings topic;
// leaving the tree (its close button) lets the main window's status bar replace the first-run
// hint. Main thread only.
//
// Edit.h comes first: its text arguments are the Windows::Text view, which the label class of
// the same name (declared by Area.h) would otherwise hide.
#include "framework/widgets/Edit.h"
#include "framework/widgets/Area.h"
#include "framework/widgets/TabControl.h"
#include "projects/model/Project.h"

namespace Ostrel::Windows {

class ProjectWindow : public Zorbel::Windows::Controls::Area {
public:
    static const Zorbel::Windows::TypeTag kTypeTag;
    // The function help's project settings topic.
    static constexpr int kHelpTopic = 0;

    class BasicPage;

    explicit ProjectWindow(const Qel::IntrusivePtr<Ostrel::Projects::Project>& project);
    ~ProjectWindow() override;

    const Zorbel::Windows::TypeTag* GetTypeId() const override;
    bool IsKindOf(const Zorbel::Windows::TypeTag* tag) const override;
    void OnDetached() override;

    // The help button's listener: false, so the Area's own (empty) help step still runs.
    bool OnHelpRequested(Zorbel::Windows::Controls::Area& area);

    const Qel::IntrusivePtr<Ostrel::Projects::Project>& GetProject() const { return project_; }
    // The page of the "Basic" tab; null without a project or memory.
    BasicPage* GetBasicPage() const { return basicPage_; }

    Zorbel::Windows::Controls::TabControlPtr tabControl;

private:
    Qel::IntrusivePtr<Ostrel::Projects::Project> project_;
    // Owned by its tab page.
    BasicPage* basicPage_ = nullptr;
};

} // namespace Ostrel::Windows
