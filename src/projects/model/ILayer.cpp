#include "projects/model/ILayer.h"

#include "projects/model/IFootage.h"

namespace Ostrel::Projects {

using Qel::Threading::ScopedLock;

ILayer::~ILayer() = default;

ILayer* ILayer::GetParent() const
{
    ScopedLock lock(GetMutex());
    return parent_;
}

ILayer* ILayer::SetParent(ILayer* parent)
{
    ScopedLock lock(GetMutex());
    ILayer* old = parent_;
    parent_ = parent;
    return old;
}

Qel::IntrusivePtr<IFootage> ILayer::GetBindFootage() const
{
    ScopedLock lock(GetMutex());
    return footage_;
}

void ILayer::SetBindFootage(const Qel::IntrusivePtr<IFootage>& footage)
{
    Qel::IntrusivePtr<IFootage> old;
    {
        ScopedLock lock(GetMutex());
        old = footage_;
        footage_ = footage;
    }
}

} // namespace Ostrel::Projects
