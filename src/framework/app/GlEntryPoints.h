#pragma once
// OpenGL entry points that the program fetches itself. Each table is loaded whole (every entry
// present) or left empty, so users test one pointer to know whether the feature exists.
//
// A table is loaded only when the context says it has the feature, by its version or by its
// extension string: Mesa hands out a callable-looking address for any name at all, so a
// non-null address proves nothing.
#include "platform/Gl.h"

#include <string>

namespace Zorbel {

// What a context offers: its version and its extension names.
struct GlCapabilities {
    int major = 0;
    int minor = 0;
    std::string extensions; // names separated by spaces, as GL_EXTENSIONS gives them

    bool AtLeast(int wantMajor, int wantMinor) const;
    // The name as a whole token: "GL_ARB_occlusion_query" is not found in "GL_ARB_occlusion_query2".
    bool HasExtension(const char* name) const;
};

// The current context's capabilities, or the stand-in that a test installed.
GlCapabilities CurrentGlCapabilities();
// Test hook: answers CurrentGlCapabilities with a copy of standIn (null: ask the context again).
void SetGlCapabilitiesStandIn(const GlCapabilities* standIn);

// The leading "major.minor" of a GL_VERSION text; false (and 0.0) when it has none.
bool ParseGlVersion(const char* text, int& major, int& minor);
// Whether the space-separated list holds the name as a whole token.
bool HasExtensionToken(const char* extensions, const char* name);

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

// Fill a table from the current context; false (and the table cleared) when the context does not
// offer the feature or any entry is missing.
bool LoadBufferObjectTable();
bool LoadFramebufferTable();
bool LoadOcclusionQueryTable();
void ClearEntryPointTables();

} // namespace Zorbel
