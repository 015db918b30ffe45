#include "windows/shell/RootWindow.h"

#include <cmath>

#include "base/Log.h"

#include "framework/app/Application.h"
#include "framework/app/Camera.h"
#include "framework/app/Display.h"
#include "framework/widgets/Div.h"
#include "framework/widgets/Combo.h"
#include "framework/widgets/Text.h"
#include "projects/model/Composite.h"
#include "windows/shell/ConfirmSaveWindow.h"
#include "windows/shell/ControlHelpWindow.h"
#include "windows/shell/ExplorerWindow.h"
#include "windows/shell/ExporterWindow.h"
#include "windows/shell/FunctionHelpWindow.h"
#include "windows/shell/MainmenuWindow.h"
#include "windows/shell/ProgressWindow.h"
#include "windows/shell/ProjectWindow.h"
#include "windows/shell/Localization.h"
#include "windows/shell/ShellTexts.h"
#include "windows/shell/SplashWindow.h"
#include "windows/shell/StatusbarWindow.h"
#include "windows/shell/TimelineWindow.h"
#include "windows/shell/ToolboxWindow.h"
#include "windows/shell/TutorialWindow.h"

namespace Ostrel::Windows {

using Ostrel::Projects::Project;
using Zorbel::Windows::IWindow;
using Zorbel::Windows::TypeTag;
using Zorbel::Windows::Controls::Div;
namespace Style = Zorbel::Windows::Style;
namespace State = Zorbel::Windows::State;
namespace Unit = Zorbel::Windows::Unit;

namespace {

constexpr uint32_t kAppend = 0xFFFFFFFFu;
// Ctrl+Up and Ctrl+Down move the keyboard focus back and forward.
constexpr uint8_t kFocusNavigationCtrlUpDown = 3;
// Sizes this close to zero give no viewport to fit into.
constexpr float kSizeEpsilon = 1.1920929e-7f;

// The 3D view's settings when there is nothing to fit: the whole window, 45 degrees measured
// horizontally, the camera 6 units away, planes at 1 and 256.
void ResetViewSettings(Zorbel::Display::Settings& s)
{
    s.rects[0] = Zorbel::Display::ViewRect();
    Zorbel::Display::ViewSettings& v = s.views[0];
    v.fit = 0;
    v.halfExtent = 1.0;
    v.scaleX = 1.0;
    v.scaleY = 1.0;
    v.offsetX = 0.0;
    v.offsetY = 0.0;
    s.fieldOfView = 45.0;
    s.uiPlaneDistance = 6.0;
    s.nearPlane = 1.0;
    s.farPlane = 256.0;
}

bool IsNearZero(float v) { return v > -kSizeEpsilon && v < kSizeEpsilon; }

// A damaged file can hold any numbers: only a camera that can be projected is handed on. The
// distance also places the interface plane, so a zero there would collapse the interface.
bool IsUsableCamera(const Ostrel::Projects::CompositeProperty::ProjectionParam& c)
{
    const bool finite = std::isfinite(c.fov) && std::isfinite(c.distance) && std::isfinite(c.znear) &&
                        std::isfinite(c.zfar) && std::isfinite(c.banishingPoint.x) &&
                        std::isfinite(c.banishingPoint.y);
    return finite && c.screenSize.x != 0 && c.screenSize.y != 0 && c.fov > 0.0 && c.fov < 180.0 &&
           c.distance > 0.0 && c.znear > 0.0 && c.zfar > c.znear;
}

// Attaches window at the end of parent's client window unless it is absent or attached.
void Attach(IWindow* parent, IWindow* window)
{
    if (!parent || !window || window->GetParent())
        return;
    parent->GetClientWindow()->InsertChild(kAppend, Zorbel::Windows::WindowPtr(window));
}

} // namespace

void WriteLog(Qel::ConstString<char16_t> text)
{
    Qel::String<char> line;
    if (Qel::Utf16ToUtf8(line, text))
        Qel::WriteLogLine(line.CStr());
}

const TypeTag RootWindow::kTypeTag = {&Zorbel::Windows::RootWindow::kTypeTag};

RootWindow::RootWindow() : quitRequest(&Zorbel::Application::PostQuitRequest)
{
    project_ = Qel::MakeCounted<Project>();
    if (project_) {
        project_->SetMainWindow(this);
        project_->OnLoadBegin.Connect(this, &RootWindow::OnOperationBegin);
        project_->OnSaveBegin.Connect(this, &RootWindow::OnOperationBegin);
        project_->OnExportBegin.Connect(this, &RootWindow::OnOperationBegin);
        project_->OnLoadProgress.Connect(this, &RootWindow::OnOperationProgress);
        project_->OnSaveProgress.Connect(this, &RootWindow::OnOperationProgress);
        project_->OnExportProgress.Connect(this, &RootWindow::OnOperationProgress);
        project_->OnLoadEnd.Connect(this, &RootWindow::OnProjectLoaded);
        project_->OnSaveEnd.Connect(this, &RootWindow::OnProjectSaved);
        project_->OnExportEnd.Connect(this, &RootWindow::OnExportFinished);
        project_->OnFootageRemoved.Connect(this, &RootWindow::OnFootageEdited);
        project_->OnFootageChanged.Connect(this, &RootWindow::OnFootageEdited);
    }
    focusKey = kFocusNavigationCtrlUpDown;

    windowLayer = Qel::MakeCounted<Div>(0u);
    if (windowLayer) {
        windowLayer->SetStateBits(State::kPopupLayer, true);
        windowLayer->SetStyleBits(Style::kOutOfFlow, true);
        windowLayer->SetSizeSpec(0, {Unit::kShare, 1.0f});
        windowLayer->SetSizeSpec(1, {Unit::kShare, 1.0f});
    }
    BuildProjectWindows();
    exporterWindow = Qel::MakeCounted<ExporterWindow>(project_);
    progressWindow = Qel::MakeCounted<ProgressWindow>();
    confirmSaveWindow = Qel::MakeCounted<ConfirmSaveWindow>();
    controlHelpWindow = Qel::MakeCounted<ControlHelpWindow>();
    functionHelpWindow = Qel::MakeCounted<FunctionHelpWindow>();
    tutorialWindow = Qel::MakeCounted<TutorialWindow>();
    splashWindow = Qel::MakeCounted<SplashWindow>();
    BuildTree();
    if (statusbarWindow) {
        statusbarWindow->SetHintText(Localization::GetToolHintText(kFirstHint));
        if (Zorbel::Windows::Controls::Text* hint = statusbarWindow->GetHintText())
            hint->SetColour(kFirstHintColour);
    }
    ShowControlHelpWindow();
    ShowProjectWindow();
}

RootWindow::~RootWindow()
{
    if (project_) {
        for (auto* list : {&project_->OnLoadBegin, &project_->OnSaveBegin, &project_->OnExportBegin,
                           &project_->OnLoadProgress, &project_->OnSaveProgress, &project_->OnExportProgress})
            list->DisconnectObject(this);
        for (auto* list : {&project_->OnLoadEnd, &project_->OnSaveEnd, &project_->OnExportEnd})
            list->DisconnectObject(this);
        for (auto* list : {&project_->OnFootageRemoved, &project_->OnFootageChanged})
            list->DisconnectObject(this);
        if (project_->GetMainWindow() == this)
            project_->SetMainWindow(nullptr);
    }
    statusbarWindow.Reset();
    splashWindow.Reset();
    tutorialWindow.Reset();
    functionHelpWindow.Reset();
    controlHelpWindow.Reset();
    confirmSaveWindow.Reset();
    progressWindow.Reset();
    exporterWindow.Reset();
    projectWindow.Reset();
    toolboxWindow.Reset();
    timelineWindow.Reset();
    explorerWindow.Reset();
    mainmenuWindow.Reset();
    windowLayer.Reset();
    workArea.Reset();
    project_.Reset();
}

const TypeTag* RootWindow::GetTypeId() const { return &kTypeTag; }

bool RootWindow::IsKindOf(const TypeTag* tag) const
{
    return tag == &kTypeTag || Zorbel::Windows::RootWindow::IsKindOf(tag);
}

void RootWindow::BuildProjectWindows()
{
    workArea = Qel::MakeCounted<Div>(0u);
    if (workArea) {
        // A hit target of its own, so that its hover state tells whether the pointer is over the
        // 3D view and over no window.
        workArea->SetStateBits(State::kReceivesPointer, true);
        workArea->SetSizeSpec(1, {Unit::kInherit, 0.0f});
        workArea->SetStyleBits(Style::kRowBreak, true);
    }
    mainmenuWindow = Qel::MakeCounted<MainmenuWindow>(project_);
    explorerWindow = Qel::MakeCounted<ExplorerWindow>(project_);
    timelineWindow = Qel::MakeCounted<TimelineWindow>(project_);
    toolboxWindow = Qel::MakeCounted<ToolboxWindow>(project_);
    projectWindow = Qel::MakeCounted<ProjectWindow>(project_);
    statusbarWindow = Qel::MakeCounted<StatusbarWindow>(project_);
}

void RootWindow::BuildTree()
{
    Attach(this, mainmenuWindow.Get());
    const DivPtr middle = Qel::MakeCounted<Div>(0u);
    if (middle) {
        for (uint32_t axis = 0; axis < 2; ++axis)
            middle->SetSpacing(axis, 0.0f);
        Attach(middle.Get(), toolboxWindow.Get());
        Attach(middle.Get(), workArea.Get());
        Attach(middle.Get(), timelineWindow.Get());
        Attach(this, middle.Get());
    }
    Attach(this, explorerWindow.Get());
    Attach(this, windowLayer.Get());
    Attach(this, statusbarWindow.Get());
}

// --- Show operations -----------------------------------------------------------------------------

void RootWindow::ShowProjectWindow() { Attach(this, projectWindow.Get()); }

void RootWindow::ShowExporterWindow() { Attach(this, exporterWindow.Get()); }

void RootWindow::ShowProgressWindow() { Attach(this, progressWindow.Get()); }

void RootWindow::ShowControlHelpWindow() { Attach(this, controlHelpWindow.Get()); }

void RootWindow::ShowFunctionHelpWindow() { Attach(windowLayer.Get(), functionHelpWindow.Get()); }

void RootWindow::ShowFunctionHelp(int topic)
{
    ShowFunctionHelpWindow();
    if (!functionHelpWindow)
        return;
    functionHelpWindow->ShowTopic(topic);
    if (functionHelpWindow->topicCombo && topic >= 0)
        functionHelpWindow->topicCombo->Select(static_cast<uint32_t>(topic));
}

void RootWindow::ShowTutorialWindow() { Attach(windowLayer.Get(), tutorialWindow.Get()); }

void RootWindow::ShowSplashWindow() { Attach(windowLayer.Get(), splashWindow.Get()); }

bool RootWindow::IsWorkAreaHovered() const { return workArea && workArea->HasState(State::kHovered); }

// --- Layout ----------------------------------------------------------------------------------------

void RootWindow::Layout()
{
    Zorbel::Windows::RootWindow::Layout();
    // The placement reads the work area as just laid out; a change is laid out at once rather
    // than a frame late.
    if (PlaceWorkAreaWindows())
        Zorbel::Windows::RootWindow::Layout();
    FitViewport();
    // Shift with the mouse moves the camera in units of the composite's half screen, so that the
    // same hand movement crosses the same share of the picture whatever its size.
    const double halfExtent = Zorbel::Display::GetSettings().views[0].halfExtent;
    Zorbel::Camera::GetState().navigationScale = static_cast<float>(halfExtent);
}

bool RootWindow::PlaceWorkAreaWindows()
{
    if (!workArea || !workArea->GetRoot())
        return false;
    const float x = workArea->GetPosition(0);
    const float y = workArea->GetPosition(1);
    const float width = workArea->GetSize(0);
    const float height = workArea->GetSize(1);
    bool changed = false;
    // Positions are lower-left corners with y upwards: the strip hangs from the work area's top.
    if (statusbarWindow && statusbarWindow->GetParent()) {
        const float own = statusbarWindow->GetSize(1);
        changed |= statusbarWindow->SetPositionSpec(0, {Unit::kAt, x});
        changed |= statusbarWindow->SetPositionSpec(1, {Unit::kAt, y + height - own});
        changed |= statusbarWindow->SetSizeSpec(0, {Unit::kAbsolute, width});
    }
    if (controlHelpWindow && controlHelpWindow->GetParent()) {
        const float own = controlHelpWindow->GetSize(0);
        changed |= controlHelpWindow->SetPositionSpec(0, {Unit::kAt, x + width - own});
        changed |= controlHelpWindow->SetPositionSpec(1, {Unit::kAt, y});
        changed |= controlHelpWindow->SetSizeSpec(1, {Unit::kAbsolute, height});
    }
    return changed;
}

void RootWindow::FitViewport()
{
    Zorbel::Display::Settings& settings = Zorbel::Display::GetSettings();
    ResetViewSettings(settings);
    if (!workArea)
        return;
    float vx = workArea->GetPosition(0);
    float vy = workArea->GetPosition(1);
    float vw = workArea->GetSize(0);
    float vh = workArea->GetSize(1);
    const float rx = GetPosition(0);
    const float ry = GetPosition(1);
    const float rw = GetSize(0);
    const float rh = GetSize(1);
    if (IsNearZero(vw) || IsNearZero(vh) || IsNearZero(rw) || IsNearZero(rh))
        return;

    // Without a composite whose camera can be projected, the whole window with the defaults.
    const Ostrel::Projects::CompositePtr current = project_ ? project_->GetCurrentComposite() : nullptr;
    const Ostrel::Projects::Composite* composite = Ostrel::Projects::Composite::Cast(current.Get());
    if (!composite)
        return;
    const Ostrel::Projects::CompositeProperty::ProjectionParam camera = composite->GetProperty().projectionParam;
    if (!IsUsableCamera(camera))
        return;
    const double sw = camera.screenSize.x;
    const double sh = camera.screenSize.y;
    Zorbel::Display::ViewSettings& view = settings.views[0];
    if (camera.measureScreenSize != Ostrel::Projects::kMeasureHorizontally) {
        view.halfExtent = sh * 0.5;
        const float screenAspect = static_cast<float>(sw / sh);
        const float areaAspect = vw / vh;
        if (screenAspect > areaAspect) {
            const float fitted = vh * areaAspect / screenAspect;
            vy += (vh - fitted) * 0.5f;
            vh = fitted;
        }
    } else {
        view.halfExtent = sw * 0.5;
        const float screenRatio = static_cast<float>(sh / sw);
        const float areaRatio = vh / vw;
        if (screenRatio > areaRatio) {
            const float fitted = vw * areaRatio / screenRatio;
            vx += (vw - fitted) * 0.5f;
            vw = fitted;
        }
    }
    view.fit = camera.measureScreenSize;
    settings.fieldOfView = camera.fov;
    settings.uiPlaneDistance = camera.distance;
    settings.nearPlane = camera.znear;
    settings.farPlane = camera.zfar;
    view.scaleX = 1.0;
    view.scaleY = 1.0;
    view.offsetX = -camera.banishingPoint.x / sw;
    view.offsetY = camera.banishingPoint.y / sh;

    const Zorbel::Display::ViewRect client = Zorbel::Display::GetClientSize();
    const float cw = static_cast<float>(client.width);
    const float ch = static_cast<float>(client.height);
    Zorbel::Display::ViewRect& rect = settings.rects[0];
    rect.x = static_cast<int32_t>((vx - rx) * cw / rw);
    rect.y = static_cast<int32_t>((vy - ry) * ch / rh);
    rect.width = static_cast<int32_t>(vw * cw / rw);
    rect.height = static_cast<int32_t>(vh * ch / rh);
}

} // namespace Ostrel::Windows
