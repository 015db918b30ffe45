#pragma once
// The process's resident memory, and a worker's blocks freed on the calling thread, for tests
// that show freed pages going back to the system (a photograph's tiles are built on the workers
// and freed once the main thread has uploaded them).
//
// The sanitizers bring allocators of their own, which keep freed blocks their own way (GCC says
// so with __SANITIZE_*, clang through __has_feature): OSTREL_TEST_OWN_ALLOCATOR is defined then,
// and OSTREL_TEST_READS_RESIDENT_MEMORY only with the C library's allocator.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/Memory.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define OSTREL_TEST_OWN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define OSTREL_TEST_OWN_ALLOCATOR 1
#endif
#endif
#if defined(__GLIBC__) && !defined(OSTREL_TEST_OWN_ALLOCATOR)
#define OSTREL_TEST_READS_RESIDENT_MEMORY 1
#endif

namespace TestSupport {

// VmRSS in bytes; 0 when it cannot be read.
inline uint64_t ResidentBytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 6, "VmRSS:") == 0)
            return uint64_t(std::stoull(line.substr(6))) * 1024;
    return 0;
}

// 64 MiB in blocks of 64 KiB (below the C library's threshold for blocks of their own), allocated
// and written on a worker thread.
class WorkerBlocks {
public:
    static constexpr size_t kBlock = 64 * 1024;
    static constexpr size_t kBlocks = 1024;

    WorkerBlocks() : blocks_(kBlocks, nullptr)
    {
        std::thread worker([&] {
            for (void*& block : blocks_) {
                block = Qel::MemAlloc(kBlock);
                if (block)
                    std::memset(block, 1, kBlock);
            }
        });
        worker.join();
    }
    ~WorkerBlocks()
    {
        for (void* block : blocks_)
            Qel::MemFree(block);
    }
    WorkerBlocks(const WorkerBlocks&) = delete;
    WorkerBlocks& operator=(const WorkerBlocks&) = delete;

    bool Ok() const
    {
        for (void* block : blocks_)
            if (block == nullptr)
                return false;
        return true;
    }
    // Frees every block but the last, which keeps the worker's heap from shrinking at its top:
    // the freed pages go back only when asked.
    void FreeAllButLast()
    {
        for (size_t i = 0; i + 1 < blocks_.size(); ++i) {
            Qel::MemFree(blocks_[i]);
            blocks_[i] = nullptr;
        }
    }

private:
    std::vector<void*> blocks_;
};

} // namespace TestSupport
