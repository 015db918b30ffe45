#pragma once
// The flat list control: rows of cells under a header of column titles, with optional scroll
// bars, a current row (the keyboard cursor), no, single or multiple selection with a Shift
// range, pointer hover, keyboard movement, and moving or copying rows between lists through
// the clipboard payload and by dragging. Fifteen event lists report row changes; each has a
// virtual fallback that runs when the list's fire gives false. Popup lists and the menu bar's
// drop-downs are Lists. Main thread only.
#include "base/CallbackList.h"
#include "framework/widgets/Div.h"
#include "framework/widgets/ScrollBar.h"

namespace Zorbel::Windows::Controls {

class List;
class TreeClipboardData;

class ListCell : public Div {
public:
    static const TypeTag kTypeTag;

    ListCell();
    const TypeTag* GetTypeId() const override;
    bool IsKindOf(const TypeTag* tag) const override;
    WindowPtr CloneSelf() override;

    // Shows the label as the cell's only content, a Text that lets the pointer through.
    void SetText(Qel::ConstString<char16_t> label);

public:
    ListCell(const ListCell& source, int);
};

class ListRow : public Div {
public:
    static const TypeTag kTypeTag;

    ListRow();
    const TypeTag* GetTypeId() const override;
    bool IsKindOf(const TypeTag* tag) const override;
    WindowPtr CloneSelf() override;
    void OnLayoutDone() override;
    void OnAttached() override;
    void OnButtonPressed(uint32_t button) override;
    void OnButtonReleased(uint32_t button) override;
    void OnDoubleClick(uint32_t button) override;

    ListCell* GetCell(uint32_t column) const;
    void SetSelected(bool selected, bool silent);
    bool IsSelected() const { return HasState(State::kOwnSelected); }
    bool IsCopied() const { return HasState(State::kOwnHighlighted); }
    bool IsCut() const { return HasState(State::kOwnGhosted); }
    List* GetList() const;

    // Carried and cloned, read nowhere in the toolkit.
    uint64_t value = 0;

public:
    ListRow(const ListRow& source, int);
};

class List : public Div {
public:
    static const TypeTag kTypeTag;
    static constexpr uint32_t kNone = 0xFFFFFFFFu;

    // Construction flags.
    static constexpr uint32_t kHorizontalBar = 0x1;
    static constexpr uint32_t kVerticalBar = 0x2;
    static constexpr uint32_t kAutoColumn = 0x4;
    static constexpr uint32_t kNoHeader = 0x8;
    static constexpr uint32_t kSelectable = 0x20;
    static constexpr uint32_t kSingleSelection = 0x40;
    static constexpr uint32_t kDragOut = 0x80;
    static constexpr uint32_t kAcceptsDrop = 0x100;
    static constexpr uint32_t kPasteKey = 0x200;
    static constexpr uint32_t kCutKey = 0x400;
    static constexpr uint32_t kCopyKey = 0x800;
    static constexpr uint32_t kDeleteKey = 0x1000;
    static constexpr uint32_t kRowPadding = 0x2000;
    static constexpr uint32_t kSiblingWidthRows = 0x4000;
    static constexpr uint32_t kFullWidth = 0x80000000u;

    // The height of a row line and its gap; the pointer's reach for drag scrolling.
    static constexpr float kRowLine = 0.03f;
    static constexpr float kPageLine = 0.033f;
    static constexpr float kAutoScrollMargin = 0.072f;

    // Auto-scroll directions.
    enum : uint32_t { kScrollLeft, kScrollRight, kScrollDown, kScrollUp };

    explicit List(uint32_t flags);
    ~List() override;

    const TypeTag* GetTypeId() const override;
    bool IsKindOf(const TypeTag* tag) const override;
    IWindow* GetClientWindow() override;
    bool AddChild(uint32_t index, const WindowPtr& child) override;
    bool CanDrag() override;
    bool AcceptsDrop(IWindow* source) override;
    float LinesToHeight(uint32_t countRows, float lines) override;
    void OnPostUpdate() override;
    void OnLayout() override;
    void OnAttached() override;
    void OnChildAdded(IWindow* window) override;
    void OnChildRemoved(IWindow* window) override;
    void OnKeyInput(uint32_t key) override;
    void OnTextInput(Windows::Text text) override;
    bool OnDrop(IWindow* source, uint32_t mode) override;

    virtual bool Erase();
    virtual bool Copy();
    virtual bool Cut();
    virtual bool Paste();
    virtual void OnRowAdded(ListRow* row);
    virtual void OnRowRemoved(ListRow* row);
    virtual void OnRowCopying(ListRow* copy);
    virtual void OnRowMoving(ListRow* row);
    virtual void OnRowCopied(ListRow* copy);
    virtual void OnRowMoved(ListRow* row);
    virtual void OnCurrentRowSet(ListRow* row);
    virtual void OnCurrentRowCleared(ListRow* row);
    virtual void OnRowSelected(ListRow* row);
    virtual void OnRowDeselected(ListRow* row);
    virtual void OnRowEntered(ListRow* row);
    virtual void OnRowChosen(ListRow* row);
    virtual void OnRowPressed(ListRow* row, uint32_t button);
    virtual void OnRowDoubleClicked(ListRow* row, uint32_t button);
    virtual bool AcceptsRow(ListRow* row);

    using RowEvent = Qel::CallbackList<bool(List&, ListRow*)>;
    using RowButtonEvent = Qel::CallbackList<bool(List&, ListRow*, uint32_t)>;
    RowEvent k0, k1, k2, k3, k4, k5, k6, k7, k8, k9, k10, k11;
    RowButtonEvent k12, k13;
    RowEvent k14;

    // --- Rows, cells and columns ---
    ListRow* InsertRow(uint32_t index, const WindowPtr& row);
    ListRow* CreateRow(uint32_t index, const BindKey& key);
    ListCell* CreateRowCell(const uint32_t position[2]);
    ListCell* AddCell(const uint32_t position[2], Qel::ConstString<char16_t> label, const BindKey& key);
    ListCell* AddRow(Qel::ConstString<char16_t> label, const BindKey& key);
    bool AddSeparator();
    bool AddColumn(Qel::ConstString<char16_t> label, LayoutSpec width);
    ListCell* GetCell(const uint32_t position[2]) const;
    uint32_t GetRowCount() const;
    uint32_t CountRows() const;
    uint32_t IndexOfRow(const ListRow* row) const;
    ListRow* RowAt(uint32_t index) const;
    uint32_t GetColumnCount() const;

    // --- Current row and selection ---
    void SetCurrentRow(ListRow* row, bool silent);
    void SetCurrentRowIndex(uint32_t index);
    void SelectRowIndex(uint32_t index);
    void DeselectAll(bool silent);
    void SelectOnly(ListRow* row);
    void SelectRange();
    ListRow* GetCurrentRow() const { return current_; }
    ListRow* GetAnchorRow() const { return anchor_; }
    ListRow* GetDropTarget() const { return dropTarget_; }
    // Clears the current row without any event (the menu's reset on opening).
    void ForgetCurrentRow() { current_ = nullptr; }

    // --- Clipboard and drag and drop ---
    void MarkCopied();
    void MarkCut();
    void ClearMarks();
    bool CanPasteFrom(IWindow* source);
    bool CanDropFrom(IWindow* source);
    void TransferRows(IWindow* source, bool atDropTarget);
    void FindDropTarget();
    void AutoScroll(uint32_t direction);

    // --- Layout ---
    void UpdateScrollBars();
    void EnsureCurrentVisible();
    bool OnHorizontalScroll(IWindow* bar, float value);
    bool OnVerticalScroll(IWindow* bar, float value);

    // Pointer selection (the rows call it).
    void OnRowClick(ListRow* row, uint32_t button);
    void MoveCurrent(bool down, bool byPage);

    uint32_t GetFlags() const { return flags_; }
    Div* GetHeader() const { return header_.Get(); }
    Div* GetBody() const { return body_.Get(); }
    Div* GetRows() const { return rows_.Get(); }
    Div* GetViewport() const { return viewport_.Get(); }
    ScrollBar* GetHorizontalBar() const { return hbar_.Get(); }
    ScrollBar* GetVerticalBar() const { return vbar_.Get(); }

private:
    bool Multiple() const { return (flags_ & kSelectable) && !(flags_ & kSingleSelection); }
    bool FireAccepts(ListRow* row);
    bool OnPayloadReleased(TreeClipboardData* data);
    void Publish(bool cut);

    uint32_t flags_;
    uint32_t pending_ = 0;
    ListRow* current_ = nullptr;
    ListRow* anchor_ = nullptr;
    ListRow* dropTarget_ = nullptr;
    DivPtr viewport_;
    DivPtr headerHolder_;
    DivPtr header_;
    DivPtr body_;
    DivPtr rows_;
    DivPtr frame_;
    ScrollBarPtr hbar_;
    ScrollBarPtr vbar_;
};

using ListPtr = Qel::IntrusivePtr<List, Qel::Threading::UnsafePolicy>;
using ListRowPtr = Qel::IntrusivePtr<ListRow, Qel::Threading::UnsafePolicy>;
using ListCellPtr = Qel::IntrusivePtr<ListCell, Qel::Threading::UnsafePolicy>;

} // namespace Zorbel::Windows::Controls
