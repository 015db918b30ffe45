#pragma once
// What a model export hands down through a composite's layers to the footages they show.
namespace Ostrel::Projects {

struct ModelExportParams {
    // The distance of the exported composite's camera.
    double cameraDistance = 0.0;
};

} // namespace Ostrel::Projects
