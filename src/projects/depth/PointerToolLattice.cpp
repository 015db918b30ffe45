// The pointer tool's lattice brush: Pen, Eraser and Setter change each lattice node under the
// brush at most once per stroke, Spoit picks the mean of the nodes under it into the toolbox.
// A node is under the brush when the image vertex it stands on lies in the footprint and has a
// position (on the surface, else on the layer's plane).
#include "projects/depth/DepthMap.h"
#include "projects/depth/PointerTool.h"
#include "projects/model/Project.h"

namespace Ostrel::Projects {

using Qel::Threading::ScopedLock;
using PointerTool = _2DFootageToolbox::PointerTool;

void PointerTool::ApplyLatticeBrush()
{
    const Qel::IntrusivePtr<_2DFootage::Layer> layer = mapBrushCommand_ ? mapBrushCommand_->GetLayer() : nullptr;
    const Qel::IntrusivePtr<_2DFootage::DepthMap> map = layer ? layer->GetDepthMap() : nullptr;
    _2DFootageToolbox* owner = GetOwner();
    if (!map || !owner)
        return;
    // Held for the whole application: the rebuild copies the lattice under the same mutex and so
    // sees each application whole.
    ScopedLock lock(map->GetMutex());
    const _2DFootage::DepthMap::LatticePtr lattice = map->GetLattice();
    if (!map->IsLatticeCurrent() || !lattice || !lattice->IsValid())
        return;
    const _2DFootage::DepthMap::Property settings = map->GetLatticeProperty();
    _2DFootageToolboxProperty property = owner->GetProperty();
    const int64_t r = settings.resolution;
    if (r < 1)
        return;
    // Nodes stand where the lattice itself places them: a negative offset goes to (0, r], so
    // a multiple of -r brushes the node under the vertex, not its neighbour. Below 2 every
    // vertex is a node.
    const int64_t ox = r < 2 ? 0 : Detail::NormalizeLatticeOffset(settings.offset.x, int32_t(r));
    const int64_t oy = r < 2 ? 0 : Detail::NormalizeLatticeOffset(settings.offset.y, int32_t(r));
    const double delta = IsAltDown() ? property.power : -property.power;
    const uint32_t operation = property.depthBrushOperation;
    const bool isSpoit = operation == kDepthBrushSpoit;
    const bool isWrite = operation <= kDepthBrushVertexMove && !isSpoit;
    if (!isWrite && !isSpoit)
        return;

    const Detail::VertexRegion& nodes = lattice->region;
    const Detail::VertexRegion& touched = touchedNodes_.region;
    const Detail::VertexRegion& area = brushMask_.region;
    Detail::VertexRegion changed;
    double sum = 0.0;
    uint32_t count = 0;
    for (int32_t row = 0; row < area.h; ++row) {
        const Vector3* positions = hoverPositions_.Row(row);
        const int64_t y = int64_t(area.y) + row;
        if ((y - oy) % r != 0)
            continue;
        const int64_t j = (y - oy) / r;
        for (int32_t column = 0; column < area.w; ++column) {
            if (!brushMask_.Get(row, column) || positions[column].IsInvalid())
                continue;
            const int64_t x = int64_t(area.x) + column;
            if ((x - ox) % r != 0)
                continue;
            const int64_t i = (x - ox) / r;
            if (i < nodes.x || i >= int64_t(nodes.x) + nodes.w || j < nodes.y || j >= int64_t(nodes.y) + nodes.h ||
                i < touched.x || i >= int64_t(touched.x) + touched.w || j < touched.y || j >= int64_t(touched.y) + touched.h)
                continue;
            double& value = lattice->Row(int32_t(j - nodes.y))[i - nodes.x];
            if (isSpoit) {
                sum += value;
                ++count;
                continue;
            }
            const int32_t touchedRow = int32_t(j - touched.y), touchedColumn = int32_t(i - touched.x);
            if (touchedNodes_.Get(touchedRow, touchedColumn))
                continue;
            touchedNodes_.Set(touchedRow, touchedColumn);
            isChanged_ = true;
            changed = Detail::VertexRegion::Unite(changed, {int32_t(i), int32_t(j), 1, 1});
            switch (operation) {
            case kDepthBrushEraser:
                value = 0.0;
                break;
            case kDepthBrushSetter:
                value = property.value;
                break;
            default: // Pen, and the vertex operations until the tool switches to Pen
                value += delta;
                break;
            }
        }
    }

    if (!changed.IsEmpty()) {
        // Unites the changed nodes into the map's dirty rectangle and invalidates the layer, so
        // the rebuild re-interpolates only around them.
        map->EditLattice(changed, [](_2DFootage::DepthMap::Map&) {});
        mapBrushCommand_->AddChangedRegion(changed);
    }
    if (count > 0) {
        isStrokeStopped_ = true;
        property.value = sum / count;
        owner->SetProperty(property);
    }
}

void PointerTool::FinishLatticeStroke()
{
    if (!mapBrushCommand_ || !isChanged_)
        return;
    mapBrushCommand_->Finish();
    if (const Qel::IntrusivePtr<Project> project = GetProject())
        project->GetCommandHistory().Record(Detail::CommandPtr(mapBrushCommand_.Get()));
}

} // namespace Ostrel::Projects
