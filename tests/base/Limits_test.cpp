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
