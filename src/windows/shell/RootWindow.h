#pragma once
// The program's main window: the application root of the interface toolkit. It owns the one
// project and every application window, shows the floating ones, fits the 3D viewport to the
// current composite's screen, and runs the file flows and the per-frame work:
//
//   structure, show operations, layout       RootWindow.cpp
//   file dialogs, the save question, saving   RootWindowFiles.cpp
//   before a close or an open, progress
//   per-frame keys, pointer tool, drops       RootWindowUpdate.cpp
//
// The project is closed or replaced only after the save question: a modified project asks
// (Yes / No / Cancel); Yes saves first and goes on only when the save succeeded. While the
// project's worker loads, saves or exports, the whole tree is disabled and one progress window
// shows; only the close button's question is answered during an export. Main thread only.
#include <cstdint>

#include "base/String.h"
#include "framework/widgets/RootWindow.h"
#include "projects/model/MainWindow.h"
#include "projects/model/Project.h"

namespace Zorbel {
struct FileDialogParam;
}

namespace Zorbel::Windows::Controls {
class Div;
}

namespace Ostrel::Windows {

class ConfirmSaveWindow;
class ControlHelpWindow;
class ExplorerWindow;
class ExporterWindow;
class FunctionHelpWindow;
class MainmenuWindow;
class ProgressWindow;
class ProjectWindow;
class SplashWindow;
class StatusbarWindow;
class TimelineWindow;
class ToolboxWindow;
class TutorialWindow;

class RootWindow : public Zorbel::Windows::RootWindow, public Ostrel::Projects::IMainWindow {
public:
    static const Zorbel::Windows::TypeTag kTypeTag;

    // What to do after the save question or after a save.
    enum PendingAction : uint32_t {
        None = 0,
        CloseAfterAsk = 1, // the question was asked before closing
        OpenAfterAsk = 2,  // asked before opening pendingPath
        QuitAfterSave = 3, // quit when the save has succeeded
        OpenAfterSave = 4, // open pendingPath when the save has succeeded
    };

    // What a file dialog request is for (its tag).
    enum DialogMode : uint32_t {
        kOpenProject = 0,
        kSaveProject = 1,   // the project has no file path yet
        kSaveProjectAs = 2, // under a new name
        kExportMovie = 3,
        kExportModel = 4,
    };

    // The hint strip's first hint is drawn in opaque red.
    static constexpr uint32_t kFirstHintColour = 0xFFFF0000u;

    // Makes the project (one empty current composite) and every window, and shows the control
    // help and the project settings.
    RootWindow();
    ~RootWindow() override;

    const Zorbel::Windows::TypeTag* GetTypeId() const override;
    bool IsKindOf(const Zorbel::Windows::TypeTag* tag) const override;
    // The toolkit's update, then the undo keys and the pointer tool (not while the project
    // works), camera navigation, and, while enabled, dropped files, Ctrl+S and a remembered
    // project path.
    void Update() override;
    // The toolkit's layout, then the status bar and control help over the work area and the 3D
    // view fitted to the current composite.
    void Layout() override;

    Qel::IntrusivePtr<Ostrel::Projects::Project> GetProject() const { return project_; }

    // --- Show operations: each attaches its window at the end of its parent, unless the window
    // is absent or already attached (showing never moves a shown window). ---
    void ShowProjectWindow();
    void ShowExporterWindow();
    void ShowProgressWindow();
    void ShowControlHelpWindow();
    void ShowFunctionHelpWindow();
    // Shows the function help and switches it, and its topic combo, to topic.
    void ShowFunctionHelp(int topic);
    void ShowTutorialWindow();
    void ShowSplashWindow();

    // --- File flows ---
    // Queues an open (mode 0) or save (modes 1-4) chooser with the mode's filter and extension;
    // pendingAction becomes pending.
    void RequestFileDialog(uint32_t mode, uint32_t pending);
    // The chooser's answer. An open goes through the save question like a dropped project;
    // a save first turns a pending CloseAfterAsk / OpenAfterAsk into QuitAfterSave /
    // OpenAfterSave.
    void OnFileDialogResult(Zorbel::FileDialogParam& request, const Qel::ConstString<char16_t>& path);
    // Menu Save and Ctrl+S: saves at once to the project's path, or asks for one.
    void SaveProject();
    // Opens a project file without the save question (the command line's project); a failed
    // load names the file in the log.
    void OpenProjectFile(Qel::ConstString<char16_t> path);
    // Before the project is closed (close) or replaced by pendingPath: true when the save
    // question now shows (the answer continues the flow), false when the caller may go on. A
    // question already pending (showing, or its save running) is kept as it is. The modified
    // flag is only read: a successful save or open clears it. A close that need not ask gives
    // up an export that is queued or running, as the program's end would. One that asks leaves
    // the export running: the question is answered beside it (the rest of the tree stays
    // disabled), and the answer decides.
    bool AskSaveChanges(bool close);
    // The question's answers: Yes, No, and Cancel or its close button. During an export, Yes
    // gives it up and saves after its end (the save cannot run beside it), No gives it up and
    // quits, Cancel lets it run to its end.
    void SaveBeforeContinue();
    void ContinueWithoutSaving();
    void ForgetPendingAction();

    // The project's operation notices.
    void OnOperationBegin(Ostrel::Projects::Project& project, uint32_t n);
    void OnOperationProgress(Ostrel::Projects::Project& project, uint32_t n);
    void OnProjectLoaded(Ostrel::Projects::Project& project, Ostrel::Projects::Project::OperationResult result);
    void OnProjectSaved(Ostrel::Projects::Project& project, Ostrel::Projects::Project::OperationResult result);
    void OnExportFinished(Ostrel::Projects::Project& project, Ostrel::Projects::Project::OperationResult result);

    // --- Dropped files ---
    // The frame's dropped-file list, once: every file of it in one undo step, up to a project
    // file, which is remembered for opening; the list is emptied.
    void OpenDroppedFiles();
    // One path; false stops the list (a project file).
    bool OpenDroppedPath(Qel::ConstString<char16_t> path);
    // Every image file directly inside the folder, each a footage of its own.
    void ImportImageFolder(Qel::ConstString<char16_t> path);
    // A new 2D footage with its own layer in the current composite, showing the image.
    void AddImageFootage(Qel::ConstString<char16_t> path);

    // The work area is hovered: the pointer is over it and no window lies above it.
    bool IsWorkAreaHovered() const override;
    // Said in the status bar (the log has its line already) while a footage names the picture,
    // and taken away again once the picture reads well.
    void OnPictureUnreadable(Qel::ConstString<char16_t> path, Platform::FailureCause cause) override;
    void OnPictureReadAgain(Qel::ConstString<char16_t> path) override;
    // A footage erased (by the user, an undo, or a load emptying the project) or changed: a
    // picture's line goes once no footage names that picture.
    void OnFootageEdited(Ostrel::Projects::Project& project, const Ostrel::Projects::FootagePtr& footage,
                         const void* sender);

    using DivPtr = Qel::IntrusivePtr<Zorbel::Windows::Controls::Div, Qel::Threading::UnsafePolicy>;
    template <typename T>
    using Ptr = Qel::IntrusivePtr<T, Qel::Threading::UnsafePolicy>;

    DivPtr workArea;
    DivPtr windowLayer;
    Ptr<MainmenuWindow> mainmenuWindow;
    Ptr<ExplorerWindow> explorerWindow;
    Ptr<TimelineWindow> timelineWindow;
    Ptr<ToolboxWindow> toolboxWindow;
    Ptr<ProjectWindow> projectWindow;
    Ptr<ExporterWindow> exporterWindow;
    Ptr<ProgressWindow> progressWindow;
    Ptr<ConfirmSaveWindow> confirmSaveWindow;
    Ptr<ControlHelpWindow> controlHelpWindow;
    Ptr<FunctionHelpWindow> functionHelpWindow;
    Ptr<TutorialWindow> tutorialWindow;
    Ptr<SplashWindow> splashWindow;
    Ptr<StatusbarWindow> statusbarWindow;

    // A project path from a drop or the open chooser, to be opened once the save question allows
    // it; empty when none.
    Qel::String<char16_t> pendingPath;
    uint32_t pendingAction = None;

    // Ends the program (the frame's destroy request); tests watch it instead.
    void (*quitRequest)() = nullptr;

private:
    // The work area, menu, explorer, timeline, toolbox, project settings and status bar for the
    // current project, and the tree built from them (at construction and after a load).
    void BuildProjectWindows();
    void BuildTree();
    // The progress window gone and the tree enabled again.
    void EndOperation();
    // An export (movie or model) runs, from its begin notice to its end notice.
    bool IsExportRunning() const;
    // The save question is attached and not closing.
    bool IsQuestionShowing() const;
    // While an export runs and the question shows, only the question takes input: the tree is
    // enabled and every other window disabled; otherwise the tree is as the operation wants it.
    void UpdateQuestionBesideExport();
    // Opens a copy of pendingPath and empties it.
    void OpenPendingPath();
    // Closes the save question when it shows.
    void CloseSaveQuestion();
    // Places the status bar and control help over the work area; true when anything moved.
    bool PlaceWorkAreaWindows();
    // Hands the 3D viewport and the current composite's camera to the display settings.
    void FitViewport();
    // A failure in the status bar, in the interface language, with its cause and naming the
    // file (failure is a Localization::Failure).
    void SayFailure(uint32_t failure, Platform::FailureCause cause, Qel::ConstString<char16_t> path);
    // A success of that kind: its failure line goes (failure is a Localization::Failure).
    void TakeBackFailure(uint32_t failure, Qel::ConstString<char16_t> path);
    // Some footage of the project shows the picture path.
    bool IsPictureNamed(Qel::ConstString<char16_t> path) const;
    // The picture line said (or held through a load) goes when no footage names its picture.
    void ForgetUnnamedPicture();

    Qel::IntrusivePtr<Ostrel::Projects::Project> project_;
    // From a begin notice to its end notice.
    bool operationRunning_ = false;
    // The path of the load this window started, for the log when it fails.
    Qel::String<char16_t> openingPath_;
    // A failure said while a load ran: the load's new status bar says it again.
    struct HeldFailure {
        bool held = false;
        uint32_t failure = 0;
        Platform::FailureCause cause = Platform::FailureCause::kNone;
        Qel::String<char16_t> path;
    };
    HeldFailure failureDuringLoad_;
    // The question is answered beside an export, and the windows disabled meanwhile.
    bool questionBesideExport_ = false;
    Zorbel::Windows::ChildArray keptDisabled_;
    // Yes was answered during an export: the save runs once the export has ended.
    bool saveAfterExport_ = false;
};

// One line to the program's log.
void WriteLog(Qel::ConstString<char16_t> text);

} // namespace Ostrel::Windows
