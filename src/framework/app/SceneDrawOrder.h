#pragma once
// Pictures that lie on one plane show in the layer order. Two meshes on one plane reach equal
// depths at a pixel only where they are cut into the same triangles; where they are not (tiles
// that start at other places of the plane, coarser levels chosen for each mesh, busy frames
// drawing coarser still) the rounding of each triangle's depths decides, and the picture below
// breaks through the one above in blotches. While the view draws its scene, each mesh drawn
// takes the next place in the draw order, and a later place is drawn a few depth steps nearer
// (a polygon offset of a bounded number of steps, whatever the slope): a later picture then wins
// on a shared plane as the equal-depth test already lets it where the depths come out equal, and
// the nudge is far below anything that shows where the pictures do not lie on one plane.
// Drawings outside the scope (movie frames, the exports) keep their depths as they are.
#include <cstdint>

namespace Zorbel {

class SceneDrawOrder {
public:
    // The place of the mesh drawn now, counted from 0 for the first in the scope; 0 outside it,
    // where nothing is nudged.
    static uint32_t Take();

    // Counts the places for its lifetime (main thread, around the view's drawing of its scene).
    class Scope {
    public:
        Scope();
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        bool before_;
        uint32_t placesBefore_;
    };

    // Nudges what is drawn in its lifetime by the depth steps of `place` (polygon offset of the
    // filled faces); nothing for place 0. Leaves the offset off and zero, as nothing else sets it.
    class Nudge {
    public:
        explicit Nudge(uint32_t place);
        ~Nudge();
        Nudge(const Nudge&) = delete;
        Nudge& operator=(const Nudge&) = delete;

    private:
        bool on_;
    };
};

} // namespace Zorbel
