#include "framework/app/TextureDeletion.h"

#include "base/GlBufferDeletion.h"
#include "platform/Gl.h"

namespace Zorbel {

namespace {

void DeleteWithGl(int32_t count, const uint32_t* names)
{
    glDeleteTextures(count, names);
}

// Texture names wait exactly as buffer names do, in a list of their own.
Qel::GlBufferDeletion& List()
{
    static Qel::GlBufferDeletion list;
    static const bool installed = [] {
        list.SetDeleteFunction(&DeleteWithGl);
        return true;
    }();
    (void)installed;
    return list;
}

} // namespace

void QueueTextureDeletion(uint32_t name) { List().Queue(name); }

void DeleteQueuedTextures() { List().DeletePending(); }

uint32_t GetQueuedTextureCount() { return List().PendingCount(); }

void InstallTextureDeleter(DeleteTexturesFn fn) { List().SetDeleteFunction(fn ? fn : &DeleteWithGl); }

} // namespace Zorbel
