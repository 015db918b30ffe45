#pragma once
// The program's general number row: n number fields side by side (n fixed at construction),
// optionally after an enable check and a label, optionally drawn as one joined box divided by
// separators (the timeline's property rows). Every field carries a current and a default value
// in its number filter, and the toolkit draws a field whose value differs from its default in
// the field's changed colour, which the pages set. The events follow the labelled edits
// (LabelledControls.h); values, defaults, ranges and decimals set here fire nothing.
//
// Layout flags: kEnableCheck (check, gap), kLabel (label, gap), kJoined (one box: the fields lose
// their own background and frame, a vertical separator stands between two fields, no spacing).
// Main thread only.
//
// Edit.h comes first: its text arguments are the Windows::Text view, which the label class of
// the same name (declared by Text.h, through Check.h) would otherwise hide.
#include "framework/widgets/Edit.h"
#include "framework/widgets/Check.h"
#include "framework/widgets/Text.h"
#include "windows/shell/controls/FieldReports.h"

#include <cstdint>

namespace Ostrel::Windows::Controls {

class CustomEditN : public Zorbel::Windows::Controls::Div {
public:
    static const Zorbel::Windows::TypeTag kTypeTag;
    using TextArg = const Zorbel::Windows::Text&;

    // Layout flags.
    static constexpr uint32_t kEnableCheck = 1;
    static constexpr uint32_t kLabel = 2;
    static constexpr uint32_t kJoined = 4;
    // The joined box's own background (ARGB) and its skin patch kind.
    static constexpr uint32_t kJoinedBackground = 0xE0404040u;
    static constexpr uint32_t kJoinedBackgroundKind = 2;

    CustomEditN(uint32_t fieldCount, uint32_t layoutFlags, uint32_t editFlags);
    ~CustomEditN() override;

    const Zorbel::Windows::TypeTag* GetTypeId() const override;
    bool IsKindOf(const Zorbel::Windows::TypeTag* tag) const override;

    // Enter in a field: OnChanged (row), then OnEntered (row, the field's text). A toggle of
    // the enable check: OnChanged (row), then OnCheckChanged (row, new state).
    Qel::CallbackList<bool(CustomEditN&)> OnChanged;
    Qel::CallbackList<bool(CustomEditN&, bool)> OnCheckChanged;
    Qel::CallbackList<bool(CustomEditN&, TextArg)> OnEntered;
    // A field reported its text changed (in commit mode: Enter after an edit, or Escape).
    Qel::CallbackList<bool(CustomEditN&, TextArg)> OnTextChanged;

    const uint32_t layoutFlags;
    Zorbel::Windows::Controls::CheckPtr check;  // with kEnableCheck only
    Zorbel::Windows::Controls::TextPtr label;   // with kLabel only
    Qel::Array<Zorbel::Windows::Controls::EditPtr> fields;

    // --- Values (a missing field or an index past the last is skipped, or reads as 0.0) ---
    // The floating-point current value of field i (callers ask floating-point fields only).
    double GetValue(uint32_t i) const;
    void GetValues3(double out[3]) const;
    void GetValues2(double out[2]) const;
    // Fields 0 to 2 show a, b, c (integer fields truncate toward zero).
    void SetValues3(const double& a, const double& b, const double& c);
    // Fields 0 and 1 show v[0] and v[1].
    void SetInts(const uint32_t v[2]);
    // The default of field i: an integer field takes v truncated toward zero. What the field
    // shows is untouched; only whether it counts as changed may change.
    void SetDefaultValue(uint32_t i, const double& v);
    void SetDefaultValues3(const double& a, const double& b, const double& c);
    // Defaults of fields 0 and 1 (a floating-point field takes the unsigned value).
    void SetDefaultInts(const uint32_t& a, const uint32_t& b);
    // The bounds of every field's number filter; an integer filter truncates double bounds.
    void SetRange(const int32_t& min, const int32_t& max);
    void SetRange(const double& min, const double& max);
    // The decimals every floating-point field shows from its next value on.
    void SetDecimals(uint32_t decimals);
    // The colour every field draws its text in while its value differs from its default.
    void SetChangedColour(uint32_t colour);
    // Whether some field's value differs from its default (a NaN on either side differs).
    bool IsAnyFieldChanged() const;

    // The inner controls' listeners: the check's is handled here (true), the fields keep their
    // own handling (false).
    bool OnCheckToggled(Zorbel::Windows::Controls::Check& source, bool checked);
    bool OnFieldEntered(Zorbel::Windows::Controls::Edit& field, TextArg text);
    bool OnFieldTextChanged(Zorbel::Windows::Controls::Edit& field, TextArg text);

private:
    Zorbel::Windows::Controls::EditField* FieldAt(uint32_t i) const;

    FieldReports reports_;
};

using CustomEditNPtr = Qel::IntrusivePtr<CustomEditN, Qel::Threading::UnsafePolicy>;

} // namespace Ostrel::Windows::Controls
