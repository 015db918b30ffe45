#include "projects/footage2d/Reducer.h"

#include "base/WorkAbandon.h"
#include "projects/depth/DepthMap.h"
#include "projects/depth/DepthPrim.h"
#include "projects/depth/UnProjectionPlane.h"
#include "projects/footage2d/DrawImage.h"
#include "projects/model/Toolbox.h"

namespace Ostrel::Projects {

using Qel::Threading::ScopedLock;

namespace _2DFootageProperty {

ReducerProperty ReducerProperty::WithResolutionPow() const
{
    ReducerProperty out = *this;
    out.isResolutionPow = true;
    uint32_t r = resolution < 1 ? 1 : resolution > 512 ? 512 : resolution;
    uint32_t pow = 1;
    while (pow < r)
        pow <<= 1;
    out.resolution = pow;
    return out;
}

} // namespace _2DFootageProperty

_2DFootage::Reducer::Reducer(_2DFootage* owner) : PropertyMixin(owner) {}

_2DFootage::Reducer::Reducer(const Reducer& source, _2DFootage* owner) : PropertyMixin(owner)
{
    StoreProperty(source.GetProperty());
}

_2DFootage::Reducer::~Reducer() = default;

void _2DFootage::Reducer::Invalidate()
{
    {
        ScopedLock lock(GetMutex());
        dirtyFlags |= kDirty;
    }
    if (const Qel::IntrusivePtr<_2DFootage> owner = GetOwner())
        owner->RequestProcess();
}

bool _2DFootage::Reducer::IsEnabled() const
{
    const auto project = GetProject();
    if (!project)
        return false;
    const Qel::IntrusivePtr<Toolbox> toolbox = project->GetToolbox();
    const Qel::IntrusivePtr<RendererToolbox> renderer = toolbox ? toolbox->GetRendererToolbox() : nullptr;
    if (!renderer)
        return false;
    // Two separate reads: the toolbox's mutex is released before ours is taken.
    if (!renderer->GetProperty().isEnableReducer)
        return false;
    return GetProperty().isEnable;
}

bool _2DFootage::Reducer::Update(bool gridChanged) { return Update(gridChanged, IsEnabled()); }

bool _2DFootage::Reducer::Update(bool gridChanged, bool enabled)
{
    bool changed;
    {
        ScopedLock lock(GetMutex());
        changedFlags = (changedFlags & ~kDirty) | (dirtyFlags & kDirty);
        dirtyFlags &= ~kDirty;
        changed = (changedFlags & kDirty) != 0;
    }
    if (!enabled) {
        Reset();
        return true;
    }
    const Qel::IntrusivePtr<_2DFootage> owner = GetOwner();
    const bool fullPass = owner && (owner->GetRebuildFlags() & 1) != 0;
    if (!changed && !fullPass && !gridChanged)
        return false;
    Reduce();
    return true;
}

void _2DFootage::Reducer::Reset()
{
    settings = Property{};
    footage = nullptr;
    image = nullptr;
    layer = nullptr;
    mode = 0;
    primitiveKind = kNoPrimitives;
    planeNormal = {0.0, 0.0, -1.0};
    planePoint = {0.0, 0.0, 0.0};
    depths.Clear();
    positions.Clear();
    sharedPositions = nullptr;
    depthUnprojection = DepthUnprojection{};
    texelMapping = TexelMapping{};
    texture.FreePixels();
    vertexMask.Resize({});
    vertexCells.Clear();
    vertices.Clear();
    indices.Clear();
}

Qel::IntrusivePtr<_2DFootage::Layer> _2DFootage::Reducer::FindSingleEnabledLayer() const
{
    if (!footage)
        return nullptr;
    const auto layers = footage->GetLayers().Snapshot();
    Qel::IntrusivePtr<Layer> found;
    uint32_t enabled = 0;
    for (const auto& candidate : layers) {
        if (candidate && candidate->GetProperty().isEnable) {
            found = candidate;
            ++enabled;
        }
    }
    return enabled == 1 ? found : nullptr;
}

bool _2DFootage::Reducer::Reduce()
{
    Reset();
    settings = GetProperty();
    footage = GetOwner();
    if (footage) {
        if (const Qel::IntrusivePtr<DrawImage> drawImage = footage->GetDrawImage())
            image = drawImage->GetImage();
    }
    layer = FindSingleEnabledLayer();
    mode = ChooseMode();
    return RunStages();
}

bool _2DFootage::Reducer::RunStages()
{
    // The working grids (mode 0's depths, or positions of the reducer's own) go with the last
    // stage that reads positions; each is hundreds of megabytes at a photograph's size.
    // The program's end gives the reduction up between stages: a stage whose rows were cut
    // short leaves nothing a later one could trust.
    const auto going = [] { return !Qel::ShouldAbandonWork(); };
    bool ok = ComputeReferencePlane() && SelectVertices() && going() && ComputeDepths() && going() &&
              ComputePositions() && going() && ComputeTexCoords() && going() && Triangulate() && going() &&
              BuildTexture() && going();
    depths.Clear();
    positions.Clear();
    sharedPositions = nullptr;
    depthUnprojection = DepthUnprojection{};
    if (!ok) {
        Reset();
        return false;
    }
    footage = nullptr;
    image = nullptr;
    layer = nullptr;
    mode = 0;
    return true;
}

uint32_t _2DFootage::Reducer::ChooseMode(const ModeFacts& f)
{
    if (f.hasLayer) {
        const bool flat = f.depthType > kDepthTypePrim || (f.hasDepthSource && f.isFlat);
        if (flat) {
            const Qel::Vector3<double> facing{0.0, 0.0, -1.0};
            return f.hasPlane && f.direction == facing ? 1 : 2;
        }
    }
    if (!f.isPriorityOriginalPrimitive || !f.hasLayer)
        return 0;
    if (f.depthType == kDepthTypeMap && f.hasDepthSource && f.interpolation == kDepthMapInterpLinear)
        return 3;
    if (f.depthType == kDepthTypePrim)
        return 4;
    return 0;
}

_2DFootage::Reducer::ModeFacts _2DFootage::Reducer::GatherModeFacts() const
{
    ModeFacts f;
    f.isPriorityOriginalPrimitive = settings.isPriorityOriginalPrimitive;
    if (!layer)
        return f;
    f.hasLayer = true;
    if (const Qel::IntrusivePtr<UnProjectionPlane> plane = layer->GetUnProjectionPlane()) {
        f.hasPlane = true;
        f.direction = plane->GetProperty().direction;
    }
    f.depthType = layer->GetProperty().depthType;
    if (f.depthType == kDepthTypeMap) {
        if (const Qel::IntrusivePtr<DepthMap> depthMap = layer->GetDepthMap()) {
            f.hasDepthSource = true;
            f.interpolation = depthMap->GetProperty().depthMapInterp;
            f.isFlat = true;
            for (const double value : depthMap->GetDepthValues().values) {
                if (!Detail::IsNearZero(value)) {
                    f.isFlat = false;
                    break;
                }
            }
        }
    } else if (f.depthType == kDepthTypePrim) {
        if (const Qel::IntrusivePtr<DepthPrim> prim = layer->GetDepthPrim()) {
            f.hasDepthSource = true;
            f.isFlat = true;
            for (const DepthPrim::Vertex& v : prim->GetWorkVertices()) {
                if (!Detail::IsNearZero(v.depth)) {
                    f.isFlat = false;
                    break;
                }
            }
        }
    }
    return f;
}

uint32_t _2DFootage::Reducer::ChooseMode() const
{
    return ChooseMode(GatherModeFacts());
}

} // namespace Ostrel::Projects
