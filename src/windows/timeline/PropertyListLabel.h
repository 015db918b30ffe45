#pragma once
// The header of the timeline's property column: one cell per property column that the project
// shows (the "Visible" symbol, then the property names), as wide as the property rows' cells
// and scrolled sideways with them. Which columns appear follows the project profile (Simple:
// Visible, Symbol and Opacity) and the transform view (the 3D view adds Orientation and widens
// the transform columns); the cells are rebuilt only when one of the two changes. A right
// click offers the 2D / 3D view switch, an undoable project setting.
//
// The column table (widths and colours of the nine columns) lives here; the property rows use
// it too. Main thread only.
#include "framework/widgets/PopupList.h"
#include "projects/file/Enumerations.h"
#include "windows/shell/TimelineWindow.h"

#include <cstdint>

namespace Ostrel::Windows {

// The width of property column `column` in the given transform view; an equal share of 0
// (no width) for an index past the last column.
Zorbel::Windows::LayoutSpec GetPropertyColumnWidth(uint32_t column, bool transform3D);
// The opaque colour of the column as 0xAARRGGBB; dimmed, every column but "3D" has its red,
// green and blue halved. 0 for an index past the last column.
uint32_t GetPropertyColumnColor(uint32_t column, bool dim);
// Whether a row or the header shows column `column` for the profile and the view.
bool IsPropertyColumnShown(uint32_t column, uint32_t profile, bool transform3D);

class TimelineWindow::PropertyListLabel : public Zorbel::Windows::Controls::Div {
public:
    static const Zorbel::Windows::TypeTag kTypeTag;
    // The transform popup's item keys.
    enum : uint32_t { kTransform2D = 1, kTransform3D = 2 };

    PropertyListLabel(TimelineWindow* owner, const Qel::IntrusivePtr<Ostrel::Projects::Project>& project);
    ~PropertyListLabel() override;

    const Zorbel::Windows::TypeTag* GetTypeId() const override;
    bool IsKindOf(const Zorbel::Windows::TypeTag* tag) const override;
    void OnLayout() override;
    void OnButtonPressed(uint32_t button) override;

    void SetProject(const Qel::IntrusivePtr<Ostrel::Projects::Project>& project);
    // Builds the cells from the project's profile and view.
    void BuildColumns();
    void OnProjectPropertyChanged(Ostrel::Projects::Project& project, const void* sender);

    // The popup with "トランスフォーム", whose submenu offers "2D" and "3D".
    Zorbel::Windows::Controls::PopupListPtr ShowTransformPopup();
    Zorbel::Windows::Controls::PopupListPtr BuildTransformMenu();
    bool OnTransformItem(Zorbel::Windows::Controls::List& submenu, Zorbel::Windows::Controls::ListRow* item);

    // The property list's horizontal scroll offset; the cells move by it at once.
    void SetHorizontalOffset(float offset);
    float GetHorizontalOffset() const { return horizontalOffset_; }

    void ForgetOwnerWindow() { owner_ = nullptr; }
    Zorbel::Windows::Controls::Div* GetHeaderRow() const { return headerRow_.Get(); }
    Zorbel::Windows::Controls::PopupList* GetPopup() const { return popup_.Get(); }
    bool IsTransform3DShown() const { return shownTransform3D_; }
    uint32_t GetShownProfile() const { return shownProfile_; }
    // How many times the cells were built.
    uint32_t GetBuildCount() const { return buildCount_; }

private:
    void PlaceHeaderRow();

    TimelineWindow* owner_;
    Qel::IntrusivePtr<Ostrel::Projects::Project> project_;
    float horizontalOffset_ = 0.0f;
    Qel::IntrusivePtr<Zorbel::Windows::Controls::Div, Qel::Threading::UnsafePolicy> headerRow_;
    bool shownTransform3D_ = false;
    uint32_t shownProfile_ = Ostrel::Projects::kProjectProfileSimple;
    uint32_t buildCount_ = 0;
    Zorbel::Windows::Controls::PopupListPtr popup_;
};

} // namespace Ostrel::Windows
