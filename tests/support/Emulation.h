#pragma once
// What a 32-bit test program cannot do when it runs under user-mode emulation (qemu-i386, where
// the kernel runs no 32-bit programs; scripts/run-i686.sh chooses it and says so in
// OSTREL_I686_NATIVE=0). Tests that need one of these skip there and print why; on a kernel
// that runs 32-bit programs, and in every 64-bit build, they run.
#include <cstdlib>
#include <cstring>

namespace TestSupport {

inline bool UnderUserModeEmulation()
{
#if defined(__i386__)
    const char* native = std::getenv("OSTREL_I686_NATIVE");
    return native && std::strcmp(native, "0") == 0;
#else
    return false;
#endif
}

// Starting a 32-bit program of our own (the program under test, a copy of the test itself, a
// death test's child): the kernel refuses the exec (ENOEXEC), and the emulator neither takes it
// over nor knows PR_SET_CHILD_SUBREAPER.
inline const char* WhyNoChildPrograms()
{
    return UnderUserModeEmulation() ? "under qemu-i386 user-mode emulation a 32-bit program cannot start another "
                                      "32-bit program (the kernel refuses the exec); this runs where the kernel "
                                      "runs 32-bit programs"
                                    : nullptr;
}

// Limits in real time on the frame loop (frames a second, wake-ups within half a second): every
// instruction is translated, and software GL's own generated code with it, so a frame takes
// longer than the limits allow.
inline const char* WhyNoRealTimeLimits()
{
    return UnderUserModeEmulation() ? "under qemu-i386 user-mode emulation a software-rendered frame takes longer "
                                      "than the real-time limits checked here; this runs where the kernel runs "
                                      "32-bit programs"
                                    : nullptr;
}

} // namespace TestSupport
