#pragma once

namespace Ostrel::Projects {

// One vertex of a textured model mesh: the position on its texture in texels or image pixels
// (origin top-left, v growing downwards), then the position in the viewing frame. The mesh
// reducer produces its output in this layout and the model export writes it.
struct ModelVertex {
    double u = 0.0;
    double v = 0.0;
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

} // namespace Ostrel::Projects
