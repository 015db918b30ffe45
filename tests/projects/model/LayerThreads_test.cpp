// sanitize: thread
#include <gtest/gtest.h>

#include <atomic>

#include "projects/model/ChangeNotice.h"
#include "projects/model/Composite.h"
#include "projects/model/Project.h"
#include "projects/model/_2DLayer.h"
#include "support/ModelTesting.h"
#include "support/ThreadTesting.h"

namespace {

using namespace Ostrel::Projects;
using Qel::IntrusivePtr;

constexpr uint32_t kEnd = 0xFFFFFFFFu;

// A model export prepares the layer on the worker while the main thread edits its keys, undoes
// the edits and pushes old steps out of the history (releasing the keys they held).
TEST(LayerThreads, ExportPreparationMeetsKeyEditsUndoAndDroppedSteps)
{
    TestSupport::MainThreadServices services;
    ASSERT_TRUE(services.Started());
    const IntrusivePtr<Project> project = Qel::MakeCounted<Project>();
    const IntrusivePtr<_2DLayer> layer = Qel::MakeCounted<_2DLayer>(project->GetCurrentComposite().Get());
    ASSERT_TRUE(project->GetCurrentComposite()->GetLayers().Insert(layer, kEnd, nullptr));
    layer->PutNewFrameAt(0, nullptr);

    std::atomic<bool> stop{false};
    std::atomic<int> prepared{0};
    TestSupport::BoundedThread worker([&] {
        for (int i = 0; !stop; ++i) {
            if (layer->Export(ModelExportParams(), FramePositionOf(i % 40)))
                ++prepared;
            if (const FramePtr frame = layer->GetExportFrame())
                (void)frame->GetTransformParam()->opacity;
        }
    });

    // The edits start once the worker is running.
    ASSERT_TRUE(TestSupport::Eventually([&] { return prepared > 0; }));
    CommandHistory& history = project->GetCommandHistory();
    for (int round = 0; round < 200; ++round) {
        const int32_t n = round % 37;
        layer->PutNewFrameAt(n, nullptr);
        ILayer::FrameNumbers numbers;
        numbers.PushBack(n / 2);
        layer->InsertEmptyFrames(numbers, nullptr);
        if (round % 3 == 0)
            TestSupport::PressUndo(history);
        if (round % 5 == 0)
            layer->EraseFrames(numbers, nullptr);
        Qel::GetMainQueue()->Drain();
    }
    EXPECT_EQ(history.GetUndoCount() + history.GetRedoCount(), CommandHistory::kMaxSteps);
    stop = true;
    ASSERT_TRUE(worker.Join());
}

// A layer that shows a composite, standing in for the composite layer: like the real rebind, its
// rebind stores under the data mutex and then waits for its notice to run on the main thread.
// Its notices record whether another thread still held the layer's data mutex at that moment.
class ShowsComposite final : public ILayer {
public:
    explicit ShowsComposite(IComposite* owner) : ILayer(owner, nullptr) { SetKind(kComposite); }
    Qel::ConstString<char> GetTypeName() const override { return "CompositeLayer"; }
    LayerPtr Clone(IComposite*, ViewLink*, ILayer*) const override { return {}; }
    Qel::IntrusivePtr<IComposite> GetBindComposite() const override
    {
        Qel::Threading::ScopedLock lock(GetMutex());
        return shown_;
    }
    void SetBindComposite(const Qel::IntrusivePtr<IComposite>& composite, const void*) override
    {
        {
            Qel::Threading::ScopedLock lock(GetMutex());
            shown_ = composite;
        }
        Detail::DeliverOnMainThread(TestSupport::Call{[this] { SeeNotice(); }});
    }
    // The announcement that follows; it only tries the mutex, so a fault fails instead of hanging.
    void NotifyChanged(const void*) override { SeeNotice(); }

    std::atomic<int> notices{0};
    std::atomic<bool> mutexHeldDuringNotice{false};

private:
    void SeeNotice()
    {
        ++notices;
        if (GetMutex().TryLock())
            GetMutex().Unlock();
        else
            mutexHeldDuringNotice = true;
    }

    Qel::IntrusivePtr<IComposite> shown_;
};

// An erased composite is let go by the layers that show it from the worker (a project being
// loaded or cleared there): the rebind waits for the main thread, which must be able to read the
// layer meanwhile, so the layer's data mutex is released before the rebind.
TEST(LayerThreads, ClearBindCompositeLetsGoOfTheDataMutexBeforeTheRebind)
{
    TestSupport::MainThreadServices services;
    ASSERT_TRUE(services.Started());
    const IntrusivePtr<Project> project = Qel::MakeCounted<Project>();
    const CompositePtr composite = project->GetCurrentComposite();
    const CompositePtr shown = Qel::MakeCounted<Composite>(project.Get());
    const IntrusivePtr<ShowsComposite> layer = Qel::MakeCounted<ShowsComposite>(composite.Get());
    layer->SetBindComposite(shown, nullptr);
    ASSERT_EQ(layer->notices, 1);

    std::atomic<bool> done{false};
    TestSupport::BoundedThread worker([&] {
        layer->ClearBindComposite(composite.Get(), nullptr); // shows another composite: nothing
        layer->ClearBindComposite(shown.Get(), nullptr);
        done = true;
    });
    ASSERT_TRUE(TestSupport::Eventually([&] {
        Qel::GetMainQueue()->Drain();
        return done.load();
    }));
    ASSERT_TRUE(worker.Join());
    EXPECT_EQ(layer->notices, 3) << "the rebind's notice and the announcement";
    EXPECT_FALSE(layer->mutexHeldDuringNotice) << "the worker held the layer's data mutex while waiting";
    EXPECT_EQ(layer->GetBindComposite(), nullptr);
}

} // namespace
