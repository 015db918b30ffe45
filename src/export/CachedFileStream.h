#pragma once
// A byte stream over one file with a single fixed buffer that serves either reading or
// writing at a time, so that the texture encoders' many small writes become few system calls.
// Small transfers are gathered into whole buffers; large ones bypass the buffer in whole
// multiples of its size, so no byte is copied twice. The buffer lives in the object.
//
// A stream opened for writing only is a save: its bytes go to the safe-save temporary file
// beside the target, and Close commits it over the target only when every byte was written.
// Any failed transfer leaves the stream failed for good: it then answers false to everything,
// writes nothing more and its Close drops the save, so the previous target stays as it was.
// Positions are 32-bit, as for every stream of the program.
#include <cstdint>
#include <cstring>
#include <string>

#include "base/ConstString.h"
#include "base/SaveFileSet.h"
#include "base/Stream.h"
#include "base/String.h"
#include "platform/AtomicFile.h"
#include "platform/File.h"

namespace Qel {

template <uint32_t N>
class CachedFileStream : public IStream {
    static_assert(N > 0, "the buffer needs room");

public:
    // Open's mode bits.
    static constexpr unsigned kRead = 1;
    static constexpr unsigned kWrite = 2;

    CachedFileStream() = default;
    // An open stream is closed; a save still open is committed when nothing failed (use Close
    // to learn whether it was).
    ~CachedFileStream() override { Close(); }
    CachedFileStream(const CachedFileStream&) = delete;
    CachedFileStream& operator=(const CachedFileStream&) = delete;

    // Closes any open file first. kRead opens an existing file (and refuses writes), kWrite
    // starts a save that creates or replaces the file, both open or create the file and change
    // it in place.
    bool Open(ConstString<char16_t> path, unsigned mode)
    {
        Close();
        String<char> utf8;
        if ((mode & (kRead | kWrite)) == 0 || !Utf16ToUtf8(utf8, path))
            return false;
        const std::string name(utf8.View());
        if (mode == kWrite) {
            if (!m_save.Open(name))
                return false;
            m_saving = true;
            m_writable = true;
            return true;
        }
        if (!m_file.Open(name, mode == kRead ? Platform::File::kRead : Platform::File::kReadWrite))
            return false;
        m_writable = (mode & kWrite) != 0;
        return true;
    }

    bool IsOpen() const { return m_saving || m_file.IsOpen(); }
    bool IsFailed() const { return m_failed; }

    // Writes what is pending and closes the file; for a save, commits it over the target.
    // True only when nothing failed since Open. A stream that was never opened closes as true.
    bool Close()
    {
        bool ok = true;
        if (m_saving) {
            ok = Flush() && !m_failed;
            ok = ok ? m_save.Commit() : (m_save.Abandon(), false);
            m_saving = false;
        } else if (m_file.IsOpen()) {
            ok = Flush() && !m_failed;
            ok = m_file.Close() && ok;
        }
        m_failed = false;
        m_writable = false;
        m_readMode = false;
        m_readOffset = 0;
        m_count = 0;
        return ok;
    }

    // Closes a save by handing it to set, which puts it in place with the others at its own
    // Commit; a save that failed is dropped and fails the set. True when the set took it.
    bool CloseInto(SaveFileSet& set)
    {
        bool ok = false;
        if (m_saving) {
            if (Flush() && !m_failed) {
                ok = set.Add(m_save);
            } else {
                m_save.Abandon();
                set.Fail();
            }
            m_saving = false;
        }
        Abandon();
        return ok;
    }

    // Drops a save without touching the target (a writer that failed on its own account);
    // closes any other file.
    void Abandon()
    {
        if (m_saving) {
            m_save.Abandon();
            m_saving = false;
        }
        m_file.Close();
        m_failed = false;
        m_writable = false;
        m_readMode = false;
        m_readOffset = 0;
        m_count = 0;
    }

    bool Flush()
    {
        if (m_failed)
            return false;
        if (m_count == 0)
            return true;
        if (m_readMode) {
            // Give the unread bytes back, so that the file position is the stream position.
            uint64_t position = 0;
            const bool moved = m_file.Tell(&position) && position >= m_count && m_file.Seek(position - m_count);
            m_readMode = false;
            m_readOffset = 0;
            m_count = 0;
            if (!moved)
                m_failed = true;
            return moved;
        }
        if (!WriteThrough(m_buffer, m_count))
            return false;
        m_count = 0;
        return true;
    }

    bool Read(void* destination, uint32_t n, uint32_t* readCount) override
    {
        uint32_t done = 0;
        if (readCount)
            *readCount = 0;
        if (m_failed || m_saving || !m_file.IsOpen() || (!destination && n))
            return false;
        if (!m_readMode && m_count && !Flush())
            return false;
        auto* out = static_cast<uint8_t*>(destination);
        if (m_readMode) {
            done = TakeBuffered(out, n);
        }
        const uint32_t bulk = (n - done) / N * N;
        if (bulk) {
            size_t got = 0;
            if (!m_file.Read(out + done, bulk, &got)) {
                m_failed = true;
                return false;
            }
            done += uint32_t(got);
            if (got < bulk)
                return Report(readCount, done);
        }
        if (done < n) {
            size_t got = 0;
            if (!m_file.Read(m_buffer, N, &got)) {
                m_failed = true;
                return false;
            }
            m_readMode = got > 0;
            m_readOffset = 0;
            m_count = uint32_t(got);
            done += TakeBuffered(out + done, n - done);
        }
        return Report(readCount, done);
    }

    bool Write(const void* source, uint32_t n, uint32_t* writtenCount) override
    {
        if (writtenCount)
            *writtenCount = 0;
        // A stream opened for reading only refuses writes and stays usable: gathering them would
        // only fail later, at a flush, and take the reads down with it.
        if (m_failed || !IsOpen() || !m_writable || (!source && n))
            return false;
        if (m_readMode && !Flush())
            return false;
        const auto* in = static_cast<const uint8_t*>(source);
        uint32_t done = n < N - m_count ? n : N - m_count;
        std::memcpy(m_buffer + m_count, in, done);
        m_count += done;
        if (m_count == N && !Flush())
            return false;
        const uint32_t bulk = (n - done) / N * N;
        if (bulk) {
            if (!WriteThrough(in + done, bulk))
                return false;
            done += bulk;
        }
        const uint32_t rest = n - done;
        if (rest) {
            std::memcpy(m_buffer + m_count, in + done, rest);
            m_count += rest;
        }
        if (writtenCount)
            *writtenCount = n;
        return true;
    }

    // True only when every byte was taken.
    bool WriteAll(const void* source, uint32_t n)
    {
        uint32_t written = 0;
        return Write(source, n, &written) && written == n;
    }

    bool SeekFromStart(uint32_t offset)
    {
        if (!Flush())
            return false;
        return m_saving ? m_save.Seek(offset) : m_file.Seek(offset);
    }

    // Forward only; a move inside what was read ahead touches no file.
    bool SeekRelative(uint32_t offset)
    {
        if (m_failed)
            return false;
        if (m_readMode) {
            if (offset < m_count) {
                m_readOffset += offset;
                m_count -= offset;
                return true;
            }
            offset -= m_count;
            m_readMode = false;
            m_readOffset = 0;
            m_count = 0;
        }
        if (!Flush())
            return false;
        uint64_t position = 0;
        if (!FilePosition(&position))
            return false;
        return m_saving ? m_save.Seek(position + offset) : m_file.Seek(position + offset);
    }

    uint32_t Tell() override
    {
        uint64_t position = 0;
        if (m_failed || !FilePosition(&position))
            return 0;
        if (m_readMode)
            position = position >= m_count ? position - m_count : 0;
        else
            position += m_count;
        return position > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(position);
    }

    bool Seek(uint32_t position) override { return SeekFromStart(position); }
    bool Skip(uint32_t count) override { return SeekRelative(count); }

private:
    uint32_t TakeBuffered(uint8_t* out, uint32_t n)
    {
        const uint32_t take = n < m_count ? n : m_count;
        std::memcpy(out, m_buffer + m_readOffset, take);
        m_readOffset += take;
        m_count -= take;
        if (m_count == 0) {
            m_readMode = false;
            m_readOffset = 0;
        }
        return take;
    }

    bool WriteThrough(const void* data, uint32_t n)
    {
        const bool ok = m_saving ? m_save.Write(data, n) : m_file.Write(data, n, nullptr);
        if (!ok)
            m_failed = true;
        return ok;
    }

    bool FilePosition(uint64_t* position) const
    {
        return m_saving ? m_save.Tell(position) : m_file.Tell(position);
    }

    static bool Report(uint32_t* readCount, uint32_t done)
    {
        if (readCount)
            *readCount = done;
        return true;
    }

    uint8_t m_buffer[N];
    bool m_readMode = false;
    bool m_failed = false;
    bool m_saving = false;
    bool m_writable = false;
    uint32_t m_readOffset = 0;
    uint32_t m_count = 0;
    Platform::File m_file;
    Platform::AtomicFileWriter m_save;
};

} // namespace Qel
