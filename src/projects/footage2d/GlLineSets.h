#pragma once
// The outlined line and point sets of the editing overlays (a wide stroke in one colour under a
// thin stroke in another), the coloured axis tripod that every un-projection plane draws, and
// the blend setting the overlays share. Plain records whose buffers are filled through
// GlUploads.h; drawing runs on the main thread and draws only from buffer objects, never from
// client memory, so without buffer objects nothing is drawn.
#include <cstdint>

#include "framework/app/GlUploads.h"

namespace Ostrel::Projects::Detail {

struct GlLineSet {
    float colourA[4] = {0, 0, 0, 1}; // the wide outline (red, green, blue, alpha)
    float colourB[4] = {1, 1, 1, 1}; // the thin core
    uint32_t indexCount = 0;         // 0: the vertices pairwise in order
    uint32_t vertexCount = 0;
    uint32_t indexBuffer = 0;  // u32 indices
    uint32_t vertexBuffer = 0; // PositionVertex data

    // GL_LINES twice: colour A at width 5, colour B at width 1; the line width is left at 1.
    // Nothing without vertices, and nothing when an index count is set but no index buffer.
    void Draw() const;
    // Queues the index buffer, then the vertex buffer, for deletion (any thread).
    void ReleaseBuffers();
};

struct GlPointSet {
    float colourA[4] = {0, 0, 0, 1};
    float colourB[4] = {1, 1, 1, 1};
    uint32_t vertexCount = 0;
    uint32_t vertexBuffer = 0; // PositionVertex data

    // GL_POINTS twice: colour A at size 9, colour B at size 5; the point size is left at 1.
    void Draw() const;
    void ReleaseBuffers();
};

// The axis tripod: x, y and z from -0.1 to 1, coloured by axis.
struct GlColorLineSet {
    uint32_t vertexCount = 0;
    uint32_t vertexBuffer = 0; // ColorVertex data

    // Builds the tripod's buffer while it has none.
    void EnsureAxes();
    // Draws the tripod under a uniform scale with depth testing off.
    void DrawScaled(float scale);
    void ReleaseBuffers();
};

// SRC_ALPHA / ONE_MINUS_SRC_ALPHA on the top render-state record; nothing on an empty stack.
void ApplyAlphaBlend();

} // namespace Ostrel::Projects::Detail
