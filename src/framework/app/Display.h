#pragma once
// Rendering of one pass: the application's render callbacks around the scene and interface
// views, then the buffer swap. Only the mono mode exists so far.
#include <cstdint>

namespace Zorbel::Display {

// Render and swap; the last step of every frame pass.
void Present();
// One rendering pass for an eye (1 mono, 2 first eye, 3 second eye).
void RenderViews(uint32_t eye);
// Applies the default render state: 2D texturing on; blending, alpha and depth tests off;
// blend SRC_ALPHA / ONE_MINUS_SRC_ALPHA; alpha NOTEQUAL 0; depth LESS.
void ApplyDefaultRenderState();

} // namespace Zorbel::Display
