#include "framework/app/StereoCursor.h"

#include "framework/app/Camera.h"
#include "framework/app/Display.h"
#include "framework/app/FrameSeams.h"
#include "framework/app/GlEntryPoints.h"
#include "framework/app/GlStateStack.h"
#include "framework/app/GlUploads.h"
#include "framework/app/Input.h"
#include "framework/app/Skin.h"
#include "platform/Gl.h"

#include <cmath>

namespace Zorbel::StereoCursor {

namespace {

// Cells of 64 x 64 texels in a 4 x 2 grid of the 256 x 256 cursor image, one texel inset;
// the quad is 62 window pixels across, centred on the hot spot.
constexpr float kCursorImageSize = 256.0f;
constexpr float kCellSize = 64.0f;
constexpr float kHalfQuad = 31.0f;

State g_cursor;

float UiDistance() { return static_cast<float>(Display::GetSettings().uiPlaneDistance); }

void Rotate(const float m[16], const float in[3], float out[3])
{
    for (int j = 0; j < 3; ++j)
        out[j] = in[0] * m[j] + in[1] * m[4 + j] + in[2] * m[8 + j];
}

// The cursor under the program's pointer on the interface plane, at the middle of the pointer's
// pixel: the system reports rows 0 to height - 1, and the first and the last row are inside the
// window like any other.
void PlaceUnderPointer(const Display::ViewRect& rect)
{
    const Camera::State& camera = Camera::GetState();
    const InputSample& s = GetFrameState().input;
    const float depth = Display::ProjectToWindow({0.0f, 0.0f, -UiDistance()}).z;
    const Qel::Vector3<float> p = Display::UnprojectFromWindow(
        static_cast<float>(s.x) + 0.5f, static_cast<float>(rect.height - s.y + rect.y) - 0.5f, depth);
    const float local[3] = {p.x, p.y, p.z};
    float world[3];
    Rotate(camera.world, local, world);
    for (int i = 0; i < 3; ++i)
        g_cursor.position[i] = camera.position[i] + world[i];
}

} // namespace

State& GetState() { return g_cursor; }

Cell GetCell(uint32_t shape)
{
    const uint32_t i = shape & 7u;
    const float s0 = static_cast<float>(i % 4) * kCellSize;
    const float t0 = static_cast<float>(i / 4) * kCellSize;
    return {(s0 + 1) / kCursorImageSize, (t0 + kCellSize - 1) / kCursorImageSize, (s0 + kCellSize - 1) / kCursorImageSize,
            (t0 + 1) / kCursorImageSize};
}

Cell GetShapeCell() { return GetCell(GetFrameState().requestedCursor); }

void Reset()
{
    g_cursor.position[0] = 0.0f;
    g_cursor.position[1] = 0.0f;
    g_cursor.position[2] = -UiDistance();
    g_cursor.syncedCaptureCount = 0;
}

void Update()
{
    // The program's pointer is the system's: the cursor stands under it on the interface plane
    // every frame, wherever the camera is and however the pointer got there.
    if (!Input::IsCaptured())
        return;
    Display::ViewRect rect = Display::GetViewRect(1);
    if (rect.width < 1)
        rect.width = 1;
    if (rect.height < 1)
        rect.height = 1;
    g_cursor.syncedCaptureCount = Input::GetCaptureCount();
    PlaceUnderPointer(rect);
}

void RefreshQuad()
{
    const uint32_t shape = GetFrameState().requestedCursor & 7u;
    if (g_cursor.quadBuffer != 0 && shape == g_cursor.quadShape)
        return;
    const Cell c = GetCell(shape);
    Ostrel::Projects::Detail::TexturedVertexArray vertices;
    if (!vertices.Resize(4))
        return;
    Ostrel::Projects::Detail::TexturedVertex* v = vertices.Data();
    v[0] = {c.s0, c.t0, -kHalfQuad, kHalfQuad, 0};
    v[1] = {c.s1, c.t0, kHalfQuad, kHalfQuad, 0};
    v[2] = {c.s1, c.t1, kHalfQuad, -kHalfQuad, 0};
    v[3] = {c.s0, c.t1, -kHalfQuad, -kHalfQuad, 0};
    Ostrel::Projects::Detail::UploadVertexBuffer(g_cursor.quadBuffer, vertices);
    g_cursor.quadShape = shape;
}

void Draw()
{
    const BufferObjectTable& t = GetBufferObjectTable();
    if (!Input::IsCaptured() || g_cursor.quadBuffer == 0 || !t.glBindBufferARB)
        return;
    const Camera::State& camera = Camera::GetState();
    GlStateStack& stack = GetGlStateStack();
    stack.SetDepthTest(false);
    stack.SetTexture2D(true);
    glPushMatrix();
    glTranslatef(g_cursor.position[0], g_cursor.position[1], g_cursor.position[2]);
    glMultMatrixf(camera.world);
    glColor4ub(255, 255, 255, 255);
    GetGlStateCalls().bindTexture(GL_TEXTURE_2D, Skin::CursorTexture);
    const Qel::Vector2<float> pixel = Display::WindowToUiPlane(1.0f, 1.0f, UiDistance());
    // One quad unit is one window pixel (the plane's y points down the window, like the
    // artwork's rows).
    glScalef(pixel.x, pixel.y, 1.0f);
    stack.SetTexture2D(true);
    stack.SetBlend(false);
    stack.SetAlphaTest(true);
    stack.SetAlphaFunc(GL_NOTEQUAL, 0.0f);
    t.glBindBufferARB(GL_ARRAY_BUFFER_ARB, g_cursor.quadBuffer);
    glInterleavedArrays(GL_T2F_V3F, 0, nullptr);
    glDrawArrays(GL_QUADS, 0, 4);
    t.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    GetGlStateCalls().bindTexture(GL_TEXTURE_2D, 0);
    glPopMatrix();
}

void DeleteQuad()
{
    const BufferObjectTable& t = GetBufferObjectTable();
    if (g_cursor.quadBuffer != 0 && t.glDeleteBuffersARB)
        t.glDeleteBuffersARB(1, &g_cursor.quadBuffer);
    g_cursor.quadBuffer = 0;
    g_cursor.quadShape = 0;
}

} // namespace Zorbel::StereoCursor
