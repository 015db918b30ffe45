#include "base/XmlWriter.h"

#include <cstring>

#include "base/XmlText.h"

namespace Qel {

namespace {

constexpr uint32_t kIndentSpaces = 4;
constexpr char kLineEnd[] = "\r\n";
constexpr uint32_t kLineEndBytes = 2;
constexpr char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
constexpr uint32_t kDeclarationBytes = sizeof(kDeclaration) - 1;
static_assert(kDeclarationBytes == 40);

// Largest printed int32 ("-2147483648").
constexpr uint32_t kIntChars = 16;

char* Put(char* out, const char* bytes, size_t n)
{
    std::memcpy(out, bytes, n);
    return out + n;
}

constexpr char kTrue[] = "true";
constexpr char kFalse[] = "false";

ConstString<char> BoolText(bool value)
{
    return value ? ConstString<char>(kTrue) : ConstString<char>(kFalse);
}

// A brace list of up to three numbers, printed into a buffer of its own so that writing one
// costs no allocation.
class NumberList {
public:
    NumberList() { m_text[m_length++] = '{'; }

    void AddDouble(double value)
    {
        Separate();
        m_length += Detail::PrintTrimmedDouble(value, m_text + m_length);
    }
    void AddInt(int32_t value)
    {
        Separate();
        m_length += Detail::PrintInt(value, m_text + m_length);
    }
    void AddUnsigned(uint32_t value)
    {
        Separate();
        m_length += Detail::PrintUnsigned(value, m_text + m_length);
    }
    ConstString<char> Close()
    {
        m_text[m_length++] = '}';
        return ConstString<char>::Units(m_text, m_length);
    }

private:
    static constexpr uint32_t kMaxItems = 3;
    void Separate()
    {
        if (m_length > 1)
            m_text[m_length++] = ',';
    }

    char m_text[kMaxItems * (Detail::kFixedDoubleBufferChars + 1) + 2];
    uint32_t m_length = 0;
};

NumberList UIntPair(uint32_t a, uint32_t b)
{
    NumberList list;
    list.AddUnsigned(a);
    list.AddUnsigned(b);
    return list;
}

NumberList IntPair(int32_t a, int32_t b)
{
    NumberList list;
    list.AddInt(a);
    list.AddInt(b);
    return list;
}

NumberList DoublePair(double x, double y)
{
    NumberList list;
    list.AddDouble(x);
    list.AddDouble(y);
    return list;
}

NumberList Triple(double x, double y, double z)
{
    NumberList list;
    list.AddDouble(x);
    list.AddDouble(y);
    list.AddDouble(z);
    return list;
}

} // namespace

char* XmlWriter::Extend(uint64_t n)
{
    const uint32_t old = m_text.Length();
    const uint64_t needed = uint64_t(old) + n;
    if (needed > kLengthMask)
        return nullptr;
    // Room is reserved by doubling, so writing a document costs amortised constant time per
    // byte.
    MakeRoomByDoubling(m_text, needed);
    if (!m_text.Resize(uint32_t(needed)))
        return nullptr;
    return m_text.Data() + old;
}

XmlWriter::Frame XmlWriter::Top() const
{
    Frame frame;
    std::memcpy(&frame, m_stack.Data() + m_stack.Size() - kFrameBytes, kFrameBytes);
    return frame;
}

void XmlWriter::SetTop(const Frame& frame)
{
    std::memcpy(m_stack.Data() + m_stack.Size() - kFrameBytes, &frame, kFrameBytes);
}

bool XmlWriter::BeginElement(ConstString<char> name)
{
    const uint32_t depth = Depth();
    const bool closeParent = depth > 0 && (Top().flags & kHasChild) == 0;
    const uint64_t indent = uint64_t(depth) * kIndentSpaces;
    const uint64_t n = (closeParent ? 1 + kLineEndBytes : 0) + indent + 1 + name.Length();
    if (uint64_t(m_stack.Size()) + kFrameBytes > kMaxStreamBytes
        || !m_stack.SetSize(m_stack.Size() + kFrameBytes))
        return Fail();
    char* out = Extend(n);
    if (!out) {
        m_stack.SetSize(m_stack.Size() - kFrameBytes);
        return Fail();
    }
    if (closeParent) {
        // The frame just pushed is on top; the parent sits below it.
        Frame parent;
        uint8_t* parentBytes = m_stack.Data() + m_stack.Size() - 2 * kFrameBytes;
        std::memcpy(&parent, parentBytes, kFrameBytes);
        parent.flags |= kHasChild;
        std::memcpy(parentBytes, &parent, kFrameBytes);
        *out++ = '>';
        out = Put(out, kLineEnd, kLineEndBytes);
    }
    std::memset(out, ' ', size_t(indent));
    out += indent;
    *out++ = '<';
    const uint32_t nameStart = uint32_t(out - m_text.Data());
    if (name.Length())
        out = Put(out, name.text, name.Length());
    SetTop(Frame{nameStart, nameStart + name.Length(), 0});
    return true;
}

bool XmlWriter::WriteAttribute(ConstString<char> name, ConstString<char> value)
{
    const uint64_t escaped = XmlEscapedLength(value);
    char* out = Extend(1 + uint64_t(name.Length()) + 2 + escaped + 1);
    if (!out)
        return Fail();
    *out++ = ' ';
    if (name.Length())
        out = Put(out, name.text, name.Length());
    *out++ = '=';
    *out++ = '"';
    out = WriteXmlEscaped(out, value);
    *out = '"';
    return true;
}

bool XmlWriter::WriteIntAttribute(ConstString<char> name, int32_t value)
{
    char digits[kIntChars];
    const uint32_t n = Detail::PrintInt(value, digits);
    return WriteAttribute(name, ConstString<char>::Units(digits, n));
}

bool XmlWriter::WriteDoubleAttribute(ConstString<char> name, double value)
{
    char digits[Detail::kFixedDoubleBufferChars];
    const uint32_t n = Detail::PrintTrimmedDouble(value, digits);
    return WriteAttribute(name, ConstString<char>::Units(digits, n));
}

bool XmlWriter::WriteBoolAttribute(ConstString<char> name, bool value)
{
    return WriteAttribute(name, BoolText(value));
}

bool XmlWriter::WriteUnsignedAttribute(ConstString<char> name, uint32_t value)
{
    char digits[kIntChars];
    const uint32_t n = Detail::PrintUnsigned(value, digits);
    return WriteAttribute(name, ConstString<char>::Units(digits, n));
}

bool XmlWriter::WriteUIntPairAttribute(ConstString<char> name, uint32_t a, uint32_t b)
{
    return WriteAttribute(name, UIntPair(a, b).Close());
}

bool XmlWriter::WriteIntPairAttribute(ConstString<char> name, int32_t a, int32_t b)
{
    return WriteAttribute(name, IntPair(a, b).Close());
}

bool XmlWriter::WriteDoublePairAttribute(ConstString<char> name, double x, double y)
{
    return WriteAttribute(name, DoublePair(x, y).Close());
}

bool XmlWriter::WriteVector3Attribute(ConstString<char> name, double x, double y, double z)
{
    return WriteAttribute(name, Triple(x, y, z).Close());
}

bool XmlWriter::EndElement()
{
    const uint32_t depth = Depth();
    if (depth == 0)
        return true;
    const Frame frame = Top();
    const uint32_t nameLength = frame.nameEnd - frame.nameStart;
    const bool hasChild = (frame.flags & kHasChild) != 0;
    const uint64_t indent = uint64_t(depth - 1) * kIndentSpaces;
    const uint64_t n = hasChild ? indent + 2 + nameLength + 1 + kLineEndBytes : 3 + kLineEndBytes;
    char* out = Extend(n);
    if (!out)
        return Fail();
    if (hasChild) {
        std::memset(out, ' ', size_t(indent));
        out += indent;
        *out++ = '<';
        *out++ = '/';
        // The name is copied from where the start tag wrote it (after Extend, which may move
        // the text).
        std::memcpy(out, m_text.Data() + frame.nameStart, nameLength);
        out += nameLength;
        *out++ = '>';
    } else {
        out = Put(out, " />", 3);
    }
    Put(out, kLineEnd, kLineEndBytes);
    m_stack.SetSize(m_stack.Size() - kFrameBytes);
    return true;
}

bool XmlWriter::WriteDeclaration()
{
    return AppendRaw(ConstString<char>::Units(kDeclaration, kDeclarationBytes));
}

bool XmlWriter::AppendRaw(ConstString<char> bytes)
{
    char* out = Extend(bytes.Length());
    if (!out)
        return Fail();
    if (bytes.Length())
        Put(out, bytes.text, bytes.Length());
    return true;
}

void XmlWriter::Reset()
{
    m_text.Resize(0);
    m_stack.SetSize(0);
    m_failed = false;
}

bool AppendBool(String<char>& text, bool value)
{
    return text.Append(BoolText(value));
}

bool AppendUIntPair(String<char>& text, uint32_t a, uint32_t b)
{
    return text.Append(UIntPair(a, b).Close());
}

bool AppendIntPair(String<char>& text, int32_t a, int32_t b)
{
    return text.Append(IntPair(a, b).Close());
}

bool AppendDoublePair(String<char>& text, double x, double y)
{
    return text.Append(DoublePair(x, y).Close());
}

bool AppendVector3(String<char>& text, double x, double y, double z)
{
    return text.Append(Triple(x, y, z).Close());
}

} // namespace Qel
