// The choosers of the timeline's property rows, driven through the scripted input driver: what
// a footage chooser and a composite chooser offer (project order inside folders, the layer's
// kind only, never a composite that would contain itself), choosing, folders that only open,
// unbinding by key, the caption following renames, and the list closing on changes made
// elsewhere but not on the row's own.
#include "support/TimelineTesting.h"

#include "projects/model/CompositeLayer.h"
#include "projects/model/FootageKinds.h"
#include "projects/model/MediaLayers.h"
#include "windows/shell/controls/ObjectCombo.h"
#include "windows/timeline/PropertyList.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "support/InputScript.h"

namespace {

using namespace TestSupport;
using Ostrel::Projects::Composite;
using Ostrel::Projects::CompositeLayer;
using Ostrel::Projects::CompositePtr;
using Ostrel::Projects::CompositeSet;
using Ostrel::Projects::FootagePtr;
using Ostrel::Projects::FootageSet;
using Ostrel::Projects::ILayer;
using Ostrel::Projects::LayerPtr;
using Ostrel::Projects::Project;
using Ostrel::Windows::Controls::CompositeCombo;
using Ostrel::Windows::Controls::FootageCombo;
using Zorbel::Windows::IWindow;
using Zorbel::Windows::RootWindow;
using Zorbel::Windows::WindowCast;
using Zorbel::Windows::Controls::TreeElement;
using Zorbel::Windows::Controls::TreeFolder;
using Zorbel::Windows::Controls::TreeItem;
namespace P = Ostrel::Projects;

constexpr uint32_t kEnd = 0xFFFFFFFFu;
constexpr uint8_t kBackspace = 8, kDelete = 46;

std::string LabelOf(TreeElement* element)
{
    const Zorbel::Windows::WindowPtr label = element->GetLabelWindow();
    auto* text = WindowCast<Zorbel::Windows::Controls::Text>(label.Get());
    return text ? Utf8(text->GetText().View()) : "?";
}

// The popup's elements depth-first, a folder's content in brackets after it.
std::string Listed(IWindow* container)
{
    std::string out;
    for (uint32_t i = 0; container && i < container->ChildCount(); ++i) {
        auto* element = WindowCast<TreeElement>(container->ChildAt(i));
        if (!element)
            continue;
        out += (out.empty() ? "" : " ") + LabelOf(element);
        if (auto* folder = WindowCast<TreeFolder>(element))
            out += "[" + Listed(folder->GetContent()) + "]";
    }
    return out;
}

TreeElement* FindListed(IWindow* container, const std::string& label)
{
    for (uint32_t i = 0; container && i < container->ChildCount(); ++i) {
        auto* element = WindowCast<TreeElement>(container->ChildAt(i));
        if (!element)
            continue;
        if (LabelOf(element) == label)
            return element;
        if (auto* folder = WindowCast<TreeFolder>(element))
            if (TreeElement* inner = FindListed(folder->GetContent(), label))
                return inner;
    }
    return nullptr;
}

// Where a click on an element lands: a folder's header, an item's label.
IWindow* ClickTarget(TreeElement* element)
{
    if (auto* folder = WindowCast<TreeFolder>(element))
        return folder->GetHeader();
    return element ? element->GetLabelWindow().Get() : nullptr;
}

std::string Caption(Zorbel::Windows::Controls::Div* caption)
{
    auto* text = caption ? WindowCast<Zorbel::Windows::Controls::Text>(caption->ChildAt(0)) : nullptr;
    return text ? Utf8(text->GetText().View()) : "";
}

template <typename T>
Qel::IntrusivePtr<T> AddFootage(Project& project, const char* name, P::IFootage* folder = nullptr)
{
    const Qel::IntrusivePtr<T> footage = Qel::MakeCounted<T>(&project, folder);
    footage->ApplyName(View(Utf16(name)));
    EXPECT_TRUE(project.GetFootages().Insert(footage, kEnd, nullptr));
    return footage;
}

template <typename T>
Qel::IntrusivePtr<T> AddComposite(Project& project, const char* name, P::IComposite* folder = nullptr)
{
    const Qel::IntrusivePtr<T> composite = Qel::MakeCounted<T>(&project, folder);
    composite->ApplyName(View(Utf16(name)));
    EXPECT_TRUE(project.GetComposites().Insert(composite, kEnd, nullptr));
    return composite;
}

template <typename Layer>
Qel::IntrusivePtr<Layer> AddLayerTo(P::IComposite& composite)
{
    const Qel::IntrusivePtr<Layer> layer = Qel::MakeCounted<Layer>(&composite);
    EXPECT_TRUE(composite.GetLayers().Insert(layer, kEnd, nullptr));
    layer->PutNewFrameAt(0, nullptr);
    return layer;
}

struct ChangeNotices {
    std::vector<std::pair<const void*, std::thread::id>> entries;
    void On(ILayer&, const void* sender) { entries.emplace_back(sender, std::this_thread::get_id()); }
};

using ObjectComboTest = TimelineTest;

TEST_F(ObjectComboTest, FootageChooserOffersItsKindInProjectOrder)
{
    TimelineRig rig;
    std::string listed;
    InputScript script(DriverMode::Headless);
    script.Run([&](RootWindow& root) {
        rig.MakeProject();
        Project& project = *rig.project;
        AddFootage<P::_3DFootage>(project, "s1");
        const Qel::IntrusivePtr<FootageSet> folder = AddFootage<FootageSet>(project, "F");
        AddFootage<P::_3DFootage>(project, "s2", folder.Get());
        AddFootage<P::MovieFootage>(project, "m", folder.Get());
        AddFootage<P::SoundFootage>(project, "snd");
        AddFootage<FootageSet>(project, "empty");
        AddFootage<P::_3DFootage>(project, "s3");
        const LayerPtr layer = AddLayerTo<P::_3DLayer>(*rig.composite);
        rig.Attach(root);
        FootageCombo* combo = rig.timeline->GetPropertyList()->FindRow(layer.Get())->GetFootageCombo();
        ASSERT_NE(combo, nullptr);
        EXPECT_EQ(combo->GetLayerKind(), uint32_t(ILayer::k3D));
        script.Frames(1).PointAt(combo->GetDropButton()).Click().Frames(2).Do([&, combo] {
            ASSERT_TRUE(combo->IsOpen());
            listed = Listed(combo->GetPopup()->GetContent());
        });
    });
    EXPECT_EQ(listed, "s1 F[s2] empty[] s3");
}

TEST_F(ObjectComboTest, CompositeChooserNeverOffersWhatWouldContainItself)
{
    TimelineRig rig;
    std::string listed;
    InputScript script(DriverMode::Headless);
    script.Run([&](RootWindow& root) {
        rig.MakeProject();
        Project& project = *rig.project;
        const Qel::IntrusivePtr<Composite> x = AddComposite<Composite>(project, "X");
        const Qel::IntrusivePtr<Composite> y = AddComposite<Composite>(project, "Y");
        const Qel::IntrusivePtr<Composite> z = AddComposite<Composite>(project, "Z");
        const Qel::IntrusivePtr<CompositeSet> g = AddComposite<CompositeSet>(project, "G");
        AddComposite<Composite>(project, "W", g.Get());
        AddLayerTo<CompositeLayer>(*x)->SetBindComposite(y, nullptr);
        AddLayerTo<CompositeLayer>(*y)->SetBindComposite(z, nullptr);
        const Qel::IntrusivePtr<CompositeLayer> inZ = AddLayerTo<CompositeLayer>(*z);
        ASSERT_EQ(x->GetLayers().At(0)->GetBindComposite(), CompositePtr(y));
        project.SetCurrentComposite(z, nullptr);
        rig.composite = z;
        rig.Attach(root);
        CompositeCombo* combo = rig.timeline->GetPropertyList()->FindRow(inZ.Get())->GetCompositeCombo();
        ASSERT_NE(combo, nullptr);
        script.Frames(1).PointAt(combo->GetDropButton()).Click().Frames(2).Do([&, combo] {
            listed = Listed(combo->GetPopup()->GetContent());
        });
    });
    EXPECT_EQ(listed, "Scene G[W]");
}

TEST_F(ObjectComboTest, CompositeChooserShowsUnnamedFoldersAndCompositesAsComposite)
{
    TimelineRig rig;
    std::string listed, caption;
    InputScript script(DriverMode::Headless);
    script.Run([&](RootWindow& root) {
        rig.MakeProject();
        Project& project = *rig.project;
        const Qel::IntrusivePtr<CompositeSet> folder = AddComposite<CompositeSet>(project, "");
        const Qel::IntrusivePtr<Composite> inner = AddComposite<Composite>(project, "", folder.Get());
        ASSERT_EQ(Utf8(folder->GetDisplayName().View()), "(Folder)");
        const Qel::IntrusivePtr<CompositeLayer> layer = AddLayerTo<CompositeLayer>(*rig.composite);
        layer->SetBindComposite(inner, nullptr);
        rig.Attach(root);
        CompositeCombo* combo = rig.timeline->GetPropertyList()->FindRow(layer.Get())->GetCompositeCombo();
        ASSERT_NE(combo, nullptr);
        script.Frames(1).PointAt(combo->GetDropButton()).Click().Frames(2).Do([&, combo] {
            listed = Listed(combo->GetPopup()->GetContent());
            caption = Caption(combo->GetCaption());
        });
    });
    EXPECT_EQ(listed, "(Composite)[(Composite)]");
    EXPECT_EQ(caption, "(Composite)");
}

TEST_F(ObjectComboTest, ChoosingUnbindingAndFollowingTheModel)
{
    TimelineRig rig;
    ChangeNotices notices;
    FootageCombo* combo = nullptr;
    const void* row = nullptr;
    LayerPtr layer;
    Qel::IntrusivePtr<P::_3DFootage> a, b;
    Qel::IntrusivePtr<FootageSet> folder;
    InputScript script(DriverMode::Headless);
    auto open = [&] { script.PointAt([&] { return combo->GetDropButton(); }).Click().Frames(2); };
    auto choose = [&](const std::string& label) {
        script.PointAt([&, label] { return ClickTarget(FindListed(combo->GetPopup()->GetContent(), label)); })
            .Click()
            .Frames(3);
    };
    // A click on the caption opens the list, a second one closes it and leaves the keyboard
    // focus on the box.
    auto focusBox = [&] {
        script.Frames(22).PointAt([&] { return combo->GetCaption(); }).Click().Frames(3).Do([&] {
            EXPECT_TRUE(combo->IsOpen()) << "the press on the caption arrived";
        });
        script.Frames(22).Click().Frames(3).Do([&] {
            EXPECT_FALSE(combo->IsOpen());
            IWindow* focus = combo->GetRoot()->focus;
            EXPECT_TRUE(focus == combo->GetBox() || focus == combo) << "the keys go to the chooser";
        });
    };
    script.Run([&](RootWindow& root) {
        rig.MakeProject();
        Project& project = *rig.project;
        a = AddFootage<P::_3DFootage>(project, "a");
        folder = AddFootage<FootageSet>(project, "F");
        b = AddFootage<P::_3DFootage>(project, "b", folder.Get());
        layer = AddLayerTo<P::_3DLayer>(*rig.composite);
        rig.Attach(root);
        rig.ForgetHistory();
        auto* propertyRow = rig.timeline->GetPropertyList()->FindRow(layer.Get());
        row = propertyRow;
        combo = propertyRow->GetFootageCombo();
        layer->changed.Connect(&notices, &ChangeNotices::On);
        script.Frames(1).Do([&] {
            EXPECT_EQ(Caption(combo->GetCaption()), "") << "an unbound layer shows an empty box";
        });
        // Backspace on an unbound layer does nothing.
        focusBox();
        script.Key(kBackspace).Frames(2).Do([&] { EXPECT_EQ(rig.UndoSteps(), 0u); });
        // Choose "a": one step, sent by the row.
        open();
        choose("a");
        script.Do([&] {
            EXPECT_EQ(layer->GetBindFootage(), FootagePtr(a));
            EXPECT_EQ(Caption(combo->GetCaption()), "a");
            EXPECT_FALSE(combo->IsOpen());
            EXPECT_EQ(rig.UndoSteps(), 1u);
            ASSERT_EQ(notices.entries.size(), 1u);
            EXPECT_EQ(notices.entries[0].first, row);
            EXPECT_EQ(notices.entries[0].second, std::this_thread::get_id());
        });
        // The bound entry again: nothing recorded, the list closes.
        open();
        choose("a");
        script.Do([&] {
            EXPECT_FALSE(combo->IsOpen());
            EXPECT_EQ(rig.UndoSteps(), 1u);
        });
        // A folder only opens and closes.
        open();
        script.Do([&] {
            auto* f = WindowCast<TreeFolder>(FindListed(combo->GetPopup()->GetContent(), "F"));
            ASSERT_NE(f, nullptr);
            EXPECT_FALSE(f->IsExpanded());
        });
        choose("F");
        script.Do([&] {
            auto* f = WindowCast<TreeFolder>(FindListed(combo->GetPopup()->GetContent(), "F"));
            ASSERT_NE(f, nullptr);
            EXPECT_TRUE(f->IsExpanded()) << "the click arrived";
            EXPECT_TRUE(combo->IsOpen());
            EXPECT_EQ(layer->GetBindFootage(), FootagePtr(a));
            EXPECT_EQ(rig.UndoSteps(), 1u);
        });
        choose("b");
        script.Do([&] {
            EXPECT_EQ(layer->GetBindFootage(), FootagePtr(b));
            EXPECT_EQ(rig.UndoSteps(), 2u);
            // Renaming the bound footage shows at once.
            b->SetName(View(Utf16("b2")), nullptr);
            EXPECT_EQ(Caption(combo->GetCaption()), "b2");
        });
        // The row's own change leaves an open list; one made elsewhere closes it.
        open();
        script.Do([&] {
            ASSERT_TRUE(combo->IsOpen());
            layer->SetBindFootage(a, row);
            EXPECT_TRUE(combo->IsOpen());
            layer->SetBindFootage(b, nullptr);
            EXPECT_FALSE(combo->IsOpen());
            EXPECT_EQ(Caption(combo->GetCaption()), "b2");
        });
        // Delete unbinds in one step; a second press does nothing.
        script.Do([&] { rig.ForgetHistory(); });
        focusBox();
        script.Key(kDelete).Frames(2).Do([&] {
            EXPECT_EQ(layer->GetBindFootage(), FootagePtr());
            EXPECT_EQ(Caption(combo->GetCaption()), "");
            EXPECT_EQ(rig.UndoSteps(), 1u);
        });
        script.Key(kDelete).Frames(2).Do([&] { EXPECT_EQ(rig.UndoSteps(), 1u); });
        script.Do([&] { layer->changed.DisconnectObject(&notices); });
    });
}

TEST_F(ObjectComboTest, DropButtonOpensAndCloses)
{
    TimelineRig rig;
    std::vector<bool> open;
    InputScript script(DriverMode::Headless);
    script.Run([&](RootWindow& root) {
        rig.MakeProject();
        AddFootage<P::_3DFootage>(*rig.project, "a");
        const LayerPtr layer = AddLayerTo<P::_3DLayer>(*rig.composite);
        rig.Attach(root);
        FootageCombo* combo = rig.timeline->GetPropertyList()->FindRow(layer.Get())->GetFootageCombo();
        script.Frames(1);
        for (int i = 0; i < 2; ++i)
            script.Frames(22).PointAt(combo->GetDropButton()).Click().Frames(30).Do([&open, combo] {
                open.push_back(combo->IsOpen());
            });
    });
    EXPECT_EQ(open, (std::vector<bool>{true, false}));
}

// What a composite chooser offers hangs on bindings in other composites, which send the chooser
// no event of its own: a binding made elsewhere after one opening is heeded at the next.
TEST_F(ObjectComboTest, CompositeChooserHeedsBindingsMadeSinceItLastOpened)
{
    TimelineRig rig;
    std::vector<std::string> listed;
    InputScript script(DriverMode::Headless);
    script.Run([&](RootWindow& root) {
        rig.MakeProject();
        Project& project = *rig.project;
        const Qel::IntrusivePtr<Composite> x = AddComposite<Composite>(project, "X");
        const Qel::IntrusivePtr<Composite> y = AddComposite<Composite>(project, "Y");
        const Qel::IntrusivePtr<CompositeLayer> inX = AddLayerTo<CompositeLayer>(*x);
        const Qel::IntrusivePtr<CompositeLayer> inY = AddLayerTo<CompositeLayer>(*y);
        project.SetCurrentComposite(y, nullptr);
        rig.composite = y;
        rig.Attach(root);
        CompositeCombo* combo = rig.timeline->GetPropertyList()->FindRow(inY.Get())->GetCompositeCombo();
        ASSERT_NE(combo, nullptr);
        auto look = [&, combo] {
            script.Frames(22).PointAt(combo->GetDropButton()).Click().Frames(30).Do([&, combo] {
                EXPECT_TRUE(combo->IsOpen()) << "the click arrived";
                listed.push_back(Listed(combo->GetPopup()->GetContent()));
            });
            script.Frames(22).PointAt(combo->GetDropButton()).Click().Frames(30).Do([combo] {
                EXPECT_FALSE(combo->IsOpen());
            });
        };
        look();
        // X now shows Y: offering X to a layer of Y would let Y contain itself.
        script.Do([inX, y] { inX->SetBindComposite(y, nullptr); });
        look();
        script.Do([inX] { inX->SetBindComposite(CompositePtr(), nullptr); });
        look();
    });
    EXPECT_EQ(listed, (std::vector<std::string>{"Scene X", "Scene", "Scene X"}));
}

// An open list keeps what it showed; an entry whose object left the project meanwhile (erased,
// or taken away by undo) binds nothing when clicked.
TEST_F(ObjectComboTest, EntryOfAnObjectThatLeftTheProjectBindsNothing)
{
    TimelineRig rig;
    FootageCombo* combo = nullptr;
    LayerPtr layer;
    Qel::IntrusivePtr<P::_3DFootage> a, b;
    InputScript script(DriverMode::Headless);
    script.Run([&](RootWindow& root) {
        rig.MakeProject();
        Project& project = *rig.project;
        a = AddFootage<P::_3DFootage>(project, "a");
        b = AddFootage<P::_3DFootage>(project, "b");
        layer = AddLayerTo<P::_3DLayer>(*rig.composite);
        rig.Attach(root);
        combo = rig.timeline->GetPropertyList()->FindRow(layer.Get())->GetFootageCombo();
        ASSERT_NE(combo, nullptr);
        script.Frames(1).PointAt(combo->GetDropButton()).Click().Frames(2).Do([&] {
            ASSERT_TRUE(combo->IsOpen());
            ASSERT_NE(FindListed(combo->GetPopup()->GetContent(), "b"), nullptr);
            rig.project->GetFootages().Erase(b.Get(), nullptr);
            rig.ForgetHistory();
        });
        script.PointAt([&] { return ClickTarget(FindListed(combo->GetPopup()->GetContent(), "b")); })
            .Click()
            .Frames(3)
            .Do([&] {
                EXPECT_FALSE(combo->IsOpen()) << "the click arrived";
                EXPECT_EQ(layer->GetBindFootage(), FootagePtr());
                EXPECT_EQ(rig.UndoSteps(), 0u);
            });
        // The entries still in the project bind as before.
        script.Frames(22).PointAt(combo->GetDropButton()).Click().Frames(2);
        script.PointAt([&] { return ClickTarget(FindListed(combo->GetPopup()->GetContent(), "a")); })
            .Click()
            .Frames(3)
            .Do([&] {
                EXPECT_EQ(layer->GetBindFootage(), FootagePtr(a));
                EXPECT_EQ(rig.UndoSteps(), 1u);
            });
    });
}

} // namespace
