#pragma once
// Builders for the timeline's tests: a project whose current composite holds named 2D layers
// (nested and keyed as a test asks), its timeline window attached to the test root at a fixed
// place, the rows of the layer list and the frame list, points of grid cells, the glyph cache
// that the rows' labels need, and a log of current-frame notices.
// Edit.h before any header that declares the Text control.
#include "framework/widgets/Edit.h"
#include "base/Clipboard.h"
#include "framework/app/FrameSeams.h"
#include "framework/widgets/RootWindow.h"
#include "framework/widgets/Text.h"
#include "projects/model/Composite.h"
#include "projects/model/Project.h"
#include "projects/model/_2DLayer.h"
#include "support/GlyphCacheTesting.h"
#include "support/Utf16Text.h"
#include "windows/shell/TimelineWindow.h"
#include "windows/timeline/FrameList.h"
#include "windows/timeline/LayerList.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace TestSupport {

class TimelineRig {
public:
    using Project = Ostrel::Projects::Project;
    using ILayer = Ostrel::Projects::ILayer;
    using LayerPtr = Ostrel::Projects::LayerPtr;
    using CompositePtr = Ostrel::Projects::CompositePtr;
    using TimelineWindow = Ostrel::Windows::TimelineWindow;
    using WindowPtr = Zorbel::Windows::WindowPtr;

    static constexpr uint32_t kAppend = 0xFFFFFFFFu;
    // Where the timeline sits in the test root, in interface units.
    static constexpr float kLeft = -1.0f, kBottom = -0.9f, kWidth = 2.0f, kHeight = 1.5f;

    // A project with its one composite current (named "Scene") and no timeline yet.
    void MakeProject()
    {
        project = Qel::MakeCounted<Project>();
        composite = project->GetCurrentComposite();
        composite->ApplyName(u"Scene");
    }

    // A 2D layer named name appended below parent (at the top level without one), recording
    // nothing.
    LayerPtr AddLayer(const std::string& name, ILayer* parent = nullptr)
    {
        const LayerPtr layer = composite->AddNew2DLayer(parent, nullptr, nullptr);
        if (layer)
            layer->ApplyName(View(Utf16(name)));
        return layer;
    }

    // The timeline for the project, attached to root at the rig's place, laid out once. The
    // camera's mouse navigation goes off: dragging and Shift or Ctrl with the mouse would move
    // the camera, and with it the points the script aims at.
    void Attach(Zorbel::Windows::RootWindow& root)
    {
        Zorbel::GetFrameState().cameraNavigation = false;
        timeline = Qel::MakeCounted<TimelineWindow>(project);
        timeline->SetPositionSpec(0, {Zorbel::Windows::Unit::kAt, kLeft});
        timeline->SetPositionSpec(1, {Zorbel::Windows::Unit::kAt, kBottom});
        timeline->SetSizeSpec(0, {Zorbel::Windows::Unit::kAbsolute, kWidth});
        timeline->SetSizeSpec(1, {Zorbel::Windows::Unit::kAbsolute, kHeight});
        root.InsertChild(kAppend, WindowPtr(timeline.Get()));
        root.Layout();
    }

    // The tests start with an empty history, as after loading.
    void ForgetHistory() { project->GetCommandHistory().Clear(); }
    uint32_t UndoSteps() { return project->GetCommandHistory().GetUndoCount(); }

    TimelineWindow::LayerList* Layers() const { return timeline ? timeline->GetLayerList() : nullptr; }
    TimelineWindow::FrameList* Frames() const { return timeline ? timeline->GetFrameList() : nullptr; }

    // The layer list's visible row n (expanded rows' children counted).
    Zorbel::Windows::Controls::TreeElement* LayerRow(uint32_t n) const
    {
        const auto& rows = Layers()->GetRows();
        return n < rows.Count() ? rows[n] : nullptr;
    }
    // The window a click on a layer row lands on: its label.
    Zorbel::Windows::IWindow* LayerTarget(uint32_t n) const
    {
        Zorbel::Windows::Controls::TreeElement* row = LayerRow(n);
        return row ? row->GetLabelWindow().Get() : nullptr;
    }

    // The centre of grid cell (frame, row) as the grid lies now.
    void CellPoint(uint32_t frame, uint32_t row, float& x, float& y) const
    {
        Zorbel::Windows::Controls::Div* viewport = Frames()->GetViewport();
        using FrameList = TimelineWindow::FrameList;
        x = viewport->GetPosition(0) + (float(frame) + 0.5f) * FrameList::kCellWidth - Frames()->GetHorizontalOffset();
        y = viewport->GetPosition(1) + viewport->GetSize(1) - (float(row) + 0.5f) * FrameList::kRowHeight +
            Frames()->GetScrollOffset();
    }

    // The names of the layers in array order, "parent/child" for nested ones.
    std::string LayerNames() const
    {
        std::string out;
        for (const LayerPtr& layer : composite->GetLayers().Snapshot()) {
            if (!out.empty())
                out += " ";
            if (ILayer* parent = layer->GetParent())
                out += NameOf(parent) + "/";
            out += NameOf(layer.Get());
        }
        return out;
    }

    // A layer's name, "_" for an unnamed one.
    static std::string NameOf(const ILayer* layer)
    {
        const std::string name = Utf8(layer->GetName().View());
        return name.empty() ? "_" : name;
    }
    // The labels of a tree's rows depth-first, nested rows in brackets after their parent;
    // collapsed rows' children included.
    static std::string RowLabels(Zorbel::Windows::IWindow* container)
    {
        std::string out;
        for (uint32_t i = 0; container && i < container->ChildCount(); ++i) {
            auto* folder = Zorbel::Windows::WindowCast<Zorbel::Windows::Controls::TreeFolder>(container->ChildAt(i));
            if (!folder)
                continue;
            if (!out.empty())
                out += " ";
            out += Label(folder);
            const std::string inner = RowLabels(folder->GetContent());
            if (!inner.empty())
                out += "[" + inner + "]";
        }
        return out;
    }
    // The layer names the frame list's rows are bound to, in the same form.
    static std::string RowLayers(Zorbel::Windows::IWindow* container)
    {
        std::string out;
        for (uint32_t i = 0; container && i < container->ChildCount(); ++i) {
            auto* row = Zorbel::Windows::WindowCast<TimelineWindow::FrameListRow>(container->ChildAt(i));
            if (!row)
                continue;
            if (!out.empty())
                out += " ";
            out += row->GetLayer() ? NameOf(row->GetLayer()) : "?";
            const std::string inner = RowLayers(row->GetContent());
            if (!inner.empty())
                out += "[" + inner + "]";
        }
        return out;
    }
    static std::string Label(Zorbel::Windows::Controls::TreeElement* row)
    {
        const WindowPtr label = row ? row->GetLabelWindow() : WindowPtr();
        auto* text = Zorbel::Windows::WindowCast<Zorbel::Windows::Controls::Text>(label.Get());
        return text ? Utf8(text->GetText().View()) : "-";
    }
    std::string LayerLabels() const { return RowLabels(Layers()->GetContent()); }
    std::string FrameRows() const { return RowLayers(Frames()->GetContent()); }

    Qel::IntrusivePtr<Project> project;
    CompositePtr composite;
    Qel::IntrusivePtr<TimelineWindow, Qel::Threading::UnsafePolicy> timeline;
};

// The glyph cache on the test font (labels measure their text) and an empty clipboard.
struct TimelineTest : testing::Test {
    TestFontConfig fonts{{GothicFontFile()}};
    void SetUp() override
    {
        Zorbel::GlyphCache::Global().Configure(TableSettings(fonts));
        Zorbel::ClearClipboardData();
    }
    void TearDown() override
    {
        Zorbel::ClearClipboardData();
        Zorbel::GlyphCache::Global().Stop();
        Zorbel::GlyphCache::Global().Configure(Zorbel::GlyphCacheSettings{});
    }
};

// Current-frame notices of a composite: the frame, the sender and the thread of each.
struct FrameNotices {
    struct Entry {
        int frame;
        const void* sender;
        std::thread::id thread;
    };
    std::vector<Entry> entries;
    void OnFrame(Ostrel::Projects::IComposite&, int frame, const void* sender)
    {
        entries.push_back({frame, sender, std::this_thread::get_id()});
    }
};

} // namespace TestSupport
