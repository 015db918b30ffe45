#include "framework/app/FileDialog.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/Utf8.h"
#include "framework/app/DialogProgram.h"
#include "framework/app/FrameSeams.h"
#include "framework/app/Input.h"
#include "platform/AppWindow.h"
#include "platform/PathOps.h"
#include "platform/Subprocess.h"

namespace Zorbel {

namespace {

FileDialogQueue g_openQueue;
FileDialogQueue g_saveQueue;
FileDialogTexts g_texts;

// kdialog remembers the last folder per label given as ":label" in place of a start folder.
constexpr char kKdialogStartFolder[] = ":ostrel";

void Report(const std::string& line) { ReportDialogTrouble(line); }

std::string ToUtf8(Qel::ConstString<char16_t> text)
{
    Qel::String<char> utf8;
    if (!Qel::Utf16ToUtf8(utf8, text))
        return std::string();
    return std::string(utf8.Data() ? utf8.Data() : "", utf8.Length());
}

struct FilterPair {
    std::string name;
    std::vector<std::string> patterns;
};

// "*.png; *.tga" -> {"*.png", "*.tga"}.
std::vector<std::string> SplitPatterns(const std::string& list)
{
    std::vector<std::string> patterns;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(';', start);
        if (end == std::string::npos)
            end = list.size();
        size_t first = start, last = end;
        while (first < last && (list[first] == ' ' || list[first] == '\t'))
            ++first;
        while (last > first && (list[last - 1] == ' ' || list[last - 1] == '\t'))
            --last;
        if (last > first)
            patterns.push_back(list.substr(first, last - first));
        start = end + 1;
    }
    return patterns;
}

// The filter text's (name, patterns) pairs, with the pair that the 1-based index names first.
std::vector<FilterPair> SplitFilter(const FileDialogParam& request)
{
    std::vector<std::string> parts;
    const Qel::ConstString<char16_t> filter = request.filter.AsConstString();
    const char16_t* units = filter.text;
    const uint32_t length = filter.Length();
    uint32_t start = 0;
    for (uint32_t i = 0; i <= length; ++i) {
        if (i < length && units[i] != 0)
            continue;
        if (i == start)
            break; // the extra zero that ends the list (or the end of the text)
        parts.push_back(ToUtf8(Qel::ConstString<char16_t>::Units(units + start, i - start)));
        start = i + 1;
    }
    std::vector<FilterPair> pairs;
    for (size_t i = 0; i + 1 < parts.size(); i += 2)
        pairs.push_back({parts[i], SplitPatterns(parts[i + 1])});
    const uint32_t index = request.filterIndex;
    if (index >= 2 && index <= pairs.size())
        std::rotate(pairs.begin(), pairs.begin() + (index - 1), pairs.begin() + index);
    return pairs;
}

std::string JoinPatterns(const std::vector<std::string>& patterns)
{
    std::string joined;
    for (const std::string& pattern : patterns)
        joined += (joined.empty() ? "" : " ") + pattern;
    return joined;
}

std::vector<std::string> ChooserArguments(bool zenity, bool save, unsigned long owner,
                                          const std::vector<FilterPair>& filters)
{
    std::vector<std::string> argv;
    if (zenity) {
        argv = {"zenity", "--file-selection"};
        if (save) {
            argv.push_back("--save");
            argv.push_back("--confirm-overwrite");
        }
        if (owner != 0)
            argv.push_back("--attach=" + std::to_string(owner));
        for (const FilterPair& pair : filters)
            argv.push_back("--file-filter=" + pair.name + " | " + JoinPatterns(pair.patterns));
        return argv;
    }
    argv = {"kdialog"};
    if (owner != 0) {
        argv.push_back("--attach");
        argv.push_back(std::to_string(owner));
    }
    // kdialog's save dialog asks before overwriting on its own.
    argv.push_back(save ? "--getsavefilename" : "--getopenfilename");
    argv.push_back(kKdialogStartFolder);
    std::string filterText;
    for (const FilterPair& pair : filters)
        filterText += (filterText.empty() ? "" : "\n") + JoinPatterns(pair.patterns) + "|" + pair.name;
    if (!filterText.empty())
        argv.push_back(filterText);
    return argv;
}

// The question asked when the default extension turned the confirmed name into one that exists.
std::vector<std::string> OverwriteQuestion(bool zenity, unsigned long owner, const std::string& path)
{
    const std::string text = g_texts.beforePath + path + g_texts.afterPath;
    if (zenity) {
        std::vector<std::string> argv = {"zenity", "--question", "--no-markup", "--text=" + text};
        if (owner != 0)
            argv.push_back("--attach=" + std::to_string(owner));
        return argv;
    }
    std::vector<std::string> argv = {"kdialog"};
    if (owner != 0) {
        argv.push_back("--attach");
        argv.push_back(std::to_string(owner));
    }
    argv.push_back("--warningyesno");
    argv.push_back(text);
    return argv;
}

// The window keeps answering the window system while a dialog is up; nothing of ours runs.
void KeepWindowAnswering()
{
    Platform::PumpEventsWithoutDispatch();
}

using Answer = DialogAnswer;

Answer Ask(const std::vector<std::string>& argv, std::string& text)
{
    DialogText answer;
    const Answer result = AskDialogProgram(argv, "file dialog", Platform::kDefaultMaxProcessOutput,
                                           KeepWindowAnswering, answer);
    if (result != Answer::kText)
        return result;
    const std::string& program = argv[0];
    // The path is everything before the one line end the program adds; a line feed inside a
    // name is part of the name.
    text = std::move(answer.text);
    if (answer.truncated) {
        Report("the file dialog (" + program + ") answered with more than a path");
        return Answer::kFailed;
    }
    if (!Qel::IsUtf8(text)) {
        Report("the file dialog (" + program + ") answered with a name that is not UTF-8");
        return Answer::kFailed;
    }
    // No file name holds a zero byte; cut there, the text would name another file.
    if (text.find('\0') != std::string::npos) {
        Report("the file dialog (" + program + ") answered with a name holding a zero byte");
        return Answer::kFailed;
    }
    return Answer::kText;
}

// Appends ".ext" when the name after the last '/' has no extension.
bool AppendDefaultExtension(std::string& path, const std::string& extension)
{
    if (extension.empty())
        return false;
    const size_t slash = path.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = path.rfind('.');
    // A leading dot names a hidden file, not an extension.
    if (dot != std::string::npos && dot > nameStart)
        return false;
    path += "." + extension;
    return true;
}

// Runs the chooser for request; true with the chosen path when the user confirmed one.
bool RunChooser(const FileDialogParam& request, bool save, Platform::AppWindow* owner, std::string& path)
{
    const unsigned long ownerId = owner ? owner->X11WindowId() : 0;
    const std::vector<FilterPair> filters = SplitFilter(request);
    for (bool zenity : {true, false}) {
        const Answer answer = Ask(ChooserArguments(zenity, save, ownerId, filters), path);
        if (answer == Answer::kMissing)
            continue;
        if (answer != Answer::kText)
            return false;
        if (path.empty()) {
            Report(std::string("the file dialog (") + (zenity ? "zenity" : "kdialog") + ") answered with no name");
            return false;
        }
        // An open dialog gives a file that is there: with an extension added it would name
        // another file, or none.
        const std::string extension =
            save || !Platform::PathExists(path) ? ToUtf8(request.defaultExtension.AsConstString()) : std::string();
        if (AppendDefaultExtension(path, extension) && save && Platform::PathExists(path)) {
            // The dialog confirmed another name than the one that would be written over.
            std::string ignored;
            const Answer replace = Ask(OverwriteQuestion(zenity, ownerId, path), ignored);
            if (replace != Answer::kText)
                return false;
        }
        return true;
    }
    Report("no file dialog found: install zenity or kdialog");
    return false;
}

bool Request(FileDialogQueue& queue, const FileDialogParam& request, void (*post)())
{
    if (!queue.PushBack(request))
        return false;
    post();
    return true;
}

} // namespace

FileDialogQueue& GetOpenDialogQueue() { return g_openQueue; }
FileDialogQueue& GetSaveDialogQueue() { return g_saveQueue; }

bool RequestOpenDialog(const FileDialogParam& request)
{
    return Request(g_openQueue, request, Platform::PostOpenDialogRequest);
}

bool RequestSaveDialog(const FileDialogParam& request)
{
    return Request(g_saveQueue, request, Platform::PostSaveDialogRequest);
}

void ShowFileDialog(Platform::AppWindow* owner, const Platform::WindowEvent& event)
{
    bool save;
    if (event.kind == Platform::WindowEventKind::OpenDialogRequest)
        save = false;
    else if (event.kind == Platform::WindowEventKind::SaveDialogRequest)
        save = true;
    else
        return;
    FileDialogQueue& queue = save ? g_saveQueue : g_openQueue;
    if (queue.Count() == 0)
        return;
    // The request leaves its queue before anything of it runs: its callbacks may queue further
    // requests (which would move the queue's storage under them), and it is removed once
    // whatever the dialog gives.
    FileDialogParam request = queue[0];
    queue.PopFront();

    // As when the window loses the focus: the pointer must not stay grabbed under the dialog.
    Input::ReleaseAll();
    TraceStep("show file dialog");
    std::string chosen;
    const bool confirmed = RunChooser(request, save, owner, chosen);
    TraceStep("file dialog closed");
    Input::Regain();
    if (!confirmed)
        return;
    Qel::String<char16_t> path;
    if (!Qel::Utf8ToUtf16(path, Qel::ConstString<char>::Units(chosen.data(), static_cast<uint32_t>(chosen.size())))) {
        Report("the chosen file name could not be converted");
        return;
    }
    const FileDialogParam::PathText text = path.AsConstString();
    request.resultCallbacks.Fire(request, text);
}

void SetFileDialogTexts(const FileDialogTexts& texts) { g_texts = texts; }

void ReleaseFileDialogQueues()
{
    g_openQueue.Clear();
    g_saveQueue.Clear();
}

} // namespace Zorbel
