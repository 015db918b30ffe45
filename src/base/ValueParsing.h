#pragma once
// Reading attribute values: decimal integers, doubles and lists of items in braces such as
// "{1,2.5,{3,4}}". Numbers are read the same whatever the process locale is.
#include <cstdint>

#include "base/Array.h"
#include "base/ConstString.h"

namespace Qel {

class XmlReader;

// The text as a double, read like atof: leading white space, an optional sign, decimal or
// "0x" hexadecimal digits with exponent, "inf" and "nan"; reading stops at the first character
// that does not belong to the number, and a text without a number reads as 0.0. All of the
// text is used, however long. Values beyond the double range read as infinity, values too
// small for it as zero.
double ToDouble(ConstString<char> text);

// An optional "-" and decimal digits up to the first other character; nothing else is
// accepted ("+", white space). Null, empty, "-" and texts starting with another character
// read as 0; "12ab" reads as 12. The value wraps modulo 2^32 like a 32-bit register, so
// "2147483648" reads as -2147483648. Returns text.
ConstString<char> ToInt(ConstString<char> text, int32_t& value);
// The ToInt syntax for values a person types: instead of wrapping, a number beyond the 32-bit
// range reads as INT32_MAX (or INT32_MIN with "-") and saturated says so, so that a caller can
// show the value it really holds. Returns text.
ConstString<char> ToIntSaturating(ConstString<char> text, int32_t& value, bool& saturated);

// The first item of a list: up to the first "," at the list's own level, inside the outer
// braces when the list is written "{...}". A list whose braces are not closed is one item.
ConstString<char> FirstListItem(ConstString<char> list);
// The item after item (which must be a view into list); empty at the list's end.
ConstString<char> NextListItem(ConstString<char> list, ConstString<char> item);

// Appends one double per list item to out (which is not emptied first): "{1,2.5,-3}" appends
// 1, 2.5, -3; "{}" and "" append one 0. Returns text. Stops early, without failing, when out
// cannot grow.
ConstString<char> ParseDoubleList(ConstString<char> text, Array<double>& out);

// --- The project file's value forms ---
// Every reader accepts any text: a malformed value reads as far as it is valid, and as 0 (or
// false) where nothing is.

// True exactly when the whole text is "true" (case-sensitive); "True", "1" and "" are false.
bool ParseBool(ConstString<char> text);
// ToDouble, except that a result which is not finite ("nan", "inf", "1e999") reads as 0.0:
// no record ever holds a NaN or an infinity taken from a file.
double ParseDouble(ConstString<char> text);
// The ToInt rule; into an unsigned field "-1" reads as 4294967295.
int32_t ParseInt(ConstString<char> text);
uint32_t ParseUnsigned(ConstString<char> text);
// The first two or three list items, each by the rule of its kind; a missing item reads 0.
void ParseUIntPair(ConstString<char> text, uint32_t& a, uint32_t& b);
void ParseIntPair(ConstString<char> text, int32_t& a, int32_t& b);
void ParseDoublePair(ConstString<char> text, double& x, double& y);
void ParseVector3(ConstString<char> text, double& x, double& y, double& z);

// When the reader's current attribute is called name: its value by ParseBool into out, and
// true. Otherwise false, and out keeps its value.
bool ReadBoolIfNamed(const XmlReader& reader, ConstString<char> name, bool& out);

} // namespace Qel
