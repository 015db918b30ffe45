#pragma once
// The pointer tool driven by scripted frames, as the main window's update drives it: a project
// with one footage whose picture (every vertex in the mask) lies as a flat surface one unit per
// vertex at z = -100 (vertex (x, y) at (x, -y, -100)), the work area hovered, and the pick ray
// and the frame's input and clock in the test's hands.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <thread>

#include <gtest/gtest.h>

#include "framework/app/FrameSeams.h"
#include "framework/app/FrameTimer.h"
#include "platform/Clock.h"
#include "projects/depth/CollisionMap.h"
#include "projects/depth/PointerTool.h"
#include "projects/depth/PositionMap.h"
#include "projects/footage2d/DrawImage.h"
#include "projects/model/Composite.h"
#include "projects/model/MainWindow.h"
#include "projects/model/Project.h"
#include "support/ModelTesting.h"
#include "support/ThreadTesting.h"

namespace TestSupport {

// The main window's work area as the tool sees it.
struct WorkAreaDouble final : Ostrel::Projects::IMainWindow {
    bool hovered = true;
    bool IsWorkAreaHovered() const override { return hovered; }
};

// The frame's own input and clock; the pick ray scripted.
struct ScriptedRay final : Ostrel::Projects::_2DFootageToolbox::PointerTool::FrameInput {
    Qel::Vector3<double> origin{0, 0, 0};
    Qel::Vector3<double> point{0, 0, -1};
    void GetPickRay(Qel::Vector3<double>& o, Qel::Vector3<double>& p) override
    {
        o = origin;
        p = point;
    }
};

// Holds a position map's grid lock on a thread of its own, as a pass does while it rewrites the
// grid, until it goes.
class GridRewrite {
public:
    explicit GridRewrite(Ostrel::Projects::_2DFootage::PositionMap& map)
        : thread_([this, &map] {
              std::unique_lock grid(map.GetGridLock());
              held_ = true;
              TestSupport::Eventually([this] { return done_.load(); });
          })
    {
        EXPECT_TRUE(TestSupport::Eventually([this] { return held_.load(); }));
    }
    ~GridRewrite()
    {
        done_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> held_{false};
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// Base is the test's own base fixture (testing::Test, or one that brings a GL context). The
// derived fixture's SetUp calls StartScene after Base::SetUp and its TearDown calls StopScene.
template <class Base = testing::Test>
class PointerToolFixture : public Base {
protected:
    using PointerTool = Ostrel::Projects::_2DFootageToolbox::PointerTool;

    // A picture of size x size pixels; the surface has one more vertex each way. With
    // manualClock the platform clock is clock_, which only Frame moves.
    void StartScene(int32_t size, bool manualClock = true)
    {
        using namespace Ostrel::Projects;
        ASSERT_TRUE(services_.Started());
        if (manualClock) {
            Platform::SetClock(&clock_);
            clockSet_ = true;
        }
        footage_ = project_->AddFootageToActiveComposite(nullptr, nullptr, nullptr);
        ASSERT_TRUE(footage_);
        const CompositePtr composite = project_->GetCurrentComposite();
        composite->SetCurrentLayer(composite->GetLayers().At(0));
        layer_ = footage_->GetCurrentLayer();
        ASSERT_TRUE(layer_);
        project_->SetMainWindow(&window_);
        tools_ = project_->GetToolbox()->Get2DFootageToolbox();
        tool_ = tools_->GetPointerTool();
        tool_->SetFrameInput(&ray_);
        input() = Zorbel::InputSample();

        Qel::IntrusivePtr<_2DFootage::DrawImage> draw = footage_->GetDrawImage();
        draw->contentRect = {0, 0, uint32_t(size), uint32_t(size)};
        const auto vertices = Ostrel::Projects::Detail::VertexRegion::FromPixelRect(draw->contentRect);
        draw->vertexMask.Resize(vertices);
        for (int32_t y = 0; y < vertices.h; ++y)
            for (int32_t x = 0; x < vertices.w; ++x)
                draw->vertexMask.Set(y, x);
        auto& positions = layer_->GetPositionMap()->positions;
        ASSERT_TRUE(positions.Reset(vertices));
        for (int32_t y = 0; y < vertices.h; ++y)
            for (int32_t x = 0; x < vertices.w; ++x)
                positions.Row(y)[x] = {double(x), double(-y), -100.0};
        auto collision = layer_->GetCollisionMap();
        collision->isDirty = true;
        collision->Build();
    }
    void StopScene()
    {
        if (tool_)
            tool_->SetFrameInput(nullptr);
        input() = Zorbel::InputSample();
        project_->SetMainWindow(nullptr);
        if (clockSet_)
            Platform::SetClock(nullptr);
        clockSet_ = false;
    }

    Zorbel::InputSample& input() { return Zorbel::GetFrameState().input; }
    Ostrel::Projects::CommandHistory& history() { return project_->GetCommandHistory(); }

    // A ray straight into the picture just inside the cell whose top-left vertex is (x, y), so
    // the surface reports that vertex.
    void Aim(int32_t x, int32_t y)
    {
        ray_.origin = {x + 0.25, -(y + 0.25), 0.0};
        ray_.point = {x + 0.25, -(y + 0.25), -1.0};
    }
    // One due frame: the buttons now, the clock moved on by ms.
    void Frame(uint32_t buttons, uint32_t ms = 16)
    {
        input().previousButtons = input().buttons;
        input().buttons = buttons;
        clock_.Advance(ms);
        Zorbel::FrameTimer::Start(); // the frame clock := the clock
        tool_->Update();
    }

    MainThreadServices services_;
    Platform::ManualClock clock_{5000};
    Qel::IntrusivePtr<Ostrel::Projects::Project> project_ = Qel::MakeCounted<Ostrel::Projects::Project>();
    Qel::IntrusivePtr<Ostrel::Projects::_2DFootage> footage_;
    Ostrel::Projects::_2DFootage::LayerPtr layer_;
    Qel::IntrusivePtr<Ostrel::Projects::_2DFootageToolbox> tools_;
    Qel::IntrusivePtr<PointerTool> tool_;
    WorkAreaDouble window_;
    ScriptedRay ray_;

private:
    bool clockSet_ = false;
};

} // namespace TestSupport
