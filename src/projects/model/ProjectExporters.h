#pragma once
// The project's two exporters, built by the export code (export/): the camera-move movie and the
// OBJ model with its materials and textures.
#include "export/ModelExporter.h"
#include "export/SimpleMovieExporter.h"
#include "projects/model/Project.h"
