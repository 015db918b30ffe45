#pragma once
// Texture and textured-vertex uploads of the mesh code, in the least form that the frame's skin
// and stereo cursor need; the mesh blocks use the same calls. Main thread, GL context current.
#include "base/Array.h"

#include <cstdint>

namespace Ostrel::Projects::Detail {

// One GL_T2F_V3F vertex: texture s, t, then position x, y, z.
struct TexturedVertex {
    float s = 0, t = 0, x = 0, y = 0, z = 0;
};
static_assert(sizeof(TexturedVertex) == 20);

using TexturedVertexArray = Qel::Array<TexturedVertex>;

struct GlTextureFormats {
    uint32_t internalFormat = 0;
    uint32_t format = 0;
    uint32_t type = 0;
};

// The GL formats of a pixel-format code; false for a code without them.
bool GetGLTextureFormats(uint32_t pixelFormat, GlTextureFormats& formats);
// glTexImage2D of level 0 into the named texture (bound, then unbound); false for an unknown
// format.
bool UploadTexture(uint32_t name, uint32_t width, uint32_t height, uint32_t pixelFormat, const void* pixels);
// Creates the buffer when name is 0, overwrites it in place when the size is unchanged, else
// replaces its storage; an empty array deletes it and sets name to 0.
void UploadVertexBuffer(uint32_t& name, const TexturedVertexArray& vertices);

// Vertex uploads so far (tests see that nothing was uploaded).
uint64_t GetVertexUploadCount();

} // namespace Ostrel::Projects::Detail
