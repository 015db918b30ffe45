// The shared unit-shape buffers and the outlines drawn from them, read back from the window's
// back buffer (one unit is one pixel here).
#include "framework/app/Draw.h"
#include "framework/app/GlEntryPoints.h"
#include "support/GlTestContext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Zorbel::Draw::RectOutline;
using Zorbel::Draw::Underline;

constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kLit = 0xFFFFFF;

class DrawTest : public TestSupport::GlTestContext {
protected:
    bool Lit(float x, float y) { return pixels.AnyNear(x, y, kLit); }
    // Any lit pixel in the rectangle [x0, x1] x [y0, y1].
    bool AnyLit(int x0, int y0, int x1, int y1)
    {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                if (pixels.Is(static_cast<float>(x), static_cast<float>(y), kLit, 100))
                    return true;
        return false;
    }
};

GLint BufferSize(uint32_t name)
{
    const Zorbel::BufferObjectTable& t = Zorbel::GetBufferObjectTable();
    GLint size = -1;
    t.glBindBufferARB(GL_ARRAY_BUFFER_ARB, name);
    t.glGetBufferParameterivARB(GL_ARRAY_BUFFER_ARB, GL_BUFFER_SIZE_ARB, &size);
    t.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    return size;
}

Zorbel::VertexArray Vertices(std::initializer_list<Zorbel::Vertex2f> list)
{
    Zorbel::VertexArray array;
    for (const Zorbel::Vertex2f& v : list)
        array.PushBack(v);
    return array;
}

} // namespace

TEST_F(DrawTest, RectOutlineLightsAllFourEdgesAndNothingInside)
{
    RectOutline(20, 20, 100, 80, kWhite);
    Capture("RectOutline");
    EXPECT_TRUE(Lit(20, 60)) << "left";
    EXPECT_TRUE(Lit(120, 60)) << "right";
    EXPECT_TRUE(Lit(70, 20)) << "bottom";
    EXPECT_TRUE(Lit(70, 100)) << "top";
    EXPECT_FALSE(AnyLit(23, 23, 117, 97)) << "inside";
    EXPECT_FALSE(AnyLit(124, 0, kWidth - 1, kHeight - 1)) << "outside";
}

TEST_F(DrawTest, OutlinesWithAlphaZeroDrawNothing)
{
    RectOutline(20, 20, 100, 80, 0x00FFFFFFu);
    Capture("RectOutlineAlphaZero");
    EXPECT_FALSE(AnyLit(0, 0, kWidth - 1, kHeight - 1));
}

// The top edge (y + h) is open over its first x0 units; the other three sides always show.
TEST_F(DrawTest, UnderlineOpensTheTopEdgeOverItsFirstUnits)
{
    struct Case {
        float x0;
        bool topLeftLit, topRightLit;
    };
    const Case cases[] = {{0, true, true}, {50, false, true}, {100, false, false}, {150, false, false}};
    for (const Case& c : cases) {
        BeginFrame();
        Underline(c.x0, 20, 20, 100, 80, kWhite);
        Capture("Underline-" + std::to_string(static_cast<int>(c.x0)));
        SCOPED_TRACE(c.x0);
        EXPECT_TRUE(Lit(20, 60));
        EXPECT_TRUE(Lit(120, 60));
        EXPECT_TRUE(Lit(70, 20));
        EXPECT_EQ(Lit(40, 100), c.topLeftLit);
        EXPECT_EQ(Lit(100, 100), c.topRightLit);
        EXPECT_FALSE(AnyLit(23, 23, 117, 97));
    }
}

TEST_F(DrawTest, UploadRefillsInPlaceReallocatesOnAnotherCountAndDeletesWhenEmpty)
{
    const Zorbel::BufferObjectTable& t = Zorbel::GetBufferObjectTable();
    uint32_t name = 0;
    Zorbel::UploadVertexBuffer(name, Zorbel::VertexArray());
    EXPECT_EQ(name, 0u) << "nothing to upload, nothing made";

    Zorbel::UploadVertexBuffer(name, Vertices({{1, 2}, {3, 4}, {5, 6}}));
    ASSERT_NE(name, 0u);
    EXPECT_EQ(BufferSize(name), 24);

    const uint32_t first = name;
    Zorbel::UploadVertexBuffer(name, Vertices({{7, 8}, {9, 10}, {11, 12}}));
    EXPECT_EQ(name, first);
    EXPECT_EQ(BufferSize(name), 24);
    float data[6] = {};
    t.glBindBufferARB(GL_ARRAY_BUFFER_ARB, name);
    t.glGetBufferSubDataARB(GL_ARRAY_BUFFER_ARB, 0, sizeof data, data);
    t.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    EXPECT_EQ(data[0], 7.0f);
    EXPECT_EQ(data[5], 12.0f);

    Zorbel::UploadVertexBuffer(name, Vertices({{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}));
    EXPECT_EQ(name, first);
    EXPECT_EQ(BufferSize(name), 40);

    Zorbel::UploadVertexBuffer(name, Zorbel::VertexArray());
    EXPECT_EQ(name, 0u);
    EXPECT_FALSE(t.glIsBufferARB(first));
}

TEST_F(DrawTest, SharedBuffersAreMadeAndDeletedWhole)
{
    uint32_t* names[] = {&Zorbel::Draw::UnitSquareBuffer, &Zorbel::Draw::UnitHLineBuffer,
                         &Zorbel::Draw::UnitVLineBuffer, &Zorbel::Draw::OpenFrameY0Buffer,
                         &Zorbel::Draw::OpenFrameY1Buffer};
    const GLint sizes[] = {32, 16, 16, 32, 32};
    std::vector<uint32_t> made;
    for (int i = 0; i < 5; ++i) {
        ASSERT_NE(*names[i], 0u);
        EXPECT_EQ(BufferSize(*names[i]), sizes[i]);
        made.push_back(*names[i]);
    }
    Zorbel::Draw::DeleteBuffers();
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(*names[i], 0u);
        EXPECT_FALSE(Zorbel::GetBufferObjectTable().glIsBufferARB(made[i]));
    }
}

// A shape whose buffer is missing is skipped; the shapes from the other buffers still draw.
TEST_F(DrawTest, MissingBuffersSkipTheirShapesOnly)
{
    struct Case {
        const char* name;
        uint32_t* buffer;
        bool outline, underlineSides, underlineTop;
    };
    const Case cases[] = {
        {"UnitSquare", &Zorbel::Draw::UnitSquareBuffer, false, true, true},
        {"UnitHLine", &Zorbel::Draw::UnitHLineBuffer, true, true, false},
        {"UnitVLine", &Zorbel::Draw::UnitVLineBuffer, true, true, true},
        {"OpenFrameY0", &Zorbel::Draw::OpenFrameY0Buffer, true, true, true},
        {"OpenFrameY1", &Zorbel::Draw::OpenFrameY1Buffer, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t saved = *c.buffer;
        *c.buffer = 0;
        BeginFrame();
        RectOutline(10, 10, 80, 60, kWhite);
        Underline(0, 110, 10, 80, 60, kWhite);
        Capture(std::string("Missing-") + c.name);
        *c.buffer = saved;
        EXPECT_EQ(Lit(10, 40), c.outline);
        EXPECT_EQ(Lit(110, 40), c.underlineSides);
        EXPECT_EQ(Lit(150, 70), c.underlineTop);
    }

    const Zorbel::BufferObjectTable saved = Zorbel::GetBufferObjectTable();
    Zorbel::GetBufferObjectTable() = Zorbel::BufferObjectTable();
    BeginFrame();
    RectOutline(10, 10, 80, 60, kWhite);
    Underline(0, 110, 10, 80, 60, kWhite);
    uint32_t name = 0;
    Zorbel::UploadVertexBuffer(name, Vertices({{0, 0}}));
    Capture("Missing-table");
    Zorbel::GetBufferObjectTable() = saved;
    EXPECT_EQ(name, 0u);
    EXPECT_FALSE(AnyLit(0, 0, kWidth - 1, kHeight - 1));
}
