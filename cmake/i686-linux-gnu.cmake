# Builds for 32-bit x86 (i686 with SSE2) with the host's multilib gcc, against Debian's i386
# multiarch libraries (scripts/setup.sh installs them):
#   cmake -S . -B build-i686 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/i686-linux-gnu.cmake
# Programs and tests run through scripts/run-i686.sh, natively where the kernel runs 32-bit
# programs, else under qemu-i386.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)

if(NOT CMAKE_C_COMPILER)
  set(CMAKE_C_COMPILER gcc)
endif()
if(NOT CMAKE_CXX_COMPILER)
  set(CMAKE_CXX_COMPILER g++)
endif()

# SSE2 for the vector paths, and SSE arithmetic for floats, so that results match the 64-bit
# build instead of carrying x87's 80-bit intermediates.
set(ostrel_i686_flags "-m32 -march=i686 -msse2 -mfpmath=sse")
set(CMAKE_C_FLAGS_INIT "${ostrel_i686_flags}")
set(CMAKE_CXX_FLAGS_INIT "${ostrel_i686_flags}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-m32")

# Libraries, CMake packages and pkg-config files of the i386 architecture only: a 64-bit
# library found by mistake would fail at link time far from its cause.
set(CMAKE_IGNORE_PATH /usr/lib/x86_64-linux-gnu /lib/x86_64-linux-gnu)
set(PKG_CONFIG_EXECUTABLE /usr/bin/i686-linux-gnu-pkg-config CACHE FILEPATH "pkg-config of the i386 architecture")

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/run-i686.sh)
