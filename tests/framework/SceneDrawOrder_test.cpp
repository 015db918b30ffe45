// The draw order's nudge read back from GL: each later place of the scene is drawn a little
// nearer, up to a cap that holds however many meshes the scene has, and nothing is nudged
// outside the scene or after the mesh's drawing.
#include "framework/app/SceneDrawOrder.h"

#include "support/GlTestContext.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Zorbel::SceneDrawOrder;

// The cap the draw order promises: 128 depth steps, far below anything that shows where
// pictures do not lie on one plane.
constexpr float kCapSteps = 128.0f;

struct Offset {
    bool on;
    float units;
};

Offset ReadOffset()
{
    GLfloat units = 0.0f;
    glGetFloatv(GL_POLYGON_OFFSET_UNITS, &units);
    return {glIsEnabled(GL_POLYGON_OFFSET_FILL) == GL_TRUE, units};
}

class SceneDrawOrderTest : public TestSupport::GlTestContext {};

// Far more meshes than the places over which the nudge grows: it grows (nearer is a negative
// offset) with each place and then stays at its cap, so a picture drawn late but lying a little
// behind an earlier one never comes through it.
TEST_F(SceneDrawOrderTest, TheNudgeGrowsWithThePlaceAndStaysAtItsCap)
{
    constexpr uint32_t kMeshes = 300;
    SceneDrawOrder::Scope scope;
    float before = 0.0f;
    uint32_t capped = 0;
    for (uint32_t mesh = 0; mesh < kMeshes; ++mesh) {
        SCOPED_TRACE("mesh " + std::to_string(mesh));
        const uint32_t place = SceneDrawOrder::Take();
        ASSERT_EQ(place, mesh);
        {
            const SceneDrawOrder::Nudge nudge(place);
            const Offset offset = ReadOffset();
            if (place == 0) {
                EXPECT_FALSE(offset.on) << "the first mesh keeps its depths";
                continue;
            }
            ASSERT_TRUE(offset.on);
            EXPECT_LE(offset.units, before) << "a later place is never drawn farther";
            ASSERT_GE(offset.units, -kCapSteps) << "past the cap";
            capped += offset.units == before ? 1 : 0;
            before = offset.units;
        }
        const Offset after = ReadOffset();
        EXPECT_FALSE(after.on) << "the nudge ends with the mesh";
        EXPECT_EQ(after.units, 0.0f);
    }
    EXPECT_LT(before, 0.0f) << "later meshes are drawn nearer";
    EXPECT_GT(capped, kMeshes / 2) << "the nudge stopped growing after the first places";
}

// Outside the view's scene (a movie frame, an export) every mesh keeps its depths.
TEST_F(SceneDrawOrderTest, NothingIsNudgedOutsideTheScene)
{
    for (int mesh = 0; mesh < 3; ++mesh) {
        const uint32_t place = SceneDrawOrder::Take();
        EXPECT_EQ(place, 0u);
        const SceneDrawOrder::Nudge nudge(place);
        EXPECT_FALSE(ReadOffset().on);
    }
}

} // namespace
