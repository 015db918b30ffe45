#pragma once
// What the stock controls share: colour arithmetic (channel products and the state fade), the
// render state every control draws in, and handing back the vertex buffers they cache.
// Main thread only.
#include <cstdint>

namespace Zorbel::Windows::Controls {

class Div;

// The disabled tint: the colour channels stay, alpha is halved (128 / 255).
inline constexpr uint32_t kDisabledTint = 0x80FFFFFFu;

// Channel by channel a × b / 255 (0xAARRGGBB values).
uint32_t MultiplyColours(uint32_t a, uint32_t b);

// The fade step of a frame: about 4 channel steps per millisecond, at least 1.
uint32_t FadeStep(uint32_t elapsedMs);
// Each channel of current moves toward target's by at most step, landing on it when closer.
uint32_t FadeColour(uint32_t current, uint32_t target, uint32_t step);

// Alpha test off, blending on with source alpha / one minus source alpha, each only when the
// render-state stack's top differs.
void SetBlendedDrawState();

// Deletes a cached vertex buffer and zeroes the name; nothing for 0 or without a context.
void DeleteVertexBuffer(uint32_t& name);

// Whether a float size or position field holds a value (the unset marker has every bit of 0x7F000000).
bool IsSetValue(float value);
// The unset marker itself.
float UnsetValue();

// No padding on any side and no spacing between children on either axis.
void ZeroSpacing(Div* div);

} // namespace Zorbel::Windows::Controls
