// ctest-label: manual
// A measurement, not a check: the longest time a full pass of a real photograph goes without
// letting waiting work run, per place in the code. Run by hand on a picture named by
// OSTREL_STAGE_PHOTO (a JPEG or PNG of a camera's size, 8000 x 6000 for the figures the passes are
// held to); skipped without it. A ticking thread marks work as waiting every millisecond, so the
// waits of pool batches count as the program's do; every look is recorded with the code that made
// it, and each gap is told with the two places that bound it.
#include <gtest/gtest.h>

#include <execinfo.h>
#include <link.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "base/BaseServices.h"
#include "base/WorkAbandon.h"
#include "imaging/ImageCache.h"
#include "platform/Event.h"
#include "projects/footage2d/MaskImage.h"
#include "projects/footage2d/Mesh.h"
#include "projects/footage2d/_2DFootage.h"
#include "projects/model/Project.h"
#include "support/FootageRebuildTesting.h"

using namespace Ostrel::Projects;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kFrames = 14;

struct Look {
    Clock::time_point at;
    std::array<void*, kFrames> frames{};
    int depth = 0;
};

// Records every look for waiting work of the pass it is the WorkAside of.
class GapRecorder final : public Qel::WorkAside {
public:
    GapRecorder() : ticker_([this] { Tick(); }) {}
    ~GapRecorder()
    {
        stop_ = true;
        ticker_.join();
    }
    void RunWaitingWork() override
    {
        Look look;
        look.at = Clock::now();
        look.depth = backtrace(look.frames.data(), kFrames);
        looks.push_back(look);
    }
    Platform::Event& GetWaitingEvent() override { return waiting_; }

    std::vector<Look> looks;

private:
    void Tick()
    {
        while (!stop_) {
            waiting_.Set();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    Platform::Event waiting_{Platform::Event::Mode::AutoReset};
    std::atomic<bool> stop_{false};
    std::thread ticker_;
};

// The place a look was made from: the first function of ours past the look itself, by
// addr2line (with what it inlined), cached by address.
class Places {
public:
    std::string Of(const Look& look)
    {
        for (int i = 1; i < look.depth; ++i) {
            const std::string name = Name(look.frames[size_t(i)]);
            if (name.find("GapRecorder") != std::string::npos || name.find("Qel::Checkpoint") != std::string::npos ||
                name.find("WaitIdleRunningWorkAside") != std::string::npos || name.find("RunBulkWork") != std::string::npos ||
                name.find("RunParallelFor") != std::string::npos || name.find("??") == 0)
                continue;
            return name;
        }
        return "?";
    }

private:
    std::string Name(void* address)
    {
        const auto found = names_.find(address);
        if (found != names_.end())
            return found->second;
        Dl_info info{};
        std::string name = "??";
        if (dladdr(address, &info) && info.dli_fname) {
            char command[512];
            // The return address points after the call: one byte back lies inside it.
            std::snprintf(command, sizeof command, "addr2line -f -C -i -e %s 0x%lx", info.dli_fname,
                          static_cast<unsigned long>(reinterpret_cast<uintptr_t>(address) -
                                                     reinterpret_cast<uintptr_t>(info.dli_fbase) - 1));
            if (FILE* pipe = popen(command, "r")) {
                char line[1024];
                if (std::fgets(line, sizeof line, pipe)) {
                    name = line;
                    name.erase(name.find_last_not_of("\n") + 1);
                    // Keep the name without its arguments.
                    const size_t paren = name.find('(');
                    if (paren != std::string::npos)
                        name.erase(paren);
                    // And the line, without its folders.
                    if (std::fgets(line, sizeof line, pipe)) {
                        std::string where = line;
                        where.erase(where.find_last_not_of("\n") + 1);
                        const size_t slash = where.rfind('/');
                        name += " " + (slash != std::string::npos ? where.substr(slash + 1) : where);
                    }
                }
                pclose(pipe);
            }
        }
        names_[address] = name;
        return name;
    }
    std::map<void*, std::string> names_;
};

// Prints the gaps of 20 ms or more, each with the places at its two ends: the longest per pair
// of places, longest first.
void Report(GapRecorder& recorder, Clock::time_point begin, Clock::time_point end)
{
    Places places;
    struct Gap {
        double ms = 0;
        int count = 0;
    };
    std::map<std::pair<std::string, std::string>, Gap> gaps;
    Clock::time_point last = begin;
    std::string lastPlace = "(the pass begins)";
    auto add = [&](Clock::time_point at, const std::string& place) {
        const double ms = std::chrono::duration<double, std::milli>(at - last).count();
        if (ms >= 20) {
            Gap& gap = gaps[{lastPlace, place}];
            gap.ms = std::max(gap.ms, ms);
            ++gap.count;
        }
        last = at;
        lastPlace = place;
    };
    for (const Look& look : recorder.looks)
        add(look.at, places.Of(look));
    add(end, "(the pass ends)");
    std::vector<std::pair<double, std::string>> lines;
    for (const auto& [ends, gap] : gaps)
        lines.push_back({gap.ms, ends.first + "  ->  " + ends.second + "  (" + std::to_string(gap.count) + " gaps of 20 ms or more)"});
    std::sort(lines.rbegin(), lines.rend());
    std::printf("pass %.0f ms, %zu looks\n", std::chrono::duration<double, std::milli>(end - begin).count(),
                recorder.looks.size());
    for (const auto& [ms, text] : lines)
        std::printf("%8.0f ms  %s\n", ms, text.c_str());

}

class StageGapsTest : public ::testing::Test, public TestSupport::FootageRebuildState {};

TEST_F(StageGapsTest, LongestGapsOfAFullPass)
{
    const char* photo = std::getenv("OSTREL_STAGE_PHOTO");
    if (!photo)
        GTEST_SKIP() << "OSTREL_STAGE_PHOTO names no picture";
    ImageCache::Clear();
    ASSERT_TRUE(services.Started());
    project = Qel::MakeCounted<Project>();
    footage = project->AddFootageToActiveComposite(nullptr, nullptr, nullptr);
    ASSERT_TRUE(footage);
    footage->GetDrawImage()->SetFileName(TestSupport::Wide(photo), nullptr);
    // Optionally the reducer on (OSTREL_STAGE_REDUCER=1) and a mask picture on the layer
    // (OSTREL_STAGE_MASK).
    if (const char* reducer = std::getenv("OSTREL_STAGE_REDUCER"); reducer && reducer[0] == '1')
        SwitchReducer(true);
    if (const char* mask = std::getenv("OSTREL_STAGE_MASK")) {
        const auto layers = footage->GetLayers().Snapshot();
        ASSERT_GT(layers.Count(), 0u);
        layers[0]->GetMaskImage()->SetFileName(TestSupport::Wide(mask), nullptr);
    }

    // The scope outlives the posted call that opens it, so the pass posted after it runs inside.
    GapRecorder recorder;
    std::atomic<bool> giveUp{false};
    Qel::AbandonableWork* scope = nullptr;
    Clock::time_point begin, end;
    Qel::GetBackgroundQueue()->PostCallback(TestSupport::Call{[&] {
        scope = new Qel::AbandonableWork(giveUp, recorder);
        begin = Clock::now();
    }});
    footage->Draw(false);
    std::atomic<bool> done{false};
    Qel::GetBackgroundQueue()->PostCallback(TestSupport::Call{[&] {
        end = Clock::now();
        delete scope;
        done = true;
    }});
    // The frames' part: uploads taken as they come, so the mesh never waits for them.
    const Qel::IntrusivePtr<_2DFootage::Mesh> mesh = footage->GetMesh();
    for (int turn = 0; turn < 20 && !done; ++turn) {
        TestSupport::ServeMainQueueUntil([&] {
            _2DFootage::Mesh::FinishedBlock finished;
            while (mesh->TakeFinished(finished)) {
                if (finished.bitmap.info.format != 0) {
                    Qel::Threading::ScopedLock lock(mesh->GetMutex());
                    finished.block->isTextureReady = true;
                }
            }
            return done.load();
        });
    }
    ASSERT_TRUE(done);

    Report(recorder, begin, end);

    footage->DisableProcess();
    Settle();
    footage.Reset();
    project.Reset();
    ImageCache::Clear();
}

// The picture's read alone, on the background thread as a pass reads it: the decode and the
// masks of the cache's record (their loops shared out over the pool there).
TEST_F(StageGapsTest, LongestGapsOfTheRead)
{
    const char* photo = std::getenv("OSTREL_STAGE_PHOTO");
    if (!photo)
        GTEST_SKIP() << "OSTREL_STAGE_PHOTO names no picture";
    ImageCache::Clear();
    ASSERT_TRUE(services.Started());
    GapRecorder recorder;
    std::atomic<bool> giveUp{false};
    std::atomic<bool> done{false};
    bool read = false;
    Clock::time_point begin, end;
    Qel::GetBackgroundQueue()->PostCallback(TestSupport::Call{[&] {
        const Qel::AbandonableWork scope(giveUp, recorder);
        begin = Clock::now();
        read = ImageCache::GetDrawImage(TestSupport::Wide(photo)) != nullptr;
        end = Clock::now();
        done = true;
    }});
    ASSERT_TRUE(TestSupport::ServeMainQueueUntil([&] { return done.load(); }));
    EXPECT_TRUE(read);
    Report(recorder, begin, end);
    ImageCache::Clear();
}

} // namespace
