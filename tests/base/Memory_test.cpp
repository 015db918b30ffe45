// sanitize: address
#include "base/Memory.h"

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

TEST(Memory, CheckedBytesRefusesOverflowingSizes)
{
    EXPECT_EQ(Qel::CheckedBytes(0xFFFFFFFFull, 48), size_t(0xFFFFFFFFull * 48));
    EXPECT_EQ(Qel::CheckedBytes(~0ull, 2), 0u);
    EXPECT_EQ(Qel::CheckedBytes(~0ull / 8, 16), 0u);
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

} // namespace
