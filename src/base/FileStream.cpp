#include "base/FileStream.h"

#include <cstring>
#include <string>

#include "base/Memory.h"
#include "base/String.h"

namespace Qel {

namespace {

// Large enough that decoders reading chunk headers and rows stay off the system call path,
// small enough to be no concern per open file.
constexpr uint32_t kReadAheadBytes = 64 * 1024;

constexpr uint64_t kNoPosition = 0;
constexpr uint32_t kPositionTooLarge = 0xFFFFFFFFu;

} // namespace

FileStream::~FileStream()
{
    Close();
    MemFree(m_buffer);
}

bool FileStream::Open(ConstString<char> path, unsigned mode)
{
    Close();
    if (mode != kRead && mode != kWrite && mode != kReadWrite)
        return false;
    return m_file.Open(std::string(path.View()), mode);
}

bool FileStream::Open(ConstString<char16_t> path, unsigned mode)
{
    Close();
    String<char> utf8;
    if (!Utf16ToUtf8(utf8, path))
        return false;
    return Open(utf8.AsConstString(), mode);
}

void FileStream::Close()
{
    m_file.Close();
    m_bufferPos = m_bufferEnd = 0;
}

bool FileStream::DropReadAhead()
{
    uint32_t ahead = Buffered();
    m_bufferPos = m_bufferEnd = 0;
    if (ahead == 0)
        return true;
    uint64_t position = 0;
    return m_file.Tell(&position) && m_file.Seek(position - ahead);
}

bool FileStream::Read(void* buffer, uint32_t size, uint32_t* bytesRead)
{
    if (bytesRead)
        *bytesRead = 0;
    if (!m_file.IsOpen() || (!buffer && size))
        return false;
    auto* out = static_cast<uint8_t*>(buffer);
    uint32_t done = 0;

    uint32_t fromBuffer = size < Buffered() ? size : Buffered();
    if (fromBuffer) {
        std::memcpy(out, m_buffer + m_bufferPos, fromBuffer);
        m_bufferPos += fromBuffer;
        done = fromBuffer;
    }
    bool ok = true;
    if (done < size) {
        uint32_t wanted = size - done;
        if (!m_buffer && wanted < kReadAheadBytes)
            m_buffer = static_cast<uint8_t*>(MemAlloc(kReadAheadBytes));
        size_t got = 0;
        if (wanted >= kReadAheadBytes || !m_buffer) {
            ok = m_file.Read(out + done, wanted, &got);
            done += uint32_t(got);
        } else {
            m_bufferPos = m_bufferEnd = 0;
            ok = m_file.Read(m_buffer, kReadAheadBytes, &got);
            m_bufferEnd = uint32_t(got);
            uint32_t n = wanted < m_bufferEnd ? wanted : m_bufferEnd;
            std::memcpy(out + done, m_buffer, n);
            m_bufferPos = n;
            done += n;
        }
    }
    if (bytesRead)
        *bytesRead = done;
    return ok;
}

bool FileStream::Write(const void* buffer, uint32_t size, uint32_t* bytesWritten)
{
    if (bytesWritten)
        *bytesWritten = 0;
    if (!m_file.IsOpen() || (!buffer && size) || !DropReadAhead())
        return false;
    size_t written = 0;
    bool ok = m_file.Write(buffer, size, &written);
    if (bytesWritten)
        *bytesWritten = uint32_t(written);
    return ok;
}

bool FileStream::Seek(uint32_t position)
{
    m_bufferPos = m_bufferEnd = 0;
    return m_file.Seek(position);
}

bool FileStream::Skip(uint32_t count)
{
    if (!m_file.IsOpen())
        return false;
    if (count <= Buffered()) {
        m_bufferPos += count;
        return true;
    }
    uint32_t ahead = Buffered();
    m_bufferPos = m_bufferEnd = 0;
    // The descriptor is already ahead by what was buffered.
    return m_file.Skip(uint64_t(count) - ahead);
}

uint32_t FileStream::Tell()
{
    uint64_t position = 0;
    if (!m_file.Tell(&position))
        return uint32_t(kNoPosition);
    position -= Buffered();
    return position > 0xFFFFFFFFu ? kPositionTooLarge : uint32_t(position);
}

bool FileStream::Size(uint64_t* size) const
{
    return m_file.Size(size);
}

} // namespace Qel
