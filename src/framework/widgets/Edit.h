#pragma once
// The text box: a Div that hosts one EditField in a content Div, optionally beside a vertical and
// above a horizontal scroll bar, and that reports text changes and commits (Enter) through two
// event lists. One flag word chosen at construction decides the rest: one or several lines,
// read-only, integer or decimal input, revertible editing, undo, tab input and following the
// end of appended text. Main thread only.
#include "base/CallbackList.h"
#include "framework/widgets/Div.h"
#include "framework/widgets/EditField.h"

namespace Zorbel::Windows::Controls {

class ScrollBar;

class Edit : public Div {
public:
    static const TypeTag kTypeTag;

    // Construction flags.
    static constexpr uint32_t kHorizontalScroll = 1; // implies kMultiLine
    static constexpr uint32_t kVerticalScroll = 2;   // implies kMultiLine
    static constexpr uint32_t kReadOnly = 4;
    static constexpr uint32_t kFollowEnd = 8;
    static constexpr uint32_t kInteger = 16;
    static constexpr uint32_t kFloat = 32;
    static constexpr uint32_t kRevertible = 64;
    static constexpr uint32_t kUndo = 128;
    static constexpr uint32_t kAcceptTab = 256;
    static constexpr uint32_t kMultiLine = 512;

    // The horizontal bar's step: half a text line.
    static constexpr float kHorizontalStep = 0.012f;
    // A bar and the gap before it, added to LinesToHeight on the bar's axis.
    static constexpr float kBarExtent = 0.027f;

    explicit Edit(uint32_t flags);
    ~Edit() override;

    // Fired with (Edit, text): committed by Enter, changed when the text changed. A listener
    // returns true when it handled the event; otherwise the virtual handler below runs.
    Qel::CallbackList<bool(Edit&, const Windows::Text&)> committedEvent;
    Qel::CallbackList<bool(Edit&, const Windows::Text&)> changedEvent;
    virtual void OnTextCommitted(Windows::Text text);
    virtual void OnTextChanged(Windows::Text text);

    uint32_t GetFlags() const { return flags_; }
    EditField* GetField() const { return field_.Get(); }
    Div* GetContentDiv() const { return contentDiv_.Get(); }
    Div* GetInnerDiv() const { return innerDiv_.Get(); }
    ScrollBar* GetHorizontalScrollBar() const { return horizontalBar_.Get(); }
    ScrollBar* GetVerticalScrollBar() const { return verticalBar_.Get(); }

    void UpdateScrollRanges();
    bool OnHorizontalScroll(IWindow* bar, float value);
    bool OnVerticalScroll(IWindow* bar, float value);
    // For an integer Edit: power-of-two mode.
    void SetPow2Mode(bool on);

    const TypeTag* GetTypeId() const override;
    bool IsKindOf(const TypeTag* tag) const override;
    float LinesToHeight(uint32_t axis, float n) override;
    void OnLayout() override;
    void OnAttached() override;
    void OnKeyInput(uint32_t key) override;
    void OnTextInput(Windows::Text text) override;

private:
    uint32_t flags_;
    Qel::IntrusivePtr<Div, Qel::Threading::UnsafePolicy> contentDiv_;
    EditFieldPtr field_;
    Qel::IntrusivePtr<Div, Qel::Threading::UnsafePolicy> innerDiv_;
    Qel::IntrusivePtr<ScrollBar, Qel::Threading::UnsafePolicy> horizontalBar_;
    Qel::IntrusivePtr<ScrollBar, Qel::Threading::UnsafePolicy> verticalBar_;
};

using EditPtr = Qel::IntrusivePtr<Edit, Qel::Threading::UnsafePolicy>;

} // namespace Zorbel::Windows::Controls
