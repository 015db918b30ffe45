// The off-screen target under Xvfb: multisample fall-backs, the resolve and read-back, the
// pack layouts, the renderer's limits and the GL state it leaves as it found it.
#include "export/OffscreenTarget.h"

#include <vector>

#include <gtest/gtest.h>

#include "support/GlTestContext.h"

namespace {

using Target = Ostrel::Projects::Project::SimpleMovieExporter::OffscreenTarget;
using Exporter = Ostrel::Projects::Project::SimpleMovieExporter;
using namespace Qel::Imaging;

class OffscreenTargetTest : public TestSupport::GlTestContext {
protected:
    // Checks what is left bound to the window's own framebuffer (its back and front buffers).
    OffscreenTargetTest() { windowFramebuffer = true; }
    void SetUp() override
    {
        TestSupport::GlTestContext::SetUp();
        ASSERT_TRUE(Zorbel::LoadFramebufferTable());
    }
    void TearDown() override
    {
        Target::MaxSamplesForTesting() = -1;
        Target::CompleteChecksLeftForTesting() = -1;
        TestSupport::GlTestContext::TearDown();
    }

    // Clears the target to red and fills its upper half with blue, in pixels.
    static void DrawHalves(const Target& target)
    {
        GLint draw = 0, read = 0;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
        target.BindForDrawing();
        glViewport(0, 0, GLsizei(target.Width()), GLsizei(target.Height()));
        glClearColor(1, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glOrtho(0, target.Width(), 0, target.Height(), -1, 1);
        FillRect(0, float(target.Height()) / 2, float(target.Width()), float(target.Height()) / 2, 0x0000FF);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        Zorbel::GetFramebufferTable().glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(draw));
        Zorbel::GetFramebufferTable().glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(read));
        glViewport(0, 0, kWidth, kHeight);
    }
};

TEST_F(OffscreenTargetTest, BestFlagsGiveFourSamplesAndTheSeamShowsTheFallBacks)
{
    struct Case {
        int maxSamples;
        uint32_t flags;
        uint32_t samples;
    };
    for (const Case c : {Case{-1, 0x2A02, 4}, Case{2, 0x1A02, 2}, Case{1, 0x0A02, 0}, Case{0, 0x0A02, 0}}) {
        SCOPED_TRACE(c.maxSamples);
        Target::MaxSamplesForTesting() = c.maxSamples;
        Target target;
        ASSERT_TRUE(Exporter::CreateTarget(target, 64, 36));
        EXPECT_EQ(target.Flags(), c.flags);
        EXPECT_EQ(target.Samples(), c.samples);
        EXPECT_TRUE(target.IsUsable(64, 36));
        EXPECT_FALSE(target.IsUsable(64, 37));
        // Whatever the samples, the read-back is the picture drawn, bottom-up.
        DrawHalves(target);
        Bitmap<Qel::Allocator> pixels;
        ASSERT_TRUE(target.ReadBack(pixels, {0, 0, 64, 36}));
        ASSERT_EQ(pixels.info.format, kFormatA8B8G8R8);
        const auto* bottom = static_cast<const uint8_t*>(pixels.info.pixels);
        const uint8_t* top = bottom + size_t(35) * pixels.info.pitch;
        EXPECT_EQ(std::vector<uint8_t>(bottom, bottom + 4), (std::vector<uint8_t>{255, 0, 0, 255}));
        EXPECT_EQ(std::vector<uint8_t>(top, top + 4), (std::vector<uint8_t>{0, 0, 255, 255}));
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

TEST_F(OffscreenTargetTest, IncompleteOrOversizedTargetsFailAndLeaveNothing)
{
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
    Target target;
    EXPECT_FALSE(target.Create(uint32_t(maxSize) + 1, 4, 0x0A02));
    EXPECT_FALSE(target.Create(4, uint32_t(maxSize) + 1, 0x0A02));
    EXPECT_FALSE(target.Create(0, 4, 0x0A02));
    EXPECT_FALSE(target.Create(4, 4, 0x0A00)); // no colour group
    EXPECT_EQ(target.Width(), 0u);

    // An incomplete framebuffer counts as a failure at every fall-back.
    Target::CompleteChecksLeftForTesting() = 0;
    EXPECT_FALSE(Exporter::CreateTarget(target, 8, 8));
    EXPECT_EQ(target.Flags(), 0u);
    Bitmap<Qel::Allocator> pixels;
    EXPECT_FALSE(target.ReadBack(pixels, {0, 0, 8, 8}));
    // One that becomes incomplete later is no longer usable.
    Target::CompleteChecksLeftForTesting() = 2;
    ASSERT_TRUE(Exporter::CreateTarget(target, 8, 8));
    EXPECT_FALSE(target.IsUsable(8, 8));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(OffscreenTargetWithoutGl, NoFramebufferEntryPointsFailsForEveryFlags)
{
    Zorbel::GetFramebufferTable() = Zorbel::FramebufferTable();
    Target target;
    for (uint32_t flags : {0x2A02u, 0x1A02u, 0x0A02u, 0x0001u, 0x0008u})
        EXPECT_FALSE(target.Create(16, 16, flags)) << flags;
    Bitmap<Qel::Allocator> pixels;
    EXPECT_FALSE(target.ReadBack(pixels, {0, 0, 16, 16}));
    EXPECT_EQ(pixels.info.pixels, nullptr);
}

TEST(OffscreenTargetPacking, RowLengthAndAlignmentMatchTheStride)
{
    struct Case {
        uint32_t bytesPerPixel, stride;
        bool ok;
        uint32_t rowLength, alignment;
    };
    const Case cases[] = {
        {4, 12, true, 3, 4}, // 32-bit, width 3
        {3, 12, true, 4, 4}, // 24-bit, width 3 padded to 12
        {3, 9, true, 3, 1},  {4, 16, true, 4, 8}, {8, 24, true, 3, 8}, {3, 6, true, 2, 2},
        {4, 13, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bytesPerPixel) + " / " + std::to_string(c.stride));
        uint32_t rowLength = 0, alignment = 0;
        EXPECT_EQ(Target::ComputePackLayout(c.bytesPerPixel, c.stride, rowLength, alignment), c.ok);
        if (c.ok) {
            EXPECT_EQ(rowLength, c.rowLength);
            EXPECT_EQ(alignment, c.alignment);
        }
    }
}

TEST_F(OffscreenTargetTest, ReadBackKeepsAPaddedStrideAndReadsToTheFarCorner)
{
    Target target;
    ASSERT_TRUE(target.Create(3, 4, 0x0A01)); // 8-bit RGB, no samples
    DrawHalves(target);

    // A 24-bit bitmap of width 3 at a stride of 12 bytes: the padding stays untouched.
    Bitmap<Qel::Allocator> rgb;
    ASSERT_TRUE(rgb.Create(kFormatB8G8R8, {3, 4}, 12));
    std::fill_n(static_cast<uint8_t*>(rgb.info.pixels), 48, uint8_t(0xCD));
    ASSERT_TRUE(target.ReadBack(rgb, {0, 0, 3, 4}));
    EXPECT_EQ(rgb.info.pitch, 12u);
    const auto* p = static_cast<const uint8_t*>(rgb.info.pixels);
    for (uint32_t y = 0; y < 4; ++y) {
        const uint8_t* row = p + y * 12;
        const std::vector<uint8_t> pixel = y < 2 ? std::vector<uint8_t>{255, 0, 0} : std::vector<uint8_t>{0, 0, 255};
        for (uint32_t x = 0; x < 3; ++x)
            EXPECT_EQ(std::vector<uint8_t>(row + x * 3, row + x * 3 + 3), pixel) << x << ", " << y;
        EXPECT_EQ(std::vector<uint8_t>(row + 9, row + 12), (std::vector<uint8_t>{0xCD, 0xCD, 0xCD}));
    }

    // Width 0 reaches from (1, 1) to the far corner; a start outside reads nothing.
    Bitmap<Qel::Allocator> corner;
    ASSERT_TRUE(target.ReadBack(corner, {1, 1, 0, 7}));
    EXPECT_EQ(corner.info.width, 2u);
    EXPECT_EQ(corner.info.height, 3u);
    EXPECT_EQ(static_cast<const uint8_t*>(corner.info.pixels)[0], 255); // (1, 1): red
    EXPECT_FALSE(target.ReadBack(corner, {3, 0, 0, 0}));
    // A rectangle is clipped to the target.
    ASSERT_TRUE(target.ReadBack(corner, {-2, 2, 10, 10}));
    EXPECT_EQ(corner.info.width, 3u);
    EXPECT_EQ(corner.info.height, 2u);
    EXPECT_FALSE(target.ReadBack(corner, {5, 0, 2, 2}));
}

TEST_F(OffscreenTargetTest, CreateReadAndReleasePutBackBindingsAndPackSettings)
{
    glPixelStorei(GL_PACK_ALIGNMENT, 2);
    glPixelStorei(GL_PACK_ROW_LENGTH, 7);
    glReadBuffer(GL_FRONT);
    auto snapshot = [] {
        std::vector<GLint> values;
        for (GLenum name : {GL_DRAW_FRAMEBUFFER_BINDING, GL_READ_FRAMEBUFFER_BINDING, GL_RENDERBUFFER_BINDING,
                            GL_READ_BUFFER, GL_DRAW_BUFFER, GL_PACK_ALIGNMENT, GL_PACK_ROW_LENGTH}) {
            GLint value = -1;
            glGetIntegerv(name, &value);
            values.push_back(value);
        }
        return values;
    };
    const std::vector<GLint> before = snapshot();
    {
        Target target;
        ASSERT_TRUE(Exporter::CreateTarget(target, 32, 16));
        EXPECT_EQ(snapshot(), before);
        Bitmap<Qel::Allocator> pixels;
        ASSERT_TRUE(target.ReadBack(pixels, {0, 0, 32, 16}));
        EXPECT_EQ(snapshot(), before);
    }
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

} // namespace
