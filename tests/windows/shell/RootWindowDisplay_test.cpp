// The main window in a real window under Xvfb: the 3D viewport fitted to the current composite's
// screen, the windows kept over the work area, and files dropped through the X server by an XDND
// source of our own.
// Runs alone: another window on the shared X server would take the keyboard focus mid-script.
// sanitize: serial
#include "support/MainWindowTesting.h"

#include "framework/app/Application.h"
#include "framework/app/Camera.h"
#include "framework/app/Display.h"
#include "framework/widgets/Div.h"
#include "projects/model/Composite.h"
#include "support/XdndSource.h"
#include "windows/shell/ControlHelpWindow.h"
#include "windows/shell/ExplorerWindow.h"
#include "windows/shell/ProjectWindow.h"
#include "windows/shell/StatusbarWindow.h"
#include "windows/shell/TimelineWindow.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <future>
#include <limits>

namespace {

using namespace TestSupport;
using Ostrel::Projects::Project;
namespace K = Zorbel::Keys;
namespace Unit = Zorbel::Windows::Unit;

// The work area in window pixels, as the interface maps onto the client area.
struct PixelRect {
    double x, y, width, height;
};

PixelRect WorkAreaPixels(MainWindow& main)
{
    const Zorbel::Display::ViewRect client = Zorbel::Display::GetClientSize();
    const double sx = client.width / main.GetSize(0);
    const double sy = client.height / main.GetSize(1);
    return {(main.workArea->GetPosition(0) - main.GetPosition(0)) * sx,
            (main.workArea->GetPosition(1) - main.GetPosition(1)) * sy, main.workArea->GetSize(0) * sx,
            main.workArea->GetSize(1) * sy};
}

void ExpectDefaults(const Zorbel::Display::Settings& s)
{
    EXPECT_EQ(s.rects[0].width, 0);
    EXPECT_EQ(s.rects[0].height, 0);
    EXPECT_EQ(s.views[0].fit, 0u);
    EXPECT_EQ(s.views[0].halfExtent, 1.0);
    EXPECT_EQ(Zorbel::Camera::GetState().navigationScale, 1.0f);
    EXPECT_EQ(s.fieldOfView, 45.0);
    EXPECT_EQ(s.uiPlaneDistance, 6.0);
    EXPECT_EQ(s.nearPlane, 1.0);
    EXPECT_EQ(s.farPlane, 256.0);
    EXPECT_EQ(s.views[0].offsetX, 0.0);
    EXPECT_EQ(s.views[0].offsetY, 0.0);
}

TEST(MainWindowDisplay, ViewportFitsTheCompositesScreen)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        bool composite;
        uint32_t screenWidth, screenHeight;
        uint32_t measure; // 0 horizontally, 1 vertically
        double fov;
        double vanishX, vanishY;
        float areaWidth, areaHeight; // interface units
        bool defaults;
        double halfExtent;
    };
    const Case cases[] = {
        {"no composite", false, 1920, 1080, 0, 45, 0, 0, 0.6f, 0.6f, true, 1},
        {"zero screen size", true, 0, 1080, 0, 45, 0, 0, 0.6f, 0.6f, true, 1},
        {"zero screen height", true, 1920, 0, 1, 45, 0, 0, 0.6f, 0.6f, true, 1},
        {"work area without width", true, 1920, 1080, 0, 45, 0, 0, 0.0f, 0.6f, true, 1},
        {"work area without height", true, 1920, 1080, 1, 45, 0, 0, 0.6f, 0.0f, true, 1},
        {"camera not finite", true, 1920, 1080, 0, nan, 0, 0, 0.6f, 0.6f, true, 1},
        {"horizontal, square area", true, 1920, 1080, 0, 45, 0, 0, 0.6f, 0.6f, false, 960},
        {"horizontal, wide area", true, 1920, 1080, 0, 45, 0, 0, 1.0f, 0.5f, false, 960},
        {"vertical, square area", true, 1920, 1080, 1, 45, 0, 0, 0.6f, 0.6f, false, 540},
        {"vanishing point shifts the lens", true, 1920, 1080, 0, 30, 192, -108, 0.6f, 0.6f, false, 960},
    };
    Ostrel::Projects::CompositePtr first;
    MainWindowRun run(DriverMode::Xvfb);
    run.Run([&](MainWindow& main) {
        Project& project = *main.GetProject();
        first = project.GetCurrentComposite();
        run.script.Do([&] {
            // Nothing above the work area but what the layout puts there.
            main.projectWindow->RemoveFromParent();
        });
        for (const Case& c : cases) {
            run.script.Do([&] {
                main.workArea->SetSizeSpec(0, {Unit::kAbsolute, c.areaWidth});
                main.workArea->SetSizeSpec(1, {Unit::kAbsolute, c.areaHeight});
                project.SetCurrentComposite(c.composite ? first : nullptr, nullptr);
                if (auto* composite = Ostrel::Projects::Composite::Cast(first.Get())) {
                    Ostrel::Projects::CompositeProperty record = composite->GetProperty();
                    record.projectionParam.screenSize = {c.screenWidth, c.screenHeight};
                    record.projectionParam.measureScreenSize = c.measure;
                    record.projectionParam.fov = c.fov;
                    record.projectionParam.banishingPoint = {c.vanishX, c.vanishY};
                    composite->SetProperty(record, nullptr);
                }
            });
            run.script.Frames(2);
            run.script.Do([&] {
                SCOPED_TRACE(c.name);
                const Zorbel::Display::Settings& s = Zorbel::Display::GetSettings();
                if (c.defaults) {
                    // The degenerate size arrived.
                    if (c.areaWidth == 0.0f) {
                        EXPECT_NEAR(main.workArea->GetSize(0), 0.0f, 1e-6f);
                    }
                    if (c.areaHeight == 0.0f) {
                        EXPECT_NEAR(main.workArea->GetSize(1), 0.0f, 1e-6f);
                    }
                    ExpectDefaults(s);
                    return;
                }
                const auto* composite = Ostrel::Projects::Composite::Cast(first.Get());
                const auto camera = composite->GetProperty().projectionParam;
                EXPECT_EQ(s.views[0].fit, c.measure);
                EXPECT_EQ(s.views[0].halfExtent, c.halfExtent);
                // Shift with the mouse moves the camera by shares of the same half screen.
                EXPECT_EQ(Zorbel::Camera::GetState().navigationScale, static_cast<float>(c.halfExtent));
                EXPECT_EQ(s.fieldOfView, c.fov);
                EXPECT_EQ(s.uiPlaneDistance, camera.distance);
                EXPECT_EQ(s.nearPlane, camera.znear);
                EXPECT_EQ(s.farPlane, camera.zfar);
                EXPECT_DOUBLE_EQ(s.views[0].offsetX, -c.vanishX / c.screenWidth);
                EXPECT_DOUBLE_EQ(s.views[0].offsetY, c.vanishY / c.screenHeight);
                EXPECT_EQ(s.views[0].scaleX, 1.0);
                EXPECT_EQ(s.views[0].scaleY, 1.0);
                // Along the measured axis the screen fills the work area. Where the screen is
                // relatively longer across that axis than the area, the viewport takes the screen's
                // shape, full along the other axis; else it is the whole area. Either way centred
                // (a pixel of truncation each way).
                const PixelRect area = WorkAreaPixels(main);
                const Zorbel::Display::ViewRect& r = s.rects[0];
                const double screenRatio = double(c.screenHeight) / c.screenWidth;
                const double areaRatio = area.height / area.width;
                double width = area.width, height = area.height;
                if (c.measure == 0 && screenRatio > areaRatio)
                    width = area.height / screenRatio;
                if (c.measure == 1 && screenRatio < areaRatio)
                    height = area.width * screenRatio;
                EXPECT_NEAR(r.width, width, 1.5);
                EXPECT_NEAR(r.height, height, 1.5);
                EXPECT_NEAR(r.x + r.width / 2.0, area.x + area.width / 2, 1.5);
                EXPECT_NEAR(r.y + r.height / 2.0, area.y + area.height / 2, 1.5);
            });
        }
    });
}

TEST(MainWindowDisplay, StatusBarAndControlHelpFollowTheWorkArea)
{
    MainWindowRun run(DriverMode::Xvfb);
    run.Run([&](MainWindow& main) {
        for (const float width : {0.9f, 0.5f}) {
            run.script.Do([&main, width] {
                main.workArea->SetSizeSpec(0, {Unit::kAbsolute, width});
                main.workArea->SetSizeSpec(1, {Unit::kAbsolute, width * 0.8f});
            });
            run.script.Frames(1);
            run.script.Do([&main, width] {
                SCOPED_TRACE(width);
                Zorbel::Windows::IWindow& area = *main.workArea;
                ASSERT_NEAR(area.GetSize(0), width, 1e-5);
                const float left = area.GetPosition(0), bottom = area.GetPosition(1);
                const float right = left + area.GetSize(0), top = bottom + area.GetSize(1);
                Zorbel::Windows::IWindow& bar = *main.statusbarWindow;
                EXPECT_NEAR(bar.GetPosition(0), left, 1e-5);
                EXPECT_NEAR(bar.GetPosition(1) + bar.GetSize(1), top, 1e-5);
                EXPECT_NEAR(bar.GetSize(0), area.GetSize(0), 1e-5);
                Zorbel::Windows::IWindow& help = *main.controlHelpWindow;
                EXPECT_NEAR(help.GetPosition(0) + help.GetSize(0), right, 1e-5);
                EXPECT_NEAR(help.GetPosition(1), bottom, 1e-5);
                EXPECT_NEAR(help.GetSize(1), area.GetSize(1), 1e-5);
            });
        }
    });
}

TEST(MainWindowDisplay, MouseDragsMoveTheCameraOnlyOverTheWorkArea)
{
    std::array<float, 3> before{};
    MainWindowRun run(DriverMode::Xvfb);
    run.Run([&](MainWindow& main) {
        run.script.Do([&] {
            main.controlHelpWindow->RemoveFromParent();
            main.projectWindow->RemoveFromParent();
        });
        for (Zorbel::Windows::IWindow* target :
             {static_cast<Zorbel::Windows::IWindow*>(main.explorerWindow.Get()),
              static_cast<Zorbel::Windows::IWindow*>(main.timelineWindow.Get()),
              static_cast<Zorbel::Windows::IWindow*>(main.workArea.Get())}) {
            const bool overWorkArea = target == main.workArea.Get();
            run.script.PointInto(target).Frames(1);
            run.script.Do([&, target] {
                bool inside = false;
                for (Zorbel::Windows::IWindow* w = main.hover; w && !inside; w = w->GetParent())
                    inside = w == target;
                EXPECT_TRUE(inside) << "the pointer arrived";
                const float* p = Zorbel::Camera::GetState().position;
                before = {p[0], p[1], p[2]};
            });
            // Shift and mouse moves: the drag that moves the camera.
            run.script.KeyDown(K::kLeftShift);
            for (int i = 0; i < 3; ++i)
                run.script.Send([](InputInjector& in) { in.Move(4, 0); });
            run.script.KeyUp(K::kLeftShift).Frames(1);
            run.script.Do([&, overWorkArea] {
                const float* p = Zorbel::Camera::GetState().position;
                const bool moved = p[0] != before[0] || p[1] != before[1] || p[2] != before[2];
                EXPECT_EQ(moved, overWorkArea);
            });
        }
    });
}

TEST(MainWindowDisplay, FilesDroppedThroughTheXServerAreOneUndoStep)
{
    TempFolder folder;
    std::vector<std::string> paths;
    for (const char* name : {"one.png", "two.png", "three.png"}) {
        paths.push_back(folder.File(name));
        ASSERT_TRUE(WriteSmallPng(paths.back()));
    }
    std::future<std::string> dropped;
    MainWindowRun run(DriverMode::Xvfb);
    run.script.AcceptDroppedFiles();
    run.Run([&](MainWindow& main) {
        Project& project = *main.GetProject();
        run.script.Frames(2);
        run.script.Do([&] {
            Platform::AppWindow* window = Zorbel::Application::GetWindow();
            ASSERT_NE(window, nullptr);
            dropped = std::async(std::launch::async, XdndSource::Drop, window->X11WindowId(), paths,
                                 std::chrono::milliseconds(10000));
        });
        // The exchange needs the program's loop to answer: frames pass while the source waits.
        for (int i = 0; i < 40; ++i) {
            run.script.Frames(1);
            run.script.Do([&] {
                if (dropped.valid() && dropped.wait_for(std::chrono::milliseconds(25)) == std::future_status::ready)
                    return;
            });
        }
        run.script.Do([&] {
            ASSERT_TRUE(dropped.valid());
            ASSERT_EQ(dropped.wait_for(std::chrono::seconds(10)), std::future_status::ready);
            EXPECT_EQ(dropped.get(), "");
        });
        run.script.Frames(2);
        run.script.Do([&] {
            EXPECT_EQ(ReadContent(project).footageImages, paths);
            EXPECT_EQ(project.GetCurrentComposite()->GetLayers().GetCount(), 3u);
        });
        run.script.Chord({K::kLeftControl}, 'Z').Frames(1);
        run.script.Do([&] { EXPECT_EQ(project.GetFootages().GetCount(), 0u); });
        run.script.Chord({K::kLeftControl}, 'Y').Frames(1);
        run.script.Do([&] { EXPECT_EQ(project.GetFootages().GetCount(), 3u); });
    });
}

} // namespace
