#include "projects/model/ProjectExporters.h"

namespace Ostrel::Projects {

Project::ModelExporter::~ModelExporter()
{
    ClearMaterials();
    ClearImages();
}

void Project::ModelExporter::ClearImages()
{
    images.Clear();
    ++clearImagesCalls;
}

void Project::ModelExporter::ClearMaterials()
{
    materials.Clear();
    ++clearMaterialsCalls;
}

} // namespace Ostrel::Projects
