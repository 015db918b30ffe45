// The stock controls drawn in a real window under the X server: one panel read back by pixels
// (skinned Div, Buttons normal, pressed and disabled, Checks checked and unchecked, Separator,
// Picture, a scrolled Div with its bar), the Mark's buffers, the Picture's shared texture going
// to the frame's deletion list with its last reference, an idle panel that neither relays out
// nor uploads vertex data, the open frame's gap, the separator's inset line, the disabled
// label's alpha and the skin background kept across moves.
// Runs alone: another window on the shared X server would take the keyboard focus mid-script.
// sanitize: serial
#include "framework/app/Draw.h"
#include "framework/app/GlEntryPoints.h"
#include "framework/app/TextureDeletion.h"
#include "framework/app/TextureHandle.h"
#include "framework/widgets/Button.h"
#include "framework/widgets/Check.h"
#include "framework/widgets/ControlSupport.h"
#include "framework/widgets/Div.h"
#include "framework/widgets/Mark.h"
#include "framework/widgets/OverlayRoot.h"
#include "framework/widgets/RootWindow.h"
#include "framework/widgets/ScrollBar.h"
#include "framework/widgets/Text.h"
#include "support/GlCallRecorder.h"
#include "support/GlyphCacheTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/InputScript.h"
#include "support/WidgetDrawing.h"

namespace {

using namespace Zorbel::Windows;
using namespace Zorbel::Windows::Controls;
using Label = Zorbel::Windows::Controls::Text;
using TestSupport::DriverMode;
using TestSupport::InputScript;
using TestSupport::PixelReader;
using TestSupport::PlaceAt;

constexpr uint32_t kAppend = 0xFFFFFFFFu;

// The pictures' texture names handed to the GL delete call.
std::vector<uint32_t> g_deleted;
void RecordDeletion(int32_t count, const uint32_t* names)
{
    for (int32_t i = 0; i < count; ++i)
        g_deleted.push_back(names[i]);
    glDeleteTextures(count, names);
}

// Keeps a Button pressed from the root's post-update step, before the Button's own.
struct Presser {
    Button* button = nullptr;
    bool first = true;
    void Post(IWindow*)
    {
        if (!button)
            return;
        if (first)
            button->OnButtonPressed(0);
        else
            button->OnButtonHeld(0);
        first = false;
    }
};

struct ControlsDrawing : TestSupport::GlyphDrawingTest {
    void SetUp() override
    {
        GlyphDrawingTest::SetUp();
        g_deleted.clear();
    }
    void TearDown() override
    {
        Zorbel::InstallTextureDeleter(nullptr);
        GlyphDrawingTest::TearDown();
    }
    uint32_t At(float x, float y) const
    {
        const Qel::Vector2<float> p = projection.ToPixel(x, y);
        uint32_t c = 0;
        EXPECT_TRUE(pixels.At(p.x, p.y, c)) << x << "," << y;
        return c;
    }
    // The brightest channel within r pixels of the point: finds a one-pixel line however it
    // rounds.
    int BrightestNear(float x, float y, int r = 3) const
    {
        const Qel::Vector2<float> p = projection.ToPixel(x, y);
        int best = 0;
        for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx) {
                uint32_t c = 0;
                if (!pixels.At(p.x + float(dx), p.y + float(dy), c))
                    continue;
                for (int shift = 0; shift < 24; shift += 8)
                    best = std::max(best, int((c >> shift) & 0xFF));
            }
        return best;
    }
    static int Difference(uint32_t a, uint32_t b)
    {
        int d = 0;
        for (int shift = 0; shift < 24; shift += 8)
            d = std::max(d, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
        return d;
    }
    static uint32_t MakeTexture()
    {
        // 2 x 2 pure red.
        const uint8_t red[16] = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, red);
        glBindTexture(GL_TEXTURE_2D, 0);
        return name;
    }

    PixelReader pixels;
    TestSupport::ScreenProjection projection;
};

TEST_F(ControlsDrawing, PanelShowsEachStateAndPicturesHandTheirTextureBack)
{
    InputScript script(DriverMode::Xvfb);
    Presser presser;
    Div *skinned = nullptr, *scrolled = nullptr;
    Button *normal = nullptr, *pressed = nullptr, *disabled = nullptr;
    Check *checked = nullptr, *unchecked = nullptr;
    Separator* separator = nullptr;
    Picture *picture = nullptr, *twin = nullptr;
    Mark* mark = nullptr;
    uint32_t texture = 0;
    script.Run([&](RootWindow& root) {
        Zorbel::InstallTextureDeleter(&RecordDeletion);
        DivPtr panel = Qel::MakeCounted<Div>(0u);
        PlaceAt(&root, panel, -0.95f, -0.7f, 1.9f, 1.4f);
        skinned = PlaceAt(panel.Get(), Qel::MakeCounted<Div>(0u), -0.9f, 0.3f, 0.3f, 0.3f);
        skinned->SetStyleBits(Style::kDrawsItself, true);
        skinned->SetLookFlags(Div::kBackground);
        skinned->SetBackgroundKind(Div::kSkin0);
        skinned->SetBackgroundColour(0xFFFFFFFFu);
        normal = PlaceAt(panel.Get(), Qel::MakeCounted<Button>(), -0.5f, 0.4f, 0.2f, 0.1f);
        pressed = PlaceAt(panel.Get(), Qel::MakeCounted<Button>(), -0.25f, 0.4f, 0.2f, 0.1f);
        disabled = PlaceAt(panel.Get(), Qel::MakeCounted<Button>(), 0.0f, 0.4f, 0.2f, 0.1f);
        disabled->SetDisabled(true);
        presser.button = pressed;
        root.events.postUpdate.Connect(&presser, &Presser::Post);
        checked = PlaceAt(panel.Get(), Qel::MakeCounted<Check>(), -0.5f, 0.1f, 0.2f, 0.1f);
        checked->SetChecked(true);
        unchecked = PlaceAt(panel.Get(), Qel::MakeCounted<Check>(), -0.25f, 0.1f, 0.2f, 0.1f);
        separator = PlaceAt(panel.Get(), Qel::MakeCounted<Separator>(0u), 0.0f, 0.1f, 0.3f, 0.1f);
        texture = MakeTexture();
        Zorbel::TextureHandleRef handle = Qel::MakeCounted<Zorbel::TextureHandle>(texture);
        picture = PlaceAt(panel.Get(), Qel::MakeCounted<Picture>(handle), 0.4f, 0.1f, 0.2f, 0.2f);
        twin = PlaceAt(panel.Get(), Qel::MakeCounted<Picture>(handle), 0.7f, 0.1f, 0.1f, 0.1f);
        mark = PlaceAt(panel.Get(), Qel::MakeCounted<Mark>(Mark::kNone, 1u, 3u), 0.7f, 0.4f, 0.024f, 0.024f);
        scrolled = PlaceAt(panel.Get(), Qel::MakeCounted<Div>(Div::kVerticalScroll), 0.3f, -0.6f, 0.4f, 0.4f);
        for (int i = 0; i < 20; ++i) {
            DivPtr row = Qel::MakeCounted<Div>(0u);
            row->SetStyleBits(Style::kDrawsItself | Style::kRowBreak, true);
            row->SetLookFlags(Div::kBackground);
            row->SetBackgroundColour(i % 2 ? 0xFF00C000u : 0xFF0000C0u);
            row->SetSizeSpec(0, {Unit::kAbsolute, 0.3f});
            row->SetSizeSpec(1, {Unit::kAbsolute, 0.05f});
            scrolled->AddChild(kAppend, row);
        }
        script.Frames(4).Do([&] {
            EXPECT_EQ(mark->GetGlyphQuad(), 0u) << "style 12 holds no buffer";
            mark->SetStyle(0);
            scrolled->GetVerticalBar()->SetValue(0.2f);
        });
        script.Frames(2).Do([&] {
            EXPECT_NE(mark->GetGlyphQuad(), 0u);
            EXPECT_NE(mark->GetDisabledGlyphQuad(), 0u);
            EXPECT_NE(skinned->GetBackgroundBuffer(), 0u);
            EXPECT_NE(pressed->GetPatch(2), 0u);
            EXPECT_TRUE(pressed->GetButtonState() & Button::kPressed);
            projection.Take();
        });
        script.CapturePixels(&pixels, "widgets-controls-panel");
        // The skin background goes with its flag.
        script.Do([&] { skinned->SetLookFlags(0); });
        script.Frames(2).Do([&] { EXPECT_EQ(skinned->GetBackgroundBuffer(), 0u); });
        // Pictures share the handle: the texture stays until the last one goes.
        script.Do([&] { picture->RemoveFromParent(); });
        script.Frames(3).Do([&] {
            EXPECT_TRUE(g_deleted.empty());
            twin->RemoveFromParent();
        });
        script.Frames(3).Do([&] {
            EXPECT_EQ(g_deleted, std::vector<uint32_t>{texture}) << "queued, then deleted by the frame's drain";
            EXPECT_EQ(Zorbel::GetQueuedTextureCount(), 0u);
        });
    });

    ASSERT_GT(pixels.width, 0);
    const uint32_t background = At(-0.92f, 0.0f); // the panel's flat default background
    EXPECT_GT(Difference(At(-0.75f, 0.45f), background), 20) << "skinned Div";
    EXPECT_GT(Difference(At(-0.4f, 0.45f), At(-0.15f, 0.45f)), 8) << "normal and pressed Button";
    EXPECT_GT(Difference(At(-0.4f, 0.45f), At(0.1f, 0.45f)), 8) << "normal and disabled Button";
    // The tick leaves the box's centre open, so the two boxes are compared over their inner area.
    int boxDifference = 0;
    for (int i = -4; i <= 4; ++i)
        for (int j = -4; j <= 4; ++j) {
            const float dx = 0.0015f * float(i), dy = 0.0015f * float(j);
            boxDifference = std::max(boxDifference, static_cast<int>(Difference(At(-0.5f + 0.015f + dx, 0.15f + dy),
                                                                                  At(-0.25f + 0.015f + dx, 0.15f + dy))));
        }
    EXPECT_GT(boxDifference, 20) << "checked and unchecked box";
    EXPECT_GT(Difference(At(0.15f, 0.15f), At(0.15f, 0.12f)), 20) << "the separator's line";
    // The texture's red (dimmed like every window of an inactive unit).
    const uint32_t red = At(0.5f, 0.2f);
    EXPECT_GT(red >> 16, 150u) << std::hex << red;
    EXPECT_LT((red >> 8) & 0xFFu, 32u) << std::hex << red;
    EXPECT_LT(red & 0xFFu, 32u) << std::hex << red;
    // The scrolled Div: rows inside its viewport, the bar on its right.
    EXPECT_GT(Difference(At(0.4f, -0.3f), background), 40) << "a row";
    EXPECT_GT(Difference(At(0.7f - 0.012f, -0.4f), At(0.4f, -0.3f)), 20) << "the bar";
}

TEST_F(ControlsDrawing, IdlePanelNeitherRelaysOutNorUploads)
{
    InputScript script(DriverMode::Xvfb);
    TestSupport::GlCallRecorder recorder(true);
    std::vector<uint32_t> passes;
    struct Watch {
        RootWindow* root;
        std::vector<uint32_t>* passes;
        void Update(IWindow*) { passes->push_back(root->GetLastLayoutPasses()); }
    } watch{nullptr, &passes};
    script.Run([&](RootWindow& root) {
        recorder.RecordBufferCalls();
        watch.root = &root;
        DivPtr panel = Qel::MakeCounted<Div>(Div::kVerticalScroll);
        PlaceAt(&root, panel, -0.8f, -0.6f, 1.2f, 1.2f);
        panel->SetStyleBits(Style::kDrawsItself, true);
        panel->SetLookFlags(Div::kBackground | Div::kFrame);
        panel->SetBackgroundKind(Div::kSkin0 + 1);
        for (int i = 0; i < 8; ++i) {
            ButtonPtr button = Qel::MakeCounted<Button>();
            button->InsertChild(kAppend, Qel::MakeCounted<Label>(u"Apply"));
            button->SetStyleBits(Style::kRowBreak, true);
            panel->AddChild(kAppend, button);
            CheckPtr check = Qel::MakeCounted<Check>();
            check->GetLabel()->SetText(u"Mirror");
            check->SetStyleBits(Style::kRowBreak, true);
            panel->AddChild(kAppend, check);
            panel->AddChild(kAppend, Qel::MakeCounted<Separator>(0u));
            panel->AddChild(kAppend, Qel::MakeCounted<Label>(u"Depth"));
        }
        script.Frames(30).Do([&] {
            // The overlay's frame rate changes every second; only the panel is watched here.
            Zorbel::Windows::OverlayRoot::HideStatus();
            recorder.Take();
            passes.clear();
            root.events.update.Connect(&watch, &Watch::Update);
        });
        script.Frames(100);
    });
    ASSERT_GE(passes.size(), 100u);
    EXPECT_EQ(std::count(passes.begin(), passes.end(), 0u), static_cast<long>(passes.size())) << "no relayout";
    size_t uploads = 0;
    for (const std::string& call : recorder.calls)
        uploads += call.rfind("glBuffer", 0) == 0 || call.rfind("glGenBuffers", 0) == 0 ? 1 : 0;
    EXPECT_EQ(uploads, 0u);
}

// The matrix in force when a shared line buffer is bound: where a separator puts its line.
float g_lineMatrix[16];
uint32_t g_boundLine = 0;
PFNGLBINDBUFFERARBPROC g_realBind = nullptr;
void GLAPIENTRY WatchBind(GLenum target, GLuint name)
{
    if (name != 0 && (name == Zorbel::Draw::UnitHLineBuffer || name == Zorbel::Draw::UnitVLineBuffer)) {
        g_boundLine = name;
        glGetFloatv(GL_MODELVIEW_MATRIX, g_lineMatrix);
    }
    g_realBind(target, name);
}

// Draws one window alone with the identity model-view, so the matrices and colours it leaves
// are its own.
void DrawAlone(IWindow* w)
{
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    w->Draw();
    glPopMatrix();
}

TEST_F(ControlsDrawing, SeparatorLineStopsShortOfEachEndAndDisabledLabelHalvesItsAlpha)
{
    InputScript script(DriverMode::Xvfb);
    Separator *across = nullptr, *upright = nullptr;
    Label *enabled = nullptr, *disabled = nullptr;
    script.Run([&](RootWindow& root) {
        across = PlaceAt(&root, Qel::MakeCounted<Separator>(0u), -0.5f, 0.2f, 0.3f, 0.1f);
        upright = PlaceAt(&root, Qel::MakeCounted<Separator>(1u), -0.1f, 0.1f, 0.1f, 0.4f);
        enabled = PlaceAt(&root, Qel::MakeCounted<Label>(u"Depth"), -0.5f, -0.2f, 0.3f, 0.05f);
        disabled = PlaceAt(&root, Qel::MakeCounted<Label>(u"Depth"), 0.0f, -0.2f, 0.3f, 0.05f);
        disabled->SetDisabled(true);
        script.Frames(3).Do([&] {
            Zorbel::BufferObjectTable& t = Zorbel::GetBufferObjectTable();
            ASSERT_NE(t.glBindBufferARB, nullptr);
            g_realBind = t.glBindBufferARB;
            t.glBindBufferARB = &WatchBind;
            struct Case {
                Separator* s;
                uint32_t buffer;
                float tx, ty, sx, sy;
            };
            const Case cases[] = {
                {across, Zorbel::Draw::UnitHLineBuffer, -0.5f + 0.0006f, 0.2f + 0.05f, 0.3f - 0.0012f, 1.0f},
                {upright, Zorbel::Draw::UnitVLineBuffer, -0.1f + 0.05f, 0.1f + 0.0006f, 1.0f, 0.4f - 0.0012f},
            };
            for (const Case& c : cases) {
                g_boundLine = 0;
                DrawAlone(c.s);
                EXPECT_EQ(g_boundLine, c.buffer);
                EXPECT_NEAR(g_lineMatrix[12], c.tx, 1e-6);
                EXPECT_NEAR(g_lineMatrix[13], c.ty, 1e-6);
                EXPECT_NEAR(g_lineMatrix[0], c.sx, 1e-6);
                EXPECT_NEAR(g_lineMatrix[5], c.sy, 1e-6);
            }
            t.glBindBufferARB = g_realBind;

            ASSERT_TRUE(enabled->IsLaidOut());
            ASSERT_TRUE(disabled->IsLaidOut());
            for (Label* label : {enabled, disabled}) {
                uint32_t modulated = 0;
                label->ModulateColor(modulated);
                const uint32_t expected = label == disabled ? MultiplyColours(modulated, kDisabledTint) : modulated;
                glColor4ub(1, 2, 3, 4);
                DrawAlone(label);
                float c[4];
                glGetFloatv(GL_CURRENT_COLOR, c);
                EXPECT_EQ(static_cast<uint32_t>(c[3] * 255.0f + 0.5f), expected >> 24) << (label == disabled);
                EXPECT_EQ(static_cast<uint32_t>(c[0] * 255.0f + 0.5f), (modulated >> 16) & 0xFFu) << "red stays";
                if (label == disabled) {
                    EXPECT_EQ(expected >> 24, (modulated >> 24) * 128 / 255);
                }
            }
        });
    });
}

TEST_F(ControlsDrawing, OpenFrameLeavesItsGapInTheTopEdge)
{
    InputScript script(DriverMode::Xvfb);
    script.Run([&](RootWindow& root) {
        struct Case {
            float x, gap;
        };
        for (const Case s : {Case{-0.6f, 0.1f}, Case{0.1f, 0.5f}, Case{0.7f, 0.0f}}) {
            Div* div = PlaceAt(&root, Qel::MakeCounted<Div>(0u), s.x, -0.2f, 0.4f, 0.2f);
            div->SetStyleBits(Style::kDrawsItself, true);
            div->SetLookFlags(Div::kFrame);
            div->SetBackgroundKind(Div::kOpenFrame);
            div->SetFrameColour(0xFFFFFFFFu);
            div->SetFrameGap(s.gap);
        }
        script.Frames(3).Do([&] { projection.Take(); });
        script.CapturePixels(&pixels, "widgets-open-frame");
    });
    ASSERT_GT(pixels.width, 0);
    const int inside = BrightestNear(-0.4f, -0.1f);
    const auto line = [&](float x, float y) { return BrightestNear(x, y) > inside + 60; };
    // Gap 0.1: no top edge over its first 0.1, the top edge after it, the other three sides.
    EXPECT_FALSE(line(-0.6f + 0.05f, 0.0f)) << "in the gap";
    EXPECT_TRUE(line(-0.6f + 0.25f, 0.0f)) << "the top edge after the gap";
    EXPECT_TRUE(line(-0.6f, -0.1f)) << "left";
    EXPECT_TRUE(line(-0.2f, -0.1f)) << "right";
    EXPECT_TRUE(line(-0.4f, -0.2f)) << "bottom";
    // A gap wider than the Div: no top edge at all.
    EXPECT_FALSE(line(0.1f + 0.05f, 0.0f));
    EXPECT_FALSE(line(0.1f + 0.3f, 0.0f));
    EXPECT_TRUE(line(0.1f, -0.1f));
    EXPECT_TRUE(line(0.3f, -0.2f));
    // No gap: closed.
    EXPECT_TRUE(line(0.7f + 0.05f, 0.0f));
    EXPECT_TRUE(line(0.7f + 0.3f, 0.0f));
}

TEST_F(ControlsDrawing, SkinBackgroundIsRebuiltOnlyWhenTheSizeChanges)
{
    InputScript script(DriverMode::Xvfb);
    TestSupport::GlCallRecorder recorder(true);
    const auto uploads = [&] {
        size_t n = 0;
        for (const std::string& call : recorder.Take())
            n += call.rfind("glBuffer", 0) == 0 ? 1 : 0;
        return n;
    };
    Div* div = nullptr;
    script.Run([&](RootWindow& root) {
        recorder.RecordBufferCalls();
        div = PlaceAt(&root, Qel::MakeCounted<Div>(0u), -0.3f, -0.3f, 0.4f, 0.3f);
        div->SetStyleBits(Style::kDrawsItself, true);
        div->SetLookFlags(Div::kBackground);
        div->SetBackgroundKind(Div::kSkin0);
        script.Frames(3).Do([&] {
            EXPECT_NE(div->GetBackgroundBuffer(), 0u);
            recorder.Take();
            // Moved and recoloured: a new geometry pass, the same size.
            div->SetPositionSpec(0, {Unit::kAt, 0.1f});
            div->SetBackgroundColour(0xFF808080u);
        });
        script.Frames(3).Do([&] {
            EXPECT_EQ(div->GetPosition(0), 0.1f);
            EXPECT_EQ(uploads(), 0u) << "the same size keeps the patch";
            div->SetSizeSpec(1, {Unit::kAbsolute, 0.35f});
        });
        script.Frames(3).Do([&] { EXPECT_GT(uploads(), 0u) << "a new size rebuilds it"; });
    });
}

} // namespace
