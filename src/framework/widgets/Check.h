#pragma once
// The check box: a small box part and a Text label side by side. A press of pointer button 0
// or Enter toggles the checked state and fires the change event with the new state in the same
// frame's post-update step; the application sets the state directly, without an event. Its
// colour fades between the normal, hovered, focused and disabled colours like a Button's.
// Main thread only.
#include "base/CallbackList.h"
#include "framework/widgets/Text.h"
#include "framework/widgets/Window.h"

namespace Zorbel::Windows::Controls {

class CheckBox;

class Check : public IWindow {
public:
    static const TypeTag kTypeTag;

    // State bits.
    static constexpr uint32_t kFirstFrame = 0x1;
    static constexpr uint32_t kChecked = 0x2;
    static constexpr uint32_t kDisabledNow = 0x4;
    static constexpr uint32_t kHoveredNow = 0x8;
    static constexpr uint32_t kFocusedNow = 0x10;
    static constexpr uint32_t kChanged = 0x20;

    static constexpr float kExtraWidth = 0.006f;

    Check();
    ~Check() override;

    // Fired with (check, checked) after a user toggle; OnChanged runs when it gives false.
    Qel::CallbackList<bool(Check&, bool)> changeEvent;
    virtual void OnChanged(bool checked);

    bool IsChecked() const { return (checkState_ & kChecked) != 0; }
    // The application's way: no event, no change to the fade.
    void SetChecked(bool checked) { checkState_ = checked ? (checkState_ | kChecked) : (checkState_ & ~kChecked); }
    uint32_t GetCheckState() const { return checkState_; }
    uint32_t GetCheckColour() const { return colour_; }
    CheckBox* GetBox() const { return box_.Get(); }
    Text* GetLabel() const { return label_.Get(); }

    const TypeTag* GetTypeId() const override;
    bool IsKindOf(const TypeTag* tag) const override;
    uint32_t GetChildAlign(uint32_t axis) override;
    float GetFitSize(uint32_t axis) override;
    WindowPtr CloneTree() override;
    WindowPtr CloneSelf() override;
    void OnAttached() override;
    void OnUpdate() override;
    void OnPostUpdate() override;
    void OnLayoutDone() override;
    void OnButtonPressed(uint32_t button) override;
    void OnKeyPressed(uint32_t key) override;

public:
    // The copy that CloneSelf makes.
    Check(const Check& source, int);

private:
    void Toggle();

    uint32_t checkState_ = kFirstFrame;
    uint32_t colour_ = 0xFFFFFFFFu;
    Qel::IntrusivePtr<CheckBox, Qel::Threading::UnsafePolicy> box_;
    TextPtr label_;
};

// The box of a Check: draws the box, and the tick while the Check is checked, in the Check's
// colour. It has no state of its own.
class CheckBox : public IWindow {
public:
    static const TypeTag kTypeTag;
    static constexpr float kSize = 0.024f;

    CheckBox();
    ~CheckBox() override;

    uint32_t GetQuad(uint32_t which) const { return quads_[which]; }

    const TypeTag* GetTypeId() const override;
    bool IsKindOf(const TypeTag* tag) const override;
    float GetFitSize(uint32_t axis) override;
    WindowPtr CloneSelf() override;
    void OnGeometry() override;
    void Draw() override;

public:
    // The copy that CloneSelf makes.
    CheckBox(const CheckBox& source, int);

private:
    enum { kBoxQuad, kTickQuad, kDisabledTickQuad };
    float patchSize_[2] = {0.0f, 0.0f};
    uint32_t quads_[3] = {0, 0, 0};
};

using CheckPtr = Qel::IntrusivePtr<Check, Qel::Threading::UnsafePolicy>;

} // namespace Zorbel::Windows::Controls
