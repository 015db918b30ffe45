// The atlas packer against a literal pixel-by-pixel slide: the same placements on random sets
// (carried positions between squares included), the two-texture example, and giving up.
#include "export/AtlasPacker.h"

#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

using Ostrel::Projects::AtlasPacker::Cell;
namespace Packer = Ostrel::Projects::AtlasPacker;

// The slide exactly as written: every round checks the cell against each earlier one in
// order, moves it to the end of the overlap, and wraps one pixel row down at the right edge.
bool LiteralPackIntoSquare(std::vector<Cell>& cells, uint64_t side)
{
    auto overlap = [](uint64_t a, uint64_t l, uint64_t b, uint64_t m) { return a < b + m && b < a + l; };
    for (size_t i = 0; i < cells.size(); ++i) {
        Cell& c = cells[i];
        for (;;) {
            if (uint64_t(c.x) + c.w > side || uint64_t(c.y) + c.h > side)
                return false;
            bool moved = false;
            for (size_t j = 0; j < i; ++j) {
                const Cell& o = cells[j];
                if (!overlap(c.x, c.w, o.x, o.w) || !overlap(c.y, c.h, o.y, o.h))
                    continue;
                c.x = std::min(c.x + c.w, o.x + o.w);
                moved = true;
                if (uint64_t(c.x) + c.w > side) {
                    c.x = 0;
                    c.y += 1;
                    if (uint64_t(c.y) + c.h > side)
                        return false;
                }
            }
            if (!moved)
                break;
        }
    }
    return true;
}

bool LiteralPack(std::vector<Cell>& cells, uint64_t& side)
{
    for (side = Packer::kFirstSide; side < Packer::kGiveUpSide; side *= 2)
        if (LiteralPackIntoSquare(cells, side))
            return true;
    return false;
}

TEST(AtlasPacker, TwoCellsOf32StartWhereTheFailedSquareLeftThem)
{
    std::vector<Cell> cells = {{0, 0, 32, 32}, {0, 0, 32, 32}};
    uint64_t side = 0;
    ASSERT_TRUE(Packer::Pack(cells.data(), 2, side));
    EXPECT_EQ(side, 64u);
    EXPECT_EQ(cells[0].x, 0u);
    EXPECT_EQ(cells[0].y, 0u);
    EXPECT_EQ(cells[1].x, 32u);
    EXPECT_EQ(cells[1].y, 1u);
}

// The same placements as the literal slide, cell for cell, on 200 random sets: mixed sizes,
// many equal ones (long runs of identical rows to skip), and thin strips.
TEST(AtlasPacker, FastPackerGivesTheLiteralPlacements)
{
    std::mt19937 random(40);
    for (int set = 0; set < 200; ++set) {
        SCOPED_TRACE(set);
        const int n = 1 + int(random() % 24);
        const int style = set % 3;
        std::vector<Cell> cells;
        for (int i = 0; i < n; ++i) {
            uint32_t w, h;
            if (style == 0) {
                w = 2 + random() % 90;
                h = 2 + random() % 90;
            } else if (style == 1) {
                w = h = 2 + 16 * (random() % 4);
            } else {
                w = 2 + random() % 8;
                h = 2 + random() % 120;
                if (random() % 2)
                    std::swap(w, h);
            }
            cells.push_back({0, 0, w, h});
        }
        std::vector<Cell> literal = cells;
        uint64_t fastSide = 0, literalSide = 0;
        const bool fast = Packer::Pack(cells.data(), uint32_t(cells.size()), fastSide);
        const bool slow = LiteralPack(literal, literalSide);
        ASSERT_EQ(fast, slow);
        EXPECT_EQ(fastSide, literalSide);
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(cells[i].x, literal[i].x) << i;
            EXPECT_EQ(cells[i].y, literal[i].y) << i;
        }
    }
}

// A failed square leaves the failing cell where the slide stopped, as the literal slide does.
TEST(AtlasPacker, FailedSquareLeavesTheLiteralPositions)
{
    std::vector<Cell> cells = {{0, 0, 20, 20}, {0, 0, 20, 12}, {0, 0, 14, 14}, {0, 0, 9, 3}};
    std::vector<Cell> literal = cells;
    EXPECT_FALSE(Packer::PackIntoSquare(cells.data(), 4, 32));
    EXPECT_FALSE(LiteralPackIntoSquare(literal, 32));
    for (size_t i = 0; i < cells.size(); ++i) {
        EXPECT_EQ(cells[i].x, literal[i].x) << i;
        EXPECT_EQ(cells[i].y, literal[i].y) << i;
    }
}

TEST(AtlasPacker, GivesUpBeyondTheLargestSquare)
{
    std::vector<Cell> cells = {{0, 0, 4, 4}, {0, 0, uint32_t(Packer::kGiveUpSide / 2 + 1), 4}};
    uint64_t side = 0;
    EXPECT_FALSE(Packer::Pack(cells.data(), 2, side));
}

} // namespace
