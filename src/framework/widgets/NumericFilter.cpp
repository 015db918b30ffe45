// The integer and decimal filters. The digit steps work on the text as printed, not on the value,
// so that the caret's place value is what changes and every other digit stays as the user sees
// it; a step is followed by a normalisation that clamps and rewrites what is no longer a number.
#include "framework/widgets/NumericFilter.h"

#include "base/String.h"
#include "base/ValueParsing.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Zorbel::Windows::Controls {

namespace {

constexpr uint32_t kUp = 38;
constexpr uint32_t kDown = 40;
constexpr uint32_t kNoLimit = 0xFFFFFFFFu;
constexpr int64_t kTopPower = int64_t(1) << 30;
constexpr int64_t kBottomPower = -(int64_t(1) << 31);

// A number's text in the fixed buffer: at most kNumberTextCapacity - 1 units.
struct NumberText {
    static constexpr uint32_t kMax = kNumberTextCapacity - 1;
    char16_t u[kNumberTextCapacity] = {};
    uint32_t n = 0;

    NumberText() = default;
    explicit NumberText(Qel::ConstString<char16_t> text)
    {
        const uint32_t length = text.Length();
        if (length > kMax)
            return;
        for (uint32_t i = 0; i < length; ++i)
            u[i] = text[i];
        n = length;
    }
    static NumberText Of(const TextLayout& layout)
    {
        NumberText t;
        const uint32_t count = layout.records.Count();
        if (count > kMax)
            return t;
        for (uint32_t i = 0; i < count; ++i)
            t.u[i] = static_cast<char16_t>(layout.GetChar(i));
        t.n = count;
        return t;
    }
    static NumberText Printed(const Qel::String<char>& bytes)
    {
        NumberText t;
        t.n = std::min(bytes.Length(), kMax);
        for (uint32_t i = 0; i < t.n; ++i)
            t.u[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]));
        return t;
    }
    bool Insert(uint32_t i, char16_t c)
    {
        if (n >= kMax || i > n)
            return false;
        std::memmove(u + i + 1, u + i, (n - i) * sizeof(char16_t));
        u[i] = c;
        ++n;
        return true;
    }
    void Erase(uint32_t i)
    {
        if (i >= n)
            return;
        std::memmove(u + i, u + i + 1, (n - i - 1) * sizeof(char16_t));
        --n;
        u[n] = 0;
    }
    bool StartsWith(char16_t c) const { return n > 0 && u[0] == c; }
    int32_t Find(char16_t c) const
    {
        for (uint32_t i = 0; i < n; ++i)
            if (u[i] == c)
                return int32_t(i);
        return -1;
    }
    Qel::ConstString<char16_t> View() const { return Qel::ConstString<char16_t>::Units(u, n); }
    bool operator==(const NumberText& o) const { return n == o.n && std::memcmp(u, o.u, n * sizeof(char16_t)) == 0; }
    // The text as bytes for the number readers: other characters than ASCII end the number.
    uint32_t ToBytes(char* out) const
    {
        for (uint32_t i = 0; i < n; ++i)
            out[i] = u[i] < 0x80 ? static_cast<char>(u[i]) : '\x01';
        out[n] = 0;
        return n;
    }
};

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Sets the layout's text to t unless it already holds exactly that; true when it was set.
bool Write(TextLayout& layout, const NumberText& t)
{
    if (NumberText::Of(layout) == t && layout.records.Count() == t.n)
        return false;
    layout.SetText(t.View());
    return true;
}

NumberText FormatInt(int32_t v)
{
    Qel::String<char> s;
    s.AppendInt(v);
    return NumberText::Printed(s);
}

NumberText FormatDouble(double v)
{
    Qel::String<char> s;
    s.AppendTrimmedDouble(v);
    return NumberText::Printed(s);
}

// Cuts the digits after the point to `decimals` (0 keeps the point itself); true when it cut.
bool CutToDecimals(NumberText& t, uint32_t decimals)
{
    if (decimals == kNoLimit)
        return false;
    const int32_t point = t.Find(u'.');
    if (point < 0 || t.n - uint32_t(point) - 1 <= decimals)
        return false;
    t.n = uint32_t(point) + 1 + decimals;
    t.u[t.n] = 0;
    return true;
}

bool IsValidIntegerText(const NumberText& t)
{
    if (t.n == 0)
        return false;
    uint32_t i = (t.u[0] == u'+' || t.u[0] == u'-') ? 1 : 0;
    uint32_t digits = 0;
    for (; i < t.n; ++i) {
        const char16_t c = t.u[i];
        if (i == 1 && t.u[0] == u'0' && (c == u'x' || c == u'X'))
            continue;
        if (IsDigit(c)) {
            ++digits;
            continue;
        }
        if (c == u'u' || c == u'U')
            return i + 1 == t.n || (i + 2 == t.n && (t.u[i + 1] == u'l' || t.u[i + 1] == u'L'));
        if (c == u'l' || c == u'L')
            return digits > 0 && i + 1 == t.n;
        return false;
    }
    return true;
}

bool IsValidDecimalText(const NumberText& t)
{
    if (t.n == 0)
        return false;
    uint32_t points = 0;
    for (uint32_t i = (t.u[0] == u'+' || t.u[0] == u'-') ? 1 : 0; i < t.n; ++i) {
        if (t.u[i] == u'.') {
            if (++points > 1)
                return false;
        } else if (!IsDigit(t.u[i]))
            return false;
    }
    return true;
}

// --- Digit steps (t the text, c the caret; the digit changed is the one at c - 1) ---------------

// Removes the zeros that follow the sign or start the text after a leading 1 went away; the
// decimal rule keeps one zero before the point.
void DropLeadingZeros(NumberText& t, uint32_t& c, uint32_t at, bool floatRule)
{
    while (t.n > at + 1 && t.u[at] == u'0' && (!floatRule || t.u[at + 1] == u'0')) {
        t.Erase(at);
        if (c > at)
            --c;
    }
}

bool StepUp(NumberText& t, uint32_t& c, bool floatRule, uint32_t maxLength)
{
    if (t.n == 0 || (!floatRule && t.n == 1 && t.u[0] == u'-')) {
        t = NumberText(u"0");
        c = 1;
        return true;
    }
    if (c > t.n)
        return false;
    if (t.u[0] != u'-') {
        int32_t pos = int32_t(c) - 1;
        // Where the carry ends, found before anything changes (a new digit may not fit).
        int32_t stop = pos;
        while (stop >= 0 && (t.u[stop] == u'9' || (floatRule && t.u[stop] == u'.')))
            --stop;
        const bool absorbed = stop >= 0 && t.u[stop] >= u'0' && t.u[stop] <= u'8';
        if (!absorbed && (t.n >= std::min(maxLength, NumberText::kMax)))
            return false;
        for (; pos > stop; --pos)
            if (t.u[pos] == u'9')
                t.u[pos] = u'0';
        if (absorbed) {
            ++t.u[stop];
            return true;
        }
        t.Insert(uint32_t(stop + 1), u'1');
        ++c;
        return true;
    }
    // Negative: the magnitude goes down.
    if (c <= 1) {
        t.Erase(0);
        if (c == 1)
            c = 0;
        return true;
    }
    if (!floatRule && t.n == 2 && t.u[1] == u'1') {
        t = NumberText(u"0");
        c = std::min<uint32_t>(c, 1);
        return true;
    }
    for (int32_t pos = int32_t(c) - 1; pos >= 1; --pos) {
        const char16_t d = t.u[pos];
        if (d >= u'2' && d <= u'9') {
            --t.u[pos];
            return true;
        }
        if (d == u'0') {
            if (pos == 1) {
                t.u[pos] = u'1';
                t.Erase(0);
                --c;
                return true;
            }
            t.u[pos] = u'9';
            continue;
        }
        if (d == u'1') {
            if (pos > 1) {
                t.u[pos] = u'0';
                return true;
            }
            t.Erase(1);
            --c;
            DropLeadingZeros(t, c, 1, floatRule);
            // A minus sign before nothing but zeros goes (a negative decimal such as -0.5 keeps
            // its sign: the value is still below zero).
            bool zero = true;
            for (uint32_t i = 1; i < t.n; ++i)
                zero = zero && (t.u[i] == u'0' || t.u[i] == u'.');
            if (t.n >= 2 && t.u[1] == u'0' && zero) {
                t.Erase(0);
                if (c > 0)
                    --c;
            }
            return true;
        }
        // Other characters (the point) are passed over.
    }
    return true;
}

bool StepDown(NumberText& t, uint32_t& c, bool floatRule, uint32_t maxLength)
{
    if (t.n == 0) {
        t = NumberText(u"0");
        c = 1;
        return true;
    }
    if (c > t.n)
        return false;
    const uint32_t room = std::min(maxLength, NumberText::kMax);
    if (t.u[0] != u'-') {
        if (c == 0) {
            if (t.n >= room)
                return false;
            if (t.u[0] == u'0') {
                t.u[0] = u'1';
                t.Insert(0, u'-');
                c += 2;
            } else {
                t.Insert(0, u'-');
                c += 1;
            }
            return true;
        }
        if (!floatRule && t.n == 1 && t.u[0] == u'1') {
            t.u[0] = u'0';
            return true;
        }
        for (int32_t pos = int32_t(c) - 1; pos >= 0; --pos) {
            const char16_t d = t.u[pos];
            if (d >= u'2' && d <= u'9') {
                --t.u[pos];
                return true;
            }
            if (d == u'0') {
                if (pos == 0) {
                    if (t.n >= room)
                        return false;
                    t.u[0] = u'1';
                    t.Insert(0, u'-');
                    ++c;
                    return true;
                }
                t.u[pos] = u'9';
                continue;
            }
            if (d == u'1') {
                if (pos > 0) {
                    t.u[pos] = u'0';
                    return true;
                }
                t.Erase(0);
                --c;
                DropLeadingZeros(t, c, 0, floatRule);
                return true;
            }
        }
        return true;
    }
    // Negative: the magnitude goes up.
    if (c == 0)
        return false;
    int32_t stop = int32_t(c) - 1;
    while (stop >= 1 && (t.u[stop] == u'9' || (floatRule && t.u[stop] == u'.')))
        --stop;
    const bool absorbed = stop >= 1 && t.u[stop] >= u'0' && t.u[stop] <= u'8';
    if (!absorbed && t.n >= room)
        return false;
    for (int32_t pos = int32_t(c) - 1; pos > stop; --pos)
        if (t.u[pos] == u'9')
            t.u[pos] = u'0';
    if (absorbed) {
        ++t.u[stop];
        return true;
    }
    t.Insert(uint32_t(std::max(stop, 0) + 1), u'1');
    ++c;
    return true;
}

int64_t PowerAtOrAbove(int64_t magnitude, int64_t top)
{
    int64_t p = 1;
    while (p < magnitude && p < top)
        p <<= 1;
    return p;
}

} // namespace

// --- IntegerFilter ------------------------------------------------------------------------------------

bool IntegerFilter::Parse(Qel::ConstString<char16_t> text, int32_t& v, bool& clamped) const
{
    const NumberText t(text);
    v = defaultValue;
    clamped = false;
    if (t.n > 0) {
        char bytes[kNumberTextCapacity];
        const uint32_t n = t.ToBytes(bytes);
        // A leading '+' is part of a valid text; the value is what follows it.
        const uint32_t skip = bytes[0] == '+' ? 1 : 0;
        const Qel::ConstString<char> digits = Qel::ConstString<char>::Units(bytes + skip, n - skip);
        // The integer reader stops at the first letter, so a pasted "nan", "inf" or "1e400" would
        // quietly become 0 or 1. Read as a decimal number instead, NaN is no number at all, and
        // an infinity is the bound it passes.
        const double named = Qel::ToDouble(Qel::ConstString<char>::Units(bytes, n));
        if (std::isnan(named))
            return false;
        if (std::isinf(named)) {
            v = named > 0 ? INT32_MAX : INT32_MIN;
            clamped = true;
        } else {
            Qel::ToIntSaturating(digits, v, clamped);
        }
    }
    if (v < minValue) {
        v = minValue;
        clamped = true;
    } else if (v > maxValue) {
        v = maxValue;
        clamped = true;
    }
    return true;
}

bool IntegerFilter::Accepts(Qel::ConstString<char16_t> text) const
{
    int32_t v = 0;
    bool clamped = false;
    return Parse(text, v, clamped);
}

bool IntegerFilter::Apply(TextLayout& layout, uint32_t& caret, Qel::ConstString<char16_t> text, bool keepCaret)
{
    const NumberText given(text);
    bool clamped = false;
    int32_t v = 0;
    if (!Parse(given.View(), v, clamped)) {
        // Refused: the value stays, and so does the text unless it is already in the layout,
        // where it gives way to the value held.
        if (!keepCaret) {
            caret = layout.records.Count();
            return false;
        }
        const NumberText held = FormatInt(value);
        const bool changed = Write(layout, held);
        caret = std::min(caret, held.n);
        return changed;
    }
    value = v;
    // A hexadecimal mark passes the text test but the reader stops at it, so such a text is
    // rewritten to the number actually read.
    const bool stays = !clamped && IsValidIntegerText(given) && given.Find(u'x') < 0 && given.Find(u'X') < 0;
    const NumberText out = stays ? given : FormatInt(value);
    if (!keepCaret) {
        layout.SetText(out.View());
        caret = out.n;
        return true;
    }
    const bool changed = Write(layout, out);
    caret = std::min(caret, out.n);
    return changed;
}

void IntegerFilter::SetValue(TextLayout& layout, uint32_t& caret, int32_t v)
{
    value = std::clamp(v, minValue, std::max(minValue, maxValue));
    const NumberText t = FormatInt(value);
    layout.SetText(t.View());
    caret = t.n;
}

void IntegerFilter::SetText(TextLayout& layout, uint32_t& caret, Qel::ConstString<char16_t> text)
{
    Apply(layout, caret, text, false);
}

bool IntegerFilter::Normalize(TextLayout& layout, uint32_t& caret)
{
    const NumberText current = NumberText::Of(layout);
    return Apply(layout, caret, current.View(), true);
}

bool IntegerFilter::StepPowerOrDouble(TextLayout& layout, uint32_t& caret, bool up)
{
    const int64_t v = value;
    int64_t r;
    if (isPow2) {
        int64_t p;
        if (v > 0)
            p = PowerAtOrAbove(v, kTopPower);
        else if (v < 0)
            p = -PowerAtOrAbove(-v, -kBottomPower);
        else
            p = up ? 1 : -1;
        if (v != 0) {
            if (up)
                p = p > 0 ? std::min(p * 2, kTopPower) : (p == -1 ? 0 : p / 2);
            else
                p = p > 0 ? p / 2 : (p > kBottomPower ? p * 2 : p);
        }
        r = p;
    } else {
        r = up ? v * 2 : v / 2;
        r = std::clamp<int64_t>(r, INT32_MIN, INT32_MAX);
    }
    r = std::clamp<int64_t>(r, minValue, std::max(minValue, maxValue));
    if (r == v)
        return false;
    value = int32_t(r);
    const NumberText t = FormatInt(value);
    layout.SetText(t.View());
    caret = std::min(caret, t.n);
    return true;
}

bool IntegerFilter::OnKey(TextLayout& layout, uint32_t& caret, uint32_t key)
{
    const NumberText before = NumberText::Of(layout);
    NumberText t = before;
    uint32_t c = caret;
    switch (key) {
    case kUp:
    case kDown: {
        const bool up = key == kUp;
        if (up ? value >= maxValue : value <= minValue)
            return false;
        if (isPow2 || isDoubling)
            return StepPowerOrDouble(layout, caret, up);
        if (!(up ? StepUp(t, c, false, NumberText::kMax) : StepDown(t, c, false, NumberText::kMax)))
            return false;
        break;
    }
    case u'+':
        if (value >= 0 || !t.StartsWith(u'-'))
            return false;
        t.Erase(0);
        c = c > 0 ? c - 1 : 0;
        break;
    case u'-':
        // A text of zero with a sign ("-", "-0") gets a second one, which normalising rewrites.
        if (minValue >= 0 || value < 0 || !t.Insert(0, u'-'))
            return false;
        ++c;
        break;
    default:
        if (key > 0xFFFF || !IsDigit(char16_t(key)) || (t.StartsWith(u'-') && c == 0) || c > t.n ||
            !t.Insert(c, char16_t(key)))
            return false;
        ++c;
        break;
    }
    Write(layout, t);
    caret = c;
    Normalize(layout, caret);
    return !(NumberText::Of(layout) == before);
}

bool IntegerFilter::SetPowerOfTwo(TextLayout& layout, uint32_t& caret, bool on)
{
    isPow2 = on ? 1 : 0;
    if (!on)
        return false;
    const int64_t v = value;
    int64_t p = v;
    if (v >= 2)
        p = PowerAtOrAbove(v, kTopPower);
    else if (v <= -2)
        p = -PowerAtOrAbove(-v, -kBottomPower);
    p = std::clamp<int64_t>(p, minValue, std::max(minValue, maxValue));
    if (p == v)
        return false;
    SetValue(layout, caret, int32_t(p));
    return true;
}

// --- FloatFilter ----------------------------------------------------------------------------------------

bool FloatFilter::CanHold(double v)
{
    if (!std::isfinite(v))
        return false;
    Qel::String<char> s;
    s.AppendTrimmedDouble(v);
    return s.Length() <= NumberText::kMax;
}

double FloatFilter::Parse(Qel::ConstString<char16_t> text, bool& clamped) const
{
    const NumberText t(text);
    double v = defaultValue;
    clamped = false;
    if (t.n > 0) {
        char bytes[kNumberTextCapacity];
        const uint32_t n = t.ToBytes(bytes);
        v = Qel::ToDouble(Qel::ConstString<char>::Units(bytes, n));
    }
    if (IsSet(minValue)) {
        if (v < minValue) {
            v = minValue;
            clamped = true;
        } else if (IsSet(maxValue) && v > maxValue) {
            v = maxValue;
            clamped = true;
        }
    }
    return v;
}

FloatFilter::Reading FloatFilter::Read(Qel::ConstString<char16_t> text, bool normalizing) const
{
    const NumberText given(text);
    bool clamped = false;
    Reading r;
    r.value = Parse(given.View(), clamped);
    // A valid decimal text has at most 63 digits, so a text that stays is always finite.
    r.stays = !clamped && std::isfinite(r.value) && IsValidDecimalText(given) && (!normalizing || given.n <= maxLength);
    // Anything else is shown as the printed value, which must be a number that fits.
    r.accepted = r.stays || CanHold(r.value);
    return r;
}

bool FloatFilter::Accepts(Qel::ConstString<char16_t> text) const { return Read(text, true).accepted; }

bool FloatFilter::Apply(TextLayout& layout, uint32_t& caret, Qel::ConstString<char16_t> text, bool normalizing)
{
    const NumberText given(text);
    const Reading r = Read(given.View(), normalizing);
    if (!r.accepted) {
        // Refused: the value stays, and so does the text unless it is already in the layout,
        // where it gives way to the value held.
        if (!normalizing) {
            caret = layout.records.Count();
            return false;
        }
        const NumberText held = FormatDouble(value);
        const bool changed = Write(layout, held);
        caret = std::min(caret, held.n);
        return changed;
    }
    value = r.value;
    NumberText out = r.stays ? given : FormatDouble(value);
    if (!normalizing) {
        CutToDecimals(out, decimals);
        layout.SetText(out.View());
        caret = out.n;
        return true;
    }
    const bool changed = Write(layout, out);
    caret = std::min(caret, out.n);
    return changed;
}

void FloatFilter::SetValue(TextLayout& layout, uint32_t& caret, double v)
{
    if (IsSet(minValue)) {
        if (v < minValue)
            v = minValue;
        else if (IsSet(maxValue) && v > maxValue)
            v = maxValue;
    }
    // NaN, and an infinity or a huge number that no bound clamps, cannot be shown: refused.
    if (!CanHold(v)) {
        caret = layout.records.Count();
        return;
    }
    value = v;
    NumberText t = FormatDouble(v);
    CutToDecimals(t, decimals);
    layout.SetText(t.View());
    caret = t.n;
}

void FloatFilter::SetText(TextLayout& layout, uint32_t& caret, Qel::ConstString<char16_t> text)
{
    Apply(layout, caret, text, false);
}

bool FloatFilter::Normalize(TextLayout& layout, uint32_t& caret)
{
    const NumberText current = NumberText::Of(layout);
    return Apply(layout, caret, current.View(), true);
}

bool FloatFilter::OnKey(TextLayout& layout, uint32_t& caret, uint32_t key)
{
    const NumberText before = NumberText::Of(layout);
    NumberText t = before;
    uint32_t c = caret;
    switch (key) {
    case kUp:
    case kDown: {
        const bool up = key == kUp;
        if (up ? (IsSet(maxValue) && value >= maxValue) : (IsSet(minValue) && value <= minValue))
            return false;
        if (!isDoubling) {
            if (!(up ? StepUp(t, c, true, maxLength) : StepDown(t, c, true, maxLength)))
                return false;
            break;
        }
        double r = up ? (value == 0.0 ? 1.0 : value * 2.0) : value * 0.5;
        if (up && IsSet(maxValue))
            r = std::min(r, maxValue);
        if (!up && IsSet(minValue))
            r = std::max(r, minValue);
        if (r == value || !CanHold(r))
            return false;
        value = r;
        NumberText shown = FormatDouble(r);
        if (CutToDecimals(shown, decimals)) {
            // The value follows the digits shown, so that the next step starts from them.
            char bytes[kNumberTextCapacity];
            const uint32_t n = shown.ToBytes(bytes);
            value = Qel::ToDouble(Qel::ConstString<char>::Units(bytes, n));
        }
        layout.SetText(shown.View());
        caret = std::min(caret, shown.n);
        return true;
    }
    case u'+':
        if (!t.StartsWith(u'-'))
            return false;
        t.Erase(0);
        c = c > 0 ? c - 1 : 0;
        break;
    case u'-':
        if ((IsSet(minValue) && minValue >= 0.0) || t.StartsWith(u'-') || !t.Insert(0, u'-'))
            return false;
        ++c;
        break;
    case u'.': {
        if ((t.StartsWith(u'-') && c == 0) || c > t.n)
            return false;
        const int32_t point = t.Find(u'.');
        if (point >= 0) {
            if (uint32_t(point) == c)
                return false;
            t.Erase(uint32_t(point));
            const uint32_t at = uint32_t(point) < c ? c - 1 : c;
            t.Insert(at, u'.');
            c = at + 1;
        } else {
            if (t.n >= maxLength || !t.Insert(c, u'.'))
                return false;
            ++c;
        }
        break;
    }
    default:
        if (key > 0xFFFF || !IsDigit(char16_t(key)) || t.n >= maxLength || (t.StartsWith(u'-') && c == 0) ||
            c > t.n || !t.Insert(c, char16_t(key)))
            return false;
        ++c;
        break;
    }
    Write(layout, t);
    caret = c;
    Normalize(layout, caret);
    return !(NumberText::Of(layout) == before);
}

} // namespace Zorbel::Windows::Controls
