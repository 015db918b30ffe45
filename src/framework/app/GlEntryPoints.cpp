#include "framework/app/GlEntryPoints.h"

#include "platform/AppWindow.h"

namespace Zorbel {

namespace {

BufferObjectTable g_buffers;
FramebufferTable g_framebuffers;
OcclusionQueryTable g_queries;

template <typename Fn>
bool Fetch(Fn& slot, const char* name)
{
    slot = reinterpret_cast<Fn>(Platform::GetGlProcAddress(name));
    return slot != nullptr;
}

} // namespace

BufferObjectTable& GetBufferObjectTable() { return g_buffers; }
FramebufferTable& GetFramebufferTable() { return g_framebuffers; }
OcclusionQueryTable& GetOcclusionQueryTable() { return g_queries; }

bool LoadBufferObjectTable()
{
    BufferObjectTable& t = g_buffers;
    bool all = Fetch(t.glBindBufferARB, "glBindBufferARB") & Fetch(t.glBufferDataARB, "glBufferDataARB") &
               Fetch(t.glBufferSubDataARB, "glBufferSubDataARB") & Fetch(t.glDeleteBuffersARB, "glDeleteBuffersARB") &
               Fetch(t.glGenBuffersARB, "glGenBuffersARB") &
               Fetch(t.glGetBufferParameterivARB, "glGetBufferParameterivARB") &
               Fetch(t.glGetBufferPointervARB, "glGetBufferPointervARB") &
               Fetch(t.glGetBufferSubDataARB, "glGetBufferSubDataARB") & Fetch(t.glIsBufferARB, "glIsBufferARB") &
               Fetch(t.glMapBufferARB, "glMapBufferARB") & Fetch(t.glUnmapBufferARB, "glUnmapBufferARB");
    if (!all)
        t = BufferObjectTable();
    return all;
}

bool LoadFramebufferTable()
{
    FramebufferTable& t = g_framebuffers;
    bool all = Fetch(t.glGenFramebuffers, "glGenFramebuffers") & Fetch(t.glBindFramebuffer, "glBindFramebuffer") &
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
    bool all = Fetch(t.glGenQueriesARB, "glGenQueriesARB") & Fetch(t.glDeleteQueriesARB, "glDeleteQueriesARB") &
               Fetch(t.glIsQueryARB, "glIsQueryARB") & Fetch(t.glBeginQueryARB, "glBeginQueryARB") &
               Fetch(t.glEndQueryARB, "glEndQueryARB") & Fetch(t.glGetQueryivARB, "glGetQueryivARB") &
               Fetch(t.glGetQueryObjectivARB, "glGetQueryObjectivARB") &
               Fetch(t.glGetQueryObjectuivARB, "glGetQueryObjectuivARB");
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
