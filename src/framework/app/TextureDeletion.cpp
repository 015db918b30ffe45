#include "framework/app/TextureDeletion.h"

#include "base/Array.h"
#include "base/Lock.h"
#include "platform/Gl.h"

namespace Zorbel {

namespace {

void DeleteWithGl(int32_t count, const uint32_t* names)
{
    glDeleteTextures(count, names);
}

Qel::Threading::Mutex& ListMutex()
{
    static Qel::Threading::Mutex mutex;
    return mutex;
}

Qel::Array<uint32_t>& List()
{
    static Qel::Array<uint32_t> list;
    return list;
}

DeleteTexturesFn g_deleter = &DeleteWithGl;

} // namespace

void QueueTextureDeletion(uint32_t name)
{
    Qel::Threading::ScopedLock lock(ListMutex());
    List().PushBack(name);
}

void DeleteQueuedTextures()
{
    Qel::Threading::ScopedLock lock(ListMutex());
    Qel::Array<uint32_t>& list = List();
    for (uint32_t i = 0; i < list.Count(); ++i)
        g_deleter(1, &list[i]);
    list.RemoveAll();
}

uint32_t GetQueuedTextureCount()
{
    Qel::Threading::ScopedLock lock(ListMutex());
    return List().Count();
}

void InstallTextureDeleter(DeleteTexturesFn fn)
{
    Qel::Threading::ScopedLock lock(ListMutex());
    g_deleter = fn ? fn : &DeleteWithGl;
}

} // namespace Zorbel
