// The project's background operations: the main window's requests (open, save, save as, the
// movie and the model export), at most one pending at a time, and the worker's run of it on the
// background thread, announced to the main thread by begin, progress and end notices. Each
// request's run is queued behind the footages' passes asked before it; what a request does while
// a pass is under way is the rule of RequestsBesidePasses.h.
//
// Each notice is posted to the main queue and waited for, with no model lock held, so the
// listeners may read the model. The busy state (a pending operation) ends before the end notice
// runs: a listener of an end list may ask for the next operation, which the background queue
// then runs after this one.
#include "base/BaseServices.h"
#include "base/Callback.h"
#include "base/WorkAbandon.h"
#include "projects/model/ChangeNotice.h"
#include "projects/model/Project.h"
#include "projects/model/ProjectExporters.h"

namespace Ostrel::Projects {

using Qel::Threading::ScopedLock;

namespace {

// What the begin and progress lists are fired with; no listener reads them.
constexpr uint32_t kBeginValue = 1;
constexpr uint32_t kProgressValue = 0;

Project::OperationResult ResultOf(bool succeeded)
{
    return succeeded ? Project::OperationResult::kSucceeded : Project::OperationResult::kFailed;
}

Project::OperationResult ResultOf(Export::MovieResult result)
{
    switch (result) {
    case Export::MovieResult::kWritten:
        return Project::OperationResult::kSucceeded;
    case Export::MovieResult::kCancelled:
        return Project::OperationResult::kCancelled;
    case Export::MovieResult::kFailed:
        break;
    }
    return Project::OperationResult::kFailed;
}

} // namespace

uint32_t Project::GetPendingOperation() const
{
    ScopedLock lock(GetMutex());
    return pendingOperation_;
}

// Requests -------------------------------------------------------------------------------------

void Project::QueueRunLocked()
{
    // Numbered, marked and queued in the section that accepted it: a run that starts meanwhile
    // (one whose save was written inside a pass) finds either no request or its own.
    ++requestNumber_;
    requestBegun_ = false;
    MarkRequestWaiting(pendingOperation_);
    if (QueueOwnProcessRun())
        return;
    // No background thread will run it (none started, or the post failed): the request is
    // dropped as a whole, or the project would stay busy for good.
    ClearRequestWaiting();
    --requestNumber_;
    if (pendingOperation_ == kSaveOperation && !saveClearsModified_)
        filePath_ = pathBeforeSaveAs_;
    pendingOperation_ = kNoOperation;
}

void Project::Open(Qel::ConstString<char16_t> path)
{
    // Nothing of the project changes here: the run empties it once the file proved good.
    {
        ScopedLock lock(GetMutex());
        if (pendingOperation_ != kNoOperation)
            return;
        pendingOperation_ = kLoadOperation;
        operationPath_ = path;
        saveClearsModified_ = false;
        QueueRunLocked();
    }
    WakeUploadWaitsForRequest();
}

void Project::Save()
{
    // Read first: a change recorded from here on keeps the modified flag after the save.
    const uint64_t changes = history_.GetChangeCount();
    {
        ScopedLock lock(GetMutex());
        if (pendingOperation_ != kNoOperation)
            return;
        pendingOperation_ = kSaveOperation;
        operationPath_ = filePath_;
        pathBeforeSaveAs_ = filePath_;
        saveClearsModified_ = true;
        saveChangeCount_ = changes;
        QueueRunLocked();
    }
}

void Project::SaveAs(Qel::ConstString<char16_t> path)
{
    {
        ScopedLock lock(GetMutex());
        if (pendingOperation_ != kNoOperation)
            return;
        pendingOperation_ = kSaveOperation;
        operationPath_ = path;
        // The document stores file names relative to the project file, so the new path is the
        // project's while it is written.
        pathBeforeSaveAs_ = filePath_;
        filePath_ = path;
        saveClearsModified_ = false;
        QueueRunLocked();
    }
}

void Project::BeginExport(uint32_t operation, Qel::ConstString<char16_t> path)
{
    CompositePtr previous; // released after the lock
    {
        ScopedLock lock(GetMutex());
        if (pendingOperation_ != kNoOperation)
            return;
        pendingOperation_ = operation;
        exportPath_ = path;
        operationPath_ = path;
        saveClearsModified_ = false;
        previous = exportComposite_;
        exportComposite_ = currentComposite_;
        if (exportComposite_)
            exportComposite_->SetExportFrame(exportComposite_->GetCurrentFrame());
        QueueRunLocked();
    }
    WakeUploadWaitsForRequest();
}

void Project::ExportMovie(Qel::ConstString<char16_t> path)
{
    BeginExport(kMovieExportOperation, path);
}

void Project::ExportModel(Qel::ConstString<char16_t> path)
{
    BeginExport(kModelExportOperation, path);
}

// The run ---------------------------------------------------------------------------------------

void Project::ProcessOwnRun()
{
    RunPendingOperation(++runsStarted_);
}

void Project::DeliverBeginOnce(uint32_t operation)
{
    {
        ScopedLock lock(GetMutex());
        if (requestBegun_)
            return;
        requestBegun_ = true;
    }
    Detail::DeliverOnMainThread(Qel::MemFnCallback1R<Project, void, uint32_t>(this, &Project::DeliverBegin, operation));
    Detail::DeliverOnMainThread(
        Qel::MemFnCallback1R<Project, void, uint32_t>(this, &Project::DeliverProgress, operation));
}

void Project::RunPendingOperation(uint64_t request)
{
    uint32_t operation = kNoOperation;
    Qel::String<char16_t> path;
    Qel::String<char16_t> pathBefore;
    bool clearsModified = false;
    uint64_t changeCount = 0;
    {
        ScopedLock lock(GetMutex());
        if (request != requestNumber_)
            return; // a run whose request was served inside a pass; a later one has its own run
        ClearRequestWaiting();
        operation = pendingOperation_;
        path = operationPath_;
        pathBefore = pathBeforeSaveAs_;
        clearsModified = saveClearsModified_;
        changeCount = saveChangeCount_;
    }
    if (operation == kNoOperation || operation > kModelExportOperation)
        return;

    DeliverBeginOnce(operation);

    // The file calls of the run note why they failed on this thread.
    Platform::ClearFailureCause();
    OperationResult result = OperationResult::kFailed;
    bool givenUp = false;
    switch (operation) {
    case kLoadOperation:
        result = ResultOf(LoadFile(path));
        break;
    case kSaveOperation:
        result = ResultOf(SaveFile(path));
        if (result == OperationResult::kSucceeded && clearsModified)
            history_.ClearModifiedIfUnchangedSince(changeCount);
        break;
    // An export gives up when the program ends: the end does not wait minutes for a model or a
    // movie nobody will see, and the unfinished file is dropped, the previous one left as it
    // was. A load or a save is not abandonable: a save that is writing finishes, or the project
    // file the user asked for would be missing its last changes.
    case kMovieExportOperation:
    case kModelExportOperation: {
        const Qel::AbandonableWork abandonable(exportGivenUp_);
        if (operation == kModelExportOperation)
            result = ResultOf(RunModelExport(path));
        else if (movieExporter_)
            result = ResultOf(movieExporter_->Export(path));
        // Given up, not failed: no failure line for a file the user no longer waited for. An
        // export that finished before it saw the give-up is finished all the same.
        givenUp = result != OperationResult::kSucceeded && Qel::ShouldAbandonWork();
        if (givenUp)
            result = OperationResult::kCancelled;
        break;
    }
    default:
        break;
    }

    Platform::FailureCause failure = Platform::FailureCause::kNone;
    Qel::String<char16_t> failurePath;
    if (result == OperationResult::kFailed) {
        failure = Platform::GetFailureCause();
        // A path that cannot be had in UTF-16 leaves the line naming the operation's own file.
        const std::string& failedAt = Platform::GetFailurePath();
        const auto failedAtText = Qel::ConstString<char>::Units(failedAt.data(), uint32_t(failedAt.size()));
        if (!failedAt.empty() && !Qel::Utf8ToUtf16(failurePath, failedAtText))
            failurePath = Qel::String<char16_t>();
        // Every file call of a load went through: the file was refused for what it holds.
        if (failure == Platform::FailureCause::kNone)
            failure =
                operation == kLoadOperation ? Platform::FailureCause::kNotItsKind : Platform::FailureCause::kOther;
    }
    {
        ScopedLock lock(GetMutex());
        endedByRun_.kind = operation;
        endedByRun_.path = path;
        endedByRun_.failure = failure;
        endedByRun_.failurePath.Swap(failurePath);
        endedByRun_.givenUp = givenUp;
        // A save under a new name that failed leaves the project where it was.
        if (operation == kSaveOperation && !clearsModified && result != OperationResult::kSucceeded &&
            filePath_.AsConstString().Equals(path.AsConstString()))
            filePath_ = pathBefore;
        pendingOperation_ = kNoOperation;
        exportGivenUp_.store(false, std::memory_order_relaxed);
    }
    Detail::DeliverOnMainThread(
        Qel::MemFnCallback2R<Project, void, uint32_t, OperationResult>(this, &Project::DeliverEnd, operation, result));
}

bool Project::GiveUpExport()
{
    ScopedLock lock(GetMutex());
    if (pendingOperation_ != kMovieExportOperation && pendingOperation_ != kModelExportOperation)
        return false;
    exportGivenUp_.store(true, std::memory_order_relaxed);
    Qel::AnnounceGiveUp();
    return true;
}

// Notices (main thread) ---------------------------------------------------------------------------

void Project::DeliverBegin(uint32_t operation)
{
    if (operation == kLoadOperation)
        OnLoadBegin.Fire(*this, kBeginValue);
    else if (operation == kSaveOperation)
        OnSaveBegin.Fire(*this, kBeginValue);
    else
        OnExportBegin.Fire(*this, kBeginValue);
}

void Project::DeliverProgress(uint32_t operation)
{
    if (operation == kLoadOperation)
        OnLoadProgress.Fire(*this, kProgressValue);
    else if (operation == kSaveOperation)
        OnSaveProgress.Fire(*this, kProgressValue);
    else
        OnExportProgress.Fire(*this, kProgressValue);
}

void Project::DeliverEnd(uint32_t operation, OperationResult result)
{
    {
        ScopedLock lock(GetMutex());
        ended_ = endedByRun_;
    }
    if (operation == kLoadOperation) {
        if (result == OperationResult::kSucceeded) {
            ScopedLock lock(GetMutex());
            ScopedLock items(composites_.GetItemMutex());
            if (CompositePtr first = composites_.At(0))
                currentComposite_ = std::move(first);
        }
        OnLoadEnd.Fire(*this, result);
    } else if (operation == kSaveOperation) {
        OnSaveEnd.Fire(*this, result);
    } else {
        OnExportEnd.Fire(*this, result);
    }
}

void Project::EmptyForLoad(Qel::ConstString<char16_t> path)
{
    SetProperty(ProjectProperty(), nullptr);
    if (currentComposite_) {
        currentComposite_->ClearEnteredChain();
        currentComposite_.Reset();
        OnCurrentCompositeChanged.Fire(*this, CompositePtr(), nullptr);
    }
    footages_.Clear();
    composites_.Clear();
    // The settings reset and the two clears were recorded: the loaded project starts with an
    // empty history and a clear modified flag.
    history_.Clear();
    CompositePtr previousExport; // released after the lock
    {
        ScopedLock lock(GetMutex());
        filePath_ = path;
        previousExport = std::move(exportComposite_);
    }
}

} // namespace Ostrel::Projects
