// A steady frame of the stock controls against the same drawing without the toolkit.
//   ControlsFrame/ours         30 flat Divs holding 300 Buttons with labels, 300 Checks (half of
//                              them checked) and 300 Texts: the root's update, layout without
//                              relayout, and render
//   ControlsFrame/direct_draw  the same Div quads, button patches, check quads and text layouts,
//                              built once at the controls' laid-out places and drawn in a loop
//                              through the shared draw calls
// Every iteration ends with glFinish, in a 1280 x 800 window with the pinned test font. Needs an X
// display; skipped without one.
#include "BenchControlsSession.h"
#include "BenchGlWindow.h"
#include "framework/app/Display.h"
#include "framework/app/Draw.h"
#include "framework/app/GlEntryPoints.h"
#include "framework/app/GlStateStack.h"
#include "framework/app/GlyphCache.h"
#include "framework/app/Skin.h"
#include "framework/app/TextLayout.h"
#include "framework/widgets/Button.h"
#include "framework/widgets/Check.h"
#include "framework/widgets/ControlSupport.h"
#include "framework/widgets/Div.h"
#include "framework/widgets/RootWindow.h"
#include "framework/widgets/Text.h"
#include "platform/Gl.h"
#include "support/GlyphCacheTesting.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace Zorbel::Windows;
using namespace Zorbel::Windows::Controls;
using Label = Zorbel::Windows::Controls::Text;

constexpr int kWidth = 1280, kHeight = 800;
constexpr uint32_t kAppend = 0xFFFFFFFFu;
constexpr int kColumns = 6, kRowsOfDivs = 5, kRowsPerDiv = 10;
constexpr float kSmallText = 0.8f;

// This benchmark's GL set-up in its own window.
class Session : public Bench::ControlsSession {
public:
    Session() : ControlsSession("bench controls", kWidth, kHeight) {}
};

template <typename T>
T* Sized(IWindow* parent, Qel::IntrusivePtr<T> w, float width, float height, bool rowBreak)
{
    w->SetSizeSpec(0, {Unit::kAbsolute, width});
    w->SetSizeSpec(1, {Unit::kAbsolute, height});
    w->SetStyleBits(Style::kRowBreak, rowBreak);
    parent->AddChild(kAppend, w);
    return w.Get();
}

struct Panel {
    RootPtr root;
    std::vector<Div*> divs;
    std::vector<Button*> buttons;
    std::vector<Check*> checks;
    std::vector<Label*> texts; // every label: the Buttons', the Checks' and the plain Texts
};

// 6 x 5 Divs, each with 10 rows of a Button, a Check and a Text.
Panel BuildPanel()
{
    Panel p;
    p.root = Qel::MakeCounted<RootWindow>();
    for (int r = 0; r < kRowsOfDivs; ++r)
        for (int c = 0; c < kColumns; ++c) {
            DivPtr div = Qel::MakeCounted<Div>(0u);
            div->SetPositionSpec(0, {Unit::kAt, -0.99f + 0.33f * c});
            div->SetPositionSpec(1, {Unit::kAt, 0.61f - 0.245f * (r + 1)});
            div->SetSizeSpec(0, {Unit::kAbsolute, 0.32f});
            div->SetSizeSpec(1, {Unit::kAbsolute, 0.24f});
            div->SetStyleBits(Style::kDrawsItself, true);
            div->SetLookFlags(Div::kBackground);
            p.root->InsertChild(kAppend, div);
            p.divs.push_back(div.Get());
            for (int i = 0; i < kRowsPerDiv; ++i) {
                Button* button = Sized(div.Get(), Qel::MakeCounted<Button>(), 0.1f, 0.02f, false);
                TextPtr caption = Qel::MakeCounted<Label>(u"Apply");
                caption->textScale = kSmallText;
                p.texts.push_back(caption.Get());
                button->InsertChild(kAppend, caption);
                p.buttons.push_back(button);
                Check* check = Sized(div.Get(), Qel::MakeCounted<Check>(), 0.1f, 0.02f, false);
                check->GetLabel()->textScale = kSmallText;
                check->GetLabel()->SetText(u"Mirror");
                check->SetChecked(i % 2 == 0);
                p.texts.push_back(check->GetLabel());
                p.checks.push_back(check);
                TextPtr text = Qel::MakeCounted<Label>(u"Depth 12");
                text->textScale = kSmallText;
                text->SetStyleBits(Style::kRowBreak, true);
                p.texts.push_back(text.Get());
                div->AddChild(kAppend, text);
            }
        }
    return p;
}

void ControlsFrameOurs(benchmark::State& state)
{
    Session session;
    if (!session.OpenOrSkip(state))
        return;
    Panel p = BuildPanel();
    if (!Bench::SettleOrSkip(state, *p.root))
        return;
    for (auto _ : state) {
        Bench::UiFrame(*p.root);
        glFinish();
    }
    state.counters["controls"] = static_cast<double>(p.buttons.size() + p.checks.size() + p.texts.size() / 3);
}

// The same drawing from buffers and layouts of its own, built at the controls' places.
void ControlsFrameDirect(benchmark::State& state)
{
    Session session;
    if (!session.OpenOrSkip(state))
        return;
    Panel p = BuildPanel();
    if (!Bench::SettleOrSkip(state, *p.root))
        return;
    struct Quad {
        float x, y, w, h;
        uint32_t colour;
    };
    struct Patch {
        float x, y;
        uint32_t buffer = 0, tick = 0;
        uint32_t colour;
    };
    std::vector<Quad> quads;
    std::vector<Patch> patches, boxes;
    std::vector<Qel::IntrusivePtr<Zorbel::TextLayout>> layouts;
    std::vector<uint32_t> textColours;
    for (Div* d : p.divs) {
        uint32_t m = 0;
        d->ModulateColor(m);
        quads.push_back({d->GetPosition(0), d->GetPosition(1), d->GetSize(0), d->GetSize(1),
                         MultiplyColours(d->GetBackgroundColour(), m)});
    }
    for (Button* b : p.buttons) {
        uint32_t m = 0;
        b->ModulateColor(m);
        Patch patch{b->GetPosition(0), b->GetPosition(1), 0, 0, MultiplyColours(b->GetFaceColour(), m)};
        Zorbel::Skin::BuildInsetNinePatch(3, patch.buffer, {0, 0}, {b->GetSize(0), b->GetSize(1)}, 3);
        patches.push_back(patch);
    }
    for (Check* c : p.checks) {
        CheckBox* box = c->GetBox();
        uint32_t m = 0;
        box->ModulateColor(m);
        const float w = box->GetSize(0), h = box->GetSize(1);
        Patch patch{box->GetPosition(0), box->GetPosition(1), 0, 0, MultiplyColours(m, c->GetCheckColour())};
        Zorbel::Skin::BuildQuad(5, patch.buffer, {0, 0}, {w, h}, 3);
        if (c->IsChecked())
            Zorbel::Skin::BuildQuad(21, patch.tick, {0.0012f, 0.0012f}, {w, h}, 3);
        boxes.push_back(patch);
    }
    for (Label* t : p.texts) {
        Qel::IntrusivePtr<Zorbel::TextLayout> layout = Qel::MakeCounted<Zorbel::TextLayout>();
        layout->SetText(t->GetText());
        layout->scale = t->GetLayout()->scale;
        layout->originX = t->GetLayout()->originX;
        layout->originY = t->GetLayout()->originY;
        uint32_t m = 0;
        t->ModulateColor(m);
        layouts.push_back(layout);
        textColours.push_back(m);
    }
    Zorbel::GlyphCache& cache = Zorbel::GlyphCache::Global();
    for (int i = 0; i < 2000 && !(TestSupport::AllPresent(cache) && cache.QueuedRequests() == 0); ++i)
        cache.Update();

    Zorbel::GlStateStack& gl = Zorbel::GetGlStateStack();
    const float s = GetUiScale();
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        gl.SetAlphaTest(false);
        gl.SetBlend(true);
        gl.SetBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glPushMatrix();
        glTranslatef(0, 0, -6.0f);
        glScalef(s, s, s);
        gl.SetTexture2D(false);
        for (const Quad& q : quads) {
            glColor4ub(static_cast<GLubyte>(q.colour >> 16), static_cast<GLubyte>(q.colour >> 8),
                       static_cast<GLubyte>(q.colour), static_cast<GLubyte>(q.colour >> 24));
            glPushMatrix();
            glTranslatef(q.x, q.y, 0.0f);
            glScalef(q.w, q.h, 1.0f);
            Zorbel::Draw::DrawBuffer(Zorbel::Draw::UnitSquareBuffer, GL_QUADS, 4);
            glPopMatrix();
        }
        for (const Patch& patch : patches) {
            glPushMatrix();
            glTranslatef(patch.x, patch.y, 0.0f);
            Zorbel::Skin::DrawNinePatch(patch.buffer, patch.colour);
            glPopMatrix();
        }
        for (const Patch& box : boxes) {
            glPushMatrix();
            glTranslatef(box.x, box.y, 0.0f);
            Zorbel::Skin::DrawQuad(box.buffer, box.colour);
            if (box.tick != 0)
                Zorbel::Skin::DrawQuad(box.tick, box.colour);
            glPopMatrix();
        }
        for (size_t i = 0; i < layouts.size(); ++i)
            layouts[i]->Draw(textColours[i]);
        glPopMatrix();
        glFinish();
    }
    for (Patch& patch : patches)
        DeleteVertexBuffer(patch.buffer);
    for (Patch& box : boxes) {
        DeleteVertexBuffer(box.buffer);
        DeleteVertexBuffer(box.tick);
    }
    layouts.clear();
    p.root.Reset();
}

} // namespace

BENCHMARK(ControlsFrameOurs)->Name("ControlsFrame/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(ControlsFrameDirect)->Name("ControlsFrame/direct_draw")->Unit(benchmark::kMillisecond);
