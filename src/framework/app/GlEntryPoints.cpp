#include "framework/app/GlEntryPoints.h"

#include "platform/AppWindow.h"

#include <cstring>
#include <optional>

namespace Zorbel {

namespace {

BufferObjectTable g_buffers;
FramebufferTable g_framebuffers;
OcclusionQueryTable g_queries;
std::optional<GlCapabilities> g_standIn;

// Where a feature comes from: an extension with its own names, or a core version whose names
// carry no suffix. The ARB and core functions share their signatures.
enum class Source { None, Extension, Core };

Source FindSource(const GlCapabilities& caps, const char* extension, int coreMajor, int coreMinor)
{
    if (caps.HasExtension(extension))
        return Source::Extension;
    if (caps.AtLeast(coreMajor, coreMinor))
        return Source::Core;
    return Source::None;
}

template <typename Fn>
bool Fetch(Fn& slot, const char* name)
{
    slot = reinterpret_cast<Fn>(Platform::GetGlProcAddress(name));
    return slot != nullptr;
}

} // namespace

bool ParseGlVersion(const char* text, int& major, int& minor)
{
    major = minor = 0;
    if (!text)
        return false;
    // OpenGL ES contexts prefix the number ("OpenGL ES 3.2 Mesa ..."); skip to the first digit.
    while (*text && (*text < '0' || *text > '9'))
        ++text;
    int parsedMajor = 0;
    const char* p = text;
    for (; *p >= '0' && *p <= '9' && parsedMajor < 1000; ++p)
        parsedMajor = parsedMajor * 10 + (*p - '0');
    if (p == text || *p != '.' || p[1] < '0' || p[1] > '9')
        return false;
    int parsedMinor = 0;
    for (++p; *p >= '0' && *p <= '9' && parsedMinor < 1000; ++p)
        parsedMinor = parsedMinor * 10 + (*p - '0');
    major = parsedMajor;
    minor = parsedMinor;
    return true;
}

bool HasExtensionToken(const char* extensions, const char* name)
{
    if (!extensions || !name || !*name)
        return false;
    const size_t length = std::strlen(name);
    for (const char* p = extensions; (p = std::strstr(p, name)) != nullptr; p += length) {
        const bool startsToken = p == extensions || p[-1] == ' ';
        const bool endsToken = p[length] == '\0' || p[length] == ' ';
        if (startsToken && endsToken)
            return true;
    }
    return false;
}

bool GlCapabilities::AtLeast(int wantMajor, int wantMinor) const
{
    return major > wantMajor || (major == wantMajor && minor >= wantMinor);
}

bool GlCapabilities::HasExtension(const char* name) const
{
    return HasExtensionToken(extensions.c_str(), name);
}

GlCapabilities CurrentGlCapabilities()
{
    if (g_standIn)
        return *g_standIn;
    GlCapabilities caps;
    ParseGlVersion(reinterpret_cast<const char*>(glGetString(GL_VERSION)), caps.major, caps.minor);
    // A compatibility context still answers GL_EXTENSIONS with the whole list.
    if (const char* list = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)))
        caps.extensions = list;
    glGetError(); // a core context answers GL_EXTENSIONS with an error; leave none behind
    return caps;
}

void SetGlCapabilitiesStandIn(const GlCapabilities* standIn)
{
    if (standIn)
        g_standIn = *standIn;
    else
        g_standIn.reset();
}

BufferObjectTable& GetBufferObjectTable() { return g_buffers; }
FramebufferTable& GetFramebufferTable() { return g_framebuffers; }
OcclusionQueryTable& GetOcclusionQueryTable() { return g_queries; }

bool LoadBufferObjectTable()
{
    BufferObjectTable& t = g_buffers;
    const Source source = FindSource(CurrentGlCapabilities(), "GL_ARB_vertex_buffer_object", 1, 5);
    const bool arb = source == Source::Extension;
    bool all = source != Source::None;
    if (all)
        all = Fetch(t.glBindBufferARB, arb ? "glBindBufferARB" : "glBindBuffer") &
              Fetch(t.glBufferDataARB, arb ? "glBufferDataARB" : "glBufferData") &
              Fetch(t.glBufferSubDataARB, arb ? "glBufferSubDataARB" : "glBufferSubData") &
              Fetch(t.glDeleteBuffersARB, arb ? "glDeleteBuffersARB" : "glDeleteBuffers") &
              Fetch(t.glGenBuffersARB, arb ? "glGenBuffersARB" : "glGenBuffers") &
              Fetch(t.glGetBufferParameterivARB, arb ? "glGetBufferParameterivARB" : "glGetBufferParameteriv") &
              Fetch(t.glGetBufferPointervARB, arb ? "glGetBufferPointervARB" : "glGetBufferPointerv") &
              Fetch(t.glGetBufferSubDataARB, arb ? "glGetBufferSubDataARB" : "glGetBufferSubData") &
              Fetch(t.glIsBufferARB, arb ? "glIsBufferARB" : "glIsBuffer") &
              Fetch(t.glMapBufferARB, arb ? "glMapBufferARB" : "glMapBuffer") &
              Fetch(t.glUnmapBufferARB, arb ? "glUnmapBufferARB" : "glUnmapBuffer");
    if (!all)
        t = BufferObjectTable();
    return all;
}

bool LoadFramebufferTable()
{
    FramebufferTable& t = g_framebuffers;
    // The extension and the core version use the same names.
    bool all = FindSource(CurrentGlCapabilities(), "GL_ARB_framebuffer_object", 3, 0) != Source::None;
    if (all)
        all = Fetch(t.glGenFramebuffers, "glGenFramebuffers") & Fetch(t.glBindFramebuffer, "glBindFramebuffer") &
               Fetch(t.glDeleteFramebuffers, "glDeleteFramebuffers") &
               Fetch(t.glGenRenderbuffers, "glGenRenderbuffers") &
               Fetch(t.glBindRenderbuffer, "glBindRenderbuffer") &
               Fetch(t.glDeleteRenderbuffers, "glDeleteRenderbuffers") &
               Fetch(t.glRenderbufferStorageMultisample, "glRenderbufferStorageMultisample") &
               Fetch(t.glFramebufferRenderbuffer, "glFramebufferRenderbuffer") &
               Fetch(t.glCheckFramebufferStatus, "glCheckFramebufferStatus") &
               Fetch(t.glBlitFramebuffer, "glBlitFramebuffer");
    if (!all)
        t = FramebufferTable();
    return all;
}

bool LoadOcclusionQueryTable()
{
    OcclusionQueryTable& t = g_queries;
    const Source source = FindSource(CurrentGlCapabilities(), "GL_ARB_occlusion_query", 1, 5);
    const bool arb = source == Source::Extension;
    bool all = source != Source::None;
    if (all)
        all = Fetch(t.glGenQueriesARB, arb ? "glGenQueriesARB" : "glGenQueries") &
              Fetch(t.glDeleteQueriesARB, arb ? "glDeleteQueriesARB" : "glDeleteQueries") &
              Fetch(t.glIsQueryARB, arb ? "glIsQueryARB" : "glIsQuery") &
              Fetch(t.glBeginQueryARB, arb ? "glBeginQueryARB" : "glBeginQuery") &
              Fetch(t.glEndQueryARB, arb ? "glEndQueryARB" : "glEndQuery") &
              Fetch(t.glGetQueryivARB, arb ? "glGetQueryivARB" : "glGetQueryiv") &
              Fetch(t.glGetQueryObjectivARB, arb ? "glGetQueryObjectivARB" : "glGetQueryObjectiv") &
              Fetch(t.glGetQueryObjectuivARB, arb ? "glGetQueryObjectuivARB" : "glGetQueryObjectuiv");
    if (!all)
        t = OcclusionQueryTable();
    return all;
}

void ClearEntryPointTables()
{
    g_buffers = BufferObjectTable();
    g_framebuffers = FramebufferTable();
    g_queries = OcclusionQueryTable();
}

} // namespace Zorbel
