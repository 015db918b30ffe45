#include "projects/model/TransformInterpolator.h"

#include "projects/model/IFrame.h"

namespace Ostrel::Projects::Detail {

namespace {

// One frame position in frames.
constexpr double kFramesPerPosition = 1.52587890625e-05; // 2^-16

void CopyChannel(TransformParam& to, const TransformParam& from, uint32_t c)
{
    to.isEnable[c] = true;
    to.transformInterp[c] = from.transformInterp[c];
    if (c == kChannelOpacity)
        to.opacity = from.opacity;
    else
        to.Vector(c) = from.Vector(c);
}

} // namespace

void TransformInterpolator::Begin(int64_t t)
{
    t_ = t;
    haveBefore_ = false;
    done_ = false;
    for (int32_t& n : keyFrameNo_)
        n = 0;
    before_ = TransformParam();
    after_ = TransformParam();
}

bool TransformInterpolator::Feed(int32_t frameNo, bool runEnd, const TransformParam& key)
{
    const int64_t k = FramePositionOf(frameNo);
    if (k <= t_) {
        if (runEnd && k + kFrameUnit <= t_) {
            // The run ended before the frame of t: nothing of it counts.
            haveBefore_ = false;
            before_ = TransformParam();
            return false;
        }
        haveBefore_ = true;
        for (uint32_t c = 0; c < kTransformChannelCount; ++c) {
            if (key.isEnable[c]) {
                CopyChannel(before_, key, c);
                keyFrameNo_[c] = frameNo;
            }
        }
        return k + kFrameUnit > t_;
    }
    if (haveBefore_ && !done_) {
        bool complete = true;
        for (uint32_t c = 0; c < kTransformChannelCount; ++c) {
            if (key.isEnable[c] && !after_.isEnable[c]) {
                CopyChannel(after_, key, c);
                keyFrameNo_[6 + c] = frameNo;
            }
            complete = complete && after_.isEnable[c];
        }
        if (runEnd || complete) {
            done_ = true;
            return true;
        }
        return false;
    }
    return true;
}

bool TransformInterpolator::Evaluate(TransformParam& out) const
{
    out = TransformParam();
    if (!haveBefore_)
        return false;
    out = before_;
    for (uint32_t c = 0; c < kTransformChannelCount; ++c) {
        if (before_.transformInterp[c] != kTransformInterpLinear || !after_.isEnable[c])
            continue;
        const int64_t fb = keyFrameNo_[c];
        const int64_t fa = keyFrameNo_[6 + c];
        // The span in 64 bits: keys at the two ends of the 32-bit range are 2^32 - 1 frames
        // apart. A span that is not positive (a channel whose earlier side is only the default,
        // remembered at a later frame number) holds the earlier value.
        const int64_t span = fa - fb;
        if (span <= 0)
            continue;
        const double a = double(t_ - FramePositionOf(int32_t(fb))) * kFramesPerPosition;
        const double b = double(FramePositionOf(int32_t(fa)) - t_) * kFramesPerPosition;
        const double d = double(span);
        if (c == kChannelOpacity) {
            out.opacity = (a * after_.opacity + b * before_.opacity) / d;
        } else {
            const Qel::Vector3<double>& x = after_.Vector(c);
            const Qel::Vector3<double>& y = before_.Vector(c);
            out.Vector(c) = {(a * x.x + b * y.x) / d, (a * x.y + b * y.y) / d, (a * x.z + b * y.z) / d};
        }
    }
    return true;
}

} // namespace Ostrel::Projects::Detail
