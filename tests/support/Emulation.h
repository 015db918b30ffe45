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

// Textured drawing in software GL on an emulated processor that offers AVX2: qemu 7.2 drops the
// index of a gather whose index vector is ymm4, llvmpipe samples textures with such gathers,
// and the draw reads wrong texels or faults (seen in the linearly filtered preview of the mesh's
// flat stand-in). scripts/run-i686.sh has the emulator leave AVX2 out, so this answers only
// where the emulator was started some other way.
inline const char* WhyNoTexturedDrawing()
{
#if defined(__i386__)
    if (UnderUserModeEmulation() && __builtin_cpu_supports("avx2"))
        return "qemu-i386 emulates AVX2 here, and its vpgatherdd with ymm4 as the index reads every lane from "
               "the base address: llvmpipe's texture sampling faults in it (scripts/run-i686.sh starts the "
               "emulator with -cpu max,-avx2, where this runs)";
#endif
    return nullptr;
}

} // namespace TestSupport
