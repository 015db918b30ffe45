// Popup lists, the combo box and the menu bar without a window: placement at a point, focus
// and closing, choices, submenus, the combo's list and caption, and the bar's titles.
// sanitize: address
#include "framework/widgets/Combo.h"
#include "framework/widgets/Menu.h"
#include "framework/widgets/Mark.h"
#include "framework/widgets/RootWindow.h"
#include "framework/widgets/Text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/InputScript.h"

namespace {

using namespace Zorbel::Windows;
using namespace Zorbel::Windows::Controls;
using TestSupport::DriverMode;
using TestSupport::InputScript;

constexpr uint32_t kAppend = 0xFFFFFFFFu;
constexpr uint8_t kDown = 40;

TEST(PopupList, SetPositionMeasuresYFromTheNearerEdge)
{
    const struct {
        float y;
        uint32_t unit;
    } cases[] = {{0.3f, Unit::kEndAt}, {0.0f, Unit::kEndAt}, {-0.2f, Unit::kRootPosition}};
    for (const auto& c : cases) {
        PopupListPtr popup = Qel::MakeCounted<PopupList>(0u);
        const float point[2] = {-0.4f, c.y};
        IWindow::SetPosition(popup.Get(), point);
        EXPECT_EQ(popup->GetPositionSpec(0).unit, Unit::kRootPosition);
        EXPECT_EQ(popup->GetPositionSpec(0).value, -0.4f);
        EXPECT_EQ(popup->GetPositionSpec(1).unit, c.unit) << c.y;
        EXPECT_EQ(popup->GetPositionSpec(1).value, c.y);
    }
}

// Notes in its post-update whether the frame's input was consumed by a window before it.
struct ConsumeProbe : IWindow {
    bool seen = false;
    void OnPostUpdate() override { seen = seen || Zorbel::GetFrameState().inputConsumed; }
};

struct Chooser {
    int chosen = 0;
    bool close = false;
    bool Chosen(List& list, ListRow*)
    {
        ++chosen;
        if (close)
            list.Close();
        return false;
    }
};

TEST(PopupList, TakesTheFocusConsumesInputAndClosesOnEscape)
{
    PopupListPtr popup;
    Chooser chooser;
    bool focused = false, consumed = false, openAfterChoice = false, openAfterEscape = true;
    InputScript script(DriverMode::Headless);
    script.Run([&](RootWindow& root) {
        popup = Qel::MakeCounted<PopupList>(0u);
        popup->AddRow(u"Cut", BindKey(1));
        popup->AddRow(u"Paste", BindKey(2));
        popup->k11.Connect(&chooser, &Chooser::Chosen);
        const float point[2] = {-0.2f, 0.2f};
        IWindow::SetPosition(popup.Get(), point);
        auto probe = Qel::MakeCounted<ConsumeProbe>();
        script.Frames(1).Do([&, probe] {
            root.InsertChild(kAppend, WindowPtr(popup.Get()));
            root.InsertChild(kAppend, WindowPtr(probe.Get()));
        });
        script.Frames(1).Do([&, probe] {
            focused = root.focus == popup.Get();
            consumed = probe->seen;
        });
        script.PointAt(popup->RowAt(1)).Click().Frames(1).Do([&] { openAfterChoice = popup->GetParent() != nullptr; });
        script.Type("\x1b").Frames(2).Do([&] { openAfterEscape = popup->GetParent() != nullptr; });
    });
    EXPECT_TRUE(focused);
    EXPECT_TRUE(consumed);
    EXPECT_EQ(chooser.chosen, 1);
    EXPECT_TRUE(openAfterChoice) << "a handler that does not close it leaves the popup open";
    EXPECT_FALSE(openAfterEscape);
}

TEST(PopupList, ClosesWhenTheFocusLeaves)
{
    PopupListPtr popup;
    bool open = true;
    InputScript script(DriverMode::Headless);
    script.Run([&](RootWindow& root) {
        popup = Qel::MakeCounted<PopupList>(0u);
        popup->AddRow(u"One", BindKey(1));
        script.Frames(1).Do([&] { root.InsertChild(kAppend, WindowPtr(popup.Get())); });
        script.Frames(1).Do([&] { root.focus = nullptr; }).Frames(2).Do([&] { open = popup->GetParent() != nullptr; });
    });
    EXPECT_FALSE(open);
}

TEST(PopupList, SubmenuOpensOnHoverAndClosesAlone)
{
    PopupListPtr popup, sub;
    std::vector<std::string> states;
    InputScript script(DriverMode::Headless);
    script.Run([&](RootWindow& root) {
        popup = Qel::MakeCounted<PopupList>(0u);
        sub = Qel::MakeCounted<PopupList>(0u);
        sub->AddRow(u"Inner", BindKey(9));
        popup->AddRow(u"Plain", BindKey(1));
        ASSERT_TRUE(popup->AddSubmenu(sub, u"More"));
        popup->AddRow(u"Last", BindKey(3));
        const float point[2] = {-0.5f, 0.3f};
        IWindow::SetPosition(popup.Get(), point);
        const auto note = [&] {
            std::string s = popup->GetParent() ? "popup" : "-";
            s += sub->GetParent() ? "+sub" : "";
            s += root.focus == popup.Get() ? " focus=popup" : (root.focus == sub.Get() ? " focus=sub" : " focus=?");
            states.push_back(s);
        };
        script.Frames(1).Do([&] { root.InsertChild(kAppend, WindowPtr(popup.Get())); });
        script.Frames(1).PointAt(popup->RowAt(1)).Frames(2).Do(note);
        script.PointAt(0.8f, -0.8f).Frames(2).Do(note); // off the popup: the submenu stays
        script.PointAt(popup->RowAt(0)).Frames(2).Do(note);
        script.PointAt(popup->RowAt(1)).Frames(2).Do([&] { root.focus = sub.Get(); }).Frames(2).Do(note);
        // Escape in the submenu closes only it (away from its row, which would open it again).
        script.PointAt(0.8f, -0.8f).Frames(1).Type("\x1b").Frames(3).Do(note);
        script.Frames(3).Do(note);
        // Escape in the parent closes it with its open submenu, which leaves the root still hanging
        // on its row.
        script.PointAt(popup->RowAt(1)).Frames(2).Do([&] { root.focus = popup.Get(); }).Do(note);
        script.Type("\x1b").Frames(3).Do(note).Do([&] {
            EXPECT_EQ(sub->GetRoot(), nullptr);
            EXPECT_EQ(sub->GetParent(), popup->RowAt(1));
        });
    });
    EXPECT_EQ(states, (std::vector<std::string>{"popup+sub focus=sub", "popup+sub focus=sub", "popup focus=popup",
                                                "popup+sub focus=sub", "popup focus=popup", "popup focus=popup",
                                                "popup+sub focus=popup", "-+sub focus=?"}));
}

struct Selections {
    std::vector<uint32_t> indices;
    bool Selected(Combo&, uint32_t index)
    {
        indices.push_back(index);
        return true;
    }
};

std::string Caption(Combo* combo)
{
    IWindow* cell = combo->GetCaption()->ChildAt(0);
    Controls::Text* text = cell ? WindowCast<Controls::Text>(cell->ChildAt(0)) : nullptr;
    std::string out;
    for (uint32_t i = 0; text && i < text->GetText().Length(); ++i)
        out += static_cast<char>(text->GetText()[i]);
    return out;
}

ComboPtr MakeCombo(IWindow* parent, float y, int items)
{
    ComboPtr combo = Qel::MakeCounted<Combo>();
    combo->SetPositionSpec(0, {Unit::kAt, -0.3f});
    combo->SetPositionSpec(1, {Unit::kAt, y});
    combo->SetSizeSpec(0, {Unit::kAbsolute, 0.4f});
    parent->InsertChild(kAppend, WindowPtr(combo.Get()));
    static const char16_t* const kItems[] = {u"Low", u"Medium", u"High", u"Ultra"};
    for (int i = 0; i < items; ++i)
        combo->AddItem(kItems[i], BindKey(static_cast<uint32_t>(i)));
    return combo;
}

TEST(Combo, WithoutItemsItDoesNotOpen)
{
    ComboPtr combo;
    bool open = true;
    InputScript script(DriverMode::Headless);
    script.Run([&](RootWindow& root) {
        combo = MakeCombo(&root, 0.2f, 0);
        script.Frames(1).PointAt(combo->GetCaption()).Click().Frames(1).Do([&] { open = combo->IsOpen(); });
    });
    EXPECT_FALSE(open);
}

TEST(Combo, CaptionTogglesTheListAndAChoiceReportsOnce)
{
    ComboPtr combo;
    Selections selections;
    std::vector<int> open;
    std::string caption;
    uint32_t arrowStyle = 0, listUnit = 0;
    InputScript script(DriverMode::Headless);
    script.Run([&](RootWindow& root) {
        combo = MakeCombo(&root, 0.2f, 4);
        combo->selectionEvent.Connect(&selections, &Selections::Selected);
        const auto note = [&] { open.push_back(combo->IsOpen() ? 1 : 0); };
        script.Frames(1).PointAt(combo->GetCaption()).Click().Frames(1).Do(note);
        script.Click().Frames(2).Do(note);
        script.Click().Frames(2).Do(note).Do([&] {
            arrowStyle = combo->GetArrow()->style;
            listUnit = combo->GetList()->GetPositionSpec(1).unit;
        });
        script.PointAt(combo->GetList()->RowAt(2)).Click().Frames(2).Do(note).Do([&] { caption = Caption(combo.Get()); });
    });
    EXPECT_EQ(open, (std::vector<int>{1, 0, 1, 0}));
    EXPECT_EQ(selections.indices, (std::vector<uint32_t>{2}));
    EXPECT_EQ(caption, "High");
    EXPECT_EQ(arrowStyle, 2u) << "in the upper half the list opens downward";
    EXPECT_EQ(listUnit, Unit::kBefore);
}

TEST(Combo, SelectIsSilentAndClosesEvenOutOfRange)
{
    ComboPtr combo;
    Selections selections;
    std::string shown, afterFar;
    bool openAfterFar = true;
    uint32_t arrowStyle = 0, listUnit = 0;
    InputScript script(DriverMode::Headless);
    script.Run([&](RootWindow& root) {
        combo = MakeCombo(&root, -0.6f, 3);
        combo->selectionEvent.Connect(&selections, &Selections::Selected);
        script.Frames(1).Do([&] {
            combo->Select(1);
            shown = Caption(combo.Get());
        });
        script.PointAt(combo->GetCaption()).Click().Frames(2).Do([&] {
            arrowStyle = combo->GetArrow()->style;
            listUnit = combo->GetList()->GetPositionSpec(1).unit;
            combo->Select(7);
            openAfterFar = combo->IsOpen();
            afterFar = Caption(combo.Get());
        });
    });
    EXPECT_EQ(shown, "Medium");
    EXPECT_EQ(afterFar, "Medium");
    EXPECT_FALSE(openAfterFar);
    EXPECT_TRUE(selections.indices.empty());
    EXPECT_EQ(arrowStyle, 3u) << "in the lower half the list opens upward";
    EXPECT_EQ(listUnit, Unit::kAfter);
    EXPECT_EQ(combo->GetArrowButton()->GetButtonStyle() & Button::kHiddenUntilRevealed, Button::kHiddenUntilRevealed);
}

struct Commands {
    std::vector<std::string> run;
    bool Run(List&, ListRow* row)
    {
        run.push_back(std::to_string(row->GetCell(0)->bindKey.key));
        return false;
    }
};

struct Bar {
    MenuPtr menu;
    MenuPopupPtr popups[2];
    MenuSpacerPtr spacers[2];
};

Bar MakeBar(IWindow* parent, Commands* commands)
{
    Bar bar;
    bar.menu = Qel::MakeCounted<Menu>();
    bar.menu->SetPositionSpec(0, {Unit::kAt, -0.8f});
    bar.menu->SetPositionSpec(1, {Unit::kAt, 0.6f});
    bar.menu->SetSizeSpec(0, {Unit::kAbsolute, 1.2f});
    static const char16_t* const kTitles[] = {u"File", u"Edit"};
    for (int i = 0; i < 2; ++i) {
        bar.popups[i] = Qel::MakeCounted<MenuPopup>();
        bar.popups[i]->SetSizeSpec(0, {Unit::kAbsolute, 0.3f});
        bar.popups[i]->AddRow(u"Open", BindKey(static_cast<uint32_t>(10 * i + 1)));
        bar.popups[i]->AddSeparator();
        bar.popups[i]->AddRow(u"Save", BindKey(static_cast<uint32_t>(10 * i + 2)));
        bar.popups[i]->k6.Connect(commands, &Commands::Run);
        bar.spacers[i] = Qel::MakeCounted<MenuSpacer>(bar.menu.Get(), kTitles[i], bar.popups[i]);
        // Without a font the labels measure nothing; titles and drop-downs get widths of their own.
        bar.spacers[i]->GetItem()->SetSizeSpec(0, {Unit::kAbsolute, 0.1f});
        bar.menu->InsertChild(kAppend, WindowPtr(bar.spacers[i].Get()));
    }
    // Something that is not a title slot: the bar must leave it alone.
    DivPtr other = Qel::MakeCounted<Div>(0u);
    other->SetSizeSpec(0, {Unit::kAbsolute, 0.1f});
    bar.menu->InsertChild(kAppend, WindowPtr(other.Get()));
    parent->InsertChild(kAppend, WindowPtr(bar.menu.Get()));
    return bar;
}

std::string BarState(const Bar& bar, RootWindow& root)
{
    std::string s = bar.menu->IsActive() ? "active" : "idle";
    for (int i = 0; i < 2; ++i)
        if (bar.popups[i]->GetParent())
            s += i == 0 ? " file" : " edit";
    if (root.focus == bar.popups[0].Get())
        s += " focus=file";
    if (root.focus == bar.popups[1].Get())
        s += " focus=edit";
    return s;
}

TEST(Menu, TitlesOpenSwitchAndClose)
{
    Commands commands;
    Bar bar;
    std::vector<std::string> states;
    InputScript script(DriverMode::Headless);
    script.Run([&](RootWindow& root) {
        bar = MakeBar(&root, &commands);
        const auto note = [&] { states.push_back(BarState(bar, root)); };
        script.Frames(1).PointAt(bar.spacers[1]->GetItem()).Frames(1).Do(note); // hover only
        script.PointAt(bar.spacers[0]->GetItem()).Click().Frames(1).Do(note);
        script.PointAt(bar.spacers[1]->GetItem()).Frames(1).Do(note);
        script.Click().Frames(1).Do(note);
    });
    EXPECT_EQ(states,
              (std::vector<std::string>{"idle", "active file focus=file", "active edit focus=edit", "idle"}));
    EXPECT_TRUE(commands.run.empty());
}

TEST(Menu, ChoosingARowRunsItsCommandEachTime)
{
    Commands commands;
    Bar bar;
    std::vector<std::string> states;
    InputScript script(DriverMode::Headless);
    script.Run([&](RootWindow& root) {
        bar = MakeBar(&root, &commands);
        const auto note = [&] { states.push_back(BarState(bar, root)); };
        for (int round = 0; round < 2; ++round) {
            script.PointAt(bar.spacers[0]->GetItem()).Click().Frames(1);
            // Far enough apart that the next press on the title is no double click.
            script.PointAt(bar.popups[0]->RowAt(1)).Click().Frames(2).Do(note).Frames(60);
        }
        script.PointAt(bar.spacers[1]->GetItem()).Click().Frames(1).Key(kDown).Frames(2).Do(note);
    });
    EXPECT_EQ(commands.run, (std::vector<std::string>{"2", "2", "11"}));
    // A keyboard choice leaves no button down: the bar stays active with the drop-down gone.
    EXPECT_EQ(states, (std::vector<std::string>{"idle", "idle", "active"}));
}

TEST(Menu, AConsumingComboListClosesAnOpenMenu)
{
    Commands commands;
    Bar bar;
    ComboPtr combo;
    std::string state;
    InputScript script(DriverMode::Headless);
    script.Run([&](RootWindow& root) {
        // The combo comes first in the tree: its list consumes the input before the bar looks.
        combo = MakeCombo(&root, -0.3f, 2);
        bar = MakeBar(&root, &commands);
        script.Frames(1).PointAt(bar.spacers[0]->GetItem()).Click().Frames(1).PointAt(0.8f, -0.8f);
        // The application opens the combo's list (a press elsewhere would close the menu anyway).
        script.Do([&] { combo->GetList()->RemoveFromParent(); combo->InsertChild(kAppend, WindowPtr(combo->GetList())); });
        script.Frames(2).Do([&] { state = BarState(bar, root); });
    });
    EXPECT_EQ(state, "idle");
}

// The drop-down hangs below its title, left edges together, and the bar keeps the titles' height.
TEST(Menu, DropDownHangsBelowItsTitle)
{
    Commands commands;
    Bar bar;
    float item[4] = {}, popup[4] = {}, barHeight = 0.0f, titleHeight = 0.0f;
    InputScript script(DriverMode::Headless);
    script.Run([&](RootWindow& root) {
        bar = MakeBar(&root, &commands);
        script.Frames(1).PointAt(bar.spacers[1]->GetItem()).Click().Frames(2).Do([&] {
            MenuItem* title = bar.spacers[1]->GetItem();
            MenuPopup* list = bar.popups[1].Get();
            for (uint32_t a = 0; a < 2; ++a) {
                item[a] = title->GetPosition(a);
                item[a + 2] = title->GetSize(a);
                popup[a] = list->GetPosition(a);
                popup[a + 2] = list->GetSize(a);
            }
            barHeight = bar.menu->GetSize(1);
            titleHeight = bar.spacers[1]->GetSize(1);
        });
    });
    ASSERT_GT(item[3], 0.0f);
    ASSERT_GT(popup[3], 0.0f);
    EXPECT_NEAR(popup[0], item[0], 1e-5f) << "left edges together";
    EXPECT_NEAR(popup[1] + popup[3], item[1], 1e-5f) << "the drop-down's top at the title's bottom";
    EXPECT_NEAR(titleHeight, item[3], 1e-5f) << "the open drop-down does not grow the title slot";
    EXPECT_LT(barHeight, popup[3]);
}

} // namespace
