#pragma once
// The five shared unit-shape vertex buffers from which every filled rectangle, outline and line
// of the interface is drawn (scaled and placed by the model-view matrix, so no vertex data is
// built per frame), the two outline operations built on them, and the upload of small vertex
// arrays into buffer objects. Main thread, GL context current; sizes in interface units.
#include "base/Array.h"
#include "base/Geometry.h"

#include <cstdint>

namespace Zorbel {

// One vertex of an uploaded array: two floats (GL_V2F).
using Vertex2f = Qel::Vector2<float>;
static_assert(sizeof(Vertex2f) == 8);

using VertexArray = Qel::Array<Vertex2f>;

// Creates, refills or deletes the buffer `name` (0 = none) from `vertices`: no name and no
// vertices does nothing; no name creates one (when the buffer entry points exist); a name with no
// vertices deletes it and sets it to 0; otherwise the data is replaced in place when the size
// is unchanged and reallocated when it is not.
void UploadVertexBuffer(uint32_t& name, const VertexArray& vertices);
// Grows the capacity of `vertices` to at least count; false when the memory cannot be had.
bool ReserveVertexArray(VertexArray& vertices, uint32_t count);

namespace Draw {

// Names of the shared buffers, 0 while a buffer does not exist.
extern uint32_t UnitSquareBuffer; // (0,0) (1,0) (1,1) (0,1)
extern uint32_t UnitHLineBuffer;  // (0,0) (1,0)
extern uint32_t UnitVLineBuffer;  // (0,0) (0,1)
extern uint32_t OpenFrameY0Buffer; // (1,0) (1,1) (0,1) (0,0): the edges x = 1, y = 1, x = 0
extern uint32_t OpenFrameY1Buffer; // (0,1) (0,0) (1,0) (1,1): the edges x = 0, y = 0, x = 1

// Line width of the outlines, in interface units.
inline constexpr float kLineWidth = 0.0012f;

// At GL set-up, after the buffer entry points are loaded.
void CreateBuffers();
// At GL teardown: deletes every buffer that has a name; each name becomes 0.
void DeleteBuffers();

// Colours are 0xAARRGGBB; alpha 0 draws no outline.
// A rectangle's four edges, inset by half a line width.
void RectOutline(float x, float y, float w, float h, uint32_t colour);
// A frame whose top edge (at y + h) is open over its first x0 units: x0 = 0 closes it, x0 >= w
// leaves the three other sides.
void Underline(float x0, float x, float y, float w, float h, uint32_t colour);

// True when `name` can be bound and drawn (the buffer exists and the entry points are there).
bool CanDraw(uint32_t name);
// Binds `name`, points GL_V2F at offset 0 and draws count vertices as `mode`, then unbinds.
void DrawBuffer(uint32_t name, uint32_t mode, int32_t count);

} // namespace Draw

} // namespace Zorbel
