#pragma once
// A stream over a file on disk, named by its UTF-8 path. Reads go through a buffer so that
// decoders asking for a few bytes at a time do not pay a system call each; writes go straight
// to the file. Positions past 4 GiB are reported as 0xFFFFFFFF by Tell.
#include <cstdint>

#include "base/ConstString.h"
#include "base/Stream.h"
#include "platform/File.h"

namespace Qel {

class FileStream : public IStream {
public:
    // Mode bits for Open.
    enum Mode : unsigned {
        kRead = 1,      // the file must exist
        kWrite = 2,     // created, or emptied when it exists
        kReadWrite = 3, // created when missing, kept when it exists
    };

    FileStream() = default;
    ~FileStream() override;
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    // Closes a file held before. A mode with neither bit set is refused.
    bool Open(ConstString<char> path, unsigned mode);
    // The same for a UTF-16 path, as the rest of the program holds them.
    bool Open(ConstString<char16_t> path, unsigned mode);
    void Close();
    bool IsOpen() const { return m_file.IsOpen(); }

    bool Read(void* buffer, uint32_t size, uint32_t* bytesRead) override;
    bool Write(const void* buffer, uint32_t size, uint32_t* bytesWritten) override;
    bool Seek(uint32_t position) override;
    bool Skip(uint32_t count) override;
    // 0 when the position cannot be had; 0xFFFFFFFF when it does not fit in 32 bits.
    uint32_t Tell() override;

    // The file's size in bytes; false when it cannot be asked for.
    bool Size(uint64_t* size) const;

private:
    uint32_t Buffered() const { return m_bufferEnd - m_bufferPos; }
    // Puts the descriptor back at the logical position and forgets what was read ahead.
    bool DropReadAhead();

    Platform::File m_file;
    uint8_t* m_buffer = nullptr;
    uint32_t m_bufferPos = 0;
    uint32_t m_bufferEnd = 0;
};

} // namespace Qel
