// sanitize: thread
#include <gtest/gtest.h>

#include <atomic>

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

} // namespace
