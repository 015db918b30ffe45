#pragma once
// Reading attribute values: decimal integers, doubles and lists of items in braces such as
// "{1,2.5,{3,4}}". Numbers are read the same whatever the process locale is.
#include <cstdint>

#include "base/Array.h"
#include "base/ConstString.h"

namespace Qel {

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

// The first item of a list: up to the first "," at the list's own level, inside the outer
// braces when the list is written "{...}". A list whose braces are not closed is one item.
ConstString<char> FirstListItem(ConstString<char> list);
// The item after item (which must be a view into list); empty at the list's end.
ConstString<char> NextListItem(ConstString<char> list, ConstString<char> item);

// Appends one double per list item to out (which is not emptied first): "{1,2.5,-3}" appends
// 1, 2.5, -3; "{}" and "" append one 0. Returns text. Stops early, without failing, when out
// cannot grow.
ConstString<char> ParseDoubleList(ConstString<char> text, Array<double>& out);

} // namespace Qel
