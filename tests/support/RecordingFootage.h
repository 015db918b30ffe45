#pragma once
// A footage that records what the layers showing it asked of it: draws, overlays and exports,
// with the values they passed. For tests of the layers, which need a footage only as the far
// end of their calls.
#include <atomic>

#include "projects/model/IFootage.h"
#include "projects/model/Project.h"

namespace TestSupport {

class RecordingFootage final : public Ostrel::Projects::IFootage {
public:
    explicit RecordingFootage(Ostrel::Projects::Project* owner) : IFootage(owner, nullptr, k2D) {}

    Qel::ConstString<char> GetTypeName() const override { return "RecordingFootage"; }
    Qel::IntrusivePtr<IFootage> Clone(Ostrel::Projects::Project*, ViewLink*, IFootage*) const override
    {
        return Qel::IntrusivePtr<IFootage>();
    }
    void Draw(bool isCurrentLayer) override
    {
        ++draws;
        lastDrawWasCurrentLayer = isCurrentLayer;
    }
    void DrawOverlay(bool) override { ++overlays; }
    void ExportModel(const double* distance, const double* opacity) override
    {
        ++exports;
        lastDistance = distance ? *distance : -1.0;
        lastOpacity = opacity ? *opacity : -1.0;
    }

    std::atomic<int> draws{0};
    std::atomic<int> overlays{0};
    std::atomic<int> exports{0};
    std::atomic<bool> lastDrawWasCurrentLayer{false};
    std::atomic<double> lastDistance{0.0};
    std::atomic<double> lastOpacity{0.0};
};

} // namespace TestSupport
