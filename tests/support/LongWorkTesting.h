#pragma once
// Long work run by a test as a rebuild pass runs it: abandonable, with a WorkAside that counts
// the looks for waiting work and may give the work up at one of them.
#include <atomic>
#include <functional>

#include "base/WorkAbandon.h"
#include "platform/Event.h"

namespace TestSupport {

class LongWork final : public Qel::WorkAside {
public:
    // Runs body on this thread inside the work's scope.
    template <class Body>
    void Run(Body&& body)
    {
        const Qel::AbandonableWork scope(giveUp, *this);
        body();
    }

    void RunWaitingWork() override
    {
        ++looks;
        if (giveUpAtLook != 0 && looks >= giveUpAtLook)
            giveUp = true;
        if (onLook)
            onLook();
    }
    Platform::Event& GetWaitingEvent() override { return waiting; }

    std::atomic<bool> giveUp{false};
    int looks = 0;           // read and written on the work's thread only
    int giveUpAtLook = 0;    // the look that raises the give-up flag; 0: none
    std::function<void()> onLook;
    Platform::Event waiting; // never set: pool batches wait as without waiting work
};

} // namespace TestSupport
