#include "imaging/PixelConversion.h"

#include <gtest/gtest.h>

#include "support/PixelReference.h"

namespace {

using namespace Qel::Imaging;

// Worked values of the width rule; the test reference must agree, since the blit tests compare
// against it.
TEST(PixelConversionTest, ChannelWidthRule)
{
    struct Case {
        uint32_t v;
        unsigned from, to;
        uint32_t out;
    };
    const Case cases[] = {
        {0x9, 4, 8, 0x99},    {1, 2, 10, 0x155},     {1, 1, 16, 0xFFFF},  {0xAB, 8, 16, 0xABAB},
        {31, 5, 8, 251},      {63, 6, 8, 255},       {63, 6, 10, 1011},   {255, 8, 10, 1023},
        {1023, 10, 16, 65487}, {0x80, 8, 10, 0x220}, {16, 5, 8, 0x82},    {32, 6, 8, 0x88},
        {8, 4, 10, 0x222},    {16, 5, 16, 0x8421},   {32, 6, 16, 0x8208}, {15, 4, 10, 0x3FF},
        {31, 5, 16, 0xFFFF},  {63, 6, 16, 0xFFFF},   {0xFF, 8, 5, 31},    {0x3FF, 10, 2, 3},
        {3, 2, 4, 0xF},        {0xFFFF, 16, 16, 0xFFFF},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChangeChannelWidth(c.v, c.from, c.to), c.out) << c.v << " " << c.from << "->" << c.to;
        EXPECT_EQ(TestPixels::ReferenceWidth(c.v, int(c.from), int(c.to)), c.out);
    }
}

TEST(PixelConversionTest, GreyWeights)
{
    struct Case {
        uint32_t r, g, b, grey;
    };
    const Case cases[] = {
        {255, 0, 0, 76}, {0, 255, 0, 149}, {0, 0, 255, 28}, {128, 128, 128, 128}, {65535, 65535, 65535, 65535},
        {1, 1, 0, 0}, {1, 1, 1, 1}, {3, 3, 0, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GreyFromRgb(c.r, c.g, c.b), c.grey) << c.r << "," << c.g << "," << c.b;
}

} // namespace
