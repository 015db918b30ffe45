// The root's popup layer when menus meet floating windows, driven by the scripted input driver
// without a window: every kind of menu (a main menu drop-down, a combo list, a popup list, a
// popup tree, a popup edit) is hit above a floating window that comes later in the tree or is
// raised while the menu is open, a click on a menu row over a floating window runs the row's
// command, and the root draws in the same order it hits: floating windows in tree order (a
// raise by click reorders them), menus above all of them, the one opened last on top.
// sanitize: address
#include "framework/widgets/Area.h"
#include "framework/widgets/Combo.h"
#include "framework/widgets/Menu.h"
#include "framework/widgets/PopupEdit.h"
#include "framework/widgets/PopupList.h"
#include "framework/widgets/PopupTree.h"
#include "framework/widgets/RootWindow.h"
#include "support/RecordingWindow.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/InputScript.h"

namespace {

using namespace Zorbel::Windows;
using namespace Zorbel::Windows::Controls;
using TestSupport::DriverMode;
using TestSupport::EventLog;
using TestSupport::InputScript;
using TestSupport::RecordingPtr;
using TestSupport::RecordingWindow;
using Strings = std::vector<std::string>;

constexpr uint32_t kAppend = 0xFFFFFFFFu;

void Place(IWindow* w, float x, float y, float width, float height)
{
    w->SetPositionSpec(0, {Unit::kAt, x});
    w->SetPositionSpec(1, {Unit::kAt, y});
    w->SetSizeSpec(0, {Unit::kAbsolute, width});
    w->SetSizeSpec(1, {Unit::kAbsolute, height});
}

// A floating window as the program's shell windows are: attached inactive, raised by a click.
AreaPtr MakeFloating(IWindow* parent, float x, float y, float w, float h)
{
    AreaPtr area = Qel::MakeCounted<Area>(Area::kFloating);
    Place(area.Get(), x, y, w, h);
    parent->InsertChild(kAppend, area);
    return area;
}

bool Inside(IWindow* hit, IWindow* window)
{
    for (IWindow* w = hit; w; w = w->GetParent())
        if (w == window)
            return true;
    return false;
}

const char* Where(IWindow* hit, IWindow* popup, IWindow* area)
{
    if (!hit)
        return "nothing";
    if (Inside(hit, popup))
        return "menu";
    if (Inside(hit, area))
        return "floating window";
    return "other";
}

struct Commands {
    std::vector<uint32_t> run;
    bool Run(List&, ListRow* row)
    {
        run.push_back(row->GetCell(0)->bindKey.key);
        return false;
    }
};

// One kind of menu: what opens it lives in `front` (the first child of the root, as the main
// menu bar is), and `open` adds the script steps that open it and hands back the open popup.
struct MenuKind {
    const char* name;
    std::function<void(IWindow* front, InputScript& script, std::function<IWindow*()>& popup)> open;
};

// A popup that its opener inserts (popup lists, trees and edits are shown that way), after the
// click on the opener that asks for it.
template <typename T>
void InsertPopup(Qel::IntrusivePtr<T> popup, IWindow* front, InputScript& script, std::function<IWindow*()>& find)
{
    Place(popup.Get(), -0.4f, -0.2f, 0.4f, 0.3f);
    script.PointAt(0.8f, 0.9f).Click().Frames(1);
    script.Do([popup, front] { front->InsertChild(kAppend, WindowPtr(popup.Get())); }).Frames(1);
    find = [popup] { return static_cast<IWindow*>(popup.Get()); };
}

const MenuKind kMenuKinds[] = {
    {"main menu drop-down",
     [](IWindow* front, InputScript& script, std::function<IWindow*()>& find) {
         MenuPtr bar = Qel::MakeCounted<Menu>();
         Place(bar.Get(), -0.8f, 0.85f, 1.2f, 0.1f);
         MenuPopupPtr popup = Qel::MakeCounted<MenuPopup>();
         popup->SetSizeSpec(0, {Unit::kAbsolute, 0.4f});
         for (uint32_t i = 0; i < 6; ++i)
             popup->AddRow(u"Control help", BindKey(i + 1));
         MenuSpacerPtr spacer = Qel::MakeCounted<MenuSpacer>(bar.Get(), u"Help", popup);
         spacer->GetItem()->SetSizeSpec(0, {Unit::kAbsolute, 0.1f});
         bar->InsertChild(kAppend, WindowPtr(spacer.Get()));
         front->InsertChild(kAppend, WindowPtr(bar.Get()));
         script.PointAt(spacer->GetItem()).Click().Frames(1);
         find = [popup] { return static_cast<IWindow*>(popup.Get()); };
     }},
    {"combo list",
     [](IWindow* front, InputScript& script, std::function<IWindow*()>& find) {
         ComboPtr combo = Qel::MakeCounted<Combo>();
         combo->SetPositionSpec(0, {Unit::kAt, -0.4f});
         combo->SetPositionSpec(1, {Unit::kAt, 0.85f});
         combo->SetSizeSpec(0, {Unit::kAbsolute, 0.4f});
         front->InsertChild(kAppend, WindowPtr(combo.Get()));
         for (uint32_t i = 0; i < 8; ++i)
             combo->AddItem(u"Medium", BindKey(i));
         script.PointAt(combo->GetCaption()).Click().Frames(1);
         find = [combo] { return static_cast<IWindow*>(combo->GetList()); };
     }},
    {"popup list",
     [](IWindow* front, InputScript& script, std::function<IWindow*()>& find) {
         PopupListPtr popup = Qel::MakeCounted<PopupList>(0u);
         popup->AddRow(u"Rename", BindKey(1));
         popup->AddRow(u"Add layer", BindKey(2));
         InsertPopup(popup, front, script, find);
     }},
    {"popup tree",
     [](IWindow* front, InputScript& script, std::function<IWindow*()>& find) {
         InsertPopup(Qel::MakeCounted<PopupTree>(), front, script, find);
     }},
    {"popup edit",
     [](IWindow* front, InputScript& script, std::function<IWindow*()>& find) {
         InsertPopup(Qel::MakeCounted<PopupEdit>(), front, script, find);
     }},
};

// Covers the window's rectangle with the floating window and raises it, as the program does
// when it shows one of its windows.
void CoverWith(Area* area, IWindow* window)
{
    Place(area, window->GetPosition(0) - 0.05f, window->GetPosition(1) - 0.05f, window->GetSize(0) + 0.1f,
          window->GetSize(1) + 0.1f);
    area->BringToFront();
}

// Every kind of menu opens in the first child of the root, after a click has raised a floating
// window; the floating window, later in the tree, then moves over the open menu and is raised
// again: the menu is hit, and the floating window is hit there once the menu is gone.
TEST(MenuLayer, EveryKindOfMenuIsHitAboveFloatingWindows)
{
    for (const MenuKind& kind : kMenuKinds) {
        SCOPED_TRACE(kind.name);
        AreaPtr area;
        std::function<IWindow*()> popup;
        Strings hits;
        float centre[2] = {0, 0};
        InputScript script(DriverMode::Headless);
        script.Run([&](RootWindow& root) {
            RecordingPtr front = RecordingWindow::MakeAt("front", nullptr, -0.9f, -0.9f, 1.8f, 1.85f);
            root.InsertChild(kAppend, front);
            area = MakeFloating(&root, -0.9f, -0.9f, 0.5f, 0.5f);
            const auto note = [&] { hits.push_back(Where(root.HitTest(centre[0], centre[1]), popup(), area.Get())); };
            // A click on the floating window raises it, as a user does before opening a menu.
            script.Frames(1).PointAt(-0.85f, -0.85f).Click().Frames(1).Do([&] {
                hits.push_back(area->HasState(State::kActive) ? "clicked" : "not clicked");
            });
            // Far enough apart that the press that opens the menu is no double click.
            script.Frames(30);
            kind.open(front.Get(), script, popup);
            script.Frames(1).Do([&] {
                IWindow* p = popup();
                ASSERT_NE(p->GetRoot(), nullptr) << "the menu opened";
                centre[0] = p->GetPosition(0) + p->GetSize(0) / 2;
                centre[1] = p->GetPosition(1) + p->GetSize(1) / 2;
                CoverWith(area.Get(), p);
            });
            script.Frames(1).Do(note);
            script.Do([&] { popup()->RemoveFromParent(); }).Frames(1).Do(note);
        });
        EXPECT_EQ(hits, (Strings{"clicked", "menu", "floating window"}));
    }
}

// What users met at the first start: the Help drop-down under a floating window that covers it,
// its row chosen by a click where the floating window lies under it.
TEST(MenuLayer, AClickOnAMenuRowOverAFloatingWindowRunsItsCommand)
{
    Commands commands;
    MenuPopupPtr popup;
    AreaPtr area;
    bool covered = false;
    InputScript script(DriverMode::Headless);
    script.Run([&](RootWindow& root) {
        MenuPtr bar = Qel::MakeCounted<Menu>();
        Place(bar.Get(), -0.8f, 0.85f, 1.2f, 0.1f);
        popup = Qel::MakeCounted<MenuPopup>();
        popup->SetSizeSpec(0, {Unit::kAbsolute, 0.4f});
        popup->AddRow(u"Control help", BindKey(1));
        popup->AddRow(u"Function help", BindKey(2));
        popup->k6.Connect(&commands, &Commands::Run);
        MenuSpacerPtr spacer = Qel::MakeCounted<MenuSpacer>(bar.Get(), u"Help", popup);
        spacer->GetItem()->SetSizeSpec(0, {Unit::kAbsolute, 0.1f});
        bar->InsertChild(kAppend, WindowPtr(spacer.Get()));
        root.InsertChild(kAppend, WindowPtr(bar.Get()));
        area = MakeFloating(&root, -0.9f, -0.9f, 0.5f, 0.5f);
        script.Frames(1).PointAt(spacer->GetItem()).Click().Frames(1).Do([&] { CoverWith(area.Get(), popup.Get()); });
        // The floating window is what lies under the row: with the drop-down hidden it is hit there.
        script.Frames(1).Do([&] {
            IWindow* row = popup->RowAt(1);
            const float x = row->GetPosition(0) + row->GetSize(0) / 2, y = row->GetPosition(1) + row->GetSize(1) / 2;
            popup->SetVisible(false);
            covered = Inside(root.HitTest(x, y), area.Get());
            popup->SetVisible(true);
        });
        script.Frames(1).PointAt([&] { return static_cast<IWindow*>(popup->RowAt(1)); }).Click().Frames(2);
    });
    EXPECT_TRUE(covered) << "the floating window lies under the row";
    EXPECT_EQ(commands.run, (std::vector<uint32_t>{2}));
}

// --- Drawing order --------------------------------------------------------------------------------------

struct DrawingOrder : testing::Test {
    EventLog log;
    InputScript script{DriverMode::Headless};

    // What the root drew, in order, by name.
    Strings Drawn(RootWindow& root)
    {
        log.Clear();
        log.framePasses = true;
        root.Render();
        log.framePasses = false;
        Strings out;
        for (const std::string& e : log.With(""))
            if (e.size() > 7 && e.compare(e.size() - 7, 7, ".Draw()") == 0)
                out.push_back(e.substr(0, e.size() - 7));
        return out;
    }
    RecordingPtr Add(IWindow* parent, const char* name, float x, float y, float w, float h, uint32_t state = 0,
                     uint32_t style = 0)
    {
        RecordingPtr window = RecordingWindow::MakeAt(name, &log, x, y, w, h);
        window->SetStyleBits(Style::kDrawsItself | style, true);
        window->SetStateBits(state, true);
        parent->InsertChild(kAppend, window);
        return window;
    }
    RecordingPtr OpenMenu(IWindow* parent, const char* name, float x, float y)
    {
        return Add(parent, name, x, y, 0.3f, 0.3f, State::kPopupLayer | State::kMenuLayer, Style::kOutOfFlow);
    }
    RecordingPtr Floating(IWindow* parent, const char* name, float x, float y)
    {
        return Add(parent, name, x, y, 0.6f, 0.6f, State::kPopupLayer, Style::kOutOfFlow | Style::kRaiseOnClick);
    }
};

TEST_F(DrawingOrder, MenusAreDrawnAndHitAboveFloatingWindowsTheLastOpenedOnTop)
{
    std::vector<Strings> drawn;
    Strings hits;
    size_t pressed = 0;
    RecordingPtr bar, help, one, two, list;
    script.Run([&](RootWindow& root) {
        const auto draw = [&] { drawn.push_back(Drawn(root)); };
        const auto hit = [&](float x, float y) {
            return [&root, &hits, x, y] { hits.push_back(RecordingWindow::NameOf(root.HitTest(x, y))); };
        };
        // The main menu bar first in the tree, then two floating windows over its drop-down.
        bar = Add(&root, "bar", -0.9f, 0.7f, 1.8f, 0.2f);
        one = Floating(&root, "one", -0.8f, 0.1f);
        two = Floating(&root, "two", -0.6f, -0.1f);
        script.Frames(1).Do(draw).Do(hit(-0.5f, 0.3f)).Do(hit(-0.3f, 0.3f));
        // The drop-down opens; a click on the lower floating window raises it, the menu stays on top.
        script.Do([&] { help = OpenMenu(bar.Get(), "help", -0.7f, 0.2f); }).Frames(1).Do(draw).Do(hit(-0.5f, 0.3f));
        script.PointAt(-0.75f, 0.15f).Click().Frames(1).Do([&] { pressed = log.Count("one.OnButtonPressed(0)"); });
        script.Do(draw).Do(hit(-0.5f, 0.3f)).Do(hit(-0.3f, 0.3f));
        // A list opened afterwards in a floating window (later in the tree) is above the drop-down,
        // and the drop-down opened again after it is above the list.
        script.Do([&] { list = OpenMenu(two.Get(), "list", -0.6f, 0.15f); }).Frames(1).Do(draw).Do(hit(-0.5f, 0.3f));
        script.Do([&] {
                  help->RemoveFromParent();
                  bar->InsertChild(kAppend, help);
              })
            .Frames(1)
            .Do(draw)
            .Do(hit(-0.5f, 0.3f));
    });
    EXPECT_EQ(drawn, (std::vector<Strings>{{"bar", "one", "two"},
                                           {"bar", "one", "two", "help"},
                                           {"bar", "two", "one", "help"},
                                           {"bar", "two", "one", "help", "list"},
                                           {"bar", "two", "one", "list", "help"}}));
    EXPECT_EQ(hits, (Strings{"two", "two", "help", "help", "one", "list", "help"}));
    EXPECT_EQ(pressed, 1u) << "the click reached the floating window";
}

} // namespace
