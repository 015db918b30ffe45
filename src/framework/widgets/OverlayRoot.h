#pragma once
// The overlay root: the second root window, for diagnostics. It holds the status window (the
// frame rate in the top-right corner), the log window (lines the program writes, shown on
// request) and the console, whose input line takes four commands to show and hide the other
// two. The overlay starts disabled; Ctrl+F12 moves the input to it and back, and the console is
// shown exactly while the overlay is enabled. Main thread only.
#include "framework/app/StatusCounters.h"
#include "framework/widgets/Area.h"
#include "framework/widgets/RootWindow.h"

namespace Zorbel::Windows {

namespace Controls {
class Edit;
} // namespace Controls

// Counts the passes of every closed one-second window (through the frame's status counters)
// and shows the last one's count followed by "fps".
class StatusWindow : public Controls::Area {
public:
    static const TypeTag kTypeTag;
    static constexpr uint32_t kStyle = Area::kFloating | Area::kMovable;

    StatusWindow();
    ~StatusWindow() override;

    const TypeTag* GetTypeId() const override;
    bool IsKindOf(const TypeTag* tag) const override;
    void OnPostUpdate() override;

    Controls::Text* GetText() const { return text_.Get(); }

    // Registered with the frame function (SetStatusCounters) while the window lives; the
    // frame counts every rendered pass into it.
    StatusCounters counters;

private:
    Qel::IntrusivePtr<Controls::Text, Qel::Threading::UnsafePolicy> text_;
};

class LogWindow : public Controls::Area {
public:
    static const TypeTag kTypeTag;
    static constexpr uint32_t kStyle =
        Area::kTitleBar | Area::kCloseButton | Area::kFloating | Area::kMovable | Area::kResizable;
    // A write to a log holding this many lines or more erases the first line first.
    static constexpr uint32_t kMaxLines = 512;

    LogWindow();
    ~LogWindow() override;

    const TypeTag* GetTypeId() const override;
    bool IsKindOf(const TypeTag* tag) const override;

    Controls::Edit* GetEdit() const { return edit_.Get(); }

    // Appends text (line feeds included, as the writer gives them) to the overlay root's log;
    // nothing when there is no overlay root, log window or text field.
    static void Append(Qel::ConstString<char16_t> text);

private:
    Qel::IntrusivePtr<Controls::Edit, Qel::Threading::UnsafePolicy> edit_;
};

class ConsoleWindow : public Controls::Area {
public:
    static const TypeTag kTypeTag;
    static constexpr uint32_t kStyle = Area::kTitleBar;
    // An echo into an output holding this many lines or more erases the first line first.
    static constexpr uint32_t kMaxOutputLines = 16;

    ConsoleWindow();
    ~ConsoleWindow() override;

    const TypeTag* GetTypeId() const override;
    bool IsKindOf(const TypeTag* tag) const override;

    // The input's committed event: echoes the text, runs the command it names (exactly) and
    // clears the input. Returns false.
    bool OnCommand(Controls::Edit& input, const Text& text);

    Controls::Edit* GetOutput() const { return output_.Get(); }
    Controls::Edit* GetInput() const { return input_.Get(); }

private:
    Qel::IntrusivePtr<Controls::Edit, Qel::Threading::UnsafePolicy> output_;
    Qel::IntrusivePtr<Controls::Edit, Qel::Threading::UnsafePolicy> input_;
};

class OverlayRoot : public RootWindow {
public:
    static const TypeTag kTypeTag;

    OverlayRoot();
    ~OverlayRoot() override;

    const TypeTag* GetTypeId() const override;
    bool IsKindOf(const TypeTag* tag) const override;
    void OnPostUpdate() override;

    // Attach the window when it exists and is not attached to a root.
    void ShowStatus();
    void ShowLog();
    // On the overlay root of the frame (GetOverlayRoot): detach the window when it is attached.
    static void HideStatus();
    static void HideLog();

    ConsoleWindow* GetConsole() const { return console_.Get(); }
    StatusWindow* GetStatus() const { return status_.Get(); }
    LogWindow* GetLog() const { return log_.Get(); }

private:
    Qel::IntrusivePtr<ConsoleWindow, Qel::Threading::UnsafePolicy> console_;
    Qel::IntrusivePtr<StatusWindow, Qel::Threading::UnsafePolicy> status_;
    Qel::IntrusivePtr<LogWindow, Qel::Threading::UnsafePolicy> log_;
};

// The frame's overlay root as an OverlayRoot; null when there is none.
OverlayRoot* GetOverlay();

} // namespace Zorbel::Windows
