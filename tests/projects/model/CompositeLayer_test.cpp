// sanitize: address
// The composite layer (time mapping, binding, copies, refused cycles) and the 3D, movie and
// sound layers.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "projects/model/Composite.h"
#include "projects/model/CompositeLayer.h"
#include "projects/model/MediaLayers.h"
#include "projects/model/Project.h"
#include "projects/model/_2DLayer.h"
#include "support/ModelTesting.h"

namespace {

using namespace Ostrel::Projects;
using Qel::IntrusivePtr;
using TestSupport::NoticeLog;
using TestSupport::PressUndo;

constexpr uint32_t kEnd = 0xFFFFFFFFu;

class CompositeLayers : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(services.Started());
        project = Qel::MakeCounted<Project>();
        owner = Composite::Cast(project->GetCurrentComposite().Get());
        bound = NewComposite(project);
    }
    IntrusivePtr<Composite> NewComposite(const IntrusivePtr<Project>& where)
    {
        IntrusivePtr<Composite> composite = Qel::MakeCounted<Composite>(where.Get());
        EXPECT_TRUE(where->GetComposites().Insert(composite, kEnd, nullptr));
        return composite;
    }
    IntrusivePtr<CompositeLayer> AddLayer(IComposite* where)
    {
        IntrusivePtr<CompositeLayer> layer = Qel::MakeCounted<CompositeLayer>(where);
        EXPECT_TRUE(where->GetLayers().Insert(layer, kEnd, nullptr));
        return layer;
    }
    static void SetFps(Composite* composite, double fps)
    {
        CompositeProperty record = composite->GetProperty();
        record.fps = fps;
        composite->SetProperty(record, nullptr);
    }
    // A bound composite of the given length: one 2D layer with its last key on length - 1.
    void SetLength(int32_t length)
    {
        for (const LayerPtr& layer : bound->GetLayers().Snapshot())
            bound->GetLayers().Erase(layer.Get(), nullptr);
        if (length > 0)
            bound->AddNew2DLayer(nullptr, nullptr, nullptr)->PutNewFrameAt(length - 1, nullptr);
    }
    static void PutKey(CompositeLayer& layer, int32_t frameNo, std::optional<int32_t> bindFrameNo = {})
    {
        const IntrusivePtr<CompositeFrame> key = Qel::MakeCounted<CompositeFrame>(FramePositionOf(frameNo));
        CompositeFrameProperty record;
        record.isEnableBindFrameNo = bindFrameNo.has_value();
        record.bindFrameNo = bindFrameNo.value_or(0);
        key->SetRecord(record);
        layer.PutFrame(key, nullptr);
    }
    CommandHistory& History() { return project->GetCommandHistory(); }

    TestSupport::MainThreadServices services;
    IntrusivePtr<Project> project;
    Composite* owner = nullptr;
    IntrusivePtr<Composite> bound;
};

TEST_F(CompositeLayers, TimeMapping)
{
    struct Case {
        const char* name;
        double parentFps, childFps;
        int32_t length;
        uint32_t address;
        bool rebind; // a second key at 20 restarting at 100
        int32_t at;
        std::optional<int64_t> expected; // bound position, or nothing shown
    };
    const int64_t u = kFrameUnit;
    const std::vector<Case> cases = {
        {"doubled rate", 30, 60, 200, kFrameAddressNormal, false, 13, 6 * u},
        {"before the first key", 30, 60, 200, kFrameAddressNormal, false, 9, std::nullopt},
        {"wrap", 30, 60, 4, kFrameAddressWrap, false, 13, 2 * u},
        {"clamp", 30, 60, 4, kFrameAddressClamp, false, 13, 4 * u - 1},
        {"normal past the end", 30, 60, 4, kFrameAddressNormal, false, 13, std::nullopt},
        {"pause", 30, 60, 4, kFrameAddressPause, false, 13, 0},
        {"pause later", 30, 60, 4, kFrameAddressPause, false, 500, 0},
        {"re-anchored", 30, 60, 200, kFrameAddressNormal, true, 20, 100 * u},
        {"re-anchored plus one", 30, 60, 200, kFrameAddressNormal, true, 21, 102 * u},
        {"no keys: normal", 30, 60, 0, kFrameAddressNormal, false, 10, std::nullopt},
        {"no keys: pause", 30, 60, 0, kFrameAddressPause, false, 10, std::nullopt},
        {"no keys: wrap", 30, 60, 0, kFrameAddressWrap, false, 12, std::nullopt},
        {"no keys: clamp", 30, 60, 0, kFrameAddressClamp, false, 12, std::nullopt},
        {"equal rates", 30, 30, 200, kFrameAddressNormal, false, 17, 7 * u},
        {"zero parent rate", 0, 60, 200, kFrameAddressNormal, false, 13, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const IntrusivePtr<CompositeLayer> layer = AddLayer(owner);
        layer->SetBindComposite(bound, nullptr);
        CompositeLayerProperty record;
        record.frameAddress = c.address;
        layer->SetProperty(record, nullptr);
        SetFps(owner, c.parentFps);
        SetFps(bound.Get(), c.childFps);
        SetLength(c.length);
        PutKey(*layer, 10);
        if (c.rebind)
            PutKey(*layer, 20, 100);
        const FramePtr frame = layer->GetFrameAt(c.at);
        if (!c.expected) {
            EXPECT_EQ(frame, nullptr);
        } else {
            ASSERT_NE(frame, nullptr);
            const CompositeFrame& mapped = static_cast<const CompositeFrame&>(*frame);
            EXPECT_EQ(mapped.GetBoundTime(), *c.expected);
            EXPECT_EQ(mapped.GetRecord().bindFrameNo, int32_t(*c.expected / kFrameUnit));
        }
        owner->GetLayers().Erase(layer.Get(), nullptr);
    }
}

// The scaling is exact over the whole time range (in 32-bit builds too): r x c does not fit in
// 64 bits here, and wrapping must still land inside the bound composite.
TEST(CompositeTimeMappingRange, ExactAtTheEndsOfTheRange)
{
    struct Case {
        const char* name;
        double parentFps, childFps;
        uint32_t address;
        int32_t anchorOffset;
        int64_t t;
        bool shown;
        int64_t expected;
    };
    const int64_t u = kFrameUnit;
    const std::vector<Case> cases = {
        {"doubled, wrapped", 30, 60, kFrameAddressWrap, 0, INT64_MAX, true, 65534},
        {"odd rates, wrapped", 24, 29.97, kFrameAddressWrap, 0, INT64_MAX, true, 371369},
        {"doubled, clamped", 30, 60, kFrameAddressClamp, 0, INT64_MAX, true, 7 * u - 1},
        {"doubled, normal", 30, 60, kFrameAddressNormal, 0, INT64_MAX, false, INT64_MAX},
        {"before the bound start, wrapped", 30, 30, kFrameAddressWrap, -5, 3 * u, true, -2 * u},
        {"before the bound start, normal", 30, 30, kFrameAddressNormal, -5, 3 * u, true, -2 * u},
        {"halved", 60, 30, kFrameAddressNormal, 0, 5 * u, true, 5 * u / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CompositeTimeMapping mapping;
        mapping.frameAddress = c.address;
        mapping.parentRate = c.parentFps;
        mapping.childRate = c.childFps;
        mapping.childLength = 7;
        mapping.anchorValid = true;
        mapping.anchorStart = 0;
        mapping.anchorOffset = c.anchorOffset;
        int64_t m = -1;
        EXPECT_EQ(mapping.Map(c.t, m), c.shown);
        EXPECT_EQ(m, c.expected);
    }
}

TEST_F(CompositeLayers, BindingIsOneStepWithTheCallersSender)
{
    const IntrusivePtr<CompositeLayer> layer = AddLayer(owner);
    NoticeLog changed, property;
    layer->changed.Connect(&changed, &NoticeLog::OnChanged<ILayer>);
    layer->PropertyChanged.Connect(&property, &NoticeLog::OnChanged<CompositeLayer>);
    History().Clear();
    const int sender = 0;
    layer->SetBindComposite(bound, &sender);
    layer->SetBindComposite(bound, &sender);
    EXPECT_EQ(History().GetUndoCount(), 2u) << "the same composite again is still a step";
    EXPECT_EQ(layer->GetBindComposite(), bound);
    EXPECT_TRUE(layer->GetBindName().IsEmpty());
    ASSERT_EQ(changed.entries.size(), 2u);
    EXPECT_EQ(changed.entries[0].sender, &sender);
    EXPECT_EQ(changed.entries[0].thread, std::this_thread::get_id());
    EXPECT_TRUE(property.entries.empty()) << "the record's list stays quiet";
    PressUndo(History());
    PressUndo(History());
    EXPECT_EQ(layer->GetBindComposite(), nullptr);
    EXPECT_EQ(changed.entries.back().sender, nullptr);
}

TEST_F(CompositeLayers, BindingsThatWouldRecurseAreRefused)
{
    const IntrusivePtr<CompositeLayer> layer = AddLayer(owner);
    const IntrusivePtr<CompositeLayer> back = AddLayer(bound.Get());
    back->SetBindComposite(CompositePtr(owner), nullptr);
    History().Clear();
    layer->SetBindComposite(CompositePtr(owner), nullptr);
    layer->SetBindComposite(bound, nullptr);
    EXPECT_EQ(layer->GetBindComposite(), nullptr);
    EXPECT_EQ(History().GetUndoCount(), 0u);

    // A folder may be bound but shows nothing.
    const IntrusivePtr<CompositeSet> folder = Qel::MakeCounted<CompositeSet>(project.Get());
    project->GetComposites().Insert(folder, kEnd, nullptr);
    layer->SetBindComposite(folder, nullptr);
    PutKey(*layer, 0);
    EXPECT_EQ(layer->GetFrameAt(0), nullptr);
    EXPECT_FALSE(layer->Render(0));
}

TEST_F(CompositeLayers, DrawingACycleThatSlippedPastTheChecksEnds)
{
    // Applied straight, as undo would, bypassing the refusal: the nesting limit cuts it off.
    const IntrusivePtr<CompositeLayer> layer = AddLayer(owner);
    PutKey(*layer, 0);
    layer->ApplyBindComposite(CompositePtr(owner));
    ASSERT_NE(layer->GetFrameAt(0), nullptr);
    EXPECT_TRUE(layer->Render(0));
    owner->Render(0);
    layer->ApplyBindComposite(CompositePtr()); // the cycle of references, too
}

TEST_F(CompositeLayers, CopiesKeepTheBindingOnlyInTheSameProject)
{
    const IntrusivePtr<CompositeLayer> layer = AddLayer(owner);
    layer->SetBindComposite(bound, nullptr);
    const IntrusivePtr<Composite> sibling = NewComposite(project);
    EXPECT_EQ(sibling->DuplicateLayer(layer.Get(), nullptr, nullptr, nullptr, nullptr)->GetBindComposite(), bound);
    const IntrusivePtr<Project> elsewhere = Qel::MakeCounted<Project>();
    const CompositePtr foreign = elsewhere->GetCurrentComposite();
    EXPECT_EQ(foreign->DuplicateLayer(layer.Get(), nullptr, nullptr, nullptr, nullptr)->GetBindComposite(), nullptr);

    // A copy into the bound composite, or into one that the bound composite draws, would draw
    // its own composite: it starts unbound.
    const IntrusivePtr<Composite> inner = NewComposite(project);
    AddLayer(bound.Get())->SetBindComposite(inner, nullptr);
    for (Composite* target : {bound.Get(), owner, inner.Get()}) {
        const LayerPtr copy = target->DuplicateLayer(layer.Get(), nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->GetBindComposite(), target == owner ? CompositePtr(bound) : CompositePtr());
    }
}

TEST_F(CompositeLayers, RowLinksAreTheInterfacesAndCopiesStartWithoutTheTimelines)
{
    // Only the addresses matter: the model stores the rows and never looks into them.
    char rows[3] = {};
    const auto row = [&rows](int i) { return reinterpret_cast<ILayer::ViewLink*>(&rows[i]); };
    const IntrusivePtr<CompositeLayer> layer = AddLayer(owner);
    EXPECT_EQ(layer->GetFrameListLink(), nullptr);
    EXPECT_EQ(layer->GetPropertyListLink(), nullptr);
    layer->SetViewLink(row(0));
    layer->SetFrameListLink(row(1));
    layer->SetPropertyListLink(row(2));
    EXPECT_EQ(layer->GetViewLink(), row(0));
    EXPECT_EQ(layer->GetFrameListLink(), row(1));
    EXPECT_EQ(layer->GetPropertyListLink(), row(2));

    const LayerPtr copy = owner->DuplicateLayer(layer.Get(), row(0), nullptr, nullptr, nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetViewLink(), row(0));
    EXPECT_EQ(copy->GetFrameListLink(), nullptr);
    EXPECT_EQ(copy->GetPropertyListLink(), nullptr);
    layer->SetFrameListLink(nullptr);
    EXPECT_EQ(layer->GetFrameListLink(), nullptr);
    EXPECT_EQ(layer->GetPropertyListLink(), row(2)) << "each link is its own";
}

TEST_F(CompositeLayers, RenderDrawsTheBoundCompositeAtTheMappedTime)
{
    const IntrusivePtr<CompositeLayer> layer = AddLayer(owner);
    layer->SetBindComposite(bound, nullptr);
    SetLength(50);
    PutKey(*layer, 10, 5);
    EXPECT_FALSE(layer->Render(FramePositionOf(9)));
    EXPECT_TRUE(layer->Render(FramePositionOf(12)));
    EXPECT_EQ(layer->GetRenderFrame()->GetBoundTime(), FramePositionOf(7));
}

// Every layer kind's record change must reach the layers' common announcement (the record
// mixin has a hook of its own that would otherwise swallow it): `changed` with the caller's
// sender on the main thread, and the render cache dropped.
TEST_F(CompositeLayers, RecordChangesAnnounceTheLayerAndDropItsCaches)
{
    const IntrusivePtr<CompositeLayer> layer = AddLayer(owner);
    layer->SetBindComposite(bound, nullptr);
    SetFps(bound.Get(), 60);
    SetLength(4);
    PutKey(*layer, 10);
    CompositeLayerProperty record;
    record.frameAddress = kFrameAddressWrap;
    layer->SetProperty(record, nullptr);
    ASSERT_TRUE(layer->Render(FramePositionOf(13)));
    EXPECT_EQ(layer->GetRenderFrame()->GetBoundTime(), FramePositionOf(2));

    NoticeLog changed;
    layer->changed.Connect(&changed, &NoticeLog::OnChanged<ILayer>);
    const int sender = 0;
    record.frameAddress = kFrameAddressClamp;
    layer->SetProperty(record, &sender);
    ASSERT_EQ(changed.entries.size(), 1u);
    EXPECT_EQ(changed.entries[0].sender, &sender);
    EXPECT_EQ(changed.entries[0].thread, std::this_thread::get_id());
    ASSERT_TRUE(layer->Render(FramePositionOf(13)));
    EXPECT_EQ(layer->GetRenderFrame()->GetBoundTime(), FramePositionOf(4) - 1) << "prepared again";
    PressUndo(History());
    ASSERT_EQ(changed.entries.size(), 2u);
    EXPECT_EQ(changed.entries[1].sender, nullptr);
    ASSERT_TRUE(layer->Render(FramePositionOf(13)));
    EXPECT_EQ(layer->GetRenderFrame()->GetBoundTime(), FramePositionOf(2)) << "prepared again after undo";

    const IntrusivePtr<_3DLayer> solid = Qel::MakeCounted<_3DLayer>(owner);
    const IntrusivePtr<MovieLayer> movie = Qel::MakeCounted<MovieLayer>(owner);
    const IntrusivePtr<SoundLayer> sound = Qel::MakeCounted<SoundLayer>(owner);
    const std::vector<std::pair<LayerPtr, std::function<void()>>> edits = {
        {solid, [&] { solid->SetProperty(_3DLayerProperty{{true, false}}, &sender); }},
        {solid, [&] { solid->ChangeTransformDetail({true, true}, &sender); }},
        {movie, [&] { movie->SetProperty(MovieLayerProperty{true, false, {false, false}}, &sender); }},
        {movie, [&] { movie->ChangeTransformDetail({true, true}, &sender); }},
        {sound, [&] { sound->SetProperty(SoundLayerProperty{true, true}, &sender); }},
    };
    for (const LayerPtr& media : {LayerPtr(solid), LayerPtr(movie), LayerPtr(sound)})
        ASSERT_TRUE(owner->GetLayers().Insert(media, kEnd, nullptr));
    for (const auto& [media, edit] : edits) {
        SCOPED_TRACE(std::string(media->GetTypeName().View()));
        NoticeLog seen;
        media->changed.Connect(&seen, &NoticeLog::OnChanged<ILayer>);
        edit();
        ASSERT_EQ(seen.entries.size(), 1u);
        EXPECT_EQ(seen.entries[0].sender, &sender);
        EXPECT_EQ(seen.entries[0].thread, std::this_thread::get_id());
        media->changed.DisconnectObject(&seen);
    }
    layer->changed.DisconnectObject(&changed);
}

TEST_F(CompositeLayers, MediaLayersCarryTheirRecordsAndDoNothingElse)
{
    const IntrusivePtr<_3DLayer> solid = Qel::MakeCounted<_3DLayer>(owner);
    const IntrusivePtr<MovieLayer> movie = Qel::MakeCounted<MovieLayer>(owner);
    const IntrusivePtr<SoundLayer> sound = Qel::MakeCounted<SoundLayer>(owner);
    for (const LayerPtr& layer : {LayerPtr(solid), LayerPtr(movie), LayerPtr(sound)}) {
        ASSERT_TRUE(owner->GetLayers().Insert(layer, kEnd, nullptr));
        EXPECT_EQ(layer->GetFrameAt(0), nullptr);
        EXPECT_EQ(layer->NewFrameAt(0), nullptr);
        EXPECT_FALSE(layer->Render(0));
    }
    History().Clear();
    NoticeLog property;
    solid->PropertyChanged.Connect(&property, &NoticeLog::OnChanged<_3DLayer>);
    solid->ChangeTransformDetail({true, false}, &property);
    EXPECT_EQ(History().GetUndoCount(), 1u);
    EXPECT_EQ(solid->GetTransformDetail(), (TransformDetail{true, false}));
    PressUndo(History());
    EXPECT_EQ(solid->GetTransformDetail(), (TransformDetail{false, true}));
    ASSERT_EQ(property.entries.size(), 2u);
    EXPECT_EQ(property.entries[1].sender, nullptr);

    History().Clear();
    sound->ChangeTransformDetail({true, false}, nullptr);
    EXPECT_EQ(History().GetUndoCount(), 0u);
    EXPECT_EQ(sound->GetTransformDetail(), (TransformDetail{false, true}));
}

} // namespace
