#pragma once
// The plain container: holds children laid out by the layout engine, can paint a flat or
// skinned background and a frame, can clip its children, and with the scroll flag scrolls its
// content vertically: children then go into a content window inside a viewport, beside a
// vertical scroll bar, and the wheel over the Div scrolls. Most panels of the program, and the
// combo, area, edit and list controls, are Divs. Main thread only.
#include "framework/widgets/Window.h"

namespace Zorbel::Windows::Controls {

class ScrollBar;

class Div : public IWindow {
public:
    static const TypeTag kTypeTag;

    // Scroll flags.
    static constexpr uint32_t kVerticalScroll = 2;
    // Look flags.
    static constexpr uint32_t kClip = 1;
    static constexpr uint32_t kBackground = 2;
    static constexpr uint32_t kFrame = 4;
    // Background kinds: 0, 1 flat (1 with the open frame); 2-4 the skin patch of element 0-2.
    static constexpr uint32_t kFlat = 0;
    static constexpr uint32_t kOpenFrame = 1;
    static constexpr uint32_t kSkin0 = 2;
    // The scroll step in interface units.
    static constexpr float kScrollStep = 0.033f;

    explicit Div(uint32_t scrollFlags = 0);
    ~Div() override;

    const TypeTag* GetTypeId() const override;
    bool IsKindOf(const TypeTag* tag) const override;
    bool ClipsSelf() override;
    uint32_t GetChildAlign(uint32_t axis) override;
    uint32_t GetRowAlign() override;
    float GetSpacing(uint32_t axis) override;
    float GetPadding(uint32_t side) override;
    float GetClientPadding(uint32_t side) override;
    WindowPtr CloneSelf() override;
    IWindow* GetClientWindow() override;
    void OnLayout() override;
    void OnGeometry() override;
    void Draw() override;
    void OnAttached() override;

    // Sets the bar's range from the content and viewport heights.
    void UpdateScrollBars();
    // The bar's value listener: places the content for the value; false (not handled).
    bool OnVerticalScroll(IWindow* bar, float value);

    // Owners' settings; each marks what it affects (a new layout pass or a new geometry pass).
    void SetLookFlags(uint32_t flags);
    void SetBackgroundKind(uint32_t kind);
    void SetBackgroundColour(uint32_t colour);
    void SetFrameColour(uint32_t colour);
    void SetFrameGap(float gap);
    void SetChildAlign(uint32_t axis, uint32_t align);
    void SetRowAlign(uint32_t align);
    // A value with every bit of 0x7F000000 set (UnsetValue) goes back to the default.
    void SetSpacing(uint32_t axis, float spacing);
    void SetPadding(uint32_t side, float padding);

    uint32_t GetScrollFlags() const { return scrollFlags_; }
    uint32_t GetLookFlags() const { return lookFlags_; }
    uint32_t GetBackgroundKind() const { return backgroundKind_; }
    uint32_t GetBackgroundColour() const { return backgroundColour_; }
    uint32_t GetFrameColour() const { return frameColour_; }
    uint32_t GetBackgroundBuffer() const { return backgroundBuffer_; }
    // The parts of a scrolling Div (null without the scroll flag).
    Div* GetContent() const { return content_; }
    Div* GetViewport() const { return viewport_; }
    ScrollBar* GetVerticalBar() const { return bar_; }

public:
    // The copy that CloneSelf makes.
    Div(const Div& source, int);

private:
    void MarkDrawingChanged();

    uint32_t scrollFlags_;
    Div* content_ = nullptr;
    Div* viewport_ = nullptr;
    ScrollBar* bar_ = nullptr;
    uint32_t lookFlags_ = 0;
    uint32_t childAlign_[2] = {1, 3};
    uint32_t rowAlign_ = 2;
    float spacing_[2];
    float padding_[4];
    float frameGap_ = 0.0f;
    float patchSize_[2] = {0.0f, 0.0f};
    uint32_t backgroundColour_ = 0xE0202020u;
    uint32_t frameColour_ = 0xFFC0C0C0u;
    uint32_t backgroundKind_ = 0;
    uint32_t backgroundBuffer_ = 0;
};

using DivPtr = Qel::IntrusivePtr<Div, Qel::Threading::UnsafePolicy>;

} // namespace Zorbel::Windows::Controls
