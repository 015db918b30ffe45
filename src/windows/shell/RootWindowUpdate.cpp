// The main window's per-frame step and dropped files: after the toolkit's update, the undo and
// redo keys and the depth pointer tool, camera navigation only over the work area, and, while
// the tree is enabled, the frame's dropped files, Ctrl+S and a remembered project path.
//
// A drop is one undo step: every image file of it (and of a dropped folder's direct entries)
// becomes a footage with its own layer; a project file ends the list and is opened after the
// save question. Paths that cannot name a file (missing, not UTF-8) are skipped.
#include "windows/shell/RootWindow.h"

#include <string>
#include <vector>

#include "framework/app/DroppedFiles.h"
#include "framework/app/FrameSeams.h"
#include "framework/widgets/Div.h"
#include "platform/PathOps.h"
#include "projects/footage2d/DrawImage.h"
#include "projects/footage2d/_2DFootage.h"
#include "windows/shell/FrameKeyTables.h"
#include "windows/shell/StatusbarWindow.h"

namespace Ostrel::Windows {

using Ostrel::Projects::Project;
namespace State = Zorbel::Windows::State;

namespace {

using PathText = Qel::ConstString<char16_t>;

constexpr uint8_t kKeyS = 0x53;
constexpr char16_t kReplacementCharacter = 0xFFFD;

// The text from the last full stop to the end, A-Z made a-z; empty without a full stop.
std::u16string LowerExtension(PathText path)
{
    const char16_t* text = path.Text();
    uint32_t dot = path.Length();
    for (uint32_t i = path.Length(); i-- > 0;) {
        if (text[i] == u'.') {
            dot = i;
            break;
        }
    }
    std::u16string extension(text + dot, text + path.Length());
    for (char16_t& c : extension)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    return extension;
}

bool IsImageExtension(const std::u16string& extension)
{
    return extension == u".jpg" || extension == u".jpeg" || extension == u".png" || extension == u".bmp" ||
           extension == u".tga";
}

// The bytes of a path that names a file; false when it cannot (bad bytes became U+FFFD on the
// way in, or a NUL).
bool ToFileName(PathText path, std::string& bytes)
{
    for (uint32_t i = 0; i < path.Length(); ++i)
        if (path.Text()[i] == kReplacementCharacter || path.Text()[i] == 0)
            return false;
    Qel::String<char> utf8;
    if (!Qel::Utf16ToUtf8(utf8, path))
        return false;
    bytes.assign(utf8.CStr(), utf8.Length());
    return true;
}

// A button or a key went down in this frame: the user acted.
bool IsAnythingPressed(const Zorbel::InputSample& input)
{
    if ((input.buttons & ~input.previousButtons) != 0)
        return true;
    for (uint32_t key = 0; key < Zorbel::InputSample::kKeyCount; ++key)
        if (input.IsKeyPressed(uint8_t(key)))
            return true;
    return false;
}

void LogSkipped(const char16_t* why, PathText path)
{
    Qel::String<char16_t> line(why);
    line.Append(u": ");
    line.Append(path);
    WriteLog(line);
}

} // namespace

void RootWindow::Update()
{
    const Zorbel::Windows::WindowPtr hold(this);
    // The overlay's toggle enables the tree when it gives the input back, also while the worker
    // still runs.
    // The question beside an export ends once it is answered or closed (its answers run inside
    // the tree's update, which is left as it is until now).
    UpdateQuestionBesideExport();
    if (operationRunning_ && !questionBesideExport_ && !HasStyle(Zorbel::Windows::Style::kDisabled))
        SetDisabled(true);
    Zorbel::FrameState& frame = Zorbel::GetFrameState();
    // Before the windows take the input: a tool the user chooses with this press replaces a
    // failure line, a tool switched by itself does not.
    if (statusbarWindow && IsAnythingPressed(frame.input))
        statusbarWindow->OnUserInput();
    Zorbel::Windows::RootWindow::Update();
    // Undo, redo and the depth tools change the model: not while the worker reads or replaces it.
    if (const Qel::IntrusivePtr<Project> project = project_; project && !operationRunning_ && !project->IsBusy())
        Ostrel::Projects::UpdateMainWindowTools(*project, FrameKeyTables(frame.input));
    if (workArea)
        frame.cameraNavigation = IsWorkAreaHovered();
    // While the question is answered beside an export the tree is enabled, but the work is the
    // export's: nothing is dropped in, saved or opened.
    if (HasState(State::kDisabled) || operationRunning_)
        return;
    OpenDroppedFiles();
    const Zorbel::InputSample& input = frame.input;
    // Whichever window has the focus, an edit field too; the key stays unconsumed.
    if (input.IsKeyPressed(kKeyS) &&
        (input.IsKeyDown(Zorbel::Keys::kLeftControl) || input.IsKeyDown(Zorbel::Keys::kRightControl)))
        SaveProject();
    if (!pendingPath.IsEmpty() && pendingAction == None && !AskSaveChanges(false))
        OpenPendingPath();
}

void RootWindow::OpenDroppedFiles()
{
    const Qel::IntrusivePtr<Project> project = project_;
    if (!project || Zorbel::DroppedFiles::GetCount() == 0)
        return;
    Ostrel::Projects::CommandHistory& history = project->GetCommandHistory();
    history.BeginGroup();
    for (uint32_t i = 0; i < Zorbel::DroppedFiles::GetCount(); ++i) {
        // A copy: adding a footage may reach code that touches the list.
        const Qel::String<char16_t> path(Zorbel::DroppedFiles::GetPath(i));
        if (!OpenDroppedPath(path))
            break;
    }
    Zorbel::DroppedFiles::Clear();
    history.EndGroup();
}

bool RootWindow::OpenDroppedPath(PathText path)
{
    if (!project_)
        return false;
    std::string bytes;
    if (!ToFileName(path, bytes)) {
        LogSkipped(u"A dropped path that is not UTF-8 was skipped", path);
        return true;
    }
    if (!Platform::PathExists(bytes))
        return true;
    if (Platform::IsDirectory(bytes)) {
        ImportImageFolder(path);
        return true;
    }
    const std::u16string extension = LowerExtension(path);
    if (extension == u".ostprj") {
        pendingPath = Qel::String<char16_t>(path);
        return false;
    }
    if (IsImageExtension(extension))
        AddImageFootage(path);
    return true;
}

void RootWindow::ImportImageFolder(PathText path)
{
    std::string folder;
    std::vector<std::string> names;
    if (!ToFileName(path, folder) || !Platform::ListDirectory(folder, names))
        return;
    Qel::String<char16_t> base(path);
    if (base.IsEmpty() || base.CStr()[base.Length() - 1] != u'/')
        base.AppendUnit(u'/');
    for (const std::string& name : names) {
        Qel::String<char16_t> wideName;
        Qel::Utf8ToUtf16(wideName, Qel::ConstString<char>(name.data(), static_cast<uint32_t>(name.size())));
        if (!IsImageExtension(LowerExtension(wideName)))
            continue;
        Qel::String<char16_t> full(base);
        full.Append(wideName);
        std::string check;
        if (!ToFileName(full, check)) {
            LogSkipped(u"A file name that is not UTF-8 was skipped", full);
            continue;
        }
        // A subfolder named like a picture is neither searched nor taken for a file.
        if (Platform::IsDirectory(check))
            continue;
        AddImageFootage(full);
    }
}

void RootWindow::AddImageFootage(PathText path)
{
    const Qel::IntrusivePtr<Project> project = project_;
    if (!project)
        return;
    const Qel::IntrusivePtr<Ostrel::Projects::_2DFootage> footage =
        project->AddFootageToActiveComposite(nullptr, nullptr, this);
    if (!footage)
        return;
    if (const Qel::IntrusivePtr<Ostrel::Projects::_2DFootage::DrawImage> image = footage->GetDrawImage())
        image->SetFileName(path, this);
}

} // namespace Ostrel::Windows
