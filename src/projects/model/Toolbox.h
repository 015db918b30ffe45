#pragma once
// The toolbox state that belongs to the project and is saved with it: the depth tools' settings
// with a buffer for copying un-projection planes between layers and the viewport pointer tool
// (_2DFootageToolbox), and the renderer's switches (RendererToolbox). Both are model objects
// with an undoable settings record; Toolbox holds them for the project.
//
//   Toolbox              owner of the two, and the reading of the "Toolbox" element
//   _2DFootageToolbox    depth tool settings; cut, copy and paste of the current layer's depth;
//                        reset, copy and paste of its un-projection plane
//   RendererToolbox      depth test, alpha test, blending, mesh reduction; a pending refresh of
//                        every footage's reducer
#include <cstdint>

#include "base/Counted.h"
#include "projects/file/ToolboxProperty.h"
#include "projects/file/_2DFootageProperty.h"
#include "projects/model/Instance.h"
#include "projects/model/PropertyMixin.h"
#include "projects/footage2d/_2DFootage.h"

namespace Qel {
class XmlReader;
class XmlWriter;
} // namespace Qel

namespace Ostrel::Projects {

class Project;
class Toolbox;
class UnProjectionPlane;

class _2DFootageToolbox final
    : public Detail::PropertyMixin<_2DFootageToolboxProperty, Detail::InstanceBindBase<_2DFootageToolbox, Toolbox>> {
public:
    class PointerTool;
    using PlaneProperty = _2DFootageProperty::UnProjectionPlaneProperty;

    // Bound to owner; makes its pointer tool last.
    explicit _2DFootageToolbox(Toolbox* owner);
    // Unbinds and releases the pointer tool.
    ~_2DFootageToolbox() override;

    // What the depth tools work on: the current layer of the project's active 2D footage, its
    // depth map (depth type Map), its depth primitives (depth type Prim) and its plane. Null
    // without a project, an active 2D footage, a current layer or that kind of depth.
    static Qel::IntrusivePtr<_2DFootage::DepthMap> GetCurrentDepthMap(Project* project);
    static Qel::IntrusivePtr<_2DFootage::DepthPrim> GetCurrentDepthPrim(Project* project);
    static Qel::IntrusivePtr<UnProjectionPlane> GetCurrentUnProjectionPlane(Project* project);

    Qel::IntrusivePtr<PointerTool> GetPointerTool() const;

    // Stores the record and announces it with sender, recording nothing (the toolbox window's
    // fields and the pointer tool's automatic switches).
    void ChangeProperty(const _2DFootageToolboxProperty& record, const void* sender) { ApplyProperty(record, sender); }
    // The undoable change; the tools pass no sender, the toolbox window itself.
    void SetProperty(const _2DFootageToolboxProperty& record, const void* sender = nullptr)
    {
        PropertyMixin::SetProperty(record, sender);
    }

    // The current layer's depth: Cut and Paste are one undo step each when their command did
    // something, and record nothing otherwise; Copy fills the clipboard and records nothing.
    void Cut();
    void Copy();
    void Paste();

    // The current layer's plane. Copy takes its record into the buffer (no step); Paste applies
    // the buffer, whatever it holds, as one step; Reset keeps the record in the buffer, then
    // faces the plane to the camera at the project's distance as one step.
    void CopyUnProjectionPlane();
    void PasteUnProjectionPlane();
    void ResetUnProjectionPlane();
    PlaneProperty GetPlaneBuffer() const;

    // "2DFootageToolbox" holding the record's element twice nested.
    bool WriteXml(Qel::XmlWriter& writer) const;
    // With the reader on "2DFootageToolbox": each "2DFootageToolboxProperty" child read from the
    // defaults and stored without a step or a notice; other children skipped.
    void ReadXml(Qel::XmlReader& reader);

private:
    PlaneProperty planeBuffer_; // guarded by the data mutex
    Qel::IntrusivePtr<PointerTool> pointerTool_;
};

class RendererToolbox final
    : public Detail::PropertyMixin<RendererToolboxProperty, Detail::InstanceBindBase<RendererToolbox, Toolbox>> {
public:
    // Bit 0 of the pending flags: every footage's reducer is to be refreshed.
    static constexpr uint32_t kPendingReducerRefresh = 1;

    explicit RendererToolbox(Toolbox* owner) : PropertyMixin(owner) {}

    // The change path; then, unless skipRefresh, the pending refresh. The renderer panel sets the
    // pending bit (SetPendingFlags) before it changes isEnableReducer.
    void SetProperty(const RendererToolboxProperty& record, const void* sender, bool skipRefresh);
    // Under the data mutex: reads and clears bit 0; when it was set, invalidates the reducer of
    // every 2D footage of the project.
    void ApplyPendingRefresh();
    void SetPendingFlags(uint32_t flags);
    uint32_t GetPendingFlags() const;

    // "RendererToolbox" holding the record's element.
    bool WriteXml(Qel::XmlWriter& writer) const;
    // With the reader on "RendererToolbox": each "RendererToolboxProperty" child read from the
    // defaults (alpha test off and blending on whatever they were) and stored without a step or
    // a notice; other children skipped.
    void ReadXml(Qel::XmlReader& reader);

protected:
    // After undo and redo: when the reducer switch changed, the refresh is made due, so the
    // reducers follow the switch back and forth as they did when it was first changed; then the
    // pending refresh runs.
    void FollowUpPropertyChange() override;

private:
    // Remembers the reducer switch now stored; true when it differs from the one remembered.
    bool TakeReducerSwitchChange();

    uint32_t pendingFlags_ = 0;   // guarded by the data mutex
    bool reducerSwitch_ = false;  // the stored isEnableReducer as last seen; data mutex
};

class Toolbox final : public Detail::InstanceBindBase<Toolbox, Project> {
public:
    // Bound to owner; the depth toolbox, then the renderer toolbox.
    explicit Toolbox(Project* owner);
    // Unbinds the two and releases the renderer toolbox, then the depth toolbox.
    ~Toolbox() override;

    Qel::IntrusivePtr<_2DFootageToolbox> Get2DFootageToolbox() const;
    Qel::IntrusivePtr<RendererToolbox> GetRendererToolbox() const;

    // "Toolbox" with both toolboxes' elements, as the project document holds it.
    bool WriteXml(Qel::XmlWriter& writer) const;
    // With the reader on "Toolbox": each child goes to its toolbox; others are skipped whole.
    void ReadXml(Qel::XmlReader& reader);

private:
    Qel::IntrusivePtr<_2DFootageToolbox> footageToolbox_;
    Qel::IntrusivePtr<RendererToolbox> rendererToolbox_;
};

} // namespace Ostrel::Projects
