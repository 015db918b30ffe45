// sanitize: thread
// The movie's camera move and frame arithmetic, and its pixel conversions, without a renderer.
#include "export/SimpleMovieExporter.h"

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "export/MovieFrameConversion.h"
#include "export/VideoCompressor.h"
#include "framework/app/CameraMath.h"
#include "imaging/Blit.h"
#include "imaging/HalfSize.h"
#include "base/ThreadPool.h"

namespace {

using Exporter = Ostrel::Projects::Project::SimpleMovieExporter;
using Ostrel::Projects::SimpleMovieParam;
using namespace Qel::Imaging;

TEST(MovieCamera, EaseBlendsLinearWithEaseOutOrEaseInAndClampsBeyondOne)
{
    struct Case {
        float e;
        float expected; // from 10 to 20 at t = 0.25
    };
    // linear 12.5; ease-out 10 + 10 (2t - t^2) = 14.375; ease-in 10 + 10 t^2 = 10.625.
    const Case cases[] = {
        {0.0f, 12.5f},
        {0.5f, 0.5f * 12.5f + 0.5f * 14.375f},
        {-0.5f, 0.5f * 12.5f + 0.5f * 10.625f},
        {1.0f, 14.375f},
        {-1.0f, 10.625f},
        {3.0f, 14.375f},
        {-3.0f, 10.625f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.e);
        EXPECT_FLOAT_EQ(Exporter::Ease(10.0f, 20.0f, c.e, 0.25f), c.expected);
        // Every easing starts at a and ends at b.
        EXPECT_FLOAT_EQ(Exporter::Ease(10.0f, 20.0f, c.e, 0.0f), 10.0f);
        EXPECT_FLOAT_EQ(Exporter::Ease(10.0f, 20.0f, c.e, 1.0f), 20.0f);
    }
}

TEST(MovieCamera, PingpongSwingsOutAndBackAndNegatesDepth)
{
    SimpleMovieParam param;
    param.position = {5.0, 7.0, 11.0};
    param.translation = {100.0, -20.0, 30.0};
    param.easing = 0.0;
    param.isPingpong = true;
    const uint32_t n = 60;
    struct Case {
        uint32_t frame;
        float sign; // camera = P + sign * T
    };
    for (const Case c : {Case{0, 0.0f}, Case{15, 1.0f}, Case{30, 0.0f}, Case{45, -1.0f}}) {
        SCOPED_TRACE(c.frame);
        const Exporter::FrameCamera camera = Exporter::CameraAt(param, 2318.0, c.frame, n);
        EXPECT_FLOAT_EQ(camera.position[0], 5.0f + c.sign * 100.0f);
        EXPECT_FLOAT_EQ(camera.position[1], 7.0f - c.sign * 20.0f);
        EXPECT_FLOAT_EQ(camera.position[2], -11.0f - c.sign * 30.0f);
        EXPECT_EQ(camera.pitch, 0.0f);
        EXPECT_EQ(camera.yaw, 0.0f);
        EXPECT_EQ(camera.roll, 0.0f);
    }
    // The last frame is on its way back, short of P.
    EXPECT_LT(Exporter::CameraAt(param, 2318.0, n - 1, n).position[0], 5.0f);
    EXPECT_GT(Exporter::CameraAt(param, 2318.0, n - 1, n).position[0], 5.0f - 100.0f);
    // One frame: u is 0.
    EXPECT_FLOAT_EQ(Exporter::CameraAt(param, 2318.0, 0, 1).position[0], 5.0f);
}

TEST(MovieCamera, WithoutPingpongSweepsOnceFromMinusToPlus)
{
    SimpleMovieParam param;
    param.position = {0.0, 0.0, 0.0};
    param.translation = {100.0, 0.0, 0.0};
    param.easing = 0.0;
    param.isPingpong = false;
    EXPECT_FLOAT_EQ(Exporter::CameraAt(param, 2318.0, 0, 4).position[0], -100.0f);
    EXPECT_FLOAT_EQ(Exporter::CameraAt(param, 2318.0, 1, 4).position[0], -50.0f);
    EXPECT_FLOAT_EQ(Exporter::CameraAt(param, 2318.0, 2, 4).position[0], 0.0f);
    EXPECT_FLOAT_EQ(Exporter::CameraAt(param, 2318.0, 3, 4).position[0], 50.0f);
}

TEST(MovieCamera, GazeTurnsTowardsTheScreenCentreByItsStrength)
{
    SimpleMovieParam param;
    param.position = {100.0, 0.0, 0.0};
    param.translation = {0.0, 0.0, 0.0};
    const double distance = 2318.0;
    // v as the exporter defines it: d = Q - (0, 0, -distance), v = (-dx, -dy, dz) / |d|.
    const float d[3] = {100.0f, 0.0f, float(distance)};
    const float length = std::sqrt(d[0] * d[0] + d[2] * d[2]);
    const float v[3] = {-d[0] / length, 0.0f, d[2] / length};
    const Qel::PitchYaw full = Qel::ComputeYawPitch(v);
    ASSERT_LT(full.yaw, -0.04f); // a real turn, to the left

    param.gaze = 1.0;
    Exporter::FrameCamera camera = Exporter::CameraAt(param, distance, 7, 60);
    EXPECT_FLOAT_EQ(camera.yaw, full.yaw);
    EXPECT_FLOAT_EQ(camera.pitch, full.pitch);
    EXPECT_EQ(camera.roll, 0.0f);
    param.gaze = 0.5;
    camera = Exporter::CameraAt(param, distance, 7, 60);
    EXPECT_FLOAT_EQ(camera.yaw, full.yaw * 0.5f);
    EXPECT_FLOAT_EQ(camera.pitch, full.pitch * 0.5f);
    param.gaze = -1.0;
    EXPECT_EQ(Exporter::CameraAt(param, distance, 7, 60).yaw, 0.0f);
    // At the centre itself there is no direction: no turn.
    param.gaze = 1.0;
    param.position = {0.0, 0.0, distance};
    camera = Exporter::CameraAt(param, distance, 0, 60);
    EXPECT_EQ(camera.yaw, 0.0f);
    EXPECT_EQ(camera.pitch, 0.0f);
}

TEST(MovieCamera, FrameCountRoundsAndRefusesWhatNoMovieHolds)
{
    struct Case {
        double time;
        bool ok;
        uint64_t frames;
    };
    const Case cases[] = {
        {2.0, true, 60},
        {1.0, true, 30},
        {0.01, true, 0}, // 0.8 truncated: a movie with no frames
        {1.0 / 60.0, true, 1},
        {0.0, false, 0},
        {-1.0, false, 0},
        {std::numeric_limits<double>::quiet_NaN(), false, 0},
        {std::numeric_limits<double>::infinity(), false, 0},
        {143165576.0, true, 4294967280u},
        {1.0e9, false, 0}, // 3e10 frames: beyond the 32-bit counters
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        uint64_t frames = 99;
        EXPECT_EQ(Exporter::FrameCount(c.time, frames), c.ok);
        EXPECT_EQ(frames, c.frames);
    }
}

TEST(MovieFrame, SwapRedBlueSwapsAndRelabelsTheSixFormats)
{
    struct Case {
        uint32_t before;
        uint32_t after;
        uint32_t size;
        bool clearsFourth;
    };
    const Case cases[] = {
        {kFormatR8G8B8, kFormatB8G8R8, 3, false},       {kFormatB8G8R8, kFormatR8G8B8, 3, false},
        {kFormatA8R8G8B8, kFormatA8B8G8R8, 4, false},   {kFormatA8B8G8R8, kFormatA8R8G8B8, 4, false},
        {kFormatX8R8G8B8, kFormatX8B8G8R8, 4, true},    {kFormatX8B8G8R8, kFormatX8R8G8B8, 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        // Two rows of two pixels at a stride with padding, which must stay as it was.
        const uint32_t pitch = 2 * c.size + 3;
        std::vector<uint8_t> pixels(2 * pitch);
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint8_t(i + 1);
        std::vector<uint8_t> expected = pixels;
        for (uint32_t y = 0; y < 2; ++y)
            for (uint32_t x = 0; x < 2; ++x) {
                uint8_t* p = expected.data() + y * pitch + x * c.size;
                std::swap(p[0], p[2]);
                if (c.clearsFourth)
                    p[3] = 0;
            }
        BitmapInfo info;
        info.format = c.before;
        info.width = 2;
        info.height = 2;
        info.pitch = pitch;
        info.pixels = pixels.data();
        EXPECT_TRUE(Exporter::SwapRedBlue(info));
        EXPECT_EQ(info.format, c.after);
        EXPECT_EQ(pixels, expected);
    }
    uint8_t pixel[2] = {1, 2};
    BitmapInfo other;
    other.format = kFormatR5G6B5;
    other.width = other.height = 1;
    other.pitch = 2;
    other.pixels = pixel;
    EXPECT_FALSE(Exporter::SwapRedBlue(other));
    EXPECT_EQ(other.format, kFormatR5G6B5);
    EXPECT_EQ(pixel[1], 2);
}

// The fused pass gives the bytes of the three steps it replaces: swap, convert, halve; on its
// vector path and its plain one, on one thread and with its rows shared among a pool's workers
// (a frame large enough to be shared, with a height that leaves a short last block).
TEST(MovieFrame, FusedConversionEqualsSwapBlitAndHalfSize)
{
    struct ResetPath {
        ~ResetPath() { Ostrel::Export::UseVectorPathForTesting() = true; }
    } resetPath;
    Qel::Threading::ThreadPool pool(4);
    ASSERT_EQ(pool.GetWorkerCount(), 4u);
    std::mt19937 random(39);
    const std::pair<bool, bool> ways[] = {{true, false}, {false, false}, {true, true}, {false, true}};
    for (const auto& [vector, shared] : ways) {
        for (bool halve : {false, true}) {
            Ostrel::Export::UseVectorPathForTesting() = vector;
            for (Size out : {Size{3, 2}, Size{64, 36}, Size{17, 5}, Size{403, 171}}) {
                SCOPED_TRACE(std::to_string(out.width) + (halve ? " halved" : "") + (vector ? " vector" : " plain") +
                             (shared ? " pooled" : ""));
                const Size render{out.width * (halve ? 2 : 1), out.height * (halve ? 2 : 1)};
                Bitmap<Qel::Allocator> readBack;
                ASSERT_TRUE(readBack.Create(kFormatA8B8G8R8, render, render.width * 4));
                auto* bytes = static_cast<uint8_t*>(readBack.info.pixels);
                for (size_t i = 0; i < size_t(readBack.info.pitch) * render.height; ++i)
                    bytes[i] = uint8_t(random());
                const uint32_t stride = uint32_t(Ostrel::Export::DibStride(out.width));

                Bitmap<Qel::Allocator> fused;
                ASSERT_TRUE(fused.Create(kFormatR8G8B8, out, stride));
                Qel::Threading::ThreadPool* const rowsPool = shared ? &pool : nullptr;
                ASSERT_TRUE(Ostrel::Export::ConvertReadBackToDib(readBack.info, fused.info, halve, rowsPool));

                // The long way, on a copy: swap in place, blit into 24-bit, then halve.
                Bitmap<Qel::Allocator> copy;
                ASSERT_TRUE(copy.Create(kFormatA8B8G8R8, render, render.width * 4));
                std::copy_n(bytes, size_t(readBack.info.pitch) * render.height,
                            static_cast<uint8_t*>(copy.info.pixels));
                ASSERT_TRUE(Exporter::SwapRedBlue(copy.info));
                Bitmap<Qel::Allocator> down;
                ASSERT_TRUE(down.Create(kFormatR8G8B8, render, uint32_t(Ostrel::Export::DibStride(render.width))));
                Blit(down.info, {0, 0}, render, copy.info, {0, 0});
                Bitmap<Qel::Allocator> reference;
                ASSERT_TRUE(reference.Create(kFormatR8G8B8, out, stride));
                if (halve)
                    HalfSize(reference.info, {0, 0}, render, down.info, {0, 0});
                else
                    Blit(reference.info, {0, 0}, out, copy.info, {0, 0});
                const auto* a = static_cast<const uint8_t*>(fused.info.pixels);
                const auto* b = static_cast<const uint8_t*>(reference.info.pixels);
                EXPECT_TRUE(std::equal(a, a + size_t(stride) * out.height, b));
            }
        }
    }
}

TEST(MovieFrame, FusedConversionRefusesWrongFormatsAndSizes)
{
    Bitmap<Qel::Allocator> readBack, output;
    ASSERT_TRUE(readBack.Create(kFormatA8B8G8R8, {4, 4}));
    ASSERT_TRUE(output.Create(kFormatR8G8B8, {3, 2}, 12));
    EXPECT_FALSE(Ostrel::Export::ConvertReadBackToDib(readBack.info, output.info, true)); // needs 6 x 4
    EXPECT_TRUE(Ostrel::Export::ConvertReadBackToDib(readBack.info, output.info, false));
    ASSERT_TRUE(readBack.Create(kFormatA8R8G8B8, {6, 4}));
    EXPECT_FALSE(Ostrel::Export::ConvertReadBackToDib(readBack.info, output.info, true));
    // A 3-pixel-wide movie frame is stored in rows of 12 bytes.
    EXPECT_EQ(Ostrel::Export::DibStride(3), 12u);
}

} // namespace
