#include "windows/shell/controls/CustomEditN.h"

#include "framework/widgets/EditField.h"
#include "framework/widgets/Mark.h"
#include "windows/shell/controls/RowParts.h"

#include <cmath>

namespace Ostrel::Windows::Controls {

using Zorbel::Windows::TypeTag;
using Zorbel::Windows::Controls::Check;
using Zorbel::Windows::Controls::Div;
using Zorbel::Windows::Controls::Edit;
using Zorbel::Windows::Controls::EditField;
using Zorbel::Windows::Controls::EditPtr;
using Zorbel::Windows::Controls::Separator;
using Label = Zorbel::Windows::Controls::Text;
namespace Unit = Zorbel::Windows::Unit;
namespace Style = Zorbel::Windows::Style;

namespace {

// The separator's constructor orientation for a vertical line (0 is a horizontal one).
constexpr uint32_t kVerticalLine = 1;

// A double as an integer filter's value: truncated toward zero, the nearest end beyond the
// 32-bit range, 0 for a NaN (a default has no previous value to keep).
int32_t TruncateToInt(double v)
{
    const double t = std::trunc(v);
    if (std::isnan(t))
        return 0;
    if (t >= 2147483647.0)
        return INT32_MAX;
    if (t <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(t);
}

bool IsInteger(const EditField& f) { return (f.GetEdit()->GetFlags() & Edit::kInteger) != 0; }
bool IsFloat(const EditField& f) { return !IsInteger(f) && (f.GetEdit()->GetFlags() & Edit::kFloat) != 0; }

} // namespace

const TypeTag CustomEditN::kTypeTag = {&Div::kTypeTag};

CustomEditN::CustomEditN(uint32_t fieldCount, uint32_t flags, uint32_t editFlags) : Div(0u), layoutFlags(flags)
{
    BeginRow(*this);
    if (layoutFlags & kEnableCheck) {
        check = Qel::MakeCounted<Check>();
        if (check) {
            check->changeEvent.Connect(this, &CustomEditN::OnCheckToggled);
            InsertChild(kAppendChild, check);
        }
    }
    if (layoutFlags & kLabel) {
        label = Qel::MakeCounted<Label>();
        if (label)
            InsertChild(kAppendChild, label);
    }
    if (layoutFlags & (kEnableCheck | kLabel))
        AppendGap(*this, Unit::kTextLines);

    const bool joined = (layoutFlags & kJoined) != 0;
    fields.Reserve(fieldCount);
    for (uint32_t i = 0; i < fieldCount; ++i) {
        EditPtr field = Qel::MakeCounted<Edit>(editFlags);
        if (!field)
            continue;
        field->committedEvent.Connect(this, &CustomEditN::OnFieldEntered);
        field->changedEvent.Connect(this, &CustomEditN::OnFieldTextChanged);
        reports_.Watch(*field);
        if (joined)
            field->SetLookFlags(field->GetLookFlags() & ~(Div::kBackground | Div::kFrame));
        InsertChild(kAppendChild, field);
        fields.PushBack(field);
        if (joined && i + 1 < fieldCount) {
            const Qel::IntrusivePtr<Separator> line = Qel::MakeCounted<Separator>(kVerticalLine);
            if (line) {
                line->SetSizeSpec(1, {Unit::kTextLines, 1.0f});
                InsertChild(kAppendChild, line);
            }
        }
    }
    if (joined) {
        SetStyleBits(Style::kDrawsItself, true);
        SetLookFlags(GetLookFlags() | Div::kBackground);
        SetBackgroundKind(kJoinedBackgroundKind);
        SetBackgroundColour(kJoinedBackground);
        SetSpacing(0, 0.0f);
        SetSpacing(1, 0.0f);
    }
}

CustomEditN::~CustomEditN()
{
    // Fields and the check may outlive the row in a page's hands: none may call back into it.
    for (uint32_t i = 0; i < fields.Count(); ++i) {
        if (Edit* field = fields[i].Get()) {
            field->committedEvent.DisconnectObject(this);
            field->changedEvent.DisconnectObject(this);
            reports_.Disconnect(*field);
        }
    }
    if (check)
        check->changeEvent.DisconnectObject(this);
    fields.RemoveAll();
    label.Reset();
    check.Reset();
    OnTextChanged.RemoveAll();
    OnEntered.RemoveAll();
    OnCheckChanged.RemoveAll();
    OnChanged.RemoveAll();
}

const TypeTag* CustomEditN::GetTypeId() const { return &kTypeTag; }
bool CustomEditN::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || Div::IsKindOf(tag); }

// --- Events ----------------------------------------------------------------------------------------

bool CustomEditN::OnCheckToggled(Check&, bool checked)
{
    const Zorbel::Windows::WindowPtr hold(this);
    OnChanged.Fire(*this);
    OnCheckChanged.Fire(*this, checked);
    return true;
}

bool CustomEditN::OnFieldEntered(Edit& field, TextArg text)
{
    const Zorbel::Windows::WindowPtr hold(this);
    reports_.NoteCommit(field, text);
    OnChanged.Fire(*this);
    OnEntered.Fire(*this, text);
    return false;
}

bool CustomEditN::OnFieldTextChanged(Edit& field, TextArg text)
{
    if (reports_.PassChange(field, text)) {
        const Zorbel::Windows::WindowPtr hold(this);
        OnTextChanged.Fire(*this, text);
    }
    return false;
}

// --- Values ----------------------------------------------------------------------------------------

EditField* CustomEditN::FieldAt(uint32_t i) const
{
    if (i >= fields.Count() || !fields[i])
        return nullptr;
    return fields[i]->GetField();
}

double CustomEditN::GetValue(uint32_t i) const
{
    const EditField* f = FieldAt(i);
    return f ? f->floatFilter.value : 0.0;
}

void CustomEditN::GetValues3(double out[3]) const
{
    for (uint32_t k = 0; k < 3; ++k)
        out[k] = GetValue(k);
}

void CustomEditN::GetValues2(double out[2]) const
{
    for (uint32_t k = 0; k < 2; ++k)
        out[k] = GetValue(k);
}

void CustomEditN::SetValues3(const double& a, const double& b, const double& c)
{
    const double v[3] = {a, b, c};
    for (uint32_t k = 0; k < 3; ++k)
        if (EditField* f = FieldAt(k))
            f->SetDoubleValue(v[k]);
}

void CustomEditN::SetInts(const uint32_t v[2])
{
    for (uint32_t k = 0; k < 2; ++k)
        if (EditField* f = FieldAt(k))
            f->SetIntValue(static_cast<int32_t>(v[k]));
}

void CustomEditN::SetDefaultValue(uint32_t i, const double& v)
{
    EditField* f = FieldAt(i);
    if (!f)
        return;
    if (IsInteger(*f))
        f->integerFilter.defaultValue = TruncateToInt(v);
    else if (IsFloat(*f))
        f->floatFilter.defaultValue = v;
}

void CustomEditN::SetDefaultValues3(const double& a, const double& b, const double& c)
{
    SetDefaultValue(0, a);
    SetDefaultValue(1, b);
    SetDefaultValue(2, c);
}

void CustomEditN::SetDefaultInts(const uint32_t& a, const uint32_t& b)
{
    const uint32_t v[2] = {a, b};
    for (uint32_t k = 0; k < 2; ++k) {
        EditField* f = FieldAt(k);
        if (!f)
            continue;
        if (IsInteger(*f))
            f->integerFilter.defaultValue = static_cast<int32_t>(v[k]);
        else if (IsFloat(*f))
            f->floatFilter.defaultValue = static_cast<double>(v[k]);
    }
}

void CustomEditN::SetRange(const int32_t& min, const int32_t& max)
{
    for (uint32_t i = 0; i < fields.Count(); ++i) {
        EditField* f = FieldAt(i);
        if (!f)
            continue;
        f->integerFilter.minValue = min;
        f->integerFilter.maxValue = max;
        f->floatFilter.minValue = static_cast<double>(min);
        f->floatFilter.maxValue = static_cast<double>(max);
    }
}

void CustomEditN::SetRange(const double& min, const double& max)
{
    for (uint32_t i = 0; i < fields.Count(); ++i) {
        EditField* f = FieldAt(i);
        if (!f)
            continue;
        f->integerFilter.minValue = TruncateToInt(min);
        f->integerFilter.maxValue = TruncateToInt(max);
        f->floatFilter.minValue = min;
        f->floatFilter.maxValue = max;
    }
}

void CustomEditN::SetDecimals(uint32_t decimals)
{
    for (uint32_t i = 0; i < fields.Count(); ++i)
        if (EditField* f = FieldAt(i))
            f->floatFilter.decimals = decimals;
}

void CustomEditN::SetChangedColour(uint32_t colour)
{
    for (uint32_t i = 0; i < fields.Count(); ++i)
        if (EditField* f = FieldAt(i))
            f->changedColour = colour;
}

bool CustomEditN::IsAnyFieldChanged() const
{
    for (uint32_t i = 0; i < fields.Count(); ++i)
        if (const EditField* f = FieldAt(i); f && f->IsChangedFromDefault())
            return true;
    return false;
}

} // namespace Ostrel::Windows::Controls
