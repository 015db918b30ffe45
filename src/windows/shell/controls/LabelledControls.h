#pragma once
// The labelled rows from which the property pages and toolbox panels build their settings: a
// label and a check box, a combo, or one, two or three edit fields on one line. Each row passes
// its inner control's user events on through lists of its own, with itself as the sender, so a
// page connects one handler per setting. The rows hold no value apart from the combo's chosen
// index: a page reads and writes the inner controls directly, and what it sets from code (values,
// defaults, the combo's item, the check's state) fires nothing.
//
//   CustomCheck    check, label                OnChanged (row, checked)
//   CustomCombo    label, gap, combo           OnChanged (row); OnSelected, OnCleared (row, index)
//   CustomEdit     label, gap, 1 field         OnChanged (row); OnEntered, OnTextChanged (row, text)
//   CustomEdit2    label, gap, 2 fields        as CustomEdit
//   CustomEdit3    label, gap, 3 fields        as CustomEdit
//
// The fields of one row feed the same lists, which do not say which field fired. In a
// commit-mode field Enter with a pending edit fires OnTextChanged, OnChanged, OnEntered; Enter
// without one OnChanged, OnEntered; Escape OnTextChanged with the restored text (FieldReports.h).
// Main thread only.
//
// Edit.h comes first: its text arguments are the Windows::Text view, which the label class of
// the same name (declared by Text.h, through Check.h and Combo.h) would otherwise hide.
#include "framework/widgets/Edit.h"
#include "framework/widgets/Check.h"
#include "framework/widgets/Combo.h"
#include "framework/widgets/Text.h"
#include "windows/shell/controls/FieldReports.h"

#include <cstdint>

namespace Ostrel::Windows::Controls {

// A check box followed directly by its label.
class CustomCheck : public Zorbel::Windows::Controls::Div {
public:
    static const Zorbel::Windows::TypeTag kTypeTag;

    CustomCheck();
    ~CustomCheck() override;

    const Zorbel::Windows::TypeTag* GetTypeId() const override;
    bool IsKindOf(const Zorbel::Windows::TypeTag* tag) const override;

    // The user toggled the check: (row, new state).
    Qel::CallbackList<bool(CustomCheck&, bool)> OnChanged;

    Zorbel::Windows::Controls::CheckPtr check;
    Zorbel::Windows::Controls::TextPtr label;

    // The check's toggled listener; true, the toggle being handled here.
    bool OnCheckToggled(Zorbel::Windows::Controls::Check& source, bool checked);
};

// A label, a gap and a combo box.
class CustomCombo : public Zorbel::Windows::Controls::Div {
public:
    static const Zorbel::Windows::TypeTag kTypeTag;
    static constexpr uint32_t kNoSelection = 0xFFFFFFFFu;

    CustomCombo();
    ~CustomCombo() override;

    const Zorbel::Windows::TypeTag* GetTypeId() const override;
    bool IsKindOf(const Zorbel::Windows::TypeTag* tag) const override;

    // The user chose item `index`: OnChanged, then OnSelected (row, index).
    Qel::CallbackList<bool(CustomCombo&)> OnChanged;
    Qel::CallbackList<bool(CustomCombo&, uint32_t)> OnSelected;
    // The combo's choice was cleared: OnChanged, then OnCleared (row, index). The toolkit's combo
    // has no such event yet, so only a direct call of OnComboCleared fires it.
    Qel::CallbackList<bool(CustomCombo&, uint32_t)> OnCleared;

    Zorbel::Windows::Controls::TextPtr label;
    Zorbel::Windows::Controls::ComboPtr combo;
    // The user's last choice, kNoSelection before any and after a clear. Combo::Select from
    // code leaves it as it is.
    uint32_t selectedIndex = kNoSelection;

    // The combo's listeners; true, the event being handled here.
    bool OnComboSelected(Zorbel::Windows::Controls::Combo& source, uint32_t index);
    bool OnComboCleared(Zorbel::Windows::Controls::Combo& source, uint32_t index);
};

namespace Detail {

// The shared body of the rows of edit fields; Row is the row class that the lists name.
template <typename Row, uint32_t FieldCount>
class LabelledEdits : public Zorbel::Windows::Controls::Div {
public:
    using TextArg = const Zorbel::Windows::Text&;

    ~LabelledEdits() override;

    // Enter in a field: OnChanged (row), then OnEntered (row, the field's text).
    Qel::CallbackList<bool(Row&)> OnChanged;
    Qel::CallbackList<bool(Row&, TextArg)> OnEntered;
    // A field reported its text changed (in commit mode: Enter after an edit, or Escape).
    Qel::CallbackList<bool(Row&, TextArg)> OnTextChanged;

    Zorbel::Windows::Controls::TextPtr label;
    Zorbel::Windows::Controls::EditPtr edits[FieldCount];

    // The fields' listeners; false, so the fields keep their own handling.
    bool OnFieldEntered(Zorbel::Windows::Controls::Edit& field, TextArg text);
    bool OnFieldTextChanged(Zorbel::Windows::Controls::Edit& field, TextArg text);

protected:
    // The gap's width is given in `gapUnit` (the rows differ there, not in the result).
    LabelledEdits(uint32_t editFlags, uint32_t gapUnit);

private:
    Row& Self() { return static_cast<Row&>(*this); }

    FieldReports reports_;
};

} // namespace Detail

// A label, a gap and one integer field in commit mode (edit flags 0x50).
class CustomEdit : public Detail::LabelledEdits<CustomEdit, 1> {
public:
    static const Zorbel::Windows::TypeTag kTypeTag;
    static constexpr uint32_t kEditFlags = Zorbel::Windows::Controls::Edit::kInteger |
                                           Zorbel::Windows::Controls::Edit::kRevertible;

    CustomEdit();
    ~CustomEdit() override;

    const Zorbel::Windows::TypeTag* GetTypeId() const override;
    bool IsKindOf(const Zorbel::Windows::TypeTag* tag) const override;

    // The one field (edits[0]).
    Zorbel::Windows::Controls::EditPtr& edit = edits[0];
};

// A label, a gap and two fields with the caller's edit flags.
class CustomEdit2 : public Detail::LabelledEdits<CustomEdit2, 2> {
public:
    static const Zorbel::Windows::TypeTag kTypeTag;

    explicit CustomEdit2(uint32_t editFlags);
    ~CustomEdit2() override;

    const Zorbel::Windows::TypeTag* GetTypeId() const override;
    bool IsKindOf(const Zorbel::Windows::TypeTag* tag) const override;
};

// A label, a gap and three floating-point fields in commit mode (edit flags 0x60).
class CustomEdit3 : public Detail::LabelledEdits<CustomEdit3, 3> {
public:
    static const Zorbel::Windows::TypeTag kTypeTag;
    static constexpr uint32_t kEditFlags = Zorbel::Windows::Controls::Edit::kFloat |
                                           Zorbel::Windows::Controls::Edit::kRevertible;

    CustomEdit3();
    ~CustomEdit3() override;

    const Zorbel::Windows::TypeTag* GetTypeId() const override;
    bool IsKindOf(const Zorbel::Windows::TypeTag* tag) const override;
};

using CustomCheckPtr = Qel::IntrusivePtr<CustomCheck, Qel::Threading::UnsafePolicy>;
using CustomComboPtr = Qel::IntrusivePtr<CustomCombo, Qel::Threading::UnsafePolicy>;
using CustomEditPtr = Qel::IntrusivePtr<CustomEdit, Qel::Threading::UnsafePolicy>;
using CustomEdit2Ptr = Qel::IntrusivePtr<CustomEdit2, Qel::Threading::UnsafePolicy>;
using CustomEdit3Ptr = Qel::IntrusivePtr<CustomEdit3, Qel::Threading::UnsafePolicy>;

} // namespace Ostrel::Windows::Controls
