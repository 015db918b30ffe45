// Writing side of the zip layer (ZipWriter) over minizip; the reading side is ZipReader.cpp.
#include "platform/Zip.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <minizip/zip.h>

namespace Platform {

namespace {

// minizip moves at most an unsigned int per call; large buffers are fed in chunks.
constexpr size_t kChunkBytes = size_t(1) << 20;

// The finished archive goes to the file in chunks of this size.
constexpr size_t kFileChunkBytes = size_t(64) << 10;

// minizip's error result for seek callbacks.
constexpr long kSeekFailed = -1;

// The position a seek asks for, or false when it is before the start or past the end.
bool SeekTarget(uint64_t current, uint64_t size, ZPOS64_T offset, int origin, uint64_t* target)
{
    uint64_t base = 0;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR)
        base = current;
    else if (origin == ZLIB_FILEFUNC_SEEK_END)
        base = size;
    else if (origin != ZLIB_FILEFUNC_SEEK_SET)
        return false;
    // Offsets are unsigned, so a wrap means a seek before the start.
    *target = base + offset;
    return *target >= base && *target <= size;
}

// ---- Writing: minizip builds the archive in memory ------------------------------------------
// minizip leaks its entry record when writing a local header fails, so it never sees a file
// error: the archive goes to memory (about the size of the deflated document) and reaches the
// disk through the safe-save helper in ZipWriter::Close.

voidpf WriterOpen(voidpf opaque, const void*, int)
{
    return opaque;
}

uLong WriterRead(voidpf, voidpf, void*, uLong)
{
    return 0; // a new archive is never read back while it is written
}

uLong WriterWrite(voidpf, voidpf stream, const void* buffer, uLong size)
{
    auto* sink = static_cast<ZipWriter::Buffer*>(stream);
    try {
        if (sink->position + size > sink->bytes.size())
            sink->bytes.resize(sink->position + size);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    std::memcpy(sink->bytes.data() + sink->position, buffer, size);
    sink->position += size;
    return size;
}

ZPOS64_T WriterTell(voidpf, voidpf stream)
{
    return static_cast<ZipWriter::Buffer*>(stream)->position;
}

long WriterSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto* sink = static_cast<ZipWriter::Buffer*>(stream);
    uint64_t target = 0;
    if (!SeekTarget(sink->position, sink->bytes.size(), offset, origin, &target))
        return kSeekFailed;
    sink->position = size_t(target);
    return 0;
}

int WriterClose(voidpf, voidpf)
{
    return 0;
}

int WriterError(voidpf, voidpf)
{
    return 0;
}

void ReleaseBuffer(ZipWriter::Buffer& buffer)
{
    std::vector<uint8_t>().swap(buffer.bytes);
    buffer.position = 0;
}

} // namespace

// ---- ZipWriter -------------------------------------------------------------------------------

ZipWriter::~ZipWriter()
{
    Abandon();
}

bool ZipWriter::Create(const std::string& path)
{
    Abandon();
    if (!m_file.Open(path))
        return false;
    zlib_filefunc64_def functions = {
        WriterOpen, WriterRead, WriterWrite, WriterTell, WriterSeek, WriterClose, WriterError, &m_archive,
    };
    m_handle = zipOpen2_64(path.c_str(), APPEND_STATUS_CREATE, nullptr, &functions);
    if (m_handle == nullptr) {
        m_file.Abandon();
        return false;
    }
    return true;
}

bool ZipWriter::AddEntry(const std::string& name)
{
    if (m_handle == nullptr || m_entryOpen || name.find('\0') != std::string::npos)
        return false;
    // No file information: the entry's date and time fields stay zero (a zeroed record would
    // still stamp day 0 of month 1), so two saves of the same content are byte-identical.
    if (zipOpenNewFileInZip(m_handle, name.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                            Z_DEFAULT_COMPRESSION)
        != ZIP_OK) {
        m_failed = true;
        return false;
    }
    m_entryOpen = true;
    return true;
}

bool ZipWriter::Write(const void* data, size_t size)
{
    if (m_handle == nullptr || !m_entryOpen || m_failed || (size != 0 && data == nullptr))
        return false;
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (size != 0) {
        size_t chunk = std::min(size, kChunkBytes);
        if (zipWriteInFileInZip(m_handle, bytes, unsigned(chunk)) != ZIP_OK) {
            m_failed = true;
            return false;
        }
        bytes += chunk;
        size -= chunk;
    }
    return true;
}

bool ZipWriter::CloseEntry()
{
    if (m_handle == nullptr || !m_entryOpen)
        return false;
    m_entryOpen = false;
    if (zipCloseFileInZip(m_handle) != ZIP_OK) {
        m_failed = true;
        return false;
    }
    return true;
}

bool ZipWriter::Close()
{
    if (m_handle == nullptr)
        return false;
    bool ok = !m_failed;
    if (m_entryOpen)
        ok = CloseEntry() && ok;
    ok = zipClose(m_handle, nullptr) == ZIP_OK && ok;
    m_handle = nullptr;
    m_failed = false;
    const std::vector<uint8_t>& bytes = m_archive.bytes;
    for (size_t done = 0; ok && done < bytes.size(); done += kFileChunkBytes)
        ok = m_file.Write(bytes.data() + done, std::min(kFileChunkBytes, bytes.size() - done));
    ReleaseBuffer(m_archive);
    if (!ok) {
        m_file.Abandon();
        return false;
    }
    return m_file.Commit();
}

void ZipWriter::Abandon()
{
    if (m_handle != nullptr) {
        // minizip frees its buffers only in zipClose; what it writes now is thrown away.
        zipClose(m_handle, nullptr);
        m_handle = nullptr;
    }
    m_entryOpen = false;
    m_failed = false;
    ReleaseBuffer(m_archive);
    m_file.Abandon();
}

} // namespace Platform
