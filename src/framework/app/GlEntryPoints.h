#pragma once
// OpenGL entry points that the program fetches itself. Each table is loaded whole (every entry
// present) or left empty, so users test one pointer to know whether the feature exists.
#include "platform/Gl.h"

namespace Zorbel {

struct BufferObjectTable {
    PFNGLBINDBUFFERARBPROC glBindBufferARB = nullptr;
    PFNGLBUFFERDATAARBPROC glBufferDataARB = nullptr;
    PFNGLBUFFERSUBDATAARBPROC glBufferSubDataARB = nullptr;
    PFNGLDELETEBUFFERSARBPROC glDeleteBuffersARB = nullptr;
    PFNGLGENBUFFERSARBPROC glGenBuffersARB = nullptr;
    PFNGLGETBUFFERPARAMETERIVARBPROC glGetBufferParameterivARB = nullptr;
    PFNGLGETBUFFERPOINTERVARBPROC glGetBufferPointervARB = nullptr;
    PFNGLGETBUFFERSUBDATAARBPROC glGetBufferSubDataARB = nullptr;
    PFNGLISBUFFERARBPROC glIsBufferARB = nullptr;
    PFNGLMAPBUFFERARBPROC glMapBufferARB = nullptr;
    PFNGLUNMAPBUFFERARBPROC glUnmapBufferARB = nullptr;
};

// Off-screen rendering: framebuffer objects stand where the Windows build used pbuffers.
struct FramebufferTable {
    PFNGLGENFRAMEBUFFERSPROC glGenFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFERPROC glBindFramebuffer = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC glDeleteFramebuffers = nullptr;
    PFNGLGENRENDERBUFFERSPROC glGenRenderbuffers = nullptr;
    PFNGLBINDRENDERBUFFERPROC glBindRenderbuffer = nullptr;
    PFNGLDELETERENDERBUFFERSPROC glDeleteRenderbuffers = nullptr;
    PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC glRenderbufferStorageMultisample = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC glFramebufferRenderbuffer = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC glCheckFramebufferStatus = nullptr;
    PFNGLBLITFRAMEBUFFERPROC glBlitFramebuffer = nullptr;
};

struct OcclusionQueryTable {
    PFNGLGENQUERIESARBPROC glGenQueriesARB = nullptr;
    PFNGLDELETEQUERIESARBPROC glDeleteQueriesARB = nullptr;
    PFNGLISQUERYARBPROC glIsQueryARB = nullptr;
    PFNGLBEGINQUERYARBPROC glBeginQueryARB = nullptr;
    PFNGLENDQUERYARBPROC glEndQueryARB = nullptr;
    PFNGLGETQUERYIVARBPROC glGetQueryivARB = nullptr;
    PFNGLGETQUERYOBJECTIVARBPROC glGetQueryObjectivARB = nullptr;
    PFNGLGETQUERYOBJECTUIVARBPROC glGetQueryObjectuivARB = nullptr;
};

BufferObjectTable& GetBufferObjectTable();
FramebufferTable& GetFramebufferTable();
OcclusionQueryTable& GetOcclusionQueryTable();

// Fill a table from the current context; false (and the table cleared) when any entry is missing.
bool LoadBufferObjectTable();
bool LoadFramebufferTable();
bool LoadOcclusionQueryTable();
void ClearEntryPointTables();

} // namespace Zorbel
