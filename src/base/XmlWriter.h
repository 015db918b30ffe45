#pragma once
// Writes the project document: nested elements with attributes and no text content, four
// spaces of indentation per level, CR LF line ends, " />" for an element without children.
// Text content, comments, CDATA and namespaces are never written. The caller writes the
// byte-order mark (AppendRaw) and the declaration (WriteDeclaration).
#include <cstdint>

#include "base/ConstString.h"
#include "base/Memory.h"
#include "base/MemoryStream.h"
#include "base/String.h"

namespace Qel {

class XmlWriter {
public:
    XmlWriter() = default;
    XmlWriter(const XmlWriter&) = delete;
    XmlWriter& operator=(const XmlWriter&) = delete;

    // Opens a child of the innermost open element (or a top-level element).
    bool BeginElement(ConstString<char> name);
    // Adds name="value" to the open start tag, the value escaped with AppendXmlEscaped so that
    // any text reads back intact. The writer does not check that a start tag is open.
    bool WriteAttribute(ConstString<char> name, ConstString<char> value);
    // The same bytes as appending String::AppendInt / AppendTrimmedDouble between the quotes.
    bool WriteIntAttribute(ConstString<char> name, int32_t value);
    bool WriteDoubleAttribute(ConstString<char> name, double value);
    // The project file's value forms: "true" / "false"; unsigned decimal; and brace lists
    // "{a,b}", "{x,y}", "{x,y,z}" whose items are printed like the single values above.
    bool WriteBoolAttribute(ConstString<char> name, bool value);
    bool WriteUnsignedAttribute(ConstString<char> name, uint32_t value);
    bool WriteUIntPairAttribute(ConstString<char> name, uint32_t a, uint32_t b);
    bool WriteIntPairAttribute(ConstString<char> name, int32_t a, int32_t b);
    bool WriteDoublePairAttribute(ConstString<char> name, double x, double y);
    bool WriteVector3Attribute(ConstString<char> name, double x, double y, double z);
    // Closes the innermost open element; does nothing when none is open.
    bool EndElement();
    // Appends the 40-byte line <?xml version="1.0" encoding="UTF-8"?> and CR LF.
    bool WriteDeclaration();
    // Appends bytes as they are (the byte-order mark).
    bool AppendRaw(ConstString<char> bytes);

    // Empties the text and closes every element, ready for the next document.
    void Reset();

    const String<char>& Text() const { return m_text; }
    // Hands the finished document over (for example by Swap) without a copy.
    String<char>& Text() { return m_text; }
    uint32_t Depth() const { return m_stack.Size() / kFrameBytes; }
    // True once any append ran out of memory: the text is then incomplete and must not be saved.
    bool Failed() const { return m_failed; }

private:
    // One open element: where its name lies in the text, and whether it has a child yet.
    struct Frame {
        uint32_t nameStart;
        uint32_t nameEnd;
        uint32_t flags;
    };
    static constexpr uint32_t kFrameBytes = 12;
    static_assert(sizeof(Frame) == kFrameBytes, "frames are packed three to a 12-byte slot");
    static constexpr uint32_t kHasChild = 1;

    // Lengthens the text by n bytes and returns where they go, or null (text unchanged).
    char* Extend(uint64_t n);
    bool Fail()
    {
        m_failed = true;
        return false;
    }
    Frame Top() const;
    void SetTop(const Frame& frame);

    String<char> m_text;
    MemoryStream<Allocator> m_stack;
    bool m_failed = false;
};

// The same value forms appended to any text (for values that are not written as attributes
// of their own). False when memory runs out (text unchanged).
bool AppendBool(String<char>& text, bool value);
bool AppendUIntPair(String<char>& text, uint32_t a, uint32_t b);
bool AppendIntPair(String<char>& text, int32_t a, int32_t b);
bool AppendDoublePair(String<char>& text, double x, double y);
bool AppendVector3(String<char>& text, double x, double y, double z);

} // namespace Qel
