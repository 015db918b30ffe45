// A steady frame of a main-window-sized panel of stock controls against one flat quad per window
// that drew in it.
//   FullPanelFrame/ours         a menu bar of six titles; three Areas holding a tree of 100 rows, a
//                               list of 100 rows, and a tab control whose page holds 20 Edits and 20
//                               Checks; a row of 8 Buttons: the root's update, layout and render
//   FullPanelFrame/plain_quads  one quad through the shared unit square for every window that drew
//                               in the settled frame (visible, with a visible area, drawing itself),
//                               at its place, no toolkit
// Every iteration ends with glFinish, in a 1280 x 800 window with the pinned test font. Needs an X
// display; skipped without one.
#include "BenchControlsSession.h"
#include "BenchGlWindow.h"
// Before the headers that declare the label class Text, which would hide the string type Text its
// declarations mean.
#include "framework/widgets/Edit.h"
#include "framework/app/Display.h"
#include "framework/app/Draw.h"
#include "framework/app/GlEntryPoints.h"
#include "framework/app/GlStateStack.h"
#include "framework/app/GlyphCache.h"
#include "framework/app/Skin.h"
#include "framework/widgets/Area.h"
#include "framework/widgets/Button.h"
#include "framework/widgets/Check.h"
#include "framework/widgets/Div.h"
#include "framework/widgets/List.h"
#include "framework/widgets/Menu.h"
#include "framework/widgets/RootWindow.h"
#include "framework/widgets/TabControl.h"
#include "framework/widgets/Text.h"
#include "framework/widgets/Tree.h"
#include "framework/widgets/TreeElement.h"
#include "platform/Gl.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using namespace Zorbel::Windows;
using namespace Zorbel::Windows::Controls;
using Label = Zorbel::Windows::Controls::Text;

constexpr int kWidth = 1280, kHeight = 800;
constexpr uint32_t kAppend = 0xFFFFFFFFu;
constexpr int kRows = 100, kEditCheckPairs = 20, kButtons = 8;

// This benchmark's GL set-up in its own window.
class Session : public Bench::ControlsSession {
public:
    Session() : ControlsSession("bench full panel", kWidth, kHeight) {}
};

// "stem nn", two digits.
std::u16string Numbered(const char16_t* stem, int n)
{
    std::u16string s(stem);
    s += u' ';
    s += static_cast<char16_t>(u'0' + n / 10 % 10);
    s += static_cast<char16_t>(u'0' + n % 10);
    return s;
}

template <typename T>
T* Placed(IWindow* parent, Qel::IntrusivePtr<T> w, float x, float y, float width, float height)
{
    w->SetPositionSpec(0, {Unit::kAt, x});
    w->SetPositionSpec(1, {Unit::kAt, y});
    w->SetSizeSpec(0, {Unit::kAbsolute, width});
    w->SetSizeSpec(1, {Unit::kAbsolute, height});
    parent->InsertChild(kAppend, w);
    return w.Get();
}

template <typename T>
T* Flowed(IWindow* parent, Qel::IntrusivePtr<T> w, float width, bool rowBreak)
{
    w->SetSizeSpec(0, {Unit::kAbsolute, width});
    w->SetStyleBits(Style::kRowBreak, rowBreak);
    parent->AddChild(kAppend, w);
    return w.Get();
}

// Fills the Area's body.
template <typename T>
T* InBody(Area* area, Qel::IntrusivePtr<T> w)
{
    w->SetSizeSpec(0, {Unit::kFill, 0.0f});
    w->SetSizeSpec(1, {Unit::kFill, 0.0f});
    area->GetBody()->AddChild(kAppend, w);
    return w.Get();
}

Area* TitledArea(RootWindow* root, const char16_t* title, float x, float y, float w, float h)
{
    Area* area = Placed(root, Qel::MakeCounted<Area>(Area::kTitleBar), x, y, w, h);
    area->GetTitleBar()->GetTitle()->SetText(title);
    return area;
}

RootPtr BuildPanel()
{
    RootPtr root = Qel::MakeCounted<RootWindow>();
    // The menu bar along the top.
    MenuPtr menu = Qel::MakeCounted<Menu>();
    menu->SetPositionSpec(0, {Unit::kAt, -1.0f});
    menu->SetPositionSpec(1, {Unit::kAt, 0.585f});
    menu->SetSizeSpec(0, {Unit::kAbsolute, 2.0f});
    static const char16_t* const kTitles[] = {u"File", u"Edit", u"View", u"Layer", u"Window", u"Help"};
    for (const char16_t* title : kTitles) {
        MenuPopupPtr popup = Qel::MakeCounted<MenuPopup>();
        popup->SetSizeSpec(0, {Unit::kAbsolute, 0.4f});
        popup->AddRow(u"Open", BindKey(1));
        popup->AddRow(u"Save", BindKey(2));
        MenuSpacerPtr spacer = Qel::MakeCounted<MenuSpacer>(menu.Get(), title, popup);
        menu->InsertChild(kAppend, WindowPtr(spacer.Get()));
    }
    root->InsertChild(kAppend, WindowPtr(menu.Get()));

    // Three Areas side by side under the bar.
    Area* treeArea = TitledArea(root.Get(), u"Layers", -0.99f, -0.5f, 0.6f, 1.07f);
    Tree* tree = InBody(treeArea, Qel::MakeCounted<Tree>(Tree::kVerticalBar));
    for (int i = 0; i < kRows; ++i) {
        TreeItemPtr item = Qel::MakeCounted<TreeItem>();
        item->SetLabel(Numbered(u"Layer", i).c_str());
        tree->AddChild(kAppend, item);
    }

    Area* listArea = TitledArea(root.Get(), u"Footage", -0.37f, -0.5f, 0.6f, 1.07f);
    List* list = InBody(listArea, Qel::MakeCounted<List>(List::kAutoColumn | List::kNoHeader | List::kVerticalBar));
    for (int i = 0; i < kRows; ++i)
        list->AddRow(Numbered(u"Clip", i).c_str(), BindKey(static_cast<uint32_t>(i)));

    Area* tabArea = TitledArea(root.Get(), u"Properties", 0.25f, -0.5f, 0.74f, 1.07f);
    TabControl* tabs = InBody(tabArea, Qel::MakeCounted<TabControl>());
    Div* page = tabs->AddPage(u"Depth", BindKey());
    tabs->AddPage(u"Colour", BindKey());
    tabs->AddPage(u"Export", BindKey());
    for (int i = 0; i < kEditCheckPairs; ++i) {
        Edit* edit = Flowed(page, Qel::MakeCounted<Edit>(0u), 0.16f, i % 2 == 0);
        edit->GetField()->SetText(Numbered(u"Value", i).c_str(), true);
        Check* check = Flowed(page, Qel::MakeCounted<Check>(), 0.16f, false);
        check->SetSizeSpec(1, {Unit::kAbsolute, Metrics::kControlHeight});
        check->GetLabel()->SetText(u"Mirror");
        check->SetChecked(i % 3 == 0);
    }

    // The row of Buttons along the bottom.
    Div* buttons = Placed(root.Get(), Qel::MakeCounted<Div>(0u), -0.99f, -0.6f, 1.98f, 0.08f);
    for (int i = 0; i < kButtons; ++i) {
        Button* button = Flowed(buttons, Qel::MakeCounted<Button>(), 0.2f, false);
        button->SetSizeSpec(1, {Unit::kAbsolute, Metrics::kControlHeight});
        button->InsertChild(kAppend, Qel::MakeCounted<Label>(Numbered(u"Action", i).c_str()));
    }
    return root;
}

// The windows the draw walk reaches and that draw themselves, as the render sees them.
void CollectDrawn(IWindow* w, std::vector<IWindow*>& out)
{
    if (!w->HasState(State::kVisible))
        return;
    if (w->HasVisibleArea() && w->HasStyle(Style::kDrawsItself))
        out.push_back(w);
    for (uint32_t i = 0; i < w->ChildCount(); ++i)
        CollectDrawn(w->ChildAt(i), out);
}

void FullPanelFrameOurs(benchmark::State& state)
{
    Session session;
    if (!session.OpenOrSkip(state))
        return;
    RootPtr root = BuildPanel();
    if (!Bench::SettleOrSkip(state, *root))
        return;
    for (auto _ : state) {
        Bench::UiFrame(*root);
        glFinish();
    }
    std::vector<IWindow*> drawn;
    CollectDrawn(root.Get(), drawn);
    state.counters["windows"] = static_cast<double>(drawn.size());
}

void FullPanelFramePlainQuads(benchmark::State& state)
{
    Session session;
    if (!session.OpenOrSkip(state))
        return;
    RootPtr root = BuildPanel();
    if (!Bench::SettleOrSkip(state, *root))
        return;
    std::vector<IWindow*> drawn;
    CollectDrawn(root.Get(), drawn);
    Zorbel::GlStateStack& gl = Zorbel::GetGlStateStack();
    const float s = GetUiScale();
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        gl.SetAlphaTest(false);
        gl.SetBlend(true);
        gl.SetBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        gl.SetTexture2D(false);
        glPushMatrix();
        glTranslatef(0, 0, -6.0f);
        glScalef(s, s, s);
        for (IWindow* w : drawn)
            Bench::DrawFlatQuad(w, 0xE0606060u);
        glPopMatrix();
        glFinish();
    }
    state.counters["windows"] = static_cast<double>(drawn.size());
    root.Reset();
}

} // namespace

BENCHMARK(FullPanelFrameOurs)->Name("FullPanelFrame/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(FullPanelFramePlainQuads)->Name("FullPanelFrame/plain_quads")->Unit(benchmark::kMillisecond);
