#pragma once
// Builders for tests of the explorer's property pages: a headless scripted run with the glyph
// cache on the test font and an in-memory desktop clipboard, a new project, a page standing in a
// holder of known size under the test root, pictures written into a temporary folder, the user's
// way to replace a field's number (paste over it, then Enter), and what a field shows read back.
//
// The pages' headers come first: they bring the edit fields before the label class.
#include "windows/explorer/CompositeProperty.h"
#include "windows/explorer/FootageProperty.h"
#include "windows/explorer/_2DFootageLayerProperty.h"
#include "windows/explorer/_2DFootageProperty.h"
#include "windows/explorer/PropertyPageParts.h"

#include "base/Clipboard.h"
#include "framework/widgets/EditField.h"
#include "framework/widgets/Mark.h"
#include "projects/footage2d/DrawImage.h"
#include "projects/footage2d/_2DFootage.h"
#include "projects/model/Project.h"
#include "support/FootageRebuildTesting.h"
#include "support/InterfaceFont.h"
#include "support/MemoryClipboard.h"
#include "support/ModelTesting.h"
#include "support/TempFolder.h"
#include "support/ToolboxTesting.h"
#include "support/Utf16Text.h"

#include "framework/app/FileDialog.h"
#include "framework/app/Input.h"
#include "platform/AppWindow.h"

#include <gtest/gtest.h>

#include <fnmatch.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace TestSupport {

// An opaque RGB picture of the given size.
inline std::vector<uint8_t> PlainPng(uint32_t width, uint32_t height)
{
    return RgbaPng(
        width, height, [](uint32_t x, uint32_t y, uint8_t* p) { p[0] = uint8_t(x * 9), p[1] = uint8_t(y * 7), p[2] = 90; },
        [](int32_t, int32_t) { return true; });
}

// A picture whose opaque part is the rectangle (x, y, w, h) of a width x height picture.
inline std::vector<uint8_t> FramedPng(uint32_t width, uint32_t height, int32_t x, int32_t y, int32_t w, int32_t h)
{
    return RgbaPng(
        width, height, [](uint32_t, uint32_t, uint8_t* p) { p[0] = 200, p[1] = 100, p[2] = 50; },
        [=](int32_t px, int32_t py) { return px >= x && px < x + w && py >= y && py < y + h; });
}

// Whether a window and everything above it takes input.
inline bool IsEnabled(Zorbel::Windows::IWindow* window)
{
    return window && !window->HasState(Zorbel::Windows::State::kDisabled);
}

// Whether a number field is drawn in the changed colour now.
inline bool IsChangedColour(const Zorbel::Windows::Controls::EditPtr& edit)
{
    return edit->GetField()->CurrentTextColour() == Ostrel::Windows::PropertyPages::kChangedColour;
}

// A headless run over a new project whose page stands in a holder at the left of the test root.
struct PropertyPageTest : testing::Test {
    using Project = Ostrel::Projects::Project;
    using _2DFootage = Ostrel::Projects::_2DFootage;
    using FootageProperty = Ostrel::Windows::ExplorerWindow::FootageProperty;
    template <typename T>
    using Ptr = Qel::IntrusivePtr<T, Qel::Threading::UnsafePolicy>;

    static constexpr uint8_t kEnter = 13;
    static constexpr float kHolderHeight = 1.9f;
    static constexpr float kHolderWidth = 1.4f;

    // The background thread runs the footages' rebuilds.
    MainThreadServices services;
    InputScript script{DriverMode::Headless};
    InterfaceFont font;
    MemoryClipboard clipboard;
    TempFolder folder;
    Qel::IntrusivePtr<Project> project = Qel::MakeCounted<Project>();
    Zorbel::Windows::Controls::Div* holder = nullptr;
    int pictures = 0;

    void TearDown() override { Zorbel::ClearClipboardData(); }

    Ostrel::Projects::CommandHistory& History() { return project->GetCommandHistory(); }

    // A new 2D footage with its first layer, as the user's Add would record it, the history
    // emptied again.
    Qel::IntrusivePtr<_2DFootage> AddFootage()
    {
        const Qel::IntrusivePtr<_2DFootage> footage = project->AddFootageToActiveComposite(nullptr, nullptr, nullptr);
        EXPECT_TRUE(footage);
        History().Clear();
        return footage;
    }
    // Writes bytes to a new file of the folder; its path.
    std::string Put(const std::vector<uint8_t>& bytes, const std::string& extension = ".png")
    {
        const std::string path = folder.File("picture" + std::to_string(++pictures) + extension);
        EXPECT_TRUE(WriteBytes(path, std::string(bytes.begin(), bytes.end())));
        return path;
    }
    // Gives the footage a picture from elsewhere (no step left behind).
    void SetPicture(_2DFootage& footage, const std::vector<uint8_t>& png)
    {
        footage.GetDrawImage()->SetFileName(View(Utf16(Put(png))), nullptr);
        History().Clear();
    }
    // Runs the footage's rebuild until it has settled (its depth lattices are then current).
    static bool Process(_2DFootage& footage)
    {
        footage.EnableProcess();
        footage.MarkDirty();
        return ServeMainQueueUntil([&] { return footage.GetPendingProcessCount() == 0; });
    }

    // Runs the script that build queues after page (made inside the run) stands in the holder.
    void Run(const std::function<Zorbel::Windows::WindowPtr()>& makePage, const std::function<void()>& build)
    {
        script.Run([&](Zorbel::Windows::RootWindow& root) {
            holder = PlaceAt(&root, Qel::MakeCounted<Zorbel::Windows::Controls::Div>(0u), -0.95f, 0.95f - kHolderHeight,
                             kHolderWidth, kHolderHeight);
            if (const Zorbel::Windows::WindowPtr page = makePage())
                holder->InsertChild(0xFFFFFFFFu, page);
            script.Frames(1);
            build();
            script.Frames(2);
        });
        EXPECT_TRUE(script.Finished());
    }

    // The user replaces the field's number: the clipboard holding text, a click into the field,
    // Ctrl+A, Ctrl+V and Enter. (Typed digits go through the number filter at the caret.)
    void TypeInto(Zorbel::Windows::Controls::Edit* edit, const std::string& text)
    {
        constexpr uint8_t kKeyA = 'A', kKeyV = 'V';
        script.Do([this, text] {
            Zorbel::ClearClipboardData();
            clipboard.CopyFromOtherProgram(text);
            Zorbel::HandleClipboardMessage(Zorbel::ClipboardMessage::Changed);
        });
        script.PointAt(edit->GetContentDiv()).Click().Frames(1);
        script.Chord({Zorbel::Keys::kLeftControl}, kKeyA).Chord({Zorbel::Keys::kLeftControl}, kKeyV).Frames(1);
        script.Key(kEnter).Frames(2);
    }
    // The user clicks a check box's box.
    void Toggle(Ostrel::Windows::Controls::CustomCheck* row) { script.PointAt(row->check.Get()).Click().Frames(2); }
    // The user clicks a group's collapse button.
    void ToggleGroup(Zorbel::Windows::Controls::Area* group)
    {
        script.PointAt(group->GetTitleBar()->GetCollapseGlyph()).Click().Frames(2);
    }
};

// Shows the oldest open request as the main window's message would; the chooser took the keyboard
// and mouse, which come back at once without a window.
inline void ServeOpenDialog()
{
    Platform::WindowEvent event;
    event.kind = Platform::WindowEventKind::OpenDialogRequest;
    Zorbel::ShowFileDialog(nullptr, event);
    Zorbel::Input::SetHeadlessCapture(true);
}

// The chooser was asked for text 93's pictures, with patterns that take "A.PNG" as well as "a.png".
inline void ExpectImageFilter(const std::vector<std::string>& argv)
{
    const std::string prefix = "--file-filter=All image file (*.png; *.tga; *.jpg; *.bmp) | ";
    std::vector<std::string> patterns;
    for (const std::string& a : argv)
        if (a.rfind(prefix, 0) == 0)
            for (size_t at = prefix.size(); at < a.size();) {
                const size_t end = std::min(a.find(' ', at), a.size());
                patterns.push_back(a.substr(at, end - at));
                at = end + 1;
            }
    ASSERT_EQ(patterns.size(), 4u) << "one filter of four patterns";
    for (const char* name : {"a.png", "A.PNG", "b.Tga", "c.JPG", "d.bmp"}) {
        bool matched = false;
        for (const std::string& pattern : patterns)
            matched = matched || ::fnmatch(pattern.c_str(), name, 0) == 0;
        EXPECT_TRUE(matched) << name;
    }
    for (const std::string& pattern : patterns)
        EXPECT_NE(::fnmatch(pattern.c_str(), "e.gif", 0), 0) << pattern;
}

// A number as a field shows it.
inline double ValueOf(const Zorbel::Windows::Controls::EditPtr& edit)
{
    const Zorbel::Windows::Controls::EditField* field = edit->GetField();
    return (edit->GetFlags() & Zorbel::Windows::Controls::Edit::kInteger) ? double(field->integerFilter.value)
                                                                          : field->floatFilter.value;
}

} // namespace TestSupport
