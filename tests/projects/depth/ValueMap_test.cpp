// sanitize: address
// sanitize: thread
#include "projects/depth/ValueMap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>

#include "base/BaseServices.h"
#include "base/Geometry.h"
#include "base/Memory.h"
#include "support/ThreadTesting.h"

namespace {

using Ostrel::Projects::Detail::RegionMask;
using Ostrel::Projects::Detail::ValueMap;
using Ostrel::Projects::Detail::VertexRegion;
using DepthMap = ValueMap<VertexRegion, double>;
using PositionMap = ValueMap<VertexRegion, Qel::Vector3<double>>;

// Value at (x, y) that tells vertices apart.
double Tag(int32_t x, int32_t y) { return x * 1000.0 + y; }

DepthMap Tagged(const VertexRegion& region)
{
    DepthMap map;
    EXPECT_TRUE(map.Reset(region));
    for (int32_t y = region.y; y < region.y + region.h; ++y)
        for (int32_t x = region.x; x < region.x + region.w; ++x)
            map.Row(y - region.y)[x - region.x] = Tag(x, y);
    return map;
}

TEST(ValueMapTest, Reset)
{
    struct Case {
        const char* name;
        VertexRegion region;
        bool ok;
    };
    const Case cases[] = {
        {"3 x 2", {0, 0, 3, 2}, true},
        {"negative origin", {-5, -9, 1, 1}, true},
        {"zero width", {0, 0, 0, 2}, false},
        {"negative height", {0, 0, 3, -2}, false},
        {"65536 x 65537", {0, 0, 65536, 65537}, false},
        {"cell count past 32 bits", {0, 0, INT32_MAX, INT32_MAX}, false},
        // A grid is held to the machine's memory (here made 1 MiB), not to the block cap.
        {"1 MiB of doubles", {0, 0, 512, 256}, true},
        {"above the machine's memory", {0, 0, 512, 257}, false},
    };
    const Qel::ScopedMachineMemoryCeiling ceiling(uint64_t(1) << 20);
    for (const Case& c : cases) {
        DepthMap map;
        ASSERT_TRUE(map.Reset({1, 1, 4, 4}, 9.0));
        EXPECT_EQ(map.Reset(c.region, 2.5), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(map.region, c.region) << c.name;
            ASSERT_EQ(map.values.Count(), uint32_t(c.region.w * c.region.h)) << c.name;
            for (double v : map.values)
                EXPECT_EQ(v, 2.5) << c.name;
        } else {
            EXPECT_EQ(map.region, VertexRegion{}) << c.name;
            EXPECT_EQ(map.values.Count(), 0u) << c.name;
        }
    }
    DepthMap map;
    Qel::ScopedAllocationFailure failing;
    EXPECT_FALSE(map.Reset({0, 0, 10, 10}));
    EXPECT_EQ(map.region, VertexRegion{});
}

TEST(ValueMapTest, AtOutsideIsZero)
{
    const DepthMap map = Tagged({10, 20, 4, 3});
    EXPECT_EQ(map.At(10, 20), Tag(10, 20));
    EXPECT_EQ(map.At(13, 22), Tag(13, 22));
    const int32_t outside[][2] = {{9, 20}, {10, 19}, {14, 20}, {10, 23}, {INT32_MIN, 20}, {10, INT32_MAX}};
    for (const auto& p : outside)
        EXPECT_EQ(map.At(p[0], p[1]), 0.0) << p[0] << "," << p[1];
    EXPECT_EQ(DepthMap().At(0, 0), 0.0);
}

TEST(ValueMapTest, CopiesTouchOnlyTheIntersection)
{
    const DepthMap source = Tagged({0, 0, 6, 5});
    struct Case {
        const char* name;
        VertexRegion target;
        VertexRegion rect; // w == 0: CopyFrom, else CopyFromInRect
        VertexRegion copied;
    };
    const Case cases[] = {
        {"overlapping", {4, 3, 5, 5}, {}, {4, 3, 2, 2}},
        {"inside", {1, 1, 2, 2}, {}, {1, 1, 2, 2}},
        {"disjoint", {6, 0, 3, 3}, {}, {}},
        {"clipped to rect", {-2, -2, 10, 10}, {3, 1, 20, 2}, {3, 1, 3, 2}},
        {"rect outside", {0, 0, 6, 5}, {7, 0, 2, 2}, {}},
    };
    for (const Case& c : cases) {
        DepthMap target;
        ASSERT_TRUE(target.Reset(c.target, -1.0));
        if (c.rect.w == 0)
            target.CopyFrom(source);
        else
            target.CopyFromInRect(source, c.rect);
        for (int32_t y = c.target.y; y < c.target.y + c.target.h; ++y)
            for (int32_t x = c.target.x; x < c.target.x + c.target.w; ++x) {
                const bool copied = x >= c.copied.x && x < c.copied.x + c.copied.w && y >= c.copied.y &&
                                    y < c.copied.y + c.copied.h;
                EXPECT_EQ(target.At(x, y), copied ? Tag(x, y) : -1.0) << c.name << " " << x << "," << y;
            }
    }
}

TEST(ValueMapTest, MaskedCopyAndFill)
{
    PositionMap source;
    ASSERT_TRUE(source.Reset({0, 0, 8, 4}));
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 8; ++x)
            source.Row(y)[x] = {double(x), double(y), 1.0};
    RegionMask mask;
    ASSERT_TRUE(mask.Resize({2, 0, 8, 4}));
    for (int32_t row = 0; row < 4; ++row)
        for (int32_t column = 0; column < 8; ++column)
            if ((row + column) % 2 == 0)
                mask.Set(row, column);

    const Qel::Vector3<double> blank = Qel::Vector3<double>::Unset();
    PositionMap target;
    ASSERT_TRUE(target.Reset({1, 1, 8, 8}, blank));
    target.CopyMasked(source, mask);
    PositionMap clipped;
    ASSERT_TRUE(clipped.Reset({1, 1, 8, 8}, blank));
    clipped.CopyMaskedInRect(source, mask, {0, 0, 5, 2});
    for (int32_t y = 1; y < 9; ++y)
        for (int32_t x = 1; x < 9; ++x) {
            const bool copied = x >= 2 && x < 8 && y < 4 && mask.IsSetAt(x, y);
            const Qel::Vector3<double> expected = copied ? Qel::Vector3<double>{double(x), double(y), 1.0} : blank;
            EXPECT_EQ(target.At(x, y), expected) << x << "," << y;
            EXPECT_EQ(clipped.At(x, y), copied && x < 5 && y < 2 ? expected : blank) << x << "," << y;
        }

    target.FillRect({7, 7, 100, 100}, {1.0, 2.0, 3.0});
    EXPECT_EQ(target.At(8, 8), (Qel::Vector3<double>{1.0, 2.0, 3.0}));
    EXPECT_EQ(target.At(7, 7), (Qel::Vector3<double>{1.0, 2.0, 3.0}));
    EXPECT_EQ(target.At(6, 8), blank);
}

TEST(ValueMapTest, AssignFailureClears)
{
    const DepthMap source = Tagged({0, 0, 6, 5});
    DepthMap copy;
    ASSERT_TRUE(copy.Assign(source));
    EXPECT_EQ(copy.region, source.region);
    EXPECT_EQ(copy.At(5, 4), Tag(5, 4));
    DepthMap target = Tagged({0, 0, 2, 2});
    Qel::ScopedAllocationFailure failing;
    EXPECT_FALSE(target.Assign(source));
    EXPECT_EQ(target.region, VertexRegion{});
    EXPECT_EQ(target.values.Count(), 0u);
}

// Whole-picture grids: on the pass's thread their rows are shared out over the worker pool. Every
// operation must leave the values that the vertex-by-vertex rule gives, at the rectangles' and
// the mask's edges too (an odd width, rectangles off the region's origin, a mask offset).
TEST(ValueMapTest, WholePictureGridsOnThePassThread)
{
    constexpr int32_t kWidth = 1201, kHeight = 1000; // 28 MB of positions
    const VertexRegion region{-3, 5, kWidth, kHeight};
    const VertexRegion rect{100, 7, 1000, 990};
    const VertexRegion maskRegion{0, 0, 1150, 1010};
    const Qel::Vector3<double> blank = Qel::Vector3<double>::Unset();
    const Qel::Vector3<double> paint{1.0, 2.0, 3.0};
    const auto sourceValue = [](int32_t x, int32_t y) { return Qel::Vector3<double>{double(x), double(y), -1.0}; };
    const auto masked = [](int32_t x, int32_t y) { return (x * 7 + y * 3) % 5 < 2; };

    TestSupport::BoundedThread main([&] {
        ASSERT_TRUE(Qel::StartBaseServices());
        ASSERT_TRUE(Qel::StartBackgroundThread());
        PositionMap source, filled, copied, maskCopied;
        std::atomic<bool> done{false};
        Qel::GetBackgroundQueue()->PostCallback(TestSupport::Call{[&] {
            RegionMask mask;
            bool ok = source.Reset(region) && mask.Resize(maskRegion);
            for (int32_t y = 0; ok && y < kHeight; ++y)
                for (int32_t x = 0; x < kWidth; ++x)
                    source.Row(y)[x] = sourceValue(region.x + x, region.y + y);
            for (int32_t y = 0; ok && y < maskRegion.h; ++y)
                for (int32_t x = 0; x < maskRegion.w; ++x)
                    if (masked(x, y))
                        mask.Set(y, x);
            ok = ok && filled.Reset(region, blank) && copied.Reset(region, blank) && maskCopied.Reset(region, blank);
            if (ok) {
                filled.FillRect(rect, paint);
                copied.CopyFromInRect(source, rect);
                maskCopied.CopyMaskedInRect(source, mask, rect);
            }
            done.store(true);
        }});
        while (!done.load())
            Qel::RunFrameServices();
        Qel::StopBackgroundThread();
        Qel::ShutdownBaseServices();

        ASSERT_TRUE(filled.IsValid() && copied.IsValid() && maskCopied.IsValid());
        uint32_t wrongFill = 0, wrongCopy = 0, wrongMasked = 0;
        for (int32_t y = region.y; y < region.y + region.h; ++y) {
            for (int32_t x = region.x; x < region.x + region.w; ++x) {
                const bool inRect = x >= rect.x && x < rect.x + rect.w && y >= rect.y && y < rect.y + rect.h;
                const bool inMask = x >= maskRegion.x && x < maskRegion.x + maskRegion.w && y >= maskRegion.y &&
                                    y < maskRegion.y + maskRegion.h && masked(x, y);
                wrongFill += !(filled.At(x, y) == (inRect ? paint : blank));
                wrongCopy += !(copied.At(x, y) == (inRect ? sourceValue(x, y) : blank));
                wrongMasked += !(maskCopied.At(x, y) == (inRect && inMask ? sourceValue(x, y) : blank));
            }
        }
        EXPECT_EQ(wrongFill, 0u);
        EXPECT_EQ(wrongCopy, 0u);
        EXPECT_EQ(wrongMasked, 0u);
    });
    ASSERT_TRUE(main.Join()) << "hung";
}

} // namespace
