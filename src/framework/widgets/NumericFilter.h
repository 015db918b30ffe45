#pragma once
// The two number filters of a numeric text field: the integer and the decimal one. A filter keeps
// the number beside the field's text, clamps it to optional bounds, decides which typed characters
// are allowed, rewrites a text that is not a clean number, and gives Up and Down their meaning:
// step the decimal digit just left of the caret (the caret picks the place value), double and
// halve, or, for integers, move between powers of two. Both work on the field's TextLayout and
// caret; the caret is updated in place. Numbers are read and printed without the process locale.
// Only finite numbers are held: a text or value that names NaN, or an infinity or a number too
// long to print that no bound clamps, is refused and the previous value and text stay.
// Main thread only.
#include "base/ConstString.h"
#include "framework/app/TextLayout.h"

#include <bit>
#include <cstdint>

namespace Zorbel::Windows::Controls {

// Texts are worked on in a buffer of this many units: a longer text reads as empty, and a
// printed number never exceeds kNumberTextCapacity - 1 characters.
inline constexpr uint32_t kNumberTextCapacity = 64;

class IntegerFilter {
public:
    uint8_t isPow2 = 0;
    uint8_t isDoubling = 0;
    int32_t value = 0;
    int32_t defaultValue = 0;
    int32_t minValue = INT32_MIN;
    int32_t maxValue = INT32_MAX;

    // value := v clamped; the text becomes its decimal form and the caret goes to its end.
    void SetValue(TextLayout& layout, uint32_t& caret, int32_t v);
    // Reads text (empty: the default); a valid text whose value needed no clamping stays as
    // given, anything else is replaced by the value's decimal form. Caret at the end.
    void SetText(TextLayout& layout, uint32_t& caret, Qel::ConstString<char16_t> text);
    // SetText with the layout's own text; the caret is only clamped. True when the text changed.
    bool Normalize(TextLayout& layout, uint32_t& caret);
    // A typed character (32 and above) or Up (38) / Down (40); true when the text changed.
    bool OnKey(TextLayout& layout, uint32_t& caret, uint32_t key);
    // Switches power-of-two mode; when on, moves the value to its power of two. True when the
    // value changed.
    bool SetPowerOfTwo(TextLayout& layout, uint32_t& caret, bool on);
    // Whether SetText or Normalize would take this text: false for a text naming NaN ("nan").
    bool Accepts(Qel::ConstString<char16_t> text) const;

private:
    bool StepPowerOrDouble(TextLayout& layout, uint32_t& caret, bool up);
    // Parses a text; clamped says whether the bounds or the 32-bit range changed the number.
    // False, for a text naming NaN, when there is no number to take.
    bool Parse(Qel::ConstString<char16_t> text, int32_t& v, bool& clamped) const;
    bool Apply(TextLayout& layout, uint32_t& caret, Qel::ConstString<char16_t> text, bool keepCaret);
};

class FloatFilter {
public:
    // The unset bound: an exponent field of 0x7FE or more marks a bound as unset.
    static constexpr uint64_t kUnsetBits = 0x7FE0000000000000ull;
    static double Unset() { return std::bit_cast<double>(kUnsetBits); }
    static bool IsSet(double bound) { return ((std::bit_cast<uint64_t>(bound) >> 52) & 0x7FF) < 0x7FE; }

    uint8_t isDoubling = 0;
    double value = 0.0;
    double defaultValue = 0.0;
    double minValue = Unset();
    double maxValue = Unset();
    uint32_t maxLength = 32;
    uint32_t decimals = 0xFFFFFFFFu;

    // value := v (clamped when the bounds are set); the text is its printed form cut to
    // `decimals`, while the value keeps every digit. Caret at the end.
    void SetValue(TextLayout& layout, uint32_t& caret, double v);
    void SetText(TextLayout& layout, uint32_t& caret, Qel::ConstString<char16_t> text);
    bool Normalize(TextLayout& layout, uint32_t& caret);
    bool OnKey(TextLayout& layout, uint32_t& caret, uint32_t key);
    // Whether Normalize would take this text: false when it reads, after clamping, as NaN, an
    // infinity or a number whose printed form does not fit the text buffer.
    bool Accepts(Qel::ConstString<char16_t> text) const;
    // Whether a value can be held: finite, and printed in at most kNumberTextCapacity - 1
    // characters (about 1e61 in magnitude).
    static bool CanHold(double v);

private:
    struct Reading {
        double value = 0.0;
        bool stays = false;   // the text stays as given
        bool accepted = true; // false: refused, the previous value and text stay
    };
    double Parse(Qel::ConstString<char16_t> text, bool& clamped) const;
    Reading Read(Qel::ConstString<char16_t> text, bool normalizing) const;
    bool Apply(TextLayout& layout, uint32_t& caret, Qel::ConstString<char16_t> text, bool normalizing);
};

} // namespace Zorbel::Windows::Controls
