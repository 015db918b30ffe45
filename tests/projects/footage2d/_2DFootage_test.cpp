// sanitize: thread
// sanitize: address
#include "projects/footage2d/_2DFootage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/XmlReader.h"
#include "base/XmlWriter.h"
#include "projects/footage2d/DrawImage.h"
#include "projects/footage2d/FootageModelExport.h"
#include "projects/footage2d/MaskImage.h"
#include "projects/model/ProjectXmlContext.h"
#include "support/FootageRebuildTesting.h"
#include "support/ModelTesting.h"
#include "support/ThreadTesting.h"
#include "support/Utf16Text.h"

namespace {

using namespace Ostrel::Projects;
using Qel::IntrusivePtr;
using Layer = _2DFootage::Layer;
using LayerPtr = _2DFootage::LayerPtr;
using TestSupport::BackgroundGate;
using TestSupport::Utf16;
using TestSupport::Utf8;
using TestSupport::View;

constexpr uint32_t kEnd = 0xFFFFFFFFu;

// A project holding one 2D footage with named layers, on the calling thread as main thread.
struct FootageTest : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(services.Started());
        project = Qel::MakeCounted<Project>();
        footage = Qel::MakeCounted<_2DFootage>(project.Get());
        ASSERT_TRUE(project->GetFootages().Insert(footage, kEnd, nullptr));
    }
    void AddNamed(std::initializer_list<const char*> names)
    {
        for (const char* name : names) {
            const LayerPtr layer = footage->AddLayer();
            ASSERT_TRUE(layer);
            layer->SetName(View(Utf16(name)));
        }
        History().Clear();
    }
    std::string Order()
    {
        std::string order;
        for (const LayerPtr& layer : footage->GetLayers().Snapshot())
            order += Utf8(layer->GetName().View());
        return order;
    }
    LayerPtr Named(const char* name)
    {
        for (const LayerPtr& layer : footage->GetLayers().Snapshot())
            if (Utf8(layer->GetName().View()) == name)
                return layer;
        return LayerPtr();
    }
    std::string Current()
    {
        const LayerPtr layer = footage->GetCurrentLayer();
        return layer ? Utf8(layer->GetName().View()) : "-";
    }
    CommandHistory& History() { return project->GetCommandHistory(); }

    TestSupport::MainThreadServices services;
    IntrusivePtr<Project> project;
    IntrusivePtr<_2DFootage> footage;
};

std::string Saved(const _2DFootage& footage)
{
    ProjectXmlContext context;
    Qel::XmlWriter writer;
    EXPECT_TRUE(footage.SaveXml(context, writer));
    return std::string(writer.Text().View());
}

IntrusivePtr<_2DFootage> Loaded(const std::string& text, Project* project)
{
    const IntrusivePtr<_2DFootage> footage = Qel::MakeCounted<_2DFootage>(project);
    Qel::XmlReader reader(Qel::ConstString<char>::From(text.c_str()));
    ProjectXmlContext context;
    while (reader.Next())
        if (reader.IsStart()) {
            EXPECT_TRUE(footage->LoadXml(context, reader));
            break;
        }
    return footage;
}

// --- The layer array ---------------------------------------------------------------------------

TEST_F(FootageTest, MovesFollowUndoAndRedo)
{
    struct Case {
        uint32_t to, from;
        const char* moved;
        bool recorded;
    };
    const Case cases[] = {
        {3, 0, "QRPS", true},
        {1, 3, "PSQR", true},
        {kEnd, 1, "PRSQ", true},
        {2, 1, "PQRS", false}, // already before index 2
        {1, 1, "PQRS", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.to) + " <- " + std::to_string(c.from));
        SetUp();
        AddNamed({"P", "Q", "R", "S"});
        EXPECT_TRUE(footage->GetLayers().Move(c.to, c.from, nullptr, nullptr));
        EXPECT_EQ(Order(), c.moved);
        EXPECT_EQ(History().GetUndoCount(), c.recorded ? 1u : 0u);
        if (!c.recorded)
            continue;
        TestSupport::PressUndo(History());
        EXPECT_EQ(Order(), "PQRS");
        TestSupport::PressRedo(History());
        EXPECT_EQ(Order(), c.moved);
    }
}

TEST_F(FootageTest, MoveLayerGoesBeforeItsTargetOrToTheEnd)
{
    AddNamed({"P", "Q", "R", "S"});
    footage->MoveLayer(Named("S"), Named("Q"), nullptr);
    EXPECT_EQ(Order(), "PSQR");
    footage->MoveLayer(Named("P"), LayerPtr(), nullptr);
    EXPECT_EQ(Order(), "SQRP");
    TestSupport::PressUndo(History());
    EXPECT_EQ(Order(), "PSQR");
    // A layer that is not in the array moves nothing and records nothing.
    const uint32_t steps = History().GetUndoCount();
    const LayerPtr stranger = Qel::MakeCounted<Layer>();
    footage->MoveLayer(stranger, Named("P"), nullptr);
    EXPECT_EQ(Order(), "PSQR");
    EXPECT_EQ(History().GetUndoCount(), steps);
}

TEST_F(FootageTest, CopyLayerInsertsACopyBeforeItsTargetAsOneStep)
{
    AddNamed({"P", "Q", "R"});
    const LayerPtr q = Named("Q");
    const LayerPtr copy = footage->CopyLayer(q, nullptr, Named("R"), nullptr);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, q);
    EXPECT_EQ(Order(), "PQQR");
    EXPECT_EQ(footage->GetLayers().At(2), copy);
    EXPECT_EQ(copy->GetOwner(), footage);
    EXPECT_EQ(History().GetUndoCount(), 1u);
    TestSupport::PressUndo(History());
    EXPECT_EQ(Order(), "PQR");
    EXPECT_EQ(copy->GetOwner(), nullptr);
    TestSupport::PressRedo(History());
    EXPECT_EQ(footage->GetLayers().At(2), copy);
    // A target that is not in the array appends.
    ASSERT_TRUE(footage->CopyLayer(Named("P"), nullptr, LayerPtr(), nullptr));
    EXPECT_EQ(Order(), "PQQRP");
    TestSupport::PressUndo(History());
    EXPECT_EQ(Order(), "PQQR");
}

TEST_F(FootageTest, ErasingTheCurrentLayerHandsTheMarkToANeighbour)
{
    struct Case {
        const char* current;
        const char* next;
    };
    for (const Case& c : {Case{"Q", "R"}, Case{"R", "Q"}}) {
        SetUp();
        AddNamed({"P", "Q", "R"});
        footage->SetCurrentLayer(Named(c.current));
        footage->EraseLayer(Named(c.current), nullptr);
        EXPECT_EQ(Current(), c.next);
    }
    SetUp();
    AddNamed({"P"});
    footage->EraseLayer(Named("P"), nullptr);
    EXPECT_EQ(Current(), "-");
    EXPECT_EQ(footage->GetLayers().GetCount(), 0u);
}

TEST_F(FootageTest, UndoingAnEraseBringsTheLayerBackWithItsDataAndEvents)
{
    AddNamed({"P", "Q", "R"});
    const LayerPtr q = Named("Q");
    footage->SetCurrentLayer(LayerPtr());
    std::vector<std::string> added;
    struct Listener {
        std::vector<std::string>* added;
        void OnAdded(_2DFootage&, const LayerPtr& layer, const void*) { added->push_back(Utf8(layer->GetName().View())); }
    } listener{&added};
    footage->layerAddedEvent.Connect(&listener, &Listener::OnAdded);
    footage->EraseLayer(q, nullptr);
    EXPECT_EQ(q->GetOwner(), nullptr);
    TestSupport::PressUndo(History());
    EXPECT_EQ(Order(), "PQR");
    EXPECT_EQ(q->GetOwner(), footage);
    EXPECT_EQ(added, (std::vector<std::string>{"Q"}));
    EXPECT_EQ(Current(), "Q") << "a footage without a current layer takes the one that came back";
    footage->layerAddedEvent.DisconnectObject(&listener);
    TestSupport::PressRedo(History());
    EXPECT_EQ(Order(), "PR");
    EXPECT_EQ(q->GetOwner(), nullptr);
    EXPECT_EQ(Current(), "-") << "the erased current layer leaves none";
}

TEST_F(FootageTest, WhatListenersRecordDuringAnEraseJoinsItsStep)
{
    AddNamed({"P", "Q"});
    struct Listener {
        LayerPtr other;
        void OnErased(_2DFootage&, const LayerPtr&, const void*) { other->SetName(u"renamed"); }
    } listener{Named("P")};
    footage->layerErasedEvent.Connect(&listener, &Listener::OnErased);
    footage->EraseLayer(Named("Q"), nullptr);
    footage->layerErasedEvent.DisconnectObject(&listener);
    EXPECT_EQ(Order(), "renamed");
    EXPECT_EQ(History().GetUndoCount(), 1u);
    TestSupport::PressUndo(History());
    EXPECT_EQ(Order(), "PQ");
}

TEST_F(FootageTest, AddLayerCopiesTheFirstPlaneInTheSameStep)
{
    const LayerPtr first = footage->AddLayer();
    ASSERT_TRUE(first);
    auto plane = first->GetUnProjectionPlane()->GetProperty();
    plane.position = {10, 20, 900};
    plane.anchorPoint = {3, 4};
    first->GetUnProjectionPlane()->ChangeProperty(plane, nullptr, false);
    History().Clear();

    const LayerPtr second = footage->AddLayer();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->GetUnProjectionPlane()->GetProperty(), first->GetUnProjectionPlane()->GetProperty());
    EXPECT_EQ(footage->GetCurrentLayer(), second);
    EXPECT_EQ(History().GetUndoCount(), 1u);
    TestSupport::PressUndo(History());
    EXPECT_EQ(footage->GetLayers().GetCount(), 1u);
    EXPECT_EQ(second->GetOwner(), nullptr);
    TestSupport::PressRedo(History());
    ASSERT_EQ(footage->GetLayers().GetCount(), 2u);
    EXPECT_EQ(footage->GetLayers().At(1), second);
    EXPECT_EQ(second->GetOwner(), footage);
    EXPECT_EQ(second->GetUnProjectionPlane()->GetProperty(), first->GetUnProjectionPlane()->GetProperty());

    const IntrusivePtr<_2DFootage> loose = Qel::MakeCounted<_2DFootage>();
    EXPECT_FALSE(loose->AddLayer()) << "no project, no layer";
}

// Edits made on another thread deliver their handlers on the main thread and wait for them.
TEST_F(FootageTest, EditsFromAnotherThreadRunTheirHandlersOnTheMainThread)
{
    AddNamed({"P", "Q"});
    struct Listener {
        std::atomic<int> calls{0};
        std::atomic<bool> offMain{false};
        std::thread::id main = std::this_thread::get_id();
        void Note() { offMain = offMain || std::this_thread::get_id() != main, ++calls; }
        void OnLayer(_2DFootage&, const LayerPtr&, const void*) { Note(); }
        void OnName(Layer&, const void*) { Note(); }
    } listener;
    footage->layerAddedEvent.Connect(&listener, &Listener::OnLayer);
    footage->layerErasedEvent.Connect(&listener, &Listener::OnLayer);
    footage->layerMovedEvent.Connect(&listener, &Listener::OnLayer);
    Named("P")->NameChanged.Connect(&listener, &Listener::OnName);

    std::atomic<bool> waitedEachTime{true};
    std::atomic<bool> finished{false};
    TestSupport::BoundedThread editor([&] {
        auto expect = [&](int calls) { waitedEachTime = waitedEachTime && listener.calls == calls; };
        const LayerPtr added = footage->AddNewLayer(nullptr);
        expect(1);
        footage->MoveLayer(added, Named("P"), nullptr);
        expect(2);
        Named("P")->SetName(u"P2");
        expect(3);
        footage->EraseLayer(added, nullptr);
        expect(4);
        finished = true;
    });
    EXPECT_TRUE(TestSupport::ServeMainQueueUntil([&] { return finished.load(); }));
    EXPECT_TRUE(editor.Join());
    EXPECT_EQ(listener.calls, 4);
    EXPECT_FALSE(listener.offMain);
    EXPECT_TRUE(waitedEachTime) << "an edit returned before its handler ran";
    footage->layerAddedEvent.DisconnectObject(&listener);
    footage->layerErasedEvent.DisconnectObject(&listener);
    footage->layerMovedEvent.DisconnectObject(&listener);
    Named("P2")->NameChanged.DisconnectObject(&listener);
}

// The current-layer changes that AddLayer and EraseLayer make themselves are announced on the
// main thread too, before the call returns.
TEST_F(FootageTest, CurrentLayerChangesFromAnotherThreadAreAnnouncedOnTheMainThread)
{
    AddNamed({"P", "Q"});
    struct Listener {
        std::thread::id main = std::this_thread::get_id();
        std::atomic<int> calls{0};
        std::atomic<bool> offMain{false};
        std::vector<const void*> senders; // main thread only
        void OnCurrent(_2DFootage&, const LayerPtr&, const void* sender)
        {
            offMain = offMain || std::this_thread::get_id() != main;
            if (std::this_thread::get_id() == main)
                senders.push_back(sender);
            ++calls;
        }
    } listener;
    footage->currentLayerEvent.Connect(&listener, &Listener::OnCurrent);
    std::atomic<int> seenAfterAdd{-1};
    std::atomic<int> seenAfterErase{-1};
    std::atomic<bool> finished{false};
    TestSupport::BoundedThread editor([&] {
        const LayerPtr added = footage->AddLayer(); // made current by the footage itself
        seenAfterAdd = listener.calls.load();
        footage->EraseLayer(added, nullptr); // the current one: a neighbour takes the mark first
        seenAfterErase = listener.calls.load();
        finished = true;
    });
    EXPECT_TRUE(TestSupport::ServeMainQueueUntil([&] { return finished.load(); }));
    EXPECT_TRUE(editor.Join());
    footage->currentLayerEvent.DisconnectObject(&listener);
    EXPECT_FALSE(listener.offMain);
    EXPECT_EQ(seenAfterAdd, 1);
    EXPECT_EQ(seenAfterErase, 2);
    EXPECT_EQ(listener.senders, (std::vector<const void*>{footage.Get(), footage.Get()}));
    EXPECT_EQ(Current(), "Q");
}

// --- The footage -------------------------------------------------------------------------------

TEST_F(FootageTest, TheConstructorMergesTheProjectCamera)
{
    ProjectProperty settings = project->GetProperty();
    settings.projectionParam.fov = 61.0;
    project->SetProperty(settings, nullptr);
    const IntrusivePtr<_2DFootage> made = Qel::MakeCounted<_2DFootage>(project.Get());
    EXPECT_EQ(made->GetProperty().fov, 61.0);
    EXPECT_EQ(Qel::MakeCounted<_2DFootage>()->GetProperty().fov, 45.0) << "no project: the defaults";
}

TEST_F(FootageTest, CloneAppendsCopiesOfEveryLayerAsSteps)
{
    AddNamed({"P", "Q", "R"});
    footage->SetCurrentLayer(Named("R"));
    const IntrusivePtr<IFootage> copy = footage->Clone(project.Get(), nullptr, nullptr);
    _2DFootage* clone = _2DFootage::CastFrom(copy.Get());
    ASSERT_TRUE(clone);
    std::string order;
    for (const LayerPtr& layer : clone->GetLayers().Snapshot()) {
        order += Utf8(layer->GetName().View());
        EXPECT_EQ(layer->GetOwner().Get(), clone);
        EXPECT_EQ(Named(Utf8(layer->GetName().View()).c_str()) == layer, false) << "copies, not the layers";
    }
    EXPECT_EQ(order, "PQR");
    EXPECT_EQ(History().GetUndoCount(), 3u);
    EXPECT_EQ(Utf8(clone->GetCurrentLayer()->GetName().View()), "P");
    EXPECT_FALSE(clone->IsProcessEnabled());
}

TEST_F(FootageTest, FileNameIsTheImageFilesNameWithoutFolderAndExtension)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/p/img/sky.png", "sky"}, {"C:\\img\\sky.png", "sky"}, {"sky.old.png", "sky.old"},
        {"/p/img.d/sky", ""},      {"/p/img/", ""},             {"", ""},
    };
    for (const auto& [file, shown] : cases) {
        SCOPED_TRACE(file);
        footage->GetDrawImage()->StoreFileName(View(Utf16(file)));
        EXPECT_EQ(Utf8(footage->GetFileName().View()), shown);
    }
}

TEST_F(FootageTest, PickNeedsACurrentLayer)
{
    EXPECT_FALSE(footage->Pick({0, 0, 0}, {0, 0, 1}));
    AddNamed({"P"});
    EXPECT_FALSE(footage->Pick({0, 0, 0}, {0, 0, 1})) << "nothing built yet";
}

TEST_F(FootageTest, CameraRecordForUse)
{
    _2DFootageProperty::UnProjectionParam stored = footage->GetProperty();
    stored.fov = 30.0;
    stored.isEnableFov = true;
    stored.screenSize = {800, 600};
    footage->SetProperty(stored, nullptr, true);
    ProjectProperty settings = project->GetProperty();
    settings.projectionParam.fov = 70.0;
    settings.projectionParam.distance = 1234.0;
    project->SetProperty(settings, nullptr);

    // With a project: the project's camera under what the footage does not lock, its own fov
    // over it, the picture's size (none here), no locks left.
    const auto used = footage->GetUnProjectionParam();
    EXPECT_EQ(used.fov, 30.0);
    EXPECT_FALSE(used.isEnableFov);
    EXPECT_EQ(used.screenSize, settings.projectionParam.screenSize) << "its own screen size is not locked";
    EXPECT_EQ(used.imageSize.x, 0.0);
    // Without one: the stored record as it is, locks included (loaded before it joins a project).
    const IntrusivePtr<_2DFootage> loose = Loaded(
        "<2DFootage><2DFootageProperty><UnProjectionParam fov=\"30.0\" isEnableFov=\"true\" />"
        "</2DFootageProperty></2DFootage>", nullptr);
    EXPECT_EQ(loose->GetProperty().fov, 30.0);
    EXPECT_TRUE(loose->GetUnProjectionParam().isEnableFov);
    EXPECT_EQ(loose->GetUnProjectionParam(), loose->GetProperty());
}

// --- Project file ------------------------------------------------------------------------------

TEST_F(FootageTest, SavesInOrderEscapedAndReadsBackTheSame)
{
    footage->SetName(u"Sky & \"sea\" <1>");
    AddNamed({"Near & far", "B"});
    Named("B")->SetProperty(_2DFootageProperty::LayerProperty{false, kDepthTypePrim}, nullptr);
    const std::string first = Saved(*footage);
    EXPECT_NE(first.find("name=\"Sky &amp; &quot;sea&quot; &lt;1&gt;\""), std::string::npos) << first;
    EXPECT_NE(first.find("name=\"Near &amp; far\""), std::string::npos) << first;
    const char* order[] = {"<2DFootage ", "<2DFootageProperty", "<UnProjectionParam", "<DrawImage", "<Layers",
                           "<Layer ",     "<LayerProperty",     "<MaskImage",         "<UnProjectionPlane",
                           "<DepthMap",   "<DepthPrim",         "<Layer "};
    size_t at = 0;
    for (const char* element : order) {
        const size_t found = first.find(element, at);
        EXPECT_NE(found, std::string::npos) << element << " after " << at << " in " << first;
        if (found != std::string::npos)
            at = found + 1;
    }

    const IntrusivePtr<_2DFootage> again = Loaded(first, project.Get());
    EXPECT_EQ(Utf8(again->GetName().View()), "Sky & \"sea\" <1>");
    ASSERT_EQ(again->GetLayers().GetCount(), 2u);
    EXPECT_EQ(Utf8(again->GetLayers().At(0)->GetName().View()), "Near & far");
    EXPECT_EQ(again->GetLayers().At(1)->GetProperty(), (_2DFootageProperty::LayerProperty{false, kDepthTypePrim}));
    EXPECT_EQ(again->GetLayers().At(0)->GetOwner(), again);
    EXPECT_EQ(Saved(*again), first);
}

TEST_F(FootageTest, LoadingToleratesWhatItDoesNotKnow)
{
    const std::string text =
        "<2DFootage name=\"F\" odd=\"1\" identifier=\"0000000000000001\">"
        "<Unknown><Layer name=\"not mine\" /></Unknown>"
        "<2DFootageProperty />"
        "<Layers />"
        "<Layers><Other a=\"b\"><Layer /></Other>"
        "<Layer name=\"bare\" extra=\"x\"><Strange /></Layer>"
        "<Layer name=\"second\"><LayerProperty isEnable=\"false\" depthType=\"Prim\" /></Layer>"
        "</Layers><Trailer /></2DFootage>";
    History().Clear();
    const IntrusivePtr<_2DFootage> loaded = Loaded(text, project.Get());
    EXPECT_EQ(Utf8(loaded->GetName().View()), "F");
    EXPECT_EQ(loaded->GetProperty().fov, 45.0) << "a property without children keeps the defaults";
    ASSERT_EQ(loaded->GetLayers().GetCount(), 2u);
    EXPECT_EQ(Utf8(loaded->GetLayers().At(0)->GetName().View()), "bare");
    EXPECT_EQ(loaded->GetLayers().At(0)->GetProperty(), (_2DFootageProperty::LayerProperty{true, kDepthTypeMap}));
    EXPECT_FALSE(loaded->GetLayers().At(1)->GetProperty().isEnable);
    EXPECT_EQ(History().GetUndoCount(), 0u) << "loading records nothing";
    EXPECT_FALSE(loaded->GetLayers().At(0)->IsDirty()) << "loading does not invalidate";
}

// A reopened project can be painted at once: the first enabled layer is current after loading.
TEST_F(FootageTest, LoadingMakesTheFirstEnabledLayerCurrent)
{
    const struct {
        const char* layers;
        int current; // index, -1 for none
    } cases[] = {
        {"<Layer name=\"a\" /><Layer name=\"b\" />", 0},
        {"<Layer name=\"a\"><LayerProperty isEnable=\"false\" /></Layer><Layer name=\"b\" />", 1},
        {"<Layer name=\"a\"><LayerProperty isEnable=\"false\" /></Layer>", -1},
        {"", -1},
    };
    for (const auto& c : cases) {
        const std::string text = std::string("<2DFootage name=\"F\"><Layers>") + c.layers + "</Layers></2DFootage>";
        const IntrusivePtr<_2DFootage> loaded = Loaded(text, project.Get());
        const LayerPtr current = loaded->GetCurrentLayer();
        if (c.current < 0)
            EXPECT_FALSE(current) << c.layers;
        else
            EXPECT_EQ(current, loaded->GetLayers().At(uint32_t(c.current))) << c.layers;
    }
}

// --- Model export ------------------------------------------------------------------------------

struct ExportCall {
    std::atomic<int> calls{0};
    Detail::OwnerLink* link = nullptr;
    _2DFootage* linkedFootage = nullptr;
    Project::ModelExporter* exporter = nullptr;
    double distance = 0.0;
    double opacity = 0.0;
    std::thread::id thread;
};
ExportCall* exportCall = nullptr;

void RecordExport(const IntrusivePtr<Detail::OwnerLink>& link, Project::ModelExporter* exporter, const double* distance,
                  const double* opacity)
{
    exportCall->link = link.Get();
    exportCall->linkedFootage = link->GetOwner().Get();
    exportCall->exporter = exporter;
    exportCall->distance = distance ? *distance : -1.0;
    exportCall->opacity = opacity ? *opacity : -1.0;
    exportCall->thread = std::this_thread::get_id();
    ++exportCall->calls;
}

TEST_F(FootageTest, TheExportSlotHandsEverythingToTheEntryOnTheBackgroundThread)
{
    ExportCall call;
    exportCall = &call;
    const Detail::FootageModelExportEntry previous = Detail::SetFootageModelExportEntry(&RecordExport);
    std::atomic<bool> done{false};
    const double distance = 2318.0;
    const double opacity = 0.25;
    Qel::GetBackgroundQueue()->PostCallback(TestSupport::Call{[&] {
        footage->ExportModel(&distance, &opacity);
        Qel::MakeCounted<_2DFootage>()->ExportModel(&distance, &opacity); // no project: nothing
        done = true;
    }});
    EXPECT_TRUE(TestSupport::Eventually([&] { return done.load(); }));
    Detail::SetFootageModelExportEntry(previous);
    exportCall = nullptr;
    EXPECT_EQ(call.calls, 1);
    EXPECT_EQ(call.link, footage->GetExportLink().Get());
    EXPECT_EQ(call.linkedFootage, footage.Get());
    EXPECT_EQ(call.exporter, project->GetModelExporter());
    EXPECT_EQ(call.distance, 2318.0);
    EXPECT_EQ(call.opacity, 0.25);
    EXPECT_NE(call.thread, std::this_thread::get_id());
}

// --- Lifetime ----------------------------------------------------------------------------------

// Under LeakSanitizer: a project with footages, layers and history steps that keep erased
// layers goes away whole.
TEST_F(FootageTest, DestroyingTheProjectLeavesNothingBehind)
{
    AddNamed({"P", "Q", "R"});
    footage->EraseLayer(Named("Q"), nullptr);
    Named("P")->SetName(u"P2");
    const IntrusivePtr<IFootage> copy = footage->Clone(project.Get(), nullptr, nullptr);
    ASSERT_TRUE(project->GetFootages().Insert(copy, kEnd, nullptr));
    _2DFootage::CastFrom(copy.Get())->EraseLayer(_2DFootage::CastFrom(copy.Get())->GetLayers().At(0), nullptr);
    const LayerPtr survivor = Named("R");
    footage.Reset();
    project.Reset();
    EXPECT_EQ(survivor->GetOwner(), nullptr) << "the footage went with the project";
}

// Under AddressSanitizer: the queued pass keeps the erased footage alive until it has run.
TEST_F(FootageTest, AnErasedFootageLivesUntilItsQueuedPassRan)
{
    AddNamed({"P"});
    const LayerPtr layer = Named("P");
    BackgroundGate gate;
    footage->Draw(false); // the first draw queues the full pass
    project->EraseFootage(footage.Get(), nullptr);
    History().Clear();
    footage.Reset();
    EXPECT_NE(layer->GetOwner(), nullptr) << "the queued pass holds the footage";
    gate.Release();
    // The pass waits for the image event on this (the main) thread.
    EXPECT_TRUE(TestSupport::ServeMainQueueUntil([&] { return layer->GetOwner() == nullptr; }));
}

} // namespace
