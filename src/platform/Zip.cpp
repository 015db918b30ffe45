#include "platform/Zip.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <minizip/unzip.h>
#include <minizip/zip.h>

namespace Platform {

namespace {

// minizip moves at most an unsigned int per call; large buffers are fed in chunks.
constexpr size_t kChunkBytes = size_t(1) << 20;

// The finished archive goes to the file in chunks of this size.
constexpr size_t kFileChunkBytes = size_t(64) << 10;

// Bit 0 of the general purpose flags of a zip entry: the data is encrypted (APPNOTE 4.4.4).
constexpr unsigned long kEncryptedFlag = 1;
// Compression methods this reader inflates (APPNOTE 4.4.5).
constexpr unsigned long kMethodStored = 0;
constexpr unsigned long kMethodDeflated = Z_DEFLATED;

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

// ---- Reading: from a file or from a block of memory ------------------------------------------

voidpf ReaderOpen(voidpf opaque, const void*, int)
{
    return opaque;
}

uLong ReaderRead(voidpf, voidpf stream, void* buffer, uLong size)
{
    auto* source = static_cast<ZipReader::Source*>(stream);
    if (source->memory == nullptr) {
        size_t done = 0;
        return source->file.Read(buffer, size, &done) ? uLong(done) : 0;
    }
    size_t count = std::min<size_t>(size, source->memorySize - source->memoryPosition);
    if (count != 0)
        std::memcpy(buffer, source->memory + source->memoryPosition, count);
    source->memoryPosition += count;
    return uLong(count);
}

uLong ReaderWrite(voidpf, voidpf, const void*, uLong)
{
    return 0;
}

bool SourceTell(ZipReader::Source& source, uint64_t* position)
{
    if (source.memory != nullptr) {
        *position = source.memoryPosition;
        return true;
    }
    return source.file.Tell(position);
}

ZPOS64_T ReaderTell(voidpf, voidpf stream)
{
    uint64_t position = 0;
    if (!SourceTell(*static_cast<ZipReader::Source*>(stream), &position))
        return ZPOS64_T(-1);
    return position;
}

long ReaderSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto& source = *static_cast<ZipReader::Source*>(stream);
    uint64_t current = 0;
    uint64_t size = source.memorySize;
    if (!SourceTell(source, &current) || (source.memory == nullptr && !source.file.Size(&size)))
        return kSeekFailed;
    uint64_t target = 0;
    if (!SeekTarget(current, size, offset, origin, &target))
        return kSeekFailed;
    if (source.memory != nullptr) {
        source.memoryPosition = size_t(target);
        return 0;
    }
    return source.file.Seek(target) ? 0 : kSeekFailed;
}

int ReaderClose(voidpf, voidpf)
{
    return 0;
}

int ReaderError(voidpf, voidpf)
{
    return 0;
}

unzFile OpenArchive(ZipReader::Source& source)
{
    zlib_filefunc64_def functions = {
        ReaderOpen, ReaderRead, ReaderWrite, ReaderTell, ReaderSeek, ReaderClose, ReaderError, &source,
    };
    // The name is only handed back to ReaderOpen, which ignores it.
    return unzOpen2_64("", &functions);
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

// ---- ZipReader -------------------------------------------------------------------------------

ZipReader::~ZipReader()
{
    Close();
}

bool ZipReader::Open(const std::string& path)
{
    Close();
    if (!m_source.file.Open(path, File::kRead))
        return false;
    m_handle = OpenArchive(m_source);
    if (m_handle == nullptr) {
        Close();
        return false;
    }
    return true;
}

bool ZipReader::OpenMemory(const void* data, size_t size)
{
    Close();
    if (data == nullptr || size == 0)
        return false;
    m_source.memory = static_cast<const uint8_t*>(data);
    m_source.memorySize = size;
    m_handle = OpenArchive(m_source);
    if (m_handle == nullptr) {
        Close();
        return false;
    }
    return true;
}

void ZipReader::Close()
{
    if (m_handle != nullptr) {
        unzClose(m_handle);
        m_handle = nullptr;
    }
    m_source.file.Close();
    m_source.memory = nullptr;
    m_source.memorySize = 0;
    m_source.memoryPosition = 0;
    m_entryFound = false;
}

bool ZipReader::FindEntry(const std::string& name, uint64_t* declaredSize)
{
    m_entryFound = false;
    if (m_handle == nullptr || name.empty() || name.find('\0') != std::string::npos)
        return false;
    if (unzLocateFile(m_handle, name.c_str(), 1) != UNZ_OK)
        return false;
    unz_file_info64 info;
    if (unzGetCurrentFileInfo64(m_handle, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return false;
    if ((info.flag & kEncryptedFlag) != 0)
        return false;
    if (info.compression_method != kMethodStored && info.compression_method != kMethodDeflated)
        return false;
    if (declaredSize != nullptr)
        *declaredSize = info.uncompressed_size;
    m_entryFound = true;
    return true;
}

bool ZipReader::ReadEntry(void* buffer, uint64_t size)
{
    if (m_handle == nullptr || !m_entryFound || (buffer == nullptr && size != 0))
        return false;
    m_entryFound = false;
    if (unzOpenCurrentFile(m_handle) != UNZ_OK)
        return false;
    auto* bytes = static_cast<uint8_t*>(buffer);
    uint64_t done = 0;
    bool ok = true;
    while (done < size) {
        size_t chunk = size_t(std::min<uint64_t>(size - done, kChunkBytes));
        int read = unzReadCurrentFile(m_handle, bytes + done, unsigned(chunk));
        if (read <= 0) {
            ok = false; // broken data, or an entry shorter than it claims
            break;
        }
        done += uint64_t(read);
    }
    if (ok) {
        // Read on to the end: minizip checks the CRC only once every byte went through it.
        uint8_t extra;
        ok = unzReadCurrentFile(m_handle, &extra, 1) == 0;
    }
    // UNZ_CRCERROR when the whole entry was read and its CRC-32 did not match.
    const int closed = unzCloseCurrentFile(m_handle);
    return ok && closed == UNZ_OK;
}

} // namespace Platform
