#pragma once
// The project archive: a zip file holding deflated entries (the project file has exactly one,
// "Project.xml"). Reading refuses entries above the block cap, encrypted entries and entries
// whose data does not match their declared size and CRC-32.
#include <cstddef>
#include <cstdint>

#include "base/ConstString.h"
#include "base/String.h"
#include "platform/Zip.h"

namespace Zorbel {

// Writes a new archive. Nothing appears at the path until Close succeeded: the archive is
// written beside it and put in its place only then, so a save that fails anywhere leaves the
// previous file as it was.
class ZipArchive {
public:
    ZipArchive() = default;
    // An archive that was not closed successfully is dropped; the target stays untouched.
    ~ZipArchive() = default;
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    bool Create(Qel::ConstString<char16_t> path);
    bool IsOpen() const { return m_writer.IsOpen(); }
    // Starts an entry (an 8-bit name), deflated at the default level, without a password.
    bool AddEntry(Qel::ConstString<char> name);
    bool Write(const void* bytes, uint32_t count);
    bool CloseEntry();
    // False when this or any earlier step failed; the previous file is then kept.
    bool Close();

private:
    Platform::ZipWriter m_writer;
};

// Reads entries of an existing archive.
class ZipArchiveReader {
public:
    ZipArchiveReader() = default;
    ~ZipArchiveReader() = default;
    ZipArchiveReader(const ZipArchiveReader&) = delete;
    ZipArchiveReader& operator=(const ZipArchiveReader&) = delete;

    bool Open(Qel::ConstString<char16_t> path);
    // The bytes must stay alive and unchanged until Close.
    bool OpenMemory(const void* data, size_t size);
    bool IsOpen() const { return m_reader.IsOpen(); }
    void Close() { m_reader.Close(); }

    // Reads the whole entry of exactly this name into out. False (out empty) when there is no
    // such entry, its declared size is above the block cap (nothing is allocated then), or
    // its data is damaged: it must inflate to exactly the declared size with a matching CRC.
    bool ReadEntry(Qel::ConstString<char> name, Qel::String<char>& out);

private:
    Platform::ZipReader m_reader;
};

} // namespace Zorbel
