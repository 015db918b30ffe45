#pragma once
// GL buffer objects may only be deleted on the main thread, which owns the GL context, but the
// objects that hold them are released on any thread. Their names wait in this list until the
// main thread deletes them, once per frame and at GL teardown. The GL layer installs the delete
// call (glDeleteBuffers) when the context exists; until then the names stay queued.
#include <cstdint>

#include "base/Array.h"
#include "base/Lock.h"

namespace Qel {

// The shape of glDeleteBuffers: (count, names).
using GlDeleteBuffersFunction = void (*)(int32_t count, const uint32_t* names);

class GlBufferDeletion {
public:
    GlBufferDeletion() = default;
    // Names still queued are forgotten: without a GL context there is nothing to delete them in.
    ~GlBufferDeletion() = default;
    GlBufferDeletion(const GlBufferDeletion&) = delete;
    GlBufferDeletion& operator=(const GlBufferDeletion&) = delete;

    // Any thread. A name of 0 is queued too and skipped when deleting. False when no room could
    // be had; the GL name then leaks, nothing else is lost.
    bool Queue(uint32_t name);
    // Takes the name out of its holder (which becomes 0, so a later upload starts afresh) and
    // queues it.
    bool QueueAndClear(uint32_t& name);

    // The draining (main) thread: deletes every queued name other than 0, one call per name, and
    // empties the list. Nothing happens while no delete function is installed.
    void DeletePending();
    // Installed by the GL layer once its context exists; null uninstalls it, which the GL layer
    // does at teardown after its last DeletePending, before the context goes.
    void SetDeleteFunction(GlDeleteBuffersFunction function);

    uint32_t PendingCount();

private:
    Threading::Mutex mutex_;
    Array<uint32_t> names_;
    GlDeleteBuffersFunction delete_ = nullptr;
};

// The process-wide list of the base services (see BaseServices.h); each does nothing (false)
// while the services are not started.
bool QueueGlBufferDeletion(uint32_t name);
void DeletePendingGlBuffers();
bool SetGlDeleteBuffersFunction(GlDeleteBuffersFunction function);

} // namespace Qel
