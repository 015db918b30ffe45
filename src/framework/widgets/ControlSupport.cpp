#include "framework/widgets/ControlSupport.h"

#include "framework/app/GlEntryPoints.h"
#include "framework/app/GlStateStack.h"
#include "framework/widgets/Div.h"
#include "platform/Gl.h"

#include <algorithm>
#include <bit>

namespace Zorbel::Windows::Controls {

namespace {
constexpr uint32_t kUnsetBits = 0x7F000000u;
// Channel steps per second of the state fade.
constexpr uint32_t kFadePerSecond = 4096;
} // namespace

uint32_t MultiplyColours(uint32_t a, uint32_t b)
{
    uint32_t out = 0;
    for (uint32_t shift = 0; shift < 32; shift += 8)
        out |= (((a >> shift) & 0xFFu) * ((b >> shift) & 0xFFu) / 255u) << shift;
    return out;
}

uint32_t FadeStep(uint32_t elapsedMs)
{
    return std::max<uint32_t>(static_cast<uint32_t>(uint64_t(elapsedMs) * kFadePerSecond / 1000u), 1u);
}

uint32_t FadeColour(uint32_t current, uint32_t target, uint32_t step)
{
    uint32_t out = 0;
    for (uint32_t shift = 0; shift < 32; shift += 8) {
        const uint32_t c = (current >> shift) & 0xFFu, t = (target >> shift) & 0xFFu;
        uint32_t v = t;
        if (c < t && t - c > step)
            v = c + step;
        else if (c > t && c - t > step)
            v = c - step;
        out |= v << shift;
    }
    return out;
}

void SetBlendedDrawState()
{
    GlStateStack& stack = GetGlStateStack();
    stack.SetAlphaTest(false);
    stack.SetBlend(true);
    stack.SetBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void DeleteVertexBuffer(uint32_t& name)
{
    if (name == 0)
        return;
    if (auto del = GetBufferObjectTable().glDeleteBuffersARB)
        del(1, &name);
    name = 0;
}

bool IsSetValue(float value) { return (std::bit_cast<uint32_t>(value) & kUnsetBits) != kUnsetBits; }
float UnsetValue() { return std::bit_cast<float>(kUnsetBits); }

void ZeroSpacing(Div* div)
{
    for (uint32_t side = 0; side < 4; ++side)
        div->SetPadding(side, 0.0f);
    div->SetSpacing(0, 0.0f);
    div->SetSpacing(1, 0.0f);
}

} // namespace Zorbel::Windows::Controls
