#pragma once
// One vertex of a textured model: the position on its texture, then the position in the viewing
// frame. The mesh reducer produces its output in this layout and the model export writes it.
#include <cstdint>

namespace Ostrel::Projects {

// u and v: texel (or image-pixel) coordinates, origin top-left, v growing downwards; x, y, z:
// the position before any export scale.
struct ModelVertex {
    double u = 0.0;
    double v = 0.0;
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

} // namespace Ostrel::Projects
