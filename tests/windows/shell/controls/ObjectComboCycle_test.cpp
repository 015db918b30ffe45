// sanitize: address
// A composite chooser over composites that show each other in a cycle (stored unchecked, as
// undo and redo store a binding): the list is built in bounded time, offers none of the cycle
// to the cycle's own layers, and offers the cycle to a layer outside it.
#include "projects/model/Composite.h"
#include "projects/model/CompositeLayer.h"
#include "projects/model/Project.h"
#include "framework/widgets/Edit.h"
#include "support/ModelTesting.h"
#include "support/Utf16Text.h"
#include "windows/shell/controls/ObjectCombo.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using Ostrel::Projects::Composite;
using Ostrel::Projects::CompositeLayer;
using Ostrel::Projects::Project;
using Ostrel::Windows::Controls::CompositeCombo;
using Zorbel::Windows::IWindow;
using Zorbel::Windows::WindowCast;
using Zorbel::Windows::Controls::TreeElement;

constexpr uint32_t kEnd = 0xFFFFFFFFu;

std::string Listed(IWindow* container)
{
    std::string out;
    for (uint32_t i = 0; container && i < container->ChildCount(); ++i) {
        auto* element = WindowCast<TreeElement>(container->ChildAt(i));
        const Zorbel::Windows::WindowPtr label = element ? element->GetLabelWindow() : Zorbel::Windows::WindowPtr();
        auto* text = WindowCast<Zorbel::Windows::Controls::Text>(label.Get());
        out += (out.empty() ? "" : " ") + (text ? TestSupport::Utf8(text->GetText().View()) : std::string("?"));
    }
    return out;
}

TEST(ObjectComboCycle, CycleIsListedInBoundedTimeAndNeverOfferedToItself)
{
    TestSupport::MainThreadServices services;
    ASSERT_TRUE(services.Started());
    const Qel::IntrusivePtr<Project> project = Qel::MakeCounted<Project>();
    project->GetCurrentComposite()->ApplyName(u"Scene");
    Qel::IntrusivePtr<Composite> composites[4];
    Qel::IntrusivePtr<CompositeLayer> layers[4];
    const char* names[4] = {"A", "B", "C", "D"};
    for (int i = 0; i < 4; ++i) {
        composites[i] = Qel::MakeCounted<Composite>(project.Get());
        composites[i]->ApplyName(TestSupport::View(TestSupport::Utf16(names[i])));
        ASSERT_TRUE(project->GetComposites().Insert(composites[i], kEnd, nullptr));
        layers[i] = Qel::MakeCounted<CompositeLayer>(composites[i].Get());
        ASSERT_TRUE(composites[i]->GetLayers().Insert(layers[i], kEnd, nullptr));
    }
    // A shows B, B shows C, C shows A: what no checked binding could make.
    for (int i = 0; i < 3; ++i)
        layers[i]->ApplyBindComposite(composites[(i + 1) % 3]);
    ASSERT_EQ(layers[2]->GetBindComposite(), Ostrel::Projects::CompositePtr(composites[0]));

    const auto start = std::chrono::steady_clock::now();
    const char* expected[4] = {"Scene D", "Scene D", "Scene D", "Scene A B C"};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(names[i]);
        const Qel::IntrusivePtr<CompositeCombo, Qel::Threading::UnsafePolicy> combo =
            Qel::MakeCounted<CompositeCombo>(nullptr);
        ASSERT_TRUE(combo);
        combo->SetLayer(layers[i]);
        ASSERT_TRUE(combo->IsListStale());
        combo->RebuildList();
        EXPECT_FALSE(combo->IsListStale());
        EXPECT_EQ(Listed(combo->GetPopup()->GetContent()), expected[i]);
        EXPECT_EQ(combo->CanBind(composites[i].Get()), false) << "never its own composite";
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // The composites of a cycle hold each other through their layers: cut it, so that they go
    // with the project.
    layers[2]->ApplyBindComposite(Ostrel::Projects::CompositePtr());
}

} // namespace
