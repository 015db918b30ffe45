#pragma once
// The root of the model: one project is open at a time. It owns the settings record, the
// footages and the composites (two owned arrays), the one command history every edit records
// in, the current composite and the two exporters, and it is the hub of the model's events:
// windows subscribe to its twenty event lists, every one of which fires on the main thread.
// It also offers the render entry points that the frame hooks call once per frame and per view.
//
//   events             load/save/export progress, footage and composite additions, removals,
//                      moves and changes, the current composite and layer
//   arrays             GetFootages, GetComposites (Detail::Array, undoable edits)
//   removal handling   HandleFootageErased, HandleCompositeErased (what the arrays call)
//   rendering          RenderBegin, RenderView, RenderExportView, ApplyRendererState
//   background work    Open, Save, SaveAs, ExportMovie, ExportModel and the worker's run
//                      (ProjectWorker.cpp); the project file itself (projects/file/ProjectFile.cpp)
//   edits              settings with the projection spread, new folders and 2D footages,
//                      duplication, moves and erasure of whole subtrees, project-relative names
//                      (ProjectEdits.cpp); the toolbox state (Toolbox.h)
#include <atomic>
#include <cstdint>

#include "base/CallbackList.h"
#include "base/ConstString.h"
#include "base/String.h"
#include "platform/FailureCause.h"
#include "projects/file/ProjectProperty.h"
#include "projects/footage2d/GlLineSets.h"
#include "projects/model/CommandHistory.h"
#include "projects/model/IComposite.h"
#include "projects/model/IFootage.h"
#include "projects/model/ILayer.h"
#include "projects/model/Instance.h"
#include "projects/model/OwnedArray.h"
#include "projects/model/ProcessMixin.h"
#include "projects/model/PropertyMixin.h"
#include "projects/model/RequestsBesidePasses.h"
#include "platform/Event.h"

namespace Qel {
class XmlReader;
class XmlWriter;
} // namespace Qel

namespace Zorbel {
class ZipArchiveReader;
} // namespace Zorbel

namespace Ostrel::Projects {

class FootageSet;
class IMainWindow;
class ProjectXmlContext;
class Toolbox;
class _2DFootage;

class Project final : public Detail::ProcessMixin<Detail::PropertyMixin<ProjectProperty, Detail::InstanceBase<Project>>>,
                      private Qel::WorkAside {
public:
    class SimpleMovieExporter;
    class ModelExporter;

    using FootageArray = Detail::Array<IFootage, Project>;
    using CompositeArray = Detail::Array<IComposite, Project>;
    using StartList = Qel::CallbackList<void(Project&, uint32_t)>;
    // How a background operation ended; the end lists carry it.
    enum class OperationResult : uint32_t { kSucceeded = 0, kFailed = 1, kCancelled = 2 };
    using EndList = Qel::CallbackList<void(Project&, OperationResult)>;
    using FootageList = Qel::CallbackList<void(Project&, const FootagePtr&, const void*)>;
    using CompositeList = Qel::CallbackList<void(Project&, const CompositePtr&, const void*)>;
    using LayerList = Qel::CallbackList<void(Project&, const Qel::IntrusivePtr<ILayer>&, const void*)>;

    // Render modes that composites read while they draw.
    enum RenderMode : uint32_t { kNotRendering = 0, kRenderingView = 1, kRenderingMovieFrame = 2 };

    // The background operations, one pending at a time.
    enum PendingOperation : uint32_t {
        kNoOperation = 0,
        kLoadOperation = 1,
        kSaveOperation = 2,
        kMovieExportOperation = 3,
        kModelExportOperation = 4,
    };

    // The project file's one entry.
    static constexpr const char* kDocumentEntryName = "Project.xml";

    // One empty composite, current; no footages; an empty history.
    Project();
    // No composite at all (a project that a document is read into).
    struct WithoutComposite {};
    explicit Project(WithoutComposite);
    ~Project() override;

    CommandHistory& GetCommandHistory() { return history_; }
    FootageArray& GetFootages() { return footages_; }
    CompositeArray& GetComposites() { return composites_; }
    SimpleMovieExporter* GetMovieExporter() const { return movieExporter_.Get(); }
    ModelExporter* GetModelExporter() const { return modelExporter_.Get(); }
    // The axis tripod that every layer's un-projection plane draws (main thread).
    Detail::GlColorLineSet& GetAxisTripod() { return axisTripod_; }

    // A copy taken under the data mutex; empty until the project was opened or saved.
    Qel::String<char16_t> GetFilePath() const;
    void SetFilePath(Qel::ConstString<char16_t> path);

    // The window that hosts the project (main thread); only stored here.
    IMainWindow* GetMainWindow() const { return mainWindow_; }
    void SetMainWindow(IMainWindow* window) { mainWindow_ = window; }

    // The current composite (main thread only), and what the tools work on through it.
    CompositePtr GetCurrentComposite() const { return currentComposite_; }
    CompositePtr GetActiveComposite() const;
    // Makes composite current (not a step of the history) and announces it; nothing when it is
    // the active composite already.
    void SetCurrentComposite(const CompositePtr& composite, const void* sender);
    Qel::IntrusivePtr<ILayer> GetActiveLayer() const;
    FootagePtr GetActiveFootage() const;
    bool IsInActiveCompositeChain(const IComposite* composite) const;

    // The composite a running export draws; a counted copy taken under the data mutex.
    CompositePtr GetExportComposite() const;
    void SetExportComposite(const CompositePtr& composite);

    RenderMode GetRenderMode() const { return renderMode_; }

    // Requests of the main window (main thread). Each one is dropped while another operation
    // is queued or running; otherwise it runs on the background thread with begin, progress and
    // end notices on the main thread (OnLoad*, OnSave*, OnExport*). The busy state ends before
    // the end notice, so an end listener may make the next request, which runs after this one.
    //   Open        reads and checks the file first; only a good document empties the project
    //               (settings, footages, composites, history) and becomes its content and path;
    //               the first composite then becomes current
    //   Save        to the file path; the modified flag is cleared once the file was written,
    //               unless a change was recorded after the request
    //   SaveAs      to path, which becomes the file path (restored when the save fails); the
    //               modified flag is left alone
    //   ExportMovie / ExportModel  the current composite, at its current frame
    void Open(Qel::ConstString<char16_t> path);
    void Save();
    void SaveAs(Qel::ConstString<char16_t> path);
    void ExportMovie(Qel::ConstString<char16_t> path);
    void ExportModel(Qel::ConstString<char16_t> path);
    // The pending operation (kNoOperation while idle), under the data mutex.
    uint32_t GetPendingOperation() const;
    // Of the operation whose end notice was served last (main thread): its file, so that an end
    // listener can name the file a failed save or export was meant for (a failed SaveAs has
    // restored the file path by then); its kind (a PendingOperation), so that an export's end
    // listener can tell a movie from a model; and why it failed (kNone when it did not; a load
    // refused without any file call failing was refused for its content, kNotItsKind). Taken
    // with the notice: a request made before it is served does not change them.
    Qel::String<char16_t> GetOperationPath() const { return ended_.path; }
    uint32_t GetOperationKind() const { return ended_.kind; }
    Platform::FailureCause GetOperationFailure() const { return ended_.failure; }
    // The path that failure concerns when it is not the operation's own file (a file standing
    // where an export's textures' folder goes, a texture that could not be written); empty
    // otherwise, and whenever the operation did not fail.
    Qel::String<char16_t> GetOperationFailurePath() const { return ended_.failurePath; }
    // The operation was an export that stopped because it was given up (GiveUpExport, or the
    // program's end) rather than because it failed or the user chose no compressor.
    bool WasOperationGivenUp() const { return ended_.givenUp; }
    bool IsBusy() const { return GetPendingOperation() != kNoOperation; }
    // Any thread, without a lock: an open or a model export waits, so a pass builds no further
    // tile and leaves the rest to a pass queued behind it (RequestsBesidePasses.h).
    bool ArePassesLeavingTilesForLater() const;
    // Gives up the export that is queued or running (main thread): it stops at its next check,
    // drops the file it was writing (the previous one stays) and ends as cancelled. The main
    // window's close asks for this, so that its save question need not wait for the export.
    // False when no export is pending.
    bool GiveUpExport();
    // The worker's run of the pending operation (background thread). The exports give up when
    // the program ends or GiveUpExport asks; a load or a save always runs to its end. Given a
    // request's number, the run goes ahead only while that request is pending (read under the
    // lock): the run queued for a save written inside a pass finds nothing, and never takes a
    // later request out of its turn.
    void RunPendingOperation(uint64_t request);

    // The project file: a zip archive whose one entry "Project.xml" holds the document.
    //   LoadFile       reads the archive, checks the whole document on a scratch project, and
    //                  only then empties this project (on the main thread) and reads it in; a
    //                  bad file leaves everything as it was. False when nothing was loaded.
    //   SaveFile       builds the document in memory and writes the archive through a
    //                  temporary file beside path; false keeps the previous file at path.
    //   RunModelExport the export composite at its export frame through the model exporter;
    //                  false when there is no exporter or composite, or the files failed.
    bool LoadFile(Qel::ConstString<char16_t> path);
    bool LoadArchive(Zorbel::ZipArchiveReader& archive, Qel::ConstString<char16_t> path);
    bool SaveFile(Qel::ConstString<char16_t> path);
    bool RunModelExport(Qel::ConstString<char16_t> path);
    // The document: the byte-order mark, the declaration, "Header" and "Project" (settings,
    // toolbox, footages, composites). WriteXml empties the writer first.
    bool WriteXml(Qel::XmlWriter& writer);
    // Reads a whole document text (byte-order mark and declaration allowed) into this project,
    // which should be empty; false when the text ended inside an element or an object could
    // not be read.
    bool ReadDocument(Qel::ConstString<char> text);
    // The top level: every "Project" element, everything else skipped.
    bool ReadRootXml(ProjectXmlContext& context, Qel::XmlReader& reader);
    // One "Project" element (the reader on its start node, left on its end node), then the
    // re-link pass over the footages and the composites.
    bool ReadProjectXml(ProjectXmlContext& context, Qel::XmlReader& reader);

    // Once per frame before the views: clears to the current composite's background colour
    // (black for a folder or without a composite).
    void RenderBegin();
    // Once per view: draws the current composite and its overlay with the renderer's state.
    void RenderView();
    // For one movie frame (main thread, asked by the movie exporter): draws the export composite.
    void RenderExportView();
    // Depth test, alpha test and blending as the renderer settings say (on, off, on by default).
    void ApplyRendererState();

    // What the arrays run when an item leaves (main thread, or the undoing thread for commands).
    void HandleFootageErased(const FootagePtr& footage, const void* sender);
    void HandleCompositeErased(const CompositePtr& composite, const void* sender);

    // The footage part of the project file: every footage's element inside "Footages", and its
    // reading (each kind appended without a command or notice), then the re-link pass.
    bool WriteFootagesXml(ProjectXmlContext& context, Qel::XmlWriter& writer);
    bool ReadFootagesXml(ProjectXmlContext& context, Qel::XmlReader& reader);
    void ResolveFootageIdentifiers();
    // The same for the composite tree: every composite's element inside "Composites", their
    // reading ("Composite" and "CompositeSet" appended without a command or notice), and the
    // re-link pass (each composite's folder, then its layers' links).
    bool WriteCompositesXml(ProjectXmlContext& context, Qel::XmlWriter& writer);
    bool ReadCompositesXml(ProjectXmlContext& context, Qel::XmlReader& reader);
    void ResolveCompositeIdentifiers();

    // The arrays' notices (Detail::Array calls these).
    void OnArrayItemAdded(const FootagePtr& footage, const void* sender) { OnFootageAdded.Fire(*this, footage, sender); }
    void OnArrayItemRemoved(const FootagePtr& footage, const void* sender) { HandleFootageErased(footage, sender); }
    void OnArrayItemMoved(const FootagePtr& footage, const void* sender) { OnFootageMoved.Fire(*this, footage, sender); }
    void OnArrayItemAdded(const CompositePtr& composite, const void* sender)
    {
        OnCompositeAdded.Fire(*this, composite, sender);
    }
    void OnArrayItemRemoved(const CompositePtr& composite, const void* sender)
    {
        HandleCompositeErased(composite, sender);
    }
    void OnArrayItemMoved(const CompositePtr& composite, const void* sender)
    {
        OnCompositeMoved.Fire(*this, composite, sender);
    }

    // ---- Edit operations (ProjectEdits.cpp), main thread ----
    // Positions are indices into the array; Detail::Array's kEnd (or any index past the end)
    // appends. parent is a folder of the same array or null; before an item of it or null.

    // The toolbox state: the depth tools' and the renderer's settings (never null).
    Qel::IntrusivePtr<Toolbox> GetToolbox() const;

    // Replaces the settings record with neither a step nor a notice, leaving the modified flag
    // alone: for interface state that the project file remembers but that is no edit (the
    // export page used last).
    void StorePropertyUnrecorded(const ProjectProperty& record) { StoreProperty(record); }
    // The settings record, and the new camera merged into every composite and 2D footage that
    // has not locked it (footages' planes realigned and processing asked for), as one step.
    void ApplyProjectSettings(const ProjectProperty& record, const void* sender);
    // Where a new item goes: before `before` (kEnd when it is not there); else after the last
    // child of parent; else, or when that is the last item, kEnd.
    uint32_t FindFootageInsertIndex(const IFootage* parent, const IFootage* before) const;
    uint32_t FindCompositeInsertIndex(const IComposite* parent, const IComposite* before) const;
    // A new unnamed footage folder, one step; null when memory ran out.
    Qel::IntrusivePtr<FootageSet> AddFootageSet(IFootage* parent, IFootage* before);
    // A new 2D footage with its first depth layer and, when the active composite is a composite,
    // a 2D layer at the end showing it with a key at frame 0; one step.
    Qel::IntrusivePtr<_2DFootage> AddFootageToActiveComposite(IFootage* parent, IFootage* before, const void* sender);
    // A copy of source (of any project) and, for a folder, of everything inside it in order.
    // Each copy is its own step; the caller groups them. Null for a null source or a parent
    // inside the source's own subtree.
    FootagePtr DuplicateFootageTree(IFootage* source, IFootage::ViewLink* viewLink, IFootage* parent, IFootage* before,
                                    const void* sender);
    CompositePtr DuplicateCompositeTree(IComposite* source, IComposite::TreeNode* treeNode, IComposite* parent,
                                        IComposite* before, const void* sender);
    // Moves item to the insert position and makes parent its folder, one step; a parent that is
    // the item or lies inside it changes nothing. Returns the item.
    FootagePtr MoveFootage(IFootage* item, IFootage* parent, IFootage* before, const void* sender);
    CompositePtr MoveComposite(IComposite* item, IComposite* parent, IComposite* before, const void* sender);
    // Erases item with everything inside it, children before their folder, as one step.
    void EraseFootage(IFootage* item, const void* sender);
    void EraseComposite(IComposite* item, const void* sender);
    // Some footage of the project shows the picture at `path`, the whole name as a footage holds
    // it; false for an empty path. A footage whose drop was undone has emptied its name already.
    bool NamesPicture(Qel::ConstString<char16_t> path) const;
    // A file name as the project file stores it (UTF-8, relative to the project file's folder;
    // absolute when it cannot be made relative, so it is never lost), and back to absolute.
    Qel::String<char> MakeProjectRelativePath(Qel::ConstString<char16_t> path) const;
    Qel::String<char16_t> ResolveProjectPath(Qel::ConstString<char> stored) const;

    // The twenty event lists, each fired on the main thread only.
    StartList OnLoadBegin;
    StartList OnSaveBegin;
    StartList OnExportBegin;
    StartList OnLoadProgress;
    StartList OnSaveProgress;
    StartList OnExportProgress;
    EndList OnLoadEnd;
    EndList OnSaveEnd;
    EndList OnExportEnd;
    FootageList OnFootageAdded;
    FootageList OnFootageRemoved;
    FootageList OnFootageMoved;
    CompositeList OnCompositeAdded;
    CompositeList OnCompositeRemoved;
    CompositeList OnCompositeMoved;
    LayerList OnLayerChanged;
    FootageList OnFootageChanged;
    CompositeList OnCompositeChanged;
    CompositeList OnCurrentCompositeChanged;
    LayerList OnCurrentLayerChanged;

protected:
    // The worker's run of one request (the ProcessMixin's own run, queued once for each
    // request): the runs start in the order the requests were asked for.
    void ProcessOwnRun() override;

private:
    friend class PassScope;
    // What waits beside a pass (RequestsBesidePasses.cpp): the project's WorkAside.
    void RunWaitingWork() override;
    Platform::Event& GetWaitingEvent() override { return requestWaits_; }
    // Main thread, the data mutex held, as a request is queued: marks it waiting for the passes;
    // a movie is never. Then, without the lock, wakes the passes' waits for uploads when the
    // request makes them leave tiles for later.
    void MarkRequestWaiting(uint32_t operation);
    void WakeUploadWaitsForRequest();
    // Background thread, as a request's own run begins: nothing waits any longer.
    void ClearRequestWaiting();
    // A save written inside a pass, and a model export's begin notice delivered there.
    void WriteWaitingSaveInsidePass();
    void BeginWaitingExportInsidePass();
    // The passes' give-up flag, raised while an open waits.
    const std::atomic<bool>& GetPassesStopFlag() const { return passesStop_; }

    // Main thread, the data mutex held, a request just accepted (pendingOperation_ and its
    // fields set): numbers it, marks it waiting and queues its own run, or drops it.
    void QueueRunLocked();
    // Accepts an export request (main thread): pins the current composite at its current frame
    // as the one to export, then queues the run. Nothing while busy.
    void BeginExport(uint32_t operation, Qel::ConstString<char16_t> path);
    // The notices of a run, on the main thread. The end takes the ended operation's path and
    // failure (endedByRun_) into ended_ before its lists fire.
    void DeliverBegin(uint32_t operation);
    void DeliverProgress(uint32_t operation);
    void DeliverEnd(uint32_t operation, OperationResult result);
    // Begin and progress, once per request (a model export may have had them inside a pass).
    void DeliverBeginOnce(uint32_t operation);
    // Empties the project for a load that is known good and takes path as the file path (main
    // thread, as one waited procedure).
    void EmptyForLoad(Qel::ConstString<char16_t> path);

    // Members in the order they are built; destruction runs in reverse, so the exporters and the
    // history go before the arrays, and the arrays (unbinding every item) before the current
    // composite is let go.
    IMainWindow* mainWindow_ = nullptr;
    Qel::String<char16_t> filePath_;
    Qel::String<char16_t> exportPath_;
    CompositePtr exportComposite_;
    uint32_t pendingOperation_ = 0;
    // What the pending operation works on: the file to load or save, or the export path; and
    // for a save, the file path before a SaveAs and the change count at a Save's request.
    Qel::String<char16_t> operationPath_;
    Qel::String<char16_t> pathBeforeSaveAs_;
    bool saveClearsModified_ = false;
    uint64_t saveChangeCount_ = 0;
    // Requests are numbered as they are accepted; runs as they start (background thread). A
    // run serves the request of its own number.
    uint64_t requestNumber_ = 0;
    uint64_t runsStarted_ = 0;
    // The pending request's begin and progress notices were delivered (a model export's may be,
    // at a pass's checkpoint, before its own run).
    bool requestBegun_ = false;
    // An operation's end as its run left it (under the data mutex), and as its end notice took
    // it (main thread only).
    struct EndedOperation {
        uint32_t kind = kNoOperation;
        Qel::String<char16_t> path;
        Platform::FailureCause failure = Platform::FailureCause::kNone;
        Qel::String<char16_t> failurePath;
        bool givenUp = false;
    };
    EndedOperation endedByRun_;
    EndedOperation ended_;
    // The request that waits for the background thread (kNoOperation: none, or a movie), raised
    // as its run is queued and lowered as the run begins or a pass serves it; the passes' stop
    // flag, raised while an open waits; and the event that wakes a pass's batch wait for it.
    std::atomic<uint32_t> waitingRequest_{kNoOperation};
    std::atomic<bool> passesStop_{false};
    Platform::Event requestWaits_;
    // Raised by GiveUpExport, read by the export's checks, lowered when the operation ends.
    std::atomic<bool> exportGivenUp_{false};
    CompositePtr currentComposite_;
    RenderMode renderMode_ = kNotRendering;
    // Released after the arrays (whose removal handling may reach it), before the current
    // composite.
    Qel::IntrusivePtr<Toolbox> toolbox_;
    FootageArray footages_;
    CompositeArray composites_;
    CommandHistory history_;
    Qel::IntrusivePtr<SimpleMovieExporter> movieExporter_;
    Qel::IntrusivePtr<ModelExporter> modelExporter_;
    Detail::GlColorLineSet axisTripod_;
};

using ProjectPtr = Qel::IntrusivePtr<Project>;

} // namespace Ostrel::Projects
