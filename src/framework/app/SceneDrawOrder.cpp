#include "framework/app/SceneDrawOrder.h"

#include "platform/Gl.h"

namespace Zorbel {

namespace {

// Only the main thread draws the scene.
bool g_counting = false;
uint32_t g_places = 0;

// Depth steps per place: under Mesa's software renderer the depths of two differently cut meshes
// on one plane part by about a step, even on a plane turned far from the screen; the rest is room
// for renderers that interpolate depth less exactly, and the slope term for steep planes, where
// their errors grow. A hundred pictures on one plane nudge the last by 400 steps, under a
// forty-thousandth of the depth range.
constexpr float kStepsPerPlace = 4.0f;
constexpr float kSlopePerPlace = 1.0f;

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
    glPolygonOffset(-kSlopePerPlace * float(place), -kStepsPerPlace * float(place));
}

SceneDrawOrder::Nudge::~Nudge()
{
    if (!on_)
        return;
    glPolygonOffset(0.0f, 0.0f);
    glDisable(GL_POLYGON_OFFSET_FILL);
}

} // namespace Zorbel
