#pragma once
// The explorer's footage list: a tree mirroring the project's footage array. Footage folders and
// 2D footages are folder rows; a 2D footage's row holds one row per depth layer, each with a
// check box that switches the layer on and off; 3D, movie and sound footages are plain rows.
// Rows nest as the footages' parent folders say and keep the array's order inside each folder.
//
// The list changes the model only through the model's own operations (rename, add footage or
// layer, erase, cut and copy then paste, drag and drop, the check box); the rows follow the
// project's footage events and each listened 2D footage's layer events, whoever made the
// change (the list itself, undo and redo, loading, another window). Main thread only.
//
// A row's key is {13, the footage} or {14, the layer}. While the list takes a row out and puts it
// back itself it sets bit 29 of the key number; while the tree inserts a pasted copy or a moved
// row the list marks it with bit 30 (copy) or bit 31 (move). Only a key number of exactly 13 or
// 14 counts as a footage or layer row. Rows whose model objects keep a plain pointer to them are
// unlinked before they go, and the list leaves every event list it joined when it is destroyed.
//
// Contents: FootageList.cpp holds the rows, their binding and the model mirroring, the check box
// and the left click; FootageListEdits.cpp the popups, renaming, clipboard, erasing, drag and drop
// and the placement rule.
//
// Edit.h comes first: its text arguments are the Windows::Text view, which the label class of
// the same name would otherwise hide.
#include "framework/widgets/Edit.h"
#include "framework/widgets/Check.h"
#include "framework/widgets/PopupList.h"
#include "framework/widgets/Tree.h"
#include "projects/footage2d/Layer.h"
#include "windows/shell/ExplorerWindow.h"

namespace Ostrel::Windows {

class ExplorerWindow::FootageList : public Zorbel::Windows::Controls::Tree {
public:
    static const Zorbel::Windows::TypeTag kTypeTag;
    class _2DFootageLayerTreeItem;

    using LayerPtr = Ostrel::Projects::_2DFootage::LayerPtr;
    using Layer = Ostrel::Projects::_2DFootage::Layer;

    // Key numbers of bound rows and their marks.
    static constexpr uint32_t kFootageRow = 13;
    static constexpr uint32_t kLayerRow = 14;
    static constexpr uint32_t kListMoveMark = 0x20000000u;
    static constexpr uint32_t kCopyMark = 0x40000000u;
    static constexpr uint32_t kMoveMark = 0x80000000u;
    static constexpr uint32_t kMarks = kListMoveMark | kCopyMark | kMoveMark;
    // Popup item numbers (the key number of each popup row).
    enum : uint32_t { kRename = 1, kCut = 2, kCopy = 3, kPaste = 4, kErase = 5, kAddFootage = 8, kAddLayer = 12 };
    // The row kind that stands for a depth layer (footage rows carry their footage's type id).
    static inline const char kLayerKindTag = 0;
    static uint64_t LayerKind() { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&kLayerKindTag)); }

    // Builds the rows of every footage of project in array order; a null project shows nothing.
    explicit FootageList(const Qel::IntrusivePtr<Ostrel::Projects::Project>& project);
    ~FootageList() override;
    // Lets the model go for good: every event list it joined, the model's pointers to its rows,
    // and nothing erased by its rows from then on. The explorer calls it when it goes, since the
    // clipboard may keep the list alive beyond it (a list that went on following the project
    // would take over the rows of the footages and layers that the explorer's new list makes).
    void LeaveProject();

    const Zorbel::Windows::TypeTag* GetTypeId() const override;
    bool IsKindOf(const Zorbel::Windows::TypeTag* tag) const override;
    const Qel::IntrusivePtr<Ostrel::Projects::Project>& GetProject() const { return project_; }

    // --- Window and tree slots (FootageListEdits.cpp) ---
    void OnButtonPressed(uint32_t button) override;
    bool OnDrop(Zorbel::Windows::IWindow* source, uint32_t mode) override;
    // Each one undo group (copy and cut record nothing).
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
    void OnElementPressed(Zorbel::Windows::Controls::TreeElement* element, uint32_t button) override;
    bool AcceptsKind(uint64_t folderKind, uint64_t kind) override;

    // --- The left click (FootageList.cpp) ---
    // The composite's layer that shows the row's footage becomes current; for a layer row the
    // layer becomes its footage's current layer too. Records nothing.
    void SelectLayer(Zorbel::Windows::Controls::TreeElement* row);
    // The row's footage or layer in the explorer's property panel; nothing outside an explorer.
    void ShowProperty(Zorbel::Windows::Controls::TreeElement* row);

    // --- Popups and renaming (FootageListEdits.cpp) ---
    void ShowListPopup();
    void ShowFootagePopup(Zorbel::Windows::Controls::TreeElement* row);
    void ShowLayerPopup(Zorbel::Windows::Controls::TreeElement* row);
    bool OnListPopupItem(Zorbel::Windows::Controls::List& popup, Zorbel::Windows::Controls::ListRow* item);
    bool OnFootagePopupItem(Zorbel::Windows::Controls::List& popup, Zorbel::Windows::Controls::ListRow* item);
    bool OnLayerPopupItem(Zorbel::Windows::Controls::List& popup, Zorbel::Windows::Controls::ListRow* item);
    bool OnFootageRenameCommitted(Zorbel::Windows::Controls::Edit& edit, const Zorbel::Windows::Text& text);
    bool OnLayerRenameCommitted(Zorbel::Windows::Controls::Edit& edit, const Zorbel::Windows::Text& text);
    // The open popup, or null; for tests and for closing it with the list.
    Zorbel::Windows::Controls::PopupList* GetPopup() const { return popup_.Get(); }

    // --- Model events (FootageList.cpp) ---
    void OnFootageAdded(Ostrel::Projects::Project& project, const Ostrel::Projects::FootagePtr& footage,
                        const void* sender);
    void OnFootageRemoved(Ostrel::Projects::Project& project, const Ostrel::Projects::FootagePtr& footage,
                          const void* sender);
    void OnFootageMoved(Ostrel::Projects::Project& project, const Ostrel::Projects::FootagePtr& footage,
                        const void* sender);
    void OnLayerAdded(Ostrel::Projects::_2DFootage& footage, const LayerPtr& layer, const void* sender);
    void OnLayerRemoved(Ostrel::Projects::_2DFootage& footage, const LayerPtr& layer, const void* sender);
    void OnLayerMoved(Ostrel::Projects::_2DFootage& footage, const LayerPtr& layer, const void* sender);

    // --- Rows ---
    // The list's row of footage or layer, or null.
    Zorbel::Windows::Controls::TreeElement* FindFootageRow(const Ostrel::Projects::IFootage* footage);
    _2DFootageLayerTreeItem* FindLayerRow(const Layer* layer);
    // The footage or layer a row's key holds (whatever its key number), or null.
    static Ostrel::Projects::IFootage* KeyFootage(const Zorbel::Windows::IWindow* row);
    static Layer* KeyLayer(const Zorbel::Windows::IWindow* row);
    // The 2D footages whose layer events the list joined.
    uint32_t CountListenedFootages() const { return listened_.Count(); }

private:
    // The row of a footage the list did not insert itself, bound and recorded on the footage.
    Zorbel::Windows::Controls::TreeElementPtr CreateElement(const Ostrel::Projects::FootagePtr& footage);
    Zorbel::Windows::Controls::TreeElementPtr Create2DFootageElement(Ostrel::Projects::_2DFootage* footage);
    // CreateElement and the row's place; a row without a place is not kept, so the footage
    // (and its layers) must not point at it.
    void AddFootageRow(const Ostrel::Projects::FootagePtr& footage);
    // Binds the row that the list inserted and the model made footage for.
    void BindElement(const Ostrel::Projects::FootagePtr& footage);
    void AddLayerRows(Zorbel::Windows::Controls::TreeFolder* row, Ostrel::Projects::_2DFootage* footage);
    // Puts a row among its container's rows as the model orders them; false when it has no place.
    bool PlaceFootageRow(Zorbel::Windows::IWindow* row, Ostrel::Projects::IFootage* footage, bool moved);
    bool PlaceLayerRow(Zorbel::Windows::IWindow* row, Ostrel::Projects::_2DFootage* footage, Layer* layer);
    void ListenTo(Ostrel::Projects::_2DFootage* footage);
    void StopListening(Ostrel::Projects::_2DFootage* footage);
    // Unbinds a removed footage's row and its layer rows and takes them out.
    void DropFootageRow(Zorbel::Windows::Controls::TreeElement* row, Ostrel::Projects::IFootage* footage);
    // Clears the model's pointers to the rows under container.
    void UnlinkRows(Zorbel::Windows::IWindow* container);
    bool Holds(const Zorbel::Windows::IWindow* window) const;
    ExplorerWindow* FindExplorer() const;
    // Grouped tree operations (FootageListEdits.cpp).
    template <typename Operation>
    void RunGrouped(Operation operation);
    void InsertMarkedFootage(Zorbel::Windows::Controls::TreeElement* row, bool moved);
    void InsertMarkedLayer(Zorbel::Windows::Controls::TreeElement* row, bool moved);
    // Takes out the pasted or dropped rows that the model did not take over.
    void DropOrphans();
    Zorbel::Windows::Controls::PopupListPtr NewPopup(Zorbel::Windows::Controls::TreeElement* row);
    void OpenPopup(Zorbel::Windows::IWindow* host);
    void StartRename(Zorbel::Windows::Controls::TreeElement* row, bool layer);

    Qel::IntrusivePtr<Ostrel::Projects::Project> project_;
    Qel::Array<Qel::IntrusivePtr<Ostrel::Projects::_2DFootage>> listened_;
    Qel::Array<Zorbel::Windows::Controls::TreeElementPtr> orphans_;
    Zorbel::Windows::Controls::PopupListPtr popup_;
};

// A depth layer's row: its label and a check box showing the layer's isEnable. Ticking the box is
// one undoable change of the layer's settings; the box follows the layer's changes made
// elsewhere (undo and redo among them). A copy made by the tree is unbound until the list binds
// it to the layer the model made for it.
class ExplorerWindow::FootageList::_2DFootageLayerTreeItem : public Zorbel::Windows::Controls::TreeItem {
public:
    static const Zorbel::Windows::TypeTag kTypeTag;

    _2DFootageLayerTreeItem();
    _2DFootageLayerTreeItem(const _2DFootageLayerTreeItem& source, int);
    ~_2DFootageLayerTreeItem() override;

    const Zorbel::Windows::TypeTag* GetTypeId() const override;
    bool IsKindOf(const Zorbel::Windows::TypeTag* tag) const override;
    Zorbel::Windows::WindowPtr CloneTree() override;
    Zorbel::Windows::WindowPtr CloneSelf() override;

    // Label, key, kind, the layer's pointer to this row, its change event and the box. A layer
    // that pointed at this row before gives it up.
    void SetLayer(const LayerPtr& layer);
    // Lets the layer go: its pointer to this row, the change event, the key and the kind.
    void Unbind();
    Layer* GetLayer() const { return layer_.Get(); }
    Zorbel::Windows::Controls::Check* GetCheck() const { return check_; }

    bool OnCheckChanged(Zorbel::Windows::Controls::Check& check, bool checked);
    void OnLayerChanged(Layer& layer, const void* sender);

private:
    void ConnectCheck();

    LayerPtr layer_;
    Zorbel::Windows::Controls::Check* check_ = nullptr;
};

} // namespace Ostrel::Windows
