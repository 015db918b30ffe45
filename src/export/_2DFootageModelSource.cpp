#include "export/_2DFootageModelSource.h"

#include "projects/footage2d/DrawImage.h"
#include "projects/footage2d/Reducer.h"

namespace Ostrel::Projects {

_2DFootageModelSource::_2DFootageModelSource(_2DFootage& footage, ProjectPtr project)
    : footage_(footage), project_(std::move(project)), drawImage_(footage.GetDrawImage()),
      reducer_(footage.GetReducer())
{
}

Qel::String<char16_t> _2DFootageModelSource::GetModelName()
{
    return footage_.GetUniqueName();
}

Qel::String<char16_t> _2DFootageModelSource::GetDrawImageFileName()
{
    return drawImage_ ? drawImage_->GetFileName() : Qel::String<char16_t>();
}

ImageCache::EntryPtr _2DFootageModelSource::GetDrawImage()
{
    image_ = drawImage_ ? drawImage_->GetImage() : ImageCache::EntryPtr();
    return image_;
}

Qel::Vector2<int32_t> _2DFootageModelSource::GetDrawImageCorner()
{
    // The cache keeps content offsets far below 2^31: the image sizes it accepts are capped.
    return image_ ? Qel::Vector2<int32_t>{int32_t(image_->contentX), int32_t(image_->contentY)}
                  : Qel::Vector2<int32_t>{0, 0};
}

bool _2DFootageModelSource::GetMergedGrid(Grid& grid)
{
    const Detail::PositionValueMap& merged = footage_.mergedGrid;
    if (!merged.IsValid())
        return false;
    grid.samples = merged.values.Data();
    grid.width = uint32_t(merged.region.w);
    grid.height = uint32_t(merged.region.h);
    grid.x = merged.region.x;
    grid.y = merged.region.y;
    return true;
}

void _2DFootageModelSource::Reduce()
{
    if (reducer_)
        reducer_->Reduce();
}

IFootageModelSource::ReducedMesh _2DFootageModelSource::GetReducedMesh()
{
    ReducedMesh mesh;
    if (!reducer_)
        return mesh;
    _2DFootage::Reducer& r = *reducer_;
    mesh.kind = r.primitiveKind;
    mesh.vertices = r.vertices.Data();
    mesh.vertexCount = r.vertices.Count();
    mesh.indices = r.indices.Data();
    mesh.indexCount = r.indices.Count();
    mesh.texture = &r.texture;
    return mesh;
}

void _2DFootageModelSource::ResetReducer()
{
    if (reducer_)
        reducer_->Reset();
}

void ExportFootageModelThroughLink(const Qel::IntrusivePtr<Detail::OwnerLink>& link, Project::ModelExporter* exporter,
                                   const double* distance, const double* opacity)
{
    if (!link || !exporter)
        return;
    const Qel::IntrusivePtr<_2DFootage> footage = link->GetOwner();
    const ProjectPtr project = link->GetOwnerOfOwner();
    if (!footage || !project || project->GetModelExporter() != exporter)
        return;
    _2DFootageModelSource source(*footage, project);
    ExportFootageModel(source, distance, opacity);
}

void InstallFootageModelExport()
{
    Detail::SetFootageModelExportEntry(&ExportFootageModelThroughLink);
}

} // namespace Ostrel::Projects
