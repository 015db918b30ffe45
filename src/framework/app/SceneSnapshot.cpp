#include "framework/app/SceneSnapshot.h"

#include "framework/app/GlEntryPoints.h"
#include "platform/Gl.h"

namespace Zorbel::SceneSnapshot {

namespace {

struct Snapshot {
    GLuint framebuffer = 0;
    GLuint renderbuffer = 0;
    int32_t width = 0; // of the renderbuffer
    int32_t height = 0;
    Display::ViewRect rect;
    bool kept = false;
    bool refused = false; // this context cannot keep one; drawing goes on as always
};

Snapshot g_snapshot;

GLint GetInteger(GLenum name)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

bool HasEntryPoints()
{
    const FramebufferTable& gl = GetFramebufferTable();
    return gl.glGenFramebuffers && gl.glBindFramebuffer && gl.glDeleteFramebuffers && gl.glGenRenderbuffers &&
           gl.glBindRenderbuffer && gl.glDeleteRenderbuffers && gl.glRenderbufferStorageMultisample &&
           gl.glFramebufferRenderbuffer && gl.glCheckFramebufferStatus && gl.glBlitFramebuffer;
}

// The bindings a copy changes, and the scissor test, which also clips blits; put back on leaving.
class CopyScope {
public:
    CopyScope()
        : gl_(GetFramebufferTable()), draw_(GetInteger(GL_DRAW_FRAMEBUFFER_BINDING)),
          read_(GetInteger(GL_READ_FRAMEBUFFER_BINDING)), readBuffer_(GetInteger(GL_READ_BUFFER)),
          renderbuffer_(GetInteger(GL_RENDERBUFFER_BINDING)), scissor_(glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE)
    {
        // Errors left by earlier calls would be taken for ours; bounded, as a lost context may
        // report for ever.
        for (int i = 0; i < 32 && glGetError() != GL_NO_ERROR; ++i) {
        }
        glDisable(GL_SCISSOR_TEST);
    }
    ~CopyScope()
    {
        if (scissor_)
            glEnable(GL_SCISSOR_TEST);
        gl_.glBindRenderbuffer(GL_RENDERBUFFER, GLuint(renderbuffer_));
        gl_.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(draw_));
        gl_.glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(read_));
        glReadBuffer(GLenum(readBuffer_));
    }
    CopyScope(const CopyScope&) = delete;
    CopyScope& operator=(const CopyScope&) = delete;

private:
    const FramebufferTable& gl_;
    GLint draw_;
    GLint read_;
    GLint readBuffer_;
    GLint renderbuffer_;
    bool scissor_;
};

void DeleteObjects()
{
    const FramebufferTable& gl = GetFramebufferTable();
    if (g_snapshot.framebuffer && gl.glDeleteFramebuffers)
        gl.glDeleteFramebuffers(1, &g_snapshot.framebuffer);
    if (g_snapshot.renderbuffer && gl.glDeleteRenderbuffers)
        gl.glDeleteRenderbuffers(1, &g_snapshot.renderbuffer);
    g_snapshot.framebuffer = g_snapshot.renderbuffer = 0;
    g_snapshot.width = g_snapshot.height = 0;
    g_snapshot.kept = false;
}

// A framebuffer with one colour renderbuffer of the size asked for (made anew when it changes).
bool PrepareTarget(int32_t width, int32_t height)
{
    if (g_snapshot.framebuffer && width == g_snapshot.width && height == g_snapshot.height)
        return true;
    DeleteObjects();
    const FramebufferTable& gl = GetFramebufferTable();
    gl.glGenFramebuffers(1, &g_snapshot.framebuffer);
    gl.glGenRenderbuffers(1, &g_snapshot.renderbuffer);
    gl.glBindRenderbuffer(GL_RENDERBUFFER, g_snapshot.renderbuffer);
    gl.glRenderbufferStorageMultisample(GL_RENDERBUFFER, 0, GL_RGBA8, width, height);
    gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, g_snapshot.framebuffer);
    gl.glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, g_snapshot.renderbuffer);
    if (gl.glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE || glGetError() != GL_NO_ERROR) {
        DeleteObjects();
        return false;
    }
    g_snapshot.width = width;
    g_snapshot.height = height;
    return true;
}

} // namespace

bool Keep(const Display::ViewRect& rect)
{
    g_snapshot.kept = false;
    if (g_snapshot.refused || rect.width <= 0 || rect.height <= 0)
        return false;
    if (!HasEntryPoints()) {
        g_snapshot.refused = true;
        return false;
    }
    const FramebufferTable& gl = GetFramebufferTable();
    CopyScope scope;
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // A blit cannot draw into a multisampled window, so the picture could not come back.
    if (GetInteger(GL_SAMPLE_BUFFERS) != 0) {
        g_snapshot.refused = true;
        return false;
    }
    if (!PrepareTarget(rect.width, rect.height)) {
        g_snapshot.refused = true;
        return false;
    }
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, g_snapshot.framebuffer);
    gl.glBlitFramebuffer(rect.x, rect.y, rect.x + rect.width, rect.y + rect.height, 0, 0, rect.width, rect.height,
                         GL_COLOR_BUFFER_BIT, GL_NEAREST);
    if (glGetError() != GL_NO_ERROR) {
        DeleteObjects();
        g_snapshot.refused = true;
        return false;
    }
    g_snapshot.rect = rect;
    g_snapshot.kept = true;
    return true;
}

bool Restore(const Display::ViewRect& rect)
{
    const Display::ViewRect& kept = g_snapshot.rect;
    if (!g_snapshot.kept || rect.x != kept.x || rect.y != kept.y || rect.width != kept.width ||
        rect.height != kept.height)
        return false;
    const FramebufferTable& gl = GetFramebufferTable();
    CopyScope scope;
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, g_snapshot.framebuffer);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    gl.glBlitFramebuffer(0, 0, rect.width, rect.height, rect.x, rect.y, rect.x + rect.width, rect.y + rect.height,
                         GL_COLOR_BUFFER_BIT, GL_NEAREST);
    if (glGetError() != GL_NO_ERROR) {
        g_snapshot.kept = false;
        return false;
    }
    return true;
}

void Forget() { g_snapshot.kept = false; }

bool IsKept() { return g_snapshot.kept; }

void Release()
{
    DeleteObjects();
    g_snapshot.refused = false;
}

} // namespace Zorbel::SceneSnapshot
