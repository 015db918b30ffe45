// sanitize: address
// The composite tree in the project file: saving and loading every kind of composite and layer,
// re-linking, and crafted files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/XmlReader.h"
#include "base/XmlWriter.h"
#include "projects/model/Composite.h"
#include "projects/model/CompositeLayer.h"
#include "projects/model/FootageKinds.h"
#include "projects/model/MediaLayers.h"
#include "projects/model/Project.h"
#include "projects/model/ProjectXmlContext.h"
#include "projects/footage2d/_2DFootage.h"
#include "projects/model/_2DLayer.h"
#include "support/ModelTesting.h"
#include "support/Utf16Text.h"

namespace {

using namespace Ostrel::Projects;
using Qel::IntrusivePtr;
using TestSupport::Utf16;
using TestSupport::Utf8;
using TestSupport::View;

constexpr uint32_t kEnd = 0xFFFFFFFFu;

std::string Save(Project& project)
{
    ProjectXmlContext context;
    Qel::XmlWriter writer;
    EXPECT_TRUE(writer.BeginElement("Project"));
    EXPECT_TRUE(project.WriteFootagesXml(context, writer));
    EXPECT_TRUE(project.WriteCompositesXml(context, writer));
    EXPECT_TRUE(writer.EndElement());
    return std::string(writer.Text().AsConstString().View());
}

// A project holding only what document holds, re-linked, with a clear history.
IntrusivePtr<Project> Load(const std::string& document)
{
    IntrusivePtr<Project> project = Qel::MakeCounted<Project>();
    project->GetComposites().Clear();
    project->GetCommandHistory().Clear();
    Qel::XmlReader reader(Qel::ConstString<char>::From(document));
    ProjectXmlContext context;
    while (reader.Next()) {
        if (!reader.IsStart())
            continue;
        if (reader.Name().Equals("Footages")) {
            EXPECT_TRUE(project->ReadFootagesXml(context, reader));
        } else if (reader.Name().Equals("Composites")) {
            EXPECT_TRUE(project->ReadCompositesXml(context, reader));
        }
    }
    project->ResolveFootageIdentifiers();
    project->ResolveCompositeIdentifiers();
    return project;
}

class CompositeFile : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(services.Started()); }
    TestSupport::MainThreadServices services;
};

template <typename Layer>
IntrusivePtr<Layer> Put(IComposite& composite, const char* name)
{
    IntrusivePtr<Layer> layer = Qel::MakeCounted<Layer>(&composite);
    EXPECT_TRUE(composite.GetLayers().Insert(layer, kEnd, nullptr));
    layer->SetName(View(Utf16(name)));
    return layer;
}

template <typename Frame, typename Record>
void PutKey(ILayer& layer, int32_t frameNo, const Record& record)
{
    const IntrusivePtr<Frame> key = Qel::MakeCounted<Frame>(FramePositionOf(frameNo));
    key->SetRecord(record);
    layer.PutFrame(key, nullptr);
}

TEST_F(CompositeFile, EveryKindSavesAndLoadsBack)
{
    const IntrusivePtr<Project> project = Qel::MakeCounted<Project>();
    const IntrusivePtr<CompositeSet> outer = Qel::MakeCounted<CompositeSet>(project.Get());
    const IntrusivePtr<CompositeSet> inner = Qel::MakeCounted<CompositeSet>(project.Get(), outer.Get());
    const IntrusivePtr<Composite> scene = Qel::MakeCounted<Composite>(project.Get(), inner.Get());
    for (const CompositePtr& c : {CompositePtr(outer), CompositePtr(inner), CompositePtr(scene)})
        ASSERT_TRUE(project->GetComposites().Insert(c, kEnd, nullptr));
    const CompositePtr first = project->GetComposites().At(0);
    first->SetName(u"");
    outer->SetName(View(Utf16("Outer \xC3\xA9")));
    scene->SetName(View(Utf16("a \"b\" <c> & d")));
    CompositeProperty sceneRecord = scene->GetProperty();
    sceneRecord.fps = 24.0;
    sceneRecord.projectionParam.isEnableFov = true;
    scene->SetProperty(sceneRecord, nullptr);

    const IntrusivePtr<_3DFootage> solidFootage = Qel::MakeCounted<_3DFootage>(project.Get());
    const IntrusivePtr<MovieFootage> movieFootage = Qel::MakeCounted<MovieFootage>(project.Get());
    const IntrusivePtr<SoundFootage> soundFootage = Qel::MakeCounted<SoundFootage>(project.Get());
    for (const FootagePtr& f : {FootagePtr(solidFootage), FootagePtr(movieFootage), FootagePtr(soundFootage)})
        ASSERT_TRUE(project->GetFootages().Insert(f, kEnd, nullptr));

    const IntrusivePtr<_2DLayer> flat = Put<_2DLayer>(*scene, "flat \"1\" <&>");
    const IntrusivePtr<_3DLayer> solid = Put<_3DLayer>(*scene, "solid \"2\" <&>");
    const IntrusivePtr<MovieLayer> movie = Put<MovieLayer>(*scene, "movie \"3\" <&>");
    const IntrusivePtr<SoundLayer> sound = Put<SoundLayer>(*scene, "sound \"4\" <&>");
    const IntrusivePtr<CompositeLayer> nested = Put<CompositeLayer>(*scene, "nested \"5\" <&>");
    scene->MoveLayer(sound.Get(), movie.Get(), nullptr, nullptr);
    solid->SetBindFootage(solidFootage, nullptr);
    movie->SetBindFootage(movieFootage, nullptr);
    sound->SetBindFootage(soundFootage, nullptr);
    nested->SetBindComposite(first, nullptr);
    solid->ChangeTransformDetail({true, false}, nullptr);
    movie->SetProperty(MovieLayerProperty{true, false, {false, false}}, nullptr);
    CompositeLayerProperty nestedRecord;
    nestedRecord.frameAddress = kFrameAddressWrap;
    nestedRecord.isBitmap = true;
    nested->SetProperty(nestedRecord, nullptr);
    _2DFrameProperty flatKey;
    flatKey.transformParam.opacity = 0.5;
    PutKey<_2DFrame>(*flat, 3, flatKey);
    _3DFrameProperty solidKey;
    solidKey.transformParam.position = {1, 2, 3};
    PutKey<_3DFrame>(*solid, 4, solidKey);
    MovieFrameProperty movieKey;
    movieKey.transformParam.isEnable[kChannelScale] = true;
    PutKey<MovieFrame>(*movie, 5, movieKey);
    PutKey<SoundFrame>(*sound, 6, SoundFrameProperty{{1, 1, 1}, 0.25});
    CompositeFrameProperty nestedKey;
    nestedKey.isEnableBindFrameNo = true;
    nestedKey.bindFrameNo = 9;
    PutKey<CompositeFrame>(*nested, 7, nestedKey);

    const std::string saved = Save(*project);
    const IntrusivePtr<Project> loaded = Load(saved);
    EXPECT_EQ(loaded->GetCommandHistory().GetUndoCount(), 0u);
    EXPECT_FALSE(loaded->GetCommandHistory().IsModified());
    EXPECT_EQ(Save(*loaded), saved) << "everything read is written back the same";

    const auto composites = loaded->GetComposites().Snapshot();
    ASSERT_EQ(composites.Count(), 4u);
    EXPECT_EQ(Utf8(composites[0]->GetDisplayName().View()), "(Composite)");
    EXPECT_EQ(Utf8(composites[1]->GetName().View()), "Outer \xC3\xA9");
    EXPECT_EQ(composites[2]->GetParent(), composites[1].Get());
    EXPECT_EQ(composites[3]->GetParent(), composites[2].Get());
    const Composite* loadedScene = Composite::Cast(composites[3].Get());
    ASSERT_NE(loadedScene, nullptr);
    EXPECT_EQ(Utf8(loadedScene->GetName().View()), "a \"b\" <c> & d");
    EXPECT_EQ(loadedScene->GetProperty(), sceneRecord);

    const auto layers = composites[3]->GetLayers().Snapshot();
    const auto footages = loaded->GetFootages().Snapshot();
    ASSERT_EQ(layers.Count(), 5u);
    ASSERT_EQ(footages.Count(), 3u);
    const char* const names[] = {"flat \"1\" <&>", "solid \"2\" <&>", "movie \"3\" <&>", "nested \"5\" <&>",
                                 "sound \"4\" <&>"};
    for (uint32_t i = 0; i < layers.Count(); ++i)
        EXPECT_EQ(Utf8(layers[i]->GetName().View()), names[i]);
    EXPECT_TRUE(layers[1]->IsKindOf(&_3DLayer::kTypeTag));
    EXPECT_EQ(layers[1]->GetBindFootage(), footages[0]);
    EXPECT_EQ(layers[1]->GetTransformDetail(), (TransformDetail{true, false}));
    EXPECT_EQ(layers[2]->GetBindFootage(), footages[1]);
    // The sound layer went below the childless movie layer, so to the end of the list.
    ASSERT_TRUE(layers[4]->IsKindOf(&SoundLayer::kTypeTag));
    EXPECT_EQ(layers[4]->GetBindFootage(), footages[2]);
    EXPECT_EQ(layers[4]->GetParent(), layers[2].Get());
    ASSERT_TRUE(layers[3]->IsKindOf(&CompositeLayer::kTypeTag));
    EXPECT_EQ(layers[3]->GetBindComposite(), composites[0]);
    EXPECT_EQ(static_cast<CompositeLayer&>(*layers[3]).GetProperty(), nestedRecord);
    const FrameArray keys = layers[4]->GetFrames();
    ASSERT_EQ(keys.Count(), 1u);
    EXPECT_EQ(static_cast<const SoundFrame&>(*keys[0]).GetRecord().volume, 0.25);
    EXPECT_EQ(static_cast<const CompositeFrame&>(*layers[3]->GetFrames()[0]).GetRecord(), nestedKey);
}

TEST_F(CompositeFile, OddElementsAreSkippedOrDropped)
{
    const IntrusivePtr<Project> project = Load(
        "<Project><Footages><MovieFootage identifier=\"m\"/></Footages><Composites>"
        "<Composite identifier=\"c\"><Layers>"
        "<2DLayer name=\"one\"/><Strange><2DLayer/></Strange><2DLayer name=\"two\"/>"
        "<3DLayer bindFootageIdentifier=\"m\"/>"
        "<MovieLayer bindFootageIdentifier=\"m\"><Frames><SoundFrame frameNo=\"1\"/><MovieFrame frameNo=\"2\"/></Frames>"
        "</MovieLayer></Layers></Composite></Composites></Project>");
    const auto layers = project->GetComposites().At(0)->GetLayers().Snapshot();
    ASSERT_EQ(layers.Count(), 4u);
    EXPECT_EQ(Utf8(layers[1]->GetName().View()), "two");
    EXPECT_EQ(layers[2]->GetBindFootage(), nullptr) << "a 3D layer binds only a 3D footage";
    EXPECT_NE(layers[3]->GetBindFootage(), nullptr);
    const FrameArray keys = layers[3]->GetFrames();
    ASSERT_EQ(keys.Count(), 1u) << "the sound key has no place in a movie layer";
    EXPECT_EQ(keys[0]->GetFrameNo(), 2);
}

TEST_F(CompositeFile, CraftedFilesLoadWithoutLoops)
{
    const std::vector<std::string> documents = {
        "<Composites><Composite><Layers><CompositeLayer/></Layers></Composite><CompositeSet/></Composites>",
        "<Composites><Composite identifier=\"a\" parentCompositeIdentifier=\"a\"/></Composites>",
        "<Composites><CompositeSet identifier=\"a\" parentCompositeIdentifier=\"b\"/>"
        "<CompositeSet identifier=\"b\" parentCompositeIdentifier=\"a\"/></Composites>",
        "<Composites><Composite identifier=\"a\"><Layers><CompositeLayer bindCompositeIdentifier=\"a\">"
        "<Frames><CompositeFrame frameNo=\"0\"/></Frames></CompositeLayer></Layers></Composite></Composites>",
        "<Composites><Composite identifier=\"a\"><Layers><CompositeLayer bindCompositeIdentifier=\"b\">"
        "<Frames><CompositeFrame frameNo=\"0\"/></Frames></CompositeLayer></Layers></Composite>"
        "<Composite identifier=\"b\"><Layers><CompositeLayer bindCompositeIdentifier=\"a\">"
        "<Frames><CompositeFrame frameNo=\"0\"/></Frames></CompositeLayer></Layers></Composite></Composites>",
        "<Composites><CompositeSet identifier=\"f\"/><Composite><Layers><CompositeLayer bindCompositeIdentifier=\"f\">"
        "<Frames><CompositeFrame frameNo=\"0\"/></Frames></CompositeLayer></Layers></Composite></Composites>",
        "<Composites><Composite identifier=\"a\"><CompositeProperty fps=\"0\"/><Layers>"
        "<CompositeLayer bindCompositeIdentifier=\"b\"><Frames><CompositeFrame frameNo=\"0\"/></Frames></CompositeLayer>"
        "</Layers></Composite><Composite identifier=\"b\"><Layers><2DLayer><Frames><2DFrame frameNo=\"9\"/>"
        "</Frames></2DLayer></Layers></Composite></Composites>",
    };
    for (const std::string& document : documents) {
        SCOPED_TRACE(document);
        const IntrusivePtr<Project> project = Load(document);
        const auto composites = project->GetComposites().Snapshot();
        for (const CompositePtr& composite : composites) {
            EXPECT_NE(composite->GetParent(), composite.Get());
            // Any chain of folders ends.
            int steps = 0;
            for (IComposite* node = composite->GetParent(); node && steps < 8; node = node->GetParent())
                ++steps;
            EXPECT_LT(steps, 8);
            composite->Render(FramePositionOf(3));
            for (const LayerPtr& layer : composite->GetLayers().Snapshot()) {
                const CompositePtr shown = layer->GetBindComposite();
                EXPECT_TRUE(!shown || !static_cast<CompositeLayer&>(*layer).WouldRecurse(shown.Get()));
                layer->GetFrameAt(3);
                layer->GetFrameAt2(3);
            }
        }
    }
}

} // namespace
