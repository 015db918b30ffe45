#pragma once
// What the wires and editing overlays share when they draw (main thread): a render-state record
// of their own with blending on and the alpha and depth tests off, and the indexed coloured
// line draw of the grid view and the lattice overlay.
#include <cstdint>

#include "framework/app/GlStateStack.h"

namespace Ostrel::Projects::Detail {

// Pushes a copy of the top render-state record for the scope and switches it to overlay drawing:
// blending on (SRC_ALPHA / ONE_MINUS_SRC_ALPHA), alpha test and depth test off. Nothing on an
// empty stack; the caller's record is then left alone.
class ScopedOverlayState {
public:
    ScopedOverlayState();
    ~ScopedOverlayState();
    ScopedOverlayState(const ScopedOverlayState&) = delete;
    ScopedOverlayState& operator=(const ScopedOverlayState&) = delete;

    bool IsPushed() const { return pushed_; }
    // Blending on or off in the pushed record.
    void SetBlend(bool on);

private:
    Zorbel::GlStateStack& stack_;
    bool pushed_ = false;
};

// GL_LINES over GL_C4UB_V3F vertices with u32 indices, both from buffer objects; nothing when a
// name or the count is 0 or without buffer objects. Leaves both targets unbound and the client
// arrays as it found them.
void DrawIndexedColorLines(uint32_t vertexBuffer, uint32_t indexBuffer, uint32_t indexCount);

} // namespace Ostrel::Projects::Detail
