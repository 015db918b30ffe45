#include "windows/shell/ProgramEntry.h"

#include <string_view>

#include "base/Log.h"
#include "base/Path.h"
#include "base/Utf8.h"
#include "export/_2DFootageModelSource.h"
#include "platform/Gl.h"
#include "platform/UserLocale.h"
#include "projects/model/Project.h"
#include "windows/shell/BuiltinTextures.h"
#include "windows/shell/FixedTexts.h"
#include "windows/shell/Localization.h"
#include "windows/shell/MessageTexts.h"
#include "windows/shell/ProgramLog.h"
#include "windows/shell/RootWindow.h"

namespace Ostrel {

namespace ProgramEntry {

namespace {

// The grey that the frame shows while no project draws (red, green, blue, alpha).
constexpr float kNoProjectClear[4] = {0.2f, 0.2f, 0.2f, 0.0f};

// "Varnix Ostrel" and the build date, as the caption shows it.
std::u16string& WindowTitle()
{
    static std::u16string title = [] {
        std::u16string text = Localization::kProductTitle;
        text.push_back(u' ');
        for (const char* c = __DATE__; *c; ++c)
            text.push_back(static_cast<char16_t>(*c));
        return text;
    }();
    return title;
}

// The program's own main window behind the hooks' narrow view of it.
class ProgramMainWindow final : public MainWindowAccess {
public:
    Zorbel::Windows::RootPtr Create() override { return Qel::MakeCounted<Windows::RootWindow>(); }

    Projects::Project* GetProject(Zorbel::Windows::RootWindow& root) override
    {
        Windows::RootWindow* main = MainWindow(root);
        return main ? main->GetProject().Get() : nullptr;
    }

    bool OpenProject(Zorbel::Windows::RootWindow& root, Qel::ConstString<char16_t> path) override
    {
        Windows::RootWindow* main = MainWindow(root);
        if (!main || !main->GetProject())
            return false;
        main->OpenProjectFile(path);
        return true;
    }

    bool AskSaveChanges(Zorbel::Windows::RootWindow& root, bool close) override
    {
        Windows::RootWindow* main = MainWindow(root);
        return main && main->AskSaveChanges(close);
    }

    void ShowSplashWindow(Zorbel::Windows::RootWindow& root) override
    {
        if (Windows::RootWindow* main = MainWindow(root))
            main->ShowSplashWindow();
    }

    void ShowTutorialWindow(Zorbel::Windows::RootWindow& root) override
    {
        if (Windows::RootWindow* main = MainWindow(root))
            main->ShowTutorialWindow();
    }

private:
    static Windows::RootWindow* MainWindow(Zorbel::Windows::RootWindow& root)
    {
        return root.IsKindOf(&Windows::RootWindow::kTypeTag) ? static_cast<Windows::RootWindow*>(&root) : nullptr;
    }
};

ProgramMainWindow g_programMainWindow;
MainWindowAccess* g_access = &g_programMainWindow;
StartRequest g_start;

// The hooks this program leaves empty: before and after the roots' update, the interface pass
// of each view and the end of the views.
bool Nothing() { return true; }

} // namespace

StartRequest ReadCommandLine(int argc, char* const* argv)
{
    StartRequest request;
    if (argc < 2 || !argv[1] || !argv[1][0])
        return request;
    const std::string_view argument(argv[1]);
    if (!Qel::IsUtf8(argument)) {
        request.argumentSkipped = true;
        return request;
    }
    Qel::String<char16_t> path;
    if (Qel::Utf8ToUtf16(path, Qel::ConstString<char>::From(argument)))
        request.projectPath = Zorbel::GetAbsolutePath(path);
    return request;
}

void SetStartRequest(StartRequest request) { g_start = std::move(request); }

void ChooseLanguage()
{
    Localization::CurrentLanguage = Localization::LanguageOfLocale(Platform::GetMessagesLocaleName());
    Localization::InstallDialogTexts();
}

void FillCallbacks(Zorbel::Application::Callbacks& callbacks)
{
    callbacks = Zorbel::Application::Callbacks();
    callbacks.messageHook = nullptr;
    callbacks.onInitialize = &OnInitialize;
    callbacks.preUpdate = &Nothing;
    callbacks.update = &OnUpdate;
    callbacks.postUpdate = &Nothing;
    callbacks.renderBegin = &OnRenderBegin;
    callbacks.renderView0 = &OnRenderView;
    callbacks.renderView1 = &Nothing;
    callbacks.afterViews = &Nothing;
    callbacks.onFinalize = &OnFinalize;
}

void SetMainWindowAccess(MainWindowAccess* access) { g_access = access ? access : &g_programMainWindow; }

void CreateMainWindow()
{
    Zorbel::Windows::RootPtr main = g_access->Create();
    Zorbel::Windows::GetApplicationRoot() = main;
    // The overlay has the input (Ctrl+F12): the new root starts as the toggle would have left it.
    if (main && Zorbel::Windows::IsOverlayShown())
        main->SetDisabled(true);
}

void WriteBanner()
{
    Qel::String<char> title;
    Qel::Utf16ToUtf8(title, Qel::ConstString<char16_t>(Localization::kProductTitle));
    Qel::WriteLogLine(title.CStr());

    Qel::String<char> build;
    Qel::Utf16ToUtf8(build, Qel::ConstString<char16_t>(Localization::kBuildTimeLabel));
    build.Append(__DATE__);
    build.AppendUnit(' ');
    build.Append(__TIME__);
    Qel::WriteLogLine(build.CStr());
}

bool OnInitialize()
{
    // The built-in pictures first: every window built from here on finds its textures.
    BuiltinTextures::Load();
    // From now on a close request waits for OnUpdate's question.
    Zorbel::Application::GetState().closeGuard = true;
    CreateMainWindow();
    ProgramLog::Install();
    WriteBanner();

    if (g_start.argumentSkipped)
        Qel::WriteLogLine("The command line's project path is not UTF-8 text; it was skipped.");
    const Zorbel::Windows::RootPtr root = Zorbel::Windows::GetApplicationRoot();
    if (!root)
        return true;
    if (!g_start.projectPath.IsEmpty() && g_access->OpenProject(*root, g_start.projectPath)) {
        g_access->ShowSplashWindow(*root);
        return true;
    }
    g_access->ShowTutorialWindow(*root);
    g_access->ShowSplashWindow(*root);
    return true;
}

bool OnUpdate()
{
    Zorbel::Application::State& state = Zorbel::Application::GetState();
    if (!state.closeRequested)
        return true;
    state.closeRequested = false;
    const Zorbel::Windows::RootPtr root = Zorbel::Windows::GetApplicationRoot();
    if (!root)
        return true;
    if (!g_access->AskSaveChanges(*root, true))
        Zorbel::Application::PostQuitRequest();
    else if (state.minimised)
        Zorbel::Application::RestoreWindow(); // so that the question can be seen
    return true;
}

bool OnRenderBegin(uint32_t)
{
    const Zorbel::Windows::RootPtr root = Zorbel::Windows::GetApplicationRoot();
    if (Projects::Project* project = root ? g_access->GetProject(*root) : nullptr) {
        project->RenderBegin();
        return true;
    }
    glClearColor(kNoProjectClear[0], kNoProjectClear[1], kNoProjectClear[2], kNoProjectClear[3]);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    return true;
}

bool OnRenderView()
{
    const Zorbel::Windows::RootPtr root = Zorbel::Windows::GetApplicationRoot();
    if (Projects::Project* project = root ? g_access->GetProject(*root) : nullptr)
        project->RenderView();
    return true;
}

bool OnFinalize()
{
    // While the context still exists; pictures still shown keep theirs until their windows go.
    // The log window goes with the overlay in the frame's teardown, which follows.
    BuiltinTextures::Release();
    ProgramLog::Remove();
    return true;
}

} // namespace ProgramEntry

int RunProgram(int argc, char** argv)
{
    ProgramEntry::ChooseLanguage();
    ProgramEntry::SetStartRequest(ProgramEntry::ReadCommandLine(argc, argv));
    Zorbel::Application::State& state = Zorbel::Application::GetState();
    state.acceptDroppedFiles = true;
    state.title = ProgramEntry::WindowTitle().c_str();
    // Before any project exists: the footages' model export reaches the export code this way.
    Projects::InstallFootageModelExport();
    ProgramEntry::FillCallbacks(Zorbel::Application::GetCallbacks());
    return Zorbel::Application::Run();
}

} // namespace Ostrel
