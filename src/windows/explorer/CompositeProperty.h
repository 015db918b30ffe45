#pragma once
// The explorer's "Composite property" panel under the composite list, and its page: the
// composite's clear colour and its camera (screen size, FOV, banishing distance and point, Z near
// and Z far). Each camera value follows the project's camera until the user types a value that
// differs from what following would give (the field's default, drawn in the changed colour
// otherwise), which locks it; typing the default again unlocks it. Degenerate cameras are
// refused (screen sides outside 1 to 16384, a FOV outside (0, 180), a Z near of 0 or less, also
// one that follows a banishing distance of 0 or less, a Z far not beyond Z near): the fields show the stored values again and nothing is recorded. Each
// edit is one undo step with the page as sender; notices from elsewhere refresh the page. The
// Projection group's expanded state is a project setting. The panel shows nothing for a folder,
// and leaves the window tree when the shown composite is erased. Main thread only.
//
// Edit.h comes first: its text arguments are the Windows::Text view, which the label class of
// the same name (declared by Area.h) would otherwise hide.
#include "framework/widgets/Edit.h"
#include "framework/widgets/Area.h"
#include "projects/model/Composite.h"
#include "projects/model/Project.h"
#include "windows/shell/ExplorerWindow.h"
#include "windows/shell/controls/CustomEditN.h"
#include "windows/shell/controls/LabelledControls.h"

namespace Ostrel::Windows {

class ExplorerWindow::CompositeProperty : public Zorbel::Windows::Controls::Area {
public:
    static const Zorbel::Windows::TypeTag kTypeTag;
    static constexpr int kHelpTopic = 1;

    class _CompositeProperty;

    explicit CompositeProperty(const Qel::IntrusivePtr<Ostrel::Projects::Project>& project);
    ~CompositeProperty() override;

    const Zorbel::Windows::TypeTag* GetTypeId() const override;
    bool IsKindOf(const Zorbel::Windows::TypeTag* tag) const override;
    void OnDetached() override;
    void OnHelp() override;

    // True when the composite's page shows (kept when it is shown already); false, with nothing
    // shown, for no composite and for a folder.
    bool ShowComposite(const Ostrel::Projects::CompositePtr& shown);
    // Drops the page, the composite and the subscription.
    void Unbind();
    void OnCompositeRemoved(Ostrel::Projects::Project& project, const Ostrel::Projects::CompositePtr& removed,
                            const void* sender);

    _CompositeProperty* GetPage();

    Qel::IntrusivePtr<Ostrel::Projects::Project> project;
    Ostrel::Projects::CompositePtr composite;
};

class ExplorerWindow::CompositeProperty::_CompositeProperty : public Zorbel::Windows::Controls::Div {
public:
    using CustomEditN = Controls::CustomEditN;
    using Camera = Ostrel::Projects::CompositeProperty::ProjectionParam;

    // The labels' column.
    static constexpr uint32_t kLabelWidth = 11;
    static constexpr uint32_t kPointDecimals = 1;

    // A null composite leaves the page empty.
    explicit _CompositeProperty(const Qel::IntrusivePtr<Ostrel::Projects::Composite>& shown);
    ~_CompositeProperty() override;

    // The composite's notice (and the first showing): every field from the record, defaults from
    // the project's camera; nothing for the page's own changes.
    void Refresh(Ostrel::Projects::Composite& source, const void* sender);
    void OnProjectPropertyChanged(Ostrel::Projects::Project& source, const void* sender);

    // The controls' listeners; false, so the controls keep their own handling.
    bool OnClearColorChanged(Controls::CustomEdit3& row);
    bool OnScreenSizeChanged(CustomEditN& row);
    bool OnFovChanged(CustomEditN& row);
    bool OnDistanceChanged(CustomEditN& row);
    bool OnBanishingPointChanged(CustomEditN& row);
    bool OnZNearChanged(CustomEditN& row);
    bool OnZFarChanged(CustomEditN& row);
    bool OnProjectionShown(Zorbel::Windows::Controls::Area& area, bool shown);

    Qel::IntrusivePtr<Ostrel::Projects::Project> project;
    Qel::IntrusivePtr<Ostrel::Projects::Composite> composite;
    Zorbel::Windows::Controls::AreaPtr basicGroup;
    Controls::CustomEdit3Ptr clearColor;
    Zorbel::Windows::Controls::AreaPtr projectionGroup;
    Controls::CustomEditNPtr screenSize;
    Controls::CustomEditNPtr fov;
    Controls::CustomEditNPtr distance;
    Controls::CustomEditNPtr banishingPoint;
    Controls::CustomEditNPtr znear;
    Controls::CustomEditNPtr zfar;

private:
    // The edited camera with the project merged in: the unlocked rows show what they follow now
    // and every row's default what it would follow; then the record goes to the composite as one
    // step. A degenerate camera is refused instead: the rows show the stored record again.
    void Apply(Ostrel::Projects::CompositeProperty& record);
    // Shows camera in the rows (only the unlocked ones when unlockedOnly) and defaults in every
    // row's defaults.
    void ShowCamera(const Camera& camera, const Camera& defaults, bool unlockedOnly);
};

} // namespace Ostrel::Windows
