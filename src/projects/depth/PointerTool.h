#pragma once
// Stand-in for the viewport pointer tool until the depth tools exist: it belongs to the depth
// toolbox and only counts the times it is drawn. The real tool replaces this file.
#include <atomic>

#include "base/Counted.h"
#include "base/Lock.h"
#include "projects/model/Toolbox.h"

namespace Ostrel::Projects {

class _2DFootageToolbox::PointerTool final
    : public Qel::CountedBase<PointerTool, Qel::Allocator, Qel::Threading::SafePolicy> {
public:
    explicit PointerTool(_2DFootageToolbox* owner) : owner_(owner) {}

    // The brush cursor or hover overlay of the active tool, drawn after the composite (counted).
    void Draw() { ++drawCount; }

    _2DFootageToolbox* GetOwner() const { return owner_.load(); }
    // The toolbox clears the link before it goes.
    void SetOwner(_2DFootageToolbox* owner) { owner_.store(owner); }

    std::atomic<int> drawCount{0};

private:
    std::atomic<_2DFootageToolbox*> owner_;
};

} // namespace Ostrel::Projects
