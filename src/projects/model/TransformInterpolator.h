#pragma once
// The transform of a layer at any time, from its key frames. Each key may set any of the six
// channels (its isEnable flags) and says per channel how the value travels to the next key that
// sets it: "None" holds it, "Linear" interpolates. One walk over the keys in frame order
// collects, for every channel, the latest key at or before the time that sets it (the earlier
// side) and the first later key that sets it (the later side); Evaluate then blends the two.
// A key with the run-end flag closes a run of keys: nothing is carried across it.
#include <cstdint>

#include "projects/file/TransformParam.h"

namespace Ostrel::Projects::Detail {

class TransformInterpolator {
public:
    // Starts a walk for time t (a frame position).
    void Begin(int64_t t);
    // Takes the next key (ascending frame order); true tells the caller to stop feeding.
    bool Feed(int32_t frameNo, bool runEnd, const TransformParam& key);
    // The record at t; false (out = the default record) when no key lies at or before t.
    bool Evaluate(TransformParam& out) const;

private:
    int64_t t_ = 0;
    bool haveBefore_ = false;
    bool done_ = false;
    // 0-5: frame number of each channel's earlier key; 6-11: of its later key.
    int32_t keyFrameNo_[12] = {};
    TransformParam before_;
    TransformParam after_;
};

} // namespace Ostrel::Projects::Detail
