// sanitize: address
#include "base/Memory.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(Memory, FailureCountdownLetsTheGivenNumberSucceed)
{
    {
        Qel::ScopedAllocationFailure failing(2);
        void* first = Qel::MemAlloc(8);
        void* second = Qel::MemRealloc(first, 16);
        EXPECT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(Qel::MemAlloc(8), nullptr);
        EXPECT_EQ(Qel::MemRealloc(second, 32), nullptr); // the old block stays valid
        Qel::MemFree(second);
    }
    void* block = Qel::MemAlloc(0); // zero bytes still give a block to free
    EXPECT_NE(block, nullptr);
    Qel::MemFree(block);
}

// The largest block is PTRDIFF_MAX bytes: 2^63 - 1 on 64-bit targets, 2^31 - 1 on 32-bit ones.
TEST(Memory, CheckedBytesRefusesOverflowingSizes)
{
    const uint64_t largest = uint64_t(PTRDIFF_MAX);
    const bool wide = sizeof(size_t) == 8;
    struct Case {
        uint64_t count;
        uint64_t elementSize;
        uint64_t bytes;
    };
    const Case cases[] = {
        {largest, 1, largest},
        {largest / 16, 16, largest / 16 * 16},
        {largest / 16 + 1, 16, 0},
        {0xFFFFFFFFull, 48, wide ? 0xFFFFFFFFull * 48 : 0},
        {uint64_t(1) << 31, 1, wide ? uint64_t(1) << 31 : 0},
        {~0ull, 2, 0},
        {~0ull / 8, 16, 0},
        {~0ull, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Qel::CheckedBytes(c.count, c.elementSize), c.bytes) << c.count << " x " << c.elementSize;
}

struct Built {
    explicit Built(int* destroyed) : destroyed(destroyed) {}
    ~Built() { ++*destroyed; }
    int* destroyed;
};

TEST(Memory, NewAndDelete)
{
    int destroyed = 0;
    Built* b = Qel::New<Built>(&destroyed);
    ASSERT_NE(b, nullptr);
    Qel::Delete(b);
    EXPECT_EQ(destroyed, 1);
    Qel::Delete<Built>(nullptr);
    Qel::ScopedAllocationFailure failing;
    EXPECT_EQ(Qel::New<Built>(&destroyed), nullptr);
}

// The sanitizers bring allocators of their own, which keep freed blocks their own way.
// The sanitizers bring allocators of their own (GCC says so with __SANITIZE_*, clang through
// __has_feature).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MEMORY_TEST_OWN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define MEMORY_TEST_OWN_ALLOCATOR 1
#endif
#endif
#if defined(__GLIBC__) && !defined(MEMORY_TEST_OWN_ALLOCATOR)
uint64_t ResidentBytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 6, "VmRSS:") == 0)
            return uint64_t(std::stoull(line.substr(6))) * 1024;
    return 0;
}

// A worker's blocks freed here, below one it still holds, as a photograph's tiles are freed
// once uploaded while later ones wait: their pages stay resident until handed back.
TEST(Memory, FreedPagesGoBackToTheSystem)
{
    constexpr size_t kBlock = 64 * 1024; // below the C library's threshold for blocks of their own
    constexpr size_t kBlocks = 1024;     // 64 MiB
    std::vector<void*> blocks(kBlocks, nullptr);
    std::thread worker([&] {
        for (void*& block : blocks) {
            block = Qel::MemAlloc(kBlock);
            if (block)
                std::memset(block, 1, kBlock);
        }
    });
    worker.join();
    for (void* block : blocks)
        ASSERT_NE(block, nullptr);
    const uint64_t held = ResidentBytes();
    ASSERT_NE(held, 0u);
    for (size_t i = 0; i + 1 < kBlocks; ++i)
        Qel::MemFree(blocks[i]);
    Qel::ReturnFreedPages();
    const uint64_t after = ResidentBytes();
    Qel::MemFree(blocks.back());
    EXPECT_LT(after + (48u << 20), held) << "held " << (held >> 20) << " MiB, after " << (after >> 20) << " MiB";
}
#endif

} // namespace
