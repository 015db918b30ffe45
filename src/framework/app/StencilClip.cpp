// Nested clipping through the stencil buffer (see Display.h), and the full-window quad with
// which leaving an inner level clears that level's bits.
#include "framework/app/Display.h"
#include "framework/app/Draw.h"
#include "platform/Gl.h"

namespace Zorbel::Display {

namespace {

// The context asks for 8 stencil bits; a mask needs one bit per level and stays in 32 bits.
constexpr uint32_t kMaxBits = 31;

uint32_t g_level = 0;
uint32_t g_bits = 8;

// Levels beyond the stencil bits add no bit: their masks would wrap into bits that other levels
// own, and clipping would become random. Deeper windows are clipped by the outer levels only.
uint32_t BitsOf(uint32_t level) { return level < g_bits ? level : g_bits; }
GLuint Mask(uint32_t level) { return (1u << BitsOf(level)) - 1u; }

} // namespace

void DrawFullWindowQuad()
{
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glColor4ub(255, 255, 255, 255);
    // The unit square from (0, 0) to (1, 1), stretched over clip space.
    glTranslatef(-1.0f, -1.0f, 0.0f);
    glScalef(2.0f, 2.0f, 1.0f);
    if (Draw::CanDraw(Draw::UnitSquareBuffer)) {
        Draw::DrawBuffer(Draw::UnitSquareBuffer, GL_QUADS, 4);
    } else {
        // Without the shared buffer the quad comes from memory: a level that was left must not
        // keep its bits, or a later sibling's children would draw inside this window's shape.
        static const GLfloat kSquare[8] = {0, 0, 1, 0, 1, 1, 0, 1};
        glInterleavedArrays(GL_V2F, 0, kSquare);
        glDrawArrays(GL_QUADS, 0, 4);
    }
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

namespace StencilClip {

void BeginMask(bool includeNextLevel)
{
    const uint32_t n = g_level;
    if (n == 0)
        glEnable(GL_STENCIL_TEST);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDepthMask(GL_FALSE);
    glStencilFunc(GL_EQUAL, static_cast<GLint>(includeNextLevel ? Mask(n + 1) : Mask(n)), Mask(n));
    glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
}

void EndMask()
{
    const uint32_t n = g_level;
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilFunc(GL_EQUAL, static_cast<GLint>(Mask(n)), Mask(n));
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    if (n == 0)
        glDisable(GL_STENCIL_TEST);
}

void Push()
{
    if (g_level == 0)
        glEnable(GL_STENCIL_TEST);
    ++g_level;
    glStencilFunc(GL_EQUAL, static_cast<GLint>(Mask(g_level)), Mask(g_level));
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
}

void Pop()
{
    if (g_level == 0)
        return;
    const uint32_t left = g_level--;
    if (left == 1) {
        glClearStencil(0);
        glClear(GL_STENCIL_BUFFER_BIT);
        glDisable(GL_STENCIL_TEST);
        return;
    }
    if (BitsOf(left) == BitsOf(g_level)) {
        // A level without a bit of its own: nothing to clear, back to testing the outer levels.
        EndMask();
        return;
    }
    // Every pixel with a bit at or above the level just left gets exactly the bits below it.
    const GLuint below = Mask(g_level);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDepthMask(GL_FALSE);
    glStencilFunc(GL_NOTEQUAL, static_cast<GLint>(below), ~below);
    glStencilOp(GL_KEEP, GL_REPLACE, GL_REPLACE);
    DrawFullWindowQuad();
    EndMask();
}

uint32_t GetLevel() { return g_level; }

void Reset()
{
    g_level = 0;
    GLint bits = 0;
    glGetIntegerv(GL_STENCIL_BITS, &bits);
    SetAvailableBits(bits > 0 ? static_cast<uint32_t>(bits) : 0);
}

uint32_t GetAvailableBits() { return g_bits; }
void SetAvailableBits(uint32_t bits) { g_bits = bits > kMaxBits ? kMaxBits : bits; }

} // namespace StencilClip

} // namespace Zorbel::Display
