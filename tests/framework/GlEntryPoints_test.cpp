// The entry-point tables are loaded only for features that the context names: Mesa answers any
// name at all with an address, so the address alone cannot tell.
#include "framework/app/GlEntryPoints.h"
#include "platform/AppWindow.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

bool BufferTableEmpty()
{
    const Zorbel::BufferObjectTable& t = Zorbel::GetBufferObjectTable();
    return !t.glBindBufferARB && !t.glBufferDataARB && !t.glBufferSubDataARB && !t.glDeleteBuffersARB &&
           !t.glGenBuffersARB && !t.glGetBufferParameterivARB && !t.glGetBufferPointervARB &&
           !t.glGetBufferSubDataARB && !t.glIsBufferARB && !t.glMapBufferARB && !t.glUnmapBufferARB;
}

bool FramebufferTableEmpty()
{
    const Zorbel::FramebufferTable& t = Zorbel::GetFramebufferTable();
    return !t.glGenFramebuffers && !t.glBindFramebuffer && !t.glDeleteFramebuffers && !t.glGenRenderbuffers &&
           !t.glBindRenderbuffer && !t.glDeleteRenderbuffers && !t.glRenderbufferStorageMultisample &&
           !t.glFramebufferRenderbuffer && !t.glCheckFramebufferStatus && !t.glBlitFramebuffer;
}

bool QueryTableEmpty()
{
    const Zorbel::OcclusionQueryTable& t = Zorbel::GetOcclusionQueryTable();
    return !t.glGenQueriesARB && !t.glDeleteQueriesARB && !t.glIsQueryARB && !t.glBeginQueryARB &&
           !t.glEndQueryARB && !t.glGetQueryivARB && !t.glGetQueryObjectivARB && !t.glGetQueryObjectuivARB;
}

} // namespace

TEST(GlEntryPoints, ExtensionsMatchOnlyAsWholeTokens)
{
    struct Case { const char* list; const char* name; bool found; };
    const Case cases[] = {
        {"GL_ARB_occlusion_query", "GL_ARB_occlusion_query", true},
        {"GL_A GL_ARB_occlusion_query GL_B", "GL_ARB_occlusion_query", true},
        {"GL_A GL_ARB_occlusion_query", "GL_ARB_occlusion_query", true},
        {"GL_ARB_occlusion_query2", "GL_ARB_occlusion_query", false},
        {"GL_ARB_occlusion_query2 GL_ARB_occlusion_query", "GL_ARB_occlusion_query", true},
        {"XGL_ARB_occlusion_query", "GL_ARB_occlusion_query", false},
        {"GL_ARB_occlusion_query_x GL_B", "GL_ARB_occlusion_query", false},
        {"GL_ARB_occlusion_query ", "GL_ARB_occlusion_query", true},
        {"", "GL_ARB_occlusion_query", false},
        {nullptr, "GL_ARB_occlusion_query", false},
        {"GL_A", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Zorbel::HasExtensionToken(c.list, c.name), c.found) << (c.list ? c.list : "(null)") << " / " << c.name;
}

TEST(GlEntryPoints, VersionIsReadFromTheFrontOfTheText)
{
    struct Case { const char* text; bool ok; int major, minor; };
    const Case cases[] = {
        {"4.5 (Compatibility Profile) Mesa 22.3.6", true, 4, 5},
        {"1.1", true, 1, 1},
        {"2.1.2 NVIDIA 310.44", true, 2, 1},
        {"OpenGL ES 3.2 Mesa 22.3.6", true, 3, 2},
        {"10.12", true, 10, 12},
        {"4", false, 0, 0},
        {"4.x", false, 0, 0},
        {"", false, 0, 0},
        {nullptr, false, 0, 0},
    };
    for (const Case& c : cases) {
        int major = -1, minor = -1;
        EXPECT_EQ(Zorbel::ParseGlVersion(c.text, major, minor), c.ok) << (c.text ? c.text : "(null)");
        EXPECT_EQ(major, c.major) << (c.text ? c.text : "(null)");
        EXPECT_EQ(minor, c.minor) << (c.text ? c.text : "(null)");
    }
}

// Needs a current context: the tables are fetched from it.
class EntryPointsWithContext : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Platform::StartVideo()) << Platform::VideoFailure();
        window_ = Platform::AppWindow::Create("entry points", Platform::GlFormat{false, 24, 24, 8});
        ASSERT_TRUE(window_);
    }
    void TearDown() override
    {
        Zorbel::SetGlCapabilitiesStandIn(nullptr);
        Zorbel::ClearEntryPointTables();
        window_.reset();
    }
    std::unique_ptr<Platform::AppWindow> window_;
};

TEST_F(EntryPointsWithContext, TablesFollowWhatTheContextNames)
{
    struct Case {
        const char* name;
        int major, minor;
        const char* extensions;
        bool buffers, framebuffers, queries;
    };
    const Case cases[] = {
        {"nothing offered", 1, 1, "", false, false, false},
        {"look-alike names only", 1, 1,
         "GL_ARB_vertex_buffer_objects GL_ARB_framebuffer_object_x GL_ARB_occlusion_query2", false, false, false},
        {"extensions on an old version", 1, 1,
         "GL_ARB_vertex_buffer_object GL_ARB_framebuffer_object GL_ARB_occlusion_query", true, true, true},
        {"buffers and queries by version", 1, 5, "", true, false, true},
        {"everything by version", 3, 0, "", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Zorbel::GlCapabilities standIn;
        standIn.major = c.major;
        standIn.minor = c.minor;
        standIn.extensions = c.extensions;
        Zorbel::SetGlCapabilitiesStandIn(&standIn);
        Zorbel::ClearEntryPointTables();
        EXPECT_EQ(Zorbel::LoadBufferObjectTable(), c.buffers);
        EXPECT_EQ(Zorbel::LoadFramebufferTable(), c.framebuffers);
        EXPECT_EQ(Zorbel::LoadOcclusionQueryTable(), c.queries);
        EXPECT_EQ(BufferTableEmpty(), !c.buffers);
        EXPECT_EQ(FramebufferTableEmpty(), !c.framebuffers);
        EXPECT_EQ(QueryTableEmpty(), !c.queries);
    }
}

TEST_F(EntryPointsWithContext, TheRealContextOffersWhatTheProgramUses)
{
    const Zorbel::GlCapabilities caps = Zorbel::CurrentGlCapabilities();
    EXPECT_GE(caps.major, 1);
    EXPECT_TRUE(caps.HasExtension("GL_ARB_vertex_buffer_object")) << caps.extensions;
    EXPECT_TRUE(Zorbel::LoadBufferObjectTable());
    EXPECT_TRUE(Zorbel::LoadFramebufferTable());
    EXPECT_FALSE(BufferTableEmpty());
    EXPECT_FALSE(FramebufferTableEmpty());
    // The loaded entry points really work: a buffer can be made and deleted.
    const Zorbel::BufferObjectTable& t = Zorbel::GetBufferObjectTable();
    GLuint name = 0;
    t.glGenBuffersARB(1, &name);
    EXPECT_NE(name, 0u);
    t.glDeleteBuffersARB(1, &name);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
