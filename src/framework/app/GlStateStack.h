#pragma once
// The render-state stack: its top record mirrors the GL state of blending, 2D texturing, the
// alpha and depth tests, the blend factors, the alpha function and the depth function. Drawing
// code changes those states only through it, so nested drawing issues a GL call only when a
// value really differs, and a pop brings GL back to the saved record with the fewest calls.
//
// The GL calls go through a small table (`GlStateCalls`) that tests replace with a recorder.
#include "base/Array.h"

#include <cstdint>

namespace Zorbel {

struct GlStateRecord {
    // Bits of `flags`.
    static constexpr uint32_t kBlend = 1u << 0;
    static constexpr uint32_t kTexture2D = 1u << 1;
    static constexpr uint32_t kAlphaTest = 1u << 2;
    static constexpr uint32_t kDepthTest = 1u << 3;

    uint32_t flags = 0;
    uint32_t blendSource = 0;
    uint32_t blendDestination = 0;
    uint32_t alphaFunction = 0;
    float alphaReference = 0.0f;
    uint32_t depthFunction = 0;

    // What context creation pushes: texturing on, everything else off; SRC_ALPHA /
    // ONE_MINUS_SRC_ALPHA; alpha NOTEQUAL 0; depth LESS.
    static GlStateRecord Default();
};

static_assert(sizeof(GlStateRecord) == 24, "a push copies six words");

// The GL calls the stack makes; they point at OpenGL itself unless a test swaps them.
struct GlStateCalls {
    void (*enable)(uint32_t capability);
    void (*disable)(uint32_t capability);
    void (*blendFunc)(uint32_t source, uint32_t destination);
    void (*alphaFunc)(uint32_t function, float reference);
    void (*depthFunc)(uint32_t function);
    void (*bindTexture)(uint32_t target, uint32_t texture);
    void (*cullFace)(uint32_t mode);

    static GlStateCalls OpenGl();
};

GlStateCalls& GetGlStateCalls();

class GlStateStack {
public:
    // Appends a copy of record as the new top; false when no room could be had.
    bool Push(const GlStateRecord& record);
    // With at least two records: brings GL from the top record to the one below (one call per
    // differing field, in the order blend, texturing, alpha test, depth test, blend factors,
    // alpha function, depth function) and removes the top. Nothing otherwise.
    void Pop();
    // Blending, alpha and depth tests off, texturing on, SRC_ALPHA / ONE_MINUS_SRC_ALPHA, depth
    // LESS, through changes on the top record; the alpha function is left alone.
    void SetDefaults();
    // Sets every field of the top record unconditionally, unbinds the 2D texture and culls
    // back faces; used where GL's state is not known (the start of a pass, a new context).
    void Apply();

    // Changes on the top record; each calls GL only when the value differs. No-ops on an empty
    // stack.
    void SetBlend(bool on);
    void SetTexture2D(bool on);
    void SetAlphaTest(bool on);
    void SetDepthTest(bool on);
    void SetBlendFunc(uint32_t source, uint32_t destination);
    void SetAlphaFunc(uint32_t function, float reference);
    void SetDepthFunc(uint32_t function);

    uint32_t Count() const { return records_.Count(); }
    bool IsEmpty() const { return records_.IsEmpty(); }
    // The top record; only on a non-empty stack.
    const GlStateRecord& Top() const { return records_.Back(); }
    bool Reserve(uint32_t count) { return records_.Reserve(count) != nullptr; }
    void Clear() { records_.RemoveAll(); }

private:
    void SetFlag(uint32_t bit, uint32_t capability, bool on);

    Qel::Array<GlStateRecord> records_;
};

// The stack of the main window's context.
GlStateStack& GetGlStateStack();

// Context creation: an empty stack with room for 32 records, the default record pushed and
// applied.
void ResetGlStateStack();

} // namespace Zorbel
