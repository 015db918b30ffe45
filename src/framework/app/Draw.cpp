#include "framework/app/Draw.h"

#include "framework/app/GlEntryPoints.h"
#include "platform/Gl.h"

namespace Zorbel {

namespace Draw {
uint32_t UnitSquareBuffer = 0;
uint32_t UnitHLineBuffer = 0;
uint32_t UnitVLineBuffer = 0;
uint32_t OpenFrameY0Buffer = 0;
uint32_t OpenFrameY1Buffer = 0;
} // namespace Draw

namespace {

void SetColour(uint32_t colour)
{
    glColor4ub(static_cast<GLubyte>(colour >> 16), static_cast<GLubyte>(colour >> 8), static_cast<GLubyte>(colour),
               static_cast<GLubyte>(colour >> 24));
}

bool HasAlpha(uint32_t colour) { return (colour >> 24) != 0; }

// Builds one shared buffer from a vertex list; the name stays 0 when the array cannot be had.
void CreateShape(uint32_t& name, std::initializer_list<Vertex2f> vertices)
{
    VertexArray array;
    if (!ReserveVertexArray(array, static_cast<uint32_t>(vertices.size())))
        return;
    for (const Vertex2f& v : vertices)
        array.PushBack(v);
    UploadVertexBuffer(name, array);
}

void DeleteShape(uint32_t& name)
{
    const BufferObjectTable& t = GetBufferObjectTable();
    if (name != 0 && t.glDeleteBuffersARB)
        t.glDeleteBuffersARB(1, &name);
    name = 0;
}

} // namespace

void UploadVertexBuffer(uint32_t& name, const VertexArray& vertices)
{
    const BufferObjectTable& t = GetBufferObjectTable();
    const uint32_t count = vertices.Count();
    const GLsizeiptrARB bytes = static_cast<GLsizeiptrARB>(count) * static_cast<GLsizeiptrARB>(sizeof(Vertex2f));
    if (!t.glBindBufferARB)
        return;
    if (name == 0) {
        if (count == 0)
            return;
        GLuint created = 0;
        t.glGenBuffersARB(1, &created);
        if (created == 0)
            return;
        t.glBindBufferARB(GL_ARRAY_BUFFER_ARB, created);
        t.glBufferDataARB(GL_ARRAY_BUFFER_ARB, bytes, vertices.Data(), GL_DYNAMIC_DRAW_ARB);
        t.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
        name = created;
        return;
    }
    if (count == 0) {
        t.glDeleteBuffersARB(1, &name);
        name = 0;
        return;
    }
    t.glBindBufferARB(GL_ARRAY_BUFFER_ARB, name);
    GLint size = 0;
    t.glGetBufferParameterivARB(GL_ARRAY_BUFFER_ARB, GL_BUFFER_SIZE_ARB, &size);
    if (size != bytes)
        t.glBufferDataARB(GL_ARRAY_BUFFER_ARB, bytes, vertices.Data(), GL_DYNAMIC_DRAW_ARB);
    else
        t.glBufferSubDataARB(GL_ARRAY_BUFFER_ARB, 0, bytes, vertices.Data());
    t.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
}

bool ReserveVertexArray(VertexArray& vertices, uint32_t count)
{
    return vertices.Reserve(count) != nullptr;
}

namespace Draw {

void CreateBuffers()
{
    CreateShape(UnitSquareBuffer, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    CreateShape(UnitHLineBuffer, {{0, 0}, {1, 0}});
    CreateShape(UnitVLineBuffer, {{0, 0}, {0, 1}});
    CreateShape(OpenFrameY0Buffer, {{1, 0}, {1, 1}, {0, 1}, {0, 0}});
    CreateShape(OpenFrameY1Buffer, {{0, 1}, {0, 0}, {1, 0}, {1, 1}});
}

void DeleteBuffers()
{
    DeleteShape(OpenFrameY1Buffer);
    DeleteShape(OpenFrameY0Buffer);
    DeleteShape(UnitVLineBuffer);
    DeleteShape(UnitHLineBuffer);
    DeleteShape(UnitSquareBuffer);
}

bool CanDraw(uint32_t name)
{
    return name != 0 && GetBufferObjectTable().glBindBufferARB != nullptr;
}

void DrawBuffer(uint32_t name, uint32_t mode, int32_t count)
{
    const BufferObjectTable& t = GetBufferObjectTable();
    if (name == 0 || !t.glBindBufferARB)
        return;
    t.glBindBufferARB(GL_ARRAY_BUFFER_ARB, name);
    glInterleavedArrays(GL_V2F, 0, nullptr);
    glDrawArrays(mode, 0, count);
    t.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
}

void RectOutline(float x, float y, float w, float h, uint32_t colour)
{
    if (!CanDraw(UnitSquareBuffer) || !HasAlpha(colour))
        return;
    const float l = kLineWidth;
    SetColour(colour);
    glPushMatrix();
    glTranslatef(x + l / 2, y + l / 2, 0.0f);
    glScalef(w - l, h - l, 1.0f);
    glLineWidth(1.0f);
    DrawBuffer(UnitSquareBuffer, GL_LINE_LOOP, 4);
    glPopMatrix();
}

void Underline(float x0, float x, float y, float w, float h, uint32_t colour)
{
    const float l = kLineWidth;
    // Each part checks the buffer it binds: a missing one would have GL read vertices from
    // address 0.
    if (CanDraw(OpenFrameY1Buffer) && HasAlpha(colour)) {
        SetColour(colour);
        glPushMatrix();
        glTranslatef(x + l / 2, y + l / 2, 0.0f);
        glScalef(w - l, h - l / 2, 1.0f);
        glLineWidth(1.0f);
        DrawBuffer(OpenFrameY1Buffer, GL_LINE_STRIP, 4);
        glPopMatrix();
    }
    if (w > x0 && CanDraw(UnitHLineBuffer)) {
        SetColour(colour);
        glPushMatrix();
        glTranslatef(x + x0, y + h, 0.0f);
        glScalef(w - x0, 1.0f, 1.0f);
        glLineWidth(1.0f);
        DrawBuffer(UnitHLineBuffer, GL_LINES, 2);
        glPopMatrix();
    }
}

} // namespace Draw

} // namespace Zorbel
