// The explorer's lists leave the model when they go: after a project load has rebuilt the
// explorer, and when the explorer is destroyed while the project keeps its footages, no event
// list of the project, its composites, its 2D footages or their layers keeps a callback of a
// destroyed list or row, and no footage, layer or composite keeps a pointer to a destroyed row.
// Footages and composites kept alive past that (as the clipboard or a history step keeps them)
// are then changed: under the address sanitizer nothing freed is reached.
// sanitize: address
#include "support/ExplorerListTesting.h"

#include "support/ProjectFiles.h"
#include "support/TempFolder.h"

namespace {

using namespace Ostrel::Projects;
using Qel::IntrusivePtr;
using TestSupport::Utf16;
using TestSupport::View;
using Explorer = Ostrel::Windows::ExplorerWindow;
using ExplorerPtr = Qel::IntrusivePtr<Explorer, Qel::Threading::UnsafePolicy>;

// Whether any listener of list is bound to one of objects.
template <typename List>
bool BoundToAny(const List& list, const std::vector<const void*>& objects)
{
    for (uint32_t i = 0; i < list.Count(); ++i)
        for (const void* object : objects)
            if (list.Holders()[i]->Get() && list.Holders()[i]->Get()->IsBoundTo(object))
                return true;
    return false;
}

// The listener counts of a 2D footage's layer events and of its layers' change events.
std::vector<uint32_t> FootageListeners(_2DFootage& footage)
{
    std::vector<uint32_t> out{footage.layerAddedEvent.Count(), footage.layerErasedEvent.Count(),
                              footage.layerMovedEvent.Count()};
    for (const _2DFootage::LayerPtr& layer : footage.GetLayers().Snapshot())
        out.push_back(layer->PropertyChanged.Count());
    return out;
}

bool ProjectKeepsAny(Project& project, const std::vector<const void*>& lists)
{
    return BoundToAny(project.OnFootageAdded, lists) || BoundToAny(project.OnFootageRemoved, lists) ||
           BoundToAny(project.OnFootageMoved, lists) || BoundToAny(project.OnCompositeAdded, lists) ||
           BoundToAny(project.OnCompositeRemoved, lists) || BoundToAny(project.OnCompositeMoved, lists);
}

// Every change a kept footage, its layers and a kept composite can go through once the lists
// are gone: layer additions, moves, erasures, switches and names, and the footage's name.
void ChangeKeptObjects(_2DFootage& footage, IComposite& composite)
{
    const _2DFootage::LayerPtr added = footage.AddNewLayer(nullptr);
    ASSERT_TRUE(added);
    footage.MoveLayer(added, footage.GetLayers().At(0), nullptr);
    auto record = added->GetProperty();
    record.isEnable = !record.isEnable;
    added->SetProperty(record, nullptr);
    added->SetName(u"renamed layer");
    footage.GetLayers().At(1)->SetName(u"renamed too");
    footage.EraseLayer(footage.GetLayers().At(1), nullptr);
    footage.SetName(u"renamed footage");
    composite.SetName(u"renamed composite");
}

class ExplorerListLifetime : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(services.Started());
        log.Connect(*project);
        TestSupport::FillWithEveryKind(*project);
        kept = IntrusivePtr<_2DFootage>(_2DFootage::CastFrom(TestSupport::AddFootage<_2DFootage>(*project, "kept").Get()));
        ASSERT_TRUE(kept);
        kept->AddLayer();
        keptComposite = project->GetComposites().At(project->GetComposites().GetCount() - 1);
        baseline = FootageListeners(*kept);
    }
    void TearDown() override
    {
        explorer.Reset();
        Zorbel::ClearClipboardData();
    }

    // The explorer for the project, and the addresses its lists and the kept footage's rows
    // had (compared, never followed, once they are gone).
    void BuildExplorer()
    {
        explorer = Qel::MakeCounted<Explorer>(project);
        ASSERT_TRUE(explorer && explorer->footageList && explorer->compositeList);
        gone = {explorer->footageList.Get(), explorer->compositeList.Get()};
        for (const _2DFootage::LayerPtr& layer : kept->GetLayers().Snapshot())
            gone.push_back(layer->GetTreeItem());
        ASSERT_NE(FootageListeners(*kept), baseline) << "the list listens to the footage and its layers";
        ASSERT_TRUE(ProjectKeepsAny(*project, gone));
    }
    void ExpectNothingKept()
    {
        EXPECT_FALSE(ProjectKeepsAny(*project, gone));
        EXPECT_EQ(FootageListeners(*kept), baseline);
        EXPECT_EQ(kept->GetViewLink(), nullptr);
        for (const _2DFootage::LayerPtr& layer : kept->GetLayers().Snapshot())
            EXPECT_EQ(layer->GetTreeItem(), nullptr);
        EXPECT_EQ(keptComposite->GetTreeNode(), nullptr);
        for (const CompositePtr& composite : project->GetComposites().Snapshot())
            EXPECT_FALSE(BoundToAny(composite->OnLayerAdded, gone) || BoundToAny(composite->OnLayerRemoved, gone) ||
                         BoundToAny(composite->OnLayerMoved, gone));
    }

    TestSupport::MainThreadServices services;
    TestSupport::TempFolder folder;
    IntrusivePtr<Project> project = Qel::MakeCounted<Project>();
    TestSupport::OperationLog log;
    IntrusivePtr<_2DFootage> kept;
    CompositePtr keptComposite;
    std::vector<uint32_t> baseline;
    ExplorerPtr explorer;
    std::vector<const void*> gone;
};

TEST_F(ExplorerListLifetime, AfterALoadRebuiltTheExplorerNothingCallsTheOldLists)
{
    BuildExplorer();
    // The footage's row copied: the clipboard keeps the old list and its rows past the load.
    auto* footageList = explorer->footageList.Get();
    footageList->Select(footageList->FindFootageRow(kept.Get()));
    footageList->Copy();
    const std::string file = folder.File("saved.ostprj");
    ASSERT_TRUE(project->SaveFile(View(Utf16(file))));
    project->Open(View(Utf16(file)));
    ASSERT_TRUE(TestSupport::ServeMainQueueUntil([&] { return log.Count("load end") == 1 && !project->IsBusy(); }));
    ASSERT_EQ(log.LastResult(), int(Project::OperationResult::kSucceeded));
    EXPECT_EQ(project->GetFootages().IndexOf(kept.Get()), Project::FootageArray::kEnd);
    // The main window's rebuild: the new lists show what was loaded.
    explorer = Qel::MakeCounted<Explorer>(project);
    Zorbel::ClearClipboardData();
    EXPECT_EQ(TestSupport::Shape(explorer->footageList.Get()),
              "Pictures \xE2\x98\x85[flat] (Footage) (Footage) (Footage) kept[(Layer)+ (Layer)+]");
    EXPECT_EQ(TestSupport::Shape(explorer->compositeList.Get()), "(Composite) (Composite)[scene \"quoted\" & <angled>]");
    ExpectNothingKept();
    ChangeKeptObjects(*kept, *keptComposite);
    EXPECT_EQ(FootageListeners(*kept).size(), 3u + kept->GetLayers().GetCount());
}

TEST_F(ExplorerListLifetime, AnExplorerDestroyedWhileTheFootagesStayLeavesThemAll)
{
    BuildExplorer();
    explorer.Reset();
    ExpectNothingKept();
    ChangeKeptObjects(*kept, *keptComposite);
    EXPECT_EQ(FootageListeners(*kept)[0], baseline[0]);
}

} // namespace
