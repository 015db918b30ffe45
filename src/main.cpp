// Ostrel: turns flat, layered pictures into relief models.
#include <cstdio>

#ifndef OSTREL_BUILD_TIME
#define OSTREL_BUILD_TIME "unknown"
#endif

int main(int argc, char** argv)
{
    std::printf("Ostrel\nBuild Time: %s\n", OSTREL_BUILD_TIME);
    return 0;
}
