#include "framework/app/TextureDeletion.h"

#include "base/GlBufferDeletion.h"
#include "platform/AppWindow.h"
#include "platform/Gl.h"

namespace Zorbel {

namespace {

DeleteTexturesFn g_observer = nullptr;

void DeleteWithGl(int32_t count, const uint32_t* names)
{
    DeleteTextureNames(count, names);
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

void DeleteTextureNames(int32_t count, const uint32_t* names)
{
    if (count <= 0)
        return;
    if (g_observer)
        g_observer(count, names);
    if (Platform::HasCurrentGlContext())
        glDeleteTextures(count, names);
}

void SetTextureDeletionObserver(DeleteTexturesFn observer) { g_observer = observer; }

void QueueTextureDeletion(uint32_t name) { List().Queue(name); }

void DeleteQueuedTextures() { List().DeletePending(); }

uint32_t GetQueuedTextureCount() { return List().PendingCount(); }

void InstallTextureDeleter(DeleteTexturesFn fn) { List().SetDeleteFunction(fn ? fn : &DeleteWithGl); }

} // namespace Zorbel
