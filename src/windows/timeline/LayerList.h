#pragma once
// The timeline's layer column: a tree with one row per layer of the composite being edited, the
// rows of child layers nested in the row of their parent layer. Here the user picks the current
// layer, renames layers in place, adds 2D layers, reorders and re-parents layers by dragging,
// and cuts, copies, pastes and erases them. The list never changes a layer itself: every edit
// goes through the composite's undoable layer operations, and the rows follow the composite's
// layer events, also for changes made elsewhere (undo, redo, loading). It drives the frame list
// beside it (selection, expansion, hover, vertical scrolling) and lines its rows up with the
// frame list's rows. Main thread only.
//
// A row's key is {1, the layer}. While the tree inserts a pasted copy or moves a row it marks the
// key (bit 29 a copy, bit 30 a move), and the list marks a row it moves itself after a model move
// made elsewhere (bit 31); a row whose key is not exactly 1 is never treated as a plain layer row.
#include "framework/widgets/PopupList.h"
#include "framework/widgets/Tree.h"
#include "windows/shell/TimelineWindow.h"

#include <functional>
#include <vector>

namespace Zorbel::Windows::Controls {
class Edit;
} // namespace Zorbel::Windows::Controls

namespace Ostrel::Windows {

class TimelineWindow::LayerListRow : public Zorbel::Windows::Controls::TreeFolder {
public:
    static const Zorbel::Windows::TypeTag kTypeTag;

    LayerListRow();
    ~LayerListRow() override;

    const Zorbel::Windows::TypeTag* GetTypeId() const override;
    bool IsKindOf(const Zorbel::Windows::TypeTag* tag) const override;
    // A copy shows the source's label and key but has no layer of its own until the list binds it.
    Zorbel::Windows::WindowPtr CloneSelf() override;
    Zorbel::Windows::WindowPtr CloneTree() override;

    // Binds the row to layer: label, key, element kind, the layer's view link, and listening to
    // the project's layer and footage changes.
    void SetLayer(const Ostrel::Projects::LayerPtr& layer);
    // Lets the layer go (its view link cleared, the key emptied) and, with detach, leaves the tree.
    void Unbind(bool detach);
    Ostrel::Projects::ILayer* GetLayer() const { return layer_.Get(); }

    void OnLayerChanged(Ostrel::Projects::Project& project, const Ostrel::Projects::LayerPtr& layer,
                        const void* sender);
    void OnFootageChanged(Ostrel::Projects::Project& project, const Ostrel::Projects::FootagePtr& footage,
                          const void* sender);

    LayerListRow(const LayerListRow& source, int);

private:
    void Relabel();

    Ostrel::Projects::LayerPtr layer_;
    Qel::IntrusivePtr<Ostrel::Projects::Project> project_;
};

class TimelineWindow::LayerList : public Zorbel::Windows::Controls::Tree {
public:
    static const Zorbel::Windows::TypeTag kTypeTag;
    // The key value of a bound row and its marks.
    static constexpr uint32_t kRowKey = 1;
    static constexpr uint32_t kCopyMark = 1u << 29;
    static constexpr uint32_t kMoveMark = 1u << 30;
    static constexpr uint32_t kListMoveMark = 1u << 31;
    // Popup item keys.
    enum : uint32_t { kRename = 1, kCut = 2, kCopy = 3, kPaste = 4, kErase = 5, kNew2D = 7 };

    // The layer a row's key holds (bound rows of both lists, and the copies the tree inserts),
    // the key that finds a layer's row, and the element kinds that the placement rules read.
    static Ostrel::Projects::ILayer* RowLayer(const Zorbel::Windows::IWindow* row);
    static Zorbel::Windows::BindKey RowKey(const Ostrel::Projects::ILayer* layer);
    static uint64_t KindOf(const void* typeId);
    static bool IsLayerKind(uint64_t kind);
    static bool IsFootageKind(uint64_t kind);

    // How the timeline's three lists build their rows from the composite's layer array. Every
    // layer once, parents before their children: a moved parent can stand after its children in
    // the array (a move takes the layer alone), so a layer whose parent has no row yet (hasRow)
    // waits for a later pass instead of being lost. The walk ends when createRow fails.
    static void CreateRowsParentsFirst(const Ostrel::Projects::IComposite& composite,
                                       const std::function<bool(const Ostrel::Projects::ILayer*)>& hasRow,
                                       const std::function<bool(const Ostrel::Projects::LayerPtr&)>& createRow);
    // Where row goes among container's children: before the first row whose layer comes later in
    // the composite's array; the end when none does.
    static uint32_t RowPlace(const Ostrel::Projects::IComposite& composite, const Zorbel::Windows::IWindow& container,
                             const Zorbel::Windows::IWindow* row, const Ostrel::Projects::ILayer* layer);

    LayerList(TimelineWindow* owner, const Qel::IntrusivePtr<Ostrel::Projects::Project>& project);
    ~LayerList() override;

    const Zorbel::Windows::TypeTag* GetTypeId() const override;
    bool IsKindOf(const Zorbel::Windows::TypeTag* tag) const override;

    // --- Binding ---
    void SetProject(const Qel::IntrusivePtr<Ostrel::Projects::Project>& project);
    void SetComposite(const Ostrel::Projects::CompositePtr& composite);
    void Clear();
    // The frame list's cell click: the layer's row becomes the current and only selected row,
    // without selection notices.
    void SelectRowForLayer(Ostrel::Projects::ILayer* layer);
    // The timeline window goes while something else (the clipboard) still holds the list.
    void ForgetOwnerWindow() { owner_ = nullptr; }
    Ostrel::Projects::IComposite* GetComposite() const { return composite_.Get(); }
    // The row showing layer, or null.
    LayerListRow* FindRow(const Ostrel::Projects::ILayer* layer);

    // --- Window and tree slots ---
    bool AcceptsDrop(Zorbel::Windows::IWindow* source) override;
    void OnPostUpdate() override;
    void OnLayout() override;
    void OnButtonPressed(uint32_t button) override;
    void Erase() override;
    void Copy() override;
    void Cut() override;
    bool Paste() override;
    void OnElementAdded(Zorbel::Windows::Controls::TreeElement* element) override;
    void OnElementRemoved(Zorbel::Windows::Controls::TreeElement* element) override;
    void OnElementCopying(Zorbel::Windows::Controls::TreeElement* copy) override;
    void OnElementMoving(Zorbel::Windows::Controls::TreeElement* element) override;
    void OnElementCopied(Zorbel::Windows::Controls::TreeElement* copy) override;
    void OnElementMoved(Zorbel::Windows::Controls::TreeElement* element) override;
    void OnElementSelected(Zorbel::Windows::Controls::TreeElement* element) override;
    void OnElementDeselected(Zorbel::Windows::Controls::TreeElement* element) override;
    void OnFolderToggled(Zorbel::Windows::Controls::TreeFolder* folder) override;
    void OnElementPressed(Zorbel::Windows::Controls::TreeElement* element, uint32_t button) override;
    bool AcceptsKind(uint64_t folderKind, uint64_t kind) override;
    void OnScrolledVertically(float offset) override;

    // --- Popups ---
    void ShowRowPopup(Zorbel::Windows::Controls::TreeElement* row);
    void ShowListPopup();
    Zorbel::Windows::Controls::PopupListPtr BuildNewMenu(Zorbel::Windows::Controls::TreeElement* row);
    bool OnRowPopupItem(Zorbel::Windows::Controls::List& popup, Zorbel::Windows::Controls::ListRow* item);
    bool AddLayer2D(Zorbel::Windows::Controls::List& submenu, Zorbel::Windows::Controls::ListRow* item);
    bool OnRenameCommitted(Zorbel::Windows::Controls::Edit& edit, const Zorbel::Windows::Text& text);
    void RenameLayer(Ostrel::Projects::ILayer* layer, Qel::ConstString<char16_t> text);
    // The open popup (row popup or list popup), for tests and for closing it with the list.
    Zorbel::Windows::Controls::PopupList* GetPopup() const { return popup_.Get(); }

    // --- Model events ---
    void OnCurrentCompositeChanged(Ostrel::Projects::Project& project, const Ostrel::Projects::CompositePtr& composite,
                                   const void* sender);
    void OnLayerAdded(Ostrel::Projects::IComposite& composite, const Ostrel::Projects::LayerPtr& layer,
                      const void* sender);
    void OnLayerRemoved(Ostrel::Projects::IComposite& composite, const Ostrel::Projects::LayerPtr& layer,
                        const void* sender);
    void OnLayerMoved(Ostrel::Projects::IComposite& composite, const Ostrel::Projects::LayerPtr& layer,
                      const void* sender);

    // The display-order index of the row under the pointer (expanded rows' children counted),
    // or -1.
    uint32_t GetHoveredRowIndex();

private:
    void MakeLayerCurrent(Zorbel::Windows::Controls::TreeElement* row);
    // A new bound row for layer placed in its parent layer's row (or at the top level) among the
    // rows of the layers around it; null when the parent layer has no row.
    LayerListRow* CreateRow(const Ostrel::Projects::LayerPtr& layer);
    bool PlaceRow(LayerListRow* row, Ostrel::Projects::ILayer* layer);
    void UnbindRows(Zorbel::Windows::IWindow* container);
    enum class Operation { kErase, kCopy, kCut };
    // The tree's own operation inside one group of the project's history.
    void RunGrouped(Operation operation);
    TimelineWindow::FrameList* GetFrameList() const;

    // Rows cut or copied in a composite that is no longer shown. The marks that the clipboard's
    // payload stands for live on the rows, which go when another composite is shown; the list
    // notes the marked layers when they are cut or copied, marks their rows again when their
    // composite is shown again, and pastes them elsewhere through rows made for the paste.
    // The note goes with the payload.
    struct HeldRow {
        Ostrel::Projects::LayerPtr layer;
        bool cut;
    };
    void NoteMarkedRows();
    void RestoreMarks();
    void ForgetMarkedRows();
    bool PasteHeldRows();
    bool OnHeldPayloadReleased(Zorbel::Windows::Controls::TreeClipboardData* payload);
    // Takes out the rows that a paste inserted but the model refused (their layer gone from its
    // composite, or no copy made), once the tree is done with them.
    void DropOrphans();

    TimelineWindow* owner_;
    Qel::IntrusivePtr<Ostrel::Projects::Project> project_;
    Ostrel::Projects::CompositePtr composite_;
    Zorbel::Windows::Controls::PopupListPtr popup_;
    std::vector<HeldRow> heldRows_;
    Ostrel::Projects::CompositePtr heldComposite_;
    // The payload the noted rows stand for, and the one whose release the list listens to;
    // both only compared, never followed.
    const Zorbel::Windows::Controls::TreeClipboardData* heldPayload_ = nullptr;
    const Zorbel::Windows::Controls::TreeClipboardData* watchedPayload_ = nullptr;
    Qel::Array<Zorbel::Windows::Controls::TreeElementPtr> orphans_;
};

} // namespace Ostrel::Windows
