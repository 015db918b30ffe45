#include "projects/depth/PointerTool.h"

#include <cfloat>
#include <utility>

#include "base/Limits.h"
#include "framework/app/Camera.h"
#include "framework/app/FrameSeams.h"
#include "framework/app/FrameTimer.h"
#include "framework/app/GlEntryPoints.h"
#include "framework/app/GlStateStack.h"
#include "framework/app/Input.h"
#include "platform/Gl.h"
#include "projects/depth/BrushFootprint.h"
#include "projects/depth/CollisionMap.h"
#include "projects/depth/DepthMap.h"
#include "projects/depth/DepthPrim.h"
#include "projects/model/IComposite.h"
#include "projects/model/MainWindow.h"
#include "projects/model/Project.h"

namespace Ostrel::Projects {

using Qel::Threading::ScopedLock;
using PointerTool = _2DFootageToolbox::PointerTool;

namespace {

constexpr uint32_t kLeftButton = 0;
constexpr uint32_t kRightButton = 1;

bool IsDown(const Zorbel::InputSample& input, uint32_t button) { return ((input.buttons >> button) & 1u) != 0; }

// The patch: translucent red (colour bytes red, green, blue, alpha).
constexpr Detail::ColorVertex kPatchColour{255, 0, 0, 128, 0.0f, 0.0f, 0.0f};

} // namespace

// ---- Frame input ------------------------------------------------------------------------------

const Zorbel::InputSample& PointerTool::FrameInput::GetInput() { return Zorbel::GetFrameState().input; }

uint32_t PointerTool::FrameInput::GetFrameClock() { return Zorbel::FrameTimer::GetFrameClock(); }

void PointerTool::FrameInput::GetPickRay(Vector3& origin, Vector3& point)
{
    const Zorbel::Camera::Ray ray = Zorbel::Camera::GetPickRay();
    origin = {ray.origin[0], ray.origin[1], ray.origin[2]};
    point = {ray.through[0], ray.through[1], ray.through[2]};
}

bool PointerTool::FrameInput::IsPointerInWindow() { return Zorbel::Input::IsPointerInClient(); }

PointerTool::IFrameInput& PointerTool::Input()
{
    static FrameInput frameInput;
    return input_ ? *input_ : frameInput;
}

bool PointerTool::IsAltDown()
{
    const Zorbel::InputSample& input = Input().GetInput();
    return input.IsKeyDown(Zorbel::Keys::kLeftMenu) || input.IsKeyDown(Zorbel::Keys::kRightMenu);
}

// ---- Life ---------------------------------------------------------------------------------------

PointerTool::PointerTool(_2DFootageToolbox* owner) : owner_(owner)
{
    const float red[4] = {1, 0, 0, 1};
    for (int i = 0; i < 4; ++i) {
        cursorLines_.colourB[i] = cursorPoints_.colourB[i] = (i == 1) ? 1.0f : (i == 3 ? 1.0f : 0.25f);
        previewLines_.colourB[i] = previewPoints_.colourB[i] = red[i];
    }
}

PointerTool::~PointerTool()
{
    Detail::QueueBufferDeletion(overlayIndexBuffer_);
    Detail::QueueBufferDeletion(overlayVertexBuffer_);
    cursorLines_.ReleaseBuffers();
    cursorPoints_.ReleaseBuffers();
    previewLines_.ReleaseBuffers();
    previewPoints_.ReleaseBuffers();
}

Qel::IntrusivePtr<Project> PointerTool::GetProject() const
{
    _2DFootageToolbox* owner = GetOwner();
    return owner ? owner->GetProject() : nullptr;
}

Qel::IntrusivePtr<_2DFootage::Layer> PointerTool::CurrentLayer(Project* project)
{
    if (!project)
        return nullptr;
    const FootagePtr footage = project->GetActiveFootage();
    _2DFootage* footage2d = _2DFootage::CastFrom(footage.Get());
    return footage2d ? footage2d->GetCurrentLayer() : nullptr;
}

// ---- Frame step ---------------------------------------------------------------------------------

void PointerTool::Update()
{
    const uint32_t lastHover = stateFlags_ & kHoverValid;
    stateFlags_ = IsRightButtonActive() ? kRightButtonTakes : 0;
    bool isUnderPointer = true;
    const Hover hover = UpdateHover();
    switch (hover) {
    case Hover::kShown:
        stateFlags_ |= kHoverValid;
        break;
    case Hover::kBusy:
        // The last hover stays as it was shown, and the pointer is still there: a press or a held
        // stroke acts there.
        stateFlags_ |= lastHover;
        break;
    case Hover::kBusyMoved:
        // The last hover stays as it was shown, but the pointer has left it: nothing acts there.
        stateFlags_ |= lastHover;
        isUnderPointer = false;
        break;
    case Hover::kNone:
        ClearVertexHover();
        break;
    }
    if (!(stateFlags_ & kHoverValid))
        isPressWaiting_ = false;

    const Zorbel::InputSample& input = Input().GetInput();
    const bool rightTakes = (stateFlags_ & kRightButtonTakes) != 0;
    const bool down = IsDown(input, kLeftButton) || (rightTakes && IsDown(input, kRightButton));
    // The mouse stays the program's while a button is held past the window's edge, so the frames
    // never see that button come up and go down again. A button that held a stroke, taken past
    // the edge and brought back held, is the press a mouse given back out there and taken again
    // would read: back in the client area, over the view a new stroke, over another window
    // nothing. The hover outside failed, so frames back that find the grid busy (the stroke just
    // ended is likely being rebuilt) have no hover to act on: the press waits for the first hover
    // found under the pointer, as long as the button stays down and the pointer in. A hover that
    // fails for want of a surface (another window, empty space) spends it.
    isStrokeButtonHeld_ = down && (isStrokeButtonHeld_ || isStroking_);
    const bool inWindow = Input().IsPointerInWindow();
    isReturnPressWaiting_ =
        isStrokeButtonHeld_ && inWindow && (isReturnPressWaiting_ || isHeldOutside_) && hover != Hover::kNone;
    isHeldOutside_ = isStrokeButtonHeld_ && !inWindow;
    if (stateFlags_ & kHoverValid) {
        const bool pressed = input.IsButtonPressed(kLeftButton) || (rightTakes && input.IsButtonPressed(kRightButton));
        if (!isUnderPointer) {
            isPressWaiting_ = isPressWaiting_ || (pressed && !isStroking_);
            if (isPressWaiting_ || (isStroking_ && down && !isStrokeStopped_))
                return;
        } else {
            const bool waited = isPressWaiting_;
            const bool returned = isReturnPressWaiting_;
            isPressWaiting_ = isReturnPressWaiting_ = false;
            if (!isStroking_ && (pressed || waited || returned))
                BeginStroke();
            if (!isStrokeStopped_ && down) {
                if (isStroking_)
                    ContinueStroke();
                return;
            }
            // A click that came and went while the hover stood where the pointer had been.
            if (waited && isStroking_ && !isStrokeStopped_)
                ContinueStroke();
        }
    }
    if (isStroking_)
        EndStroke();
}

bool PointerTool::IsRightButtonActive()
{
    if (isStroking_)
        return true;
    _2DFootageToolbox* owner = GetOwner();
    if (!owner || owner->GetProperty().depthBrushOperation != kDepthBrushVertexAdd)
        return false;
    const Qel::IntrusivePtr<Project> project = GetProject();
    const Qel::IntrusivePtr<_2DFootage::Layer> layer = CurrentLayer(project.Get());
    if (!layer || !layer->GetCollisionMap() || layer->GetDepthType() != kDepthTypePrim)
        return false;
    const Qel::IntrusivePtr<_2DFootage::DepthPrim> prim = layer->GetDepthPrim();
    if (!prim)
        return false;
    ScopedLock lock(prim->GetMutex());
    return prim->addRule != _2DFootage::DepthPrim::kNoAddRule;
}

// ---- Hover --------------------------------------------------------------------------------------

PointerTool::Hover PointerTool::UpdateHover()
{
    const bool wasPrimLayerSeen = isPrimLayerSeen_;
    isPrimLayerSeen_ = false;

    const Qel::IntrusivePtr<Project> project = GetProject();
    if (!project || !project->GetMainWindow())
        return Hover::kNone;
    const Qel::IntrusivePtr<_2DFootage::Layer> layer = CurrentLayer(project.Get());
    if (!layer)
        return Hover::kNone;
    const Qel::IntrusivePtr<_2DFootage::CollisionMap> collision = layer->GetCollisionMap();
    _2DFootageToolbox* owner = GetOwner();
    if (!collision || !owner)
        return Hover::kNone;
    const uint32_t depthType = layer->GetDepthType();
    _2DFootageToolboxProperty property = owner->GetProperty();

    // The tool follows the layer: vertex operations make no sense on a lattice, and a layer of
    // primitives without any vertex is met with VertexAdd. Neither switch is an undo step.
    isPrimLayerSeen_ = wasPrimLayerSeen;
    if (depthType == kDepthTypeMap) {
        isPrimLayerSeen_ = false;
        if (property.depthBrushOperation == kDepthBrushVertexAdd || property.depthBrushOperation == kDepthBrushVertexMove) {
            property.depthBrushOperation = kDepthBrushPen;
            owner->ChangeProperty(property, this);
        }
    } else if (depthType == kDepthTypePrim && !isPrimLayerSeen_) {
        isPrimLayerSeen_ = true;
        if (const Qel::IntrusivePtr<_2DFootage::DepthPrim> prim = layer->GetDepthPrim()) {
            bool isEmpty;
            {
                ScopedLock lock(prim->GetMutex());
                isEmpty = prim->vertices.IsEmpty();
            }
            if (isEmpty) {
                property.depthBrushOperation = kDepthBrushVertexAdd;
                owner->ChangeProperty(property, this);
            }
        }
    }

    IMainWindow* window = project->GetMainWindow();
    if (!window || !window->IsWorkAreaHovered())
        return Hover::kNone;
    const CompositePtr composite = project->GetActiveComposite();
    if (!composite)
        return Hover::kNone;

    Vector3 origin, point;
    Input().GetPickRay(origin, point);
    Vector3 direction{point.x - origin.x, point.y - origin.y, point.z - origin.z};
    direction.Normalize();

    const Zorbel::InputSample& input = Input().GetInput();
    if (input.IsButtonPressed(kRightButton) && !(stateFlags_ & kRightButtonTakes))
        composite->PickLayer(origin, direction, IsAltDown());

    // A grid being rewritten keeps the last hover only when it was found on the same surface; it
    // stands under the pointer only while the pick ray is the one it was found with.
    const bool sameRay = origin == hoverOrigin_ && direction == hoverDirection_;
    const Hover busy = hoverSource_ != collision.Get() ? Hover::kNone : sameRay ? Hover::kBusy : Hover::kBusyMoved;
    _2DFootage::CollisionMap::Vertex hit;
    bool isBusy = false;
    if (!collision->PickVertex({origin, direction}, hit, &isBusy))
        return isBusy ? busy : Hover::kNone;
    // The size may come from a project file. The footprint's positions are the hover's largest
    // block: a size whose positions cannot fit the cap fails here, before its mask is laid and
    // filled bit by bit for nothing (seconds a frame near the mask's own limit).
    if (!Qel::FitsBlockCap(uint64_t(property.size) * property.size, sizeof(Vector3)))
        return Hover::kNone;
    if (!RasteriseBrushCircle(nextMask_, {hit.x, hit.y}, property.size))
        return Hover::kNone;
    if (!nextPositions_.Reset(nextMask_.region, Vector3::Unset()))
        return Hover::kNone;
    if (!collision->GetPositions(nextPositions_, nextMask_))
        return busy;
    VertexHover vertexHover;
    if (!FindVertexHover(nextMask_.region, vertexHover))
        return busy;

    std::swap(brushMask_, nextMask_);
    std::swap(hoverPositions_, nextPositions_);
    TakeVertexHover(vertexHover);
    hoverSource_ = collision.Get();
    hoverOrigin_ = origin;
    hoverDirection_ = direction;
    return BuildBrushOverlay() ? Hover::kShown : Hover::kNone;
}

bool PointerTool::BuildBrushOverlay()
{
    overlayIndices_.RemoveAll();
    overlayVertices_.RemoveAll();
    const uint64_t w = uint64_t(uint32_t(hoverPositions_.region.w));
    const uint64_t h = uint64_t(uint32_t(hoverPositions_.region.h));
    // Checked 64-bit sizes: the brush size comes from project files.
    const uint64_t vertexCount = (h + 1) * (w + 1);
    const uint64_t indexCount = w * h * 4;
    if (!Qel::FitsBlockCap(vertexCount, sizeof(Detail::ColorVertex)) || !Qel::FitsBlockCap(indexCount, sizeof(uint32_t)) ||
        vertexCount > UINT32_MAX || indexCount > UINT32_MAX)
        return false;
    if (!overlayVertices_.Reserve(uint32_t(vertexCount)) || !overlayIndices_.Reserve(uint32_t(indexCount)))
        return false;

    // Entries are numbered in row order over the set positions only; a scratch row of those
    // numbers would cost an allocation, so the numbers of the row above are found by counting.
    for (uint32_t row = 0; row < h; ++row) {
        const Vector3* positions = hoverPositions_.Row(int32_t(row));
        for (uint32_t column = 0; column < w; ++column) {
            const Vector3& p = positions[column];
            if (p.IsInvalid())
                continue;
            Detail::ColorVertex vertex = kPatchColour;
            vertex.x = float(p.x);
            vertex.y = float(p.y);
            vertex.z = float(p.z);
            overlayVertices_.PushBack(vertex);
        }
    }
    // Quads over the cells whose four corners are set: (r + 1, c), (r + 1, c + 1), (r, c + 1),
    // (r, c). Two running counters give the entry numbers of the row and of the one below.
    uint32_t rowStart = 0;
    for (uint32_t row = 0; row + 1 < h; ++row) {
        const Vector3* top = hoverPositions_.Row(int32_t(row));
        const Vector3* bottom = hoverPositions_.Row(int32_t(row + 1));
        uint32_t belowStart = rowStart;
        for (uint32_t column = 0; column < w; ++column)
            belowStart += top[column].IsInvalid() ? 0 : 1;
        uint32_t topIndex = rowStart;
        uint32_t bottomIndex = belowStart;
        for (uint32_t column = 0; column + 1 < w; ++column) {
            const bool tl = !top[column].IsInvalid(), tr = !top[column + 1].IsInvalid();
            const bool bl = !bottom[column].IsInvalid(), br = !bottom[column + 1].IsInvalid();
            if (tl && tr && bl && br) {
                overlayIndices_.PushBack(bottomIndex);
                overlayIndices_.PushBack(bottomIndex + 1);
                overlayIndices_.PushBack(topIndex + 1);
                overlayIndices_.PushBack(topIndex);
            }
            topIndex += tl ? 1 : 0;
            bottomIndex += bl ? 1 : 0;
        }
        rowStart = belowStart;
    }

    if (!overlayVertices_.IsEmpty())
        Detail::UploadColorVertexBuffer(overlayVertexBuffer_, overlayVertices_);
    if (!overlayIndices_.IsEmpty())
        Detail::UploadIndexBuffer(overlayIndexBuffer_, overlayIndices_);
    overlayVertexCount_ = overlayVertices_.Count();
    overlayIndexCount_ = overlayIndices_.Count();
    return true;
}

// ---- Strokes ------------------------------------------------------------------------------------

void PointerTool::BeginStroke()
{
    if (isStroking_)
        return;
    const Qel::IntrusivePtr<Project> project = GetProject();
    const Qel::IntrusivePtr<_2DFootage::Layer> layer = CurrentLayer(project.Get());
    if (!layer)
        return;
    if (layer->GetDepthType() == kDepthTypePrim) {
        Qel::IntrusivePtr<_2DFootageDepthPrimBrushCommand> command = Qel::MakeCounted<_2DFootageDepthPrimBrushCommand>();
        if (!command || !command->Begin(layer))
            return;
        primBrushCommand_ = command;
    } else {
        const Qel::IntrusivePtr<_2DFootage::DepthMap> map = layer->GetDepthMap();
        if (!map)
            return;
        ScopedLock lock(map->GetMutex());
        const _2DFootage::DepthMap::LatticePtr lattice = map->GetLattice();
        if (!map->IsLatticeCurrent() || !lattice || !touchedNodes_.Resize(lattice->region))
            return;
        Qel::IntrusivePtr<_2DFootageDepthMapBrushCommand> command = Qel::MakeCounted<_2DFootageDepthMapBrushCommand>();
        if (!command || !command->Begin(layer))
            return;
        mapBrushCommand_ = command;
    }
    isStroking_ = true;
    lastApplyTime_ = Input().GetFrameClock() - kApplyInterval;
}

void PointerTool::ContinueStroke()
{
    if (!isStroking_ || isStrokeStopped_ || brushMask_.words.IsEmpty() || hoverPositions_.values.IsEmpty())
        return;
    // Unsigned differences: the 32-bit clock wraps after about 49.7 days.
    const uint32_t now = Input().GetFrameClock();
    if (now - lastApplyTime_ < kApplyInterval)
        return;
    while (now - lastApplyTime_ >= kApplyInterval)
        lastApplyTime_ += kApplyInterval;
    ++applicationCount_;
    if (mapBrushCommand_)
        ApplyLatticeBrush();
    else if (primBrushCommand_)
        ApplyVertexTool();
}

void PointerTool::EndStroke()
{
    if (!isStroking_)
        return;
    if (mapBrushCommand_) {
        FinishLatticeStroke();
        mapBrushCommand_.Reset();
    }
    if (primBrushCommand_) {
        FinishVertexStroke();
        primBrushCommand_.Reset();
    }
    isChanged_ = isStroking_ = isStrokeStopped_ = false;
    strokePoints_.RemoveAll();
    touchedNodes_.words.Clear();
    touchedNodes_.region = Detail::VertexRegion{};
}

// ---- Drawing ------------------------------------------------------------------------------------

void PointerTool::Draw()
{
    ++drawCalls_;
    if (!(stateFlags_ & kHoverValid) || overlayIndexCount_ == 0)
        return;
    Zorbel::GlStateStack& stack = Zorbel::GetGlStateStack();
    if (stack.IsEmpty() || !stack.Push(stack.Top()))
        return;
    stack.SetDefaults();
    stack.SetBlend(true);
    stack.SetAlphaTest(false);
    stack.SetDepthTest(false);
    Detail::ApplyAlphaBlend();

    cursorLines_.Draw();
    cursorPoints_.Draw();
    previewLines_.Draw();
    previewPoints_.Draw();

    if (Zorbel::GetBufferObjectTable().glBindBufferARB != nullptr && overlayVertexBuffer_ != 0) {
        Detail::ScopedBufferBinding indices(GL_ELEMENT_ARRAY_BUFFER_ARB, overlayIndexBuffer_);
        Detail::ScopedBufferBinding vertices(GL_ARRAY_BUFFER_ARB, overlayVertexBuffer_);
        glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
        glInterleavedArrays(GL_C4UB_V3F, 0, nullptr);
        glDrawElements(GL_QUADS, GLsizei(overlayIndexCount_), GL_UNSIGNED_INT, nullptr);
        glPopClientAttrib();
    }
    stack.Pop();
}

} // namespace Ostrel::Projects
