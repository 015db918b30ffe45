#pragma once
// What the project's tools need of the application shell's main window until the shell itself
// exists: whether the mouse is over its work area (the child window showing the 3D view), where
// to say that a picture cannot be read, and the main window's per-frame step that drives the
// pointer tool.
#include "base/ConstString.h"
#include "platform/FailureCause.h"

namespace Ostrel::Projects {

class IKeyTables;
class Project;

class IMainWindow {
public:
    // The mouse is over the work area and over no other window; the pointer tool acts only
    // while this holds.
    virtual bool IsWorkAreaHovered() const = 0;
    // A footage's picture could not be read (missing, a folder, damaged): called on the main
    // thread once per file name that fails, after the log line, with why. A window without a
    // place to say it ignores it.
    virtual void OnPictureUnreadable(Qel::ConstString<char16_t> path, Platform::FailureCause cause)
    {
        (void)path;
        (void)cause;
    }
    // A picture said unreadable before is read well now (put back, or replaced by another
    // file), or its footage no longer names it; main thread.
    virtual void OnPictureReadAgain(Qel::ConstString<char16_t> path) { (void)path; }

protected:
    ~IMainWindow() = default;
};

// The main window's per-frame step for its project (main thread), after the framework's root
// update: the undo and redo keys of the project's history, then the pointer tool of the
// project's depth toolbox when it has one.
void UpdateMainWindowTools(Project& project, const IKeyTables& keys);

} // namespace Ostrel::Projects
