#pragma once
// Stand-in for the mesh reducer until the reduction code exists: it counts its invalidations and
// asks the footage to process.
#include <atomic>

#include "projects/footage2d/_2DFootage.h"
#include "projects/model/Instance.h"

namespace Ostrel::Projects {

class _2DFootage::Reducer final : public Detail::InstanceBindBase<Reducer, _2DFootage> {
public:
    explicit Reducer(_2DFootage* owner) : InstanceBindBase(owner) {}

    // Sets the dirty bit, then asks the owning footage to process; nothing more while unbound.
    void Invalidate();
    bool IsDirty() const;

    std::atomic<int> invalidateCount{0};

private:
    bool dirty_ = false;
};

} // namespace Ostrel::Projects
