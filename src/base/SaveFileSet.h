#pragma once
// Saves that stand or fall together: the files of one export. Each file is written through its
// own save (a temporary beside its target) and, once all its bytes are in, handed to the set
// finished; the set renames them over their targets only at Commit, in the order they were
// handed over, so whatever names another file (a model naming its material file and textures)
// goes in last. A set given up, or failed anywhere, removes every temporary and every folder it
// made: each previous file stays as it was, and no new file is left beside them.
#include <string>

#include "base/Array.h"
#include "base/ConstString.h"
#include "platform/AtomicFile.h"

namespace Qel {

class SaveFileSet {
public:
    SaveFileSet() = default;
    // Without a successful Commit, everything the set holds or made goes.
    ~SaveFileSet() { Abandon(); }
    SaveFileSet(const SaveFileSet&) = delete;
    SaveFileSet& operator=(const SaveFileSet&) = delete;

    // Makes the folder (one level: its parent must exist) unless one is there already. A
    // folder made here is removed again when the set does not commit. False, with the cause
    // noted (and the path of a file in its way, FailureCause.h), when it cannot be had; the
    // set then fails.
    bool MakeFolder(ConstString<char16_t> path);
    bool MakeFolder(const std::string& path);

    // Takes a save whose bytes are all written: its temporary is synced and closed and waits
    // for Commit. False, with the save dropped and the set failed, when it could not be
    // finished, or when the abandonable work it belongs to is given up (WorkAbandon.h). The
    // save is left empty either way.
    bool Add(Platform::AtomicFileWriter& save);

    // Marks the set failed: a writer whose file cannot be whole says so, and nothing commits.
    void Fail() { m_failed = true; }
    bool IsFailed() const { return m_failed; }

    // Renames every save over its target, in the order they were added. False, with everything
    // the set held or made removed, when the set failed, when the abandonable work it belongs
    // to is given up, or when the first rename fails. Once a file is in place the rest follow,
    // the program's end notwithstanding; a rename failing after others went in (only a broken
    // disk refuses a rename within a folder) drops the saves after it.
    bool Commit();

    // Removes every temporary the set holds, then the folders it made (last first, each only
    // when empty). The set can be used again afterwards.
    void Abandon();

private:
    Array<Platform::AtomicFileWriter> m_saves;
    Array<std::string> m_madeFolders;
    bool m_failed = false;
};

} // namespace Qel
