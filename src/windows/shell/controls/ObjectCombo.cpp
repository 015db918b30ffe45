#include "windows/shell/controls/ObjectCombo.h"

#include "projects/model/Composite.h"
#include "projects/model/IFootage.h"

#include <type_traits>

namespace Ostrel::Windows::Controls {

using Ostrel::Projects::CompositeLayer;
using Ostrel::Projects::CompositePtr;
using Ostrel::Projects::FootagePtr;
using Ostrel::Projects::IComposite;
using Ostrel::Projects::IFootage;
using Ostrel::Projects::ILayer;
using Ostrel::Projects::Project;
using Zorbel::Windows::AnyValue;
using Zorbel::Windows::BindKey;
using Zorbel::Windows::IWindow;
using Zorbel::Windows::TypeTag;
using Zorbel::Windows::WindowCast;
using Zorbel::Windows::WindowPtr;
using Zorbel::Windows::Controls::Button;
using Zorbel::Windows::Controls::Div;
using Zorbel::Windows::Controls::Mark;
using Zorbel::Windows::Controls::PopupTree;
using Zorbel::Windows::Controls::Tree;
using Zorbel::Windows::Controls::TreeElement;
using Zorbel::Windows::Controls::TreeFolder;
using Zorbel::Windows::Controls::TreeItem;
namespace State = Zorbel::Windows::State;
namespace Style = Zorbel::Windows::Style;
namespace Unit = Zorbel::Windows::Unit;

namespace {

constexpr uint32_t kAppend = 0xFFFFFFFFu;
// The drop button as the toolkit's combo has it: hidden until revealed, its patch turned, and
// the arrow symbol (1) turned three quarters so that it points down.
constexpr uint8_t kDropButtonStyle = Button::kHiddenUntilRevealed;
constexpr uint8_t kDropButtonRotation = 3;
constexpr uint32_t kArrowSymbol = 1, kArrowSize = 0, kArrowTurns = 3;
// The list shows ten text lines.
constexpr float kListLines = 10.0f;

template <typename Object>
constexpr bool kIsComposite = std::is_same_v<Object, IComposite>;

// The key of an element: kind 0 and a plain pointer to its object, so that a key built only
// to look the element up finds it.
template <typename Object>
BindKey ObjectKey(Object* object)
{
    BindKey key(0);
    key.SetValue(AnyValue::_RawPtr<Object>(object));
    return key;
}

// Composite folders and composites show one unnamed label; footages their display name.
Qel::String<char16_t> LabelOf(const IComposite& composite) { return composite.GetRowLabel(); }
Qel::String<char16_t> LabelOf(const IFootage& footage) { return footage.GetDisplayName(); }

bool IsFolder(IComposite* composite) { return composite->IsKindOf(&Ostrel::Projects::CompositeSet::kTypeTag); }
bool IsFolder(IFootage* footage) { return footage->GetKind() == ObjectCombo<Detail::FootageChoice>::kFolderKind; }

bool IsClosing(const IWindow* window)
{
    return window->HasState(State::kOwnClosing) || window->HasState(State::kClosing);
}

} // namespace

template <typename Choice>
const TypeTag ObjectCombo<Choice>::kTypeTag = {&Div::kTypeTag};

template <typename Choice>
ObjectCombo<Choice>::ObjectCombo(const void* owner) : Div(0u), owner_(owner)
{
    SetStyleBits(Style::kFocusable | Style::kRowBreak | Style::kDrawsItself, true);
    SetSizeSpec(0, {Unit::kFill, 0.0f});
    SetSizeSpec(1, {Unit::kFit, 0.0f});
    for (uint32_t side = 0; side < 4; ++side)
        SetPadding(side, 0.0f);
    SetSpacing(0, 0.0f);
    SetSpacing(1, 0.0f);

    box_ = Qel::MakeCounted<Div>(0u);
    if (box_) {
        box_->SetStyleBits(Style::kFocusable | Style::kDrawsItself, true);
        // A focus target of its own (a plain Div passes the focus on to its ancestors).
        box_->SetStyleBits(Style::kTransparentGroup, false);
        box_->SetSizeSpec(0, {Unit::kFill, 0.0f});
        box_->SetSizeSpec(1, {Unit::kTextLinesWithGap, 1.0f});
        box_->SetLookFlags(kBackground | kFrame);
        box_->SetBackgroundColour(0xE0202020u);
        box_->SetFrameColour(0xFFC0C0C0u);
        // The box takes the focus from a press on the caption; its keys are the control's.
        box_->events.keyInput.Connect(this, &ObjectCombo::OnBoxKey);
        InsertChild(kAppend, WindowPtr(box_.Get()));
    }
    caption_ = Qel::MakeCounted<Div>(0u);
    if (caption_ && box_) {
        caption_->SetStateBits(State::kReceivesPointer, true);
        caption_->SetSizeSpec(0, {Unit::kFill, 0.0f});
        caption_->SetSizeSpec(1, {Unit::kTextLines, 1.0f});
        for (uint32_t side = 0; side < 4; ++side)
            caption_->SetPadding(side, 0.0f);
        caption_->SetSpacing(0, 0.0f);
        caption_->SetSpacing(1, 0.0f);
        caption_->events.buttonPressed.Connect(this, &ObjectCombo::OnCaptionPressed);
        box_->InsertChild(kAppend, WindowPtr(caption_.Get()));
    }
    dropButton_ = Qel::MakeCounted<Button>(kDropButtonStyle, kDropButtonRotation);
    if (dropButton_ && box_) {
        dropButton_->SetSizeSpec(0, {Unit::kTextLines, 1.0f});
        dropButton_->SetSizeSpec(1, {Unit::kTextLines, 1.0f});
        mark_ = Qel::MakeCounted<Mark>(kArrowSymbol, kArrowSize, kArrowTurns);
        if (mark_)
            dropButton_->InsertChild(kAppend, WindowPtr(mark_.Get()));
        dropButton_->pushEvent.Connect(this, &ObjectCombo::OnDropPushed);
        box_->InsertChild(kAppend, WindowPtr(dropButton_.Get()));
    }
    captionText_ = Qel::MakeCounted<Zorbel::Windows::Controls::Text>();
    popup_ = Qel::MakeCounted<PopupTree>();
    if (popup_) {
        popup_->SetSizeSpec(0, {Unit::kFill, 0.0f});
        popup_->SetSizeSpec(1, {Unit::kLines, kListLines});
        popup_->SetPositionSpec(0, {Unit::kFromContentStart, 0.0f});
        popup_->SetPositionSpec(1, {Unit::kBefore, 0.0f});
        popup_->elementPressedEvent.Connect(this, &ObjectCombo::OnChoice);
    }
}

template <typename Choice>
ObjectCombo<Choice>::~ObjectCombo()
{
    Unbind();
    if (popup_) {
        popup_->elementPressedEvent.DisconnectObject(this);
        if (popup_->GetParent())
            popup_->RemoveFromParent();
    }
    if (dropButton_)
        dropButton_->pushEvent.DisconnectObject(this);
    if (caption_)
        caption_->events.buttonPressed.DisconnectObject(this);
    if (box_)
        box_->events.keyInput.DisconnectObject(this);
    popup_.Reset();
    mark_.Reset();
    dropButton_.Reset();
    captionText_.Reset();
    caption_.Reset();
    box_.Reset();
}

template <typename Choice>
const TypeTag* ObjectCombo<Choice>::GetTypeId() const
{
    return &kTypeTag;
}

template <typename Choice>
bool ObjectCombo<Choice>::IsKindOf(const TypeTag* tag) const
{
    return tag == &kTypeTag || Div::IsKindOf(tag);
}

// --- Binding -----------------------------------------------------------------------------------

template <typename Choice>
void ObjectCombo<Choice>::SetLayer(const LayerPtr& layer)
{
    if (!layer || layer == layer_)
        return;
    Unbind();
    if constexpr (!kIsComposite<Object>)
        layerKind_ = layer->GetKind();
    layer_ = layer;
    layer_->changed.Connect(this, &ObjectCombo::OnLayerChanged);
    composite_ = layer_->GetOwner();
    if (composite_) {
        composite_->OnLayerRemoved.Connect(this, &ObjectCombo::OnLayerRemoved);
        project_ = composite_->GetOwner();
    }
    if (project_) {
        if constexpr (kIsComposite<Object>) {
            project_->OnCompositeAdded.Connect(this, &ObjectCombo::OnCompositeListChanged);
            project_->OnCompositeMoved.Connect(this, &ObjectCombo::OnCompositeListChanged);
            project_->OnCompositeRemoved.Connect(this, &ObjectCombo::OnCompositeShownChanged);
            project_->OnCompositeChanged.Connect(this, &ObjectCombo::OnCompositeShownChanged);
        } else {
            project_->OnFootageAdded.Connect(this, &ObjectCombo::OnFootageListChanged);
            project_->OnFootageMoved.Connect(this, &ObjectCombo::OnFootageListChanged);
            project_->OnFootageRemoved.Connect(this, &ObjectCombo::OnFootageShownChanged);
            project_->OnFootageChanged.Connect(this, &ObjectCombo::OnFootageShownChanged);
            project_->OnCompositeRemoved.Connect(this, &ObjectCombo::OnCompositeShownChanged);
        }
    }
    RefreshCaption();
    listStale_ = true;
}

template <typename Choice>
void ObjectCombo<Choice>::Unbind()
{
    if (project_) {
        project_->OnCompositeAdded.DisconnectObject(this);
        project_->OnCompositeMoved.DisconnectObject(this);
        project_->OnCompositeRemoved.DisconnectObject(this);
        project_->OnCompositeChanged.DisconnectObject(this);
        project_->OnFootageAdded.DisconnectObject(this);
        project_->OnFootageMoved.DisconnectObject(this);
        project_->OnFootageRemoved.DisconnectObject(this);
        project_->OnFootageChanged.DisconnectObject(this);
    }
    if (composite_)
        composite_->OnLayerRemoved.DisconnectObject(this);
    if (layer_)
        layer_->changed.DisconnectObject(this);
    project_.Reset();
    composite_.Reset();
    layer_.Reset();
    if constexpr (!kIsComposite<Object>) {
        // An unbound footage chooser shows an empty box at once.
        if (caption_)
            caption_->RemoveAllChildren(0);
        layerKind_ = 0;
    }
}

template <typename Choice>
typename ObjectCombo<Choice>::ObjectPtr ObjectCombo<Choice>::BoundObject() const
{
    if (!layer_)
        return ObjectPtr();
    if constexpr (kIsComposite<Object>)
        return layer_->GetBindComposite();
    else
        return layer_->GetBindFootage();
}

template <typename Choice>
void ObjectCombo<Choice>::BindObject(const ObjectPtr& object)
{
    if (!layer_)
        return;
    const LayerPtr hold(layer_);
    if constexpr (kIsComposite<Object>)
        hold->SetBindComposite(object, owner_);
    else
        hold->SetBindFootage(object, owner_);
}

template <typename Choice>
typename ObjectCombo<Choice>::ObjectPtr ObjectCombo<Choice>::ProjectObject(const Object* object) const
{
    if (!project_ || !object)
        return ObjectPtr();
    const auto items = [&] {
        if constexpr (kIsComposite<Object>)
            return project_->GetComposites().Snapshot();
        else
            return project_->GetFootages().Snapshot();
    }();
    for (uint32_t i = 0; i < items.Count(); ++i)
        if (items[i].Get() == object)
            return items[i];
    return ObjectPtr();
}

template <typename Choice>
bool ObjectCombo<Choice>::CanBind(Object* candidate) const
{
    if (!candidate || !layer_)
        return false;
    if constexpr (kIsComposite<Object>) {
        // The layer's own check walks each composite once, so a cycle of bindings that slipped
        // in (undo and redo store a binding unchecked) ends too.
        return composite_ && candidate != composite_.Get() && !layer_->WouldRecurse(candidate);
    } else {
        return IsFolder(candidate) || candidate->GetKind() == layerKind_;
    }
}

// --- Caption and list --------------------------------------------------------------------------

template <typename Choice>
void ObjectCombo<Choice>::RefreshCaption()
{
    if (!layer_ || !caption_ || !captionText_)
        return;
    caption_->RemoveAllChildren(0);
    if (const ObjectPtr object = BoundObject()) {
        captionText_->SetText(LabelOf(*object).AsConstString());
        caption_->InsertChild(kAppend, WindowPtr(captionText_.Get()));
    }
}

template <typename Choice>
void ObjectCombo<Choice>::RebuildList()
{
    if (!project_ || !popup_ || !listStale_)
        return;
    listStale_ = false;
    if (IWindow* content = popup_->GetClientWindow())
        content->RemoveAllChildren(0);
    const auto items = [&] {
        if constexpr (kIsComposite<Object>)
            return project_->GetComposites().Snapshot();
        else
            return project_->GetFootages().Snapshot();
    }();
    for (uint32_t i = 0; i < items.Count(); ++i) {
        Object* candidate = items[i].Get();
        if (!CanBind(candidate))
            continue;
        Ptr<TreeElement> element;
        if (IsFolder(candidate))
            element = Qel::MakeCounted<TreeFolder>(0u);
        else
            element = Qel::MakeCounted<TreeItem>();
        if (!element)
            return;
        element->bindKey = ObjectKey(candidate);
        element->SetLabel(LabelOf(*candidate).AsConstString());
        // Into the folder's element, before the element of the next sibling when it exists.
        Object* parent = candidate->GetParent();
        TreeFolder* folder = parent ? WindowCast<TreeFolder>(popup_->FindElementByKey(ObjectKey(parent))) : nullptr;
        IWindow* container = folder ? folder->GetClientWindow() : popup_->GetClientWindow();
        if (!container)
            continue;
        uint32_t at = kAppend;
        for (uint32_t j = i + 1; j < items.Count(); ++j) {
            if (items[j]->GetParent() != parent)
                continue;
            if (TreeElement* next = popup_->FindElementByKey(ObjectKey(items[j].Get())); next && next->GetParent() == container)
                at = uint32_t(container->IndexOfChild(next));
            break;
        }
        container->InsertChild(at, WindowPtr(element.Get()));
    }
}

template <typename Choice>
bool ObjectCombo<Choice>::IsOpen() const
{
    return popup_ && box_ && popup_->GetParent() == box_.Get() && !IsClosing(popup_.Get());
}

template <typename Choice>
void ObjectCombo<Choice>::OpenPopup()
{
    if (!popup_ || !box_)
        return;
    const WindowPtr hold(this);
    if (popup_->GetParent() == box_.Get()) {
        if (!IsClosing(popup_.Get())) {
            popup_->Close();
            return;
        }
        box_->DetachChild(popup_.Get());
    }
    // Below the box, or above it when the box's top is already below the middle.
    const Zorbel::Windows::LayoutSpec place{
        box_->GetPosition(1) + box_->GetSize(1) < 0.0f ? Unit::kAfter : Unit::kBefore, 0.0f};
    const Zorbel::Windows::LayoutSpec now = popup_->GetPositionSpec(1);
    if (now.unit != place.unit || now.value != place.value)
        popup_->SetPositionSpec(1, place);
    // What a composite chooser may offer hangs on the bindings of every composite's layers,
    // which change without a project event (a layer added to another composite, a binding
    // changed there): its list is built afresh at each opening.
    if constexpr (kIsComposite<Object>)
        listStale_ = true;
    RebuildList();
    const ObjectPtr bound = BoundObject();
    TreeElement* element = bound ? popup_->FindElementByKey(ObjectKey(bound.Get())) : nullptr;
    if (element) {
        popup_->SetCurrent(element, true);
        popup_->SelectOnly(popup_->GetContent(), element, true);
    } else {
        popup_->SetCurrent(nullptr, true);
        popup_->SetSubtreeSelected(popup_->GetContent(), false, true);
    }
    box_->InsertChild(kAppend, WindowPtr(popup_.Get()));
}

template <typename Choice>
void ObjectCombo<Choice>::DetachPopup()
{
    if (popup_ && box_ && popup_->GetParent() == box_.Get())
        box_->DetachChild(popup_.Get());
}

// --- Input -------------------------------------------------------------------------------------

template <typename Choice>
bool ObjectCombo<Choice>::OnCaptionPressed(IWindow* caption, uint32_t button)
{
    const WindowPtr hold(this);
    if (caption)
        caption->IWindow::OnButtonPressed(button);
    OpenPopup();
    return true;
}

template <typename Choice>
bool ObjectCombo<Choice>::OnDropPushed(Button&)
{
    OpenPopup();
    return false;
}

template <typename Choice>
bool ObjectCombo<Choice>::OnBoxKey(IWindow*, uint32_t key)
{
    OnKeyInput(key);
    return false;
}

template <typename Choice>
void ObjectCombo<Choice>::OnKeyInput(uint32_t key)
{
    if ((key == kBackspaceKey || key == kDeleteKey) && layer_ && BoundObject()) {
        const WindowPtr hold(this);
        BindObject(ObjectPtr());
        RefreshCaption();
    }
    Div::OnKeyInput(key);
}

template <typename Choice>
bool ObjectCombo<Choice>::OnChoice(Tree& tree, TreeElement* element, uint32_t)
{
    // Without an anchor the tree reports the click at the press only, not again at the release,
    // so that one click opens a folder once.
    tree.SetAnchor(nullptr);
    if (!layer_ || !element)
        return false;
    const WindowPtr hold(this);
    // A folder is no object a layer can show: a click on it only opens or closes it.
    if (TreeFolder* folder = WindowCast<TreeFolder>(element)) {
        folder->Toggle();
        return false;
    }
    // The element holds a plain pointer: it counts only while its object is still in the
    // project (an open list may outlive an entry that undo or an erase took away).
    const AnyValue* value = element->bindKey.Value();
    const ObjectPtr object = ProjectObject(value ? value->template Get<Object>() : nullptr);
    if (object && object != BoundObject() && !IsFolder(object.Get())) {
        BindObject(object);
        RefreshCaption();
    }
    if (popup_ && !IsClosing(popup_.Get()))
        popup_->Close();
    return false;
}

// --- Model events ------------------------------------------------------------------------------

template <typename Choice>
void ObjectCombo<Choice>::OnLayerChanged(ILayer&, const void* sender)
{
    if (sender == owner_)
        return;
    const WindowPtr hold(this);
    DetachPopup();
    RefreshCaption();
    listStale_ = true;
}

template <typename Choice>
void ObjectCombo<Choice>::OnLayerRemoved(IComposite&, const Ostrel::Projects::LayerPtr& layer, const void*)
{
    if (layer && layer.Get() == layer_.Get())
        Unbind();
}

template <typename Choice>
void ObjectCombo<Choice>::OnCompositeListChanged(Project&, const CompositePtr&, const void*)
{
    listStale_ = true;
}

template <typename Choice>
void ObjectCombo<Choice>::OnCompositeShownChanged(Project&, const CompositePtr& composite, const void*)
{
    if constexpr (kIsComposite<Object>) {
        listStale_ = true;
        RefreshCaption();
    } else if (composite && composite == composite_) {
        Unbind();
    }
}

template <typename Choice>
void ObjectCombo<Choice>::OnFootageListChanged(Project&, const FootagePtr&, const void*)
{
    listStale_ = true;
}

template <typename Choice>
void ObjectCombo<Choice>::OnFootageShownChanged(Project&, const FootagePtr&, const void*)
{
    listStale_ = true;
    RefreshCaption();
}

template class ObjectCombo<Detail::CompositeChoice>;
template class ObjectCombo<Detail::FootageChoice>;

} // namespace Ostrel::Windows::Controls
