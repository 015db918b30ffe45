#pragma once
// Borrowed text: a pointer and a 32-bit length word whose bit 31 says that a zero unit follows
// the last unit (literals and views of owned strings), so the text can be handed to C functions
// without a copy. Units are char (UTF-8 and other byte text) or char16_t (UTF-16).
// All comparisons are exact, unit by unit, without locale.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/Memory.h"

namespace Qel {

// Bit 31 of a length word: a zero unit follows the text.
inline constexpr uint32_t kZeroTerminatedFlag = 0x80000000u;
inline constexpr uint32_t kLengthMask = 0x7FFFFFFFu;
// A length meaning "up to the end of the text" (slices and ranges).
inline constexpr uint32_t kToEnd = 0xFFFFFFFFu;

// A sub-range {offset, length} of a text; length kToEnd runs to the end.
struct StringRange {
    uint32_t offset = 0;
    uint32_t length = kToEnd;
};

// Which byte-order mark SkipByteOrderMark stepped over.
enum class ByteOrderMark { None, Utf8, Utf16LittleEndian, Utf16BigEndian };

template <typename T>
struct ConstString {
    const T* text = nullptr;
    uint32_t lengthWord = 0;

    constexpr ConstString() = default;
    constexpr ConstString(const T* units, uint32_t word) : text(units), lengthWord(word) {}
    // A zero-terminated text (a literal, or any C string); null is the empty text.
    constexpr ConstString(const T* zeroTerminated)
        : text(zeroTerminated),
          lengthWord(zeroTerminated ? CountUnits(zeroTerminated) | kZeroTerminatedFlag : 0)
    {
    }
    // A view of length units that carries no terminator mark.
    static constexpr ConstString Units(const T* units, uint32_t length)
    {
        return ConstString(units, length & kLengthMask);
    }
    static constexpr ConstString From(std::basic_string_view<T> view)
    {
        return Units(view.data(), uint32_t(view.size() > kLengthMask ? kLengthMask : view.size()));
    }

    constexpr uint32_t Length() const { return text ? (lengthWord & kLengthMask) : 0; }
    constexpr bool IsZeroTerminated() const { return text && (lengthWord & kZeroTerminatedFlag); }
    constexpr bool IsEmpty() const { return Length() == 0; }
    constexpr const T* Text() const { return text; }
    constexpr const T* begin() const { return text; }
    constexpr const T* end() const { return text ? text + Length() : text; }
    constexpr T operator[](uint32_t i) const { return text[i]; }
    constexpr std::basic_string_view<T> View() const
    {
        return text ? std::basic_string_view<T>(text, Length()) : std::basic_string_view<T>();
    }

    // View of source from offset; length kToEnd (or anything running past the end) is cut at
    // the end. Bit 31 stays only when the source had it and the slice reaches its end. An offset
    // past the end gives an empty view.
    static constexpr ConstString Slice(ConstString source, uint32_t offset, uint32_t length = kToEnd)
    {
        const uint32_t total = source.Length();
        if (offset > total)
            return ConstString();
        const uint64_t wanted = length == kToEnd ? uint64_t(total) - offset : uint64_t(length);
        const bool toEnd = uint64_t(offset) + wanted >= total;
        const uint32_t n = toEnd ? total - offset : uint32_t(wanted);
        uint32_t word = n;
        if (toEnd && source.IsZeroTerminated())
            word |= kZeroTerminatedFlag;
        return ConstString(source.text + offset, word);
    }

    // Exact comparison with a zero-terminated text; both empty (null, length 0 or first unit 0)
    // are equal.
    constexpr bool Equals(const T* zeroTerminated) const
    {
        return Equals(ConstString(zeroTerminated));
    }
    constexpr bool Equals(ConstString other) const
    {
        const uint32_t n = EffectiveLength(), m = other.EffectiveLength();
        if (n != m)
            return false;
        for (uint32_t i = 0; i < n; ++i)
            if (text[i] != other.text[i])
                return false;
        return true;
    }
    // Compares this text with the range of other. A range that starts past the end of other, or
    // runs past it, is the empty range, which equals only an empty text.
    constexpr bool EqualsRange(ConstString other, StringRange range) const
    {
        return Equals(RangeOf(other, range));
    }
    // The part of text that a range names, following the rules of EqualsRange.
    static constexpr ConstString RangeOf(ConstString text, StringRange range)
    {
        const uint32_t total = text.Length();
        if (range.offset > total)
            return ConstString();
        if (range.length == kToEnd)
            return Units(text.text + range.offset, total - range.offset);
        if (uint64_t(range.offset) + range.length > total)
            return ConstString();
        return Units(text.text + range.offset, range.length);
    }

    // Narrows the view past a leading UTF-8 or UTF-16 byte-order mark and tells which one it
    // was; the narrowed view carries no terminator mark. Byte text only.
    ByteOrderMark SkipByteOrderMark()
        requires std::is_same_v<T, char>
    {
        const uint32_t n = Length();
        if (n < 2)
            return ByteOrderMark::None;
        const auto* b = reinterpret_cast<const unsigned char*>(text);
        uint32_t skip = 0;
        ByteOrderMark mark = ByteOrderMark::None;
        if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
            skip = 3;
            mark = ByteOrderMark::Utf8;
        } else if (b[0] == 0xFF && b[1] == 0xFE) {
            skip = 2;
            mark = ByteOrderMark::Utf16LittleEndian;
        } else if (b[0] == 0xFE && b[1] == 0xFF) {
            skip = 2;
            mark = ByteOrderMark::Utf16BigEndian;
        }
        if (skip == 0)
            return mark;
        text += skip;
        lengthWord = n - skip;
        return mark;
    }

    friend constexpr bool operator==(ConstString a, ConstString b) { return a.Equals(b); }

private:
    static constexpr uint32_t CountUnits(const T* s)
    {
        uint64_t n = std::char_traits<T>::length(s);
        return uint32_t(n > kLengthMask ? kLengthMask : n);
    }
    // Length for the equality tests: a text whose first unit is 0 counts as empty.
    constexpr uint32_t EffectiveLength() const
    {
        const uint32_t n = Length();
        return (n && text[0] == T(0)) ? 0 : n;
    }
};

// A zero-terminated form of a view for one call into a C-style function: the view's own text
// when bit 31 says a zero follows, otherwise a temporary copy, released with this object.
// Get() is null only when the copy could not be allocated.
template <typename T>
class ZeroTerminated {
public:
    explicit ZeroTerminated(ConstString<T> source)
    {
        if (source.IsZeroTerminated()) {
            text_ = source.text;
            return;
        }
        const uint32_t n = source.Length();
        if (n == 0)
            return;
        const size_t bytes = CheckedBytes(uint64_t(n) + 1, sizeof(T));
        copy_ = bytes ? static_cast<T*>(MemAlloc(bytes)) : nullptr;
        if (!copy_)
            return;
        for (uint32_t i = 0; i < n; ++i)
            copy_[i] = source.text[i];
        copy_[n] = T(0);
        text_ = copy_;
    }
    ~ZeroTerminated() { MemFree(copy_); }
    ZeroTerminated(const ZeroTerminated&) = delete;
    ZeroTerminated& operator=(const ZeroTerminated&) = delete;

    const T* Get() const { return text_; }

private:
    static constexpr T kEmpty[1] = {T(0)};
    const T* text_ = kEmpty;
    T* copy_ = nullptr;
};

} // namespace Qel
