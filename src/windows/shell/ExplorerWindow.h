#pragma once
// The explorer column at the right of the main window: a Footage tab holding the footage list and
// a Composite tab holding the composite list. While the list's selection shows something, the
// matching property panel stands under the list on the same tab. Main thread only.
//
// Edit.h comes first: its text arguments are the Windows::Text view, which the label class of
// the same name (declared by Area.h) would otherwise hide.
#include "framework/widgets/Edit.h"
#include "framework/widgets/Area.h"
#include "framework/widgets/TabControl.h"
#include "projects/footage2d/_2DFootage.h"
#include "projects/model/Project.h"

namespace Ostrel::Windows {

class ExplorerWindow : public Zorbel::Windows::Controls::Area {
public:
    static const Zorbel::Windows::TypeTag kTypeTag;
    // The tabs, in order.
    static constexpr uint32_t kFootageTab = 0;
    static constexpr uint32_t kCompositeTab = 1;

    class CompositeList;
    class CompositeProperty;
    class FootageList;
    class FootageProperty;

    explicit ExplorerWindow(const Qel::IntrusivePtr<Ostrel::Projects::Project>& project);
    ~ExplorerWindow() override;

    const Zorbel::Windows::TypeTag* GetTypeId() const override;
    bool IsKindOf(const Zorbel::Windows::TypeTag* tag) const override;

    // The lists' selections: the panel joins the end of its tab when it is not shown, and
    // leaves it again when it has nothing to show (a folder, no selection).
    void ShowCompositeProperty(const Ostrel::Projects::CompositePtr& composite);
    void ShowFootageProperty(const Ostrel::Projects::FootagePtr& footage);
    void ShowLayerProperty(const Qel::IntrusivePtr<Ostrel::Projects::_2DFootage::Layer>& layer);

    const Qel::IntrusivePtr<Ostrel::Projects::Project>& GetProject() const { return project_; }

    template <typename T>
    using Ptr = Qel::IntrusivePtr<T, Qel::Threading::UnsafePolicy>;

    Zorbel::Windows::Controls::TabControlPtr tabControl;
    Ptr<CompositeList> compositeList;
    Ptr<CompositeProperty> compositeProperty;
    Ptr<FootageList> footageList;
    Ptr<FootageProperty> footageProperty;

private:
    // Attaches panel at the end of tab's page unless it is attached or the tab is missing.
    void AttachPanel(Zorbel::Windows::IWindow* panel, uint32_t tab);

    Qel::IntrusivePtr<Ostrel::Projects::Project> project_;
};

} // namespace Ostrel::Windows
