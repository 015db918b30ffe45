#include "windows/explorer/MovieExportPage.h"

#include "framework/widgets/EditField.h"
#include "framework/widgets/Text.h"
#include "windows/explorer/PropertyPageParts.h"
#include "windows/shell/Localization.h"
#include "windows/shell/RootWindow.h"

namespace Ostrel::Windows {

using Ostrel::Projects::Project;
using Ostrel::Projects::ProjectProperty;
using Ostrel::Projects::SimpleMovieParam;
using Ostrel::Windows::Controls::CustomCheck;
using Ostrel::Windows::Controls::CustomCheckPtr;
using Ostrel::Windows::Controls::CustomEditN;
using Ostrel::Windows::Controls::CustomEditNPtr;
using Zorbel::Windows::TypeTag;
using Zorbel::Windows::Controls::Button;
using Zorbel::Windows::Controls::Div;
using Zorbel::Windows::Controls::Edit;
namespace Unit = Zorbel::Windows::Unit;
using SimpleMoviePage = ExporterWindow::SimpleMoviePage;

namespace {

constexpr uint32_t kAppend = 0xFFFFFFFFu;
constexpr int32_t kTextExportInformation = 42;
constexpr int32_t kTextPosition = 43;
constexpr int32_t kTextTranslation = 44;
constexpr int32_t kTextTime = 45;
constexpr int32_t kTextEasing = 46;
constexpr int32_t kTextGaze = 47;
constexpr int32_t kTextPingpong = 48;
constexpr int32_t kTextX2Sampling = 49;
// Easing and gaze are blend factors.
constexpr double kFactorMinimum = -1.0;
constexpr double kFactorMaximum = 1.0;

CustomEditNPtr MakeNumberRow(uint32_t fields, int32_t text, uint32_t decimals)
{
    CustomEditNPtr row = Qel::MakeCounted<CustomEditN>(fields, CustomEditN::kLabel, Edit::kFloat | Edit::kRevertible);
    if (!row)
        return row;
    if (row->label)
        row->label->SetText(Localization::GetUiText(text, SimpleMoviePage::kLabelWidth));
    row->SetDecimals(decimals);
    row->SetChangedColour(SimpleMoviePage::kChangedColour);
    return row;
}

CustomCheckPtr MakeCheck(int32_t text)
{
    CustomCheckPtr row = Qel::MakeCounted<CustomCheck>();
    if (row && row->label)
        row->label->SetText(Localization::GetUiText(text, SimpleMoviePage::kLabelWidth));
    return row;
}

// Field 0 of a one-field row shows value, its default being a new project's.
void ShowNumber(CustomEditN* row, double value, double fallback)
{
    if (!row)
        return;
    row->SetValues3(value, 0.0, 0.0);
    row->SetDefaultValue(0, fallback);
}

void ShowVector(CustomEditN* row, const Qel::Vector3<double>& value, const Qel::Vector3<double>& fallback)
{
    if (!row)
        return;
    row->SetValues3(value.x, value.y, value.z);
    row->SetDefaultValues3(fallback.x, fallback.y, fallback.z);
}

Qel::Vector3<double> VectorOf(const CustomEditN& row)
{
    double values[3] = {0.0, 0.0, 0.0};
    row.GetValues3(values);
    return {values[0], values[1], values[2]};
}

} // namespace

const TypeTag SimpleMoviePage::kTypeTag = {&Div::kTypeTag};

SimpleMoviePage::SimpleMoviePage(ExporterWindow* owner) : Div(2u), window(owner)
{
    SetSizeSpec(0, {Unit::kShare, 1.0f});
    SetSizeSpec(1, {Unit::kShare, 1.0f});
    if (window)
        project = window->GetProject();
    if (!project)
        return;

    section = PropertyPages::MakeGroup(kTextExportInformation, false);
    if (section)
        GetClientWindow()->InsertChild(kAppend, section);

    position = MakeNumberRow(3, kTextPosition, kPositionDecimals);
    translation = MakeNumberRow(3, kTextTranslation, kPositionDecimals);
    time = MakeNumberRow(1, kTextTime, kFactorDecimals);
    easing = MakeNumberRow(1, kTextEasing, kFactorDecimals);
    gaze = MakeNumberRow(1, kTextGaze, kFactorDecimals);
    for (CustomEditN* row : {easing.Get(), gaze.Get()})
        if (row)
            row->SetRange(kFactorMinimum, kFactorMaximum);
    pingpong = MakeCheck(kTextPingpong);
    x2Sampling = MakeCheck(kTextX2Sampling);
    startButton = PropertyPages::MakeStartExportingButton();
    if (section) {
        Zorbel::Windows::IWindow* body = section->GetClientWindow();
        const Zorbel::Windows::WindowPtr rows[] = {position, translation, time,       easing,
                                                   gaze,     pingpong,    x2Sampling, startButton};
        for (const Zorbel::Windows::WindowPtr& row : rows)
            if (row)
                body->InsertChild(kAppend, row);
    }

    const std::pair<CustomEditN*, bool (SimpleMoviePage::*)(CustomEditN&)> numbers[] = {
        {position.Get(), &SimpleMoviePage::OnPositionChanged}, {translation.Get(), &SimpleMoviePage::OnTranslationChanged},
        {time.Get(), &SimpleMoviePage::OnTimeChanged},         {easing.Get(), &SimpleMoviePage::OnEasingChanged},
        {gaze.Get(), &SimpleMoviePage::OnGazeChanged},
    };
    for (const auto& [row, handler] : numbers)
        if (row)
            row->OnChanged.Connect(this, handler);
    if (pingpong)
        pingpong->OnChanged.Connect(this, &SimpleMoviePage::OnPingpongChanged);
    if (x2Sampling)
        x2Sampling->OnChanged.Connect(this, &SimpleMoviePage::OnX2SamplingChanged);
    if (startButton)
        startButton->pushEvent.Connect(this, &SimpleMoviePage::OnStartExporting);

    project->PropertyChanged.Connect(this, &SimpleMoviePage::Refresh);
    project->OnLoadEnd.Connect(this, &SimpleMoviePage::OnProjectLoaded);
    Refresh(*project, nullptr);
}

SimpleMoviePage::~SimpleMoviePage()
{
    if (project) {
        project->PropertyChanged.DisconnectObject(this);
        project->OnLoadEnd.DisconnectObject(this);
    }
    // The controls may outlive the page in the toolkit's hands: they must not call back into it.
    for (CustomEditNPtr* row : {&position, &translation, &time, &easing, &gaze}) {
        if (*row)
            (*row)->OnChanged.DisconnectObject(this);
        row->Reset();
    }
    for (CustomCheckPtr* row : {&pingpong, &x2Sampling}) {
        if (*row)
            (*row)->OnChanged.DisconnectObject(this);
        row->Reset();
    }
    if (startButton)
        startButton->pushEvent.DisconnectObject(this);
    startButton.Reset();
    section.Reset();
    project.Reset();
}

const TypeTag* SimpleMoviePage::GetTypeId() const { return &kTypeTag; }

bool SimpleMoviePage::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || Div::IsKindOf(tag); }

void SimpleMoviePage::Refresh(Project& source, const void* sender)
{
    if (sender == this)
        return;
    const SimpleMovieParam p = source.GetProperty().exportParam.simpleMovieParam;
    const SimpleMovieParam d = ProjectProperty().exportParam.simpleMovieParam;
    ShowVector(position.Get(), p.position, d.position);
    ShowVector(translation.Get(), p.translation, d.translation);
    ShowNumber(time.Get(), p.time, d.time);
    ShowNumber(easing.Get(), p.easing, d.easing);
    ShowNumber(gaze.Get(), p.gaze, d.gaze);
    if (pingpong && pingpong->check)
        pingpong->check->SetChecked(p.isPingpong);
    if (x2Sampling && x2Sampling->check)
        x2Sampling->check->SetChecked(p.isX2Sampling);
}

void SimpleMoviePage::OnProjectLoaded(Project& source, Project::OperationResult result)
{
    if (result == Project::OperationResult::kSucceeded)
        Refresh(source, nullptr);
}

bool SimpleMoviePage::OnPositionChanged(CustomEditN& row)
{
    if (!project)
        return false;
    ProjectProperty record = project->GetProperty();
    record.exportParam.simpleMovieParam.position = VectorOf(row);
    project->SetProperty(record, this);
    return false;
}

bool SimpleMoviePage::OnTranslationChanged(CustomEditN& row)
{
    if (!project)
        return false;
    ProjectProperty record = project->GetProperty();
    record.exportParam.simpleMovieParam.translation = VectorOf(row);
    project->SetProperty(record, this);
    return false;
}

bool SimpleMoviePage::OnTimeChanged(CustomEditN& row)
{
    if (!project)
        return false;
    ProjectProperty record = project->GetProperty();
    // As typed, 0 or less included: the exporter then writes nothing.
    record.exportParam.simpleMovieParam.time = row.GetValue(0);
    project->SetProperty(record, this);
    return false;
}

bool SimpleMoviePage::OnEasingChanged(CustomEditN& row)
{
    if (!project)
        return false;
    ProjectProperty record = project->GetProperty();
    record.exportParam.simpleMovieParam.easing = row.GetValue(0);
    project->SetProperty(record, this);
    return false;
}

bool SimpleMoviePage::OnGazeChanged(CustomEditN& row)
{
    if (!project)
        return false;
    ProjectProperty record = project->GetProperty();
    record.exportParam.simpleMovieParam.gaze = row.GetValue(0);
    project->SetProperty(record, this);
    return false;
}

bool SimpleMoviePage::OnPingpongChanged(CustomCheck&, bool checked)
{
    if (!project)
        return false;
    ProjectProperty record = project->GetProperty();
    record.exportParam.simpleMovieParam.isPingpong = checked;
    project->SetProperty(record, this);
    return false;
}

bool SimpleMoviePage::OnX2SamplingChanged(CustomCheck&, bool checked)
{
    if (!project)
        return false;
    ProjectProperty record = project->GetProperty();
    record.exportParam.simpleMovieParam.isX2Sampling = checked;
    project->SetProperty(record, this);
    return false;
}

bool SimpleMoviePage::OnStartExporting(Button&)
{
    PropertyPages::StartExporting(*this, window, RootWindow::kExportMovie);
    return false;
}

} // namespace Ostrel::Windows
