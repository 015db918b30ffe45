#include "windows/explorer/ProjectBasicPage.h"

#include "framework/widgets/EditField.h"
#include "framework/widgets/Text.h"
#include "windows/explorer/PropertyPageParts.h"
#include "windows/shell/Localization.h"

namespace Ostrel::Windows {

using Ostrel::Projects::Project;
using Ostrel::Projects::ProjectProperty;
using Ostrel::Windows::Controls::CustomEdit2;
using Ostrel::Windows::Controls::CustomEditN;
using Ostrel::Windows::Controls::CustomEditNPtr;
using Zorbel::Windows::TypeTag;
using Zorbel::Windows::Controls::Area;
using Zorbel::Windows::Controls::Div;
using Zorbel::Windows::Controls::Edit;
namespace Unit = Zorbel::Windows::Unit;

namespace {

constexpr uint32_t kAppend = 0xFFFFFFFFu;
constexpr int32_t kTextProjection = 36;
constexpr int32_t kTextScreenSize = 37;
constexpr int32_t kTextFov = 38;
constexpr int32_t kTextDistance = 40;
constexpr int32_t kTextBanishingPoint = 41;
// What the FOV follows while it is not locked, in degrees.
constexpr double kDefaultFov = 45.0;

constexpr uint32_t kIntegerCommit = Edit::kInteger | Edit::kRevertible;
constexpr uint32_t kFloatCommit = Edit::kFloat | Edit::kRevertible;

void SetLabel(Zorbel::Windows::Controls::Text* label, int32_t text)
{
    PropertyPages::SetLabel(label, text, ProjectWindow::BasicPage::kLabelWidth);
}

CustomEditNPtr MakeNumberRow(uint32_t fields, int32_t text)
{
    CustomEditNPtr row = Qel::MakeCounted<CustomEditN>(fields, CustomEditN::kLabel, kFloatCommit);
    if (!row)
        return row;
    SetLabel(row->label.Get(), text);
    row->SetDecimals(ProjectWindow::BasicPage::kDecimals);
    row->SetChangedColour(ProjectWindow::BasicPage::kChangedColour);
    return row;
}

// The integer a field holds; 0 while it holds no text.
int32_t IntValueOf(const Controls::CustomEdit2& row, uint32_t i)
{
    const Zorbel::Windows::Controls::EditField* field = row.edits[i] ? row.edits[i]->GetField() : nullptr;
    return field && field->GetLength() > 0 ? field->integerFilter.value : 0;
}

bool IsUsableScreenSide(int32_t pixels)
{
    return pixels >= ProjectWindow::BasicPage::kMinimumScreenSize && pixels <= ProjectWindow::BasicPage::kMaximumScreenSize;
}

} // namespace

const TypeTag ProjectWindow::BasicPage::kTypeTag = {&Div::kTypeTag};

ProjectWindow::BasicPage::BasicPage(ProjectWindow* owner) : Div(2u), window(owner)
{
    SetSizeSpec(0, {Unit::kShare, 1.0f});
    SetSizeSpec(1, {Unit::kShare, 1.0f});
    if (window)
        project = window->GetProject();
    if (!project)
        return;

    projectionGroup = PropertyPages::MakeGroup(kTextProjection, true);
    if (projectionGroup) {
        projectionGroup->expandEvent.Connect(this, &BasicPage::OnGroupToggled);
        GetClientWindow()->InsertChild(kAppend, projectionGroup);
    }

    screenSize = Qel::MakeCounted<CustomEdit2>(kIntegerCommit);
    if (screenSize) {
        SetLabel(screenSize->label.Get(), kTextScreenSize);
        screenSize->OnChanged.Connect(this, &BasicPage::OnScreenSizeChanged);
    }
    fov = MakeNumberRow(1, kTextFov);
    if (fov)
        fov->OnChanged.Connect(this, &BasicPage::OnFovChanged);
    distance = MakeNumberRow(1, kTextDistance);
    if (distance)
        distance->OnChanged.Connect(this, &BasicPage::OnDistanceChanged);
    banishingPoint = MakeNumberRow(2, kTextBanishingPoint);
    if (banishingPoint)
        banishingPoint->OnChanged.Connect(this, &BasicPage::OnBanishingPointChanged);
    if (projectionGroup) {
        Zorbel::Windows::IWindow* body = projectionGroup->GetClientWindow();
        const Zorbel::Windows::WindowPtr rows[] = {screenSize, fov, distance, banishingPoint};
        for (const Zorbel::Windows::WindowPtr& row : rows)
            if (row)
                body->InsertChild(kAppend, row);
    }

    project->PropertyChanged.Connect(this, &BasicPage::OnProjectChanged);
    Refresh();
}

ProjectWindow::BasicPage::~BasicPage()
{
    if (project)
        project->PropertyChanged.DisconnectObject(this);
    // The rows may outlive the page in the toolkit's hands: they must not call back into it.
    if (projectionGroup)
        projectionGroup->expandEvent.DisconnectObject(this);
    if (screenSize)
        screenSize->OnChanged.DisconnectObject(this);
    for (const CustomEditNPtr& row : {fov, distance, banishingPoint})
        if (row)
            row->OnChanged.DisconnectObject(this);
    banishingPoint.Reset();
    distance.Reset();
    fov.Reset();
    screenSize.Reset();
    projectionGroup.Reset();
    project.Reset();
}

const TypeTag* ProjectWindow::BasicPage::GetTypeId() const { return &kTypeTag; }

bool ProjectWindow::BasicPage::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || Div::IsKindOf(tag); }

void ProjectWindow::BasicPage::OnProjectChanged(Project&, const void* sender)
{
    if (sender != this)
        Refresh();
}

void ProjectWindow::BasicPage::Refresh()
{
    if (!project)
        return;
    const ProjectProperty record = project->GetProperty();
    const ProjectProperty::ProjectionParam& p = record.projectionParam;
    ProjectProperty::ProjectionParam defaults = p;
    defaults.Reset();
    const double halfW = p.screenSize.x * 0.5;
    const double halfH = p.screenSize.y * 0.5;

    if (projectionGroup)
        projectionGroup->SetExpanded(record.windowsParam.project_isShowProjectionArea, true);
    if (screenSize) {
        // Through the double form: a damaged file may hold sides beyond the fields' range,
        // which then show the range's end.
        const double sides[2] = {double(p.screenSize.x), double(p.screenSize.y)};
        for (uint32_t i = 0; i < 2; ++i)
            if (screenSize->edits[i] && screenSize->edits[i]->GetField())
                screenSize->edits[i]->GetField()->SetDoubleValue(sides[i]);
    }
    if (fov) {
        fov->SetValues3(p.fov, 0.0, 0.0);
        fov->SetDefaultValue(0, defaults.fov);
    }
    if (distance) {
        distance->SetValues3(p.distance, 0.0, 0.0);
        distance->SetDefaultValue(0, defaults.distance);
    }
    if (banishingPoint) {
        banishingPoint->SetValues3(p.banishingPoint.x + halfW, p.banishingPoint.y + halfH, 0.0);
        banishingPoint->SetDefaultValues3(halfW, halfH, 0.0);
    }
}

void ProjectWindow::BasicPage::Apply(ProjectProperty& record)
{
    ProjectProperty::ProjectionParam& p = record.projectionParam;
    p.ResetUnlocked();
    const double derived = ProjectProperty::ProjectionParam::DerivedDistance(p.MeasuredSize(), p.fov);
    const double halfW = p.screenSize.x * 0.5;
    const double halfH = p.screenSize.y * 0.5;
    // Locked rows keep what the user typed; the others show what they follow now.
    if (fov) {
        if (!p.isEnableFov)
            fov->SetValues3(p.fov, 0.0, 0.0);
        fov->SetDefaultValue(0, kDefaultFov);
    }
    if (distance) {
        if (!p.isEnableDistance)
            distance->SetValues3(p.distance, 0.0, 0.0);
        distance->SetDefaultValue(0, derived);
    }
    if (banishingPoint) {
        if (!p.isEnableBanishingPoint)
            banishingPoint->SetValues3(halfW + p.banishingPoint.x, halfH + p.banishingPoint.y, 0.0);
        banishingPoint->SetDefaultValues3(halfW, halfH, 0.0);
    }
    project->ApplyProjectSettings(record, this);
}

bool ProjectWindow::BasicPage::OnGroupToggled(Area&, bool shown)
{
    if (!project)
        return false;
    ProjectProperty record = project->GetProperty();
    record.windowsParam.project_isShowProjectionArea = shown;
    project->SetProperty(record, this);
    return false;
}

bool ProjectWindow::BasicPage::OnScreenSizeChanged(CustomEdit2& row)
{
    if (!project)
        return false;
    // Held: the row is shown again after the change, whose notices may run on this thread.
    const Zorbel::Windows::WindowPtr hold(this);
    const int32_t w = IntValueOf(row, 0);
    const int32_t h = IntValueOf(row, 1);
    if (!IsUsableScreenSide(w) || !IsUsableScreenSide(h)) {
        Refresh();
        return false;
    }
    ProjectProperty record = project->GetProperty();
    record.projectionParam.screenSize = {uint32_t(w), uint32_t(h)};
    Apply(record);
    // A locked point is kept as an offset from the screen centre, so it moves with the centre;
    // the row shows where it is now, or a later Enter there would store the old place.
    const ProjectProperty::ProjectionParam& p = record.projectionParam;
    if (banishingPoint && p.isEnableBanishingPoint)
        banishingPoint->SetValues3(p.screenSize.x * 0.5 + p.banishingPoint.x, p.screenSize.y * 0.5 + p.banishingPoint.y,
                                   0.0);
    return false;
}

bool ProjectWindow::BasicPage::OnFovChanged(CustomEditN& row)
{
    if (!project)
        return false;
    const double typed = row.GetValue(0);
    if (!PropertyPages::IsUsableFov(typed)) {
        Refresh();
        return false;
    }
    ProjectProperty record = project->GetProperty();
    ProjectProperty::ProjectionParam& p = record.projectionParam;
    p.isEnableFov = row.IsAnyFieldChanged();
    if (p.isEnableFov)
        p.fov = typed;
    Apply(record);
    return false;
}

bool ProjectWindow::BasicPage::OnDistanceChanged(CustomEditN& row)
{
    if (!project)
        return false;
    ProjectProperty record = project->GetProperty();
    ProjectProperty::ProjectionParam& p = record.projectionParam;
    p.isEnableDistance = row.IsAnyFieldChanged();
    if (p.isEnableDistance)
        p.distance = row.GetValue(0);
    Apply(record);
    return false;
}

bool ProjectWindow::BasicPage::OnBanishingPointChanged(CustomEditN& row)
{
    if (!project)
        return false;
    ProjectProperty record = project->GetProperty();
    ProjectProperty::ProjectionParam& p = record.projectionParam;
    p.isEnableBanishingPoint = row.IsAnyFieldChanged();
    if (p.isEnableBanishingPoint)
        p.banishingPoint = {row.GetValue(0) - p.screenSize.x * 0.5, row.GetValue(1) - p.screenSize.y * 0.5};
    Apply(record);
    return false;
}

} // namespace Ostrel::Windows
