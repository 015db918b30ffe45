// A project file can hold any camera numbers: the project settings page shows what a loaded file
// holds, degenerate sizes and angles included, without failing (screen sides beyond the fields'
// range show the range's end).
// sanitize: address
#include "support/MainWindowTesting.h"

#include "framework/widgets/EditField.h"
#include "support/InterfaceFont.h"
#include "windows/explorer/ProjectBasicPage.h"
#include "windows/shell/ProjectWindow.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

using namespace TestSupport;
using Ostrel::Projects::Project;
using Ostrel::Projects::ProjectProperty;
using BasicPage = Ostrel::Windows::ProjectWindow::BasicPage;
using Zorbel::Windows::Controls::Edit;

std::string TextOf(Edit* edit)
{
    Qel::String<char16_t> s;
    edit->GetField()->GetText(s);
    std::string out;
    for (uint32_t i = 0; i < s.Length(); ++i)
        out += static_cast<char>(s[i]);
    return out;
}

struct StoredCamera {
    const char* what;
    uint32_t w, h;
    double fov, distance, pointX, pointY;
    // What the screen size, FOV and distance fields show.
    const char* shown[4];
};

const StoredCamera kCameras[] = {
    {"zero sizes and angle", 0, 0, 0.0, 0.0, 0.0, 0.0, {"0", "0", "0.0", "0.0"}},
    {"sides beyond the range, a half turn", 4000000000u, 16385, 180.0, -1.0, 0.0, 0.0,
     {"2147483647", "16385", "180.0", "-1.0"}},
    {"a negative angle and a huge point", 1920, 1080, -30.0, 5.0, 1e300, -1e300, {"1920", "1080", "-30.0", "5.0"}},
};

TEST(ProjectPageFile, DegenerateStoredCamerasShowWithoutFailing)
{
    MainThreadServices services;
    // The fields hold their text as laid-out glyphs.
    InterfaceFont font;
    for (const StoredCamera& c : kCameras) {
        TempFolder folder;
        const std::string path = folder.File("camera.ostprj");
        {
            const Qel::IntrusivePtr<Project> source = Qel::MakeCounted<Project>();
            ProjectProperty record = source->GetProperty();
            ProjectProperty::ProjectionParam& p = record.projectionParam;
            p.screenSize = {c.w, c.h};
            p.fov = c.fov;
            p.distance = c.distance;
            p.banishingPoint = {c.pointX, c.pointY};
            p.isEnableFov = p.isEnableDistance = p.isEnableBanishingPoint = true;
            source->StorePropertyUnrecorded(record);
            ASSERT_TRUE(source->SaveFile(View(Utf16(path)))) << c.what;
        }
        const Qel::IntrusivePtr<Project> project = Qel::MakeCounted<Project>();
        ASSERT_TRUE(project->LoadFile(View(Utf16(path)))) << c.what;
        EXPECT_EQ(project->GetProperty().projectionParam.screenSize.x, c.w) << c.what << ": stored as written";

        const Qel::IntrusivePtr<Ostrel::Windows::ProjectWindow, Qel::Threading::UnsafePolicy> window =
            Qel::MakeCounted<Ostrel::Windows::ProjectWindow>(project);
        ASSERT_TRUE(window && window->GetBasicPage()) << c.what;
        BasicPage& page = *window->GetBasicPage();
        EXPECT_EQ(TextOf(page.screenSize->edits[0].Get()), c.shown[0]) << c.what;
        EXPECT_EQ(TextOf(page.screenSize->edits[1].Get()), c.shown[1]) << c.what;
        EXPECT_EQ(TextOf(page.fov->fields[0].Get()), c.shown[2]) << c.what;
        EXPECT_EQ(TextOf(page.distance->fields[0].Get()), c.shown[3]) << c.what;
        // The page reads again on a change from elsewhere (a load or an undo).
        project->SetProperty(project->GetProperty(), nullptr);
        EXPECT_TRUE(ServeMainQueueUntil([&] { return project->GetCommandHistory().GetUndoCount() == 1; }));
        EXPECT_EQ(TextOf(page.fov->fields[0].Get()), c.shown[2]) << c.what;
    }
}

} // namespace
