#pragma once
// The tab control: a row of tab headers above a page area in which exactly one page, the
// selected tab's, is visible. Pages are added with AddPage and never removed; selecting a tab
// (by any pointer button or by the application) hides the old page, shows the new one and
// fires the selection event. A tab header is a flat background with a six-patch skin shape
// over it while it is selected or under the pointer. Main thread only.
#include "base/CallbackList.h"
#include "framework/widgets/Div.h"

namespace Zorbel::Windows::Controls {

class TabControl;
class Text;

class Tab : public Div {
public:
    static const TypeTag kTypeTag;
    static constexpr uint32_t kSelected = 1;
    static constexpr uint32_t kBackgroundColour = 0xE0202020u;
    static constexpr uint32_t kSelectedShapeColour = 0xE0808080u;
    static constexpr uint32_t kHoveredShapeColour = 0xE0404040u;
    static constexpr float kSidePadding = 0.012f;

    Tab(TabControl* owner, Qel::ConstString<char16_t> label);
    ~Tab() override;

    const TypeTag* GetTypeId() const override;
    bool IsKindOf(const TypeTag* tag) const override;
    void OnGeometry() override;
    void Draw() override;
    void OnButtonPressed(uint32_t button) override;

    // Sets or clears the selected bit; a selected tab fits its label, the others may shrink.
    void SetSelected(bool selected);
    bool IsSelected() const { return (tabFlags_ & kSelected) != 0; }
    Text* GetLabel() const { return label_.Get(); }
    uint32_t GetShapeBuffer() const { return shapeBuffer_; }
    // How often the shape was built (once per size the tab is laid out at).
    uint32_t GetShapeBuilds() const { return shapeBuilds_; }

private:
    friend class TabControl;

    TabControl* owner_;
    uint32_t tabFlags_ = 0;
    Qel::IntrusivePtr<Text, Qel::Threading::UnsafePolicy> label_;
    float cachedSize_[2] = {0.0f, 0.0f};
    uint32_t shapeBuffer_ = 0;
    uint32_t shapeBuilds_ = 0;
};

class TabControl : public Div {
public:
    static const TypeTag kTypeTag;
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    static constexpr uint32_t kStripColour = 0xE0808080u;

    TabControl();
    ~TabControl() override;

    const TypeTag* GetTypeId() const override;
    bool IsKindOf(const TypeTag* tag) const override;

    // Appended after the Div's operations; nothing by default (the third is never called).
    virtual void OnPageAdded(uint32_t index);
    virtual void OnSelectionChanged(uint32_t index);
    virtual void OnReservedTabEvent();

    // A new tab and its page (owned by the page area); the first page added is selected and
    // shown, later ones hidden. Null without a tab bar or page area.
    Div* AddPage(Qel::ConstString<char16_t> label, const BindKey& key);
    Div* GetPage(uint32_t index) const;
    Tab* GetTab(uint32_t index) const;
    // The tab's key; an empty key out of range.
    BindKey GetTabKey(uint32_t index) const;
    // Nothing for an index out of range or already selected; the event fires unless silent.
    void Select(uint32_t index, bool silent);
    uint32_t GetSelected() const;
    uint32_t GetPageCount() const;

    Qel::CallbackList<bool(TabControl&, uint32_t)> pageAddedEvent;
    Qel::CallbackList<bool(TabControl&, uint32_t)> selectionEvent;
    Qel::CallbackList<bool(TabControl&, uint32_t)> reservedEvent;

    Div* GetTabBar() const { return tabBar_.Get(); }
    Div* GetStrip() const { return strip_.Get(); }
    Div* GetPageArea() const { return pageArea_.Get(); }

private:
    DivPtr tabBar_;
    DivPtr strip_;
    DivPtr pageArea_;
};

using TabPtr = Qel::IntrusivePtr<Tab, Qel::Threading::UnsafePolicy>;
using TabControlPtr = Qel::IntrusivePtr<TabControl, Qel::Threading::UnsafePolicy>;

} // namespace Zorbel::Windows::Controls
