#pragma once
// What one 2D footage gives the model export, and the export entry that turns it into one
// texture material and one group of faces on the project's exporter. _2DFootageModelSource
// implements the interface over a footage's merged position grid, draw image and mesh reducer;
// the footage's export entry calls ExportFootageModel with the two pointers the layer passes
// (distance, opacity).
#include <cstdint>

#include "base/Geometry.h"
#include "base/String.h"
#include "export/ModelExporter.h"
#include "imaging/Bitmap.h"
#include "imaging/ImageCache.h"
#include "projects/model/Project.h"

namespace Ostrel::Projects {

class IFootageModelSource {
public:
    // The merged position grid: width x height samples in row-major order, the top-left one at
    // footage coordinates (x, y). A sample with an unset component has no vertex.
    struct Grid {
        const Qel::Vector3<double>* samples = nullptr;
        uint32_t width = 0;
        uint32_t height = 0;
        int32_t x = 0;
        int32_t y = 0;
    };
    // The reducer's results after a run. Face kind 0 means it produced nothing.
    struct ReducedMesh {
        uint32_t kind = Project::ModelExporter::kNoFaces;
        const ModelVertex* vertices = nullptr;
        uint32_t vertexCount = 0;
        const uint32_t* indices = nullptr;
        uint32_t indexCount = 0;
        // The reducer's texture: the export may take it over, since the reducer is reset after.
        Qel::Imaging::Bitmap<Qel::Allocator>* texture = nullptr;
    };

    // The project, through the footage's owner link; null when the footage is not bound.
    virtual ProjectPtr GetProject() = 0;
    // The footage's name in the export: its name, else its file name, else "Footage", numbered
    // after earlier footages of the project with that name.
    virtual Qel::String<char16_t> GetModelName() = 0;
    // The draw image's stored file name, and its loaded image (reloaded when flagged), or null.
    virtual Qel::String<char16_t> GetDrawImageFileName() = 0;
    virtual ImageCache::EntryPtr GetDrawImage() = 0;
    // The footage coordinate of the draw image bitmap's pixel (0, 0).
    virtual Qel::Vector2<int32_t> GetDrawImageCorner() = 0;
    // False when the footage has no grid.
    virtual bool GetMergedGrid(Grid& grid) = 0;
    // The mesh reducer: whether there is one, a run on the current data (any failure leaves
    // face kind 0), its results, and a reset that clears results and work data.
    virtual bool HasReducer() = 0;
    virtual void Reduce() = 0;
    virtual ReducedMesh GetReducedMesh() = 0;
    virtual void ResetReducer() = 0;

protected:
    ~IFootageModelSource() = default;
};

// Appends the footage's material and group to its project's exporter: the full grid, or with
// isEnableReducer the reduced mesh (the reducer is reset afterwards whatever happened). Adds
// nothing without a project, an exporter, a loaded draw image or reducer output, or when the
// records cannot be made. A model past the block limits (more than 1 GiB of vertices or of
// indices) adds nothing and refuses the exporter's model (RefuseModel); after that no footage
// adds anything until the groups are reset. distance is the exported composite's projection
// distance, opacity the layer's opacity at the exported frame.
void ExportFootageModel(IFootageModelSource& footage, const double* distance, const double* opacity);

} // namespace Ostrel::Projects
