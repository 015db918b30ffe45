#pragma once
// The real 2D footage as the model export sees it, and the export entry that the footage's
// export slot calls. The entry lives here rather than beside the footage because the export
// code links after the project model; the program installs it once at start-up
// (InstallFootageModelExport), and until then a footage exports nothing.
#include "export/FootageModelSource.h"
#include "projects/footage2d/FootageModelExport.h"
#include "projects/footage2d/_2DFootage.h"

namespace Ostrel::Projects {

// Reads the footage's draw image, merged position grid and mesh reducer on the thread that runs
// the export. The worker runs one operation at a time, so no rebuild of the footage runs while
// this reads; the grid is read without a lock, as the rebuild writes it without one.
class _2DFootageModelSource final : public IFootageModelSource {
public:
    _2DFootageModelSource(_2DFootage& footage, ProjectPtr project);

    ProjectPtr GetProject() override { return project_; }
    Qel::String<char16_t> GetModelName() override;
    Qel::String<char16_t> GetDrawImageFileName() override;
    ImageCache::EntryPtr GetDrawImage() override;
    // The content offset of the image GetDrawImage fetched; (0, 0) before it fetched one.
    Qel::Vector2<int32_t> GetDrawImageCorner() override;
    bool GetMergedGrid(Grid& grid) override;
    bool HasReducer() override { return reducer_ != nullptr; }
    void Reduce() override;
    ReducedMesh GetReducedMesh() override;
    void ResetReducer() override;

private:
    _2DFootage& footage_;
    ProjectPtr project_;
    Qel::IntrusivePtr<_2DFootage::DrawImage> drawImage_;
    Qel::IntrusivePtr<_2DFootage::Reducer> reducer_;
    ImageCache::EntryPtr image_;
};

// The footage's export entry: finds the footage through its export link and the project through
// the footage, and appends the footage's pair to exporter, which must be that project's model
// exporter. Nothing when the footage is gone, unbound, or the exporter is not its project's.
void ExportFootageModelThroughLink(const Qel::IntrusivePtr<Detail::OwnerLink>& link, Project::ModelExporter* exporter,
                                   const double* distance, const double* opacity);

// Installs ExportFootageModelThroughLink as the footages' export entry.
void InstallFootageModelExport();

} // namespace Ostrel::Projects
