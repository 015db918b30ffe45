// The main window's file flows: the open and save choosers, the save question before the project
// is closed or replaced, what a finished save lets go on, and the progress window with the tree
// disabled while the project's worker runs.
//
// The close button's question during an export is answered while the export runs on (the tree
// disabled but for the question): Cancel lets it finish, No gives it up and ends the program,
// Yes gives it up and saves once it has stopped, then ends. An export given up while the program
// goes on is said.
//
// The question keeps the project's modified flag as it is: only a successful save or open
// clears it (the worker does). A save started from the question goes on (quits, or opens the
// remembered path) only when it succeeded; a failed one leaves the question to be answered
// again.
//
// Every failure is said in the status bar, with its cause, as well as in the log; no window asks
// anything, and the work stays as it was. A later success of the same kind takes the line away
// (a movie's for a movie, a model's for a model), and a finished export says so. A picture's
// line is about the work: it goes too once no footage names the picture.
#include "windows/shell/RootWindow.h"

#include <iterator>

#include "framework/app/FileDialog.h"
#include "framework/widgets/Div.h"
#include "windows/shell/ConfirmSaveWindow.h"
#include "windows/shell/FileDialogFilter.h"
#include "windows/shell/FixedTexts.h"
#include "windows/shell/MessageTexts.h"
#include "windows/shell/ProgressWindow.h"
#include "windows/shell/StatusbarWindow.h"

namespace Ostrel::Windows {

using Ostrel::Projects::Project;
namespace State = Zorbel::Windows::State;
namespace Style = Zorbel::Windows::Style;

namespace {

using PathText = Qel::ConstString<char16_t>;
using ResultCallback = Qel::PMemFnCallback<RootWindow, void, Zorbel::FileDialogParam&, const PathText&>;

struct DialogKind {
    const char16_t* filterName;
    const char16_t* pattern;
    // Given to a typed name without an extension; the open chooser takes existing files only.
    const char16_t* defaultExtension;
};

const DialogKind kDialogKinds[] = {
    {Localization::kProjectFilterName, Localization::kProjectFilterPattern, u""},
    {Localization::kProjectFilterName, Localization::kProjectFilterPattern, u"ostprj"},
    {Localization::kProjectFilterName, Localization::kProjectFilterPattern, u"ostprj"},
    {Localization::kMovieFilterName, Localization::kMovieFilterPattern, u"avi"},
    {Localization::kModelFilterName, Localization::kModelFilterPattern, u"obj"},
};

void LogLine(const char16_t* what, PathText path)
{
    Qel::String<char16_t> line(what);
    if (path.Length() != 0) {
        line.Append(u": ");
        line.Append(path);
    }
    WriteLog(line);
}

} // namespace

void RootWindow::RequestFileDialog(uint32_t mode, uint32_t pending)
{
    pendingAction = pending;
    if (mode >= std::size(kDialogKinds))
        return;
    const DialogKind& kind = kDialogKinds[mode];
    Zorbel::FileDialogParam request;
    request.tag = mode;
    // "*.ostprj" offered as "*.[oO][sS][tT][pP][rR][jJ]": files written elsewhere may be named in
    // capitals.
    request.filter = MakeDialogFilter(kind.filterName, kind.pattern);
    request.defaultExtension = Qel::String<char16_t>(kind.defaultExtension);
    request.resultCallbacks.Add(ResultCallback(this, &RootWindow::OnFileDialogResult));
    const bool queued = mode == kOpenProject ? Zorbel::RequestOpenDialog(request) : Zorbel::RequestSaveDialog(request);
    if (!queued)
        WriteLog(u"The file dialog could not be requested.");
}

void RootWindow::OnFileDialogResult(Zorbel::FileDialogParam& request, const PathText& path)
{
    const Qel::IntrusivePtr<Project> project = project_;
    if (!project)
        return;
    switch (request.tag) {
    case kOpenProject:
        // Opened by the next frame, after the save question when the work is modified, as a
        // dropped project is.
        pendingPath = Qel::String<char16_t>(path);
        break;
    case kSaveProject:
    case kSaveProjectAs:
        if (project->IsBusy()) {
            LogLine(u"The project is busy; it was not saved", path);
            break;
        }
        if (pendingAction == CloseAfterAsk)
            pendingAction = QuitAfterSave;
        else if (pendingAction == OpenAfterAsk)
            pendingAction = OpenAfterSave;
        project->SaveAs(path);
        break;
    case kExportMovie:
        project->ExportMovie(path);
        break;
    case kExportModel:
        project->ExportModel(path);
        break;
    default:
        break;
    }
}

void RootWindow::SaveProject()
{
    if (project_ && !project_->GetFilePath().IsEmpty())
        project_->Save();
    else
        RequestFileDialog(kSaveProject, None);
}

bool RootWindow::AskSaveChanges(bool close)
{
    if (!project_) {
        pendingAction = None;
        return false;
    }
    // The question shows, or the save it started runs: that flow stays as it is.
    if (pendingAction != None)
        return true;
    if (!project_->GetCommandHistory().IsModified()) {
        // The program ends at once: an export is given up rather than waited for.
        if (close)
            project_->GiveUpExport();
        return false;
    }
    pendingAction = close ? CloseAfterAsk : OpenAfterAsk;
    if (confirmSaveWindow && windowLayer) {
        // A question still closing from an earlier answer is taken out, so that it shows again.
        if (confirmSaveWindow->GetParent() && confirmSaveWindow->HasState(State::kOwnClosing))
            confirmSaveWindow->RemoveFromParent();
        if (!confirmSaveWindow->GetParent())
            windowLayer->GetClientWindow()->InsertChild(0xFFFFFFFFu, Zorbel::Windows::WindowPtr(confirmSaveWindow.Get()));
    }
    // An export that runs meanwhile goes on: the question is answered beside it.
    UpdateQuestionBesideExport();
    return true;
}

bool RootWindow::IsExportRunning() const
{
    if (!operationRunning_ || !project_)
        return false;
    const uint32_t kind = project_->GetPendingOperation();
    return kind == Project::kMovieExportOperation || kind == Project::kModelExportOperation;
}

bool RootWindow::IsQuestionShowing() const
{
    return confirmSaveWindow && confirmSaveWindow->GetParent() && !confirmSaveWindow->HasState(State::kOwnClosing);
}

void RootWindow::UpdateQuestionBesideExport()
{
    const bool beside = IsExportRunning() && IsQuestionShowing();
    if (beside == questionBesideExport_)
        return;
    questionBesideExport_ = beside;
    const bool overlay = Zorbel::Windows::IsOverlayShown();
    if (!beside) {
        for (const Zorbel::Windows::WindowPtr& window : keptDisabled_)
            window->SetDisabled(false);
        keptDisabled_.RemoveAll();
        SetDisabled(operationRunning_ || overlay);
        return;
    }
    // The tree is enabled but for everything beside the question: nothing else may touch the
    // work the export reads. Each window disabled here is remembered, so that exactly these are
    // enabled again wherever they are by then.
    const auto keepDisabled = [this](Zorbel::Windows::IWindow* parent, const Zorbel::Windows::IWindow* spared) {
        for (uint32_t i = 0; parent && i < parent->ChildCount(); ++i) {
            Zorbel::Windows::IWindow* child = parent->ChildAt(i);
            if (child == spared || child->HasStyle(Style::kDisabled))
                continue;
            if (keptDisabled_.PushBack(Zorbel::Windows::WindowPtr(child)))
                child->SetDisabled(true);
        }
    };
    keepDisabled(GetClientWindow(), windowLayer.Get());
    if (windowLayer)
        keepDisabled(windowLayer->GetClientWindow(), confirmSaveWindow.Get());
    // The overlay keeps the input until it gives it back (its toggle enables the tree).
    SetDisabled(overlay);
}

void RootWindow::SaveBeforeContinue()
{
    if (!project_)
        return;
    // The save can only run after the export: the export is given up, and the save follows its
    // end (OnExportFinished).
    if (IsExportRunning() && (pendingAction == CloseAfterAsk || pendingAction == OpenAfterAsk)) {
        saveAfterExport_ = true;
        project_->GiveUpExport();
        return;
    }
    if (project_->IsBusy())
        return;
    if (project_->GetFilePath().IsEmpty()) {
        RequestFileDialog(kSaveProject, pendingAction);
        return;
    }
    if (pendingAction == CloseAfterAsk)
        pendingAction = QuitAfterSave;
    else if (pendingAction == OpenAfterAsk)
        pendingAction = OpenAfterSave;
    project_->Save();
}

void RootWindow::ContinueWithoutSaving()
{
    const uint32_t action = pendingAction;
    if (action == CloseAfterAsk) {
        pendingAction = None;
        // Nobody waits for the export any longer.
        project_->GiveUpExport();
        quitRequest();
    } else if (action == OpenAfterAsk) {
        pendingAction = None;
        CloseSaveQuestion();
        OpenPendingPath();
    }
    // A save started from the question is running: its end decides.
}

void RootWindow::ForgetPendingAction()
{
    // Cancel: an export still running goes on to its end; one already given up for a save does
    // not come back, but the save does not follow it.
    saveAfterExport_ = false;
    pendingAction = None;
    pendingPath = Qel::String<char16_t>();
}

void RootWindow::CloseSaveQuestion()
{
    if (confirmSaveWindow && confirmSaveWindow->GetParent())
        confirmSaveWindow->RemoveFromParent();
}

void RootWindow::OpenPendingPath()
{
    if (!project_ || pendingPath.IsEmpty() || project_->IsBusy())
        return;
    const Qel::String<char16_t> path(pendingPath);
    pendingPath = Qel::String<char16_t>();
    OpenProjectFile(path);
}

void RootWindow::OpenProjectFile(Qel::ConstString<char16_t> path)
{
    if (!project_)
        return;
    openingPath_ = Qel::String<char16_t>(path);
    project_->Open(path);
}

// --- Operation notices -----------------------------------------------------------------------------

void RootWindow::SayFailure(uint32_t failure, Platform::FailureCause cause, PathText path)
{
    if (statusbarWindow)
        statusbarWindow->ShowFailure(Localization::Failure(failure), cause, path);
    if (operationRunning_)
        failureDuringLoad_ = HeldFailure{true, failure, cause, Qel::String<char16_t>(path)};
}

void RootWindow::TakeBackFailure(uint32_t failure, PathText path)
{
    if (statusbarWindow)
        statusbarWindow->ClearFailure(Localization::Failure(failure), path);
    if (failureDuringLoad_.held && failureDuringLoad_.failure == failure &&
        failureDuringLoad_.path.AsConstString().Equals(path))
        failureDuringLoad_ = HeldFailure();
}

bool RootWindow::IsPictureNamed(PathText path) const { return project_ && project_->NamesPicture(path); }

void RootWindow::ForgetUnnamedPicture()
{
    constexpr auto kPicture = Localization::Failure::kPicture;
    if (statusbarWindow && statusbarWindow->IsSayingFailure(kPicture)) {
        const Qel::String<char16_t> path(statusbarWindow->GetFailurePath());
        if (!IsPictureNamed(path))
            statusbarWindow->ClearFailure(kPicture, path);
    }
    if (failureDuringLoad_.held && failureDuringLoad_.failure == uint32_t(kPicture) &&
        !IsPictureNamed(failureDuringLoad_.path))
        failureDuringLoad_ = HeldFailure();
}

void RootWindow::OnPictureUnreadable(PathText path, Platform::FailureCause cause)
{
    // The notice comes through the main queue: its footage may have gone in between (a drop
    // undone at once).
    if (!IsPictureNamed(path))
        return;
    SayFailure(uint32_t(Localization::Failure::kPicture), cause, path);
}

void RootWindow::OnPictureReadAgain(PathText path) { TakeBackFailure(uint32_t(Localization::Failure::kPicture), path); }

void RootWindow::OnFootageEdited(Project&, const Ostrel::Projects::FootagePtr&, const void*)
{
    // Whatever footage it was: an undone drop has emptied the footage's name before erasing it.
    ForgetUnnamedPicture();
}

void RootWindow::OnOperationBegin(Project&, uint32_t)
{
    if (!operationRunning_)
        failureDuringLoad_ = HeldFailure();
    operationRunning_ = true;
    ShowProgressWindow();
    if (!HasStyle(Style::kDisabled))
        SetDisabled(true);
    // A question asked before the export began stays answerable.
    UpdateQuestionBesideExport();
}

void RootWindow::OnOperationProgress(Project&, uint32_t) {}

void RootWindow::EndOperation()
{
    operationRunning_ = false;
    UpdateQuestionBesideExport();
    if (progressWindow && progressWindow->GetParent())
        progressWindow->RemoveFromParent();
    // While the overlay has the input, the tree stays disabled until the overlay gives it back.
    if (HasStyle(Style::kDisabled) && !Zorbel::Windows::IsOverlayShown())
        SetDisabled(false);
}

void RootWindow::OnExportFinished(Project& project, Project::OperationResult result)
{
    EndOperation();
    const Qel::String<char16_t> path = project.GetOperationPath();
    const Localization::Failure kind = project.GetOperationKind() == Project::kMovieExportOperation
                                           ? Localization::Failure::kMovieExport
                                           : Localization::Failure::kModelExport;
    if (result == Project::OperationResult::kFailed) {
        // The line names what failed: a file in the way of the textures' folder, a texture, or
        // else the model or movie itself.
        const Qel::String<char16_t> failedAt = project.GetOperationFailurePath();
        const Qel::String<char16_t>& named = failedAt.IsEmpty() ? path : failedAt;
        LogLine(u"The export failed", named);
        SayFailure(uint32_t(kind), project.GetOperationFailure(), named);
    } else if (result == Project::OperationResult::kSucceeded) {
        // The newest export's line shows. It puts right an older failure of its own kind only: a
        // movie puts no failed model (nor a failed save or open) right, so such a failure waits
        // behind the line and comes back once it has been read.
        TakeBackFailure(uint32_t(kind), path);
        if (statusbarWindow)
            statusbarWindow->ShowNotice(Localization::GetExportDoneText(path));
    } else if (project.WasOperationGivenUp()) {
        // Given up while the program goes on (Yes at the close button's question, whose save
        // could not wait for it): nobody asked for it to stop here, so it is said.
        LogLine(u"The export was given up", path);
        if (statusbarWindow)
            statusbarWindow->ShowNotice(Localization::GetExportGivenUpText(path));
    }
    // An export cancelled by the user (no compressor chosen) leaves the strip as it was.
    if (saveAfterExport_) {
        saveAfterExport_ = false;
        SaveBeforeContinue();
    }
}

void RootWindow::OnProjectSaved(Project& project, Project::OperationResult result)
{
    EndOperation();
    if (result != Project::OperationResult::kSucceeded) {
        // Nothing goes on: the question is asked again, the work stays modified.
        if (pendingAction == QuitAfterSave)
            pendingAction = CloseAfterAsk;
        else if (pendingAction == OpenAfterSave)
            pendingAction = OpenAfterAsk;
        const Qel::String<char16_t> path = project.GetOperationPath();
        LogLine(u"Saving the project failed", path);
        SayFailure(uint32_t(Localization::Failure::kSave), project.GetOperationFailure(), path);
        return;
    }
    // The work is saved now, wherever an earlier save failed.
    TakeBackFailure(uint32_t(Localization::Failure::kSave), project.GetOperationPath());
    const uint32_t action = pendingAction;
    if (action == QuitAfterSave) {
        pendingAction = None;
        quitRequest();
    } else if (action == OpenAfterSave) {
        pendingAction = None;
        CloseSaveQuestion();
        OpenPendingPath();
    }
    // A save of its own while the question shows leaves the question as it is.
}

void RootWindow::OnProjectLoaded(Project& project, Project::OperationResult result)
{
    EndOperation();
    // A load this window did not start names its file all the same.
    const Qel::String<char16_t> path(openingPath_.IsEmpty() ? project.GetOperationPath() : openingPath_);
    openingPath_ = Qel::String<char16_t>();
    if (result != Project::OperationResult::kSucceeded) {
        // The worker kept the work, its path and flag; its windows stay too.
        LogLine(u"Opening the project failed", path);
        SayFailure(uint32_t(Localization::Failure::kOpen), project.GetOperationFailure(), path);
        return;
    }
    RemoveAllChildren(0);
    BuildProjectWindows();
    BuildTree();
    // The new strip says no older failure: the open went well.
    if (statusbarWindow) {
        statusbarWindow->Refresh();
        // A picture of the loaded project that failed while it loaded (the old project's
        // pictures were let go with its footages).
        ForgetUnnamedPicture();
        if (failureDuringLoad_.held)
            statusbarWindow->ShowFailure(Localization::Failure(failureDuringLoad_.failure), failureDuringLoad_.cause,
                                         failureDuringLoad_.path);
    }
    failureDuringLoad_ = HeldFailure();
}

} // namespace Ostrel::Windows
