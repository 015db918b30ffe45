// Ostrel: turns flat, layered pictures into relief models.
#include <cstdio>

#include "base/BaseServices.h"
#include "windows/shell/ProgramEntry.h"

#ifndef OSTREL_BUILD_TIME
#define OSTREL_BUILD_TIME "unknown"
#endif

int main(int argc, char** argv)
{
    if (!Qel::StartBaseServices()) {
        std::fprintf(stderr, "Ostrel: the base services could not be created\n");
        return 1;
    }
    std::printf("Ostrel\nBuild Time: %s\n", OSTREL_BUILD_TIME);
    std::fflush(stdout);
    // The window's GL device starts the background thread once its context exists and stops it
    // before the context goes.
    const int status = Ostrel::RunProgram(argc, argv);
    Qel::ShutdownBaseServices();
    return status;
}
