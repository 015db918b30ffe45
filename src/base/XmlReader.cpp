#include "base/XmlReader.h"

#include <cstring>

#include "base/XmlText.h"

namespace Qel {

namespace {

bool IsTextSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

void XmlReader::ClearNode()
{
    m_kind = kNone;
    m_name = ConstString<char>();
    m_value = ConstString<char>();
    m_attributePosition = kNoPosition;
    m_tagEnd = kNoPosition;
    m_nameStart = kNoPosition;
    m_nameEnd = kNoPosition;
}

bool XmlReader::EndOfDocument()
{
    ClearNode();
    m_position = kNoPosition;
    return false;
}

bool XmlReader::Next()
{
    if (m_position == kNoPosition)
        return false;
    if (m_kind == kElementStart) {
        const char* t = m_text.text;
        // A self-closing tag or a declaration has no content: its end node comes next.
        if (t[m_tagEnd] == '?' || t[m_tagEnd - 1] == '/') {
            m_kind = kElementEnd;
            m_name = View(m_nameStart, m_nameEnd);
            m_value = ConstString<char>();
            m_attributePosition = kNoPosition;
            return true;
        }
        if (ScanText())
            return true;
    }
    return ScanTag();
}

// Text directly inside a start tag, trimmed of white space; the position ends at the next "<".
// A zero byte ends the document, so it ends the text too.
bool XmlReader::ScanText()
{
    const char* t = m_text.text;
    const uint32_t n = m_text.Length();
    uint32_t first = kNoPosition;
    uint32_t last = 0;
    uint32_t i = m_position;
    for (; i < n; ++i) {
        const char c = t[i];
        if (c == '<' || c == '\0')
            break;
        if (!IsTextSpace(c)) {
            if (first == kNoPosition)
                first = i;
            last = i;
        }
    }
    m_position = i;
    if (first == kNoPosition)
        return false;
    ClearNode();
    m_kind = kText;
    m_value = View(first, last + 1);
    return true;
}

bool XmlReader::ScanTag()
{
    ClearNode();
    const char* t = m_text.text;
    const uint32_t n = m_text.Length();
    if (!t || m_position >= n || t[m_position] == '\0')
        return EndOfDocument();
    // Anything between tags is skipped; a zero byte there ends the document.
    const void* found = std::memchr(t + m_position, '<', n - m_position);
    if (!found)
        return EndOfDocument();
    uint32_t open = uint32_t(static_cast<const char*>(found) - t);
    if (std::memchr(t + m_position, '\0', open - m_position))
        return EndOfDocument();
    // "<?" opens a declaration, read as if its "<" stood at the "?".
    if (open + 1 < n && t[open + 1] == '?')
        ++open;

    bool questionEnding = false;
    uint32_t tagEnd = kNoPosition;
    uint32_t close = kNoPosition;
    for (uint32_t i = open + 1; i < n; ++i) {
        const char c = t[i];
        if (c == '\0')
            return EndOfDocument();
        if (c == '\'' || c == '"') {
            // Inside a quoted run only the same quote matters: jump to it. Values can be
            // megabytes long (point lists), so this is the reader's hot path.
            const void* quote = std::memchr(t + i + 1, c, n - i - 1);
            if (!quote)
                return EndOfDocument();
            const uint32_t closing = uint32_t(static_cast<const char*>(quote) - t);
            if (std::memchr(t + i + 1, '\0', closing - i - 1))
                return EndOfDocument();
            i = closing;
        } else if (c == '?') {
            tagEnd = i;
            questionEnding = true;
        } else if (c == '>') {
            if (!questionEnding)
                tagEnd = i;
            close = i;
            break;
        }
    }
    if (close == kNoPosition)
        return EndOfDocument();

    uint32_t nameStart = open + 1;
    NodeKind kind = kElementStart;
    if (t[nameStart] == '/') {
        kind = kElementEnd;
        ++nameStart;
    }
    // Always holds (the scan starts at open + 1 and "/" ends nothing); kept for safety.
    if (nameStart > tagEnd)
        nameStart = tagEnd;
    uint32_t nameEnd = tagEnd;
    uint32_t attributes = kNoPosition;
    if (const void* space = std::memchr(t + nameStart, ' ', tagEnd - nameStart)) {
        nameEnd = uint32_t(static_cast<const char*>(space) - t);
        attributes = nameEnd + 1;
    }
    m_position = close + 1;
    m_kind = kind;
    m_tagEnd = tagEnd;
    m_nameStart = nameStart;
    m_nameEnd = nameEnd;
    m_attributePosition = attributes;
    m_name = View(nameStart, nameEnd);
    return true;
}

bool XmlReader::NextAttribute()
{
    if (m_kind != kElementStart || m_attributePosition == kNoPosition)
        return false;
    m_name = ConstString<char>();
    m_value = ConstString<char>();
    const char* t = m_text.text;
    const uint32_t end = m_tagEnd;
    auto stop = [this] {
        m_attributePosition = kNoPosition;
        return false;
    };
    uint32_t k = m_attributePosition;
    if (k >= end || t[k] == '\0')
        return stop();
    while (k < end && t[k] == ' ')
        ++k;
    if (k == end)
        return stop();

    uint32_t e = k;
    while (e < end && t[e] != ' ' && t[e] != '=')
        ++e;
    if (e == end) {
        m_name = View(k, end);
        m_attributePosition = kNoPosition;
        return true;
    }

    bool sawEquals = false;
    for (uint32_t i = e; i < end; ++i) {
        const char c = t[i];
        if (c == ' ')
            continue;
        if (c == '=') {
            if (sawEquals)
                return stop();
            sawEquals = true;
            continue;
        }
        if (c == '"' || c == '\'') {
            if (!sawEquals)
                return stop();
            const uint32_t valueStart = i + 1;
            const void* quote = std::memchr(t + valueStart, c, end - valueStart);
            // The tag scan closes every quote before the tag's end, so this only happens
            // when a "?" ended the tag inside the attributes.
            if (!quote)
                return stop();
            const uint32_t valueEnd = uint32_t(static_cast<const char*>(quote) - t);
            m_name = View(k, e);
            m_value = View(valueStart, valueEnd);
            m_attributePosition = valueEnd + 1;
            return true;
        }
        // A value without quotes is not something the writer produces.
        if (sawEquals)
            return stop();
        // The previous name had no value; the next attribute starts here.
        m_name = View(k, e);
        m_attributePosition = i;
        return true;
    }
    if (sawEquals)
        return stop();
    m_name = View(k, e);
    m_attributePosition = kNoPosition;
    return true;
}

bool XmlReader::SkipElement()
{
    if (m_kind != kElementStart)
        return false;
    // A count instead of recursion: a damaged file nesting a million elements costs nothing.
    uint64_t depth = 1;
    while (Next()) {
        if (m_kind == kElementStart) {
            ++depth;
        } else if (m_kind == kElementEnd) {
            if (--depth == 0)
                return true;
        }
    }
    return false;
}

bool XmlReader::TextValue(String<char>& storage, ConstString<char>& text) const
{
    if (!XmlTextNeedsDecoding(m_value)) {
        text = m_value;
        return true;
    }
    if (!DecodeXmlText(m_value, storage))
        return false;
    text = storage.AsConstString();
    return true;
}

} // namespace Qel
