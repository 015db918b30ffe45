#pragma once
// The drop-down selector: a caption showing a copy of the chosen item next to an arrow button;
// pressing either opens a popup list of the items below the combo (above it in the lower half
// of the interface), and choosing an item copies its face into the caption, closes the list
// and fires the selection event with the item's index. Main thread only.
#include "base/CallbackList.h"
#include "framework/widgets/Div.h"
#include "framework/widgets/PopupList.h"

namespace Zorbel::Windows::Controls {

class Button;
class Mark;

class Combo : public Div {
public:
    static const TypeTag kTypeTag;
    static constexpr uint32_t kListFlags = 0x80004060u;

    Combo();
    ~Combo() override;

    const TypeTag* GetTypeId() const override;
    bool IsKindOf(const TypeTag* tag) const override;
    float GetFitSize(uint32_t axis) override;
    void OnGeometry() override;

    // Runs when the selection event's fire gives false; nothing by default.
    virtual void OnSelectionChanged(uint32_t index);

    void AddItem(Qel::ConstString<char16_t> label, const BindKey& key);
    // Shows item `index` without an event; closes an open list even for an index out of range.
    void Select(uint32_t index);
    bool IsOpen() const;

    Qel::CallbackList<bool(Combo&, uint32_t)> selectionEvent;

    Div* GetCaption() const { return caption_.Get(); }
    Button* GetArrowButton() const { return arrowButton_.Get(); }
    Mark* GetArrow() const { return arrow_.Get(); }
    PopupList* GetList() const { return list_.Get(); }

private:
    bool OnCaptionPressed(IWindow* caption, uint32_t button);
    bool OnArrowPushed(Button& button);
    bool OnItemSelected(List& list, ListRow* row);
    void ToggleList();

    DivPtr caption_;
    Qel::IntrusivePtr<Button, Qel::Threading::UnsafePolicy> arrowButton_;
    Qel::IntrusivePtr<Mark, Qel::Threading::UnsafePolicy> arrow_;
    PopupListPtr list_;
};

using ComboPtr = Qel::IntrusivePtr<Combo, Qel::Threading::UnsafePolicy>;

} // namespace Zorbel::Windows::Controls
