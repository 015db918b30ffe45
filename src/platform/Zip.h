#pragma once
// Zip archives through minizip: writes archives of deflated entries and reads one named entry
// back. Refused on reading: encrypted entries, entries whose declared size the caller does not
// accept, and entries whose data does not inflate to exactly the declared size and CRC-32.
// Paths and entry names are UTF-8 bytes, passed to the system unchanged.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/File.h"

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

    bool Open(const std::string& path);
    // The bytes must stay alive and unchanged until Close.
    bool OpenMemory(const void* data, size_t size);
    bool IsOpen() const { return m_handle != nullptr; }
    void Close();

    // Makes the entry of exactly this name (case-sensitive) current and gives the uncompressed
    // size its directory record declares. False when there is no such entry, or it is
    // encrypted. The caller decides whether it accepts the size before it allocates anything.
    bool FindEntry(const std::string& name, uint64_t* declaredSize);
    // Reads the current entry into buffer, which holds exactly its declared size. True only
    // when the data inflated to exactly that many bytes and its CRC-32 matched.
    bool ReadEntry(void* buffer, uint64_t size);

    // What the archive is read from; public only for the file calls minizip is given.
    struct Source {
        File file;
        const uint8_t* memory = nullptr; // used instead of file when not null
        size_t memorySize = 0;
        size_t memoryPosition = 0;
    };

private:
    Source m_source;
    void* m_handle = nullptr; // minizip's unzFile
    bool m_entryFound = false;
};

} // namespace Platform
