#pragma once
// Builders for tests of the export settings window's pages in the main window: the window shown
// on one tab with nothing else floating over it, what the controls show read back as plain text,
// and the user's ways to pick a combo item, replace a number field's text (through the
// clipboard), click a check or a button, and undo.
//
// The pages' headers come first: they bring the edit fields before the label class.
#include "windows/explorer/ModelExportPage.h"
#include "windows/explorer/MovieExportPage.h"

#include "base/Clipboard.h"
#include "framework/widgets/EditField.h"
#include "framework/widgets/List.h"
#include "framework/widgets/Text.h"
#include "support/InterfaceFont.h"
#include "support/MainWindowTesting.h"
#include "support/MemoryClipboard.h"
#include "windows/shell/ControlHelpWindow.h"
#include "windows/shell/ExporterWindow.h"
#include "windows/shell/ProjectWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace TestSupport {

inline std::string PageText(Qel::ConstString<char16_t> text)
{
    std::string out;
    for (uint32_t i = 0; i < text.Length(); ++i)
        out += static_cast<char>(text[i]);
    return out;
}

inline std::string FieldText(Zorbel::Windows::Controls::Edit* edit)
{
    Qel::String<char16_t> text;
    edit->GetField()->GetText(text);
    return PageText(text.AsConstString());
}

// The text of the item a combo's caption shows ("" when none).
inline std::string ShownItem(Zorbel::Windows::Controls::Combo* combo)
{
    Zorbel::Windows::IWindow* cell = combo->GetCaption()->ChildAt(0);
    auto* text = cell ? Zorbel::Windows::WindowCast<Zorbel::Windows::Controls::Text>(cell->ChildAt(0)) : nullptr;
    return text ? PageText(text->GetText()) : std::string();
}

// Whether a number field is drawn in the pages' changed colour.
inline bool DrawnChanged(Zorbel::Windows::Controls::Edit* edit)
{
    return edit->GetField()->CurrentTextColour() == Ostrel::Windows::ExporterWindow::ModelPage::kChangedColour;
}

// The project's settings notices: thread and sender.
struct SettingsNotices {
    std::vector<std::pair<std::thread::id, const void*>> seen;
    void On(Ostrel::Projects::Project&, const void* sender) { seen.emplace_back(std::this_thread::get_id(), sender); }
};

// A headless run of the main window, its windows built in the given language, with the export
// settings window shown on one tab (0 the movie, 1 the model) and the floating windows that
// would cover it taken away.
class ExportPageRun {
public:
    static constexpr uint8_t kEnter = 13;
    // Two presses closer than this make a double click, which a combo's caption does not take
    // as a press; each of the user's steps below starts after this pause.
    static constexpr int kDoubleClickFrames = 20;

    explicit ExportPageRun(uint32_t language = Ostrel::Localization::kEnglish) : font(language) {}
    ~ExportPageRun() { Zorbel::ClearClipboardData(); }

    // Runs build once the window shows the tab.
    void Run(uint32_t tab, const std::function<void(MainWindow&)>& build)
    {
        run.Run([&](MainWindow& main) {
            if (main.controlHelpWindow)
                main.controlHelpWindow->RemoveFromParent();
            if (main.projectWindow)
                main.projectWindow->RemoveFromParent();
            main.ShowExporterWindow();
            ASSERT_TRUE(main.exporterWindow && main.exporterWindow->tabControl);
            main.exporterWindow->tabControl->Select(tab, true);
            run.script.Frames(2);
            build(main);
        });
    }

    // The user opens the combo and picks item index.
    void Choose(Zorbel::Windows::Controls::Combo* combo, uint32_t index)
    {
        run.script.Frames(kDoubleClickFrames).PointAt(combo->GetCaption()).Click().Frames(2);
        run.script.PointAt([combo, index] { return combo->GetList()->RowAt(index); }).Click().Frames(2);
    }

    // The user's replacement of a field's text: the clipboard holding the new number, a click
    // into the field, Ctrl+A, Ctrl+V and Enter, so that the whole text goes through the number
    // filter at once. Ctrl+A selects everything whether the click counted as a double click or not.
    void TypeInto(Zorbel::Windows::Controls::Edit* field, const std::string& text)
    {
        run.script.Do([this, text] {
            Zorbel::ClearClipboardData();
            clipboard.CopyFromOtherProgram(text);
            Zorbel::HandleClipboardMessage(Zorbel::ClipboardMessage::Changed);
        });
        run.script.PointAt(field->GetContentDiv()).Click().Frames(1);
        run.script.Chord({Zorbel::Keys::kLeftControl}, 'A').Chord({Zorbel::Keys::kLeftControl}, 'V').Frames(1);
        run.script.Key(kEnter).Frames(2);
    }

    void Click(Zorbel::Windows::IWindow* window)
    {
        run.script.Frames(kDoubleClickFrames).PointAt(window).Click().Frames(2);
    }

    // The wheel over the page until its end shows (the Model page is taller than the window).
    void ScrollToEnd(Zorbel::Windows::Controls::Div* page)
    {
        run.script.PointAt(page->GetViewport()).Wheel(-10).Frames(2);
    }

    // Ctrl+Z with the keyboard focus out of the fields (on the window's title).
    void Undo(MainWindow& main)
    {
        run.script.Frames(kDoubleClickFrames).PointAt(main.exporterWindow->GetTitleBar()->GetTitle()).Click();
        run.script.Frames(2);
        run.script.Chord({Zorbel::Keys::kLeftControl}, 'Z').Frames(2);
    }

    MemoryClipboard clipboard;
    InterfaceFont font;
    MainWindowRun run;
};

} // namespace TestSupport
