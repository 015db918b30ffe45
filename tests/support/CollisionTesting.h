#pragma once
// A footage with one layer whose position map holds whatever grid a test or benchmark writes
// into it, for the collision map; and surfaces to write: random ones with holes and folds, and
// a flat one un-projected through the footage camera.
#include <cmath>
#include <cstdint>
#include <random>

#include "projects/depth/CollisionMap.h"
#include "projects/depth/DepthUnprojection.h"
#include "projects/depth/PositionMap.h"
#include "projects/depth/UnProjectionPlane.h"
#include "projects/depth/UnProjector.h"
#include "projects/footage2d/_2DFootage.h"
#include "support/PlaneOwnerDouble.h"

namespace TestSupport {

struct CollisionLayer {
    using CollisionMap = Ostrel::Projects::_2DFootage::CollisionMap;
    using Vector3 = Qel::Vector3<double>;
    using Region = Ostrel::Projects::Detail::VertexRegion;

    Qel::IntrusivePtr<Ostrel::Projects::_2DFootage> footage = Qel::MakeCounted<Ostrel::Projects::_2DFootage>();
    Qel::IntrusivePtr<Ostrel::Projects::_2DFootage::Layer> layer =
        Qel::MakeCounted<Ostrel::Projects::_2DFootage::Layer>();
    PlaneOwnerDouble planeOwner;
    Qel::IntrusivePtr<Ostrel::Projects::UnProjectionPlane> plane;
    Qel::IntrusivePtr<Ostrel::Projects::_2DFootage::PositionMap> positionMap;
    Qel::IntrusivePtr<CollisionMap> map;

    explicit CollisionLayer(uint32_t imageWidth = 64, uint32_t imageHeight = 48)
    {
        footage->AddLayer(layer);
        plane = Qel::MakeCounted<Ostrel::Projects::UnProjectionPlane>(&planeOwner);
        layer->SetUnProjectionPlane(plane);
        auto camera = footage->GetProperty();
        camera.imageSize = {imageWidth, imageHeight};
        footage->SetProperty(camera, nullptr, true);
        planeOwner.camera = camera;
        positionMap = layer->GetPositionMap();
        map = layer->GetCollisionMap();
    }
    ~CollisionLayer() { layer->SetUnProjectionPlane(nullptr); }

    Ostrel::Projects::Detail::PositionValueMap& Positions() { return positionMap->positions; }

    // A full Build of the current positions.
    void BuildAll()
    {
        map->isDirty = true;
        map->Build();
    }

    // The footage camera (the stored record, as the stand-in footage hands it out).
    Ostrel::Projects::_2DFootageProperty::UnProjectionParam Camera() const { return footage->GetUnProjectionParam(); }

    // The layer's plane un-projected at depth 0 over region: a flat surface facing the camera.
    void MakeFlat(const Region& region)
    {
        Ostrel::Projects::Detail::DepthValueMap depths;
        depths.Reset(region, 0.0);
        Positions().Reset(region, Vector3::Unset());
        Ostrel::Projects::Detail::UnprojectDepthMap(*plane, Camera(), Positions(), depths, region);
    }

    // A wavy sheet over region at z around -50, one unit per vertex, with holes (unset vertices,
    // about holeRate of them) and folds (columns whose x runs backwards).
    void MakeRandom(const Region& region, std::mt19937& random, double holeRate)
    {
        Positions().Reset(region, Vector3::Unset());
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        const double phase = unit(random) * 6.0;
        const int32_t fold = region.x + int32_t(unit(random) * region.w);
        for (int32_t y = 0; y < region.h; ++y) {
            for (int32_t x = 0; x < region.w; ++x) {
                if (unit(random) < holeRate)
                    continue;
                const int32_t vx = region.x + x;
                const int32_t vy = region.y + y;
                // Past the fold the sheet turns back over itself.
                const double px = vx < fold ? vx : 2.0 * fold - vx + 0.3;
                const double z = -50.0 + 4.0 * std::sin(vx * 0.3 + phase) * std::cos(vy * 0.2) + unit(random) * 0.5;
                Positions().Row(y)[x] = {px, double(-vy), z};
            }
        }
    }
};

inline Qel::Vector3<double> Normalised(const Qel::Vector3<double>& v)
{
    const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.x / length, v.y / length, v.z / length};
}

} // namespace TestSupport
