#include "windows/explorer/CompositeProperty.h"

#include "framework/widgets/EditField.h"
#include "framework/widgets/Text.h"
#include "windows/explorer/PropertyPageParts.h"
#include "windows/shell/Localization.h"
#include "windows/shell/RootWindow.h"

#include <tuple>
#include <utility>

namespace Ostrel::Windows {

using Ostrel::Projects::Composite;
using Ostrel::Projects::CompositePtr;
using Ostrel::Projects::Project;
using Ostrel::Projects::ProjectProperty;
using Ostrel::Windows::Controls::CustomEdit3;
using Ostrel::Windows::Controls::CustomEditN;
using Ostrel::Windows::Controls::CustomEditNPtr;
using Zorbel::Windows::TypeTag;
using Zorbel::Windows::WindowPtr;
using Zorbel::Windows::Controls::Area;
using Zorbel::Windows::Controls::Div;
using Zorbel::Windows::Controls::Edit;
using namespace PropertyPages;
namespace Unit = Zorbel::Windows::Unit;

using Page = ExplorerWindow::CompositeProperty::_CompositeProperty;
using Record = Ostrel::Projects::CompositeProperty;

namespace {

constexpr uint32_t kAppend = 0xFFFFFFFFu;

constexpr int32_t kTextBasic = 12;
constexpr int32_t kTextProjection = 36;
constexpr int32_t kTextScreenSize = 37;
constexpr int32_t kTextFov = 38;
constexpr int32_t kTextDistance = 40;
constexpr int32_t kTextBanishingPoint = 41;
constexpr int32_t kTextClearColor = 103;
constexpr int32_t kTextZNear = 104;
constexpr int32_t kTextZFar = 105;
constexpr int32_t kTextTitle = 116; // "Composite property"
// The panel takes half of the tab's height.
constexpr float kHeightShare = 0.5f;

constexpr uint32_t kFloatCommit = Edit::kFloat | Edit::kRevertible;
constexpr uint32_t kIntegerCommit = Edit::kInteger | Edit::kRevertible;

CustomEditNPtr MakeCameraRow(uint32_t fields, uint32_t editFlags, int32_t text, uint32_t width)
{
    CustomEditNPtr row = Qel::MakeCounted<CustomEditN>(fields, CustomEditN::kLabel, editFlags);
    if (!row)
        return row;
    SetLabel(row->label.Get(), text, width);
    for (const auto& field : row->fields)
        SetChangedColour(field);
    return row;
}

// The locked values of a camera are the composite's own: they must project. Unlocked values
// follow the project, which keeps its own camera usable.
bool IsUsable(const Page::Camera& c)
{
    if (c.isEnableScreenSize && (!IsUsableScreenSide(c.screenSize.x) || !IsUsableScreenSide(c.screenSize.y)))
        return false;
    if (c.isEnableFov && !IsUsableFov(c.fov))
        return false;
    // A distance of its own sets the planes that follow it (0.1 and 100 times): a distance of 0 or
    // less gives a Z near of 0 or less as surely as a typed one.
    const bool ownPlanes = c.isEnableZNear || c.isEnableZFar || c.isEnableDistance;
    if (ownPlanes && (!IsUsableZNear(c.znear) || !IsUsableZFar(c.znear, c.zfar)))
        return false;
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The panel
// ---------------------------------------------------------------------------------------------

const TypeTag ExplorerWindow::CompositeProperty::kTypeTag = {&Area::kTypeTag};

ExplorerWindow::CompositeProperty::CompositeProperty(const Qel::IntrusivePtr<Project>& shown)
    : Area(kTitleBar | kCloseButton | kHelpButton), project(shown)
{
    SetStyleBits(Zorbel::Windows::Style::kRowBreak, true);
    SetSizeSpec(1, {Unit::kShare, kHeightShare});
    if (Zorbel::Windows::Controls::AreaFrame* bar = GetTitleBar())
        if (Zorbel::Windows::Controls::Text* title = bar->GetTitle())
            title->SetText(Localization::GetUiText(kTextTitle));
}

ExplorerWindow::CompositeProperty::~CompositeProperty()
{
    Unbind();
    project.Reset();
}

const TypeTag* ExplorerWindow::CompositeProperty::GetTypeId() const { return &kTypeTag; }

bool ExplorerWindow::CompositeProperty::IsKindOf(const TypeTag* tag) const
{
    return tag == &kTypeTag || Area::IsKindOf(tag);
}

ExplorerWindow::CompositeProperty::_CompositeProperty* ExplorerWindow::CompositeProperty::GetPage()
{
    return static_cast<_CompositeProperty*>(GetClientWindow()->ChildAt(0));
}

void ExplorerWindow::CompositeProperty::Unbind()
{
    if (project)
        project->OnCompositeRemoved.DisconnectObject(this);
    composite.Reset();
    GetClientWindow()->RemoveAllChildren(0);
}

bool ExplorerWindow::CompositeProperty::ShowComposite(const CompositePtr& shown)
{
    if (shown && shown == composite)
        return true;
    Unbind();
    Composite* node = Composite::Cast(shown.Get());
    if (!node)
        return false;
    const auto page = Qel::MakeCounted<_CompositeProperty>(Qel::IntrusivePtr<Composite>(node));
    if (!page)
        return false;
    GetClientWindow()->InsertChild(kAppend, page);
    composite = shown;
    if (project)
        project->OnCompositeRemoved.Connect(this, &CompositeProperty::OnCompositeRemoved);
    return true;
}

void ExplorerWindow::CompositeProperty::OnCompositeRemoved(Project&, const CompositePtr& removed, const void*)
{
    if (!removed || removed != composite)
        return;
    // Keeps this panel alive until it has left its parent.
    const WindowPtr self(this);
    Unbind();
    RemoveFromParent();
}

void ExplorerWindow::CompositeProperty::OnDetached()
{
    Area::OnDetached();
    Unbind();
}

void ExplorerWindow::CompositeProperty::OnHelp()
{
    if (RootWindow* root = Zorbel::Windows::WindowCast<RootWindow>(GetRoot()))
        root->ShowFunctionHelp(kHelpTopic);
}

// ---------------------------------------------------------------------------------------------
// The page
// ---------------------------------------------------------------------------------------------

Page::_CompositeProperty(const Qel::IntrusivePtr<Composite>& shown) : Div(2u), composite(shown)
{
    SetSizeSpec(0, {Unit::kShare, 1.0f});
    SetSizeSpec(1, {Unit::kShare, 1.0f});
    if (!composite)
        return;
    project = composite->GetOwner();

    basicGroup = MakeGroup(kTextBasic, false);
    clearColor = Qel::MakeCounted<CustomEdit3>();
    if (clearColor) {
        SetLabel(clearColor->label.Get(), kTextClearColor, kLabelWidth);
        clearColor->OnChanged.Connect(this, &Page::OnClearColorChanged);
        if (basicGroup)
            basicGroup->GetClientWindow()->InsertChild(kAppend, clearColor);
    }
    if (basicGroup)
        GetClientWindow()->InsertChild(kAppend, basicGroup);

    projectionGroup = MakeGroup(kTextProjection, true);
    // The screen size's label is not padded: the row has no column to share.
    screenSize = MakeCameraRow(2, kIntegerCommit, kTextScreenSize, 0);
    fov = MakeCameraRow(1, kFloatCommit, kTextFov, kLabelWidth);
    distance = MakeCameraRow(1, kFloatCommit, kTextDistance, kLabelWidth);
    banishingPoint = MakeCameraRow(2, kFloatCommit, kTextBanishingPoint, kLabelWidth);
    if (banishingPoint)
        banishingPoint->SetDecimals(kPointDecimals);
    znear = MakeCameraRow(1, kFloatCommit, kTextZNear, kLabelWidth);
    zfar = MakeCameraRow(1, kFloatCommit, kTextZFar, kLabelWidth);
    const std::pair<CustomEditNPtr*, bool (Page::*)(CustomEditN&)> rows[] = {
        {&screenSize, &Page::OnScreenSizeChanged}, {&fov, &Page::OnFovChanged},
        {&distance, &Page::OnDistanceChanged},     {&banishingPoint, &Page::OnBanishingPointChanged},
        {&znear, &Page::OnZNearChanged},           {&zfar, &Page::OnZFarChanged},
    };
    for (const auto& [row, handler] : rows)
        if (*row) {
            (*row)->OnChanged.Connect(this, handler);
            if (projectionGroup)
                projectionGroup->GetClientWindow()->InsertChild(kAppend, *row);
        }
    if (projectionGroup) {
        projectionGroup->expandEvent.Connect(this, &Page::OnProjectionShown);
        GetClientWindow()->InsertChild(kAppend, projectionGroup);
    }

    composite->PropertyChanged.Connect(this, &Page::Refresh);
    if (project) {
        project->PropertyChanged.Connect(this, &Page::OnProjectPropertyChanged);
        OnProjectPropertyChanged(*project, nullptr);
    }
    Refresh(*composite, nullptr);
}

Page::~_CompositeProperty()
{
    if (composite)
        composite->PropertyChanged.DisconnectObject(this);
    if (project)
        project->PropertyChanged.DisconnectObject(this);
    // The controls may outlive the page in the toolkit's hands: they must not call back into it.
    if (clearColor)
        clearColor->OnChanged.DisconnectObject(this);
    if (projectionGroup)
        projectionGroup->expandEvent.DisconnectObject(this);
    for (CustomEditNPtr* row : {&screenSize, &fov, &distance, &banishingPoint, &znear, &zfar}) {
        if (*row)
            (*row)->OnChanged.DisconnectObject(this);
        row->Reset();
    }
    projectionGroup.Reset();
    clearColor.Reset();
    basicGroup.Reset();
    composite.Reset();
    project.Reset();
}

void Page::ShowCamera(const Camera& c, const Camera& d, bool unlockedOnly)
{
    if (screenSize) {
        if (!unlockedOnly || !c.isEnableScreenSize) {
            const uint32_t sides[2] = {c.screenSize.x, c.screenSize.y};
            screenSize->SetInts(sides);
        }
        screenSize->SetDefaultInts(d.screenSize.x, d.screenSize.y);
    }
    const std::tuple<CustomEditN*, double, double, bool> singles[] = {
        {fov.Get(), c.fov, d.fov, c.isEnableFov},
        {distance.Get(), c.distance, d.distance, c.isEnableDistance},
        {znear.Get(), c.znear, d.znear, c.isEnableZNear},
        {zfar.Get(), c.zfar, d.zfar, c.isEnableZFar},
    };
    for (const auto& [row, value, fallback, locked] : singles) {
        if (!row)
            continue;
        if (!unlockedOnly || !locked)
            row->SetValues3(value, 0.0, 0.0);
        row->SetDefaultValue(0, fallback);
    }
    // The point is shown from the screen's corner, the record holds it from the centre.
    if (banishingPoint) {
        if (!unlockedOnly || !c.isEnableBanishingPoint)
            banishingPoint->SetValues3(c.banishingPoint.x + c.screenSize.x * 0.5,
                                       c.banishingPoint.y + c.screenSize.y * 0.5, 0.0);
        banishingPoint->SetDefaultValues3(d.banishingPoint.x + d.screenSize.x * 0.5,
                                          d.banishingPoint.y + d.screenSize.y * 0.5, 0.0);
    }
}

void Page::Refresh(Composite&, const void* sender)
{
    if (sender == this || !composite || !project)
        return;
    const ProjectProperty p = project->GetProperty();
    Record a = composite->GetProperty();
    Record::MergeProjection(a.projectionParam, p);
    Camera b = a.projectionParam;
    Record::ApplyProjection(b, p);
    if (clearColor)
        for (uint32_t i = 0; i < 3; ++i)
            ShowDouble(clearColor->edits[i], a.backgroundColor[i]);
    ShowCamera(a.projectionParam, b, false);
}

void Page::OnProjectPropertyChanged(Project&, const void* sender)
{
    if (sender == this || !project || !projectionGroup)
        return;
    projectionGroup->SetExpanded(project->GetProperty().windowsParam.composite_isShowProjectionArea, true);
}

void Page::Apply(Record& record)
{
    if (project) {
        const ProjectProperty p = project->GetProperty();
        Record::MergeProjection(record.projectionParam, p);
        if (!IsUsable(record.projectionParam)) {
            Refresh(*composite, nullptr);
            return;
        }
        Camera defaults = record.projectionParam;
        Record::ApplyProjection(defaults, p);
        ShowCamera(record.projectionParam, defaults, true);
    } else if (!IsUsable(record.projectionParam)) {
        return;
    }
    composite->SetProperty(record, this);
}

bool Page::OnScreenSizeChanged(CustomEditN& row)
{
    if (!composite)
        return false;
    Record record = composite->GetProperty();
    Camera& c = record.projectionParam;
    c.isEnableScreenSize = row.IsAnyFieldChanged();
    if (c.isEnableScreenSize) {
        const int32_t w = IntValueOf(row.fields[0]), h = IntValueOf(row.fields[1]);
        if (!IsUsableScreenSide(w) || !IsUsableScreenSide(h)) {
            Refresh(*composite, nullptr);
            return false;
        }
        c.screenSize = {uint32_t(w), uint32_t(h)};
    }
    Apply(record);
    return false;
}

bool Page::OnFovChanged(CustomEditN& row)
{
    if (!composite)
        return false;
    Record record = composite->GetProperty();
    Camera& c = record.projectionParam;
    c.isEnableFov = row.IsAnyFieldChanged();
    if (c.isEnableFov)
        c.fov = row.GetValue(0);
    Apply(record);
    return false;
}

bool Page::OnDistanceChanged(CustomEditN& row)
{
    if (!composite)
        return false;
    Record record = composite->GetProperty();
    Camera& c = record.projectionParam;
    c.isEnableDistance = row.IsAnyFieldChanged();
    if (c.isEnableDistance)
        c.distance = row.GetValue(0);
    Apply(record);
    return false;
}

bool Page::OnBanishingPointChanged(CustomEditN& row)
{
    if (!composite)
        return false;
    Record record = composite->GetProperty();
    Camera& c = record.projectionParam;
    c.isEnableBanishingPoint = row.IsAnyFieldChanged();
    if (c.isEnableBanishingPoint)
        c.banishingPoint = {row.GetValue(0) - c.screenSize.x * 0.5, row.GetValue(1) - c.screenSize.y * 0.5};
    Apply(record);
    return false;
}

bool Page::OnZNearChanged(CustomEditN& row)
{
    if (!composite)
        return false;
    Record record = composite->GetProperty();
    Camera& c = record.projectionParam;
    c.isEnableZNear = row.IsAnyFieldChanged();
    if (c.isEnableZNear)
        c.znear = row.GetValue(0);
    Apply(record);
    return false;
}

bool Page::OnZFarChanged(CustomEditN& row)
{
    if (!composite)
        return false;
    Record record = composite->GetProperty();
    Camera& c = record.projectionParam;
    c.isEnableZFar = row.IsAnyFieldChanged();
    if (c.isEnableZFar)
        c.zfar = row.GetValue(0);
    Apply(record);
    return false;
}

bool Page::OnClearColorChanged(CustomEdit3& row)
{
    if (!composite)
        return false;
    Record record = composite->GetProperty();
    for (uint32_t i = 0; i < 3; ++i)
        record.backgroundColor[i] = DoubleValueOf(row.edits[i]);
    composite->SetProperty(record, this);
    return false;
}

bool Page::OnProjectionShown(Area&, bool shown)
{
    if (!project)
        return false;
    ProjectProperty record = project->GetProperty();
    record.windowsParam.composite_isShowProjectionArea = shown;
    project->SetProperty(record, this);
    return false;
}

} // namespace Ostrel::Windows
