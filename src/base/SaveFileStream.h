#pragma once
// The stream every save writes through: the bytes go to a temporary file beside the target,
// which replaces the target only when Commit finds that everything was written and closed.
// A save that fails, or is dropped without Commit, leaves the previous file untouched. A save
// made by abandonable work (an export, WorkAbandon.h) fails its writes once that work is given
// up, and its Commit drops it: a file the program's end cut short never replaces the target.
#include <cstdint>

#include "base/ConstString.h"
#include "base/Stream.h"
#include "platform/AtomicFile.h"

namespace Qel {

class SaveFileSet;

class SaveFileStream : public IStream {
public:
    SaveFileStream() = default;
    ~SaveFileStream() override = default; // drops an uncommitted save
    SaveFileStream(const SaveFileStream&) = delete;
    SaveFileStream& operator=(const SaveFileStream&) = delete;

    // Starts a save of the UTF-8 path; drops a save begun before.
    bool Open(ConstString<char> path);
    bool Open(ConstString<char16_t> path);
    bool IsOpen() const { return m_writer.IsOpen(); }
    // True when the target now holds everything written; see AtomicFileWriter::Commit.
    bool Commit();
    void Abandon() { m_writer.Abandon(); }
    // In place of Commit, for a file that goes in place with others: hands the written save to
    // the set, which renames it at its own Commit (SaveFileSet::Add).
    bool FinishInto(SaveFileSet& set);

    // A save stream only writes.
    bool Read(void* buffer, uint32_t size, uint32_t* bytesRead) override;
    bool Write(const void* buffer, uint32_t size, uint32_t* bytesWritten) override;
    bool Seek(uint32_t position) override;
    bool Skip(uint32_t count) override;
    uint32_t Tell() override;

private:
    Platform::AtomicFileWriter m_writer;
};

} // namespace Qel
