#pragma once
// Thread identities and the processor count.
#include <cstdint>

namespace Platform {

// A small number naming the calling thread, never 0 (0 means "no thread"). Numbers are handed out
// once per process and never reused, so a thread that ended can't be mistaken for a new one.
uint32_t CurrentThreadId();

// Hands out a number for a thread that is about to start; that thread calls AdoptThreadId with it
// before doing anything else, so its starter knows the number before the thread runs.
uint32_t ReserveThreadId();
void AdoptThreadId(uint32_t id);

// Processors this process may run on; never below 1.
uint32_t ProcessorCount();

} // namespace Platform
