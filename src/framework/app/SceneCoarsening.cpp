#include "framework/app/SceneCoarsening.h"

namespace Zorbel {

namespace {

// Only the main thread draws; the meshes read it while the frame that set it draws the scene.
uint32_t g_inEffect = 0;

} // namespace

void SceneCoarsening::NoteScene(Duration cost)
{
    if (cost > kSlowScene && levels_ < kMaxLevels)
        ++levels_;
    else if (cost < kFastScene && levels_ > 0)
        --levels_;
}

uint32_t SceneCoarsening::InEffect() { return g_inEffect; }

SceneCoarsening::Scope::Scope(uint32_t levels) : before_(g_inEffect) { g_inEffect = levels; }

SceneCoarsening::Scope::~Scope() { g_inEffect = before_; }

} // namespace Zorbel
