#pragma once
// Zip archives: writes archives of deflated entries through minizip, and reads one named stored
// or deflated entry back through libzip, which also takes zip64 end records and extra fields.
// Refused on reading: archives whose end records or directory do not hold together, encrypted
// entries, other compression methods, entries whose declared size the caller does not accept,
// and entries whose data does not come out as exactly the declared size and CRC-32. Paths and
// entry names are UTF-8 bytes, passed to the system unchanged.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/AtomicFile.h"

namespace Platform {

// Writes a new archive. The archive is built in memory and reaches the disk through the
// safe-save helper in Close: nothing appears at the target path until Close succeeded, and a
// failed or abandoned archive leaves the previous file as it was.
class ZipWriter {
public:
    ZipWriter() = default;
    // An archive that was never closed successfully is abandoned.
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // Starts a new archive for the path; an archive begun before is abandoned.
    bool Create(const std::string& path);
    bool IsOpen() const { return m_handle != nullptr; }
    // Starts an entry compressed with deflate at the default level, without a password.
    bool AddEntry(const std::string& name);
    bool Write(const void* data, size_t size);
    bool CloseEntry();
    // Finishes the archive and puts it in place of the target. False when this or any earlier
    // step failed; the target is then untouched and no temporary file is left.
    bool Close();
    // Drops the archive without touching the target.
    void Abandon();

    // Where minizip's output goes until Close; public only for the file calls it is given.
    struct Buffer {
        std::vector<uint8_t> bytes;
        size_t position = 0;
    };

private:
    AtomicFileWriter m_file;
    Buffer m_archive;
    void* m_handle = nullptr; // minizip's zipFile
    bool m_entryOpen = false;
    bool m_failed = false;
};

// Reads entries of an existing archive, from a file or from memory.
class ZipReader {
public:
    ZipReader() = default;
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    // False, with nothing open, for anything that is not an archive holding at least one entry.
    bool Open(const std::string& path);
    // The bytes must stay alive and unchanged until Close.
    bool OpenMemory(const void* data, size_t size);
    bool IsOpen() const { return m_archive != nullptr; }
    void Close();

    // Makes the entry of exactly this name (case-sensitive, compared byte for byte) current and
    // gives the uncompressed size its directory record declares. False when there is no such
    // entry, it is encrypted or compressed by a method other than store and deflate. The caller
    // decides whether it accepts the size before it allocates anything.
    bool FindEntry(const std::string& name, uint64_t* declaredSize);
    // Reads the current entry into buffer, which holds exactly its declared size. True only
    // when the data came out as exactly that many bytes and its CRC-32 matched.
    bool ReadEntry(void* buffer, uint64_t size);

private:
    bool Adopt(void* archive);
    // Opens the archive from libzip's source (a zip_source_t, freed on failure) of that size.
    bool OpenSource(void* source, uint64_t archiveSize);

    void* m_archive = nullptr; // libzip's zip_t
    int64_t m_entry = -1;      // index of the entry FindEntry made current
    uint64_t m_archiveSize = 0;
};

} // namespace Platform
