#include "windows/shell/ProgramEntry.h"

#include "export/_2DFootageModelSource.h"
#include "framework/app/Application.h"
#include "platform/Gl.h"

#include <string>

namespace Ostrel {

namespace {

// "Varnix Ostrel" and the build date, as the caption shows it.
std::u16string& WindowTitle()
{
    static std::u16string title = [] {
        std::u16string text = u"Varnix Ostrel ";
        for (const char* c = __DATE__; *c; ++c)
            text.push_back(static_cast<char16_t>(*c));
        return text;
    }();
    return title;
}

bool Nothing() { return true; }

bool OnInitialize()
{
    Zorbel::Application::GetState().closeGuard = true;
    return true;
}

bool OnUpdate()
{
    Zorbel::Application::State& state = Zorbel::Application::GetState();
    if (state.closeRequested) {
        state.closeRequested = false;
        // Nothing can be unsaved yet, so a close request closes.
        Zorbel::Application::PostQuitRequest();
    }
    return true;
}

bool OnRenderBegin(uint32_t)
{
    glClearColor(0.2f, 0.2f, 0.2f, 0.0f);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    return true;
}

bool OnRenderView() { return true; }
bool OnFinalize() { return true; }

} // namespace

int RunProgram(int, char**)
{
    Zorbel::Application::State& state = Zorbel::Application::GetState();
    state.title = WindowTitle().c_str();
    state.acceptDroppedFiles = true;
    // Before any project exists: the footages' model export reaches the export code this way.
    Projects::InstallFootageModelExport();

    Zorbel::Application::Callbacks& callbacks = Zorbel::Application::GetCallbacks();
    callbacks = Zorbel::Application::Callbacks();
    callbacks.onInitialize = &OnInitialize;
    callbacks.update = &OnUpdate;
    callbacks.renderBegin = &OnRenderBegin;
    callbacks.renderView0 = &OnRenderView;
    callbacks.onFinalize = &OnFinalize;
    callbacks.preUpdate = &Nothing;
    callbacks.postUpdate = &Nothing;
    callbacks.renderView1 = &Nothing;
    callbacks.afterViews = &Nothing;
    return Zorbel::Application::Run();
}

} // namespace Ostrel
