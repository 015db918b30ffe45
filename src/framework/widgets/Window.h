#pragma once
// The base of every element of the interface: the window record, its style and state words with
// the rules that derive the effective state from the parent's, the retained tree (insert,
// remove, owner, attach to and detach from a root), visibility, disabling, activation and focus
// bookkeeping, the 34 event lists and the virtual operations in their fixed slot order, which
// every window class of the program overrides by name.
//
// Contents:
//   1. Style and state bits
//   2. Layout specs (the engine is Layout.cpp)
//   3. Event lists
//   4. IWindow
//   5. Type identity helpers
//
// Geometry is in interface units: origin at the view centre, x right, y up, the view 2 units
// along the direction its field of view spans; a window's position is its lower-left corner.
// Axis 0 is x, axis 1 y; sides 0 left, 1 right, 2 bottom, 3 top. Main thread only.
#include "base/Array.h"
#include "base/CallbackList.h"
#include "base/ConstString.h"
#include "base/Counted.h"
#include "framework/widgets/BindKey.h"

#include <cstdint>

namespace Zorbel::Windows {

class IWindow;
class RootWindow;
class FlowCache;
void DestroyFlowCache(FlowCache* cache);
// Every change that can move a computed value (specs, styles, the tree, invalidation) starts a
// new layout generation, which drops the flow aggregates kept by parents (Layout.cpp).
void BumpLayoutGeneration();
using WindowPtr = Qel::IntrusivePtr<IWindow, Qel::Threading::UnsafePolicy>;
using ChildArray = Qel::Array<WindowPtr>;

// ---------------------------------------------------------------------------------------------
// 1. Style and state bits
// ---------------------------------------------------------------------------------------------

namespace Style {
inline constexpr uint32_t kBrightnessMask = 0xFFu;    // 128 full, 96 dimmed
inline constexpr uint32_t kAlphaShift = 8;            // alpha byte, 128 = 1.0
inline constexpr uint32_t kAlignXShift = 16;          // 0 parent's, 1 left, 2 centre, 3 right
inline constexpr uint32_t kAlignYShift = 18;          // 0 parent's, 1 bottom, 2 centred, 3 top
inline constexpr uint32_t kVisible = 1u << 20;
inline constexpr uint32_t kDrawsItself = 1u << 21;
inline constexpr uint32_t kDisabled = 1u << 22;
inline constexpr uint32_t kDragArea = 1u << 24;
inline constexpr uint32_t kRowBreak = 1u << 25;
inline constexpr uint32_t kOutOfFlow = 1u << 26;
inline constexpr uint32_t kRaiseOnClick = 1u << 27;
inline constexpr uint32_t kDragUnit = 1u << 28;
inline constexpr uint32_t kTransparentGroup = 1u << 29;
inline constexpr uint32_t kFocusable = 1u << 30;
inline constexpr uint32_t kHitTestable = 1u << 31;
inline constexpr uint32_t kInitial = 0x80308080u;
} // namespace Style

namespace State {
inline constexpr uint32_t kReceivesPointer = 1u << 0;
inline constexpr uint32_t kPopupLayer = 1u << 1;
inline constexpr uint32_t kPositionDirtyX = 1u << 2; // y: << 3
inline constexpr uint32_t kSizeDirtyX = 1u << 4;     // y: << 5
inline constexpr uint32_t kOverflowDirty = 1u << 6;
inline constexpr uint32_t kVisibleAreaDirty = 1u << 7;
inline constexpr uint32_t kAlphaDirty = 1u << 8;
inline constexpr uint32_t kBrightnessDirty = 1u << 9;
inline constexpr uint32_t kHovered = 1u << 10;
inline constexpr uint32_t kHoverPath = 1u << 11;
inline constexpr uint32_t kOverflows = 1u << 12;
inline constexpr uint32_t kHasVisibleArea = 1u << 13;
inline constexpr uint32_t kVisible = 1u << 14;
inline constexpr uint32_t kDisabled = 1u << 15;
inline constexpr uint32_t kClosing = 1u << 16;
inline constexpr uint32_t kSelected = 1u << 17;
inline constexpr uint32_t kHighlighted = 1u << 18;
inline constexpr uint32_t kGhosted = 1u << 19;
inline constexpr uint32_t kInteractive = 1u << 20;
inline constexpr uint32_t kActive = 1u << 21;
inline constexpr uint32_t kLinked = 1u << 22;
inline constexpr uint32_t kGeometryChanged = 1u << 23;
inline constexpr uint32_t kPendingFocus = 1u << 24;
inline constexpr uint32_t kOwnSelected = 1u << 25;
inline constexpr uint32_t kOwnHighlighted = 1u << 26;
inline constexpr uint32_t kOwnGhosted = 1u << 27;
inline constexpr uint32_t kOwnActive = 1u << 28;
inline constexpr uint32_t kOwnClosing = 1u << 29;
// A popup-layer window that opens on demand and goes when used (menus, combo and popup lists,
// popup trees and edits): the root draws and hits these above every floating window, whatever
// their place in the tree, the last one opened on top.
inline constexpr uint32_t kMenuLayer = 1u << 30;
inline constexpr uint32_t kLayoutDirty = 0xFCu; // bits 2-7
inline constexpr uint32_t kInitial = 0x10B043FDu;
} // namespace State

// ---------------------------------------------------------------------------------------------
// 2. Layout specs
// ---------------------------------------------------------------------------------------------

// A size or position setting: a unit code (the tables of Layout.cpp) and a value.
struct LayoutSpec {
    uint32_t unit = 0;
    float value = 0.0f;
};

namespace Unit {
// Sizes.
inline constexpr uint32_t kFill = 0;
inline constexpr uint32_t kFit = 1;
inline constexpr uint32_t kSiblingExtent = 2;
inline constexpr uint32_t kInherit = 3;
inline constexpr uint32_t kFitOrLess = 4;
inline constexpr uint32_t kFitOrMore = 5;
inline constexpr uint32_t kGap = 6;
inline constexpr uint32_t kLine = 7;
inline constexpr uint32_t kLineWithGap = 8;
inline constexpr uint32_t kLines = 9;
inline constexpr uint32_t kShare = 10; // also 11, 12
inline constexpr uint32_t kShareOfX = 13;
inline constexpr uint32_t kShareOfY = 14;
inline constexpr uint32_t kAbsolute = 15; // 15-24
inline constexpr uint32_t kRootSize = 22;
inline constexpr uint32_t kTextLines = 25;
inline constexpr uint32_t kTextLinesWithGap = 26;
// Positions.
inline constexpr uint32_t kFlow = 0;
inline constexpr uint32_t kRelativeCentre = 10;
inline constexpr uint32_t kRelative = 11;
inline constexpr uint32_t kRelativeEnd = 12;
inline constexpr uint32_t kFromContentStart = 15;
inline constexpr uint32_t kCentred = 16;
inline constexpr uint32_t kBefore = 17;
inline constexpr uint32_t kFromStart = 18;
inline constexpr uint32_t kAfter = 19;
inline constexpr uint32_t kFromEnd = 20;
inline constexpr uint32_t kAt = 21;
inline constexpr uint32_t kCentreAt = 22;
inline constexpr uint32_t kRootPosition = 23;
inline constexpr uint32_t kEndAt = 24;
} // namespace Unit

// Interface metrics, in interface units.
namespace Metrics {
inline constexpr float kTextLine = 0.024f;
inline constexpr float kGap = 0.003f;
inline constexpr float kLineWidth = 0.0012f;
inline constexpr float kControlHeight = 0.036f;
} // namespace Metrics

// ---------------------------------------------------------------------------------------------
// 3. Event lists
// ---------------------------------------------------------------------------------------------

using Text = Qel::ConstString<char16_t>;

// The 34 lists, numbered as in the window record. The listener gets the window (for the child
// lists the owner, for the navigation lists the container) and then the event's arguments. For
// lists 0-27 the raiser fires the list and runs the virtual fallback only when the fire gave
// false; lists 28-33 are fired by the default of their virtual operation.
struct WindowEvents {
    // The lists fired on every window each frame come first, next to each other.
    Qel::CallbackList<void(IWindow*)> update;                            // 28
    Qel::CallbackList<void(IWindow*)> postUpdate;                        // 29
    Qel::CallbackList<void(IWindow*)> layout;                            // 30
    Qel::CallbackList<void(IWindow*)> layoutDone;                        // 31
    Qel::CallbackList<void(IWindow*)> geometry;                          // 32
    Qel::CallbackList<void(IWindow*)> draw;                              // 33
    Qel::CallbackList<bool(IWindow*)> attached;                          // 0
    Qel::CallbackList<bool(IWindow*)> subtreeAttached;                   // 1
    Qel::CallbackList<bool(IWindow*)> detached;                          // 2
    Qel::CallbackList<bool(IWindow*, IWindow*)> childAdded;              // 3
    Qel::CallbackList<bool(IWindow*, IWindow*)> childRemoved;            // 4
    Qel::CallbackList<bool(IWindow*, uint32_t)> buttonHeld;              // 5
    Qel::CallbackList<bool(IWindow*, uint32_t)> buttonPressed;           // 6
    Qel::CallbackList<bool(IWindow*, uint32_t)> activate;                // 7
    Qel::CallbackList<bool(IWindow*, uint32_t)> buttonReleased;          // 8
    Qel::CallbackList<bool(IWindow*, uint32_t)> doubleClick;             // 9
    Qel::CallbackList<bool(IWindow*, uint32_t)> buttonRepeat;            // 10
    Qel::CallbackList<bool(IWindow*)> reservedA;                         // 11, never fired
    Qel::CallbackList<bool(IWindow*)> reservedB;                         // 12, never fired
    Qel::CallbackList<bool(IWindow*, uint32_t)> keyHeld;                 // 13
    Qel::CallbackList<bool(IWindow*, uint32_t)> keyPressed;              // 14
    Qel::CallbackList<bool(IWindow*, uint32_t)> keyInput;                // 15
    Qel::CallbackList<bool(IWindow*, uint32_t)> keyReleased;             // 16
    Qel::CallbackList<bool(IWindow*, uint32_t)> keyRepeat;               // 17
    Qel::CallbackList<bool(IWindow*, Text)> textInput;                   // 18
    Qel::CallbackList<bool(IWindow*)> shortcut;                          // 19
    Qel::CallbackList<bool(IWindow*, IWindow*)> activeChildChanged;      // 20
    Qel::CallbackList<bool(IWindow*, IWindow*)> focusNavigated;          // 21
    Qel::CallbackList<bool(IWindow*, bool*)> canDrag;                    // 22
    Qel::CallbackList<bool(IWindow*, IWindow*, bool*)> acceptsDrop;      // 23
    Qel::CallbackList<bool(IWindow*, Text, bool*)> acceptsFiles;         // 24
    Qel::CallbackList<bool(IWindow*, const WindowPtr&)> dropAlt;         // 25
    Qel::CallbackList<bool(IWindow*, IWindow*, uint32_t)> drop;          // 26
    Qel::CallbackList<bool(IWindow*, Text)> filesDropped;                // 27

    // Clears every list, the last one first (the window's destruction).
    void ClearAll();
};

// A class's type tag: one static object per window class.
struct TypeTag {
    const TypeTag* base;
};

// ---------------------------------------------------------------------------------------------
// 4. IWindow
// ---------------------------------------------------------------------------------------------

class IWindow : public Qel::CountedBase<IWindow, Qel::Allocator, Qel::Threading::UnsafePolicy> {
public:
    static const TypeTag kTypeTag;

    IWindow();
    IWindow(const IWindow&) = delete;
    IWindow& operator=(const IWindow&) = delete;

    // --- Virtual operations, in slot order ---
    virtual const TypeTag* GetTypeId() const;
    virtual bool IsKindOf(const TypeTag* tag) const;
    virtual ~IWindow();
    virtual bool ChildrenOverflow();
    virtual bool ClipsSelf();
    virtual uint32_t GetChildAlign(uint32_t axis);
    virtual uint32_t GetRowAlign();
    virtual float GetSpacing(uint32_t axis);
    virtual float GetPadding(uint32_t side);
    virtual float GetClientPadding(uint32_t side);
    virtual WindowPtr CloneTree();
    virtual WindowPtr CloneSelf();
    virtual IWindow* GetClientWindow();
    virtual bool InsertChild(uint32_t index, const WindowPtr& child);
    virtual bool AddChild(uint32_t index, const WindowPtr& child);
    virtual bool CanDrag();
    virtual bool AcceptsDrop(IWindow* source);
    virtual bool AcceptsFiles(Text path);
    virtual bool Drop(IWindow* source, uint32_t button);
    virtual void OfferDroppedFiles();
    virtual float LinesToHeight(uint32_t axis, float n);
    virtual float GetFitSize(uint32_t axis);
    virtual void OnUpdate();
    virtual void OnPostUpdate();
    virtual void OnLayout();
    virtual void OnLayoutDone();
    virtual void OnGeometry();
    virtual void Draw();
    virtual void OnAttached();
    virtual void OnSubtreeAttached();
    virtual void OnDetached();
    virtual void OnChildAdded(IWindow* window);
    virtual void OnChildRemoved(IWindow* window);
    virtual void OnButtonHeld(uint32_t button);
    virtual void OnButtonPressed(uint32_t button);
    virtual void OnActivate(uint32_t button);
    virtual void OnButtonReleased(uint32_t button);
    virtual void OnDoubleClick(uint32_t button);
    virtual void OnButtonRepeat(uint32_t button);
    virtual void OnReservedA();
    virtual void OnReservedB();
    virtual void OnKeyHeld(uint32_t key);
    virtual void OnKeyPressed(uint32_t key);
    virtual void OnKeyInput(uint32_t key);
    virtual void OnKeyReleased(uint32_t key);
    virtual void OnKeyRepeat(uint32_t key);
    virtual void OnTextInput(Text text);
    virtual void OnShortcut();
    virtual void OnActiveChildChanged(IWindow* child);
    virtual void OnFocusNavigated(IWindow* window);
    virtual void OnDropAlt(const WindowPtr& source);
    virtual bool OnDrop(IWindow* source, uint32_t button);
    virtual bool OnFilesDropped(Text path);

    // --- Layout (Layout.cpp) ---
    // Both ask for a relayout only when the setting changes, and say whether it did.
    bool SetSizeSpec(uint32_t axis, LayoutSpec setting);
    bool SetPositionSpec(uint32_t axis, LayoutSpec setting);
    LayoutSpec GetSizeSpec(uint32_t axis) const { return {sizeUnit_[axis], sizeValue_[axis]}; }
    LayoutSpec GetPositionSpec(uint32_t axis) const { return {positionUnit_[axis], positionValue_[axis]}; }
    float GetSize(uint32_t axis);
    float GetPosition(uint32_t axis);

    // Places a popup at a point of the root's coordinates: x from the root's left, y from its
    // bottom, or from its top for a point in the upper half (PopupList.cpp).
    static void SetPosition(IWindow* window, const float point[2]);

    // --- Tree ---
    WindowPtr RemoveChildAt(uint32_t index);
    WindowPtr DetachChild(IWindow* child);
    WindowPtr RemoveChild(const WindowPtr& child);
    void RemoveFromParent();
    void RemoveAllChildren(uint32_t depth);
    void SetOwner(IWindow* owner);
    void BringToFront();
    void SetVisible(bool visible);
    void SetDisabled(bool disabled);
    void Close();
    void AttachToRoot();
    void DetachFromRoot();

    // --- State ---
    void UpdateState();
    void UpdateOwnState();
    void PropagateState();
    void InvalidateAlpha();
    void InvalidateBrightness();
    void InvalidateGeometry();
    void DeactivateAll();
    void ActivatePath();
    bool IsFocusWithin() const;
    bool ReleaseFocus();
    void ApplyPendingFocus();
    // Sets or clears own bits (25-29 and the like) and re-derives the state while attached.
    void SetOwnStateBits(uint32_t bits, bool on);

    // --- Drawing (WindowDrawing.cpp) ---
    void ModulateColor(uint32_t& colour);
    uint8_t GetAlpha();
    bool HasVisibleArea();
    // One frame step of the brightness towards its target.
    void StepBrightness(uint32_t deltaMs);

    // --- Children and keys ---
    ChildArray::Iterator& BeginChildren(ChildArray::Iterator& it) { return children_.Begin(it); }
    ChildArray::Iterator& EndChildren(ChildArray::Iterator& it) { return children_.End(it); }
    int32_t FindChildByKey(const BindKey& key) const;
    void ClearBindKey() { bindKey = BindKey(); }

    // --- Plain accessors ---
    RootWindow* GetRoot() const { return root_; }
    IWindow* GetParent() const { return parent_; }
    // This window is ancestor or lies somewhere below it.
    bool IsWithin(const IWindow* ancestor) const
    {
        for (const IWindow* w = this; w; w = w->GetParent())
            if (w == ancestor)
                return true;
        return false;
    }
    IWindow* GetOwner() const { return owner_; }
    const ChildArray& Children() const { return children_; }
    uint32_t ChildCount() const { return children_.Count(); }
    IWindow* ChildAt(uint32_t index) const { return index < children_.Count() ? children_[index].Get() : nullptr; }
    int32_t IndexOfChild(const IWindow* child) const;
    uint32_t GetStyle() const { return style_; }
    // The creator sets its bits (16-31); the toolkit keeps 0-15.
    void SetStyle(uint32_t style)
    {
        style_ = style;
        BumpLayoutGeneration();
    }
    void SetStyleBits(uint32_t bits, bool on)
    {
        style_ = on ? (style_ | bits) : (style_ & ~bits);
        BumpLayoutGeneration();
    }
    uint32_t GetState() const { return state_; }
    void SetStateBits(uint32_t bits, bool on) { state_ = on ? (state_ | bits) : (state_ & ~bits); }
    bool HasState(uint32_t bits) const { return (state_ & bits) == bits; }
    bool HasStyle(uint32_t bits) const { return (style_ & bits) == bits; }
    uint32_t GetColour() const { return colour_; }
    void SetColour(uint32_t colour) { colour_ = colour; }
    uint8_t GetBrightness() const { return static_cast<uint8_t>(style_ & Style::kBrightnessMask); }
    // When a menu-layer window last joined a root, counted across the program (0: never).
    uint32_t GetMenuOpening() const { return menuOpening_; }
    // The computed value before computing (the unset marker included), for tests.
    float PeekSize(uint32_t axis) const { return computedSize_[axis]; }
    float PeekPosition(uint32_t axis) const { return computedPosition_[axis]; }
    // Requests the root's relayout when attached.
    void RequestRelayout();

protected:
    // The copy that every CloneSelf starts from: specs, colour, bind key, the three keys, style
    // bits 16-31 and the popup-layer and menu-layer state bits; everything else as after
    // construction.
    explicit IWindow(const IWindow& source, int);

    // The default OnButtonPressed's body (OnDoubleClick runs it too).
    void PressDefault(uint32_t button);
    // Drops the owner pointer without telling the owner (a window leaving with an ancestor that
    // already reported its departure).
    void ForgetOwner() { LinkOwner(nullptr); }

private:
    friend class RootWindow;
    friend struct LayoutEngine;
    friend struct DrawTraversal;
    friend class FlowCache;

    void SetRootRecursive(RootWindow* root);
    void UnlinkChild(IWindow* child);
    // Sets the owner pointer and keeps the owner's list of the windows it owns, so that an owner
    // that goes away first can clear the pointers to it.
    void LinkOwner(IWindow* owner);
    RootWindow* FindRoot();

    // The tree walks of a large window tree are bound by memory traffic, so the fields are ordered
    // by the walks that read them. The first cache line holds what every walk reads: the state
    // word (in the space after the reference count), the style word, the links and the children;
    // the second the computed values (the geometry pass) and the event lists fired on every
    // window each frame. A walk then reads at most two lines per window.
    uint32_t state_ = State::kInitial;
    RootWindow* root_ = nullptr;
    IWindow* parent_ = nullptr;
    uint32_t style_ = Style::kInitial;
    ChildArray children_;
    float computedSize_[2];
    float computedPosition_[2];

public:
    WindowEvents events;

private:
    IWindow* owner_ = nullptr;
    // The windows this one owns, linked through their own two fields.
    IWindow* firstOwned_ = nullptr;
    IWindow* nextOwned_ = nullptr;
    IWindow* prevOwned_ = nullptr;
    uint8_t sizeUnit_[2] = {0, 0};
    uint8_t positionUnit_[2] = {0, 0};
    float sizeValue_[2] = {0, 0};
    float positionValue_[2] = {0, 0};
    uint32_t colour_ = 0xFFFFFFFFu;
    // Per-pass aggregates of this window's flow of children (Layout.cpp); null until asked.
    FlowCache* flowCache_ = nullptr;
    // This window's index among its parent's children when the parent's flow was last split
    // into rows; checked before use.
    uint32_t flowSlot_ = 0;
    uint32_t menuOpening_ = 0;

public:
    uint8_t shortcutKey = 0;
    uint8_t activeChildKey = 0;
    uint8_t focusKey = 0;
    BindKey bindKey;
};

// ---------------------------------------------------------------------------------------------
// 5. Type identity helpers
// ---------------------------------------------------------------------------------------------

template <typename T>
T* WindowCast(IWindow* window)
{
    return window && window->IsKindOf(&T::kTypeTag) ? static_cast<T*>(window) : nullptr;
}

// The extent of the window's in-flow children laid out in their rows (their natural sizes, the
// computed ones where a natural size is 0), without the window's padding.
float ContentExtent(IWindow* window, uint32_t axis);
// The number of in-flow windows sharing the window's row (axis 0) or the parent's rows (axis 1);
// 1 for an out-of-flow window.
uint32_t CountInFlow(IWindow* window, uint32_t axis);
// The position setting that places the window at p on the axis and keeps it at the same relative
// place when the parent is resized: {10, fraction} inside the parent's content, else {23, p}.
LayoutSpec PositionSpecFromPoint(IWindow* window, uint32_t axis, float p);

// The highlight tint of highlighted (selected) windows, 0xAARRGGBB.
uint32_t GetHighlightTint();
void SetHighlightTint(uint32_t tint);

} // namespace Zorbel::Windows
