// xdnd-drop WINDOW PATH...: drops files onto an X11 window as a file manager does (XDND, offered
// as text/uri-list), for scripts that work the program from outside, such as the processor-time
// measurement. WINDOW is the window's number, decimal or 0x-hexadecimal (xdotool search prints it).
#include "../../tests/support/XdndSource.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: xdnd-drop WINDOW PATH...\n");
        return 2;
    }
    char* end = nullptr;
    const unsigned long window = std::strtoul(argv[1], &end, 0);
    if (!end || *end != '\0' || window == 0) {
        std::fprintf(stderr, "xdnd-drop: '%s' is no window number\n", argv[1]);
        return 2;
    }
    const std::vector<std::string> paths(argv + 2, argv + argc);
    const std::string error = TestSupport::XdndSource::Drop(window, paths);
    if (!error.empty()) {
        std::fprintf(stderr, "xdnd-drop: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
