// The footage property panel: which page it shows for each footage kind and for a depth layer,
// that showing the same object again keeps the page, that a folder shows nothing, that erasing
// the shown footage, the footage of the shown layer or the shown layer takes the panel out of its
// parent for good (undo does not bring it back), that leaving the tree drops what it shows, and
// the help topics it opens in the main window.
#include "support/PropertyPageTesting.h"
#include "support/MainWindowTesting.h"
#include "support/StandInDialogs.h"

#include "projects/footage2d/MaskImage.h"
#include "projects/model/FootageKinds.h"
#include "windows/shell/ExplorerWindow.h"
#include "windows/shell/FunctionHelpWindow.h"

namespace {

using namespace TestSupport;
using Ostrel::Projects::FootagePtr;
using Panel = Ostrel::Windows::ExplorerWindow::FootageProperty;
using Zorbel::Windows::WindowCast;

struct FootagePanelTest : PropertyPageTest {
    Ptr<Panel> panel;

    void TearDown() override
    {
        panel.Reset();
        PropertyPageTest::TearDown();
    }
    void RunPanel(const std::function<void()>& build)
    {
        Run(
            [&] {
                panel = Qel::MakeCounted<Panel>(project);
                return Zorbel::Windows::WindowPtr(panel.Get());
            },
            build);
    }
    // The footage appended to the project as one step.
    template <typename Kind>
    FootagePtr Append()
    {
        const FootagePtr footage(Qel::MakeCounted<Kind>(project.Get()).Get());
        project->GetFootages().Insert(footage, Project::FootageArray::kEnd, nullptr);
        return footage;
    }
};

TEST_F(FootagePanelTest, EachKindShowsItsPageAndTheSameObjectKeepsIt)
{
    const Qel::IntrusivePtr<_2DFootage> footage = AddFootage();
    const auto layer = footage->GetLayers().Snapshot()[0];
    RunPanel([&] {
        script.Do([&] {
            EXPECT_EQ(panel->GetPage(), nullptr);
            ASSERT_TRUE(panel->ShowFootage(FootagePtr(footage.Get())));
            Zorbel::Windows::IWindow* page = panel->GetPage();
            EXPECT_NE(dynamic_cast<Panel::_2DFootageProperty*>(page), nullptr);
            EXPECT_TRUE(panel->ShowFootage(FootagePtr(footage.Get())));
            EXPECT_EQ(panel->GetPage(), page) << "kept, not rebuilt";

            ASSERT_TRUE(panel->ShowLayer(layer));
            Zorbel::Windows::IWindow* layerPage = panel->GetPage();
            EXPECT_NE(dynamic_cast<Panel::_2DFootageLayerProperty*>(layerPage), nullptr);
            EXPECT_EQ(panel->footage.Get(), footage.Get()) << "the layer's footage";
            EXPECT_TRUE(panel->ShowLayer(layer));
            EXPECT_EQ(panel->GetPage(), layerPage);
            ASSERT_TRUE(panel->ShowFootage(FootagePtr(footage.Get())));
            EXPECT_NE(dynamic_cast<Panel::_2DFootageProperty*>(panel->GetPage()), nullptr) << "the footage page again";
            EXPECT_FALSE(panel->layer);

            const FootagePtr kinds[] = {Append<Ostrel::Projects::_3DFootage>(), Append<Ostrel::Projects::MovieFootage>(),
                                        Append<Ostrel::Projects::SoundFootage>()};
            for (const FootagePtr& other : kinds) {
                ASSERT_TRUE(panel->ShowFootage(other));
                auto* placeholder = dynamic_cast<Panel::PlaceholderPage*>(panel->GetPage());
                ASSERT_NE(placeholder, nullptr) << other->GetKind();
                EXPECT_EQ(placeholder->footage, other);
                EXPECT_EQ(placeholder->GetClientWindow()->ChildCount(), 0u) << "empty";
            }
            EXPECT_NE(dynamic_cast<Panel::_3DFootageProperty*>(([&] {
                          panel->ShowFootage(kinds[0]);
                          return panel->GetPage();
                      })()),
                      nullptr);

            const FootagePtr folderNode = Append<Ostrel::Projects::FootageSet>();
            EXPECT_FALSE(panel->ShowFootage(folderNode));
            EXPECT_EQ(panel->GetPage(), nullptr);
            EXPECT_FALSE(panel->footage);
            EXPECT_FALSE(panel->ShowFootage(FootagePtr()));
            EXPECT_FALSE(panel->ShowLayer(nullptr));
        });
    });
}

TEST_F(FootagePanelTest, ErasingWhatItShowsTakesThePanelAwayForGood)
{
    const Qel::IntrusivePtr<_2DFootage> footage = AddFootage();
    const auto first = footage->GetLayers().Snapshot()[0];
    Qel::IntrusivePtr<_2DFootage::Layer> second;
    RunPanel([&] {
        // The shown layer erased.
        script.Do([&] {
            second = footage->AddLayer();
            ASSERT_TRUE(second);
            ASSERT_TRUE(panel->ShowLayer(second));
            footage->EraseLayer(first, nullptr);
        });
        script.Frames(1).Do([&] {
            EXPECT_EQ(footage->GetLayers().GetCount(), 1u) << "the erasure arrived";
            EXPECT_EQ(panel->GetParent(), holder) << "another layer went";
            footage->EraseLayer(second, nullptr);
        });
        script.Frames(1).Do([&] {
            EXPECT_EQ(panel->GetParent(), nullptr);
            EXPECT_FALSE(panel->layer);
            EXPECT_EQ(panel->GetPage(), nullptr);
            ASSERT_TRUE(PressUndo(History()));
        });
        script.Frames(1).Do([&] {
            EXPECT_EQ(footage->GetLayers().GetCount(), 1u) << "the undo arrived";
            EXPECT_EQ(panel->GetParent(), nullptr) << "undo does not bring it back";
            // The footage of the shown layer erased.
            holder->InsertChild(0xFFFFFFFFu, panel);
            ASSERT_TRUE(panel->ShowLayer(second));
            project->EraseFootage(footage.Get(), nullptr);
        });
        script.Frames(1).Do([&] {
            EXPECT_EQ(panel->GetParent(), nullptr);
            EXPECT_FALSE(panel->footage);
            ASSERT_TRUE(PressUndo(History()));
        });
        script.Frames(1).Do([&] {
            EXPECT_EQ(project->GetFootages().GetCount(), 1u) << "the undo arrived";
            EXPECT_EQ(panel->GetParent(), nullptr);
            // The shown footage erased.
            holder->InsertChild(0xFFFFFFFFu, panel);
            ASSERT_TRUE(panel->ShowFootage(FootagePtr(footage.Get())));
            project->EraseFootage(footage.Get(), nullptr);
        });
        script.Frames(1).Do([&] {
            EXPECT_EQ(panel->GetParent(), nullptr);
            EXPECT_EQ(panel->GetPage(), nullptr);
        });
    });
}

// A chooser request keeps its page alive after the panel has taken the page away: the answer,
// arriving after the erasure was undone, must not change the restored object or record a step.
TEST_F(FootagePanelTest, AChooserAnswerForAPageTakenAwayChangesNothing)
{
    using LayerPage = Panel::_2DFootageLayerProperty;
    using FootagePage = Panel::_2DFootageProperty;
    struct Case {
        const char* what;
        bool layerShown;
    };
    static const Case cases[] = {{"the footage's picture", false}, {"the layer's mask", true}};
    const Qel::IntrusivePtr<_2DFootage> footage = AddFootage();
    SetPicture(*footage, PlainPng(16, 12));
    const auto layer = footage->GetLayers().Snapshot()[0];
    const auto picture = [&] { return Utf8(footage->GetDrawImage()->GetFileName().View()); };
    const auto mask = [&] { return Utf8(layer->GetMaskImage()->GetFileName().View()); };
    const std::string pictureBefore = picture();
    const std::string chosen = Put(PlainPng(4, 4));
    StandInDialogs dialogs;
    dialogs.AddAnswering("zenity", std::vector<StandInDialogs::Answer>{{chosen + "\n", 0}, {chosen + "\n", 0}});
    uint32_t steps = 0;
    size_t asked = 0;
    RunPanel([&] {
        for (const Case& c : cases) {
            script.Do([&, c] {
                if (!panel->GetParent())
                    holder->InsertChild(0xFFFFFFFFu, panel);
                if (c.layerShown) {
                    ASSERT_TRUE(panel->ShowLayer(layer));
                    auto* page = static_cast<LayerPage*>(panel->GetPage());
                    page->OnMaskPick(*page->maskPick);
                } else {
                    ASSERT_TRUE(panel->ShowFootage(FootagePtr(footage.Get())));
                    auto* page = static_cast<FootagePage*>(panel->GetPage());
                    page->OnImagePick(*page->imagePick);
                }
                ASSERT_EQ(Zorbel::GetOpenDialogQueue().Count(), 1u) << c.what;
                if (c.layerShown)
                    footage->EraseLayer(layer, nullptr);
                else
                    project->EraseFootage(footage.Get(), nullptr);
            });
            script.Frames(1).Do([&, c] {
                ASSERT_EQ(panel->GetParent(), nullptr) << c.what << ": the erasure took the panel away";
                ASSERT_TRUE(PressUndo(History()));
            });
            script.Frames(1).Do([&, c] {
                ASSERT_TRUE(footage->GetOwner() && layer->GetOwner()) << c.what << ": the undo arrived";
                steps = History().GetUndoCount();
                ServeOpenDialog();
                EXPECT_EQ(dialogs.Calls("zenity").size(), ++asked) << c.what << ": the chooser answered";
                EXPECT_EQ(History().GetUndoCount(), steps) << c.what;
                EXPECT_EQ(History().GetRedoCount(), 1u) << c.what << ": the erasure can still be redone";
                EXPECT_EQ(picture(), pictureBefore) << c.what;
                EXPECT_TRUE(mask().empty()) << c.what;
            });
        }
    });
    Zorbel::ReleaseFileDialogQueues();
}

TEST_F(FootagePanelTest, LeavingTheTreeDropsWhatItShows)
{
    const Qel::IntrusivePtr<_2DFootage> footage = AddFootage();
    RunPanel([&] {
        script.Do([&] { ASSERT_TRUE(panel->ShowFootage(FootagePtr(footage.Get()))); });
        script.Do([&] { panel->RemoveFromParent(); });
        script.Frames(1).Do([&] {
            EXPECT_FALSE(panel->footage);
            EXPECT_EQ(panel->GetPage(), nullptr);
            // Nothing is listened to any more: an erasure finds no panel to take away.
            project->EraseFootage(footage.Get(), nullptr);
            EXPECT_EQ(project->GetFootages().GetCount(), 0u);
        });
    });
}

TEST(FootagePanelHelp, TheHelpButtonsOpenTheTopicOfWhatIsShown)
{
    InterfaceFont font;
    MainWindowRun run;
    run.Run([&](MainWindow& main) {
        run.script.Do([&] {
            ASSERT_TRUE(main.explorerWindow && main.explorerWindow->footageProperty);
            ASSERT_TRUE(main.explorerWindow->compositeProperty);
            Ostrel::Projects::Project& project = *main.GetProject();
            const auto footage = project.AddFootageToActiveComposite(nullptr, nullptr, nullptr);
            ASSERT_TRUE(footage);
            Panel& footagePanel = *main.explorerWindow->footageProperty;
            auto& compositePanel = *main.explorerWindow->compositeProperty;
            EXPECT_TRUE(footagePanel.GetStyleFlags() & Zorbel::Windows::Controls::Area::kHelpButton);
            EXPECT_TRUE(compositePanel.GetStyleFlags() & Zorbel::Windows::Controls::Area::kHelpButton);

            main.explorerWindow->ShowFootageProperty(FootagePtr(footage.Get()));
            footagePanel.OnHelp();
            EXPECT_EQ(main.functionHelpWindow->GetTopic(), 2);
            main.explorerWindow->ShowLayerProperty(footage->GetLayers().Snapshot()[0]);
            footagePanel.OnHelp();
            EXPECT_EQ(main.functionHelpWindow->GetTopic(), 3);
            main.explorerWindow->ShowCompositeProperty(project.GetCurrentComposite());
            compositePanel.OnHelp();
            EXPECT_EQ(main.functionHelpWindow->GetTopic(), 1);
        });
    });
    EXPECT_TRUE(run.script.Finished());
}

} // namespace
