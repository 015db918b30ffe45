#pragma once
// The ruler above the frame grid: a framed strip lined up with the grid's visible columns (one
// frame 0.015 units wide) and as high as the property column's header. Its view reports the
// frame under the pointer, moves the grid's column highlight there, and while the left button
// is held sets the composite's current frame to it: dragging across the ruler scrubs, which is
// a choice of the shown frame and records nothing. It draws no numbers and no marker of its
// own. Main thread only.
#include "framework/app/TextLayout.h"
#include "windows/shell/TimelineWindow.h"

#include <cstdint>

namespace Ostrel::Windows {

class TimelineWindow::TimeLabel : public Zorbel::Windows::Controls::Div {
public:
    static const Zorbel::Windows::TypeTag kTypeTag;

    explicit TimeLabel(TimelineWindow* owner);
    ~TimeLabel() override;

    const Zorbel::Windows::TypeTag* GetTypeId() const override;
    bool IsKindOf(const Zorbel::Windows::TypeTag* tag) const override;
    // Lines the strip up with the frame grid's visible columns and the property header.
    void OnLayout() override;

    void ForgetOwnerWindow() { owner_ = nullptr; }
    TimelineWindow* GetOwnerWindow() const { return owner_; }
    TimeLabelView* GetView() const { return view_.Get(); }

private:
    TimelineWindow* owner_;
    Qel::IntrusivePtr<TimeLabelView, Qel::Threading::UnsafePolicy> view_;
};

class TimelineWindow::TimeLabelView : public Zorbel::Windows::Controls::Div {
public:
    static const Zorbel::Windows::TypeTag kTypeTag;
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    // One row of the grid high.
    static constexpr float kHeight = 0.030f;

    explicit TimeLabelView(TimeLabel* owner);
    ~TimeLabelView() override;

    const Zorbel::Windows::TypeTag* GetTypeId() const override;
    bool IsKindOf(const Zorbel::Windows::TypeTag* tag) const override;
    void OnLayout() override;
    void OnPostUpdate() override;

    // The frame under the pointer while the pointer is over the view; kNone otherwise.
    uint32_t GetFrameAtPointer() const;
    uint32_t GetHoveredFrame() const { return hoveredFrame_; }
    void ForgetOwner() { owner_ = nullptr; }

private:
    FrameList* GetFrameList() const;

    TimeLabel* owner_;
    uint32_t hoveredFrame_ = kNone;
    // Never drawn: keeps the glyphs of frame numbers resident in the glyph cache while the
    // timeline lives.
    Qel::IntrusivePtr<Zorbel::TextLayout> digitLayout_;
    bool digitsLaidOut_ = false;
};

} // namespace Ostrel::Windows
