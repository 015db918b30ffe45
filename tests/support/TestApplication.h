#pragma once
// A test application for the frame: its callbacks log their calls, and a script runs in the
// update callback, frame by frame, until it asks to quit. One instance at a time.
#include "base/BaseServices.h"
#include "framework/app/Application.h"
#include "framework/app/DroppedFiles.h"
#include "framework/app/FrameSeams.h"
#include "framework/app/GlDevice.h"
#include "platform/AppWindow.h"
#include "platform/Gl.h"

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace TestSupport {

// A test application: the callbacks log their calls, and a script runs in the update callback
// (frame by frame) until it asks to quit.
struct TestApp {
    static TestApp* current;
    std::vector<std::string> log;
    int updates = 0;
    bool focusGiven = false;
    std::function<void(int update)> onUpdate;
    std::function<void()> onInit;
    std::thread::id mainThread = std::this_thread::get_id();

    TestApp()
    {
        current = this;
        Qel::StartBaseServices();
        Zorbel::Application::GetCallbacks() = Zorbel::Application::Callbacks();
        Zorbel::Application::GetState() = Zorbel::Application::State();
        Zorbel::Application::Callbacks& c = Zorbel::Application::GetCallbacks();
        c.onInitialize = [] { current->log.push_back("initialise"); if (current->onInit) current->onInit(); return true; };
        c.preUpdate = [] {
            current->log.push_back("pre-update");
            // Xvfb has no window manager to give the shown window the keyboard.
            if (!current->focusGiven) {
                if (Platform::AppWindow* window = Zorbel::Application::GetWindow())
                    window->SetInputFocus();
                current->focusGiven = true;
            }
            return true;
        };
        c.update = [] {
            current->log.push_back("update");
            const int n = ++current->updates;
            if (current->onUpdate)
                current->onUpdate(n);
            if (n > 200) // a script that never quits must not hang the test
                Zorbel::Application::PostQuitRequest();
            return true;
        };
        c.postUpdate = [] { current->log.push_back("post-update"); return true; };
        c.renderBegin = [](uint32_t eye) {
            glClearColor(0.2f, 0.2f, 0.2f, 0.0f);
            glClearStencil(0);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
            return eye == 1;
        };
        c.onFinalize = [] { current->log.push_back("finalise"); return true; };
    }
    ~TestApp()
    {
        Zorbel::SetFrameTrace(nullptr);
        Zorbel::GlDevice::SetFormatFilter(nullptr);
        Zorbel::Application::GetCallbacks() = Zorbel::Application::Callbacks();
        Zorbel::Application::GetState() = Zorbel::Application::State();
        Zorbel::DroppedFiles::Clear();
        Qel::ShutdownBaseServices();
        current = nullptr;
    }
};
inline TestApp* TestApp::current = nullptr;

} // namespace TestSupport
