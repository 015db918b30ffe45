#pragma once
// The project's two exporters. The movie exporter is the export code's (export/); the model
// exporter is a stand-in until the model export exists: it keeps the owner link and the lists
// that the project's life cycle touches and records what it is asked to do.
#include <atomic>
#include <cstdint>

#include "base/Array.h"
#include "base/Counted.h"
#include "base/String.h"
#include "export/SimpleMovieExporter.h"
#include "projects/model/Project.h"

namespace Ostrel::Projects {

class Project::ModelExporter : public Qel::CountedBase<ModelExporter, Qel::Allocator, Qel::Threading::UnsafePolicy> {
public:
    explicit ModelExporter(Project* owner) : owner_(owner) {}
    // Empties the material list, then the image list.
    ~ModelExporter();

    void ClearImages();
    void ClearMaterials();

    Project* GetOwner() const { return owner_; }

    // The export's texture file names and material names.
    Qel::Array<Qel::String<char16_t>> images;
    Qel::Array<Qel::String<char16_t>> materials;
    // What the stand-in records.
    std::atomic<int> clearImagesCalls{0};
    std::atomic<int> clearMaterialsCalls{0};

private:
    Project* owner_;
};

} // namespace Ostrel::Projects
