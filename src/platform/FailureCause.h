#pragma once
// Why a file could not be read or written, in the terms a user is told: the few causes that a
// user can put right (permission, space, a missing folder or file, a file of the wrong kind, a
// file in the way of a folder, content too large for its file or for the machine).
//
// The cause travels beside the false return, as errno does: every file call of this layer that
// fails notes its cause on the calling thread, and whoever runs a whole operation (the project's
// worker, the picture cache) clears it before and reads it after a failure. The latest failure
// is the one kept: a retry that succeeds changes nothing, and what fails last is what ended the
// operation.
#include <cstdint>
#include <string>

namespace Platform {

enum class FailureCause : uint32_t {
    kNone = 0,     // no failure noted
    kOther,        // a failure with no cause worth telling (an I/O error, memory)
    kNoPermission, // EACCES, EPERM, EROFS
    kNoSpace,      // ENOSPC, EDQUOT
    kNoFolder,     // the file's folder does not exist (or a part of its path is no folder)
    kNoFile,       // the folder exists, the file does not
    kNotItsKind,   // the file is there and readable, but its content is not what was expected
                   // (another kind of file, or damaged)
    kNameTaken,    // a folder was to be made where something that is no folder (a file, a
                   // dangling link) holds the name
    kPastFileLimits,    // what was to be written passes what one file can hold (a block past the
                        // program's cap, numbers past what the format can write)
    kPastMachineMemory, // what was to be written needs more memory than the machine has
};

// The calling thread's latest noted failure; kNone once cleared.
FailureCause GetFailureCause();
void ClearFailureCause();
void NoteFailureCause(FailureCause cause);

// The path that the latest noted failure concerns, when it is not the one the user asked for:
// the file standing where a folder was to be made, an export's texture that could not be
// written. Empty when none was noted; noting a cause without a path (every call below) forgets
// it, so it never outlives its failure.
const std::string& GetFailurePath();
void NoteFailureCause(FailureCause cause, const std::string& path);
// Names the path of the failure noted last, keeping its cause; nothing when none is noted.
void NoteFailurePath(const std::string& path);

// Notes the cause of a system call on path that failed with error (an errno value). creating:
// the call would have made the file, so a missing entry can only be a missing folder.
FailureCause NoteSystemFailure(int error, const std::string& path, bool creating);

// Notes why a file that a reader could not take cannot be read: the system's refusal when it
// cannot be opened, else (a readable file or no regular file at all) kNotItsKind.
FailureCause NoteUnreadableFile(const std::string& path);

} // namespace Platform
