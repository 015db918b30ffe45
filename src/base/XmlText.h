#pragma once
// The one pair of helpers through which text values (names, paths) enter and leave XML
// attribute values: escaping on write, decoding on read. Numbers and enumeration names never
// need either and are written and read as they are.
#include <cstdint>

#include "base/ConstString.h"
#include "base/String.h"

namespace Qel {

// Appends value with "&", "<", ">", the double quote and every control character (below 0x20)
// written as references, so that it reads back intact from between double quotes. False when
// memory runs out (out is then unchanged).
bool AppendXmlEscaped(String<char>& out, ConstString<char> value);

// Number of bytes AppendXmlEscaped appends for value (64 bits: a 2 GiB text of "&" escapes
// to more than 32 bits).
uint64_t XmlEscapedLength(ConstString<char> value);
// Writes the escaped form of value at destination, which holds XmlEscapedLength(value)
// bytes; returns the end of what was written.
char* WriteXmlEscaped(char* destination, ConstString<char> value);

// Replaces the predefined entities (&amp; &lt; &gt; &quot; &apos;) and numeric references
// (&#10; &#x1F600;) by the characters they stand for, in UTF-8. Any other "&" is kept as it
// is, so values stored by writers that did not escape read back exactly as they were written.
// False when memory runs out (out is then unchanged).
bool DecodeXmlText(ConstString<char> raw, String<char>& out);

// True when DecodeXmlText would change raw (it contains a reference it understands); callers
// can then keep a view instead of a copy.
bool XmlTextNeedsDecoding(ConstString<char> raw);

} // namespace Qel
