#pragma once
// Builders for tests of the toolbox window and its panels: a headless scripted run with the
// glyph cache on the test font, a new project whose toolbox window stands in a holder of known
// size under the test root, what the controls show read back as plain text, the user's ways to
// choose a combo item and to put the caret into a field, and the undo and redo chords.
//
// The panels' headers come first: they bring the edit fields before the label class.
#include "windows/timeline/DepthBrushPanel.h"
#include "windows/timeline/RendererToolboxPanel.h"
#include "windows/shell/ToolboxWindow.h"

#include "framework/widgets/EditField.h"
#include "framework/widgets/List.h"
#include "framework/widgets/Text.h"
#include "projects/model/Project.h"
#include "projects/model/Toolbox.h"
#include "support/GlyphCacheTesting.h"
#include "support/ModelTesting.h"
#include "support/TestFonts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Before the scripted input driver: X11 names a macro after the main window's class.
#include "windows/shell/RootWindow.h"
#include "support/InputScript.h"
#include "support/WidgetDrawing.h"

namespace TestSupport {

inline std::string Narrow(Qel::ConstString<char16_t> text)
{
    std::string out;
    for (uint32_t i = 0; i < text.Length(); ++i)
        out += static_cast<char>(text[i]);
    return out;
}

inline std::string TextOf(Zorbel::Windows::Controls::Edit* edit)
{
    Qel::String<char16_t> text;
    edit->GetField()->GetText(text);
    return Narrow(text.AsConstString());
}

// The text of the item a combo's caption shows ("" when none).
inline std::string CaptionOf(Zorbel::Windows::Controls::Combo* combo)
{
    Zorbel::Windows::IWindow* cell = combo->GetCaption()->ChildAt(0);
    auto* text = cell ? Zorbel::Windows::WindowCast<Zorbel::Windows::Controls::Text>(cell->ChildAt(0)) : nullptr;
    return text ? Narrow(text->GetText()) : std::string();
}

inline std::string TitleOf(Zorbel::Windows::Controls::Area* area)
{
    return Narrow(area->GetTitleBar()->GetTitle()->GetText());
}

// The user opens the combo and picks item index.
inline void Choose(InputScript& script, Zorbel::Windows::Controls::Combo* combo, uint32_t index)
{
    script.PointAt(combo->GetCaption()).Click().Frames(2);
    script.PointAt(combo->GetList()->RowAt(index)).Click().Frames(2);
}

// The user clicks into a field and puts the caret at the end of its text.
inline void Focus(InputScript& script, Zorbel::Windows::Controls::Edit* field)
{
    constexpr uint8_t kEnd = 35;
    script.PointAt(field->GetContentDiv()).Click().Key(kEnd).Frames(1);
}

// A headless run over a new project and its toolbox window, which stands in a holder of
// holderHeight at the left of the test root (its height is a share of the holder's).
struct ToolboxTest : testing::Test {
    using ToolboxWindow = Ostrel::Windows::ToolboxWindow;
    using DepthBrush = ToolboxWindow::_2DFootageToolbox::DepthBrush;
    template <typename T>
    using Ptr = Qel::IntrusivePtr<T, Qel::Threading::UnsafePolicy>;

    static constexpr float kHolderHeight = 1.8f;
    static constexpr float kHolderWidth = 1.2f;

    InputScript script{DriverMode::Headless};
    TestFontConfig fonts{{GothicFontFile()}};
    Qel::IntrusivePtr<Ostrel::Projects::Project> project = Qel::MakeCounted<Ostrel::Projects::Project>();
    Qel::IntrusivePtr<Ostrel::Projects::_2DFootageToolbox> tools = project->GetToolbox()->Get2DFootageToolbox();
    Qel::IntrusivePtr<Ostrel::Projects::RendererToolbox> renderer = project->GetToolbox()->GetRendererToolbox();
    Zorbel::Windows::Controls::Div* holder = nullptr;
    Ptr<ToolboxWindow> window;

    void SetUp() override
    {
        ASSERT_FALSE(GothicFontFile().empty()) << "the setup script installs a Japanese font";
        Zorbel::GlyphCache::Global().Configure(TableSettings(fonts));
    }
    void TearDown() override
    {
        window.Reset();
        Zorbel::GlyphCache::Global().Stop();
        Zorbel::GlyphCache::Global().Configure(Zorbel::GlyphCacheSettings{});
    }

    Ostrel::Projects::CommandHistory& History() { return project->GetCommandHistory(); }
    DepthBrush* Brush() const { return window->footagePanel->depthBrush.Get(); }
    ToolboxWindow::_2DFootageToolbox* FootagePanel() const { return window->footagePanel.Get(); }
    ToolboxWindow::RendererToolbox* RendererPanel() const { return window->rendererPanel.Get(); }

    // Makes the window for the project in a holder of the given height; call inside Run.
    void Build(Zorbel::Windows::RootWindow& root, float holderHeight = kHolderHeight)
    {
        holder = PlaceAt(&root, Qel::MakeCounted<Zorbel::Windows::Controls::Div>(0u), -0.95f, 0.95f - holderHeight,
                         kHolderWidth, holderHeight);
        window = Qel::MakeCounted<ToolboxWindow>(project);
        holder->InsertChild(0xFFFFFFFFu, window);
    }

    // Runs the script that build queues after building the window.
    void Run(const std::function<void()>& build, float holderHeight = kHolderHeight)
    {
        script.Run([&](Zorbel::Windows::RootWindow& root) {
            Build(root, holderHeight);
            script.Frames(1);
            build();
            script.Frames(2);
        });
    }
};

} // namespace TestSupport
