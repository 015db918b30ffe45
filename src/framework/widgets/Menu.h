#pragma once
// The menu bar: a row of titles, each in a spacer with its drop-down list. Clicking a title
// opens its drop-down and makes the bar active; while active, resting the pointer on another
// title switches to it; making a drop-down row current runs the application's command (the
// drop-down's k6 listener) and detaches the drop-down; a button pressed elsewhere, consumed
// input or a disabled bar closes everything. Main thread only.
#include "framework/widgets/List.h"

namespace Zorbel::Windows::Controls {

class Menu;
class MenuSpacer;
class Text;

class MenuPopup : public List {
public:
    static const TypeTag kTypeTag;

    MenuPopup();
    const TypeTag* GetTypeId() const override;
    bool IsKindOf(const TypeTag* tag) const override;
    void OnCurrentRowSet(ListRow* row) override;
};

using MenuPopupPtr = Qel::IntrusivePtr<MenuPopup, Qel::Threading::UnsafePolicy>;

class MenuItem : public Div {
public:
    static const TypeTag kTypeTag;
    static constexpr uint32_t kOpenColour = 0xE0202020u;
    static constexpr uint32_t kOpenFrameColour = 0xFFC0C0C0u;
    static constexpr uint32_t kHoverColour = 0xE0404040u;
    static constexpr float kSidePadding = 0.012f;

    MenuItem(MenuSpacer* owner, Qel::ConstString<char16_t> label);
    ~MenuItem() override;

    const TypeTag* GetTypeId() const override;
    bool IsKindOf(const TypeTag* tag) const override;
    void OnGeometry() override;
    void Draw() override;
    void OnButtonPressed(uint32_t button) override;

    MenuSpacer* GetSpacer() const { return owner_; }
    Text* GetLabel() const { return label_.Get(); }
    uint32_t GetPatchBuffer() const { return patchBuffer_; }

private:
    friend class MenuSpacer;
    MenuSpacer* owner_;
    Qel::IntrusivePtr<Text, Qel::Threading::UnsafePolicy> label_;
    float cachedSize_[2] = {0.0f, 0.0f};
    uint32_t patchBuffer_ = 0;
};

class MenuSpacer : public Div {
public:
    static const TypeTag kTypeTag;
    static constexpr uint32_t kOpen = 1;

    MenuSpacer(Menu* owner, Qel::ConstString<char16_t> label, const MenuPopupPtr& popup);
    ~MenuSpacer() override;

    const TypeTag* GetTypeId() const override;
    bool IsKindOf(const TypeTag* tag) const override;

    void SetOpen(bool open);
    bool IsOpen() const { return (spacerFlags_ & kOpen) != 0; }
    Menu* GetMenu() const { return owner_; }
    MenuItem* GetItem() const { return item_.Get(); }
    MenuPopup* GetPopup() const { return popup_.Get(); }

private:
    friend class Menu;
    Menu* owner_;
    Qel::IntrusivePtr<MenuItem, Qel::Threading::UnsafePolicy> item_;
    MenuPopupPtr popup_;
    uint32_t spacerFlags_ = 0;
};

class Menu : public Div {
public:
    static const TypeTag kTypeTag;
    static constexpr uint32_t kActive = 1;

    Menu();
    const TypeTag* GetTypeId() const override;
    bool IsKindOf(const TypeTag* tag) const override;
    void OnPostUpdate() override;

    void CloseAll();
    bool IsActive() const { return (menuFlags_ & kActive) != 0; }

private:
    friend class MenuItem;
    uint32_t menuFlags_ = 0;
};

using MenuPtr = Qel::IntrusivePtr<Menu, Qel::Threading::UnsafePolicy>;
using MenuSpacerPtr = Qel::IntrusivePtr<MenuSpacer, Qel::Threading::UnsafePolicy>;

} // namespace Zorbel::Windows::Controls
