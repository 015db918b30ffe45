#include "base/SaveFileStream.h"

#include <string>

#include "base/SaveFileSet.h"
#include "base/String.h"
#include "base/WorkAbandon.h"

namespace Qel {

bool SaveFileStream::Open(ConstString<char> path)
{
    return m_writer.Open(std::string(path.View()));
}

bool SaveFileStream::Open(ConstString<char16_t> path)
{
    m_writer.Abandon();
    String<char> utf8;
    if (!Utf16ToUtf8(utf8, path))
        return false;
    return Open(utf8.AsConstString());
}

bool SaveFileStream::Commit()
{
    if (ShouldAbandonWork()) {
        m_writer.Abandon();
        return false;
    }
    return m_writer.Commit();
}

bool SaveFileStream::FinishInto(SaveFileSet& set)
{
    return set.Add(m_writer);
}

bool SaveFileStream::Read(void*, uint32_t, uint32_t* bytesRead)
{
    if (bytesRead)
        *bytesRead = 0;
    return false;
}

bool SaveFileStream::Write(const void* buffer, uint32_t size, uint32_t* bytesWritten)
{
    if (bytesWritten)
        *bytesWritten = 0;
    if ((!buffer && size) || ShouldAbandonWork())
        return false;
    if (!m_writer.Write(buffer, size))
        return false;
    if (bytesWritten)
        *bytesWritten = size;
    return true;
}

bool SaveFileStream::Seek(uint32_t position)
{
    return m_writer.Seek(position);
}

bool SaveFileStream::Skip(uint32_t count)
{
    uint64_t position = 0;
    return m_writer.Tell(&position) && m_writer.Seek(position + count);
}

uint32_t SaveFileStream::Tell()
{
    uint64_t position = 0;
    if (!m_writer.Tell(&position))
        return 0;
    return position > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(position);
}

} // namespace Qel
