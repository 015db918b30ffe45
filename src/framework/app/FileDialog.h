#pragma once
// Open and save file dialogs, never shown inside a frame: a window queues a request and posts
// a message to the main window, whose window procedure shows the desktop's chooser (zenity,
// else kdialog) for the oldest request of that queue and hands the chosen path to the
// request's result callbacks. While the chooser is up the window keeps answering the window
// system, but no frame and no queued message runs, so a second dialog cannot start under the
// first. Main thread only.
#include <cstdint>
#include <string>

#include "base/Array.h"
#include "base/Callback.h"
#include "base/ConstString.h"
#include "base/InlineCallbackList.h"
#include "base/String.h"

namespace Platform {
class AppWindow;
struct WindowEvent;
} // namespace Platform

namespace Zorbel {

struct FileDialogParam {
    using PathText = Qel::ConstString<char16_t>;
    // A result callback: (this request, the chosen path, zero-terminated).
    using ResultCallback = Qel::ICallback2<void, FileDialogParam&, const PathText&>;
    static constexpr uint32_t kResultSlots = 4;
    using ResultCallbacks = Qel::InlineCallbackList<void(FileDialogParam&, const PathText&), kResultSlots>;

    // Pairs of a zero-terminated display text and a zero-terminated pattern list ("*.png;
    // *.tga"), the whole ended by an extra zero: "Images\0*.png; *.tga\0All\0*.*\0\0". Being
    // full of zeros, the text is assigned with its length (ConstString::Units).
    Qel::String<char16_t> filter;
    // 1-based index of the pair offered first; 0 (or one past the last pair) keeps the order.
    uint32_t filterIndex = 0;
    // Appended, after a dot, to a chosen name without an extension; empty for none.
    Qel::String<char16_t> defaultExtension;
    // Values of the requester's choosing, carried unchanged to the callbacks.
    uint32_t tag = 0;
    uint64_t value = 0;
    // Called in connection order when the user confirms; nothing is called on a cancel.
    ResultCallbacks resultCallbacks;
};

using FileDialogQueue = Qel::Array<FileDialogParam>;

// The two queues; each request is shown once, oldest first, by its queue's message.
FileDialogQueue& GetOpenDialogQueue();
FileDialogQueue& GetSaveDialogQueue();

// Appends a copy of the request to the open (save) queue and posts the open (save) message to
// the main window. False, with nothing queued or posted, when the copy could not be stored.
bool RequestOpenDialog(const FileDialogParam& request);
bool RequestSaveDialog(const FileDialogParam& request);

// The main window procedure's handler, called for every event: acts only on
// Platform::WindowEventKind::OpenDialogRequest and SaveDialogRequest, and then only when that
// queue holds a request. The front request is taken off its queue, its dialog shown (made
// transient for owner when there is one) and, when the user confirms, its callbacks called.
// The frame trace shows "show file dialog" once the input is let go, just before the chooser
// starts, and "file dialog closed" after it has ended.
void ShowFileDialog(Platform::AppWindow* owner, const Platform::WindowEvent& event);

// The overwrite question asked when the default extension turned the confirmed name into one
// that exists: the UTF-8 text before the path and after it. The interface sets its language's
// texts; English until then.
struct FileDialogTexts {
    std::string beforePath = "\"";
    std::string afterPath = "\" already exists. Replace it?";
};
void SetFileDialogTexts(const FileDialogTexts& texts);

// Destroys every pending request and frees both queues' storage (at teardown, before the base
// services go).
void ReleaseFileDialogQueues();

} // namespace Zorbel
