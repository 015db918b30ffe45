#include "projects/footage2d/Reducer.h"

namespace Ostrel::Projects {

using Qel::Threading::ScopedLock;

void _2DFootage::Reducer::Invalidate()
{
    {
        ScopedLock lock(GetMutex());
        dirty_ = true;
    }
    ++invalidateCount;
    if (const Qel::IntrusivePtr<_2DFootage> footage = GetOwner())
        footage->RequestProcess();
}

bool _2DFootage::Reducer::IsDirty() const
{
    ScopedLock lock(GetMutex());
    return dirty_;
}

} // namespace Ostrel::Projects
