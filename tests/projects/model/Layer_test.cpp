// sanitize: address
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "base/XmlReader.h"
#include "base/XmlWriter.h"
#include "projects/model/Composite.h"
#include "projects/model/FootageKinds.h"
#include "projects/model/Project.h"
#include "projects/model/ProjectXmlContext.h"
#include "projects/footage2d/DrawImage.h"
#include "projects/footage2d/_2DFootage.h"
#include "projects/model/_2DLayer.h"
#include "support/RecordingFootage.h"
#include "support/ModelTesting.h"
#include "support/Utf16Text.h"

namespace {

using namespace Ostrel::Projects;
using Qel::IntrusivePtr;
using TestSupport::NoticeLog;
using TestSupport::PressRedo;
using TestSupport::PressUndo;
using TestSupport::Utf16;
using TestSupport::Utf8;
using TestSupport::View;

constexpr uint32_t kEnd = 0xFFFFFFFFu;

class Layers : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(services.Started());
        project = Qel::MakeCounted<Project>();
        composite = project->GetCurrentComposite();
    }
    IntrusivePtr<_2DLayer> AddLayer(const CompositePtr& owner, ILayer* parent = nullptr)
    {
        IntrusivePtr<_2DLayer> layer = Qel::MakeCounted<_2DLayer>(owner.Get(), parent);
        EXPECT_TRUE(owner->GetLayers().Insert(layer, kEnd, nullptr));
        return layer;
    }
    IntrusivePtr<_2DFootage> AddFootage(const IntrusivePtr<Project>& owner, const std::string& file)
    {
        IntrusivePtr<_2DFootage> footage = Qel::MakeCounted<_2DFootage>(owner.Get());
        EXPECT_TRUE(owner->GetFootages().Insert(footage, kEnd, nullptr));
        footage->GetDrawImage()->StoreFileName(View(Utf16(file)));
        return footage;
    }
    CommandHistory& HistoryOf() { return project->GetCommandHistory(); }

    TestSupport::MainThreadServices services;
    IntrusivePtr<Project> project;
    CompositePtr composite;
};

// Layer notices as the windows see them: the layer's own list and the project's.
struct LayerEvents {
    NoticeLog changed;
    NoticeLog projectChanged;
    void OnProjectLayerChanged(Project&, const LayerPtr& layer, const void* sender)
    {
        projectChanged.entries.push_back({std::this_thread::get_id(), sender, layer.Get(), {}});
    }
};

TEST_F(Layers, DisplayNames)
{
    const IntrusivePtr<_2DLayer> layer = AddLayer(composite);
    EXPECT_EQ(Utf8(layer->GetDisplayName().View()), "(Layer)");
    layer->SetBindFootage(AddFootage(project, "img/a.png"), nullptr);
    EXPECT_EQ(Utf8(layer->GetDisplayName().View()), "(a)") << "the footage shows its file name without folder and extension";
    layer->SetName(View(Utf16("Sky")));
    EXPECT_EQ(Utf8(layer->GetDisplayName().View()), "Sky");
}

TEST_F(Layers, BindingIsOneStepAnnouncedWithTheSender)
{
    const IntrusivePtr<_2DLayer> layer = AddLayer(composite);
    const IntrusivePtr<_2DFootage> footage = AddFootage(project, "a.png");
    LayerEvents events;
    layer->changed.Connect(&events.changed, &NoticeLog::OnChanged<ILayer>);
    project->OnLayerChanged.Connect(&events, &LayerEvents::OnProjectLayerChanged);
    HistoryOf().Clear();

    const int sender = 0;
    layer->SetBindFootage(footage, &sender);
    EXPECT_EQ(layer->GetBindFootage(), footage);
    EXPECT_EQ(HistoryOf().GetUndoCount(), 1u);
    EXPECT_TRUE(HistoryOf().IsModified());
    PressUndo(HistoryOf());
    EXPECT_EQ(layer->GetBindFootage(), nullptr);
    PressRedo(HistoryOf());
    EXPECT_EQ(layer->GetBindFootage(), footage);

    const std::vector<const void*> senders = {&sender, nullptr, nullptr};
    for (NoticeLog* log : {&events.changed, &events.projectChanged}) {
        ASSERT_EQ(log->entries.size(), senders.size());
        for (size_t i = 0; i < senders.size(); ++i) {
            EXPECT_EQ(log->entries[i].sender, senders[i]) << i;
            EXPECT_EQ(log->entries[i].thread, std::this_thread::get_id());
            EXPECT_EQ(log->entries[i].object, layer.Get());
        }
    }
    project->OnLayerChanged.DisconnectObject(&events);
}

TEST_F(Layers, ErasingAFootageUnbindsItsLayersInEveryCompositeAsOneStep)
{
    const CompositePtr second = Qel::MakeCounted<Composite>(project.Get());
    ASSERT_TRUE(project->GetComposites().Insert(second, kEnd, nullptr));
    const IntrusivePtr<_2DFootage> footage = AddFootage(project, "a.png");
    const IntrusivePtr<_2DFootage> other = AddFootage(project, "b.png");
    const IntrusivePtr<_2DLayer> a = AddLayer(composite);
    const IntrusivePtr<_2DLayer> b = AddLayer(second);
    const IntrusivePtr<_2DLayer> c = AddLayer(second);
    a->SetBindFootage(footage, nullptr);
    b->SetBindFootage(footage, nullptr);
    c->SetBindFootage(other, nullptr);
    HistoryOf().Clear();

    project->GetFootages().Erase(footage.Get(), nullptr);
    EXPECT_EQ(a->GetBindFootage(), nullptr);
    EXPECT_EQ(b->GetBindFootage(), nullptr);
    EXPECT_EQ(c->GetBindFootage(), other) << "a layer showing another footage keeps it";
    EXPECT_EQ(HistoryOf().GetUndoCount(), 1u);

    PressUndo(HistoryOf());
    EXPECT_EQ(project->GetFootages().IndexOf(footage.Get()), 0u);
    EXPECT_EQ(a->GetBindFootage(), footage);
    EXPECT_EQ(b->GetBindFootage(), footage);
    PressRedo(HistoryOf());
    EXPECT_EQ(a->GetBindFootage(), nullptr);
    EXPECT_EQ(b->GetBindFootage(), nullptr);
}

TEST_F(Layers, WithoutAProjectTheBindingStaysButTheNoticeRuns)
{
    const IntrusivePtr<_2DLayer> loose = Qel::MakeCounted<_2DLayer>();
    NoticeLog log;
    loose->changed.Connect(&log, &NoticeLog::OnChanged<ILayer>);
    loose->SetBindFootage(AddFootage(project, "a.png"), &log);
    EXPECT_EQ(loose->GetBindFootage(), nullptr);
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].sender, &log);
}

TEST_F(Layers, RenderCachePreparesOncePerTime)
{
    const IntrusivePtr<_2DLayer> layer = AddLayer(composite);
    const int64_t t5 = FramePositionOf(5);
    // No key: the preparation fails and nothing is cached.
    EXPECT_FALSE(layer->Render(t5));
    EXPECT_EQ(layer->GetRenderFrame(), nullptr);
    layer->PutNewFrameAt(0, nullptr);
    layer->PutNewFrameAt(10, nullptr);
    ASSERT_TRUE(layer->Render(t5));
    const FramePtr prepared = layer->GetRenderFrame();
    ASSERT_NE(prepared, nullptr);
    EXPECT_TRUE(layer->Render(t5));
    EXPECT_EQ(layer->GetRenderFrame(), prepared) << "the same time prepares once";
    EXPECT_TRUE(layer->Render(FramePositionOf(6)));
    EXPECT_NE(layer->GetRenderFrame(), prepared) << "another time prepares again";
    const FramePtr at6 = layer->GetRenderFrame();
    layer->InvalidateRenderCache();
    EXPECT_TRUE(layer->Render(FramePositionOf(6)));
    EXPECT_NE(layer->GetRenderFrame(), at6) << "an invalidation prepares again";

    // The export cache runs on its own.
    EXPECT_TRUE(layer->Export(ModelExportParams(), t5));
    const FramePtr exported = layer->GetExportFrame();
    EXPECT_TRUE(layer->Export(ModelExportParams(), t5));
    EXPECT_EQ(layer->GetExportFrame(), exported);
    EXPECT_FALSE(layer->Export(ModelExportParams(), FramePositionOf(11)));
    EXPECT_EQ(layer->GetExportFrame(), exported) << "a failed preparation keeps the last frame";
    EXPECT_TRUE(layer->Export(ModelExportParams(), t5));
    EXPECT_NE(layer->GetExportFrame(), exported) << "the failed preparation left the cache empty";
}

TEST_F(Layers, OpacityKeysDriveWhatTheFootageDraws)
{
    const IntrusivePtr<_2DLayer> layer = AddLayer(composite);
    const auto footage = Qel::MakeCounted<TestSupport::RecordingFootage>(project.Get());
    ASSERT_TRUE(project->GetFootages().Insert(footage, kEnd, nullptr));
    layer->SetBindFootage(footage, nullptr);
    composite->SetCurrentLayer(layer);
    for (const auto& [n, opacity] : {std::pair{0, 0.0}, std::pair{10, 1.0}}) {
        const IntrusivePtr<_2DFrame> key = Qel::MakeCounted<_2DFrame>(FramePositionOf(n));
        _2DFrameProperty record;
        record.transformParam.isEnable[kChannelOpacity] = true;
        record.transformParam.opacity = opacity;
        key->SetRecord(record);
        layer->PutFrame(key, nullptr);
    }
    EXPECT_TRUE(layer->Render(FramePositionOf(5)));
    EXPECT_DOUBLE_EQ(layer->GetRenderFrame()->GetTransformParam()->opacity, 0.5);
    EXPECT_EQ(footage->draws, 1);
    EXPECT_TRUE(footage->lastDrawWasCurrentLayer);
    EXPECT_FALSE(layer->Render(FramePositionOf(11)));
    EXPECT_EQ(footage->draws, 1) << "nothing is drawn after the run";

    ModelExportParams params;
    params.cameraDistance = 2318.0;
    EXPECT_TRUE(layer->Export(params, FramePositionOf(5)));
    EXPECT_EQ(footage->exports, 1);
    EXPECT_DOUBLE_EQ(footage->lastDistance, 2318.0) << "both values reach the footage";
    EXPECT_DOUBLE_EQ(footage->lastOpacity, 0.5);

    layer->SetVisible(false, nullptr);
    EXPECT_FALSE(layer->Render(FramePositionOf(5)));
    EXPECT_EQ(footage->draws, 1) << "a hidden layer draws nothing";
    EXPECT_TRUE(layer->RenderOverlay(FramePositionOf(5)));
    EXPECT_EQ(footage->overlays, 1) << "the overlay ignores visibility";
    EXPECT_TRUE(layer->Export(params, FramePositionOf(6)));
    EXPECT_EQ(footage->exports, 1) << "a hidden layer exports nothing";
}

TEST_F(Layers, VisibilityIsAStepAndTheTransformDetailIsStoredQuietly)
{
    const IntrusivePtr<_2DLayer> layer = AddLayer(composite);
    EXPECT_TRUE(layer->IsVisible());
    EXPECT_EQ(layer->GetTransformDetail(), (TransformDetail{false, true}));
    NoticeLog property;
    NoticeLog changed;
    layer->PropertyChanged.Connect(&property, &NoticeLog::OnChanged<_2DLayer>);
    layer->changed.Connect(&changed, &NoticeLog::OnChanged<ILayer>);
    HistoryOf().Clear();

    layer->SetTransformDetail({true, false});
    EXPECT_EQ(layer->GetTransformDetail(), (TransformDetail{true, false}));
    EXPECT_EQ(HistoryOf().GetUndoCount(), 0u);
    EXPECT_TRUE(property.entries.empty());
    EXPECT_TRUE(changed.entries.empty());

    const int sender = 0;
    layer->SetVisible(false, &sender);
    EXPECT_FALSE(layer->IsVisible());
    EXPECT_EQ(HistoryOf().GetUndoCount(), 1u);
    PressUndo(HistoryOf());
    EXPECT_TRUE(layer->IsVisible());
    ASSERT_EQ(property.entries.size(), 2u);
    EXPECT_EQ(property.entries[0].sender, &sender);
    EXPECT_EQ(property.entries[1].sender, nullptr);
    EXPECT_EQ(property.entries[1].thread, std::this_thread::get_id());
    EXPECT_EQ(changed.entries.size(), 2u);

    layer->ApplyTransformDetail({false, false}, &sender);
    EXPECT_EQ(layer->GetTransformDetail(), (TransformDetail{false, false}));
    EXPECT_EQ(HistoryOf().GetUndoCount(), 0u) << "announced, not recorded";
    EXPECT_EQ(property.entries.back().sender, &sender);
}

TEST_F(Layers, CopiesKeepTheFootageOnlyInTheSameProjectAndOwnTheirKeys)
{
    const IntrusivePtr<_2DLayer> source = AddLayer(composite);
    source->SetBindFootage(AddFootage(project, "a.png"), nullptr);
    source->SetName(View(Utf16("Tree")));
    source->PutNewFrameAt(3, nullptr);
    source->PutNewFrameAt(7, nullptr);

    const LayerPtr same = source->Clone(composite.Get(), nullptr, nullptr);
    EXPECT_EQ(same->GetBindFootage(), source->GetBindFootage());
    EXPECT_EQ(Utf8(same->GetName().View()), "Tree");
    ASSERT_TRUE(composite->GetLayers().Insert(same, kEnd, nullptr));
    same->InsertEmptyFrames(ILayer::FrameNumbers(), nullptr);
    ILayer::FrameNumbers at0;
    at0.PushBack(0);
    same->InsertEmptyFrames(at0, nullptr);
    EXPECT_EQ(same->FindFrame(4) != nullptr, true);
    EXPECT_NE(source->FindFrame(3), nullptr) << "the source's keys stay where they were";
    EXPECT_NE(source->FindFrame(7), nullptr);

    const IntrusivePtr<Project> otherProject = Qel::MakeCounted<Project>();
    const LayerPtr other = source->Clone(otherProject->GetCurrentComposite().Get(), nullptr, nullptr);
    EXPECT_EQ(other->GetBindFootage(), nullptr);
    EXPECT_EQ(other->GetFrames().Count(), 2u);
}

// --- The project file ---

std::string SaveLayers(const IntrusivePtr<Project>& project, const std::vector<LayerPtr>& layers)
{
    ProjectXmlContext context;
    Qel::XmlWriter writer;
    EXPECT_TRUE(writer.BeginElement("Project"));
    EXPECT_TRUE(project->WriteFootagesXml(context, writer));
    EXPECT_TRUE(writer.BeginElement("Layers"));
    for (const LayerPtr& layer : layers)
        EXPECT_TRUE(layer->SaveXml(context, writer));
    EXPECT_TRUE(writer.EndElement());
    EXPECT_TRUE(writer.EndElement());
    return std::string(writer.Text().AsConstString().View());
}

// Reads a document written like SaveLayers into project: its footages, then its 2D layers into
// the current composite (other layer elements skipped), then the re-link pass.
std::vector<LayerPtr> LoadLayers(const IntrusivePtr<Project>& project, const std::string& xml)
{
    std::vector<LayerPtr> layers;
    ProjectXmlContext context;
    Qel::XmlReader reader(Qel::ConstString<char>::From(xml));
    const CompositePtr composite = project->GetCurrentComposite();
    while (reader.Next()) {
        if (!reader.IsStart())
            continue;
        if (reader.Name().Equals("Footages")) {
            EXPECT_TRUE(project->ReadFootagesXml(context, reader));
        } else if (reader.Name().Equals("2DLayer")) {
            const IntrusivePtr<_2DLayer> layer = Qel::MakeCounted<_2DLayer>(composite.Get());
            composite->GetLayers().Add(layer);
            EXPECT_TRUE(layer->LoadXml(context, reader));
            layers.push_back(layer);
        }
    }
    project->ResolveFootageIdentifiers();
    for (const LayerPtr& layer : layers)
        layer->ResolveIdentifiers();
    return layers;
}

TEST_F(Layers, SaveAndLoadKeepEverything)
{
    const IntrusivePtr<_2DFootage> footage = AddFootage(project, "img/a.png");
    const IntrusivePtr<_2DLayer> parent = AddLayer(composite);
    const IntrusivePtr<_2DLayer> layer = AddLayer(composite, parent.Get());
    layer->SetBindFootage(footage, nullptr);
    const std::string name = "a \"b\" <c> & d \xE3\x81\x82 \xC3\xA9";
    layer->SetName(View(Utf16(name)));
    _2DLayerProperty record;
    record.isVisible = false;
    record.transformDetail = {true, false};
    layer->SetProperty(record, nullptr);
    const IntrusivePtr<_2DFrame> key = Qel::MakeCounted<_2DFrame>(FramePositionOf(-4));
    _2DFrameProperty frameRecord;
    frameRecord.transformParam.isEnable[kChannelPosition] = true;
    frameRecord.transformParam.position = {1.5, -2.0, 3.25};
    frameRecord.transformParam.transformInterp[kChannelScale] = kTransformInterpNone;
    frameRecord.transformParam.opacity = 0.25;
    key->SetRecord(frameRecord);
    layer->PutFrame(key, nullptr);
    layer->PutNewFrameAt(12, nullptr);

    const std::string xml = SaveLayers(project, {parent, layer});
    EXPECT_NE(xml.find("&quot;b&quot; &lt;c&gt; &amp; d"), std::string::npos) << xml;

    const IntrusivePtr<Project> loaded = Qel::MakeCounted<Project>();
    const std::vector<LayerPtr> layers = LoadLayers(loaded, xml);
    ASSERT_EQ(layers.size(), 2u);
    _2DLayer* copy = _2DLayer::Cast(layers[1].Get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Utf8(copy->GetName().View()), name);
    EXPECT_EQ(copy->GetProperty(), record);
    EXPECT_EQ(copy->GetParent(), layers[0].Get());
    EXPECT_EQ(layers[0]->GetParent(), nullptr);
    ASSERT_EQ(loaded->GetFootages().GetCount(), 1u);
    EXPECT_EQ(copy->GetBindFootage(), loaded->GetFootages().At(0));
    const FrameArray keys = copy->GetFrames();
    ASSERT_EQ(keys.Count(), 2u);
    EXPECT_EQ(keys[0]->GetFrameNo(), -4);
    EXPECT_EQ(*keys[0]->GetTransformParam(), frameRecord.transformParam);
    EXPECT_EQ(keys[1]->GetFrameNo(), 12);
    EXPECT_EQ(*keys[1]->GetTransformParam(), TransformParam());
}

struct CraftedCase {
    const char* name;
    const char* layers;
    bool bound;
    std::vector<int32_t> keys; // of the first layer
};

TEST_F(Layers, CraftedFilesLoadWhatTheyCan)
{
    const char* footages =
        "<Project><Footages><3DFootage name=\"m\" identifier=\"F3\" parentFootageIdentifier=\"0\"/>"
        "<2DFootage name=\"f\" identifier=\"F2\" parentFootageIdentifier=\"0\"/></Footages>";
    const std::vector<CraftedCase> cases = {
        {"a footage of another kind",
         "<2DLayer name=\"x\" identifier=\"A\" bindFootageIdentifier=\"F3\"/>", false, {}},
        {"no record and an unknown child",
         "<2DLayer identifier=\"A\" bindFootageIdentifier=\"F2\"><Strange a=\"1\"><Deep/></Strange>"
         "<Frames><2DFrame frameNo=\"3\"/></Frames></2DLayer>",
         true,
         {3}},
        {"its own parent", "<2DLayer identifier=\"A\" parentLayerIdentifier=\"A\"/>", false, {}},
        {"two layers naming each other",
         "<2DLayer identifier=\"A\" parentLayerIdentifier=\"B\"/><2DLayer identifier=\"B\" parentLayerIdentifier=\"A\"/>",
         false,
         {}},
    };
    for (const CraftedCase& c : cases) {
        SCOPED_TRACE(c.name);
        const IntrusivePtr<Project> loaded = Qel::MakeCounted<Project>();
        const std::vector<LayerPtr> layers =
            LoadLayers(loaded, std::string(footages) + "<Layers>" + c.layers + "</Layers></Project>");
        ASSERT_FALSE(layers.empty());
        const _2DLayer* first = _2DLayer::Cast(layers[0].Get());
        EXPECT_EQ(first->GetBindFootage() != nullptr, c.bound);
        EXPECT_EQ(first->GetProperty(), _2DLayerProperty()) << "the defaults";
        std::vector<int32_t> keys;
        for (const FramePtr& key : first->GetFrames())
            keys.push_back(key->GetFrameNo());
        EXPECT_EQ(keys, c.keys) << "the rest of the element loads";
        for (const LayerPtr& layer : layers) {
            // No layer is its own ancestor.
            const ILayer* node = layer->GetParent();
            for (size_t steps = 0; node && steps <= layers.size(); ++steps) {
                ASSERT_NE(node, layer.Get());
                node = node->GetParent();
            }
        }
    }
}

} // namespace
