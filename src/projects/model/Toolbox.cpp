#include "projects/model/Toolbox.h"

#include "base/XmlReader.h"
#include "base/XmlWriter.h"
#include "projects/depth/DepthClipboard.h"
#include "projects/depth/DepthMap.h"
#include "projects/depth/DepthPrim.h"
#include "projects/depth/PointerTool.h"
#include "projects/depth/UnProjectionPlane.h"
#include "projects/footage2d/Reducer.h"
#include "projects/file/RecordReading.h"
#include "projects/model/Project.h"

namespace Ostrel::Projects {

using Qel::Threading::ScopedLock;

namespace {

// Cut and Paste: the command for the layer's kind of depth, recorded only when it did something.
template <typename MapCommand, typename PrimCommand>
void RunDepthCommand(Project* project)
{
    if (!project)
        return;
    Detail::CommandPtr done;
    if (const Qel::IntrusivePtr<_2DFootage::DepthMap> map = _2DFootageToolbox::GetCurrentDepthMap(project)) {
        const Qel::IntrusivePtr<MapCommand> command = Qel::MakeCounted<MapCommand>();
        if (command && command->Execute(*map))
            done = Detail::CommandPtr(command.Get());
    } else if (const Qel::IntrusivePtr<_2DFootage::DepthPrim> prim = _2DFootageToolbox::GetCurrentDepthPrim(project)) {
        const Qel::IntrusivePtr<PrimCommand> command = Qel::MakeCounted<PrimCommand>();
        if (command && command->Execute(*prim))
            done = Detail::CommandPtr(command.Get());
    }
    if (done)
        project->GetCommandHistory().Record(done);
}

} // namespace

// _2DFootageToolbox ------------------------------------------------------------------------------

_2DFootageToolbox::_2DFootageToolbox(Toolbox* owner)
    : PropertyMixin(owner), pointerTool_(Qel::MakeCounted<PointerTool>(this))
{
}

_2DFootageToolbox::~_2DFootageToolbox()
{
    if (pointerTool_)
        pointerTool_->SetOwner(nullptr);
}

Qel::IntrusivePtr<_2DFootageToolbox::PointerTool> _2DFootageToolbox::GetPointerTool() const
{
    ScopedLock lock(GetMutex());
    return pointerTool_;
}

void _2DFootageToolbox::Cut()
{
    const Qel::IntrusivePtr<Project> project = GetProject();
    RunDepthCommand<_2DFootageDepthMapCutCommand, _2DFootageDepthPrimCutCommand>(project.Get());
}

void _2DFootageToolbox::Paste()
{
    const Qel::IntrusivePtr<Project> project = GetProject();
    RunDepthCommand<_2DFootageDepthMapPasteCommand, _2DFootageDepthPrimPasteCommand>(project.Get());
}

void _2DFootageToolbox::Copy()
{
    const Qel::IntrusivePtr<Project> project = GetProject();
    if (!project)
        return;
    if (const Qel::IntrusivePtr<_2DFootage::DepthMap> map = GetCurrentDepthMap(project.Get())) {
        ScopedLock lock(map->GetMutex());
        // A lattice built for other settings no longer matches the raster it published.
        if (map->IsLatticeCurrent())
            Clipboard2DFootageDepthMapData::StoreDepthMap(*map);
    } else if (const Qel::IntrusivePtr<_2DFootage::DepthPrim> prim = GetCurrentDepthPrim(project.Get())) {
        ScopedLock lock(prim->GetMutex());
        Clipboard2DFootageDepthMapData::StoreDepthPrim(*prim);
    }
}

_2DFootageToolbox::PlaneProperty _2DFootageToolbox::GetPlaneBuffer() const
{
    ScopedLock lock(GetMutex());
    return planeBuffer_;
}

void _2DFootageToolbox::CopyUnProjectionPlane()
{
    const Qel::IntrusivePtr<Project> project = GetProject();
    const Qel::IntrusivePtr<UnProjectionPlane> plane = GetCurrentUnProjectionPlane(project.Get());
    if (!plane)
        return;
    const PlaneProperty copied = plane->GetProperty();
    ScopedLock lock(GetMutex());
    planeBuffer_ = copied;
}

void _2DFootageToolbox::PasteUnProjectionPlane()
{
    const Qel::IntrusivePtr<Project> project = GetProject();
    const Qel::IntrusivePtr<UnProjectionPlane> plane = GetCurrentUnProjectionPlane(project.Get());
    if (!plane)
        return;
    plane->ChangeProperty(GetPlaneBuffer(), this, false);
}

void _2DFootageToolbox::ResetUnProjectionPlane()
{
    const Qel::IntrusivePtr<Project> project = GetProject();
    const Qel::IntrusivePtr<UnProjectionPlane> plane = GetCurrentUnProjectionPlane(project.Get());
    if (!project || !plane)
        return;
    const double distance = project->GetProperty().projectionParam.distance;
    const PlaneProperty previous = plane->GetProperty();
    {
        ScopedLock lock(GetMutex());
        planeBuffer_ = previous;
    }
    // The new record is worked out on a scratch copy bound to the same layer, which derives the
    // angles, anchor and real position; the plane itself changes only through the step below.
    const Qel::IntrusivePtr<UnProjectionPlane::Owner> owner = plane->GetOwner();
    const Qel::IntrusivePtr<UnProjectionPlane> scratch = Qel::MakeCounted<UnProjectionPlane>(*plane, owner.Get());
    if (!scratch)
        return;
    scratch->SetPositionAndDirection({0.0, 0.0, distance}, {0.0, 0.0, -1.0});
    const PlaneProperty reset = scratch->GetProperty();
    scratch->SetOwner(nullptr);
    plane->ChangeProperty(reset, this, false);
}

bool _2DFootageToolbox::WriteXml(Qel::XmlWriter& writer) const
{
    bool ok = writer.BeginElement("2DFootageToolbox");
    {
        ScopedLock lock(GetMutex());
        ok &= writer.BeginElement(_2DFootageToolboxProperty::GetElementName());
        ok &= GetProperty().WriteXml(writer);
        ok &= writer.EndElement();
    }
    return writer.EndElement() && ok;
}

void _2DFootageToolbox::ReadXml(Qel::XmlReader& reader)
{
    Detail::ReadRecordElement(
        reader, [](Qel::ConstString<char>, Qel::ConstString<char>) {},
        [this](Qel::XmlReader& child) {
            if (!child.Name().Equals(_2DFootageToolboxProperty::GetElementName()))
                return false;
            _2DFootageToolboxProperty record;
            record.ReadChildXml(child);
            StoreProperty(record);
            return true;
        });
}

// RendererToolbox --------------------------------------------------------------------------------

void RendererToolbox::SetProperty(const RendererToolboxProperty& record, const void* sender, bool skipRefresh)
{
    ChangeProperty(record, sender, false);
    TakeReducerSwitchChange();
    if (!skipRefresh)
        ApplyPendingRefresh();
}

void RendererToolbox::FollowUpPropertyChange()
{
    if (TakeReducerSwitchChange()) {
        ScopedLock lock(GetMutex());
        pendingFlags_ |= kPendingReducerRefresh;
    }
    ApplyPendingRefresh();
}

bool RendererToolbox::TakeReducerSwitchChange()
{
    ScopedLock lock(GetMutex());
    const bool now = GetProperty().isEnableReducer;
    const bool changed = now != reducerSwitch_;
    reducerSwitch_ = now;
    return changed;
}

void RendererToolbox::ApplyPendingRefresh()
{
    {
        ScopedLock lock(GetMutex());
        const bool due = (pendingFlags_ & kPendingReducerRefresh) != 0;
        pendingFlags_ &= ~kPendingReducerRefresh;
        if (!due)
            return;
    }
    const Qel::IntrusivePtr<Project> project = GetProject();
    if (!project)
        return;
    for (const FootagePtr& footage : project->GetFootages().Snapshot()) {
        _2DFootage* footage2d = _2DFootage::CastFrom(footage.Get());
        if (!footage2d)
            continue;
        if (const Qel::IntrusivePtr<_2DFootage::Reducer> reducer = footage2d->GetReducer())
            reducer->Invalidate();
    }
}

void RendererToolbox::SetPendingFlags(uint32_t flags)
{
    ScopedLock lock(GetMutex());
    pendingFlags_ = flags;
}

uint32_t RendererToolbox::GetPendingFlags() const
{
    ScopedLock lock(GetMutex());
    return pendingFlags_;
}

bool RendererToolbox::WriteXml(Qel::XmlWriter& writer) const
{
    bool ok = writer.BeginElement("RendererToolbox");
    {
        ScopedLock lock(GetMutex());
        ok &= GetProperty().WriteXml(writer);
    }
    return writer.EndElement() && ok;
}

void RendererToolbox::ReadXml(Qel::XmlReader& reader)
{
    Detail::ReadRecordElement(
        reader, [](Qel::ConstString<char>, Qel::ConstString<char>) {},
        [this](Qel::XmlReader& child) {
            if (!child.Name().Equals(RendererToolboxProperty::GetElementName()))
                return false;
            RendererToolboxProperty record;
            record.ReadXml(child);
            StoreProperty(record);
            TakeReducerSwitchChange();
            return true;
        });
}

// Toolbox ----------------------------------------------------------------------------------------

Toolbox::Toolbox(Project* owner)
    : InstanceBindBase(owner), footageToolbox_(Qel::MakeCounted<_2DFootageToolbox>(this)),
      rendererToolbox_(Qel::MakeCounted<RendererToolbox>(this))
{
}

Toolbox::~Toolbox()
{
    // Steps of the history and windows may keep the two alive; they must not point back here.
    if (rendererToolbox_)
        rendererToolbox_->SetOwner(nullptr);
    rendererToolbox_.Reset();
    if (footageToolbox_)
        footageToolbox_->SetOwner(nullptr);
    footageToolbox_.Reset();
}

Qel::IntrusivePtr<_2DFootageToolbox> Toolbox::Get2DFootageToolbox() const
{
    ScopedLock lock(GetMutex());
    return footageToolbox_;
}

Qel::IntrusivePtr<RendererToolbox> Toolbox::GetRendererToolbox() const
{
    ScopedLock lock(GetMutex());
    return rendererToolbox_;
}

bool Toolbox::WriteXml(Qel::XmlWriter& writer) const
{
    bool ok = writer.BeginElement("Toolbox");
    if (const Qel::IntrusivePtr<_2DFootageToolbox> footage = Get2DFootageToolbox())
        ok &= footage->WriteXml(writer);
    if (const Qel::IntrusivePtr<RendererToolbox> renderer = GetRendererToolbox())
        ok &= renderer->WriteXml(writer);
    return writer.EndElement() && ok;
}

void Toolbox::ReadXml(Qel::XmlReader& reader)
{
    Detail::ReadRecordElement(
        reader, [](Qel::ConstString<char>, Qel::ConstString<char>) {},
        [this](Qel::XmlReader& child) {
            if (child.Name().Equals("2DFootageToolbox")) {
                const Qel::IntrusivePtr<_2DFootageToolbox> footage = Get2DFootageToolbox();
                if (!footage)
                    return false;
                footage->ReadXml(child);
                return true;
            }
            if (child.Name().Equals("RendererToolbox")) {
                const Qel::IntrusivePtr<RendererToolbox> renderer = GetRendererToolbox();
                if (!renderer)
                    return false;
                renderer->ReadXml(child);
                return true;
            }
            return false;
        });
}

} // namespace Ostrel::Projects
