// sanitize: address
// The composite's layer operations and passes, and the two kinds of composite-tree node.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "projects/model/Composite.h"
#include "projects/model/Project.h"
#include "projects/model/_2DLayer.h"
#include "support/ModelTesting.h"
#include "support/Utf16Text.h"

namespace {

using namespace Ostrel::Projects;
using Qel::IntrusivePtr;
using TestSupport::PressUndo;
using TestSupport::Utf8;

constexpr uint32_t kEnd = 0xFFFFFFFFu;

// A layer that records what the composite asks of it.
class TracingLayer final : public ILayer {
public:
    TracingLayer(IComposite* owner, ILayer* parent, std::string name, std::vector<std::string>* log)
        : ILayer(owner, parent), name_(std::move(name)), log_(log)
    {
    }
    Qel::ConstString<char> GetTypeName() const override { return "TracingLayer"; }
    LayerPtr Clone(IComposite*, ViewLink*, ILayer*) const override { return LayerPtr(); }
    bool HitTest(const Qel::Vector3<double>&, const Qel::Vector3<double>&) override
    {
        log_->push_back("hit " + name_);
        return hits;
    }
    bool Render(const int64_t& t) override
    {
        log_->push_back("render " + name_ + " " + std::to_string(t >> 16));
        return true;
    }
    bool RenderOverlay(const int64_t& t) override
    {
        log_->push_back("overlay " + name_ + " " + std::to_string(t >> 16));
        return true;
    }
    bool hits = false;

private:
    std::string name_;
    std::vector<std::string>* log_;
};

class Composites : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(services.Started());
        project = Qel::MakeCounted<Project>();
        composite = project->GetCurrentComposite();
    }
    IntrusivePtr<TracingLayer> Tracing(const std::string& name, ILayer* parent = nullptr)
    {
        IntrusivePtr<TracingLayer> layer = Qel::MakeCounted<TracingLayer>(composite.Get(), parent, name, &log);
        EXPECT_TRUE(composite->GetLayers().Insert(layer, kEnd, nullptr));
        return layer;
    }
    LayerPtr Add(ILayer* parent = nullptr) { return composite->AddNew2DLayer(parent, nullptr, nullptr); }
    std::vector<ILayer*> Order()
    {
        std::vector<ILayer*> order;
        for (const LayerPtr& layer : composite->GetLayers().Snapshot())
            order.push_back(layer.Get());
        return order;
    }
    CommandHistory& History() { return project->GetCommandHistory(); }

    TestSupport::MainThreadServices services;
    IntrusivePtr<Project> project;
    CompositePtr composite;
    std::vector<std::string> log;
};

TEST_F(Composites, PickLayerCyclesFromTheCurrentLayer)
{
    const Qel::Vector3<double> origin{0, 0, 0}, direction{0, 0, 1};
    const IntrusivePtr<TracingLayer> a = Tracing("a"), b = Tracing("b"), c = Tracing("c");
    composite->PickLayer(origin, direction, false);
    EXPECT_EQ(log, (std::vector<std::string>{"hit a", "hit b", "hit c"})) << "forwards from index 0";
    log.clear();
    composite->PickLayer(origin, direction, true);
    EXPECT_EQ(log, (std::vector<std::string>{"hit c", "hit b", "hit a"})) << "backwards from the last";

    log.clear();
    b->hits = true;
    c->hits = true;
    composite->PickLayer(origin, direction, false);
    EXPECT_EQ(composite->GetCurrentLayer(), b);
    log.clear();
    composite->PickLayer(origin, direction, false);
    EXPECT_EQ(log, (std::vector<std::string>{"hit c"}));
    EXPECT_EQ(composite->GetCurrentLayer(), c);
    log.clear();
    c->hits = false;
    composite->PickLayer(origin, direction, true);
    EXPECT_EQ(log, (std::vector<std::string>{"hit b"})) << "the current layer is not tested again";
    EXPECT_EQ(composite->GetCurrentLayer(), b);

    const CompositePtr single = Qel::MakeCounted<Composite>(project.Get());
    const IntrusivePtr<TracingLayer> only = Qel::MakeCounted<TracingLayer>(single.Get(), nullptr, "only", &log);
    single->GetLayers().Insert(only, kEnd, nullptr);
    single->SetCurrentLayer(only);
    log.clear();
    single->PickLayer(origin, direction, false);
    EXPECT_TRUE(log.empty()) << "one layer that is current: nothing to test";
}

TEST_F(Composites, InsertIndexAndFrameCount)
{
    const LayerPtr parent = Add();
    const LayerPtr other = Add();
    EXPECT_EQ(composite->InsertIndex(parent.Get(), nullptr), kEnd) << "a childless parent appends";
    const LayerPtr child = Add(parent.Get());
    EXPECT_EQ(Order(), (std::vector<ILayer*>{parent.Get(), other.Get(), child.Get()}));
    const LayerPtr second = Add(parent.Get());
    EXPECT_EQ(Order().back(), second.Get());
    const LayerPtr first = composite->AddNew2DLayer(nullptr, other.Get(), nullptr);
    EXPECT_EQ(Order()[1], first.Get()) << "before a given layer";

    EXPECT_EQ(composite->GetFrameCount(), 0);
    parent->PutNewFrameAt(0, nullptr);
    EXPECT_EQ(composite->GetFrameCount(), 1);
    other->PutNewFrameAt(10, nullptr);
    child->PutNewFrameAt(4, nullptr);
    EXPECT_EQ(composite->GetFrameCount(), 11);
}

struct CompositeEvents {
    std::vector<std::string> seen;
    void OnCurrent(IComposite&, const LayerPtr& layer, const void*) { seen.push_back(layer ? "current" : "current null"); }
    void OnRemoved(IComposite&, const LayerPtr&, const void*) { seen.push_back("removed"); }
};

TEST_F(Composites, EraseLayerTreeIsOneStepAndUndoRestoresParents)
{
    const LayerPtr top = Add();
    const LayerPtr keep = Add();
    const LayerPtr child = Add(top.Get());
    const LayerPtr grandchild = Add(child.Get());
    composite->SetCurrentLayer(top);
    CompositeEvents events;
    composite->OnCurrentLayerChanged.Connect(&events, &CompositeEvents::OnCurrent);
    composite->OnLayerRemoved.Connect(&events, &CompositeEvents::OnRemoved);
    History().Clear();

    composite->EraseLayerTree(top.Get(), nullptr);
    EXPECT_EQ(Order(), std::vector<ILayer*>{keep.Get()});
    EXPECT_EQ(History().GetUndoCount(), 1u);
    EXPECT_EQ(events.seen, (std::vector<std::string>{"removed", "removed", "current null", "removed"}))
        << "the current layer's loss is told before its removal";
    EXPECT_EQ(composite->GetCurrentLayer(), nullptr);

    PressUndo(History());
    EXPECT_EQ(Order(), (std::vector<ILayer*>{top.Get(), keep.Get(), child.Get(), grandchild.Get()}));
    EXPECT_EQ(child->GetParent(), top.Get());
    EXPECT_EQ(grandchild->GetParent(), child.Get());
    composite->OnCurrentLayerChanged.DisconnectObject(&events);
    composite->OnLayerRemoved.DisconnectObject(&events);
}

TEST_F(Composites, DuplicateLayerCopiesTheSubtreeInOrder)
{
    const LayerPtr top = Add();
    const LayerPtr a = Add(top.Get());
    const LayerPtr b = Add(top.Get());
    const LayerPtr aa = Add(a.Get());
    a->SetName(u"a");
    b->SetName(u"b");
    History().Clear();

    History().BeginGroup();
    const LayerPtr copy = composite->DuplicateLayer(top.Get(), nullptr, nullptr, nullptr, nullptr);
    History().EndGroup();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(History().GetUndoCount(), 1u) << "the caller's group makes it one step";
    const IComposite::Layers children = composite->CollectChildLayers(copy.Get());
    ASSERT_EQ(children.Count(), 2u);
    EXPECT_EQ(Utf8(children[0]->GetName().View()), "a");
    EXPECT_EQ(Utf8(children[1]->GetName().View()), "b");
    EXPECT_EQ(composite->CollectChildLayers(children[0].Get()).Count(), 1u);
    EXPECT_EQ(composite->GetLayers().GetCount(), 8u);

    // Below itself: the copy's own subtree is not copied again.
    const LayerPtr inside = composite->DuplicateLayer(a.Get(), nullptr, a.Get(), nullptr, nullptr);
    ASSERT_NE(inside, nullptr);
    EXPECT_EQ(inside->GetParent(), a.Get());
    EXPECT_EQ(composite->GetLayers().GetCount(), 10u);

    PressUndo(History()); // the two copies made without a group
    PressUndo(History());
    PressUndo(History());
    EXPECT_EQ(composite->GetLayers().GetCount(), 4u);

    // Below one of its own descendants: the copies join the source's subtree as they go in,
    // and only what was there before is copied.
    History().Clear();
    History().BeginGroup();
    const LayerPtr deep = composite->DuplicateLayer(top.Get(), nullptr, aa.Get(), nullptr, nullptr);
    History().EndGroup();
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(deep->GetParent(), aa.Get());
    EXPECT_EQ(composite->GetLayers().GetCount(), 8u);
    const IComposite::Layers deepChildren = composite->CollectChildLayers(deep.Get());
    ASSERT_EQ(deepChildren.Count(), 2u);
    EXPECT_EQ(Utf8(deepChildren[0]->GetName().View()), "a");
    EXPECT_EQ(Utf8(deepChildren[1]->GetName().View()), "b");
    const IComposite::Layers deepGrandchildren = composite->CollectChildLayers(deepChildren[0].Get());
    ASSERT_EQ(deepGrandchildren.Count(), 1u);
    EXPECT_TRUE(composite->CollectChildLayers(deepGrandchildren[0].Get()).IsEmpty());
    PressUndo(History());
    EXPECT_EQ(composite->GetLayers().GetCount(), 4u);
}

TEST_F(Composites, MoveLayerRefusesWhatWouldBreakTheTree)
{
    const LayerPtr a = Add();
    const LayerPtr b = Add();
    const LayerPtr child = Add(a.Get());
    History().Clear();

    composite->MoveLayer(b.Get(), a.Get(), nullptr, nullptr);
    EXPECT_EQ(Order(), (std::vector<ILayer*>{a.Get(), child.Get(), b.Get()}));
    EXPECT_EQ(b->GetParent(), a.Get());
    EXPECT_EQ(History().GetUndoCount(), 1u);

    const CompositePtr other = Qel::MakeCounted<Composite>(project.Get());
    project->GetComposites().Insert(other, kEnd, nullptr);
    const LayerPtr stranger = other->AddNew2DLayer(nullptr, nullptr, nullptr);
    History().Clear();
    const std::vector<ILayer*> before = Order();
    composite->MoveLayer(stranger.Get(), nullptr, a.Get(), nullptr);
    composite->MoveLayer(a.Get(), child.Get(), nullptr, nullptr);
    composite->MoveLayer(a.Get(), a.Get(), nullptr, nullptr);
    composite->MoveLayer(child.Get(), stranger.Get(), nullptr, nullptr);
    EXPECT_EQ(Order(), before);
    EXPECT_EQ(a->GetParent(), nullptr);
    EXPECT_EQ(child->GetParent(), a.Get());
    EXPECT_EQ(History().GetUndoCount(), 0u);
}

TEST_F(Composites, PassesCallRootLayersLastToFirst)
{
    const IntrusivePtr<TracingLayer> a = Tracing("a");
    Tracing("a1", a.Get());
    Tracing("b");
    composite->SetCurrentFrame(7);
    composite->Render(FramePositionOf(3));
    composite->RenderOverlay(FramePositionOf(3));
    EXPECT_EQ(log, (std::vector<std::string>{"render b 3", "render a 3", "overlay b 3", "overlay a 3"}));

    // While the project renders its view, the composite it shows uses its own current frame.
    log.clear();
    project->RenderView();
    EXPECT_EQ(log, (std::vector<std::string>{"render b 7", "render a 7", "overlay b 7", "overlay a 7"}));
}

TEST_F(Composites, NewCompositeTakesTheProjectsCamera)
{
    ProjectProperty settings = project->GetProperty();
    settings.projectionParam.screenSize = {1280, 720};
    settings.projectionParam.distance = 1545.0;
    project->SetProperty(settings, nullptr);
    const IntrusivePtr<Composite> fresh = Qel::MakeCounted<Composite>(project.Get());
    const CompositeProperty record = fresh->GetProperty();
    EXPECT_EQ(record.projectionParam.screenSize.x, 1280u);
    EXPECT_EQ(record.projectionParam.screenSize.y, 720u);
    EXPECT_EQ(record.projectionParam.distance, 1545.0);
    EXPECT_DOUBLE_EQ(record.projectionParam.znear, 154.5);
    EXPECT_DOUBLE_EQ(record.projectionParam.zfar, 154500.0);
    EXPECT_EQ(record.fps, 30.0);
}

TEST_F(Composites, DisplayNamesAndClones)
{
    const IntrusivePtr<Composite> scene = Qel::MakeCounted<Composite>(project.Get());
    const IntrusivePtr<CompositeSet> folder = Qel::MakeCounted<CompositeSet>(project.Get());
    EXPECT_EQ(Utf8(scene->GetDisplayName().View()), "(Composite)");
    EXPECT_EQ(Utf8(folder->GetDisplayName().View()), "(Folder)");

    project->GetComposites().Insert(scene, kEnd, nullptr);
    scene->SetName(u"Scene");
    CompositeProperty record = scene->GetProperty();
    record.fps = 24.0;
    record.backgroundColor[2] = 1.0;
    scene->SetProperty(record, nullptr);
    const LayerPtr layer = scene->AddNew2DLayer(nullptr, nullptr, nullptr);
    scene->SetCurrentLayer(layer);

    const CompositePtr clone = scene->Clone(project.Get(), nullptr, folder.Get());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(Utf8(clone->GetName().View()), "Scene");
    EXPECT_EQ(Composite::Cast(clone.Get())->GetProperty(), record);
    EXPECT_EQ(clone->GetLayers().GetCount(), 0u);
    EXPECT_EQ(clone->GetCurrentLayer(), nullptr);
    EXPECT_EQ(clone->GetParent(), folder.Get());
    EXPECT_TRUE(folder->Clone(project.Get(), nullptr, nullptr)->IsKindOf(&CompositeSet::kTypeTag));
}

} // namespace
