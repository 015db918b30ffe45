#pragma once
// The shape of every shared object of the project model: an atomic reference count, a data
// mutex that guards every other member, and (for everything below the project) a plain pointer
// to the owner. Owners count their children; a child never counts its owner.
//
//   MutexMixin                   the data mutex
//   InstanceBase<T>              counted object with a data mutex (the project)
//   InstanceBindBase<T, Owner>   adds the owner link; GetProject walks the owners up to the
//                                project, however many links that takes
#include <type_traits>

#include "base/Counted.h"
#include "base/Lock.h"

namespace Ostrel::Projects {

class MutexMixin {
public:
    // The data mutex. Recursive; taken before the history mutex, never while waiting for the
    // main thread.
    Qel::Threading::Mutex& GetMutex() const { return dataMutex_; }

protected:
    MutexMixin() = default;
    ~MutexMixin() = default;
    MutexMixin(const MutexMixin&) = delete;
    MutexMixin& operator=(const MutexMixin&) = delete;

private:
    mutable Qel::Threading::Mutex dataMutex_;
};

namespace Detail {

// Marks the root of an owner chain: the object whose history records the changes below it.
struct ProjectRoot {};

template <typename T>
class InstanceBase : public Qel::CountedBase<T, Qel::Allocator, Qel::Threading::SafePolicy>,
                     public MutexMixin,
                     public ProjectRoot {
public:
    // The class whose reference the change notices pass to their listeners.
    using Object = T;

    virtual ~InstanceBase() = default;

    // The root is its own project.
    Qel::IntrusivePtr<T> GetProject() { return Qel::IntrusivePtr<T>(static_cast<T*>(this)); }

protected:
    InstanceBase() = default;
};

template <typename T, typename Owner>
class InstanceBindBase : public Qel::CountedBase<T, Qel::Allocator, Qel::Threading::SafePolicy>,
                         public MutexMixin {
public:
    using Object = T;
    using OwnerType = Owner;

    virtual ~InstanceBindBase() = default;

    // A counted copy of the owner, taken under the data mutex; null while unbound. An owner
    // clears its children's links in its destructor, so the link is never left dangling; in the
    // moment between an owner's last release and that clearing, the owner is already being
    // destroyed and the look-up gives null instead of reviving it.
    Qel::IntrusivePtr<Owner> GetOwner() const
    {
        Qel::Threading::ScopedLock lock(GetMutex());
        return Qel::TryRef(owner_);
    }

    // The owner's owner; null when either link is missing.
    auto GetOwnerOfOwner() const
    {
        Qel::IntrusivePtr<Owner> owner = GetOwner();
        using Result = decltype(owner->GetOwner());
        return owner ? owner->GetOwner() : Result();
    }

    // The project at the top of the owner chain, null when any link is missing. Each owner is
    // released before the next one is asked, so no two data mutexes are held at once.
    auto GetProject() const
    {
        Qel::IntrusivePtr<Owner> owner = GetOwner();
        if constexpr (std::is_base_of_v<ProjectRoot, Owner>) {
            return owner;
        } else {
            using Result = decltype(owner->GetProject());
            return owner ? owner->GetProject() : Result();
        }
    }

    // Binds or unbinds the object (the owned arrays do this as items come and go).
    void SetOwner(Owner* owner)
    {
        Qel::Threading::ScopedLock lock(GetMutex());
        owner_ = owner;
    }

    // Invalidates the owner after a change of this object (objects that belong to a layer of a
    // 2D footage); nothing while unbound.
    void InvalidateOwner()
    {
        if (Qel::IntrusivePtr<Owner> owner = GetOwner())
            owner->Invalidate();
    }

protected:
    InstanceBindBase() = default;
    explicit InstanceBindBase(Owner* owner) : owner_(owner) {}

private:
    Owner* owner_ = nullptr;
};

} // namespace Detail
} // namespace Ostrel::Projects
