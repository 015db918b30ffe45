#pragma once
// The page of the project settings window: the project's camera, which every composite and 2D
// footage follows unless it locks a value of its own. One group, "Projection", with four rows:
// screen size, FOV, banishing distance and banishing point. FOV, distance and point follow
// built-in defaults (45 degrees, the distance derived from the screen and the FOV, the screen
// centre) until the user types a value that differs from the default, which locks it; typing
// the default again unlocks it. Each edit is one undo step that also carries every follower's
// change; the group's expanded state is a step of its own.
//
// Screen sizes outside 1 to 16384 and a FOV outside (0, 180) are refused: the viewport fit and
// the projection cannot use them. The field then shows the stored value again and nothing is
// recorded. Main thread only.
//
// Edit.h comes first: its text arguments are the Windows::Text view, which the label class of
// the same name (declared by Area.h) would otherwise hide.
#include "framework/widgets/Edit.h"
#include "framework/widgets/Area.h"
#include "projects/model/Project.h"
#include "windows/shell/ProjectWindow.h"
#include "windows/shell/controls/CustomEditN.h"
#include "windows/shell/controls/LabelledControls.h"

namespace Ostrel::Windows {

class ProjectWindow::BasicPage : public Zorbel::Windows::Controls::Div {
public:
    static const Zorbel::Windows::TypeTag kTypeTag;
    using TextArg = const Zorbel::Windows::Text&;

    // The labels' common width, in columns.
    static constexpr uint32_t kLabelWidth = 19;
    // Number fields whose value differs from their default.
    static constexpr uint32_t kChangedColour = 0xFFC0C0FFu;
    static constexpr uint32_t kDecimals = 1;
    // The screen sizes taken, in pixels on either side.
    static constexpr int32_t kMinimumScreenSize = 1;
    static constexpr int32_t kMaximumScreenSize = 16384;

    // Takes the project from the window; without one the page stays empty.
    explicit BasicPage(ProjectWindow* window);
    ~BasicPage() override;

    const Zorbel::Windows::TypeTag* GetTypeId() const override;
    bool IsKindOf(const Zorbel::Windows::TypeTag* tag) const override;

    // Shows the project's record without firing any control's event.
    void Refresh();
    // The project's change notice: a refresh, unless this page made the change.
    void OnProjectChanged(Ostrel::Projects::Project& project, const void* sender);

    // The controls' listeners; false, so the controls keep their own handling.
    bool OnGroupToggled(Zorbel::Windows::Controls::Area& area, bool shown);
    bool OnScreenSizeChanged(Controls::CustomEdit2& row);
    bool OnFovChanged(Controls::CustomEditN& row);
    bool OnDistanceChanged(Controls::CustomEditN& row);
    bool OnBanishingPointChanged(Controls::CustomEditN& row);

    ProjectWindow* window;
    Qel::IntrusivePtr<Ostrel::Projects::Project> project;
    Zorbel::Windows::Controls::AreaPtr projectionGroup;
    Controls::CustomEdit2Ptr screenSize;
    Controls::CustomEditNPtr fov;
    Controls::CustomEditNPtr distance;
    Controls::CustomEditNPtr banishingPoint;

private:
    // The unlocked values of the record reset, the rows showing them, then the record applied
    // to the project and its followers as one step.
    void Apply(Ostrel::Projects::ProjectProperty& record);
};

} // namespace Ostrel::Windows
