#include "framework/app/SceneDrawOrder.h"

#include <algorithm>

#include "platform/Gl.h"

namespace Zorbel {

namespace {

// Only the main thread draws the scene.
bool g_counting = false;
uint32_t g_places = 0;

// Depth steps per place, and the place from which on the nudge grows no more. Under Mesa's software
// renderer the depths of two differently cut meshes on one plane part by about a step, even on a
// plane turned 65 degrees from the screen; two steps a place leave room for renderers that
// interpolate depth less exactly. The nudge is a constant number of steps only, never a multiple
// of the surface's slope: that would move the p-th mesh nearer by the depth its surface changes
// over p pixels, on a steep surface many times the parting it has to cover, and a picture drawn
// later but lying a little behind an earlier one would break through it, at rest too. The cap
// bounds the nudge at 128 steps, under a hundred-thousandth of a 24-bit depth range, however many
// meshes the scene holds: meshes placed beyond it are drawn as near as it, and among themselves
// fall back on the equal-depth test.
constexpr float kStepsPerPlace = 2.0f;
constexpr uint32_t kLastGrowingPlace = 64;

} // namespace

uint32_t SceneDrawOrder::Take() { return g_counting ? g_places++ : 0; }

SceneDrawOrder::Scope::Scope() : before_(g_counting), placesBefore_(g_places)
{
    g_counting = true;
    g_places = 0;
}

SceneDrawOrder::Scope::~Scope()
{
    g_counting = before_;
    g_places = placesBefore_;
}

SceneDrawOrder::Nudge::Nudge(uint32_t place) : on_(place != 0)
{
    if (!on_)
        return;
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(0.0f, -kStepsPerPlace * float(std::min(place, kLastGrowingPlace)));
}

SceneDrawOrder::Nudge::~Nudge()
{
    if (!on_)
        return;
    glPolygonOffset(0.0f, 0.0f);
    glDisable(GL_POLYGON_OFFSET_FILL);
}

} // namespace Zorbel
