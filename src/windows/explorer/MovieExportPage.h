#pragma once
// The "SimpleMovie" page of the export settings window: the camera move that the AVI movie
// export renders (start position, translation, duration, easing, gaze, out and back, doubled
// sampling), and the button that starts the export. The settings are undoable project changes,
// one step per edit, but the project file does not keep them: a loaded project starts with the
// defaults. Number fields differing from a new project's values are drawn in the changed colour.
// Easing and gaze are limited to -1 to 1; position, translation and time are stored as typed (a
// time of 0 or less makes the exporter write nothing).
//
// Start exporting closes the export settings window, remembers the tab, and asks the main window
// for the AVI file; the chosen path starts the project's movie export. Main thread only.
//
// Edit.h comes first: its text arguments are the Windows::Text view, which the label class of
// the same name (declared by Area.h) would otherwise hide.
#include "framework/widgets/Edit.h"
#include "framework/widgets/Area.h"
#include "framework/widgets/Button.h"
#include "projects/model/Project.h"
#include "windows/shell/ExporterWindow.h"
#include "windows/shell/controls/CustomEditN.h"
#include "windows/shell/controls/LabelledControls.h"

namespace Ostrel::Windows {

class ExporterWindow::SimpleMoviePage : public Zorbel::Windows::Controls::Div {
public:
    static const Zorbel::Windows::TypeTag kTypeTag;

    // The label column, in characters.
    static constexpr uint32_t kLabelWidth = 11;
    // Number fields whose value differs from their default.
    static constexpr uint32_t kChangedColour = 0xFFC0C0FFu;
    static constexpr uint32_t kPositionDecimals = 1;
    static constexpr uint32_t kFactorDecimals = 2;

    // Takes the project from the window; without one the page stays empty.
    explicit SimpleMoviePage(ExporterWindow* owner);
    ~SimpleMoviePage() override;

    const Zorbel::Windows::TypeTag* GetTypeId() const override;
    bool IsKindOf(const Zorbel::Windows::TypeTag* tag) const override;

    // The project's change notice: the page shows the stored move, unless it made the change.
    void Refresh(Ostrel::Projects::Project& project, const void* sender);
    // A loaded project replaces the settings without a change notice.
    void OnProjectLoaded(Ostrel::Projects::Project& project, Ostrel::Projects::Project::OperationResult result);

    // The controls' listeners; false, so the controls keep their own handling.
    bool OnPositionChanged(Controls::CustomEditN& row);
    bool OnTranslationChanged(Controls::CustomEditN& row);
    bool OnTimeChanged(Controls::CustomEditN& row);
    bool OnEasingChanged(Controls::CustomEditN& row);
    bool OnGazeChanged(Controls::CustomEditN& row);
    bool OnPingpongChanged(Controls::CustomCheck& row, bool checked);
    bool OnX2SamplingChanged(Controls::CustomCheck& row, bool checked);
    bool OnStartExporting(Zorbel::Windows::Controls::Button& button);

    ExporterWindow* window;
    Qel::IntrusivePtr<Ostrel::Projects::Project> project;
    Zorbel::Windows::Controls::AreaPtr section;
    Controls::CustomEditNPtr position;
    Controls::CustomEditNPtr translation;
    Controls::CustomEditNPtr time;
    Controls::CustomEditNPtr easing;
    Controls::CustomEditNPtr gaze;
    Controls::CustomCheckPtr pingpong;
    Controls::CustomCheckPtr x2Sampling;
    Zorbel::Windows::Controls::ButtonPtr startButton;
};

} // namespace Ostrel::Windows
