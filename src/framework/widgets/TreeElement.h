#pragma once
// The rows of a tree view. TreeElement is their common base: a Div with a kind value that binds
// itself to the nearest enclosing Tree (its owner), reports its arrival there and answers the
// Tree's row questions. TreeFolder is a row with a header (expander, icon, label) above an
// indented content of further elements that expands and collapses; TreeItem is a leaf row with
// an icon and a label. Both pass their clicks to the Tree, paint their own row colour, rename in
// place through an attached editor and clone themselves for paste and drop. Main thread only.
#include "framework/widgets/Div.h"

namespace Zorbel::Windows::Controls {

class Edit;
class Tree;
class TreeFolder;

class TreeElement : public Div {
public:
    static const TypeTag kTypeTag;

    TreeElement();
    ~TreeElement() override;

    const TypeTag* GetTypeId() const override;
    bool IsKindOf(const TypeTag* tag) const override;
    void OnAttached() override;
    void OnSubtreeAttached() override;
    void OnDetached() override;

    // Row questions of the Tree, after the window base's slots.
    virtual bool IsRowHovered();
    virtual void GetRowExtent(float& y, float& height);
    // Shows text as the row's label, replacing the previous one.
    virtual void SetLabel(Windows::Text text);
    virtual WindowPtr GetLabelWindow();

    // The owning Tree, or null while the element is outside any tree.
    Tree* GetTree() const;
    // Sets or clears the selected bit; unless silent, the Tree hears of a change.
    void SetSelected(bool selected, bool silent);
    bool IsSelected() const { return HasState(State::kOwnSelected); }
    // The nearest ancestor folder below the Tree, or null.
    TreeFolder* GetParentFolder() const;
    // True when the Tree's current element is this element or one of its ancestors.
    bool IsInsideCurrent() const;
    // The row colour (0xAARRGGBB), hovered as hoverSource is.
    void GetRowColour(uint32_t& colour, IWindow* hoverSource);
    // Renames in place: the editor stands over the label, which hides until the editor leaves.
    void AttachLabelEditor(const Qel::IntrusivePtr<Edit, Qel::Threading::UnsafePolicy>& editor);
    bool OnLabelEditorDone(Edit& editor, const Windows::Text& text);
    bool OnLabelEditorDetached(IWindow* editor);

    uint64_t kind = 0;

protected:
    TreeElement(const TreeElement& source, int);
    // Writes the row colour into a Div's background, painted only when it has alpha.
    void ApplyRowColour(Div* target);
};

class TreeFolder : public TreeElement {
public:
    static const TypeTag kTypeTag;

    // Construction flags.
    static constexpr uint32_t kPlain = 1; // no expander, icon, indent or row colour
    // Folder state bits.
    static constexpr uint32_t kExpanded = 1;
    static constexpr uint32_t kCustomIcon = 2;
    static constexpr uint32_t kCustomExpander = 4;
    static constexpr uint32_t kDragTracking = 8;
    static constexpr uint32_t kExpanderWasHovered = 16;

    explicit TreeFolder(uint32_t flags = 0);
    ~TreeFolder() override;

    const TypeTag* GetTypeId() const override;
    bool IsKindOf(const TypeTag* tag) const override;
    WindowPtr CloneTree() override;
    WindowPtr CloneSelf() override;
    IWindow* GetClientWindow() override;
    void OnPostUpdate() override;
    void OnLayoutDone() override;
    bool IsRowHovered() override;
    void GetRowExtent(float& y, float& height) override;
    void SetLabel(Windows::Text text) override;
    WindowPtr GetLabelWindow() override;

    void Expand();
    void Collapse();
    void Toggle();
    bool IsExpanded() const { return (folderState_ & kExpanded) != 0; }

    void SetExpander(const WindowPtr& expander);
    void SetIcon(const WindowPtr& icon);
    void SetLabelWindow(const WindowPtr& label);

    bool OnExpanderPressed(IWindow* expander, uint32_t button);
    bool OnHeaderPressed(IWindow* header, uint32_t button);
    bool OnHeaderReleased(IWindow* header, uint32_t button);
    bool OnHeaderDoubleClicked(IWindow* header, uint32_t button);

    uint32_t GetFlags() const { return flags_; }
    uint32_t GetFolderState() const { return folderState_; }
    Div* GetHeader() const { return header_.Get(); }
    IWindow* GetExpander() const { return expander_.Get(); }
    IWindow* GetIcon() const { return icon_.Get(); }
    IWindow* GetLabel() const { return label_.Get(); }
    Div* GetIndent() const { return indent_.Get(); }
    Div* GetContent() const { return content_.Get(); }

public:
    // The copy behind both clones: the content with its elements (deep) or empty.
    TreeFolder(const TreeFolder& source, bool deep);

private:
    void ConnectParts();
    void SetMarkStyles(uint32_t expanderStyle, uint32_t iconStyle);

    uint32_t flags_;
    uint32_t folderState_ = 0;
    DivPtr header_;
    WindowPtr expander_;
    WindowPtr icon_;
    WindowPtr label_;
    DivPtr indent_;
    DivPtr content_;
};

class TreeItem : public TreeElement {
public:
    static const TypeTag kTypeTag;

    TreeItem();
    ~TreeItem() override;

    const TypeTag* GetTypeId() const override;
    bool IsKindOf(const TypeTag* tag) const override;
    WindowPtr CloneTree() override;
    WindowPtr CloneSelf() override;
    void OnLayoutDone() override;
    void OnButtonPressed(uint32_t button) override;
    void OnButtonReleased(uint32_t button) override;
    void OnDoubleClick(uint32_t button) override;
    bool IsRowHovered() override;
    void GetRowExtent(float& y, float& height) override;
    void SetLabel(Windows::Text text) override;
    WindowPtr GetLabelWindow() override;

    // An interactive icon (a Check) receives its own clicks.
    void SetIcon(const WindowPtr& icon);
    void SetLabelWindow(const WindowPtr& label);

    IWindow* GetIcon() const { return icon_.Get(); }
    IWindow* GetLabel() const { return label_.Get(); }

public:
    // The copy behind both clones.
    TreeItem(const TreeItem& source, int);

private:
    WindowPtr icon_;
    WindowPtr label_;
};

using TreeElementPtr = Qel::IntrusivePtr<TreeElement, Qel::Threading::UnsafePolicy>;
using TreeFolderPtr = Qel::IntrusivePtr<TreeFolder, Qel::Threading::UnsafePolicy>;
using TreeItemPtr = Qel::IntrusivePtr<TreeItem, Qel::Threading::UnsafePolicy>;

} // namespace Zorbel::Windows::Controls
