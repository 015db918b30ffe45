// sanitize: address
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/XmlReader.h"
#include "projects/model/ClipboardFrameData.h"
#include "projects/model/Composite.h"
#include "projects/model/Project.h"
#include "projects/model/ProjectXmlContext.h"
#include "projects/footage2d/_2DFootage.h"
#include "projects/model/_2DLayer.h"
#include "support/ModelTesting.h"

namespace {

using namespace Ostrel::Projects;
using Qel::IntrusivePtr;
using TestSupport::PressRedo;
using TestSupport::PressUndo;

constexpr uint32_t kEnd = 0xFFFFFFFFu;

// A layer of the 2D frame class that counts its preparations, so the caches show.
class CountingLayer final : public ILayer {
public:
    explicit CountingLayer(IComposite* owner) : ILayer(owner, nullptr) { SetKind(k2D); }
    Qel::ConstString<char> GetTypeName() const override { return "2DLayer"; }
    const void* GetFrameTypeId() const override { return &_2DFrame::kTypeTag; }
    LayerPtr Clone(IComposite*, ViewLink*, ILayer*) const override { return {}; }
    bool PrepareRender(const int64_t&) override { return ++renders, succeed; }
    bool PrepareExport(const int64_t&) override { return ++exports, succeed; }
    int renders = 0;
    int exports = 0;
    bool succeed = true;
};

// A key of another kind, for pastes across kinds.
class Other3DFrame final : public TransformFrameBase<Other3DFrame, _2DFrameProperty> {
public:
    static inline const char kTypeTag = 0;
    explicit Other3DFrame(int64_t position) : TransformFrameBase(position) {}
    Other3DFrame(const Other3DFrame&) = default;
    Qel::ConstString<char> GetTypeName() const override { return "3DFrame"; }
    uint32_t GetKind() const override { return ILayer::k3D; }
};

FramePtr Key(int32_t n)
{
    return Qel::MakeCounted<_2DFrame>(FramePositionOf(n));
}

ILayer::FrameNumbers Numbers(std::vector<int32_t> values)
{
    ILayer::FrameNumbers out;
    for (int32_t v : values)
        out.PushBack(v);
    return out;
}

std::vector<int32_t> FrameNumbersOf(const ILayer& layer)
{
    std::vector<int32_t> out;
    for (const FramePtr& f : layer.GetFrames())
        out.push_back(f->GetFrameNo());
    return out;
}

std::vector<const IFrame*> Objects(const ILayer& layer)
{
    std::vector<const IFrame*> out;
    for (const FramePtr& f : layer.GetFrames())
        out.push_back(f.Get());
    return out;
}

class KeyFrames : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(services.Started());
        project = Qel::MakeCounted<Project>();
        composite = project->GetCurrentComposite();
        layer = Qel::MakeCounted<CountingLayer>(composite.Get());
        ASSERT_TRUE(composite->GetLayers().Insert(layer, kEnd, nullptr));
        layer->framesChanged.Connect(&log, &TestSupport::NoticeLog::OnChanged<ILayer>);
    }
    void TearDown() override
    {
        layer->framesChanged.DisconnectObject(&log);
        composite.Reset();
        project.Reset();
    }
    void Seed(const std::vector<int32_t>& keys)
    {
        for (int32_t n : keys)
            layer->PutFrame(Key(n), nullptr);
        project->GetCommandHistory().Clear();
        log.entries.clear();
    }
    // Fills both caches for time t, then checks that one step left both invalid and fired one
    // notice on this (main) thread with sender.
    void FillCaches(int64_t t)
    {
        layer->Render(t);
        layer->Export(ModelExportParams(), t);
        renders = layer->renders;
        exports = layer->exports;
        log.entries.clear();
    }
    void ExpectInvalidatedAndFired(int64_t t, const void* sender, const std::string& step)
    {
        layer->Render(t);
        layer->Export(ModelExportParams(), t);
        EXPECT_EQ(layer->renders, renders + 1) << step << ": the render cache was left valid";
        EXPECT_EQ(layer->exports, exports + 1) << step << ": the export cache was left valid";
        ASSERT_EQ(log.entries.size(), 1u) << step;
        EXPECT_EQ(log.entries[0].thread, std::this_thread::get_id()) << step;
        EXPECT_EQ(log.entries[0].sender, sender) << step;
        EXPECT_EQ(log.entries[0].object, layer.Get()) << step;
    }

    TestSupport::MainThreadServices services;
    IntrusivePtr<Project> project;
    CompositePtr composite;
    IntrusivePtr<CountingLayer> layer;
    TestSupport::NoticeLog log;
    int renders = 0;
    int exports = 0;
};

struct EditCase {
    const char* name;
    std::vector<int32_t> keys;
    std::function<void(ILayer&, const void* sender)> edit;
    std::vector<int32_t> after;
    bool recorded = true;
    bool redoCopies = false; // a paste's redo places new copies of the pasted frames
};

TEST_F(KeyFrames, EditsUndoAndRedo)
{
    const int sender = 0;
    // The paste example: cells {0, 1, 2} with keys at 0 and 2, pasted at 10.
    const auto paste = [](std::vector<FramePtr> frames, std::vector<uint32_t> cells, int32_t at) {
        return [=](ILayer& l, const void* s) {
            FrameArray array;
            for (const FramePtr& f : frames)
                array.PushBack(f);
            ILayer::RelativeNumbers relative;
            for (uint32_t c : cells)
                relative.PushBack(c);
            l.PasteFrames(at, array, relative, s);
        };
    };
    const std::vector<EditCase> cases = {
        {"put between", {0, 10}, [](ILayer& l, const void* s) { l.PutFrame(Key(5), s); }, {0, 5, 10}},
        {"put replaces", {0, 10}, [](ILayer& l, const void* s) { l.PutFrame(Key(10), s); }, {0, 10}},
        {"put appends", {0, 10}, [](ILayer& l, const void* s) { l.PutFrame(Key(20), s); }, {0, 10, 20}},
        {"insert one", {0, 3, 7}, [](ILayer& l, const void* s) { l.InsertEmptyFrames(Numbers({3}), s); }, {0, 4, 8}},
        {"insert two", {0, 3, 7}, [](ILayer& l, const void* s) { l.InsertEmptyFrames(Numbers({3, 5}), s); }, {0, 4, 9}},
        {"insert past the last frame number is refused",
         {0, INT32_MAX},
         [](ILayer& l, const void* s) { l.InsertEmptyFrames(Numbers({5}), s); },
         {0, INT32_MAX},
         false},
        // Edits that change nothing record nothing, so the project is not marked modified.
        {"erase where no key stands", {0, 3, 7}, [](ILayer& l, const void* s) { l.EraseFrames(Numbers({5}), s); },
         {0, 3, 7}, false},
        {"erase nothing", {0, 3, 7}, [](ILayer& l, const void* s) { l.EraseFrames(Numbers({}), s); }, {0, 3, 7}, false},
        {"insert nothing", {0, 3, 7}, [](ILayer& l, const void* s) { l.InsertEmptyFrames(Numbers({}), s); },
         {0, 3, 7}, false},
        {"insert after the last key", {0, 3, 7},
         [](ILayer& l, const void* s) { l.InsertEmptyFrames(Numbers({8, 9}), s); }, {0, 3, 7}, false},
        {"insert on the last key", {0, 3, 7}, [](ILayer& l, const void* s) { l.InsertEmptyFrames(Numbers({8, 7}), s); },
         {0, 3, 8}},
        {"erase", {0, 3, 7}, [](ILayer& l, const void* s) { l.EraseFrames(Numbers({7, 0}), s); }, {3}},
        {"erase a repeated number once", {0, 3, 7}, [](ILayer& l, const void* s) { l.EraseFrames(Numbers({3, 3}), s); }, {0, 7}},
        {"cut", {0, 3, 7}, [](ILayer& l, const void* s) { FrameArray out; l.CutFrames(out, Numbers({3, 5}), s); }, {0, 7}},
        {"paste clears empty cells and replaces",
         {10, 11, 12, 20},
         paste({Key(0), Key(2)}, {0, 1, 2}, 10),
         {10, 12, 20},
         true,
         true},
        {"paste of another kind places nothing", {10, 11}, paste({Qel::MakeCounted<Other3DFrame>(0)}, {0, 1}, 10), {10}},
        {"paste targets stop at the last frame number",
         {0},
         paste({Key(0), Key(2)}, {0, 1, 2}, INT32_MAX - 1),
         {0, INT32_MAX - 1, INT32_MAX},
         true,
         true},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        layer->EraseFrames(Numbers(FrameNumbersOf(*layer)), nullptr);
        Seed(c.keys);
        ASSERT_EQ(FrameNumbersOf(*layer), c.keys);
        const std::vector<const IFrame*> original = Objects(*layer);
        const int64_t t = FramePositionOf(c.keys[0]);

        FillCaches(t);
        c.edit(*layer, &sender);
        EXPECT_EQ(FrameNumbersOf(*layer), c.after);
        ExpectInvalidatedAndFired(t, &sender, "edit");
        EXPECT_EQ(project->GetCommandHistory().GetUndoCount(), c.recorded ? 1u : 0u);
        EXPECT_EQ(project->GetCommandHistory().IsModified(), c.recorded);
        if (!c.recorded)
            continue;
        const std::vector<const IFrame*> edited = Objects(*layer);

        FillCaches(t);
        PressUndo(project->GetCommandHistory());
        EXPECT_EQ(FrameNumbersOf(*layer), c.keys);
        EXPECT_EQ(Objects(*layer), original) << "undo puts the same key objects back";
        ExpectInvalidatedAndFired(t, nullptr, "undo");

        FillCaches(t);
        PressRedo(project->GetCommandHistory());
        EXPECT_EQ(FrameNumbersOf(*layer), c.after);
        if (!c.redoCopies) {
            EXPECT_EQ(Objects(*layer), edited);
        }
        ExpectInvalidatedAndFired(t, nullptr, "redo");
    }
}

// A failed preparation caches nothing, not even time 0 that the failed step leaves behind.
TEST_F(KeyFrames, AFailedPreparationLeavesTheCachesEmpty)
{
    for (const int64_t t : {int64_t(0), FramePositionOf(7)}) {
        SCOPED_TRACE(t);
        layer->succeed = false;
        EXPECT_FALSE(layer->Render(t));
        EXPECT_FALSE(layer->Export(ModelExportParams(), t));
        layer->succeed = true;
        const int rendersBefore = layer->renders;
        const int exportsBefore = layer->exports;
        EXPECT_TRUE(layer->Render(0));
        EXPECT_TRUE(layer->Export(ModelExportParams(), 0));
        EXPECT_EQ(layer->renders, rendersBefore + 1);
        EXPECT_EQ(layer->exports, exportsBefore + 1);
        EXPECT_TRUE(layer->Render(0));
        EXPECT_TRUE(layer->Export(ModelExportParams(), 0));
        EXPECT_EQ(layer->renders, rendersBefore + 1) << "the success is cached";
        EXPECT_EQ(layer->exports, exportsBefore + 1);
        layer->InvalidateRenderCache();
        layer->InvalidateExportCache();
    }
}

// Settings and binding changes invalidate the export cache as well as the render cache, so a
// second model export at the same time sees the change; undo and redo too.
TEST_F(KeyFrames, BindingChangesInvalidateBothCaches)
{
    const FootagePtr footage = Qel::MakeCounted<_2DFootage>(project.Get());
    ASSERT_TRUE(project->GetFootages().Insert(footage, kEnd, nullptr));
    project->GetCommandHistory().Clear();
    const int64_t t = FramePositionOf(2);
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"bind", [&] { layer->SetBindFootage(footage, nullptr); }},
        {"undo", [&] { PressUndo(project->GetCommandHistory()); }},
        {"redo", [&] { PressRedo(project->GetCommandHistory()); }},
    };
    for (const auto& [name, step] : steps) {
        FillCaches(t);
        step();
        layer->Render(t);
        layer->Export(ModelExportParams(), t);
        EXPECT_EQ(layer->renders, renders + 1) << name;
        EXPECT_EQ(layer->exports, exports + 1) << name;
    }
    EXPECT_EQ(layer->GetBindFootage(), footage);
}

TEST_F(KeyFrames, WithoutAProjectNothingChangesButTheNoticeFires)
{
    const IntrusivePtr<_2DLayer> loose = Qel::MakeCounted<_2DLayer>();
    TestSupport::NoticeLog looseLog;
    loose->framesChanged.Connect(&looseLog, &TestSupport::NoticeLog::OnChanged<ILayer>);
    loose->PutNewFrameAt(4, &looseLog);
    EXPECT_TRUE(FrameNumbersOf(*loose).empty());
    ASSERT_EQ(looseLog.entries.size(), 1u);
    EXPECT_EQ(looseLog.entries[0].sender, &looseLog);
}

TEST(KeyFrameQueries, IsActiveAtCoversRunsThroughTheLastKeysFrame)
{
    TestSupport::MainThreadServices services;
    const IntrusivePtr<Project> project = Qel::MakeCounted<Project>();
    const IntrusivePtr<_2DLayer> layer = Qel::MakeCounted<_2DLayer>(project->GetCurrentComposite().Get());
    ASSERT_TRUE(project->GetCurrentComposite()->GetLayers().Insert(layer, kEnd, nullptr));
    layer->PutFrame(Key(0), nullptr);
    layer->PutFrame(Key(10), nullptr);
    struct Case {
        int64_t t;
        bool active;
    } cases[] = {
        {-1, false}, {0, true}, {FramePositionOf(5) + 3, true}, {FramePositionOf(11) - 1, true},
        {FramePositionOf(11), false}, {FramePositionOf(40), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(layer->IsActiveAt(c.t), c.active) << c.t;

    // A key that ends its run: nothing after its frame until the next key.
    layer->FindFrame(10)->SetFlags(IFrame::kRunEnd);
    layer->PutFrame(Key(20), nullptr);
    EXPECT_TRUE(layer->IsActiveAt(FramePositionOf(10) + 1));
    EXPECT_FALSE(layer->IsActiveAt(FramePositionOf(15)));
    EXPECT_TRUE(layer->IsActiveAt(FramePositionOf(20)));
}

TEST(KeyFrameClipboard, RebaseShiftsEveryRowByTheSmallestFirstFrame)
{
    Detail::ClipboardFrameData data;
    const int32_t firsts[] = {7, 4};
    for (int32_t first : firsts) {
        IntrusivePtr<Detail::ClipboardFrameData::Row> row = Qel::MakeCounted<Detail::ClipboardFrameData::Row>();
        row->frames.PushBack(Key(first));
        row->frameNumbers.PushBack(first);
        row->frameNumbers.PushBack(first + 2);
        data.rows.PushBack(row);
    }
    data.rows.PushBack(Qel::MakeCounted<Detail::ClipboardFrameData::Row>()); // a row without cells
    data.Rebase();
    EXPECT_EQ(data.rows[0]->frames[0]->GetFrameNo(), 3);
    EXPECT_EQ(data.rows[0]->frameNumbers[0], 3);
    EXPECT_EQ(data.rows[0]->frameNumbers[1], 5);
    EXPECT_EQ(data.rows[1]->frames[0]->GetFrameNo(), 0);
    EXPECT_EQ(data.rows[1]->frameNumbers[1], 2);

    // The payload travels through the one clipboard slot.
    IntrusivePtr<Detail::ClipboardFrameData> payload = Qel::MakeCounted<Detail::ClipboardFrameData>();
    Zorbel::SetClipboardData(payload.Get());
    const IntrusivePtr<Zorbel::IClipboardData> current = Zorbel::GetClipboardData();
    ASSERT_TRUE(current && current->IsKindOf(&Detail::ClipboardFrameData::kTypeTag));
    Zorbel::ClearClipboardData();
}

// --- The "Frames" element ---

struct FramesCase {
    const char* name;
    const char* xml;
    std::vector<int32_t> keys;
};

TEST(KeyFrameFile, FramesElementKeepsKeysOfTheKindInStrictOrder)
{
    const std::vector<FramesCase> cases = {
        {"order and duplicates",
         "<Frames><2DFrame frameNo=\"5\"/><2DFrame frameNo=\"3\"/><2DFrame frameNo=\"5\"/><2DFrame frameNo=\"8\"/></Frames>",
         {5, 8}},
        {"another kind and unknown elements",
         "<Frames><3DFrame frameNo=\"1\"/><Note>x</Note><2DFrame frameNo=\"2\" other=\"1\"><Junk/></2DFrame></Frames>",
         {2}},
        {"missing and malformed frameNo", "<Frames><2DFrame /><2DFrame frameNo=\"7x\"/><2DFrame frameNo=\"+9\"/></Frames>", {0, 7}},
        // Beyond the 32-bit range the number wraps as every integer of the file does.
        {"frameNo beyond the 32-bit range",
         "<Frames><2DFrame frameNo=\"2147483648\"/><2DFrame frameNo=\"-99999999999999999999\"/>"
         "<2DFrame frameNo=\"2147483647\"/><2DFrame frameNo=\"4294967296\"/></Frames>",
         {INT32_MIN, -1661992959, INT32_MAX}},
    };
    for (const FramesCase& c : cases) {
        SCOPED_TRACE(c.name);
        const IntrusivePtr<_2DLayer> layer = Qel::MakeCounted<_2DLayer>();
        Qel::XmlReader reader(c.xml);
        ASSERT_TRUE(reader.Next());
        ProjectXmlContext context;
        EXPECT_TRUE(layer->ReadFramesXml(context, reader));
        EXPECT_EQ(FrameNumbersOf(*layer), c.keys);
        // The whole layer can still be evaluated anywhere without overflow.
        for (int64_t t : {int64_t(INT64_MIN / 2), FramePositionOf(INT32_MIN), int64_t(0), FramePositionOf(INT32_MAX),
                          FramePositionOf(INT32_MAX) + 65535})
            layer->InterpolateFrameAt(t);
    }
}

// --- Transform interpolation ---

// A key at n setting the given channel values; opacity is set when given.
struct KeySpec {
    int32_t n;
    double x; // Position x, when positionKeyed
    bool positionKeyed = true;
    uint32_t interp = kTransformInterpLinear;
    bool runEnd = false;
};

struct InterpCase {
    const char* name;
    std::vector<KeySpec> keys;
    int64_t t;
    bool frameAtFound;
    double x; // Position x of FrameAt (when found) and of InterpolateFrameAt
    double interpolatedX;
};

TEST(TransformInterpolation, KeysAroundATime)
{
    TestSupport::MainThreadServices services;
    const int64_t f = kFrameUnit;
    const std::vector<InterpCase> cases = {
        {"halfway", {{0, 0}, {10, 100}}, 5 * f, true, 50, 50},
        {"on a key", {{0, 0}, {10, 100}}, 10 * f, true, 100, 0 /* the key at t is left out: hold 0 */},
        {"after the last key holds", {{0, 0}, {10, 100}}, 15 * f, true, 100, 100},
        {"three keys", {{0, 0}, {10, 100}, {20, 0}}, 15 * f, true, 50, 50},
        {"None holds", {{0, 0, true, kTransformInterpNone}, {10, 100}}, 5 * f, true, 0, 0},
        {"within a key's frame", {{5, 5}, {6, 60}}, 5 * f + f / 2, true, 5, 5},
        {"no earlier key", {{10, 100}}, 5 * f, false, 0, 0},
        {"a run ended before t", {{0, 0}, {10, 100, true, kTransformInterpLinear, true}, {20, 200}}, 15 * f, false, 0, 0},
        {"a run end closes the later side", {{0, 0}, {10, 100, true, kTransformInterpLinear, true}, {20, 200}}, 5 * f, true,
         50, 50},
        // The earlier side of Position is only the default, remembered at frame 0; the later key
        // lies before frame 0, so there is no span to blend over.
        {"a span that is not positive holds", {{-20, 0, false}, {-10, 100}}, -15 * f, true, 0, 0},
        {"keys at the ends of the range",
         {{INT32_MIN, 0}, {INT32_MAX, 4294967295.0}},
         FramePositionOf(INT32_MIN) + f,
         true, 1, 1},
    };
    for (const InterpCase& c : cases) {
        SCOPED_TRACE(c.name);
        const IntrusivePtr<Project> project = Qel::MakeCounted<Project>();
        const IntrusivePtr<_2DLayer> layer = Qel::MakeCounted<_2DLayer>(project->GetCurrentComposite().Get());
        ASSERT_TRUE(project->GetCurrentComposite()->GetLayers().Insert(layer, kEnd, nullptr));
        for (const KeySpec& k : c.keys) {
            const IntrusivePtr<_2DFrame> key = Qel::MakeCounted<_2DFrame>(FramePositionOf(k.n));
            _2DFrameProperty record;
            record.transformParam.isEnable[kChannelPosition] = k.positionKeyed;
            record.transformParam.isEnable[kChannelOpacity] = true;
            record.transformParam.position = {k.x, -k.x, 0.0};
            record.transformParam.transformInterp[kChannelPosition] = k.interp;
            key->SetRecord(record);
            key->SetFlags(k.runEnd ? IFrame::kRunEnd : 0);
            layer->PutFrame(key, nullptr);
        }
        const FramePtr at = layer->FrameAt(c.t);
        ASSERT_EQ(at != nullptr, c.frameAtFound);
        if (at) {
            EXPECT_DOUBLE_EQ(at->GetTransformParam()->position.x, c.x);
            EXPECT_DOUBLE_EQ(at->GetTransformParam()->position.y, -c.x);
            EXPECT_EQ(at->GetPosition(), c.t);
        }
        const FramePtr interpolated = layer->InterpolateFrameAt(c.t);
        ASSERT_NE(interpolated, nullptr);
        EXPECT_DOUBLE_EQ(interpolated->GetTransformParam()->position.x, c.interpolatedX);
        if (!c.frameAtFound) {
            EXPECT_EQ(*interpolated->GetTransformParam(), TransformParam()) << "the default record";
        }
    }
}

// A fade or a move between two keys travels in proportion to the frames passed: a fade from
// opacity 0 at frame 0 to 1 at frame 10 shows 0.2 at frame 2. The frames lie off the middle,
// where the value is the same whichever key weighs more (a key's own frame shows the key).
TEST(TransformInterpolation, EachPropertyTravelsInProportionToTheFramesPassed)
{
    TestSupport::MainThreadServices services;
    struct Property {
        const char* name;
        uint32_t channel;
        double from, to; // the first component (opacity itself); the others follow from it
    };
    const Property properties[] = {
        {"anchor point", kChannelAnchorPoint, -10.0, 30.0}, {"position", kChannelPosition, 0.0, 100.0},
        {"orientation", kChannelOrientation, 90.0, 0.0},    {"rotation", kChannelRotation, 0.0, 360.0},
        {"scale", kChannelScale, 1.0, 3.0},                  {"opacity", kChannelOpacity, 0.0, 1.0},
    };
    const auto vectorOf = [](double v) { return Qel::Vector3<double>{v, 2.0 * v, -v}; };
    for (const Property& p : properties) {
        SCOPED_TRACE(p.name);
        const IntrusivePtr<Project> project = Qel::MakeCounted<Project>();
        const IntrusivePtr<_2DLayer> layer = Qel::MakeCounted<_2DLayer>(project->GetCurrentComposite().Get());
        ASSERT_TRUE(project->GetCurrentComposite()->GetLayers().Insert(layer, kEnd, nullptr));
        for (const auto& [n, value] : {std::pair{0, p.from}, std::pair{10, p.to}}) {
            const IntrusivePtr<_2DFrame> key = Qel::MakeCounted<_2DFrame>(FramePositionOf(n));
            _2DFrameProperty record;
            record.transformParam.isEnable[p.channel] = true;
            if (p.channel == kChannelOpacity)
                record.transformParam.opacity = value;
            else
                record.transformParam.Vector(p.channel) = vectorOf(value);
            key->SetRecord(record);
            layer->PutFrame(key, nullptr);
        }
        for (const int32_t frame : {1, 2, 7, 9}) {
            SCOPED_TRACE(frame);
            const double expected = p.from + (p.to - p.from) * frame / 10.0;
            const FramePtr shown = layer->InterpolateFrameAt(FramePositionOf(frame));
            ASSERT_NE(shown, nullptr);
            const TransformParam& param = *shown->GetTransformParam();
            if (p.channel == kChannelOpacity) {
                EXPECT_NEAR(param.opacity, expected, 1e-12);
            } else {
                const Qel::Vector3<double> v = param.Vector(p.channel);
                const Qel::Vector3<double> e = vectorOf(expected);
                EXPECT_NEAR(v.x, e.x, 1e-9);
                EXPECT_NEAR(v.y, e.y, 1e-9);
                EXPECT_NEAR(v.z, e.z, 1e-9);
            }
        }
        // A quarter of a frame past frame 2 lies a quarter of the way to frame 3.
        const FramePtr between = layer->InterpolateFrameAt(FramePositionOf(2) + kFrameUnit / 4);
        ASSERT_NE(between, nullptr);
        const double expected = p.from + (p.to - p.from) * 2.25 / 10.0;
        const double got = p.channel == kChannelOpacity ? between->GetTransformParam()->opacity
                                                        : between->GetTransformParam()->Vector(p.channel).x;
        EXPECT_NEAR(got, expected, 1e-9);
    }
}

} // namespace
