// Reading side of the zip layer (ZipReader) over libzip: zip64 end records, locators and extra
// fields are read as the format defines them. minizip, which writes our archives, cannot open an
// archive whose end records are zip64, as other archivers write when they repack.
#include "platform/Zip.h"

#include <algorithm>

#include <zip.h>

#include "platform/FailureCause.h"

namespace Platform {

namespace {

// Read-only, without ZIP_CHECKCONS: with it Debian 12's libzip (1.7) refuses every archive whose
// entry has a data descriptor and also a size in its local header, as macOS's archiver and
// Info-ZIP write them, and refuses a whole project for a mismatch in an entry that is never
// read. What is read is checked all the same: the directory's size and CRC-32 must match the
// data that comes out.
constexpr int kOpenFlags = ZIP_RDONLY;

// Large entries are read in chunks of this size.
constexpr uint64_t kChunkBytes = uint64_t(1) << 20;

zip_t* Archive(void* handle)
{
    return static_cast<zip_t*>(handle);
}

} // namespace

ZipReader::~ZipReader()
{
    Close();
}

bool ZipReader::Adopt(void* archive)
{
    m_archive = archive;
    // libzip opens an empty file as an archive without entries; neither holds a project.
    if (m_archive == nullptr || zip_get_num_entries(Archive(m_archive), 0) <= 0) {
        Close();
        return false;
    }
    return true;
}

bool ZipReader::Open(const std::string& path)
{
    Close();
    if (path.empty() || path.find('\0') != std::string::npos)
        return false;
    zip_error_t error;
    zip_error_init(&error);
    // A length of 0: the whole file.
    zip_source_t* source = zip_source_file_create(path.c_str(), 0, 0, &error);
    zip_error_fini(&error);
    zip_stat_t file;
    zip_stat_init(&file);
    if (source == nullptr || zip_source_stat(source, &file) != 0 || !(file.valid & ZIP_STAT_SIZE)) {
        if (source != nullptr)
            zip_source_free(source);
        NoteUnreadableFile(path);
        return false;
    }
    if (OpenSource(source, file.size))
        return true;
    NoteUnreadableFile(path);
    return false;
}

bool ZipReader::OpenMemory(const void* data, size_t size)
{
    Close();
    if (data == nullptr || size == 0)
        return false;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(data, size, 0, &error);
    zip_error_fini(&error);
    return source != nullptr && OpenSource(source, size);
}

bool ZipReader::OpenSource(void* handle, uint64_t archiveSize)
{
    zip_source_t* source = static_cast<zip_source_t*>(handle);
    zip_error_t error;
    zip_error_init(&error);
    zip_t* archive = zip_open_from_source(source, kOpenFlags, &error);
    zip_error_fini(&error);
    // The archive owns the source once it opened; before that it is ours to free.
    if (archive == nullptr)
        zip_source_free(source);
    m_archiveSize = archiveSize;
    return Adopt(archive);
}

void ZipReader::Close()
{
    if (m_archive != nullptr) {
        // Read-only: nothing to write back.
        zip_discard(Archive(m_archive));
        m_archive = nullptr;
    }
    m_entry = -1;
}

bool ZipReader::FindEntry(const std::string& name, uint64_t* declaredSize)
{
    m_entry = -1;
    if (m_archive == nullptr || name.empty() || name.find('\0') != std::string::npos)
        return false;
    // Raw names: no guessing of code pages, the bytes are compared as they are stored.
    const zip_int64_t index = zip_name_locate(Archive(m_archive), name.c_str(), ZIP_FL_ENC_RAW);
    if (index < 0)
        return false;
    zip_stat_t info;
    zip_stat_init(&info);
    if (zip_stat_index(Archive(m_archive), zip_uint64_t(index), ZIP_FL_ENC_RAW, &info) != 0)
        return false;
    const zip_uint64_t needed = ZIP_STAT_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
    if ((info.valid & needed) != needed || info.encryption_method != ZIP_EM_NONE)
        return false;
    if (info.comp_method != ZIP_CM_STORE && info.comp_method != ZIP_CM_DEFLATE)
        return false;
    // Compressed data said to run past the end of the archive: a deflate stream that ends early
    // would still come out whole, but the directory is damaged.
    if (!(info.valid & ZIP_STAT_COMP_SIZE) || info.comp_size > m_archiveSize)
        return false;
    // The declared size is the file's word, and the reader sizes its buffer by it: a size that
    // the entry's bytes cannot hold (deflate makes at most 258 bytes of two bits, about 1032 to
    // one; a stored entry is its bytes) is a damaged or hostile archive, refused before anything
    // is allocated for it.
    constexpr zip_uint64_t kDeflateMostExpansion = 1032;
    const zip_uint64_t most =
        info.comp_method == ZIP_CM_STORE ? info.comp_size : info.comp_size * kDeflateMostExpansion + 1024;
    if (info.size > most)
        return false;
    if (declaredSize != nullptr)
        *declaredSize = info.size;
    m_entry = index;
    return true;
}

bool ZipReader::ReadEntry(void* buffer, uint64_t size)
{
    if (m_archive == nullptr || m_entry < 0 || (buffer == nullptr && size != 0))
        return false;
    const zip_uint64_t index = zip_uint64_t(m_entry);
    m_entry = -1;
    zip_file_t* file = zip_fopen_index(Archive(m_archive), index, 0);
    if (file == nullptr)
        return false;
    auto* bytes = static_cast<uint8_t*>(buffer);
    uint64_t done = 0;
    bool ok = true;
    while (done < size) {
        const zip_int64_t read = zip_fread(file, bytes + done, std::min(size - done, kChunkBytes));
        if (read <= 0) {
            ok = false; // broken data, or an entry shorter than it claims
            break;
        }
        done += uint64_t(read);
    }
    if (ok) {
        // Read on to the end: libzip checks the CRC-32 and the size only once every byte went
        // through it, and a longer entry shows here.
        uint8_t extra;
        ok = zip_fread(file, &extra, 1) == 0;
    }
    const int closed = zip_fclose(file);
    return ok && closed == 0;
}

} // namespace Platform
