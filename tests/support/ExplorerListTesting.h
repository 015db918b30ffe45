#pragma once
// Builders for tests of the explorer's footage and composite lists: a headless scripted run with
// the glyph cache on the test font, a project with footages of every kind, the list (or the
// whole explorer) under the test root in a holder of known size, the rows' shape read back as
// text, and the user's ways to open a row's popup and choose an item.
//
// The lists' headers come first: they bring the edit fields before the label class.
#include "windows/explorer/CompositeList.h"
#include "windows/explorer/FootageList.h"

#include "base/Clipboard.h"
#include "framework/widgets/List.h"
#include "framework/widgets/TabControl.h"
#include "framework/widgets/Text.h"
#include "projects/model/Composite.h"
#include "projects/model/FootageKinds.h"
#include "projects/model/Project.h"
#include "support/GlyphCacheTesting.h"
#include "support/ModelTesting.h"
#include "support/TestFonts.h"
#include "support/Utf16Text.h"
#include "support/WidgetDrawing.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "support/InputScript.h"

namespace TestSupport {

using FootageList = Ostrel::Windows::ExplorerWindow::FootageList;
using CompositeList = Ostrel::Windows::ExplorerWindow::CompositeList;
using LayerRow = FootageList::_2DFootageLayerTreeItem;

// The text a row shows ("?" without a label).
inline std::string RowLabel(Zorbel::Windows::IWindow* row)
{
    auto* element = Zorbel::Windows::WindowCast<Zorbel::Windows::Controls::TreeElement>(row);
    const Zorbel::Windows::WindowPtr label = element ? element->GetLabelWindow() : Zorbel::Windows::WindowPtr();
    auto* text = Zorbel::Windows::WindowCast<Zorbel::Windows::Controls::Text>(label.Get());
    return text ? Utf8(text->GetText().View()) : "?";
}

// The rows under container as "a b[c d] e": a folder row's content in brackets when it has any;
// a layer row is followed by "+" when its box is ticked and "-" when not.
inline std::string Shape(Zorbel::Windows::IWindow* container)
{
    std::string out;
    for (uint32_t i = 0; container && i < container->ChildCount(); ++i) {
        Zorbel::Windows::IWindow* child = container->ChildAt(i);
        if (!Zorbel::Windows::WindowCast<Zorbel::Windows::Controls::TreeElement>(child))
            continue;
        out += (out.empty() ? "" : " ") + RowLabel(child);
        if (auto* layer = Zorbel::Windows::WindowCast<LayerRow>(child))
            out += layer->GetCheck() && layer->GetCheck()->IsChecked() ? "+" : "-";
        if (auto* folder = Zorbel::Windows::WindowCast<Zorbel::Windows::Controls::TreeFolder>(child)) {
            const std::string inner = Shape(folder->GetContent());
            if (!inner.empty())
                out += "[" + inner + "]";
        }
    }
    return out;
}

inline std::string Shape(Zorbel::Windows::Controls::Tree* tree) { return Shape(tree->GetContent()); }

// The model's footage array as "name(parent) ...", a 2D footage followed by its layer count.
inline std::string FootageArray(Ostrel::Projects::Project& project)
{
    std::string out;
    for (const Ostrel::Projects::FootagePtr& f : project.GetFootages().Snapshot()) {
        out += (out.empty() ? "" : " ") + Utf8(f->GetDisplayName().View());
        if (Ostrel::Projects::IFootage* parent = f->GetParent())
            out += "<" + Utf8(parent->GetDisplayName().View());
        if (auto* f2 = Ostrel::Projects::_2DFootage::CastFrom(f.Get()))
            out += "#" + std::to_string(f2->GetLayers().GetCount());
    }
    return out;
}

// The windows on an explorer tab's page: the list, and the property panel while it shows.
inline uint32_t PageChildren(Ostrel::Windows::ExplorerWindow& explorer, uint32_t tab)
{
    Zorbel::Windows::IWindow* page = explorer.tabControl ? explorer.tabControl->GetPage(tab) : nullptr;
    return page ? page->GetClientWindow()->ChildCount() : 0u;
}

// The item numbers a popup offers, in order, separators left out.
inline std::vector<uint32_t> PopupItems(Zorbel::Windows::Controls::List* popup)
{
    std::vector<uint32_t> out;
    for (uint32_t i = 0; popup && i < popup->GetRowCount(); ++i) {
        Zorbel::Windows::Controls::ListRow* row = popup->RowAt(i);
        Zorbel::Windows::Controls::ListCell* cell = row ? row->GetCell(0) : nullptr;
        if (cell && cell->bindKey.key != 0)
            out.push_back(cell->bindKey.key);
    }
    return out;
}

// The popup row with item number n, or null.
inline Zorbel::Windows::Controls::ListRow* PopupRow(Zorbel::Windows::Controls::List* popup, uint32_t n)
{
    for (uint32_t i = 0; popup && i < popup->GetRowCount(); ++i) {
        Zorbel::Windows::Controls::ListRow* row = popup->RowAt(i);
        Zorbel::Windows::Controls::ListCell* cell = row ? row->GetCell(0) : nullptr;
        if (cell && cell->bindKey.key == n)
            return row;
    }
    return nullptr;
}

// Where a click on a row lands: its label, which passes the press to the row.
inline Zorbel::Windows::IWindow* ClickTarget(Zorbel::Windows::Controls::TreeElement* row)
{
    return row ? row->GetLabelWindow().Get() : nullptr;
}

// A named footage of the given kind appended to the project under parent (a 2D footage with its
// first layer and a bound layer in the current composite), as the user's edits would record it.
template <typename Kind>
inline Qel::IntrusivePtr<Ostrel::Projects::IFootage> AddFootage(Ostrel::Projects::Project& project, const char* name,
                                                                Ostrel::Projects::IFootage* parent = nullptr)
{
    using namespace Ostrel::Projects;
    Qel::IntrusivePtr<IFootage> footage;
    if constexpr (std::is_same_v<Kind, _2DFootage>) {
        footage = project.AddFootageToActiveComposite(parent, nullptr, nullptr);
    } else if constexpr (std::is_same_v<Kind, FootageSet>) {
        footage = project.AddFootageSet(parent, nullptr);
    } else {
        const auto made = Qel::MakeCounted<Kind>(&project, parent);
        footage = project.GetFootages().Insert(FootagePtr(made), project.FindFootageInsertIndex(parent, nullptr), nullptr);
    }
    if (footage && name)
        footage->SetName(View(Utf16(name)));
    return footage;
}

// Remembers the thread and the sender of each notice of one event list.
struct SenderLog {
    std::vector<std::thread::id> threads;
    std::vector<const void*> senders;
    void Note(const void* sender)
    {
        threads.push_back(std::this_thread::get_id());
        senders.push_back(sender);
    }
    bool AllOn(std::thread::id thread) const
    {
        for (std::thread::id t : threads)
            if (t != thread)
                return false;
        return true;
    }
};

// A headless run over a project whose list stands in a holder at the left of the test root.
struct ExplorerListTest : testing::Test {
    template <typename T>
    using Ptr = Qel::IntrusivePtr<T, Qel::Threading::UnsafePolicy>;
    using Project = Ostrel::Projects::Project;

    static constexpr float kHolderWidth = 0.8f;
    static constexpr float kHolderHeight = 1.6f;

    InputScript script{DriverMode::Headless};
    TestFontConfig fonts{{GothicFontFile()}};
    Qel::IntrusivePtr<Project> project = Qel::MakeCounted<Project>();
    Zorbel::Windows::Controls::Div* holder = nullptr;
    const std::thread::id mainThread = std::this_thread::get_id();

    void SetUp() override
    {
        ASSERT_FALSE(GothicFontFile().empty()) << "the setup script installs a Japanese font";
        Zorbel::GlyphCache::Global().Configure(TableSettings(fonts));
        Zorbel::ClearClipboardData();
    }
    void TearDown() override
    {
        Zorbel::ClearClipboardData();
        Zorbel::GlyphCache::Global().Stop();
        Zorbel::GlyphCache::Global().Configure(Zorbel::GlyphCacheSettings{});
    }

    Ostrel::Projects::CommandHistory& History() { return project->GetCommandHistory(); }

    // The holder at the left of root, into which a test puts its list; call inside Run.
    Zorbel::Windows::Controls::Div* MakeHolder(Zorbel::Windows::RootWindow& root)
    {
        holder = PlaceAt(&root, Qel::MakeCounted<Zorbel::Windows::Controls::Div>(0u), -0.95f, 0.8f - kHolderHeight,
                         kHolderWidth, kHolderHeight);
        return holder;
    }
    template <typename List>
    Ptr<List> MakeList(Zorbel::Windows::RootWindow& root)
    {
        Ptr<List> list = Qel::MakeCounted<List>(project);
        MakeHolder(root)->InsertChild(0xFFFFFFFFu, list);
        return list;
    }

    // The user right-clicks the row that row gives when the step runs (a rename replaces a row's
    // label) and, once the popup shows, clicks the item numbered n.
    void ChooseFromPopup(const std::function<Zorbel::Windows::Controls::TreeElement*()>& row, uint32_t n,
                         const std::function<Zorbel::Windows::Controls::List*()>& popup)
    {
        script.PointAt([row]() -> Zorbel::Windows::IWindow* { return ClickTarget(row()); }).Click(1).Frames(2);
        ChooseItem(n, popup);
    }
    // The user clicks the item numbered n of the popup that is open when the step runs.
    void ChooseItem(uint32_t n, const std::function<Zorbel::Windows::Controls::List*()>& popup)
    {
        script.PointAt([n, popup]() -> Zorbel::Windows::IWindow* { return PopupRow(popup(), n); }).Click().Frames(2);
    }
};

} // namespace TestSupport
