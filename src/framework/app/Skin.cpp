#include "framework/app/Skin.h"

#include "base/BuiltinMemoryStream.h"
#include "base/Memory.h"
#include "framework/app/GlEntryPoints.h"
#include "framework/app/TextureDeletion.h"
#include "framework/app/GlStateStack.h"
#include "framework/app/GlUploads.h"
#include "imaging/Bitmap.h"
#include "imaging/TargaReader.h"
#include "platform/Gl.h"

// The built-in images, generated from tools/skin/*.tga by the build.
extern "C" const unsigned char ostrel_skin_tga[];
extern "C" const unsigned int ostrel_skin_tga_size;
extern "C" const unsigned char ostrel_cursor_tga[];
extern "C" const unsigned int ostrel_cursor_tga_size;

namespace Zorbel::Skin {

uint32_t SkinTexture = 0;
uint32_t CursorTexture = 0;

namespace {

using Ostrel::Projects::Detail::TexturedVertex;
using Ostrel::Projects::Detail::TexturedVertexArray;

// {s0, t0, s1, t1} in texels of the 512 x 512 skin.
constexpr float kTable[kElementCount][4] = {
    {1, 129, 129, 1},     {1, 257, 127, 131},   {129, 257, 255, 131}, {131, 129, 259, 1},   {261, 129, 389, 1},
    {391, 65, 455, 1},    {391, 131, 455, 67},  {457, 25, 481, 1},    {483, 25, 507, 1},    {457, 51, 481, 27},
    {483, 51, 507, 27},   {457, 77, 481, 53},   {483, 77, 507, 53},   {457, 103, 481, 79},  {483, 103, 507, 79},
    {457, 129, 481, 105}, {483, 129, 507, 105}, {257, 155, 281, 131}, {283, 155, 307, 131}, {309, 155, 333, 131},
    {335, 155, 359, 131}, {361, 155, 385, 131}, {457, 155, 481, 131}, {483, 155, 507, 131}, {387, 157, 411, 133},
    {413, 157, 437, 133}, {257, 181, 281, 157}, {283, 181, 307, 157}, {309, 181, 333, 157}, {335, 181, 359, 157},
    {361, 181, 385, 157}, {439, 181, 463, 157}, {465, 181, 489, 157},
};

// Which corner of the texture rectangle the first vertex takes, per rotation.
constexpr uint32_t kFirstCorner[4] = {3, 1, 2, 0};
// The nine-patch cell each quad shows, per first corner.
constexpr uint32_t kCells[4][9] = {
    {0, 1, 2, 3, 4, 5, 6, 7, 8},
    {2, 5, 8, 1, 4, 7, 0, 3, 6},
    {8, 7, 6, 5, 4, 3, 2, 1, 0},
    {6, 3, 0, 7, 4, 1, 8, 5, 2},
};

UvRect g_table[kElementCount];
bool g_tableBuilt = false;

void BuildTable()
{
    for (uint32_t i = 0; i < kElementCount; ++i)
        g_table[i] = {kTable[i][0] / kSkinSize, kTable[i][1] / kSkinSize, kTable[i][2] / kSkinSize,
                      kTable[i][3] / kSkinSize};
    g_tableBuilt = true;
}

// One quad: vertex i at the rectangle's corner i (p0, (p1.x, p0.y), p1, (p0.x, p1.y)) with
// texture corner (k + i) mod 4 of [(sa, ta), (sb, ta), (sb, tb), (sa, tb)].
void AddQuad(TexturedVertex* out, float x0, float y0, float x1, float y1, float sa, float ta, float sb, float tb,
             uint32_t k)
{
    const float cs[4] = {sa, sb, sb, sa};
    const float ct[4] = {ta, ta, tb, tb};
    const float xs[4] = {x0, x1, x1, x0};
    const float ys[4] = {y0, y0, y1, y1};
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t c = (k + i) % 4;
        out[i] = {cs[c], ct[c], xs[i], ys[i], 0.0f};
    }
}

bool MakeArray(TexturedVertexArray& vertices, uint32_t count)
{
    return vertices.Resize(count) != nullptr;
}

bool LoadImage(const EmbeddedImage& image, uint32_t& texture)
{
    Qel::BuiltinMemoryStream stream(image.bytes, image.size);
    Qel::Imaging::Bitmap<Qel::Allocator> bitmap;
    if (!Qel::Imaging::TargaDecode(stream, bitmap))
        return false;
    return Ostrel::Projects::Detail::UploadBitmapTexture(texture, bitmap);
}

void SetParameters(uint32_t texture, GLint filter)
{
    if (texture == 0)
        return;
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void DrawBuffer(uint32_t buffer, uint32_t colour, int32_t count)
{
    const BufferObjectTable& t = GetBufferObjectTable();
    if (buffer == 0 || (colour >> 24) == 0 || !t.glBindBufferARB)
        return;
    glColor4ub(static_cast<GLubyte>(colour >> 16), static_cast<GLubyte>(colour >> 8), static_cast<GLubyte>(colour),
               static_cast<GLubyte>(colour >> 24));
    t.glBindBufferARB(GL_ARRAY_BUFFER_ARB, buffer);
    GlStateStack& stack = GetGlStateStack();
    stack.SetTexture2D(true);
    GetGlStateCalls().bindTexture(GL_TEXTURE_2D, SkinTexture);
    glInterleavedArrays(GL_T2F_V3F, 0, nullptr);
    glDrawArrays(GL_QUADS, 0, count);
    t.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    GetGlStateCalls().bindTexture(GL_TEXTURE_2D, 0);
}

} // namespace

EmbeddedImage GetSkinImage() { return {ostrel_skin_tga, ostrel_skin_tga_size}; }
EmbeddedImage GetCursorImage() { return {ostrel_cursor_tga, ostrel_cursor_tga_size}; }

void Load()
{
    LoadImage(GetCursorImage(), CursorTexture);
    LoadImage(GetSkinImage(), SkinTexture);
    SetParameters(CursorTexture, GL_NEAREST);
    SetParameters(SkinTexture, GL_LINEAR);
}

void Delete()
{
    if (CursorTexture != 0)
        DeleteTextureNames(1, &CursorTexture);
    if (SkinTexture != 0)
        DeleteTextureNames(1, &SkinTexture);
    CursorTexture = SkinTexture = 0;
}

const UvRect* GetUvRect(uint32_t element)
{
    if (!g_tableBuilt)
        BuildTable();
    return &g_table[element < kElementCount ? element : 0];
}

bool BuildQuad(uint32_t element, uint32_t& buffer, Point p0, Point p1, uint32_t rotation)
{
    const UvRect& e = *GetUvRect(element);
    TexturedVertexArray vertices;
    if (!MakeArray(vertices, 4))
        return false;
    AddQuad(vertices.Data(), p0.x, p0.y, p1.x, p1.y, e.s0, e.t0, e.s1, e.t1, kFirstCorner[rotation & 3u]);
    Ostrel::Projects::Detail::UploadVertexBuffer(buffer, vertices);
    return true;
}

bool BuildInsetNinePatch(uint32_t element, uint32_t& buffer, Point p0, Point p1, uint32_t rotation)
{
    const UvRect& e = *GetUvRect(element);
    const float ds = e.s1 - e.s0, dt = e.t1 - e.t0;
    return BuildNinePatch(buffer, {e.s0, e.t0}, {e.s1, e.t1}, {e.s0 + kUvBorder * ds, e.t0 + kUvBorder * dt},
                          {e.s1 - kUvBorder * ds, e.t1 - kUvBorder * dt}, p0, p1, {p0.x + kBorder, p0.y + kBorder},
                          {p1.x - kBorder, p1.y - kBorder}, rotation);
}

bool BuildNinePatch(uint32_t& buffer, Point uvMin, Point uvMax, Point innerUvMin, Point innerUvMax, Point p0, Point p1,
                    Point innerP0, Point innerP1, uint32_t rotation)
{
    TexturedVertexArray vertices;
    if (!MakeArray(vertices, 36)) {
        Ostrel::Projects::Detail::UploadVertexBuffer(buffer, TexturedVertexArray());
        return false;
    }
    const float X[4] = {p0.x, innerP0.x, innerP1.x, p1.x};
    const float Y[4] = {p0.y, innerP0.y, innerP1.y, p1.y};
    const float S[4] = {uvMin.x, innerUvMin.x, innerUvMax.x, uvMax.x};
    const float T[4] = {uvMin.y, innerUvMin.y, innerUvMax.y, uvMax.y};
    const uint32_t k = kFirstCorner[rotation & 3u];
    for (uint32_t r = 0; r < 3; ++r)
        for (uint32_t q = 0; q < 3; ++q) {
            const uint32_t m = kCells[k][3 * r + q];
            AddQuad(vertices.Data() + 4 * (3 * r + q), X[q], Y[r], X[q + 1], Y[r + 1], S[m % 3], T[m / 3],
                    S[m % 3 + 1], T[m / 3 + 1], k);
        }
    Ostrel::Projects::Detail::UploadVertexBuffer(buffer, vertices);
    return true;
}

bool BuildSixPatch(uint32_t& buffer, Point uvMin, Point uvMax, float ds, float dt, Point p0, Point p1)
{
    TexturedVertexArray vertices;
    if (!MakeArray(vertices, 24)) {
        Ostrel::Projects::Detail::UploadVertexBuffer(buffer, TexturedVertexArray());
        return false;
    }
    const float S[4] = {uvMin.x, uvMin.x + ds, uvMax.x - ds, uvMax.x};
    const float T[3] = {uvMin.y, uvMax.y - dt, uvMax.y};
    const float X[4] = {p0.x, p0.x + kBorder, p1.x - kBorder, p1.x};
    const float Y[3] = {p0.y, p1.y - kBorder, p1.y};
    for (uint32_t r = 0; r < 2; ++r)
        for (uint32_t q = 0; q < 3; ++q)
            AddQuad(vertices.Data() + 4 * (3 * r + q), X[q], Y[r], X[q + 1], Y[r + 1], S[q], T[r], S[q + 1], T[r + 1], 0);
    Ostrel::Projects::Detail::UploadVertexBuffer(buffer, vertices);
    return true;
}

void DrawQuad(uint32_t buffer, uint32_t colour) { DrawBuffer(buffer, colour, 4); }
void DrawNinePatch(uint32_t buffer, uint32_t colour) { DrawBuffer(buffer, colour, 36); }
void DrawSixPatch(uint32_t buffer, uint32_t colour) { DrawBuffer(buffer, colour, 24); }

} // namespace Zorbel::Skin
