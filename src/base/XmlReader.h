#pragma once
// Pull reader for the project document: elements with quoted attributes, white-space-trimmed
// text directly inside an element, and "<?...?>" declarations. Comments, CDATA, DOCTYPE and
// entities do not belong to the format: "<!" starts an element whose name begins with "!".
// Attribute values are handed out exactly as stored by Value(), and decoded by TextValue().
// Malformed input never fails loudly: it ends the document or the tag's attributes.
#include <cstdint>

#include "base/ConstString.h"
#include "base/String.h"

namespace Qel {

class XmlReader {
public:
    enum NodeKind : int32_t { kNone = 0, kElementStart = 1, kText = 2, kElementEnd = 3 };

    XmlReader() = default;
    // The text must stay alive while the reader is used; every view points into it.
    explicit XmlReader(ConstString<char> text) : m_text(text) {}

    // Moves to the next node: an element start, a text run or an element end. False at the end
    // of the document, and from then on.
    bool Next();
    // On an element start, moves to its next attribute (Name and Value). A self-closing tag
    // written "<A />" reports a last attribute named "/" with an empty value.
    bool NextAttribute();
    // On an element start, consumes everything up to and including the end of that element.
    // Nesting depth costs no stack. False when the document ends first.
    bool SkipElement();

    NodeKind Kind() const { return m_kind; }
    bool IsStart() const { return m_kind == kElementStart; }
    bool IsEnd() const { return m_kind == kElementEnd; }
    bool IsText() const { return m_kind == kText; }
    // The element name of a start or end node; the attribute name after NextAttribute.
    ConstString<char> Name() const { return m_name; }
    // The trimmed text of a text node; the raw attribute value after NextAttribute, exactly as
    // stored. Use it for numbers, flags and enumeration names (ToInt, ToDouble, lists), which
    // the writer never escapes.
    ConstString<char> Value() const { return m_value; }
    // The current value as text, with the writer's escapes decoded (DecodeXmlText over Value()).
    // Use it for every name, path or other free text, or each save and load adds a layer of
    // "&amp;". When the value holds nothing to decode, text is a view of the document and
    // storage is left alone; otherwise text views storage. False only when memory runs out.
    bool TextValue(String<char>& storage, ConstString<char>& text) const;

private:
    static constexpr uint32_t kNoPosition = 0xFFFFFFFFu;

    void ClearNode();
    bool EndOfDocument();
    bool ScanText();
    bool ScanTag();
    ConstString<char> View(uint32_t from, uint32_t to) const
    {
        return ConstString<char>::Units(m_text.text + from, to - from);
    }

    ConstString<char> m_text;
    uint32_t m_position = 0;
    NodeKind m_kind = kNone;
    uint32_t m_attributePosition = kNoPosition;
    uint32_t m_tagEnd = kNoPosition;
    uint32_t m_nameStart = kNoPosition;
    uint32_t m_nameEnd = kNoPosition;
    ConstString<char> m_name;
    ConstString<char> m_value;
};

} // namespace Qel
