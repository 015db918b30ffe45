// Ostrel: turns flat, layered pictures into relief models.
#include <cstdio>

#include "base/BaseServices.h"
#include "platform/MachineMemory.h"
#include "windows/shell/ProgramEntry.h"

int main(int argc, char** argv)
{
    Platform::KeepFreedPagesForReuse();
    if (!Qel::StartBaseServices()) {
        std::fprintf(stderr, "Ostrel: the base services could not be created\n");
        return 1;
    }
    // The window's GL device starts the background thread once its context exists and stops it
    // before the context goes; the program's banner goes to the log once the window is there.
    const int status = Ostrel::RunProgram(argc, argv);
    Qel::ShutdownBaseServices();
    return status;
}
