// How much coarser busy frames draw the scene, from what the scenes before cost: a level up
// after each slow one up to the cap, a level down after each fast one, none between; and the
// levels a mesh sees only within the frame's scope around the scene.
#include "framework/app/SceneCoarsening.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Zorbel::SceneCoarsening;
using ms = std::chrono::milliseconds;

struct CoarseningCase {
    const char* name;
    uint32_t start;               // reached from 0 by scenes just over the slow mark first
    std::vector<int> sceneMs;     // the scenes' costs, in order
    std::vector<uint32_t> levels; // the levels after each
};

} // namespace

TEST(SceneCoarsening, FollowsTheCostOfTheScenesWithASpanBetweenUpAndDown)
{
    const int slow = int(SceneCoarsening::kSlowScene.count());
    const int fast = int(SceneCoarsening::kFastScene.count());
    const CoarseningCase cases[] = {
        {"a slow scene raises it by the levels that bring it to the mark, up to the cap", 0, {900, 900, 900},
         {2, 3, 3}},
        {"a scene far too slow goes to the cap at once", 0, {1600}, {3}},
        {"just over the slow mark", 0, {slow + 1, slow + 1, slow + 1, slow + 1}, {1, 2, 3, 3}},
        {"four times the mark and a little", 1, {4 * slow + 1}, {3}},
        {"fast scenes lower it a level each, down to none", 3, {2, 2, 2, 2}, {2, 1, 0, 0}},
        {"just under the fast mark", 2, {fast - 1}, {1}},
        {"between the marks it stays", 2, {fast, 30, slow, fast + 1, slow - 1}, {2, 2, 2, 2, 2}},
        {"at none, scenes between the marks keep it none", 0, {fast, 40, slow}, {0, 0, 0}},
        // Drawn a level coarser, a scene just over the mark costs about a quarter: between the
        // marks, so the level holds instead of going back down and up again.
        {"a level coarser, the same scene lands between the marks", 0, {slow + 5, (slow + 5) / 4, (slow + 5) / 4},
         {1, 1, 1}},
        {"up and down again", 1, {200, 200, 5, 40, 5}, {2, 3, 2, 2, 1}},
    };
    for (const CoarseningCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.sceneMs.size(), c.levels.size());
        SceneCoarsening coarsening;
        EXPECT_EQ(coarsening.Levels(), 0u) << "a new one draws the full detail";
        for (uint32_t i = 0; i < c.start; ++i)
            coarsening.NoteScene(ms(slow + 1));
        ASSERT_EQ(coarsening.Levels(), c.start);
        for (size_t i = 0; i < c.sceneMs.size(); ++i) {
            coarsening.NoteScene(ms(c.sceneMs[i]));
            EXPECT_EQ(coarsening.Levels(), c.levels[i]) << "after the scene of " << c.sceneMs[i] << " ms (" << i << ")";
        }
        coarsening.Reset();
        EXPECT_EQ(coarsening.Levels(), 0u) << "reset";
    }
}

// A resting pass draws the whole scene: its cost sets the levels afresh, whatever they were.
TEST(SceneCoarsening, TheWholeScenesCostSetsTheLevelsAfresh)
{
    const int slow = int(SceneCoarsening::kSlowScene.count());
    const struct {
        int wholeMs;
        uint32_t levels;
    } cases[] = {{5, 0}, {slow, 0}, {slow + 1, 1}, {4 * slow, 1}, {4 * slow + 1, 2}, {900, 2}, {5000, 3}};
    for (const auto& c : cases) {
        for (const int before : {0, 3}) {
            SceneCoarsening coarsening;
            for (int i = 0; i < before; ++i)
                coarsening.NoteScene(ms(slow + 1));
            coarsening.NoteFullScene(ms(c.wholeMs));
            EXPECT_EQ(coarsening.Levels(), c.levels) << c.wholeMs << " ms, from " << before;
        }
    }
}

TEST(SceneCoarsening, MeshesSeeTheLevelsOnlyWithinTheScope)
{
    EXPECT_EQ(SceneCoarsening::InEffect(), 0u) << "outside any frame's scene";
    {
        const SceneCoarsening::Scope busy(2);
        EXPECT_EQ(SceneCoarsening::InEffect(), 2u);
        {
            const SceneCoarsening::Scope inner(0);
            EXPECT_EQ(SceneCoarsening::InEffect(), 0u);
        }
        EXPECT_EQ(SceneCoarsening::InEffect(), 2u) << "an inner scope gives back the outer one's";
    }
    EXPECT_EQ(SceneCoarsening::InEffect(), 0u) << "after the scene";
}
