#include "export/OffscreenTarget.h"

#include <algorithm>

#include "framework/app/GlEntryPoints.h"
#include "platform/Gl.h"

namespace Ostrel::Projects {

namespace {

using Target = Project::SimpleMovieExporter::OffscreenTarget;

int g_maxSamplesForTesting = -1;
int g_completeChecksLeftForTesting = -1;

GLint GetInteger(GLenum name)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// The renderbuffer format of a colour group; 0 for flags without one.
GLenum ColourFormat(uint32_t flags)
{
    if (flags & Target::kRgb8)
        return GL_RGB8;
    if (flags & Target::kRgba8)
        return GL_RGBA8;
    if (flags & Target::kRgb16)
        return GL_RGB16;
    if (flags & Target::kRgba16)
        return GL_RGBA16;
    if (flags & (Target::kRgb32 | Target::kRgba32 | Target::kRgbFloat32 | Target::kRgbaFloat32))
        return flags & (Target::kRgba32 | Target::kRgbaFloat32) ? GL_RGBA32F : GL_RGB32F;
    return 0;
}

// The depth (and stencil) renderbuffer format and the attachment point it takes; 0 for none.
GLenum DepthFormat(uint32_t flags, GLenum& attachment)
{
    const bool stencil = flags & Target::kStencil8;
    const uint32_t depth = flags & (Target::kDepth16 | Target::kDepth24 | Target::kDepth32);
    attachment = stencil ? (depth ? GL_DEPTH_STENCIL_ATTACHMENT : GL_STENCIL_ATTACHMENT) : GL_DEPTH_ATTACHMENT;
    if (depth & Target::kDepth16)
        return stencil ? GL_DEPTH24_STENCIL8 : GL_DEPTH_COMPONENT16;
    if (depth & Target::kDepth24)
        return stencil ? GL_DEPTH24_STENCIL8 : GL_DEPTH_COMPONENT24;
    if (depth & Target::kDepth32)
        return stencil ? GL_DEPTH32F_STENCIL8 : GL_DEPTH_COMPONENT32;
    return stencil ? GL_STENCIL_INDEX8 : 0;
}

// Errors left by earlier calls would be taken for ours; the loop is bounded since a lost
// context may report forever.
void DropPendingErrors()
{
    for (int i = 0; i < 32 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

// The framebuffer and renderbuffer bindings, put back on leaving.
class BindingScope {
public:
    BindingScope()
        : table_(Zorbel::GetFramebufferTable()), draw_(GetInteger(GL_DRAW_FRAMEBUFFER_BINDING)),
          read_(GetInteger(GL_READ_FRAMEBUFFER_BINDING)), renderbuffer_(GetInteger(GL_RENDERBUFFER_BINDING))
    {
    }
    ~BindingScope()
    {
        table_.glBindRenderbuffer(GL_RENDERBUFFER, GLuint(renderbuffer_));
        table_.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(draw_));
        table_.glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(read_));
    }
    BindingScope(const BindingScope&) = delete;
    BindingScope& operator=(const BindingScope&) = delete;

private:
    const Zorbel::FramebufferTable& table_;
    GLint draw_;
    GLint read_;
    GLint renderbuffer_;
};

// Everything a read-back changes: the read framebuffer and buffer, the draw framebuffer (the
// resolve blit draws), the pack settings and a bound pixel-pack buffer.
class ReadScope {
public:
    ReadScope() : table_(Zorbel::GetFramebufferTable())
    {
        draw_ = GetInteger(GL_DRAW_FRAMEBUFFER_BINDING);
        read_ = GetInteger(GL_READ_FRAMEBUFFER_BINDING);
        readBuffer_ = GetInteger(GL_READ_BUFFER);
        for (size_t i = 0; i < std::size(kPackNames); ++i)
            pack_[i] = GetInteger(kPackNames[i]);
        if (Zorbel::GetBufferObjectTable().glBindBufferARB) {
            packBuffer_ = GetInteger(GL_PIXEL_PACK_BUFFER_BINDING);
            if (packBuffer_)
                Zorbel::GetBufferObjectTable().glBindBufferARB(GL_PIXEL_PACK_BUFFER, 0);
        }
        glPixelStorei(GL_PACK_SKIP_ROWS, 0);
        glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
        glPixelStorei(GL_PACK_SWAP_BYTES, GL_FALSE);
        glPixelStorei(GL_PACK_LSB_FIRST, GL_FALSE);
    }
    ~ReadScope()
    {
        for (size_t i = 0; i < std::size(kPackNames); ++i)
            glPixelStorei(kPackNames[i], pack_[i]);
        if (packBuffer_)
            Zorbel::GetBufferObjectTable().glBindBufferARB(GL_PIXEL_PACK_BUFFER, GLuint(packBuffer_));
        table_.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(draw_));
        table_.glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(read_));
        glReadBuffer(GLenum(readBuffer_));
    }
    ReadScope(const ReadScope&) = delete;
    ReadScope& operator=(const ReadScope&) = delete;

private:
    static constexpr GLenum kPackNames[] = {GL_PACK_ROW_LENGTH, GL_PACK_ALIGNMENT, GL_PACK_SKIP_ROWS,
                                            GL_PACK_SKIP_PIXELS, GL_PACK_SWAP_BYTES, GL_PACK_LSB_FIRST};
    const Zorbel::FramebufferTable& table_;
    GLint draw_ = 0;
    GLint read_ = 0;
    GLint readBuffer_ = 0;
    GLint pack_[std::size(kPackNames)] = {};
    GLint packBuffer_ = 0;
};

// The bitmap format and GL transfer of a read-back, by the target's colour group.
struct ReadFormat {
    uint32_t pixelFormat = 0;
    GLenum format = 0;
    GLenum type = 0;
    uint32_t bytesPerPixel = 0;
};

bool FindReadFormat(uint32_t flags, ReadFormat& out)
{
    if (flags & Target::kRgb8)
        out = {Qel::Imaging::kFormatB8G8R8, GL_RGB, GL_UNSIGNED_BYTE, 3};
    else if (flags & Target::kRgba8)
        out = {Qel::Imaging::kFormatA8B8G8R8, GL_RGBA, GL_UNSIGNED_BYTE, 4};
    else if (flags & Target::kRgba16)
        out = {Qel::Imaging::kFormatA16B16G16R16, GL_RGBA, GL_UNSIGNED_SHORT, 8};
    else
        return false;
    return true;
}

// One axis of a read-back rectangle: the run [position, position + length) inside [0, extent),
// or from position to the end when length is 0. False when nothing is left.
bool ClipAxis(int32_t position, uint32_t length, uint32_t extent, uint32_t& start, uint32_t& count)
{
    int64_t begin = position;
    int64_t end = length ? begin + length : int64_t(extent);
    if (length == 0 && (begin < 0 || begin >= int64_t(extent)))
        return false;
    begin = std::max<int64_t>(begin, 0);
    end = std::min<int64_t>(end, extent);
    if (begin >= end)
        return false;
    start = uint32_t(begin);
    count = uint32_t(end - begin);
    return true;
}

} // namespace

int& Target::MaxSamplesForTesting() { return g_maxSamplesForTesting; }
int& Target::CompleteChecksLeftForTesting() { return g_completeChecksLeftForTesting; }

Target::~OffscreenTarget() { Release(); }

bool Target::Create(uint32_t width, uint32_t height, uint32_t flags)
{
    const Zorbel::FramebufferTable& gl = Zorbel::GetFramebufferTable();
    if (!gl.glGenFramebuffers)
        return false;
    Release();
    const GLenum colourFormat = ColourFormat(flags);
    GLenum depthAttachment = 0;
    const GLenum depthFormat = DepthFormat(flags, depthAttachment);
    if (width == 0 || height == 0 || colourFormat == 0)
        return false;

    // Limits: one renderbuffer side, and the viewport the frame is drawn through.
    GLint viewport[2] = {0, 0};
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    const uint64_t maxSide = uint64_t(std::min({GetInteger(GL_MAX_RENDERBUFFER_SIZE), viewport[0], viewport[1]}));
    if (width > maxSide || height > maxSide)
        return false;
    const uint32_t samples = (flags & kSamples2) ? 2 : (flags & kSamples4) ? 4 : 0;
    if (samples) {
        int offered = GetInteger(GL_MAX_SAMPLES);
        if (g_maxSamplesForTesting >= 0)
            offered = std::min(offered, g_maxSamplesForTesting);
        if (int(samples) > offered)
            return false;
    }

    BindingScope bindings;
    DropPendingErrors();
    const GLsizei w = GLsizei(width), h = GLsizei(height);
    GLuint names[2] = {0, 0};
    gl.glGenRenderbuffers(depthFormat ? 2 : 1, names);
    colourBuffer_ = names[0];
    depthBuffer_ = names[1];
    gl.glBindRenderbuffer(GL_RENDERBUFFER, colourBuffer_);
    gl.glRenderbufferStorageMultisample(GL_RENDERBUFFER, GLsizei(samples), colourFormat, w, h);
    if (depthBuffer_) {
        gl.glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer_);
        gl.glRenderbufferStorageMultisample(GL_RENDERBUFFER, GLsizei(samples), depthFormat, w, h);
    }
    gl.glGenFramebuffers(1, &drawFramebuffer_);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, drawFramebuffer_);
    gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colourBuffer_);
    if (depthBuffer_)
        gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, depthAttachment, GL_RENDERBUFFER, depthBuffer_);
    if (samples) {
        gl.glGenRenderbuffers(1, &resolveBuffer_);
        gl.glBindRenderbuffer(GL_RENDERBUFFER, resolveBuffer_);
        gl.glRenderbufferStorageMultisample(GL_RENDERBUFFER, 0, colourFormat, w, h);
        gl.glGenFramebuffers(1, &resolveFramebuffer_);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, resolveFramebuffer_);
        gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, resolveBuffer_);
    }
    width_ = width;
    height_ = height;
    flags_ = flags;
    samples_ = samples;
    // Storage that could not be had (out of memory) shows as an error rather than as an
    // incomplete framebuffer on some drivers.
    const bool stored = glGetError() == GL_NO_ERROR;
    if (!stored || !IsComplete(drawFramebuffer_) || (samples && !IsComplete(resolveFramebuffer_))) {
        Release();
        return false;
    }
    return true;
}

void Target::Release()
{
    const Zorbel::FramebufferTable& gl = Zorbel::GetFramebufferTable();
    // Without the entry points (the context is gone) the names went with it.
    if (gl.glDeleteFramebuffers) {
        const GLuint framebuffers[2] = {drawFramebuffer_, resolveFramebuffer_};
        const GLuint renderbuffers[3] = {colourBuffer_, depthBuffer_, resolveBuffer_};
        if (framebuffers[0] || framebuffers[1])
            gl.glDeleteFramebuffers(2, framebuffers);
        if (renderbuffers[0] || renderbuffers[1] || renderbuffers[2])
            gl.glDeleteRenderbuffers(3, renderbuffers);
    }
    drawFramebuffer_ = colourBuffer_ = depthBuffer_ = resolveFramebuffer_ = resolveBuffer_ = 0;
    width_ = height_ = flags_ = samples_ = 0;
}

bool Target::IsComplete(uint32_t framebuffer) const
{
    if (g_completeChecksLeftForTesting == 0)
        return false;
    if (g_completeChecksLeftForTesting > 0)
        --g_completeChecksLeftForTesting;
    const Zorbel::FramebufferTable& gl = Zorbel::GetFramebufferTable();
    const GLint previous = GetInteger(GL_DRAW_FRAMEBUFFER_BINDING);
    gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
    const GLenum status = gl.glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER);
    gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(previous));
    return status == GL_FRAMEBUFFER_COMPLETE;
}

bool Target::IsUsable(uint32_t width, uint32_t height) const
{
    if (!drawFramebuffer_ || !Zorbel::GetFramebufferTable().glGenFramebuffers || width != width_ || height != height_)
        return false;
    return IsComplete(drawFramebuffer_) && (!samples_ || IsComplete(resolveFramebuffer_));
}

void Target::BindForDrawing() const
{
    Zorbel::GetFramebufferTable().glBindFramebuffer(GL_FRAMEBUFFER, drawFramebuffer_);
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
}

bool Target::ComputePackLayout(uint32_t bytesPerPixel, uint32_t stride, uint32_t& rowLength, uint32_t& alignment)
{
    if (bytesPerPixel == 0)
        return false;
    rowLength = stride / bytesPerPixel;
    for (uint32_t a : {8u, 4u, 2u, 1u}) {
        const uint64_t packed = (uint64_t(bytesPerPixel) * rowLength + a - 1) / a * a;
        if (packed == stride) {
            alignment = a;
            return true;
        }
    }
    return false;
}

bool Target::ReadBack(Qel::Imaging::IBitmap& bitmap, const Rect& rect) const
{
    const Zorbel::FramebufferTable& gl = Zorbel::GetFramebufferTable();
    ReadFormat read;
    if (!drawFramebuffer_ || !gl.glGenFramebuffers || !FindReadFormat(flags_, read))
        return false;
    Rect clipped;
    uint32_t x = 0, y = 0;
    if (!ClipAxis(rect.x, rect.width && rect.height ? rect.width : 0, width_, x, clipped.width)
        || !ClipAxis(rect.y, rect.width && rect.height ? rect.height : 0, height_, y, clipped.height))
        return false;
    if (!bitmap.Create(read.pixelFormat, {clipped.width, clipped.height}))
        return false;
    Qel::Imaging::BitmapLock lock(bitmap, Qel::Imaging::kLockWrite);
    uint32_t rowLength = 0, alignment = 0;
    if (!lock || !ComputePackLayout(read.bytesPerPixel, bitmap.info.pitch, rowLength, alignment))
        return false;

    ReadScope scope;
    const GLint x0 = GLint(x), y0 = GLint(y), x1 = GLint(x + clipped.width), y1 = GLint(y + clipped.height);
    if (samples_) {
        gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, drawFramebuffer_);
        gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFramebuffer_);
        gl.glBlitFramebuffer(x0, y0, x1, y1, x0, y0, x1, y1, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, resolveFramebuffer_);
    } else {
        gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, drawFramebuffer_);
    }
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glPixelStorei(GL_PACK_ROW_LENGTH, GLint(rowLength));
    glPixelStorei(GL_PACK_ALIGNMENT, GLint(alignment));
    glReadPixels(x0, y0, GLsizei(clipped.width), GLsizei(clipped.height), read.format, read.type, bitmap.info.pixels);
    return true;
}

} // namespace Ostrel::Projects
