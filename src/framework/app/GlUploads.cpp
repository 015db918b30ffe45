#include "framework/app/GlUploads.h"

#include "framework/app/GlEntryPoints.h"
#include "platform/Gl.h"

namespace Ostrel::Projects::Detail {

namespace {
uint64_t g_vertexUploads = 0;
}

bool GetGLTextureFormats(uint32_t pixelFormat, GlTextureFormats& f)
{
    switch (pixelFormat) {
    case 20: f = {GL_RGB, GL_BGR, GL_UNSIGNED_BYTE}; return true;   // B, G, R
    case 21: f = {GL_RGBA, GL_BGRA, GL_UNSIGNED_BYTE}; return true; // B, G, R, A
    case 22: f = {GL_RGB, GL_BGRA, GL_UNSIGNED_BYTE}; return true;  // B, G, R, X
    case 32: f = {GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE}; return true; // R, G, B, A
    case 33: f = {GL_RGB, GL_RGBA, GL_UNSIGNED_BYTE}; return true;  // R, G, B, X
    case 50: f = {GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE}; return true;
    case 0x80000110u: f = {GL_RGB, GL_RGB, GL_UNSIGNED_BYTE}; return true;
    default: return false;
    }
}

bool UploadTexture(uint32_t name, uint32_t width, uint32_t height, uint32_t pixelFormat, const void* pixels)
{
    GlTextureFormats f;
    if (!GetGLTextureFormats(pixelFormat, f))
        return false;
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(f.internalFormat), static_cast<GLsizei>(width),
                 static_cast<GLsizei>(height), 0, f.format, f.type, pixels);
    glBindTexture(GL_TEXTURE_2D, 0);
    return true;
}

void UploadVertexBuffer(uint32_t& name, const TexturedVertexArray& vertices)
{
    const Zorbel::BufferObjectTable& t = Zorbel::GetBufferObjectTable();
    if (!t.glBindBufferARB)
        return;
    const uint32_t count = vertices.Count();
    const GLsizeiptrARB bytes = static_cast<GLsizeiptrARB>(count) * static_cast<GLsizeiptrARB>(sizeof(TexturedVertex));
    if (count == 0) {
        if (name != 0)
            t.glDeleteBuffersARB(1, &name);
        name = 0;
        return;
    }
    ++g_vertexUploads;
    if (name == 0) {
        GLuint created = 0;
        t.glGenBuffersARB(1, &created);
        if (created == 0)
            return;
        name = created;
        t.glBindBufferARB(GL_ARRAY_BUFFER_ARB, name);
        t.glBufferDataARB(GL_ARRAY_BUFFER_ARB, bytes, vertices.Data(), GL_DYNAMIC_DRAW_ARB);
        t.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
        return;
    }
    t.glBindBufferARB(GL_ARRAY_BUFFER_ARB, name);
    GLint size = 0;
    t.glGetBufferParameterivARB(GL_ARRAY_BUFFER_ARB, GL_BUFFER_SIZE_ARB, &size);
    if (size == bytes)
        t.glBufferSubDataARB(GL_ARRAY_BUFFER_ARB, 0, bytes, vertices.Data());
    else
        t.glBufferDataARB(GL_ARRAY_BUFFER_ARB, bytes, vertices.Data(), GL_DYNAMIC_DRAW_ARB);
    t.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
}

uint64_t GetVertexUploadCount() { return g_vertexUploads; }

} // namespace Ostrel::Projects::Detail
