#pragma once
// The tree view: a Div showing a column of TreeElement rows (folders with collapsible content,
// and items) inside a viewport, with optional scroll bars. It keeps a current element (the
// keyboard cursor), a selection (several rows in a multi-select tree, with a Shift range
// anchor), moves the current element with the keyboard, copies, cuts and pastes rows through
// the program's clipboard slot and drags them within a tree or to another one. Every change is
// reported through the eighteen event lists below; when no listener handles an event, the
// virtual slot of the same name runs, which the program's lists override.
//
// Contents of Tree.cpp: construction, current element and selection, clicks and keys, rows and
// lookup, element arrival and departure, Erase, scrolling, frame steps. The clipboard and drag
// and drop half lives in TreeClipboard.cpp. Main thread only.
#include "base/CallbackList.h"
#include "framework/widgets/Div.h"
#include "framework/widgets/TreeElement.h"

namespace Zorbel::Windows::Controls {

class ScrollBar;
class TreeClipboardData;

class Tree : public Div {
public:
    static const TypeTag kTypeTag;

    // Construction flags.
    static constexpr uint32_t kHorizontalBar = 0x1;
    static constexpr uint32_t kVerticalBar = 0x2;
    static constexpr uint32_t kMultiSelect = 0x4;
    static constexpr uint32_t kMultiSelectToo = 0x8;
    static constexpr uint32_t kDragOut = 0x10;
    static constexpr uint32_t kAcceptsDrops = 0x20;
    static constexpr uint32_t kPasteKey = 0x40;
    static constexpr uint32_t kCutKey = 0x80;
    static constexpr uint32_t kCopyKey = 0x100;
    static constexpr uint32_t kDeleteKey = 0x200;
    static constexpr uint32_t kShallowCopies = 0x400;
    static constexpr uint32_t kKeepHorizontal = 0x800;
    static constexpr uint32_t kKeepVertical = 0x1000;
    static constexpr uint32_t kOwnScroll = 0x2000;
    // Pending bits.
    static constexpr uint32_t kRowsStale = 1;
    static constexpr uint32_t kRevealCurrent = 2;
    // A row's height for page steps and the vertical bar's step.
    static constexpr float kRowStep = 0.03f;
    // How close to a viewport edge a dragged pointer scrolls.
    static constexpr float kAutoScrollBand = 0.072f;
    static constexpr uint32_t kNoRow = 0xFFFFFFFFu;

    explicit Tree(uint32_t flags);
    ~Tree() override;

    // --- Events (k0 to k17): the Tree first, then the arguments ---
    Qel::CallbackList<bool(Tree&, TreeElement*)> elementAddedEvent;                     // k0
    Qel::CallbackList<bool(Tree&, TreeElement*)> elementRemovedEvent;                   // k1
    Qel::CallbackList<bool(Tree&, TreeElement*)> elementCopyingEvent;                   // k2
    Qel::CallbackList<bool(Tree&, TreeElement*)> elementMovingEvent;                    // k3
    Qel::CallbackList<bool(Tree&, TreeElement*)> elementCopiedEvent;                    // k4
    Qel::CallbackList<bool(Tree&, TreeElement*)> elementMovedEvent;                     // k5
    Qel::CallbackList<bool(Tree&, TreeElement*)> currentSetEvent;                       // k6
    Qel::CallbackList<bool(Tree&, TreeElement*)> currentClearedEvent;                   // k7
    Qel::CallbackList<bool(Tree&, TreeElement*)> elementSelectedEvent;                  // k8
    Qel::CallbackList<bool(Tree&, TreeElement*)> elementDeselectedEvent;                // k9
    Qel::CallbackList<bool(Tree&, TreeElement*)> elementEnteredEvent;                   // k10
    Qel::CallbackList<bool(Tree&, TreeFolder*)> folderToggledEvent;                     // k11
    Qel::CallbackList<bool(Tree&, TreeElement*, uint32_t)> elementPressedEvent;         // k12
    Qel::CallbackList<bool(Tree&, TreeElement*, uint32_t)> elementDoubleClickedEvent;   // k13
    Qel::CallbackList<bool(Tree&, uint64_t, uint64_t, bool*)> acceptsKindEvent;         // k14
    Qel::CallbackList<bool(Tree&, TreeFolder*, TreeElement*, bool*)> acceptsElementEvent; // k15
    Qel::CallbackList<bool(Tree&, float)> scrolledHorizontallyEvent;                    // k16
    Qel::CallbackList<bool(Tree&, float)> scrolledVerticallyEvent;                      // k17

    // --- Window-base slots ---
    const TypeTag* GetTypeId() const override;
    bool IsKindOf(const TypeTag* tag) const override;
    float GetClientPadding(uint32_t side) override;
    IWindow* GetClientWindow() override;
    bool CanDrag() override;
    bool AcceptsDrop(IWindow* source) override;
    void OnPostUpdate() override;
    void OnLayout() override;
    void OnAttached() override;
    void OnChildAdded(IWindow* window) override;
    void OnChildRemoved(IWindow* window) override;
    void OnKeyInput(uint32_t key) override;
    void OnTextInput(Windows::Text text) override;
    bool OnDrop(IWindow* source, uint32_t mode) override;

    // --- The Tree's own slots ---
    virtual void Erase();
    virtual void Copy();
    virtual void Cut();
    virtual bool Paste();
    virtual void OnElementAdded(TreeElement* element);
    virtual void OnElementRemoved(TreeElement* element);
    virtual void OnElementCopying(TreeElement* copy);
    virtual void OnElementMoving(TreeElement* element);
    virtual void OnElementCopied(TreeElement* copy);
    virtual void OnElementMoved(TreeElement* element);
    virtual void OnCurrentElementSet(TreeElement* element);
    virtual void OnCurrentElementCleared(TreeElement* element);
    virtual void OnElementSelected(TreeElement* element);
    virtual void OnElementDeselected(TreeElement* element);
    virtual void OnElementEntered(TreeElement* element);
    virtual void OnFolderToggled(TreeFolder* folder);
    virtual void OnElementPressed(TreeElement* element, uint32_t button);
    virtual void OnElementDoubleClicked(TreeElement* element, uint32_t button);
    virtual bool AcceptsKind(uint64_t folderKind, uint64_t kind);
    virtual bool AcceptsElement(TreeFolder* target, TreeElement* element);
    virtual void OnScrolledHorizontally(float value);
    virtual void OnScrolledVertically(float offset);

    // --- Raising events: the list, then the slot when no listener handled it ---
    void RaiseElementAdded(TreeElement* e);
    void RaiseElementRemoved(TreeElement* e);
    void RaiseElementCopying(TreeElement* e);
    void RaiseElementMoving(TreeElement* e);
    void RaiseElementCopied(TreeElement* e);
    void RaiseElementMoved(TreeElement* e);
    void RaiseCurrentSet(TreeElement* e);
    void RaiseCurrentCleared(TreeElement* e);
    void RaiseSelected(TreeElement* e);
    void RaiseDeselected(TreeElement* e);
    void RaiseEntered(TreeElement* e);
    void RaiseFolderToggled(TreeFolder* f);
    void RaisePressed(TreeElement* e, uint32_t button);
    void RaiseDoubleClicked(TreeElement* e, uint32_t button);
    void RaiseScrolledHorizontally(float value);
    void RaiseScrolledVertically(float offset);

    // --- Current element and selection (silent suppresses every event) ---
    void SetCurrent(TreeElement* element, bool silent);
    void Select(TreeElement* element);
    void SelectWithModifiers(TreeElement* element);
    void SelectOnly(IWindow* container, TreeElement* element, bool silent);
    void SetSubtreeSelected(IWindow* container, bool selected, bool silent);
    // The walk under both: every row below container gets `selected`, or, when only is given,
    // only that row is selected. Clears the anchor when the walk meets it.
    void SelectSubtree(IWindow* container, const TreeElement* only, bool selected, bool silent);
    void SelectRange(bool silent);
    void ApplyShiftState(bool silent);
    void OnElementClick(TreeElement* element, uint32_t button);
    void MoveCurrent(bool forward, bool byPage);
    uint32_t IndexOfCurrent();
    uint32_t StepIndex(uint32_t index, bool forward, bool byPage);

    // --- Rows and lookup ---
    void CollectRows(IWindow* container, IWindow* excluded);
    void UpdateHoveredElement();
    void NotifyFolderToggled(TreeFolder* folder);
    TreeElement* FindElementByKey(const BindKey& key);
    TreeElement* GetElementAtRow(IWindow* window, uint32_t& n);
    void RemoveSelected(IWindow* container, TreeElement* current);

    // --- Scrolling ---
    void UpdateScrollBars();
    void EnsureCurrentVisible();
    void AutoScroll(uint32_t direction);
    bool OnHorizontalScroll(IWindow* bar, float value);
    bool OnVerticalScroll(IWindow* bar, float value);
    bool ScrollTo(float offset);
    void ScrollByWheel(bool down);
    float GetScrollOffset();

    // --- Clipboard and drag and drop (TreeClipboard.cpp) ---
    void MarkCopied(IWindow* container);
    void MarkCut(IWindow* container);
    void ClearMarks(IWindow* container);
    bool OnClipboardReleased(TreeClipboardData* payload);
    // The paste of Paste with the rows that source holds marked as cut or copied; the clipboard
    // is emptied after a paste. A view that keeps marked rows elsewhere than in the payload's
    // source (its rows rebuilt since the copy) pastes them through this.
    bool PasteFrom(Tree* source);
    int32_t GetCommonKind(uint64_t& kind, IWindow* container, bool dragMode);
    bool QueryAcceptsKind(uint64_t folderKind, uint64_t kind);
    bool QueryAcceptsElement(TreeFolder* target, TreeElement* element);
    bool FindDropTarget(TreeFolder*& target, uint64_t kind, bool dragMode);
    bool CanPasteFrom(IWindow* container, TreeFolder* target);
    bool CanDropFrom(IWindow* container, TreeFolder* target);
    void TransferFrom(Tree* source, bool dragMode);
    void TransferElements(TreeElement* anchor, TreeFolder* target, IWindow* container, bool firstDone);

    // --- Accessors ---
    uint32_t GetFlags() const { return flags_; }
    uint32_t GetPending() const { return pending_; }
    bool IsMultiSelect() const { return (flags_ & kMultiSelect) != 0; }
    TreeElement* GetCurrent() const { return current_; }
    TreeElement* GetAnchor() const { return anchor_; }
    // The fixed end of the next Shift range (a view that selects rows itself makes its own
    // clicks the anchor); null clears it.
    void SetAnchor(TreeElement* element) { anchor_ = element; }
    TreeElement* GetHovered() const { return hovered_; }
    Div* GetContent() const { return content_.Get(); }
    Div* GetViewport() const { return viewport_.Get(); }
    Div* GetFrame() const { return frame_.Get(); }
    ScrollBar* GetHorizontalBar() const { return horizontalBar_.Get(); }
    ScrollBar* GetVerticalBar() const { return verticalBar_.Get(); }
    // The visible rows in display order, rebuilt first when stale.
    const Qel::Array<TreeElement*>& GetRows();

protected:
    uint32_t pending_ = 0;

private:
    void RebuildRowsIfStale();
    // Clears every pointer that is `leaving` or lies inside it; true when the current one was.
    bool ForgetPointersInside(IWindow* leaving);
    void PlaceContentVertically(float offset);
    bool AcceptsDropFrom(Tree* source, uint64_t& kind, TreeFolder*& target);


    uint32_t flags_;
    DivPtr viewport_;
    DivPtr content_;
    DivPtr frame_;
    Qel::IntrusivePtr<ScrollBar, Qel::Threading::UnsafePolicy> horizontalBar_;
    Qel::IntrusivePtr<ScrollBar, Qel::Threading::UnsafePolicy> verticalBar_;
    float offset_ = 0.0f;
    TreeElement* hovered_ = nullptr;
    TreeElement* current_ = nullptr;
    TreeElement* anchor_ = nullptr;
    Qel::Array<TreeElement*> rows_;
    // Where the current element's row was last found; checked before use.
    uint32_t currentRowHint_ = 0;
};

using TreePtr = Qel::IntrusivePtr<Tree, Qel::Threading::UnsafePolicy>;

} // namespace Zorbel::Windows::Controls
