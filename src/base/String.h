#pragma once
// Owned text: a buffer that is always zero-terminated once it exists, grown by reallocation to
// exactly the length needed and never shrunk. String<char> holds UTF-8 (or other byte text),
// String<char16_t> holds UTF-16. Nothing throws: an operation that cannot get its memory returns
// null or false and leaves the text as it was.
//
// Numbers are printed independently of the process locale (a decimal comma locale prints the
// same text as "C").
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/ConstString.h"
#include "base/Limits.h"
#include "base/Memory.h"

namespace Qel {

namespace Detail {

// Longest text that "%f" prints for a double: 309 integer digits of DBL_MAX, sign, point and six
// decimals, plus room to spare.
inline constexpr size_t kFixedDoubleBufferChars = 328;

// Prints value as "%f" would in the "C" locale and cuts trailing zeros, keeping one digit after
// the point. Writes at most kFixedDoubleBufferChars bytes and returns the length.
uint32_t PrintTrimmedDouble(double value, char* buffer);
// Digits of a value in decimal ("-" first for negatives); buffer holds at least 12 bytes.
uint32_t PrintInt(int32_t value, char* buffer);
uint32_t PrintUnsigned(uint32_t value, char* buffer);
// vsnprintf in the "C" locale: the printed length (without the terminator), or negative on error.
int VFormatC(char* buffer, size_t capacity, const char* format, va_list args);

} // namespace Detail

template <typename T, typename Alloc = Allocator>
class String {
public:
    using Unit = T;

    String() = default;
    String(const T* zeroTerminated) { Assign(ConstString<T>(zeroTerminated)); }
    String(ConstString<T> source) { Assign(source); }
    // Widens each byte to one unit (ASCII text only).
    explicit String(ConstString<char> bytes)
        requires(!std::is_same_v<T, char>)
    {
        AssignWidened(bytes);
    }
    String(const String& other) { Assign(other.AsConstString()); }
    String(String&& other) noexcept { Swap(other); }
    ~String() { Alloc::Free(data_); }

    // Copying assignment cannot report failure; use Assign where that matters.
    String& operator=(const String& other)
    {
        if (this != &other)
            Assign(other.AsConstString());
        return *this;
    }
    String& operator=(String&& other) noexcept
    {
        if (this != &other) {
            String gone(std::move(other));
            Swap(gone);
        }
        return *this;
    }
    String& operator=(ConstString<T> source)
    {
        Assign(source);
        return *this;
    }

    void Swap(String& other) noexcept
    {
        std::swap(data_, other.data_);
        std::swap(capacity_, other.capacity_);
        std::swap(length_, other.length_);
    }

    // --- Reading ---
    uint32_t Length() const { return length_; }
    uint32_t Capacity() const { return capacity_; }
    bool IsEmpty() const { return length_ == 0; }
    // The buffer, null until the first resize.
    T* Data() { return data_; }
    const T* Data() const { return data_; }
    // Never null: the empty text when no buffer exists yet.
    const T* CStr() const { return data_ ? data_ : kEmptyText; }
    T operator[](uint32_t i) const { return data_[i]; }
    T& operator[](uint32_t i) { return data_[i]; }
    const T* begin() const { return CStr(); }
    const T* end() const { return CStr() + length_; }
    std::basic_string_view<T> View() const { return std::basic_string_view<T>(CStr(), length_); }
    ConstString<T> AsConstString() const
    {
        return data_ ? ConstString<T>(data_, length_ | kZeroTerminatedFlag) : ConstString<T>();
    }
    operator ConstString<T>() const { return AsConstString(); }

    // --- Comparing (exact, unit by unit) ---
    bool Equals(const T* zeroTerminated) const { return AsConstString().Equals(zeroTerminated); }
    bool Equals(ConstString<T> other) const { return AsConstString().Equals(other); }
    // This text against the range {offset, length} of other (see ConstString::EqualsRange).
    bool EqualsRange(ConstString<T> other, StringRange range) const
    {
        return AsConstString().EqualsRange(other, range);
    }
    bool Compare(const String& other, StringRange range) const
    {
        return EqualsRange(other.AsConstString(), range);
    }
    friend bool operator==(const String& a, const String& b) { return a.Equals(b.AsConstString()); }
    friend bool operator==(const String& a, ConstString<T> b) { return a.Equals(b); }
    friend bool operator==(const String& a, const T* b) { return a.Equals(b); }

    // --- Changing ---
    // Sets the length to n and keeps the terminator; reallocates to exactly n + 1 units only when
    // the capacity does not exceed n. Returns the buffer, or null (string unchanged) when the
    // memory cannot be had or n is beyond the block cap. New units are left for the caller.
    T* Resize(uint32_t n)
    {
        if (n < capacity_) {
            data_[n] = T(0);
            length_ = n;
            return data_;
        }
        if (!Grow(uint64_t(n) + 1))
            return nullptr;
        data_[n] = T(0);
        length_ = n;
        return data_;
    }

    bool Assign(ConstString<T> source)
    {
        const uint32_t n = source.Length();
        if (n && InsideBuffer(source.text)) {
            // A view of our own text: move it to the front, no memory needed.
            std::memmove(data_, source.text, size_t(n) * sizeof(T));
            return Resize(n) != nullptr;
        }
        if (!Resize(n))
            return false;
        if (n)
            std::memcpy(data_, source.text, size_t(n) * sizeof(T));
        return true;
    }
    bool Assign(const String& other) { return this == &other || Assign(other.AsConstString()); }
    // Each byte becomes one unit.
    bool AssignWidened(ConstString<char> bytes)
        requires(!std::is_same_v<T, char>)
    {
        const uint32_t n = bytes.Length();
        if (!Resize(n))
            return false;
        for (uint32_t i = 0; i < n; ++i)
            data_[i] = T(static_cast<unsigned char>(bytes.text[i]));
        return true;
    }

    bool Append(ConstString<T> source)
    {
        const uint32_t n = source.Length();
        if (n == 0)
            return true;
        const uint32_t old = length_;
        if (uint64_t(old) + n > kLengthMask)
            return false;
        // The source may be a view of this very string, which the resize can move.
        const bool own = InsideBuffer(source.text);
        const size_t ownOffset = own ? size_t(source.text - data_) : 0;
        if (!Resize(old + n))
            return false;
        const T* from = own ? data_ + ownOffset : source.text;
        std::memmove(data_ + old, from, size_t(n) * sizeof(T));
        return true;
    }
    bool Append(const String& other) { return Append(other.AsConstString()); }
    bool Append(const T* zeroTerminated) { return Append(ConstString<T>(zeroTerminated)); }
    bool AppendCString(const T* zeroTerminated) { return Append(ConstString<T>(zeroTerminated)); }
    bool AppendUnit(T unit) { return AppendRepeated(1, unit); }
    bool AppendRepeated(uint32_t count, T unit)
    {
        if (count == 0)
            return true;
        const uint32_t old = length_;
        if (uint64_t(old) + count > kLengthMask || !Resize(old + count))
            return false;
        for (uint32_t i = 0; i < count; ++i)
            data_[old + i] = unit;
        return true;
    }
    // Inserts one unit before index; an index past the length does nothing (and reports false).
    bool InsertAt(uint32_t index, T unit)
    {
        const uint32_t old = length_;
        if (index > old || !AppendUnit(unit))
            return false;
        std::memmove(data_ + index + 1, data_ + index, size_t(old - index) * sizeof(T));
        data_[index] = unit;
        return true;
    }

    // --- Numbers (decimal, locale-independent) ---
    bool AppendInt(int32_t value)
    {
        char digits[16];
        return AppendAscii(digits, Detail::PrintInt(value, digits));
    }
    bool AppendUnsigned(uint32_t value)
    {
        char digits[16];
        return AppendAscii(digits, Detail::PrintUnsigned(value, digits));
    }
    // The value as "%f" prints it, trailing zeros cut to one digit after the point: 2.0 -> "2.0",
    // 0.25 -> "0.25", 1.5e-7 -> "0.0". The whole text is always appended, however long.
    bool AppendTrimmedDouble(double value)
    {
        char text[Detail::kFixedDoubleBufferChars];
        return AppendAscii(text, Detail::PrintTrimmedDouble(value, text));
    }

    // Replaces the contents with printf-style output in the "C" locale, however long it is.
    // On failure (bad format, or no memory) returns false; the text is then empty on a format
    // error and unchanged when memory ran out.
    __attribute__((format(printf, 2, 3))) bool Format(const char* format, ...)
        requires std::is_same_v<T, char>
    {
        va_list args;
        va_start(args, format);
        const bool ok = VFormat(format, args);
        va_end(args);
        return ok;
    }
    bool VFormat(const char* format, va_list args)
        requires std::is_same_v<T, char>
    {
        va_list measure;
        va_copy(measure, args);
        const int needed = Detail::VFormatC(nullptr, 0, format, measure);
        va_end(measure);
        if (needed < 0) {
            if (length_)
                Resize(0);
            return false;
        }
        // Once used, the buffer keeps at least this many bytes, so repeated formatting of short
        // identifiers does not reallocate.
        constexpr uint64_t kMinFormatBuffer = 512;
        const uint64_t want = uint64_t(needed) + 1 > kMinFormatBuffer ? uint64_t(needed) + 1 : kMinFormatBuffer;
        // Without room for the 512 bytes, an exact fit (or the buffer already there) will do.
        if (uint64_t(needed) > kLengthMask || (!Grow(want) && !Grow(uint64_t(needed) + 1)))
            return false;
        Detail::VFormatC(data_, capacity_, format, args);
        data_[needed] = 0;
        length_ = uint32_t(needed);
        return true;
    }

private:
    static constexpr T kEmptyText[1] = {T(0)};

    bool InsideBuffer(const T* p) const
    {
        return data_ && std::greater_equal<const T*>()(p, data_) &&
               std::less<const T*>()(p, data_ + capacity_);
    }

    // Makes room for at least `units` units (terminator included), exactly that many when it
    // must reallocate. Lengths beyond the block cap count as an allocation failure.
    bool Grow(uint64_t units)
    {
        if (units <= capacity_)
            return true;
        if (units - 1 > kLengthMask || !FitsBlockCap(units, sizeof(T)))
            return false;
        const size_t bytes = CheckedBytes(units, sizeof(T));
        T* grown = static_cast<T*>(Alloc::Realloc(data_, bytes));
        if (!grown)
            return false;
        if (!data_)
            grown[0] = T(0);
        data_ = grown;
        capacity_ = uint32_t(units);
        return true;
    }

    bool AppendAscii(const char* text, uint32_t n)
    {
        const uint32_t old = length_;
        if (!Resize(old + n))
            return false;
        for (uint32_t i = 0; i < n; ++i)
            data_[old + i] = T(static_cast<unsigned char>(text[i]));
        return true;
    }

    T* data_ = nullptr;
    uint32_t capacity_ = 0;
    uint32_t length_ = 0;
};

// Makes room for the text to reach `length` units without reallocating, for a text built by
// many small appends: String itself grows to exactly the length asked for, so each of those
// appends would copy the whole text. The room doubles, stopping at the block cap (doubling past
// it would be refused, and every append after it would reallocate again). When the doubled room
// cannot be had (a crowded address space), a bounded step still keeps the appends from copying
// the text each time; only when neither can be had is the room left to the exact growth.
// Contents and length are unchanged; false when length is past what a text can hold.
template <typename T, typename A>
bool MakeRoomByDoubling(String<T, A>& text, uint64_t length)
{
    if (length > kLengthMask || !FitsBlockCap(length + 1, sizeof(T)))
        return false;
    if (length < text.Capacity())
        return true;
    const uint32_t old = text.Length();
    const uint64_t cap = kMaxBlockBytes / sizeof(T) - 1;
    const uint64_t limit = cap < kLengthMask ? cap : kLengthMask;
    uint64_t doubled = uint64_t(text.Capacity()) * 2;
    if (doubled < 256)
        doubled = 256;
    const uint64_t stepUnits = (uint64_t(1) << 20) / sizeof(T);
    const uint64_t step = length + (length / 8 > stepUnits ? length / 8 : stepUnits);
    for (uint64_t room : {doubled, step}) {
        if (room > limit)
            room = limit;
        // Resizing up and back down keeps the larger block, as a string never shrinks.
        if (room > length && text.Resize(uint32_t(room))) {
            text.Resize(old);
            return true;
        }
    }
    return true;
}

// Appends value in decimal ("0" for zero); the writers' spelling of String::AppendUnsigned.
inline bool AppendUnsignedDecimal(String<char>& text, uint32_t value)
{
    return text.AppendUnsigned(value);
}

// --- Conversions between UTF-16 and byte code pages ---
// Every conversion empties its output first; it returns false (output empty) when the code page
// is unknown or memory runs out. Malformed input never fails: invalid UTF-8 and unpaired UTF-16
// surrogates become U+FFFD, and characters that a code page cannot show become '?'.

// Windows code page numbers that callers pass.
inline constexpr uint32_t kCodePageAnsi = 0; // the "ANSI" code page, which is UTF-8 here
inline constexpr uint32_t kCodePageShiftJis = 932;
inline constexpr uint32_t kCodePageUtf8 = 65001;

bool Utf8ToUtf16(String<char16_t>& out, ConstString<char> in);
bool Utf16ToUtf8(String<char>& out, ConstString<char16_t> in);
bool WideToMultiByte(uint32_t codePage, String<char>& out, ConstString<char16_t> in);
bool WideToAnsi(String<char>& out, ConstString<char16_t> in);
bool MultiByteToWide(uint32_t codePage, String<char16_t>& out, ConstString<char> in);
// True when codePage is one the conversions know.
bool IsKnownCodePage(uint32_t codePage);

} // namespace Qel
