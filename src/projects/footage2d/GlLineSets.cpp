#include "projects/footage2d/GlLineSets.h"

#include "framework/app/GlEntryPoints.h"
#include "framework/app/GlStateStack.h"
#include "platform/Gl.h"

namespace Ostrel::Projects::Detail {

namespace {

// Overlay strokes: a wide dark one under a thin light one.
constexpr float kOutlineWidth = 5.0f;
constexpr float kCoreWidth = 1.0f;
constexpr float kOutlinePointSize = 9.0f;
constexpr float kCorePointSize = 5.0f;

bool HaveBufferObjects() { return Zorbel::GetBufferObjectTable().glBindBufferARB != nullptr; }

// glInterleavedArrays switches client arrays on; they are put back as they were on the way out.
class ClientArrays {
public:
    ClientArrays() { glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT); }
    ~ClientArrays() { glPopClientAttrib(); }
    ClientArrays(const ClientArrays&) = delete;
    ClientArrays& operator=(const ClientArrays&) = delete;
};

class PushedMatrix {
public:
    PushedMatrix() { glPushMatrix(); }
    ~PushedMatrix() { glPopMatrix(); }
    PushedMatrix(const PushedMatrix&) = delete;
    PushedMatrix& operator=(const PushedMatrix&) = delete;
};

// A copy of the top render-state record for the scope; nothing on an empty stack.
class PushedRenderState {
public:
    PushedRenderState() : stack_(Zorbel::GetGlStateStack())
    {
        pushed_ = !stack_.IsEmpty() && stack_.Push(stack_.Top());
    }
    ~PushedRenderState()
    {
        if (pushed_)
            stack_.Pop();
    }
    PushedRenderState(const PushedRenderState&) = delete;
    PushedRenderState& operator=(const PushedRenderState&) = delete;

    bool IsPushed() const { return pushed_; }

private:
    Zorbel::GlStateStack& stack_;
    bool pushed_ = false;
};

struct AxisLine {
    float from[3];
    float to[3];
    uint8_t colour[4]; // memory order red, green, blue, alpha
};

constexpr AxisLine kAxes[] = {
    {{-0.1f, 0, 0}, {1, 0, 0}, {0, 0, 255, 255}},
    {{0, -0.1f, 0}, {0, 1, 0}, {0, 255, 0, 255}},
    {{0, 0, -0.1f}, {0, 0, 1}, {255, 0, 0, 255}},
};

} // namespace

void GlLineSet::Draw() const
{
    if (vertexCount == 0 || vertexBuffer == 0 || !HaveBufferObjects())
        return;
    // Indices without their buffer would be read from client address 0.
    if (indexCount != 0 && indexBuffer == 0)
        return;
    ScopedBufferBinding indices(GL_ELEMENT_ARRAY_BUFFER_ARB, indexCount != 0 ? indexBuffer : 0);
    ScopedBufferBinding vertices(GL_ARRAY_BUFFER_ARB, vertexBuffer);
    ClientArrays arrays;
    glInterleavedArrays(GL_V3F, 0, nullptr);
    const struct {
        const float* colour;
        float width;
    } passes[] = {{colourA, kOutlineWidth}, {colourB, kCoreWidth}};
    for (const auto& pass : passes) {
        glColor4fv(pass.colour);
        glLineWidth(pass.width);
        if (indexCount != 0)
            glDrawElements(GL_LINES, static_cast<GLsizei>(indexCount), GL_UNSIGNED_INT, nullptr);
        else
            glDrawArrays(GL_LINES, 0, static_cast<GLsizei>(vertexCount));
    }
    glLineWidth(kCoreWidth);
}

void GlLineSet::ReleaseBuffers()
{
    QueueBufferDeletion(indexBuffer);
    QueueBufferDeletion(vertexBuffer);
}

void GlPointSet::Draw() const
{
    if (vertexCount == 0 || vertexBuffer == 0 || !HaveBufferObjects())
        return;
    ScopedBufferBinding vertices(GL_ARRAY_BUFFER_ARB, vertexBuffer);
    ClientArrays arrays;
    glInterleavedArrays(GL_V3F, 0, nullptr);
    glColor4fv(colourA);
    glPointSize(kOutlinePointSize);
    glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(vertexCount));
    glColor4fv(colourB);
    glPointSize(kCorePointSize);
    glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(vertexCount));
    glPointSize(1.0f);
}

void GlPointSet::ReleaseBuffers() { QueueBufferDeletion(vertexBuffer); }

void GlColorLineSet::EnsureAxes()
{
    if (vertexBuffer != 0)
        return;
    ColorVertexArray vertices;
    if (!vertices.Reserve(6))
        return;
    for (const AxisLine& line : kAxes) {
        for (const float* p : {line.from, line.to}) {
            ColorVertex v;
            v.r = line.colour[0];
            v.g = line.colour[1];
            v.b = line.colour[2];
            v.a = line.colour[3];
            v.x = p[0];
            v.y = p[1];
            v.z = p[2];
            vertices.PushBack(v);
        }
    }
    UploadColorVertexBuffer(vertexBuffer, vertices);
    if (vertexBuffer != 0)
        vertexCount = vertices.Count();
}

void GlColorLineSet::DrawScaled(float scale)
{
    EnsureAxes();
    PushedRenderState state;
    // Only on a record of our own: a copy that could not be pushed leaves the caller's record
    // in place, and switching depth testing off in it would outlast this call.
    if (state.IsPushed())
        Zorbel::GetGlStateStack().SetDepthTest(false);
    PushedMatrix matrix;
    glScalef(scale, scale, scale);
    if (vertexBuffer == 0 || vertexCount == 0 || !HaveBufferObjects())
        return;
    ScopedBufferBinding vertices(GL_ARRAY_BUFFER_ARB, vertexBuffer);
    ClientArrays arrays;
    glLineWidth(1.0f);
    glInterleavedArrays(GL_C4UB_V3F, 0, nullptr);
    glDrawArrays(GL_LINES, 0, static_cast<GLsizei>(vertexCount));
}

void GlColorLineSet::ReleaseBuffers() { QueueBufferDeletion(vertexBuffer); }

void ApplyAlphaBlend() { Zorbel::GetGlStateStack().SetBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); }

} // namespace Ostrel::Projects::Detail
