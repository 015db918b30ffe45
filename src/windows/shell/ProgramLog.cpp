#include "windows/shell/ProgramLog.h"

#include <cstdio>

#include "base/BaseServices.h"
#include "base/Log.h"
#include "base/ProcedureQueue.h"
#include "base/String.h"
#include "framework/widgets/OverlayRoot.h"

namespace Ostrel::ProgramLog {

namespace {

// One line for the log window, carried to the main thread.
struct WindowLine {
    Qel::String<char16_t> text;
    void Run() const { Zorbel::Windows::LogWindow::Append(text); }
};

void WriteLine(const char* line)
{
    std::fprintf(stderr, "%s\n", line);
    std::fflush(stderr);

    WindowLine item;
    if (!Qel::Utf8ToUtf16(item.text, Qel::ConstString<char>(line)) || !item.text.AppendUnit(u'\n'))
        return;
    // The window lives on the main thread; without a frame (no queue owner) there is none.
    Qel::ProcedureQueue* mainQueue = Qel::GetMainQueue();
    if (!mainQueue)
        return;
    if (mainQueue->IsOwnerThread())
        item.Run();
    else if (mainQueue->HasOwner())
        mainQueue->PostCallback(item);
}

} // namespace

void Install() { Qel::SetLogSink(&WriteLine); }

void Remove() { Qel::SetLogSink(nullptr); }

} // namespace Ostrel::ProgramLog
