// Text drawn in a real window: empty cells first, glyphs a few frames later without a rebuild,
// and the page texture holding exactly the page bitmap.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "framework/app/GlyphCache.h"
#include "framework/app/TextLayout.h"
#include "support/GlyphCacheTesting.h"
#include "support/TestApplication.h"
#include "support/PrivateXServer.h"

namespace {

using namespace Zorbel;
using TestSupport::TestApp;

// The label: origin (100, 100) in window pixels, one em 64 pixels, so a half-width glyph covers
// 32 x 64 pixels. "A", two spaces (a 64-pixel gap), "字".
constexpr float kOriginX = 100, kOriginY = 100, kScale = 64;
constexpr int kGapX = 100 + 32 + 32; // the middle of the gap
constexpr uint8_t kBackground = 51;  // the test application's clear colour, grey 0.2

struct Frame {
    int white = 0, black = 0; // pixels of the A's and the 字's cells
    uint8_t gap[3] = {};
    uint32_t glBuffer = 0;
};

struct Scene {
    TextLayoutRef label;
    std::vector<Frame> frames;
    bool textureChecked = false;
    int textureMismatches = -1;
    int tolerance = 0;
};
Scene* g_scene = nullptr;

void CountCell(const std::vector<uint8_t>& rgb, int width, int x0, int y0, int w, int h, Frame& frame)
{
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) {
            const uint8_t* p = &rgb[size_t(y * width + x) * 3];
            if (p[0] > 245 && p[1] > 245 && p[2] > 245)
                ++frame.white;
            else if (p[0] < 10 && p[1] < 10 && p[2] < 10)
                ++frame.black;
        }
}

bool RenderLabel()
{
    Scene& scene = *g_scene;
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, viewport[2], 0, viewport[3], -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    if (!scene.label) {
        // Made where it is first drawn: a label made earlier could have its glyphs queued,
        // rendered and uploaded by an update half before its first frame.
        scene.label = Qel::MakeCounted<TextLayout>();
        scene.label->originX = kOriginX;
        scene.label->originY = kOriginY;
        scene.label->scale = kScale;
        EXPECT_TRUE(scene.label->SetText(u"A  字"));
    }
    scene.label->Draw(0xFFFFFFFF);

    const int width = viewport[2];
    std::vector<uint8_t> rgb(size_t(width) * viewport[3] * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, viewport[3], GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    Frame frame;
    CountCell(rgb, width, 100, 100, 32, 64, frame);
    CountCell(rgb, width, 100 + 96, 100, 64, 64, frame);
    for (int c = 0; c < 3; ++c)
        frame.gap[c] = rgb[size_t(132 * width + kGapX) * 3 + c];
    frame.glBuffer = scene.label->buffers.Count() ? scene.label->buffers[0]->glBuffer : 0;
    scene.frames.push_back(frame);

    if (!scene.textureChecked && frame.white > 0) {
        // The page texture read back equals the page bitmap.
        scene.textureChecked = true;
        scene.tolerance = GlyphCache::IsPageTextureCompressed() ? 64 : 0;
        for (uint32_t p = 0; p < GlyphCache::Global().PageCount(); ++p) {
            GlyphPage* page = GlyphCache::Global().Page(p);
            std::vector<uint8_t> texels(size_t(kGlyphPageSize) * kGlyphPageSize * 4);
            glBindTexture(GL_TEXTURE_2D, page->texture);
            glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
            glBindTexture(GL_TEXTURE_2D, 0);
            const auto* bitmap = static_cast<const uint8_t*>(page->bitmap.info.pixels);
            int mismatches = 0;
            for (size_t i = 0; i < texels.size(); ++i)
                mismatches += std::abs(int(texels[i]) - int(bitmap[i])) > scene.tolerance;
            scene.textureMismatches = std::max(scene.textureMismatches, 0) + mismatches;
        }
    }
    return true;
}

TEST(TextDraw, ALabelShowsEmptyCellsFirstAndItsGlyphsWithinAFewFrames)
{
    // The pixels are read back from the window: on a server of the test's own, no other window
    // covers it or takes its place.
    const TestSupport::OwnDisplay display;
    ASSERT_TRUE(display.Ok()) << "Xvfb did not start";
    TestSupport::TestFontConfig fonts({TestSupport::GothicFontFile()});
    GlyphCacheSettings settings = TestSupport::TableSettings(fonts);
    settings.useGl = true;
    GlyphCache::Global().Configure(settings);
    Scene scene;
    g_scene = &scene;
    {
        TestApp app;
        app.onUpdate = [&](int) {
            if (scene.frames.size() >= 2 && scene.frames.back().white > 0 && scene.textureChecked)
                Application::PostQuitRequest();
        };
        Application::GetCallbacks().renderView0 = &RenderLabel;
        Application::GetCallbacks().onFinalize = [] {
            g_scene->label = nullptr;
            return true;
        };
        EXPECT_EQ(Application::Run(), 0);
    }
    g_scene = nullptr;
    GlyphCache::Global().Configure(GlyphCacheSettings{});

    ASSERT_GE(scene.frames.size(), 2u);
    const Frame& first = scene.frames.front();
    EXPECT_EQ(first.white, 0) << "the first frame shows empty cells";
    EXPECT_EQ(first.black, 0);
    const Frame& last = scene.frames.back();
    EXPECT_GT(last.white, 100);
    EXPECT_GT(last.black, 100);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(last.gap[c], kBackground);
    // Drawn from the same vertex buffer all along: no rebuild was needed.
    EXPECT_NE(first.glBuffer, 0u);
    EXPECT_EQ(last.glBuffer, first.glBuffer);
    EXPECT_TRUE(scene.textureChecked);
    EXPECT_EQ(scene.textureMismatches, 0) << "tolerance " << scene.tolerance;
    size_t glyphFrame = 0;
    while (glyphFrame < scene.frames.size() && scene.frames[glyphFrame].white == 0)
        ++glyphFrame;
    EXPECT_LT(glyphFrame, 60u) << "glyphs arrived after " << glyphFrame << " frames";
}

} // namespace
