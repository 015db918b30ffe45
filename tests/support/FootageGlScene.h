#pragma once
// A project with one footage, drawn in a GL test context that deletes the footage's GL names
// itself: the set-up of the tests that look at what the view draws of a footage.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "framework/app/BaseHooks.h"
#include "framework/app/GlEntryPoints.h"
#include "framework/app/TextureDeletion.h"
#include "imaging/ImageCache.h"
#include "platform/Gl.h"
#include "projects/model/Project.h"
#include "support/FootageRebuildTesting.h"
#include "support/GlTestContext.h"

namespace TestSupport {

class FootageGlScene : public GlTestContext, public FootageRebuildState {
public:
    void SetUp() override
    {
        GlTestContext::SetUp();
        ASSERT_TRUE(services.Started());
        Zorbel::InstallGlBufferDeleter(Zorbel::GetBufferObjectTable().glDeleteBuffersARB);
        Zorbel::InstallTextureDeleter(&DeleteTextures);
        NewFootage();
    }
    void TearDown() override
    {
        DropFootage();
        Zorbel::InstallGlBufferDeleter(nullptr);
        Zorbel::InstallTextureDeleter(nullptr);
        GlTestContext::TearDown();
    }

    void NewFootage()
    {
        Ostrel::Projects::ImageCache::Clear();
        project = Qel::MakeCounted<Ostrel::Projects::Project>();
        project->SetFilePath(Wide(folder.File("scene" + std::to_string(++pictures) + ".ostrel")));
        footage = project->AddFootageToActiveComposite(nullptr, nullptr, nullptr);
        ASSERT_TRUE(footage);
    }
    // Lets running passes end, then releases the footage and deletes its GL names here.
    void DropFootage()
    {
        EXPECT_TRUE(Settle());
        footage.Reset();
        project.Reset();
        Zorbel::DeleteQueuedGlBuffers();
        Zorbel::DeleteQueuedTextures();
        Ostrel::Projects::ImageCache::Clear();
    }

private:
    static void DeleteTextures(int32_t count, const uint32_t* names) { glDeleteTextures(count, names); }
};

} // namespace TestSupport
