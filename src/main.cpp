// Ostrel: turns flat, layered pictures into relief models.
#include <cstdio>

#include "base/BaseServices.h"

#ifndef OSTREL_BUILD_TIME
#define OSTREL_BUILD_TIME "unknown"
#endif

int main(int argc, char** argv)
{
    if (!Qel::StartBaseServices()) {
        std::fprintf(stderr, "Ostrel: the base services could not be created\n");
        return 1;
    }
    if (!Qel::StartBackgroundThread()) {
        Qel::ShutdownBaseServices();
        std::fprintf(stderr, "Ostrel: the background thread could not be started\n");
        return 1;
    }
    std::printf("Ostrel\nBuild Time: %s\n", OSTREL_BUILD_TIME);
    Qel::StopBackgroundThread();
    Qel::ShutdownBaseServices();
    return 0;
}
