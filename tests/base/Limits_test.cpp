// sanitize: address
#include "base/Limits.h"

#include <gtest/gtest.h>

TEST(Limits, CapHoldsAndRefusesOverflowingProducts)
{
    struct Case { uint64_t count, size; bool fits; };
    const Case cases[] = {
        {Qel::kMaxBlockBytes, 1, true},
        {Qel::kMaxBlockBytes + 1, 1, false},
        {16384ull * 16384ull, 4, true},
        {16384ull * 16384ull + 1, 4, false},
        {0xFFFFFFFFull, 0xFFFFFFFFull, false},
        {~0ull, 2, false},
        {0, 0, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Qel::FitsBlockCap(c.count, c.size), c.fits) << c.count << " x " << c.size;
}

// The grids of the user's own pictures are held to the machine's memory, not to the cap.
TEST(Limits, MachineMemoryHoldsPictureGridsBeyondTheCap)
{
    // Every machine that runs the tests has more than the cap's 1 GiB.
    EXPECT_TRUE(Qel::FitsMachineMemory(Qel::kMaxBlockBytes + 1));
    EXPECT_FALSE(Qel::FitsMachineMemory(~0ull, 2));
    EXPECT_TRUE(Qel::FitsMachineMemory(0, 0));
    {
        const Qel::ScopedMachineMemoryCeiling ceiling(1000);
        struct Case { uint64_t count, size; bool fits; };
        const Case cases[] = {{1000, 1, true}, {1001, 1, false}, {125, 8, true}, {126, 8, false}};
        for (const Case& c : cases)
            EXPECT_EQ(Qel::FitsMachineMemory(c.count, c.size), c.fits) << c.count << " x " << c.size;
    }
    EXPECT_TRUE(Qel::FitsMachineMemory(1001));
}
