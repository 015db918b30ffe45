// GL names given up on worker threads wait for the frame's drains on the main thread.
#include <gtest/gtest.h>

#include <latch>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/BaseServices.h"
#include "base/GlBufferDeletion.h"
#include "framework/app/BaseHooks.h"
#include "framework/app/TextureDeletion.h"
#include "projects/footage2d/GlLineSets.h"
#include "projects/model/Project.h"
#include "support/GlTestContext.h"

namespace {

using namespace Ostrel::Projects;
using namespace Ostrel::Projects::Detail;

// Every delete call: the thread it ran on and the names it deleted; passed on to GL.
struct DeleteLog {
    std::mutex mutex;
    std::vector<std::thread::id> threads;
    std::vector<uint32_t> names;

    void Add(int32_t count, const uint32_t* deleted)
    {
        std::lock_guard<std::mutex> lock(mutex);
        threads.push_back(std::this_thread::get_id());
        names.insert(names.end(), deleted, deleted + count);
    }
};
DeleteLog* g_log = nullptr;

void DeleteBuffers(int32_t count, const uint32_t* names)
{
    g_log->Add(count, names);
    Zorbel::GetBufferObjectTable().glDeleteBuffersARB(count, names);
}

void DeleteTextures(int32_t count, const uint32_t* names)
{
    g_log->Add(count, names);
    glDeleteTextures(count, names);
}

// A drawable that owns buffers of every kind and a texture, and gives them up when destroyed.
struct Drawable {
    GlLineSet lines;
    GlPointSet points;
    uint32_t texture = 0;

    Drawable()
    {
        PositionVertexArray vertices;
        vertices.PushBack({0, 0, 0});
        vertices.PushBack({1, 1, 0});
        IndexArray indices;
        indices.PushBack(0);
        indices.PushBack(1);
        UploadPositionBuffer(lines.vertexBuffer, vertices);
        UploadIndexBuffer(lines.indexBuffer, indices);
        UploadPositionBuffer(points.vertexBuffer, vertices);
        const uint8_t texel[4] = {1, 2, 3, 4};
        EnsureTextureName(texture);
        UploadTexture(texture, 1, 1, 21, texel);
    }
    ~Drawable()
    {
        lines.ReleaseBuffers();
        points.ReleaseBuffers();
        QueueTextureDeletion(texture);
    }
    std::vector<uint32_t> Buffers() const { return {lines.indexBuffer, lines.vertexBuffer, points.vertexBuffer}; }
};

struct GlDeferredDeletion : TestSupport::GlTestContext {
    void SetUp() override
    {
        ASSERT_TRUE(Qel::StartBaseServices());
        TestSupport::GlTestContext::SetUp();
        g_log = &log;
        ASSERT_TRUE(Qel::SetGlDeleteBuffersFunction(&DeleteBuffers));
        Zorbel::InstallTextureDeleter(&DeleteTextures);
    }
    void TearDown() override
    {
        Zorbel::DeleteQueuedGlBuffers();
        Zorbel::DeleteQueuedTextures();
        Qel::SetGlDeleteBuffersFunction(nullptr);
        Zorbel::InstallTextureDeleter(nullptr);
        g_log = nullptr;
        TestSupport::GlTestContext::TearDown();
        Qel::ShutdownBaseServices();
    }
    DeleteLog log;
};

TEST_F(GlDeferredDeletion, HoldersDestroyedOnEightThreadsAreDeletedByTheFramesDrainsOnTheMainThread)
{
    constexpr int kThreads = 8;
    const Zorbel::BufferObjectTable& t = Zorbel::GetBufferObjectTable();
    std::vector<std::unique_ptr<Drawable>> drawables;
    std::vector<ProjectPtr> projects;
    std::vector<uint32_t> buffers, textures;
    for (int i = 0; i < kThreads; ++i) {
        drawables.push_back(std::make_unique<Drawable>());
        projects.push_back(Qel::MakeCounted<Project>());
        projects.back()->GetAxisTripod().EnsureAxes();
        for (uint32_t name : drawables.back()->Buffers())
            buffers.push_back(name);
        buffers.push_back(projects.back()->GetAxisTripod().vertexBuffer);
        textures.push_back(drawables.back()->texture);
    }
    for (uint32_t name : buffers)
        ASSERT_TRUE(name != 0 && t.glIsBufferARB(name));

    // All eight give their names up at once.
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            drawables[i].reset();
            projects[i].Reset();
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_TRUE(log.threads.empty()) << "nothing is deleted off the main thread";
    for (uint32_t name : buffers)
        EXPECT_TRUE(t.glIsBufferARB(name)) << "still waiting: " << name;

    Zorbel::DeleteQueuedGlBuffers();
    Zorbel::DeleteQueuedTextures();
    for (uint32_t name : buffers)
        EXPECT_FALSE(t.glIsBufferARB(name)) << name;
    for (uint32_t name : textures)
        EXPECT_FALSE(glIsTexture(name)) << name;
    EXPECT_EQ(log.names.size(), buffers.size() + textures.size());
    for (const std::thread::id& thread : log.threads)
        EXPECT_EQ(thread, std::this_thread::get_id());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GlDeferredDeletion, QueuingZeroesTheHolderAndALaterUploadStartsFromAFreshName)
{
    GlLineSet lines;
    PositionVertexArray vertices;
    vertices.PushBack({0, 0, 0});
    UploadPositionBuffer(lines.vertexBuffer, vertices);
    const uint32_t first = lines.vertexBuffer;
    lines.ReleaseBuffers();
    EXPECT_EQ(lines.vertexBuffer, 0u);
    EXPECT_EQ(lines.indexBuffer, 0u);
    UploadPositionBuffer(lines.vertexBuffer, vertices);
    EXPECT_NE(lines.vertexBuffer, 0u);
    EXPECT_NE(lines.vertexBuffer, first) << "the queued name is still alive until the drain";
    Zorbel::DeleteQueuedGlBuffers();
    EXPECT_FALSE(Zorbel::GetBufferObjectTable().glIsBufferARB(first));
    EXPECT_TRUE(Zorbel::GetBufferObjectTable().glIsBufferARB(lines.vertexBuffer));
    lines.ReleaseBuffers();
}

} // namespace
