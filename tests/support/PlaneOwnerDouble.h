#pragma once
// A layer double for un-projection planes: counted like a model object, bound to a project or
// not, with a fixed footage camera (or none, as for a layer without a footage), counting its
// invalidations. Its plane operations are the real ones for that camera.
#include <atomic>

#include "base/Counted.h"
#include "projects/depth/UnProjectionPlane.h"
#include "projects/model/Project.h"

namespace TestSupport {

class PlaneOwnerDouble final : public Ostrel::Projects::Detail::IUnProjectionPlaneOwner {
public:
    using Camera = Ostrel::Projects::_2DFootageProperty::UnProjectionParam;

    explicit PlaneOwnerDouble(Qel::IntrusivePtr<Ostrel::Projects::Project> owningProject = nullptr)
        : project(std::move(owningProject))
    {
        camera.imageSize = {640, 480};
    }

    Qel::IntrusivePtr<Ostrel::Projects::Project> project;
    Camera camera;
    bool hasFootage = true;
    std::atomic<int> invalidations{0};

    // Counting only: the double lives on the test's stack and is never freed by a release.
    void AddRef() const noexcept override { ++count_; }
    bool TryAddRef() const noexcept override
    {
        ++count_;
        return true;
    }
    void Release() const noexcept override { --count_; }
    int RefCount() const { return count_; }

    Qel::IntrusivePtr<Ostrel::Projects::Project> GetProject() const override { return hasFootage ? project : nullptr; }
    void Invalidate() override { ++invalidations; }

    Qel::Vector2<double> ProjectPlanePositionToImage(Ostrel::Projects::UnProjectionPlane& plane) override
    {
        return hasFootage ? Ostrel::Projects::Detail::ProjectPlanePositionToImage(camera, plane) : Qel::Vector2<double>{};
    }
    Qel::Vector3<double> ComputePlanePositionFromAnchor(Ostrel::Projects::UnProjectionPlane& plane) override
    {
        return hasFootage ? Ostrel::Projects::Detail::ComputePlanePointUnderAnchor(camera, plane, false)
                          : Qel::Vector3<double>{};
    }
    Qel::Vector3<double> ComputePlaneRealPosition(Ostrel::Projects::UnProjectionPlane& plane) override
    {
        return hasFootage ? Ostrel::Projects::Detail::ComputePlanePointUnderAnchor(camera, plane, true)
                          : Qel::Vector3<double>{};
    }

private:
    mutable std::atomic<int> count_{1};
};

} // namespace TestSupport
