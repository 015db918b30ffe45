#pragma once
// The program's millisecond clock: 32 bits that wrap after about 49.7 days, like the frame
// clock it feeds. Tests install a clock they step by hand.
#include <cstdint>

namespace Platform {

class IClock {
public:
    virtual ~IClock() = default;
    virtual uint32_t NowMs() = 0;
};

// Milliseconds since an arbitrary start, from the monotonic clock.
class SystemClock : public IClock {
public:
    uint32_t NowMs() override;
};

// A clock that only moves when told to.
class ManualClock : public IClock {
public:
    explicit ManualClock(uint32_t start = 0) : now_(start) {}
    uint32_t NowMs() override { return now_; }
    void Set(uint32_t ms) { now_ = ms; }
    void Advance(uint32_t ms) { now_ += ms; }

private:
    uint32_t now_;
};

// The clock in use; the system clock until SetClock installs another (null restores it).
IClock& GetClock();
void SetClock(IClock* clock);

} // namespace Platform
