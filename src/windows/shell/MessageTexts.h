#pragma once
// The texts written for this program's own messages, beside the interface tables and in both
// languages: the status bar's line for a failed save, open, export or picture (with its cause)
// and for a finished or given-up export, and the questions
// of the desktop dialogs that the program starts itself (the overwrite question after the save
// chooser, the movie's compressor chooser). Like the tables, each lookup reads the language at
// the call.
#include <cstdint>

#include "base/ConstString.h"
#include "base/String.h"
#include "platform/FailureCause.h"

namespace Ostrel::Localization {

// A later success takes away only a failure of its own kind: a movie written puts no failed
// model right. The two exports read alike.
enum class Failure : uint32_t {
    kSave,        // the project could not be written
    kOpen,        // a project file was refused
    kMovieExport, // a movie export failed
    kModelExport, // a model export failed
    kPicture,     // a picture that a footage names cannot be read
};

// The status bar's line for a failure: what failed, why in brackets (when the cause is one a
// user can act on), then the file's own name (the folders are left to the log, so the line fits
// the strip). An empty path leaves the name out.
Qel::String<char16_t> GetFailureText(Failure failure, Platform::FailureCause cause, Qel::ConstString<char16_t> path);

// The status bar's line for an export that has written its file, naming the file as the failure
// lines do.
Qel::String<char16_t> GetExportDoneText(Qel::ConstString<char16_t> path);

// The status bar's line for an export that was given up while the program went on, naming the
// file it was for.
Qel::String<char16_t> GetExportGivenUpText(Qel::ConstString<char16_t> path);

// Hands the dialog texts of the interface language to the file dialog and the compressor
// chooser, which keep them until the next call (the program entry calls it once the language
// is chosen).
void InstallDialogTexts();

} // namespace Ostrel::Localization
