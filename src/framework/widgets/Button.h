#pragma once
// The push button: a window whose children (a label or a mark) make its face, drawn over a skin
// patch whose colour fades between the colours of its states. A press of pointer button 0, or
// Enter while focused, gives a push in the press frame, repeats while held (at the root's
// auto-repeat pace) and a release in the first frame after the press ended, wherever the
// pointer is then. Each report fires an event list and, when no listener handled it, a virtual
// fallback. The combo's arrow, the area's title buttons and the scroll bar's arrows and thumb
// are Buttons. Main thread only.
#include "base/CallbackList.h"
#include "framework/widgets/Window.h"

namespace Zorbel::Windows::Controls {

class Button : public IWindow {
public:
    static const TypeTag kTypeTag;

    // Style bits.
    static constexpr uint8_t kNoPressedPatch = 1;
    static constexpr uint8_t kHiddenUntilRevealed = 4;

    // State bits; those marked per frame are cleared at every OnUpdate.
    static constexpr uint32_t kFirstFrame = 0x1;
    static constexpr uint32_t kDisabledNow = 0x2; // per frame
    static constexpr uint32_t kHoveredNow = 0x4;  // per frame: hovered or capturing
    static constexpr uint32_t kFocusedNow = 0x8;  // per frame
    static constexpr uint32_t kReveal = 0x10;     // per frame, set by the owner
    static constexpr uint32_t kPressed = 0x20;    // re-armed while the press is held
    static constexpr uint32_t kWasPressed = 0x40;
    static constexpr uint32_t kPushDue = 0x80;
    static constexpr uint32_t kRepeatDue = 0x100;
    static constexpr uint32_t kReleaseDue = 0x200;

    // Face colours of the states, 0xAARRGGBB.
    static constexpr uint32_t kNormalColour = 0xFFFFFFFFu;
    static constexpr uint32_t kDisabledColour = 0x80FFFFFFu;
    static constexpr uint32_t kPressedHoveredColour = 0xFFC8E1FFu;
    static constexpr uint32_t kPressedColour = 0xFFC8FFE1u;
    static constexpr uint32_t kHoveredColour = 0xFFE0F0FFu;
    static constexpr uint32_t kFocusedColour = 0xFFE0FFF0u;

    static constexpr float kPadding = 0.006f;

    Button(uint8_t style = 0, uint8_t patchRotation = 3);
    ~Button() override;

    // Listeners return true when they handled the event.
    Qel::CallbackList<bool(Button&)> pushEvent;
    Qel::CallbackList<bool(Button&)> releaseEvent;
    Qel::CallbackList<bool(Button&)> repeatEvent;

    // Fallbacks run when the matching event's fire gives false; nothing by default.
    virtual void OnPush();
    virtual void OnRelease();
    virtual void OnRepeat();

    // The owner of a hidden-until-revealed button calls this in each frame it is to be shown.
    void Reveal() { buttonState_ |= kReveal; }
    uint32_t GetButtonState() const { return buttonState_; }
    uint32_t GetFaceColour() const { return faceColour_; }
    uint8_t GetButtonStyle() const { return style_; }
    // The patch buffers (0 = none): disabled, normal, pressed.
    uint32_t GetPatch(uint32_t which) const { return patches_[which]; }

    const TypeTag* GetTypeId() const override;
    bool IsKindOf(const TypeTag* tag) const override;
    uint32_t GetChildAlign(uint32_t axis) override;
    uint32_t GetRowAlign() override;
    float GetPadding(uint32_t side) override;
    float GetFitSize(uint32_t axis) override;
    bool InsertChild(uint32_t index, const WindowPtr& child) override;
    void OnUpdate() override;
    void OnPostUpdate() override;
    void OnLayoutDone() override;
    void OnGeometry() override;
    void Draw() override;
    void OnAttached() override;
    void OnButtonHeld(uint32_t button) override;
    void OnButtonPressed(uint32_t button) override;
    void OnButtonRepeat(uint32_t button) override;
    void OnKeyHeld(uint32_t key) override;
    void OnKeyPressed(uint32_t key) override;
    void OnKeyRepeat(uint32_t key) override;

private:
    enum { kDisabledPatch, kNormalPatch, kPressedPatch };

    void Held();
    void Pressed();
    void Repeated();
    uint32_t TargetColour() const;

    uint8_t style_;
    uint8_t patchRotation_;
    float patchSize_[2] = {0.0f, 0.0f};
    uint32_t buttonState_ = kFirstFrame;
    uint32_t faceColour_ = 0xFFFFFFFFu;
    uint32_t patches_[3] = {0, 0, 0};
};

using ButtonPtr = Qel::IntrusivePtr<Button, Qel::Threading::UnsafePolicy>;

} // namespace Zorbel::Windows::Controls
