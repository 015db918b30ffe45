#include "windows/shell/controls/LabelledControls.h"

#include "windows/shell/controls/RowParts.h"

namespace Ostrel::Windows::Controls {

using Zorbel::Windows::TypeTag;
using Zorbel::Windows::Controls::Check;
using Zorbel::Windows::Controls::Combo;
using Zorbel::Windows::Controls::Div;
using Zorbel::Windows::Controls::Edit;
using Label = Zorbel::Windows::Controls::Text;
namespace Unit = Zorbel::Windows::Unit;

// --- CustomCheck ---------------------------------------------------------------------------------

const TypeTag CustomCheck::kTypeTag = {&Div::kTypeTag};

CustomCheck::CustomCheck() : Div(0u)
{
    BeginRow(*this);
    check = Qel::MakeCounted<Check>();
    label = Qel::MakeCounted<Label>();
    if (check) {
        InsertChild(kAppendChild, check);
        check->changeEvent.Connect(this, &CustomCheck::OnCheckToggled);
    }
    if (label)
        InsertChild(kAppendChild, label);
}

CustomCheck::~CustomCheck()
{
    // The check may outlive the row in a page's hands: it must not call back into it.
    if (check)
        check->changeEvent.DisconnectObject(this);
    label.Reset();
    check.Reset();
    OnChanged.RemoveAll();
}

const TypeTag* CustomCheck::GetTypeId() const { return &kTypeTag; }
bool CustomCheck::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || Div::IsKindOf(tag); }

bool CustomCheck::OnCheckToggled(Check&, bool checked)
{
    OnChanged.Fire(*this, checked);
    return true;
}

// --- CustomCombo ---------------------------------------------------------------------------------

const TypeTag CustomCombo::kTypeTag = {&Div::kTypeTag};

CustomCombo::CustomCombo() : Div(0u)
{
    BeginRow(*this);
    label = Qel::MakeCounted<Label>();
    combo = Qel::MakeCounted<Combo>();
    if (label)
        InsertChild(kAppendChild, label);
    AppendGap(*this, Unit::kLines);
    if (combo) {
        InsertChild(kAppendChild, combo);
        combo->selectionEvent.Connect(this, &CustomCombo::OnComboSelected);
    }
}

CustomCombo::~CustomCombo()
{
    if (combo)
        combo->selectionEvent.DisconnectObject(this);
    combo.Reset();
    label.Reset();
    OnCleared.RemoveAll();
    OnSelected.RemoveAll();
    OnChanged.RemoveAll();
}

const TypeTag* CustomCombo::GetTypeId() const { return &kTypeTag; }
bool CustomCombo::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || Div::IsKindOf(tag); }

bool CustomCombo::OnComboSelected(Combo&, uint32_t index)
{
    // A listener may drop the page holding this row.
    const Zorbel::Windows::WindowPtr hold(this);
    selectedIndex = index;
    OnChanged.Fire(*this);
    OnSelected.Fire(*this, index);
    return true;
}

bool CustomCombo::OnComboCleared(Combo&, uint32_t index)
{
    const Zorbel::Windows::WindowPtr hold(this);
    selectedIndex = kNoSelection;
    OnChanged.Fire(*this);
    OnCleared.Fire(*this, index);
    return true;
}

// --- The rows of edit fields ---------------------------------------------------------------------

namespace Detail {

template <typename Row, uint32_t FieldCount>
LabelledEdits<Row, FieldCount>::LabelledEdits(uint32_t editFlags, uint32_t gapUnit) : Div(0u)
{
    BeginRow(*this);
    label = Qel::MakeCounted<Label>();
    if (label)
        InsertChild(kAppendChild, label);
    AppendGap(*this, gapUnit);
    for (Zorbel::Windows::Controls::EditPtr& field : edits) {
        field = Qel::MakeCounted<Edit>(editFlags);
        if (!field)
            continue;
        field->committedEvent.Connect(this, &LabelledEdits::OnFieldEntered);
        field->changedEvent.Connect(this, &LabelledEdits::OnFieldTextChanged);
        reports_.Watch(*field);
        InsertChild(kAppendChild, field);
    }
}

template <typename Row, uint32_t FieldCount>
LabelledEdits<Row, FieldCount>::~LabelledEdits()
{
    for (Zorbel::Windows::Controls::EditPtr& field : edits) {
        if (!field)
            continue;
        field->committedEvent.DisconnectObject(this);
        field->changedEvent.DisconnectObject(this);
        reports_.Disconnect(*field);
        field.Reset();
    }
    label.Reset();
    OnTextChanged.RemoveAll();
    OnEntered.RemoveAll();
    OnChanged.RemoveAll();
}

template <typename Row, uint32_t FieldCount>
bool LabelledEdits<Row, FieldCount>::OnFieldEntered(Edit& field, TextArg text)
{
    const Zorbel::Windows::WindowPtr hold(this);
    reports_.NoteCommit(field, text);
    OnChanged.Fire(Self());
    OnEntered.Fire(Self(), text);
    return false;
}

template <typename Row, uint32_t FieldCount>
bool LabelledEdits<Row, FieldCount>::OnFieldTextChanged(Edit& field, TextArg text)
{
    if (reports_.PassChange(field, text)) {
        const Zorbel::Windows::WindowPtr hold(this);
        OnTextChanged.Fire(Self(), text);
    }
    return false;
}

} // namespace Detail

// --- CustomEdit, CustomEdit2, CustomEdit3 --------------------------------------------------------

const TypeTag CustomEdit::kTypeTag = {&Div::kTypeTag};
const TypeTag CustomEdit2::kTypeTag = {&Div::kTypeTag};
const TypeTag CustomEdit3::kTypeTag = {&Div::kTypeTag};

CustomEdit::CustomEdit() : LabelledEdits(kEditFlags, Unit::kLines) {}
CustomEdit2::CustomEdit2(uint32_t editFlags) : LabelledEdits(editFlags, Unit::kTextLines) {}
CustomEdit3::CustomEdit3() : LabelledEdits(kEditFlags, Unit::kTextLines) {}

CustomEdit::~CustomEdit() = default;
CustomEdit2::~CustomEdit2() = default;
CustomEdit3::~CustomEdit3() = default;

const TypeTag* CustomEdit::GetTypeId() const { return &kTypeTag; }
const TypeTag* CustomEdit2::GetTypeId() const { return &kTypeTag; }
const TypeTag* CustomEdit3::GetTypeId() const { return &kTypeTag; }
bool CustomEdit::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || Div::IsKindOf(tag); }
bool CustomEdit2::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || Div::IsKindOf(tag); }
bool CustomEdit3::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || Div::IsKindOf(tag); }

template class Detail::LabelledEdits<CustomEdit, 1>;
template class Detail::LabelledEdits<CustomEdit2, 2>;
template class Detail::LabelledEdits<CustomEdit3, 3>;

} // namespace Ostrel::Windows::Controls
