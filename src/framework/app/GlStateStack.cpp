#include "framework/app/GlStateStack.h"

#include "platform/Gl.h"

namespace Zorbel {

namespace {

constexpr uint32_t kInitialRecords = 32;

GlStateStack g_stack;
GlStateCalls g_calls = GlStateCalls::OpenGl();

} // namespace

GlStateRecord GlStateRecord::Default()
{
    GlStateRecord record;
    record.flags = kTexture2D;
    record.blendSource = GL_SRC_ALPHA;
    record.blendDestination = GL_ONE_MINUS_SRC_ALPHA;
    record.alphaFunction = GL_NOTEQUAL;
    record.alphaReference = 0.0f;
    record.depthFunction = GL_LESS;
    return record;
}

GlStateCalls GlStateCalls::OpenGl()
{
    GlStateCalls calls;
    calls.enable = [](uint32_t capability) { glEnable(capability); };
    calls.disable = [](uint32_t capability) { glDisable(capability); };
    calls.blendFunc = [](uint32_t source, uint32_t destination) { glBlendFunc(source, destination); };
    calls.alphaFunc = [](uint32_t function, float reference) { glAlphaFunc(function, reference); };
    calls.depthFunc = [](uint32_t function) { glDepthFunc(function); };
    calls.bindTexture = [](uint32_t target, uint32_t texture) { glBindTexture(target, texture); };
    calls.cullFace = [](uint32_t mode) { glCullFace(mode); };
    return calls;
}

GlStateCalls& GetGlStateCalls() { return g_calls; }
GlStateStack& GetGlStateStack() { return g_stack; }

void ResetGlStateStack()
{
    g_stack.Clear();
    g_stack.Reserve(kInitialRecords);
    g_stack.Push(GlStateRecord::Default());
    g_stack.Apply();
}

bool GlStateStack::Push(const GlStateRecord& record)
{
    return records_.PushBack(record) != nullptr;
}

void GlStateStack::SetFlag(uint32_t bit, uint32_t capability, bool on)
{
    if (records_.IsEmpty())
        return;
    GlStateRecord& top = records_.Back();
    if (((top.flags & bit) != 0) == on)
        return;
    if (on) {
        g_calls.enable(capability);
        top.flags |= bit;
    } else {
        g_calls.disable(capability);
        top.flags &= ~bit;
    }
}

void GlStateStack::SetBlend(bool on) { SetFlag(GlStateRecord::kBlend, GL_BLEND, on); }
void GlStateStack::SetTexture2D(bool on) { SetFlag(GlStateRecord::kTexture2D, GL_TEXTURE_2D, on); }
void GlStateStack::SetAlphaTest(bool on) { SetFlag(GlStateRecord::kAlphaTest, GL_ALPHA_TEST, on); }
void GlStateStack::SetDepthTest(bool on) { SetFlag(GlStateRecord::kDepthTest, GL_DEPTH_TEST, on); }

void GlStateStack::SetBlendFunc(uint32_t source, uint32_t destination)
{
    if (records_.IsEmpty())
        return;
    GlStateRecord& top = records_.Back();
    if (top.blendSource == source && top.blendDestination == destination)
        return;
    g_calls.blendFunc(source, destination);
    top.blendSource = source;
    top.blendDestination = destination;
}

void GlStateStack::SetAlphaFunc(uint32_t function, float reference)
{
    if (records_.IsEmpty())
        return;
    GlStateRecord& top = records_.Back();
    if (top.alphaFunction == function && top.alphaReference == reference)
        return;
    g_calls.alphaFunc(function, reference);
    top.alphaFunction = function;
    top.alphaReference = reference;
}

void GlStateStack::SetDepthFunc(uint32_t function)
{
    if (records_.IsEmpty())
        return;
    GlStateRecord& top = records_.Back();
    if (top.depthFunction == function)
        return;
    g_calls.depthFunc(function);
    top.depthFunction = function;
}

void GlStateStack::SetDefaults()
{
    if (records_.IsEmpty())
        return;
    SetBlend(false);
    SetTexture2D(true);
    SetAlphaTest(false);
    SetDepthTest(false);
    SetBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    SetDepthFunc(GL_LESS);
}

void GlStateStack::Pop()
{
    const uint32_t count = records_.Count();
    if (count < 2)
        return;
    // A copy: the changes below write into the top record.
    const GlStateRecord below = records_[count - 2];
    SetBlend((below.flags & GlStateRecord::kBlend) != 0);
    SetTexture2D((below.flags & GlStateRecord::kTexture2D) != 0);
    SetAlphaTest((below.flags & GlStateRecord::kAlphaTest) != 0);
    SetDepthTest((below.flags & GlStateRecord::kDepthTest) != 0);
    SetBlendFunc(below.blendSource, below.blendDestination);
    SetAlphaFunc(below.alphaFunction, below.alphaReference);
    SetDepthFunc(below.depthFunction);
    records_.Erase(count - 1);
}

void GlStateStack::Apply()
{
    if (records_.IsEmpty())
        return;
    const GlStateRecord& top = records_.Back();
    auto flag = [](uint32_t flags, uint32_t bit, uint32_t capability) {
        if (flags & bit)
            g_calls.enable(capability);
        else
            g_calls.disable(capability);
    };
    flag(top.flags, GlStateRecord::kBlend, GL_BLEND);
    flag(top.flags, GlStateRecord::kTexture2D, GL_TEXTURE_2D);
    flag(top.flags, GlStateRecord::kAlphaTest, GL_ALPHA_TEST);
    flag(top.flags, GlStateRecord::kDepthTest, GL_DEPTH_TEST);
    g_calls.blendFunc(top.blendSource, top.blendDestination);
    g_calls.alphaFunc(top.alphaFunction, top.alphaReference);
    g_calls.bindTexture(GL_TEXTURE_2D, 0);
    g_calls.enable(GL_CULL_FACE);
    g_calls.cullFace(GL_BACK);
    g_calls.depthFunc(top.depthFunction);
}

} // namespace Zorbel
