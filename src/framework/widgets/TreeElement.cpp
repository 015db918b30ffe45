#include "framework/widgets/TreeElement.h"

#include "framework/widgets/Edit.h"
#include "framework/widgets/Mark.h"
#include "framework/widgets/ControlSupport.h"
#include "framework/widgets/RootWindow.h"
#include "framework/widgets/Text.h"
#include "framework/widgets/Tree.h"

namespace Zorbel::Windows::Controls {

namespace {

constexpr uint32_t kAppend = 0xFFFFFFFFu;
// Left and right padding of a row, in interface units.
constexpr float kRowPadding = 0.006f;

// Mark styles of the default expander and icon (skin glyphs).
namespace Glyph {
constexpr uint32_t kExpanderClosed = 2;
constexpr uint32_t kExpanderOpen = 3;
constexpr uint32_t kItemIcon = 5;
constexpr uint32_t kFolderClosed = 6;
constexpr uint32_t kFolderOpen = 7;
} // namespace Glyph

// Row colours: white with the alpha telling the row's state.
namespace RowColour {
constexpr uint32_t kNone = 0x00FFFFFFu;
constexpr uint32_t kSelectedCurrent = 0xF0FFFFFFu;
constexpr uint32_t kSelectedHovered = 0xC8FFFFFFu;
constexpr uint32_t kSelected = 0xA0FFFFFFu;
constexpr uint32_t kCurrent = 0x78FFFFFFu;
constexpr uint32_t kHovered = 0x20FFFFFFu;
// A tree without the focus shows its selection no stronger than this.
constexpr uint32_t kUnfocusedAlphaCap = 128;
} // namespace RowColour

} // namespace

// ---------------------------------------------------------------------------------------------
// TreeElement
// ---------------------------------------------------------------------------------------------

const TypeTag TreeElement::kTypeTag = {&Div::kTypeTag};

TreeElement::TreeElement() : Div(0) {}
TreeElement::TreeElement(const TreeElement& source, int) : Div(source, 0), kind(source.kind) {}
TreeElement::~TreeElement() = default;

const TypeTag* TreeElement::GetTypeId() const { return &kTypeTag; }
bool TreeElement::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || Div::IsKindOf(tag); }

Tree* TreeElement::GetTree() const { return WindowCast<Tree>(GetOwner()); }

void TreeElement::OnAttached()
{
    Div::OnAttached();
    IWindow* tree = nullptr;
    for (IWindow* w = GetParent(); w && !tree; w = w->GetParent())
        if (w->IsKindOf(&Tree::kTypeTag))
            tree = w;
    SetOwner(tree);
}

void TreeElement::OnSubtreeAttached()
{
    if (Tree* tree = GetTree())
        tree->RaiseElementAdded(this);
}

void TreeElement::OnDetached()
{
    // The element that left reported itself to its Tree; the elements it carries along forget
    // the Tree silently, so that none keeps a pointer to a Tree that may go away before them.
    ForgetOwner();
}

bool TreeElement::IsRowHovered() { return false; }

void TreeElement::GetRowExtent(float& y, float& height)
{
    y = 0.0f;
    height = 0.0f;
}

void TreeElement::SetLabel(Windows::Text) {}
WindowPtr TreeElement::GetLabelWindow() { return WindowPtr(); }

void TreeElement::SetSelected(bool selected, bool silent)
{
    if (IsSelected() == selected)
        return;
    SetOwnStateBits(State::kOwnSelected, selected);
    if (silent)
        return;
    if (Tree* tree = GetTree()) {
        if (selected)
            tree->RaiseSelected(this);
        else
            tree->RaiseDeselected(this);
    }
}

TreeFolder* TreeElement::GetParentFolder() const
{
    for (IWindow* w = GetParent(); w; w = w->GetParent()) {
        if (w->IsKindOf(&Tree::kTypeTag))
            return nullptr;
        if (TreeFolder* folder = WindowCast<TreeFolder>(w))
            return folder;
    }
    return nullptr;
}

bool TreeElement::IsInsideCurrent() const
{
    Tree* tree = GetTree();
    const IWindow* current = tree ? tree->GetCurrent() : nullptr;
    if (!current)
        return false;
    return IsWithin(current);
}

void TreeElement::GetRowColour(uint32_t& colour, IWindow* hoverSource)
{
    Tree* tree = GetTree();
    const bool current = tree && tree->GetCurrent() == this;
    const bool hovered = hoverSource && hoverSource->HasState(State::kHoverPath);
    if (HasState(State::kDisabled))
        colour = RowColour::kNone;
    else if (IsSelected() && current)
        colour = RowColour::kSelectedCurrent;
    else if (IsSelected() && hovered)
        colour = RowColour::kSelectedHovered;
    else if (IsSelected())
        colour = RowColour::kSelected;
    else if (current)
        colour = RowColour::kCurrent;
    else if (hovered)
        colour = RowColour::kHovered;
    else
        colour = RowColour::kNone;
    RootWindow* root = GetRoot();
    const bool focused = tree && root && root->focus == tree;
    if ((colour >> 24) > RowColour::kUnfocusedAlphaCap && !focused)
        colour = (colour & 0x00FFFFFFu) | (RowColour::kUnfocusedAlphaCap << 24);
}

void TreeElement::ApplyRowColour(Div* target)
{
    uint32_t colour = 0;
    GetRowColour(colour, target);
    target->SetBackgroundColour(colour);
    const uint32_t look = target->GetLookFlags();
    target->SetLookFlags((colour >> 24) != 0 ? (look | Div::kBackground) : (look & ~Div::kBackground));
}

void TreeElement::AttachLabelEditor(const Qel::IntrusivePtr<Edit, Qel::Threading::UnsafePolicy>& editor)
{
    WindowPtr label = GetLabelWindow();
    Controls::Text* text = WindowCast<Controls::Text>(label.Get());
    if (!editor || !text)
        return;
    editor->SetPositionSpec(0, {Unit::kRelative, 0.0f});
    editor->SetPositionSpec(1, {Unit::kCentred, 0.0f});
    if (EditField* field = editor->GetField())
        field->SetText(text->GetText(), false);
    editor->committedEvent.Connect(this, &TreeElement::OnLabelEditorDone);
    editor->events.detached.Connect(this, &TreeElement::OnLabelEditorDetached);
    label->SetStyleBits(Style::kDrawsItself, false);
    label->InsertChild(kAppend, WindowPtr(editor.Get()));
}

bool TreeElement::OnLabelEditorDone(Edit& editor, const Windows::Text&)
{
    editor.Close();
    return false;
}

bool TreeElement::OnLabelEditorDetached(IWindow* editor)
{
    if (WindowPtr label = GetLabelWindow())
        label->SetStyleBits(Style::kDrawsItself, true);
    // The editor may serve another rename later: it keeps no listener of this one.
    if (Edit* edit = WindowCast<Edit>(editor))
        edit->committedEvent.DisconnectObject(static_cast<TreeElement*>(this));
    if (editor)
        editor->events.detached.DisconnectObject(static_cast<TreeElement*>(this));
    return false;
}

// ---------------------------------------------------------------------------------------------
// TreeFolder
// ---------------------------------------------------------------------------------------------

const TypeTag TreeFolder::kTypeTag = {&TreeElement::kTypeTag};

TreeFolder::TreeFolder(uint32_t flags) : flags_(flags)
{
    header_ = Qel::MakeCounted<Div>(0u);
    content_ = Qel::MakeCounted<Div>(0u);
    if (!(flags_ & kPlain)) {
        indent_ = Qel::MakeCounted<Div>(0u);
        expander_ = WindowPtr(Qel::MakeCounted<Mark>(Glyph::kExpanderClosed, 1u, 1u).Get());
        icon_ = WindowPtr(Qel::MakeCounted<Mark>(Glyph::kFolderClosed, 1u, 3u).Get());
    }
    SetSizeSpec(0, {Unit::kFit, 0.0f});
    SetSizeSpec(1, {Unit::kFit, 0.0f});
    SetStyleBits(Style::kRowBreak, true);
    ZeroSpacing(this);
    SetStyleBits(Style::kTransparentGroup, false);
    SetStyleBits(Style::kDragArea, true);
    if (expander_)
        expander_->SetStateBits(State::kReceivesPointer, true);
    if (icon_)
        icon_->SetStyleBits(Style::kHitTestable, false);
    if (header_) {
        header_->SetStyleBits(Style::kDragArea | Style::kRowBreak | Style::kDrawsItself, true);
        header_->SetStateBits(State::kReceivesPointer, true);
        header_->SetBackgroundKind(Div::kSkin0);
        if (!(flags_ & kPlain)) {
            header_->SetPadding(0, kRowPadding);
            header_->SetPadding(1, kRowPadding);
            if (expander_)
                header_->InsertChild(kAppend, expander_);
            if (icon_)
                header_->InsertChild(kAppend, icon_);
        }
    }
    if (indent_) {
        indent_->SetSizeSpec(0, {Unit::kLineWithGap, 0.0f});
        indent_->SetSizeSpec(1, {Unit::kAbsolute, 0.0f});
        ZeroSpacing(indent_.Get());
    }
    if (content_) {
        content_->SetSizeSpec(0, {Unit::kFit, 0.0f});
        content_->SetSizeSpec(1, {Unit::kAbsolute, 0.0f});
        ZeroSpacing(content_.Get());
        content_->SetStyleBits(Style::kVisible, false);
    }
    ConnectParts();
    if (header_)
        InsertChild(kAppend, WindowPtr(header_.Get()));
    if (indent_)
        InsertChild(kAppend, WindowPtr(indent_.Get()));
    if (content_)
        InsertChild(kAppend, WindowPtr(content_.Get()));
}

TreeFolder::TreeFolder(const TreeFolder& source, bool deep)
    : TreeElement(source, 0), flags_(source.flags_), folderState_(source.folderState_)
{
    folderState_ &= ~(kDragTracking | kExpanderWasHovered);
    const auto cloneDiv = [](const DivPtr& part, bool tree) {
        if (!part)
            return DivPtr();
        WindowPtr copy = tree ? part->CloneTree() : part->CloneSelf();
        return DivPtr(WindowCast<Div>(copy.Get()));
    };
    header_ = cloneDiv(source.header_, false);
    if (source.expander_)
        expander_ = source.expander_->CloneTree();
    if (source.icon_)
        icon_ = source.icon_->CloneTree();
    if (source.label_)
        label_ = source.label_->CloneTree();
    indent_ = cloneDiv(source.indent_, true);
    content_ = cloneDiv(source.content_, deep);
    ConnectParts();
    if (header_) {
        if (expander_)
            header_->InsertChild(kAppend, expander_);
        if (icon_)
            header_->InsertChild(kAppend, icon_);
        if (label_)
            header_->InsertChild(kAppend, label_);
        InsertChild(kAppend, WindowPtr(header_.Get()));
    }
    if (indent_)
        InsertChild(kAppend, WindowPtr(indent_.Get()));
    if (content_)
        InsertChild(kAppend, WindowPtr(content_.Get()));
}

TreeFolder::~TreeFolder()
{
    content_.Reset();
    indent_.Reset();
    label_.Reset();
    icon_.Reset();
    expander_.Reset();
    header_.Reset();
}

void TreeFolder::ConnectParts()
{
    if (expander_)
        expander_->events.buttonPressed.Connect(this, &TreeFolder::OnExpanderPressed);
    if (header_) {
        header_->events.buttonPressed.Connect(this, &TreeFolder::OnHeaderPressed);
        header_->events.buttonReleased.Connect(this, &TreeFolder::OnHeaderReleased);
        header_->events.doubleClick.Connect(this, &TreeFolder::OnHeaderDoubleClicked);
    }
}

const TypeTag* TreeFolder::GetTypeId() const { return &kTypeTag; }
bool TreeFolder::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || TreeElement::IsKindOf(tag); }
WindowPtr TreeFolder::CloneTree() { return WindowPtr(Qel::New<TreeFolder, CountAllocator>(*this, true)); }
WindowPtr TreeFolder::CloneSelf() { return WindowPtr(Qel::New<TreeFolder, CountAllocator>(*this, false)); }
IWindow* TreeFolder::GetClientWindow() { return content_ ? static_cast<IWindow*>(content_.Get()) : this; }

bool TreeFolder::IsRowHovered() { return header_ && header_->HasState(State::kHoverPath); }

void TreeFolder::GetRowExtent(float& y, float& height)
{
    IWindow* row = header_ ? static_cast<IWindow*>(header_.Get()) : this;
    y = row->GetPosition(1);
    height = row->GetSize(1);
}

WindowPtr TreeFolder::GetLabelWindow() { return label_; }

void TreeFolder::SetLabelWindow(const WindowPtr& label)
{
    if (!header_)
        return;
    if (label_) {
        const WindowPtr old = label_;
        label_.Reset();
        header_->RemoveChild(old);
    }
    if (!label)
        return;
    label->SetStyleBits(Style::kHitTestable, false);
    if (header_->InsertChild(kAppend, label))
        label_ = label;
}

void TreeFolder::SetLabel(Windows::Text text)
{
    Qel::IntrusivePtr<Controls::Text> label = Qel::MakeCounted<Controls::Text>(text);
    if (label)
        SetLabelWindow(WindowPtr(label.Get()));
}

void TreeFolder::SetIcon(const WindowPtr& icon)
{
    if (!header_)
        return;
    if (icon_) {
        const WindowPtr old = icon_;
        icon_.Reset();
        old->RemoveFromParent();
    }
    if (!icon)
        return;
    icon->SetStyleBits(Style::kHitTestable, false);
    // After the expander.
    if (header_->InsertChild(1, icon)) {
        icon_ = icon;
        folderState_ |= kCustomIcon;
    }
}

void TreeFolder::SetExpander(const WindowPtr& expander)
{
    if (!header_)
        return;
    if (expander_) {
        const WindowPtr old = expander_;
        expander_.Reset();
        old->events.buttonPressed.DisconnectObject(static_cast<TreeFolder*>(this));
        old->RemoveFromParent();
    }
    if (!expander)
        return;
    if (header_->InsertChild(0, expander)) {
        expander_ = expander;
        folderState_ |= kCustomExpander;
        expander_->events.buttonPressed.Connect(this, &TreeFolder::OnExpanderPressed);
    }
}

void TreeFolder::SetMarkStyles(uint32_t expanderStyle, uint32_t iconStyle)
{
    if (!(folderState_ & kCustomExpander))
        if (Mark* mark = WindowCast<Mark>(expander_.Get()))
            mark->SetStyle(expanderStyle);
    if (!(folderState_ & kCustomIcon))
        if (Mark* mark = WindowCast<Mark>(icon_.Get()))
            mark->SetStyle(iconStyle);
}

void TreeFolder::Expand()
{
    if (!content_ || IsExpanded())
        return;
    const WindowPtr hold(this);
    folderState_ |= kExpanded;
    content_->SetSizeSpec(1, {Unit::kFit, 0.0f});
    content_->SetVisible(true);
    SetMarkStyles(Glyph::kExpanderOpen, Glyph::kFolderOpen);
    if (Tree* tree = GetTree())
        tree->NotifyFolderToggled(this);
}

void TreeFolder::Collapse()
{
    if (!content_ || !IsExpanded())
        return;
    const WindowPtr hold(this);
    folderState_ &= ~kExpanded;
    content_->SetSizeSpec(1, {Unit::kAbsolute, 0.0f});
    content_->SetVisible(false);
    if (Tree* tree = GetTree())
        tree->SetSubtreeSelected(content_.Get(), false, false);
    SetMarkStyles(Glyph::kExpanderClosed, Glyph::kFolderClosed);
    if (Tree* tree = GetTree())
        tree->NotifyFolderToggled(this);
}

void TreeFolder::Toggle()
{
    if (IsExpanded())
        Collapse();
    else
        Expand();
}

void TreeFolder::OnPostUpdate()
{
    RootWindow* root = GetRoot();
    if (!expander_ || !root || !root->dragSource) {
        folderState_ &= ~kDragTracking;
        return;
    }
    const bool hovered = expander_->HasState(State::kHovered);
    if (!(folderState_ & kDragTracking)) {
        folderState_ |= kDragTracking;
        folderState_ = hovered ? (folderState_ | kExpanderWasHovered) : (folderState_ & ~kExpanderWasHovered);
        return;
    }
    if (hovered == ((folderState_ & kExpanderWasHovered) != 0))
        return;
    folderState_ ^= kExpanderWasHovered;
    if (hovered)
        Toggle();
}

void TreeFolder::OnLayoutDone()
{
    if (!(flags_ & kPlain) && header_)
        ApplyRowColour(header_.Get());
}

bool TreeFolder::OnExpanderPressed(IWindow* expander, uint32_t button)
{
    const WindowPtr hold(this);
    expander->OnButtonPressed(button);
    if (button == 0)
        Toggle();
    return true;
}

bool TreeFolder::OnHeaderPressed(IWindow* header, uint32_t button)
{
    const WindowPtr hold(this);
    header->OnButtonPressed(button);
    Tree* tree = GetTree();
    if (tree && !tree->GetAnchor())
        tree->OnElementClick(this, button);
    return true;
}

bool TreeFolder::OnHeaderReleased(IWindow* header, uint32_t button)
{
    const WindowPtr hold(this);
    header->OnButtonReleased(button);
    Tree* tree = GetTree();
    if (tree && tree->GetAnchor())
        tree->OnElementClick(this, button);
    return true;
}

bool TreeFolder::OnHeaderDoubleClicked(IWindow* header, uint32_t button)
{
    const WindowPtr hold(this);
    header->OnDoubleClick(button);
    if (button == 0)
        Toggle();
    if (button <= 1)
        if (Tree* tree = GetTree())
            tree->RaiseDoubleClicked(this, button);
    return true;
}

// ---------------------------------------------------------------------------------------------
// TreeItem
// ---------------------------------------------------------------------------------------------

const TypeTag TreeItem::kTypeTag = {&TreeElement::kTypeTag};

TreeItem::TreeItem()
{
    icon_ = WindowPtr(Qel::MakeCounted<Mark>(Glyph::kItemIcon, 1u, 3u).Get());
    if (icon_)
        icon_->SetStyleBits(Style::kHitTestable, false);
    SetSizeSpec(0, {Unit::kFit, 0.0f});
    SetSizeSpec(1, {Unit::kFit, 0.0f});
    SetStyleBits(Style::kTransparentGroup, false);
    SetStateBits(State::kReceivesPointer, true);
    SetStyleBits(Style::kDrawsItself | Style::kDragArea | Style::kRowBreak, true);
    SetBackgroundKind(Div::kSkin0);
    SetPadding(0, kRowPadding);
    SetPadding(1, kRowPadding);
    if (icon_)
        InsertChild(kAppend, icon_);
}

TreeItem::TreeItem(const TreeItem& source, int) : TreeElement(source, 0)
{
    if (source.icon_)
        icon_ = source.icon_->CloneTree();
    if (source.label_)
        label_ = source.label_->CloneTree();
    if (icon_)
        InsertChild(kAppend, icon_);
    if (label_)
        InsertChild(kAppend, label_);
}

TreeItem::~TreeItem()
{
    label_.Reset();
    icon_.Reset();
}

const TypeTag* TreeItem::GetTypeId() const { return &kTypeTag; }
bool TreeItem::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || TreeElement::IsKindOf(tag); }
WindowPtr TreeItem::CloneTree() { return WindowPtr(Qel::New<TreeItem, CountAllocator>(*this, 0)); }
WindowPtr TreeItem::CloneSelf() { return CloneTree(); }

void TreeItem::OnLayoutDone() { ApplyRowColour(this); }

void TreeItem::OnButtonPressed(uint32_t button)
{
    const WindowPtr hold(this);
    PressDefault(button);
    Tree* tree = GetTree();
    if (tree && !tree->GetAnchor())
        tree->OnElementClick(this, button);
}

void TreeItem::OnButtonReleased(uint32_t button)
{
    Tree* tree = GetTree();
    if (tree && tree->GetAnchor()) {
        const WindowPtr hold(this);
        tree->OnElementClick(this, button);
    }
}

void TreeItem::OnDoubleClick(uint32_t button)
{
    const WindowPtr hold(this);
    PressDefault(button);
    if (button <= 1)
        if (Tree* tree = GetTree())
            tree->RaiseDoubleClicked(this, button);
}

bool TreeItem::IsRowHovered() { return HasState(State::kHoverPath); }

void TreeItem::GetRowExtent(float& y, float& height)
{
    y = GetPosition(1);
    height = GetSize(1);
}

WindowPtr TreeItem::GetLabelWindow() { return label_; }

void TreeItem::SetLabelWindow(const WindowPtr& label)
{
    if (label_) {
        const WindowPtr old = label_;
        label_.Reset();
        RemoveChild(old);
    }
    if (!label)
        return;
    label->SetStyleBits(Style::kHitTestable, false);
    if (InsertChild(kAppend, label))
        label_ = label;
}

void TreeItem::SetLabel(Windows::Text text)
{
    Qel::IntrusivePtr<Controls::Text> label = Qel::MakeCounted<Controls::Text>(text);
    if (label)
        SetLabelWindow(WindowPtr(label.Get()));
}

void TreeItem::SetIcon(const WindowPtr& icon)
{
    if (icon_) {
        const WindowPtr old = icon_;
        icon_.Reset();
        RemoveChild(old);
    }
    if (!icon)
        return;
    icon->SetStyleBits(Style::kHitTestable, true);
    if (InsertChild(0, icon))
        icon_ = icon;
}

} // namespace Zorbel::Windows::Controls
