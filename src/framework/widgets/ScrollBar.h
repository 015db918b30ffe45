#pragma once
// The scroll bar: two arrow buttons and a track of two Div pieces around a thumb button, holding
// a float value in [minimum, maximum − page] with a page and a step. Arrows step (with repeat),
// track presses page, the thumb drags, and on request the wheel over the owner and Page Up /
// Page Down while the owner has the focus step by two. Scrolling containers create it, set its
// range from their content and client sizes and listen to its value event. Main thread only.
#include "base/CallbackList.h"
#include "framework/widgets/Button.h"
#include "framework/widgets/Window.h"

namespace Zorbel::Windows::Controls {

class Div;
class Mark;

class ScrollBar : public IWindow {
public:
    static const TypeTag kTypeTag;

    // Orientation.
    static constexpr uint32_t kHorizontal = 0;
    static constexpr uint32_t kVertical = 1;
    // Style bits.
    static constexpr uint32_t kFloatValues = 1;
    static constexpr uint32_t kWheel = 2;
    static constexpr uint32_t kPageKeys = 4;
    // The bar's own colour under its parts.
    static constexpr uint32_t kBarColour = 0xE0404040u;

    struct Range {
        // Mask bits: which of the values below are taken.
        static constexpr uint32_t kMinimum = 1;
        static constexpr uint32_t kMaximum = 2;
        static constexpr uint32_t kValue = 4;
        static constexpr uint32_t kPage = 8;
        static constexpr uint32_t kStep = 16;

        uint32_t mask = 0;
        float minimum = 0.0f;
        float maximum = 1.0f;
        float value = 0.0f;
        float page = 1.0f;
        float step = 1.0f;
    };

    ScrollBar(uint32_t orientation, uint32_t style);
    ~ScrollBar() override;

    // Fired with (bar, value) when the value changes; OnValueChanged runs when it gives false.
    Qel::CallbackList<bool(IWindow*, float)> valueEvent;
    virtual void OnValueChanged(float value);

    void SetRange(const Range& range);
    void SetValue(float value);
    // The one stepping rule: value + delta, on the step grid counted from the minimum (rounded
    // up when moving forward), clamped to [minimum, maximum − page].
    static float Snap(const Range& range, float value, float delta);

    // The window the bar scrolls: its hover drives the wheel, its focus the page keys.
    void SetScrollOwner(IWindow* owner) { scrollOwner_ = owner; }
    IWindow* GetScrollOwner() const { return scrollOwner_; }

    const Range& GetRange() const { return range_; }
    float GetValue() const { return range_.value; }
    float GetDisplayPage() const { return displayPage_; }
    float GetDisplayMaximum() const { return displayMaximum_; }
    uint32_t GetOrientation() const { return orientation_; }
    uint32_t GetBarStyle() const { return style_; }
    Button* GetArrow(uint32_t end) const { return arrows_[end].Get(); }
    Button* GetThumb() const { return thumb_.Get(); }
    Div* GetTrack(uint32_t end) const { return tracks_[end].Get(); }
    Div* GetContainer() const { return container_.Get(); }

    const TypeTag* GetTypeId() const override;
    bool IsKindOf(const TypeTag* tag) const override;
    bool ClipsSelf() override;
    float GetSpacing(uint32_t axis) override;
    float GetPadding(uint32_t side) override;
    // A copy is a new bar of the same orientation, style and range; its parts are its own.
    WindowPtr CloneTree() override;
    WindowPtr CloneSelf() override;
    float GetFitSize(uint32_t axis) override;
    void OnPostUpdate() override;
    void OnGeometry() override;
    void Draw() override;
    void OnAttached() override;

private:
    bool OnBackArrow(Button& arrow);
    bool OnForwardArrow(Button& arrow);
    bool OnBackTrack(IWindow* track, uint32_t button);
    bool OnForwardTrack(IWindow* track, uint32_t button);
    bool OnThumbPressed(Button& thumb);
    bool OnThumbReleased(Button& thumb);

    // One step by delta through Snap; fires when the value changed.
    void Step(float delta);
    void PageStep(uint32_t button, float direction);
    void FireValue();
    void Refresh();
    void LayThumb();
    void DragThumb();

    IWindow* scrollOwner_ = nullptr;
    uint32_t orientation_;
    uint32_t style_;
    Range range_;
    float displayPage_ = 1.0f;
    float displayMaximum_ = 1.0f;
    ButtonPtr arrows_[2];
    ButtonPtr thumb_;
    Qel::IntrusivePtr<Div, Qel::Threading::UnsafePolicy> tracks_[2];
    Qel::IntrusivePtr<Div, Qel::Threading::UnsafePolicy> container_;
    float grabOffset_[2] = {0.0f, 0.0f};
};

using ScrollBarPtr = Qel::IntrusivePtr<ScrollBar, Qel::Threading::UnsafePolicy>;

} // namespace Zorbel::Windows::Controls
