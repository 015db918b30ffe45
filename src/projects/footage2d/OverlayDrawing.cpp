#include "projects/footage2d/OverlayDrawing.h"

#include "framework/app/GlEntryPoints.h"
#include "framework/app/GlUploads.h"
#include "platform/Gl.h"
#include "projects/footage2d/GlLineSets.h"

namespace Ostrel::Projects::Detail {

ScopedOverlayState::ScopedOverlayState() : stack_(Zorbel::GetGlStateStack())
{
    pushed_ = !stack_.IsEmpty() && stack_.Push(stack_.Top());
    if (!pushed_)
        return;
    stack_.SetBlend(true);
    stack_.SetAlphaTest(false);
    stack_.SetDepthTest(false);
    ApplyAlphaBlend();
}

ScopedOverlayState::~ScopedOverlayState()
{
    if (pushed_)
        stack_.Pop();
}

void ScopedOverlayState::SetBlend(bool on)
{
    if (pushed_)
        stack_.SetBlend(on);
}

void DrawIndexedColorLines(uint32_t vertexBuffer, uint32_t indexBuffer, uint32_t indexCount)
{
    if (vertexBuffer == 0 || indexBuffer == 0 || indexCount == 0 ||
        Zorbel::GetBufferObjectTable().glBindBufferARB == nullptr)
        return;
    ScopedBufferBinding indices(GL_ELEMENT_ARRAY_BUFFER_ARB, indexBuffer);
    ScopedBufferBinding vertices(GL_ARRAY_BUFFER_ARB, vertexBuffer);
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glInterleavedArrays(GL_C4UB_V3F, 0, nullptr);
    glDrawElements(GL_LINES, static_cast<GLsizei>(indexCount), GL_UNSIGNED_INT, nullptr);
    glPopClientAttrib();
}

} // namespace Ostrel::Projects::Detail
