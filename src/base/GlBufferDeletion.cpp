#include "base/GlBufferDeletion.h"

#include "base/BaseServices.h"

namespace Qel {

bool GlBufferDeletion::Queue(uint32_t name)
{
    Threading::ScopedLock lock(mutex_);
    return names_.PushBack(name) != nullptr;
}

bool GlBufferDeletion::QueueAndClear(uint32_t& name)
{
    const uint32_t taken = name;
    name = 0;
    return Queue(taken);
}

void GlBufferDeletion::DeletePending()
{
    Threading::ScopedLock lock(mutex_);
    if (delete_ == nullptr)
        return;
    // The GL call only deletes: it never queues, so the list holds still while it is walked.
    for (uint32_t i = 0; i < names_.Count(); ++i) {
        if (names_[i] != 0)
            delete_(1, &names_[i]);
    }
    names_.RemoveAll();
}

void GlBufferDeletion::SetDeleteFunction(GlDeleteBuffersFunction function)
{
    Threading::ScopedLock lock(mutex_);
    delete_ = function;
}

uint32_t GlBufferDeletion::PendingCount()
{
    Threading::ScopedLock lock(mutex_);
    return names_.Count();
}

bool QueueGlBufferDeletion(uint32_t name)
{
    GlBufferDeletion* list = GetGlBufferDeletion();
    return list != nullptr && list->Queue(name);
}

void DeletePendingGlBuffers()
{
    if (GlBufferDeletion* list = GetGlBufferDeletion())
        list->DeletePending();
}

bool SetGlDeleteBuffersFunction(GlDeleteBuffersFunction function)
{
    GlBufferDeletion* list = GetGlBufferDeletion();
    if (list == nullptr)
        return false;
    list->SetDeleteFunction(function);
    return true;
}

} // namespace Qel
