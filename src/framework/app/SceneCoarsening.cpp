#include "framework/app/SceneCoarsening.h"

#include <algorithm>

namespace Zorbel {

namespace {

// Only the main thread draws; the meshes read it while the frame that set it draws the scene.
uint32_t g_inEffect = 0;

// The levels that bring a scene of this cost down to the slow mark, each about a quarter of the
// triangles of the one before; at most kMaxLevels.
uint32_t LevelsOver(SceneCoarsening::Duration cost)
{
    uint32_t levels = 0;
    for (; cost > SceneCoarsening::kSlowScene && levels < SceneCoarsening::kMaxLevels; cost /= 4)
        ++levels;
    return levels;
}

} // namespace

void SceneCoarsening::NoteScene(Duration cost)
{
    if (cost > kSlowScene)
        levels_ = std::min(levels_ + LevelsOver(cost), kMaxLevels);
    else if (cost < kFastScene && levels_ > 0)
        --levels_;
}

void SceneCoarsening::NoteFullScene(Duration cost) { levels_ = LevelsOver(cost); }

uint32_t SceneCoarsening::InEffect() { return g_inEffect; }

SceneCoarsening::Scope::Scope(uint32_t levels) : before_(g_inEffect) { g_inEffect = levels; }

SceneCoarsening::Scope::~Scope() { g_inEffect = before_; }

} // namespace Zorbel
