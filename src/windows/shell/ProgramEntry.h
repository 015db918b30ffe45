#pragma once
// The program's entry into the frame. Before the frame runs it fixes the interface language from
// the user's locale, the window title and the acceptance of dropped files, and fills the frame's
// callback table with the program's hooks. The hooks then build the program once the window
// exists (the main window, the project named on the command line or else the tutorial, the
// splash), turn each close request into the save question, draw every frame through the project
// and tidy up before the window goes.
#include <cstdint>

#include "base/String.h"
#include "framework/app/Application.h"
#include "framework/widgets/RootWindow.h"

namespace Ostrel::Projects {
class Project;
} // namespace Ostrel::Projects

namespace Ostrel {

// The whole run: returns the frame's exit status.
int RunProgram(int argc, char** argv);

namespace ProgramEntry {

// What the command line asks for at start: the project file named by the first argument.
struct StartRequest {
    // Absolute; empty when nothing is to be opened.
    Qel::String<char16_t> projectPath;
    // The argument was not UTF-8 text and was skipped (a converted name would name another file).
    bool argumentSkipped = false;
};

// Reads argv[1]: an empty or missing argument opens nothing; a relative path is taken from the
// current folder.
StartRequest ReadCommandLine(int argc, char* const* argv);
// The request that OnInitialize acts on.
void SetStartRequest(StartRequest request);

// Sets the interface language from the user's locale.
void ChooseLanguage();

// The frame's callback table with the program's hooks, in the frame's order: no message hook,
// OnInitialize, a hook doing nothing, OnUpdate, a hook doing nothing, OnRenderBegin,
// OnRenderView, two hooks doing nothing (the interface pass and the end of the views) and
// OnFinalize.
void FillCallbacks(Zorbel::Application::Callbacks& callbacks);

bool OnInitialize();
bool OnUpdate();
bool OnRenderBegin(uint32_t eye);
bool OnRenderView();
bool OnFinalize();

// Builds the main window and makes it the application root (disabled at once when the overlay
// has the input).
void CreateMainWindow();
// The first two lines of the log: the product title, then the build's date and time.
void WriteBanner();

// What the hooks need of the main window, reached through the application root. The program's
// own main window serves it unless a test installs another.
class MainWindowAccess {
public:
    virtual ~MainWindowAccess() = default;
    // A new main window, not yet installed; null when it cannot be built.
    virtual Zorbel::Windows::RootPtr Create() = 0;
    // The project of the main window root; null when root is not the main window or has none.
    virtual Projects::Project* GetProject(Zorbel::Windows::RootWindow& root) = 0;
    // Opens path as the project; false when root has no project.
    virtual bool OpenProject(Zorbel::Windows::RootWindow& root, Qel::ConstString<char16_t> path) = 0;
    // The save question before closing: true when the question now shows, false when there is
    // nothing to save and the window may go.
    virtual bool AskSaveChanges(Zorbel::Windows::RootWindow& root, bool close) = 0;
    virtual void ShowSplashWindow(Zorbel::Windows::RootWindow& root) = 0;
    virtual void ShowTutorialWindow(Zorbel::Windows::RootWindow& root) = 0;
};
// Null restores the program's own.
void SetMainWindowAccess(MainWindowAccess* access);

} // namespace ProgramEntry

} // namespace Ostrel
