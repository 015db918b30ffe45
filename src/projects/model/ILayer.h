#pragma once
// A layer: one footage (or, for a composite layer, another composite) placed on its composite's
// timeline. A layer may hang below another layer of the same composite (its parent), owns the
// sorted list of its key frames, and keeps two one-entry caches that remember for which time it
// was last prepared for drawing and for export. The composite's layer array owns it; the layer
// holds a plain pointer back to its composite.
//
//   binding      GetBindFootage, SetBindFootage (undoable), ClearBindFootage, ClearBindComposite
//   caches       Render, RenderOverlay, Export run PrepareRender / PrepareExport once per time
//   key frames   the list operations and their undoable commands (ILayerFrames.cpp)
//   file         the identifiers read at load and ResolveIdentifiers, which re-links them
//
// Kinds (GetKind, also the kind of their key frames and of the footage they may bind): 1 2D,
// 2 3D, 3 movie, 4 sound, 5 composite.
//
// Every edit of a key-frame list, and its undo and redo, invalidates both caches and fires
// framesChanged on the main thread (the edit with the caller's sender, undo and redo with null).
#include <cstdint>
#include <mutex>

#include "base/Array.h"
#include "base/CallbackList.h"
#include "base/ConstString.h"
#include "base/Geometry.h"
#include "base/String.h"
#include "base/XmlReader.h"
#include "base/XmlWriter.h"
#include "framework/widgets/TreeNodes.h"
#include "projects/file/TransformParam.h"
#include "projects/model/IFrame.h"
#include "projects/model/Instance.h"
#include "projects/model/ModelExportParams.h"
#include "projects/model/NameMixin.h"

namespace Ostrel::Projects {

class IComposite;
class IFootage;
class ProjectXmlContext;

class ILayer : public Detail::NameMixin<Detail::InstanceBindBase<ILayer, IComposite>> {
public:
    using ViewLink = Zorbel::Windows::Window;
    using LayerPtr = Qel::IntrusivePtr<ILayer>;
    using ChangedList = Qel::CallbackList<void(ILayer&, const void*)>;
    using FrameNumbers = Qel::Array<int32_t>;
    using RelativeNumbers = Qel::Array<uint32_t>;

    class ChangeBindFootageCommand;
    class AddFrameCommand;
    class SetFrameCommand;
    class EraseFramesCommand;
    class InsertEmptyFramesCommand;
    class PasteFramesCommand;
    class CutFramesCommand;

    static inline const char kTypeTag = 0;

    enum Kind : uint32_t { kNone = 0, k2D = 1, k3D = 2, kMovie = 3, kSound = 4, kComposite = 5 };

    ~ILayer() override;

    virtual const void* GetTypeId() const { return &kTypeTag; }
    virtual bool IsKindOf(const void* tag) const { return tag == &kTypeTag; }
    // The element name in the project file ("2DLayer" ...).
    virtual Qel::ConstString<char> GetTypeName() const = 0;
    // The bound footage's file name; empty when unbound.
    virtual Qel::String<char16_t> GetBindName() const;
    // The type tag of the kind's key-frame class; null in the base.
    virtual const void* GetFrameTypeId() const { return nullptr; }
    // A copy owned by owner, shown by viewLink, below parent; null when memory ran out. The copy
    // keeps the footage only inside the same project, and gets copies of the key frames.
    virtual LayerPtr Clone(IComposite* owner, ViewLink* viewLink, ILayer* parent) const = 0;
    virtual void SetVisible(bool visible, const void* sender) { (void)visible, (void)sender; }
    virtual bool IsVisible() const { return true; }
    virtual TransformDetail GetTransformDetail() const { return TransformDetail(); }
    // Stores without a command or a notice.
    virtual void SetTransformDetail(const TransformDetail& detail) { (void)detail; }
    // Stores as an undoable change.
    virtual void ChangeTransformDetail(const TransformDetail& detail, const void* sender) { (void)detail, (void)sender; }
    // Stores and announces without recording.
    virtual void ApplyTransformDetail(const TransformDetail& detail, const void* sender) { (void)detail, (void)sender; }
    // The bound footage's hit test; false when unbound.
    virtual bool HitTest(const Qel::Vector3<double>& origin, const Qel::Vector3<double>& direction);
    // The render cache step: true when the layer is prepared for time t (PrepareRender ran once
    // for t since the last invalidation and succeeded). Kinds run it first.
    virtual bool Render(const int64_t& t);
    virtual bool RenderOverlay(const int64_t& t);
    // The export cache step over PrepareExport.
    virtual bool Export(const ModelExportParams& params, const int64_t& t);
    virtual bool PrepareRender(const int64_t& t) { return (void)t, false; }
    virtual void InvalidateRenderCache();
    virtual bool PrepareExport(const int64_t& t) { return (void)t, false; }
    virtual void InvalidateExportCache();
    // The key frame describing time t, or null (kinds: the transform interpolation).
    virtual FramePtr FrameAt(const int64_t& t) const { return (void)t, FramePtr(); }
    virtual FramePtr InterpolateFrameAt(const int64_t& t) const { return (void)t, FramePtr(); }
    // A new default key frame of the kind at t.
    virtual FramePtr CreateFrameAt(const int64_t& t) const { return (void)t, FramePtr(); }
    // Relabels the view row and announces the change on the project (main thread).
    virtual void NotifyChanged(const void* sender);
    // The kind's element; false when the writer failed.
    virtual bool SaveXml(ProjectXmlContext& context, Qel::XmlWriter& writer) const;
    // Reads the kind's element, the reader on its start; false when the document ended first.
    virtual bool LoadXml(ProjectXmlContext& context, Qel::XmlReader& reader);
    // After a whole document was read: finds the parent layer and the bound footage named by
    // the identifiers read at load.
    virtual void ResolveIdentifiers();
    // The composite a composite layer shows (null for every other kind), and its rebinding.
    virtual Qel::IntrusivePtr<IComposite> GetBindComposite() const;
    virtual void SetBindComposite(const Qel::IntrusivePtr<IComposite>& composite, const void* sender);

    uint32_t GetKind() const { return kind_; }

    ILayer* GetParent() const;
    // Returns the previous parent.
    ILayer* SetParent(ILayer* parent);

    // The interface row showing the layer; written and cleared by the interface, never owned.
    ViewLink* GetViewLink() const;
    void SetViewLink(ViewLink* viewLink);
    // The same for the layer's rows in the timeline's frame list and property list. A copy
    // starts without them: those lists bind their own rows.
    ViewLink* GetFrameListLink() const;
    void SetFrameListLink(ViewLink* row);
    ViewLink* GetPropertyListLink() const;
    void SetPropertyListLink(ViewLink* row);

    // The footage the layer shows, or null. The Locked form is for callers holding the mutex.
    Qel::IntrusivePtr<IFootage> GetBindFootage() const;
    const Qel::IntrusivePtr<IFootage>& GetBindFootageLocked() const { return footage_; }
    // Rebinds as one undoable step and announces it with sender.
    void SetBindFootage(const Qel::IntrusivePtr<IFootage>& footage, const void* sender);
    // When the layer shows exactly footage, rebinds it to nothing as one step (a footage is
    // being erased); nothing otherwise.
    void ClearBindFootage(const Qel::IntrusivePtr<IFootage>& footage, const void* sender);
    // When the layer shows composite, unbinds it and announces the change.
    void ClearBindComposite(const IComposite* composite, const void* sender);

    // The name, else the bound footage's file name or "Layer" in parentheses.
    Qel::String<char16_t> GetDisplayName() const;

    // The identifier texts read at load (empty otherwise).
    Qel::String<char> GetIdentifier() const;
    Qel::String<char> GetParentLayerIdentifier() const;
    Qel::String<char> GetBindFootageIdentifier() const;

    // --- Key frames (frame numbers are the timeline's column numbers) ---

    FramePtr GetFrameAt(int32_t frameNo) const { return FrameAt(FramePositionOf(frameNo)); }
    FramePtr GetFrameAt2(int32_t frameNo) const { return InterpolateFrameAt(FramePositionOf(frameNo)); }
    FramePtr NewFrameAt(int32_t frameNo) const { return CreateFrameAt(FramePositionOf(frameNo)); }
    // The key on frame frameNo, or null; the Locked forms are for callers holding the mutex.
    FramePtr FindFrame(int32_t frameNo) const;
    FramePtr FindFrameLocked(int32_t frameNo) const;
    // The key whose position equals t exactly, or null.
    FramePtr FindFrameAtTime(int64_t t) const;
    FramePtr FindFrameAtTimeLocked(int64_t t) const;
    // Whether t lies within a run of keys: from a run's first key through the whole frame of
    // its last key.
    bool IsActiveAt(int64_t t) const;
    // A copy of the key list (the same key objects).
    FrameArray GetFrames() const;
    // The keys on the given frame numbers, in the order given (out is emptied first); the same
    // objects, or copies.
    void CollectFrames(FrameArray& out, const FrameNumbers& frameNumbers) const;
    void CopyFrames(FrameArray& out, const FrameNumbers& frameNumbers) const;

    // The undoable edits. Each ends, whether or not it changed anything, with both caches
    // invalidated and framesChanged fired with sender. Without a project nothing changes.
    // Sets or inserts one key on its frame number; a null frame is ignored.
    void PutFrame(const FramePtr& frame, const void* sender);
    void PutNewFrameAt(int32_t frameNo, const void* sender);
    // Erases the keys on the given frame numbers (a number given twice counts once). When no
    // key stands on any of them nothing is recorded.
    void EraseFrames(const FrameNumbers& frameNumbers, const void* sender = nullptr);
    // For each number in order: every key on that frame or later moves one frame later. Refused
    // as a whole when it would move a key past the last frame number there is; when it would
    // move no key nothing is recorded.
    void InsertEmptyFrames(const FrameNumbers& frameNumbers, const void* sender = nullptr);
    // Copies of the keys into out (for the clipboard), then erases them.
    void CutFrames(FrameArray& out, const FrameNumbers& frameNumbers, const void* sender = nullptr);
    // Pastes frames (their frame numbers relative to the paste frame) at pasteFrameNo: each
    // selected cell (relativeNumbers) without a pasted frame is cleared, each frame of the
    // layer's own frame class replaces or joins the keys; other frame classes are dropped.
    // Targets beyond the 32-bit range stop at its end.
    void PasteFrames(int32_t pasteFrameNo, const FrameArray& frames, const RelativeNumbers& relativeNumbers,
                     const void* sender = nullptr);

    // The "Frames" element: every key in list order.
    bool WriteFramesXml(ProjectXmlContext& context, Qel::XmlWriter& writer) const;
    // Reads a "Frames" element (the reader on its start): keys of the layer's kind, in strictly
    // increasing frame order, are appended; others are dropped. False when the document ended.
    bool ReadFramesXml(ProjectXmlContext& context, Qel::XmlReader& reader);

    // Fired on the main thread with (layer, sender): after settings or binding changes, and
    // after every key-frame edit.
    ChangedList changed;
    ChangedList framesChanged;

protected:
    ILayer(IComposite* owner, ILayer* parent);
    // The copy made by Clone: the name, the view link and parent given, the footage when both
    // layers belong to one project, copies of the keys. Caches and identifiers start empty.
    ILayer(const ILayer& source, IComposite* owner, ViewLink* viewLink, ILayer* parent);

    void SetKind(uint32_t kind) { kind_ = kind; }

    // The NameMixin hook.
    void OnNameChanged(const void* sender) override { NotifyChanged(sender); }
    // After any settings or binding change (main thread): invalidates both caches, fires
    // changed, then announces the layer on the project.
    virtual void OnPropertyChanged(const void* sender);
    // Runs OnPropertyChanged on the main thread (at once there, else posted and waited for).
    void PostPropertyChanged(const void* sender);
    // Invalidates both caches, then fires framesChanged on the main thread.
    void AnnounceFramesChanged(const void* sender);

    // Reading a kind's element: the four attributes every kind has, stored quietly.
    void ReadCommonAttribute(Qel::ConstString<char> name, const Qel::XmlReader& reader);
    // Writing them: "name", "identifier", "parentLayerIdentifier", "bindFootageIdentifier".
    bool WriteCommonAttributes(ProjectXmlContext& context, Qel::XmlWriter& writer) const;

    // Direct access for the frame commands and kinds, under the data mutex.
    FrameArray& FramesLocked() { return frames_; }
    const FrameArray& FramesLocked() const { return frames_; }

private:
    // A one-entry cache: whether (bit 0 of flags) and for which time the layer was prepared.
    // The render cache is used on the main thread and the export cache on the worker, but edits
    // on the main thread invalidate both; the small mutex makes that safe and is never held
    // while the layer prepares. An invalidation during a preparation wins.
    struct Cache {
        std::mutex mutex;
        uint32_t flags = 0;
        int64_t time = 0;
        uint64_t generation = 0;
    };
    template <typename Prepare>
    static bool RunCacheStep(Cache& cache, int64_t t, Prepare&& prepare);
    static void Invalidate(Cache& cache);

    void StoreBindFootage(const Qel::IntrusivePtr<IFootage>& footage);
    void DeliverPropertyChanged(const void* sender) { OnPropertyChanged(sender); }
    void DeliverFramesChanged(const void* sender) { framesChanged.Fire(*this, sender); }
    // The index of the first key on frameNo or later; the count when there is none.
    uint32_t LowerBoundLocked(int32_t frameNo) const;
    // Puts frame at its frame number: replaces an equal key, inserts before a later one, else
    // appends.
    void PlaceLocked(const FramePtr& frame);
    void EraseFrameNoLocked(int32_t frameNo);
    friend class ChangeBindFootageCommand;
    friend class AddFrameCommand;
    friend class SetFrameCommand;
    friend class EraseFramesCommand;
    friend class InsertEmptyFramesCommand;
    friend class PasteFramesCommand;
    friend class CutFramesCommand;

    ViewLink* viewLink_ = nullptr;
    ViewLink* frameListLink_ = nullptr;
    ViewLink* propertyListLink_ = nullptr;
    Qel::String<char> identifier_;
    Qel::String<char> parentLayerIdentifier_;
    Qel::String<char> bindFootageIdentifier_;
    uint32_t kind_ = kNone;
    ILayer* parent_ = nullptr;
    Qel::IntrusivePtr<IFootage> footage_;
    Cache renderCache_;
    Cache exportCache_;
    FrameArray frames_;
};

using LayerPtr = Qel::IntrusivePtr<ILayer>;

} // namespace Ostrel::Projects
