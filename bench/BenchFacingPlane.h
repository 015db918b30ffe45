#pragma once
// The un-projection plane the depth benchmarks project onto: facing the camera, at the default
// camera distance.
#include "projects/depth/DepthUnprojection.h"

namespace Bench {

class FacingPlane final : public Ostrel::Projects::Detail::IUnProjectionPlaneGeometry {
public:
    Qel::Threading::Mutex& GetDataMutex() override { return mutex_; }
    Qel::Vector3<double> GetDirection() const override { return {0, 0, -1}; }
    Qel::Vector3<double> GetPosition() const override { return {0, 0, 2318}; }

private:
    Qel::Threading::Mutex mutex_;
};

} // namespace Bench
