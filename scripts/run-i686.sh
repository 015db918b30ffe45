#!/usr/bin/env bash
# run-i686.sh PROGRAM [ARGS...]: runs a 32-bit x86 program, natively where the kernel runs
# 32-bit programs, else through user-mode emulation (qemu-i386 from qemu-user).
# The answer is probed once with the 32-bit loader and passed on to nested calls.
if [ -z "${OSTREL_I686_NATIVE:-}" ]; then
  if /lib/ld-linux.so.2 --version >/dev/null 2>&1; then
    OSTREL_I686_NATIVE=1
  else
    OSTREL_I686_NATIVE=0
  fi
  export OSTREL_I686_NATIVE
fi
if [ "$OSTREL_I686_NATIVE" = 1 ]; then
  exec "$@"
fi
if ! command -v qemu-i386 >/dev/null; then
  echo "run-i686.sh: this kernel does not run 32-bit programs and qemu-i386 is missing (scripts/setup.sh installs qemu-user)" >&2
  exit 127
fi
# The emulated processor leaves out AVX2. qemu 7.2 emulates a gather (vpgatherdd) whose index
# vector is ymm4 as if it had no index (the SIB field that means "none" for the general
# registers), so every lane reads the base address; Mesa's llvmpipe samples textures with such
# gathers when the processor offers AVX2, and a textured draw then reads wrong texels or faults.
# Without AVX2 its code has no gathers.
exec qemu-i386 -L / -cpu max,-avx2 "$@"
