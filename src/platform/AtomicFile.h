#pragma once
// Safe saving: every file the program saves is written to a temporary file in the target's
// folder and renamed over the target only after all bytes were written, synced and closed.
// A save that fails anywhere removes the temporary file and leaves the previous target
// byte for byte as it was. A save that succeeds syncs the folder after its rename and removes
// the temporaries of the same target that saves killed before their rename left behind (those
// of a process that still runs are left alone).
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/File.h"

namespace Platform {

class AtomicFileWriter {
public:
    AtomicFileWriter() = default;
    // Without a successful Commit the temporary file is removed.
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
    // A save changes hands whole (a set of saves put in place together takes finished ones);
    // the one moved from holds nothing.
    AtomicFileWriter(AtomicFileWriter&& other) noexcept;
    AtomicFileWriter& operator=(AtomicFileWriter&& other) noexcept;

    // Creates a new, empty temporary file beside targetPath. Abandons a save begun before.
    bool Open(const std::string& targetPath);
    bool IsOpen() const { return m_file.IsOpen(); }

    // A library that can only write by path (the zip layer) writes TempPath() itself and then
    // calls Commit; bytes written through Write go to the same file.
    const std::string& TempPath() const { return m_tempPath; }
    const std::string& TargetPath() const { return m_targetPath; }

    // All-or-nothing per call. A failed write makes the whole save fail at Commit.
    bool Write(const void* data, size_t size);
    bool Seek(uint64_t position);
    bool Tell(uint64_t* position) const;
    bool Size(uint64_t* size) const;

    // Syncs and closes the temporary file, renames it over the target and syncs the folder;
    // then removes the target's temporaries whose process has ended. False (with the temporary
    // file removed and the target untouched) when any step up to the rename, or any earlier
    // write, failed.
    bool Commit();
    // The first half of Commit, for saves that go in place together later: syncs and closes the
    // temporary file, which then waits (removed by Abandon or the destructor) until Commit
    // renames it. False, with the temporary removed, when a write or the sync failed. The lock
    // on the temporary goes with its descriptor: a set of finished saves holds no descriptor.
    bool Finish();
    bool IsFinished() const { return m_finished; }
    // Drops the save: the temporary file is removed, the target untouched.
    void Abandon();

    // Test hooks, process-wide: the nth call of Write from now on (1 = the next one) stores
    // some of its bytes and then fails; 0 switches this off.
    static void FailWriteForTesting(int nth);
    // While set, every Commit fails just before the rename, as a full disk would make it.
    static void FailCommitForTesting(bool fail);
    // Told each step that makes a save durable as it succeeds: the temporary file's bytes synced
    // (its path), the rename (the target's path), the target's folder synced (the folder's
    // path, "." for the current one). Null switches it off.
    enum class DurableStep { FileSynced, Renamed, FolderSynced };
    using DurableStepWatch = void (*)(DurableStep step, const std::string& path);
    static void WatchDurableStepsForTesting(DurableStepWatch watch);

private:
    void ReleaseLock();

    File m_file;
    std::string m_targetPath;
    std::string m_tempPath;
    // Holds a lock on the temporary while it is written, so that a save of the same name that
    // cannot see this process (another machine on a shared folder, another PID namespace) does
    // not take it for a killed save's leftover.
    int m_lockFd = -1;
    bool m_failed = false;
    bool m_finished = false;
};

// Saves a whole block in one go through AtomicFileWriter: true when the target now holds
// exactly these bytes; false leaves the previous target untouched.
bool WriteFileAtomically(const std::string& targetPath, const void* data, size_t size);

} // namespace Platform
