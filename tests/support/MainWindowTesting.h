#pragma once
// Builders for tests of the program's main window: a scripted run with the main window as the
// application root (its quit request counted instead of ending anything), the base services and
// the background worker running, the program's log captured, small picture files, and the
// project file's state read back.
#include "base/BaseServices.h"
#include "framework/app/FileDialog.h"
#include "framework/app/Input.h"
#include "platform/AppWindow.h"
#include "projects/footage2d/DrawImage.h"
#include "projects/footage2d/_2DFootage.h"
#include "projects/model/Project.h"
#include "support/ImageFileBuilders.h"
#include "support/LogCapture.h"
#include "support/ModelTesting.h"
#include "support/ProjectFiles.h"
#include "support/TempFolder.h"
#include "support/Utf16Text.h"

// Before the scripted input driver: X11 names a macro after the main window's class.
#include "windows/shell/RootWindow.h"
#include "support/InputScript.h"

#include <gtest/gtest.h>

#include <thread>
#include <string>
#include <vector>

namespace TestSupport {

using MainWindow = Ostrel::Windows::RootWindow;

// Lines of the log holding text.
inline size_t CountLogLines(const LogCapture& log, const std::string& text)
{
    size_t n = 0;
    for (const std::string& line : log.Lines())
        n += line.find(text) != std::string::npos;
    return n;
}

// A scripted run with the main window as the application root. Build the script inside Run's
// function (the main window exists there); quits counts the main window's quit requests.
class MainWindowRun {
public:
    explicit MainWindowRun(DriverMode mode = DriverMode::Headless) : script(mode)
    {
        quits = 0;
        script.WithRoot([] { return Zorbel::Windows::RootPtr(Qel::MakeCounted<MainWindow>()); });
    }

    void Run(const std::function<void(MainWindow&)>& build)
    {
        script.Run([&](Zorbel::Windows::RootWindow& root) {
            main = Zorbel::Windows::WindowCast<MainWindow>(&root);
            ASSERT_NE(main, nullptr) << "the application root is the main window";
            main->quitRequest = &MainWindowRun::CountQuit;
            // The first layouts fit the 3D view to the composite, which moves the interface
            // plane; the script points only once that has settled.
            script.Frames(2);
            build(*main);
        });
        main = nullptr;
        Zorbel::ReleaseFileDialogQueues();
    }

    // Serves the main queue until the project has no operation and its end notices ran.
    // Until the project's operation has ended and its end notice has run: the worker clears the
    // operation before it posts the notice, so the background queue has to be idle as well.
    static bool WaitForWorker(Ostrel::Projects::Project& project)
    {
        return ServeMainQueueUntil([&] {
            Qel::ProcedureQueue* background = Qel::GetBackgroundQueue();
            return !project.IsBusy() && (!background || background->IsIdle());
        });
    }

    MainThreadServices services;
    InputScript script;
    MainWindow* main = nullptr;
    static inline int quits = 0;

private:
    static void CountQuit() { ++quits; }
};

// Every operation notice of the log ran on thread (the main thread).
inline bool AllOnThread(const OperationLog& log, std::thread::id thread)
{
    for (const OperationLog::Entry& e : log.entries)
        if (e.thread != thread)
            return false;
    return true;
}

// A 2 x 2 RGB picture file.
inline bool WriteSmallPng(const std::string& path)
{
    TestImageFiles::PngLayout layout;
    layout.width = 2;
    layout.height = 2;
    std::vector<uint8_t> raw;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 6; ++x)
            raw.push_back(static_cast<uint8_t>(40 * y + x));
    const std::vector<uint8_t> png = TestImageFiles::WritePng(layout, raw);
    return !png.empty() && WriteBytes(path, std::string(png.begin(), png.end()));
}

// What a project shows: per footage its draw image's file name (UTF-8), the current composite's
// layer count and per layer its key frame count.
struct ProjectContent {
    std::vector<std::string> footageImages;
    std::vector<size_t> layerKeys;

    friend bool operator==(const ProjectContent&, const ProjectContent&) = default;
};

inline ProjectContent ReadContent(Ostrel::Projects::Project& project)
{
    ProjectContent content;
    for (const auto& footage : project.GetFootages().Snapshot()) {
        std::string name;
        if (auto* footage2d = dynamic_cast<Ostrel::Projects::_2DFootage*>(footage.Get()))
            if (const auto image = footage2d->GetDrawImage()) {
                Qel::String<char> utf8;
                Qel::Utf16ToUtf8(utf8, image->GetFileName());
                name.assign(utf8.CStr(), utf8.Length());
            }
        content.footageImages.push_back(name);
    }
    if (const auto composite = project.GetCurrentComposite())
        for (const auto& layer : composite->GetLayers().Snapshot())
            content.layerKeys.push_back(layer->GetFrames().Count());
    return content;
}

// Shows the oldest request of the open (save) queue as the main window's message would. The
// chooser takes the keyboard and mouse; without a window they come back at once afterwards, as
// the focus would.
inline void ServeDialog(bool save)
{
    Platform::WindowEvent event;
    event.kind = save ? Platform::WindowEventKind::SaveDialogRequest : Platform::WindowEventKind::OpenDialogRequest;
    Zorbel::ShowFileDialog(nullptr, event);
    Zorbel::Input::SetHeadlessCapture(true);
}

} // namespace TestSupport
