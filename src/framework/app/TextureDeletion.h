#pragma once
// GL texture names released on any thread wait here until the main thread deletes them, once per
// due frame and once more at teardown.
#include <cstdint>

namespace Zorbel {

// Any thread: queue a texture name for deletion.
void QueueTextureDeletion(uint32_t name);
// Main thread: delete every queued name, in order, and empty the list.
void DeleteQueuedTextures();
// How many names wait (for tests).
uint32_t GetQueuedTextureCount();

// The delete call; the GL layer installs glDeleteTextures, tests install a recorder.
using DeleteTexturesFn = void (*)(int32_t count, const uint32_t* names);
void InstallTextureDeleter(DeleteTexturesFn fn);

// Main thread: deletes texture names at once while a GL context is current. Without one (after
// teardown, in releases at exit) the names went with their context and are only forgotten:
// calling GL then is undefined.
void DeleteTextureNames(int32_t count, const uint32_t* names);
// Test hook: sees every name DeleteTextureNames is asked for, context or not; null for none.
void SetTextureDeletionObserver(DeleteTexturesFn observer);

} // namespace Zorbel
