// The project settings page in the main window, typed into through the scripted input driver:
// what each edit shows and records (one table), the follow-or-lock rule, composites and 2D
// footages that lock a value keeping it while the others follow in the same step, one Ctrl+Z
// for all of it, the Projection group's collapsed state as a step of its own that survives a
// save and a load, refused screen sizes and fields of view, and the label column in both
// languages.
#include "support/MainWindowTesting.h"

#include "framework/widgets/EditField.h"
#include "framework/widgets/Mark.h"
#include "projects/model/Composite.h"
#include "base/Clipboard.h"
#include "support/InterfaceFont.h"
#include "support/MemoryClipboard.h"
#include "windows/explorer/ProjectBasicPage.h"
#include "windows/shell/ProjectWindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "support/InputScript.h"

namespace {

using namespace TestSupport;
using Ostrel::Projects::Composite;
using Ostrel::Projects::Project;
using Ostrel::Projects::ProjectProperty;
using Ostrel::Projects::_2DFootage;
using BasicPage = Ostrel::Windows::ProjectWindow::BasicPage;
using Zorbel::Windows::Controls::Edit;
using Zorbel::Windows::Controls::EditField;
namespace K = Zorbel::Keys;

constexpr uint8_t kEnter = 13;
constexpr uint8_t kKeyA = 'A';
constexpr uint8_t kKeyV = 'V';
constexpr uint8_t kKeyZ = 'Z';

// The desktop clipboard of the running test (installed by the fixture).
TestSupport::MemoryClipboard*& Clipboard()
{
    static TestSupport::MemoryClipboard* clipboard = nullptr;
    return clipboard;
}

enum Field { kWidth, kHeight, kFov, kDistance, kPointX, kPointY, kFieldCount };

Edit* FieldOf(BasicPage& page, Field f)
{
    switch (f) {
    case kWidth: return page.screenSize->edits[0].Get();
    case kHeight: return page.screenSize->edits[1].Get();
    case kFov: return page.fov->fields[0].Get();
    case kDistance: return page.distance->fields[0].Get();
    case kPointX: return page.banishingPoint->fields[0].Get();
    case kPointY: return page.banishingPoint->fields[1].Get();
    default: return nullptr;
    }
}

std::string TextOf(Edit* edit)
{
    Qel::String<char16_t> s;
    edit->GetField()->GetText(s);
    std::string out;
    for (uint32_t i = 0; i < s.Length(); ++i)
        out += static_cast<char>(s[i]);
    return out;
}

// What a field holds as a number.
double ValueOf(BasicPage& page, Field f)
{
    const EditField* field = FieldOf(page, f)->GetField();
    return f == kWidth || f == kHeight ? double(field->integerFilter.value) : field->floatFilter.value;
}

// The user's replacement of a field's text: the clipboard holding the new number, a click into
// the field, Ctrl+A, Ctrl+V and Enter. Pointer steps take the window as laid out when they run;
// the page is the main window's for the whole run.
void TypeInto(InputScript& script, BasicPage& page, Field f, const std::string& text)
{
    script.Do([text] {
        Zorbel::ClearClipboardData();
        Clipboard()->CopyFromOtherProgram(text);
        Zorbel::HandleClipboardMessage(Zorbel::ClipboardMessage::Changed);
    });
    script.PointAt(FieldOf(page, f)->GetContentDiv()).Click().Frames(1);
    script.Chord({K::kLeftControl}, kKeyA).Chord({K::kLeftControl}, kKeyV).Frames(1).Key(kEnter).Frames(2);
}

// Moves the keyboard focus out of the fields (onto the project window's title).
void LeaveFields(InputScript& script, MainWindow& main)
{
    script.PointAt(main.projectWindow->GetTitleBar()->GetTitle()).Click().Frames(2);
}

BasicPage& PageOf(MainWindow& main)
{
    BasicPage* page = main.projectWindow ? main.projectWindow->GetBasicPage() : nullptr;
    EXPECT_NE(page, nullptr);
    return *page;
}

struct Shown {
    double values[kFieldCount];
    // Which rows count as changed: FOV, distance, banishing point.
    bool changed[3];
};

struct Recorded {
    uint32_t w, h;
    double fov, distance, pointX, pointY;
    bool fovLocked, distanceLocked, pointLocked;
};

struct EditCase {
    const char* what;
    Field field;
    const char* typed;
    Shown shown;
    Recorded recorded;
};

const Shown kNewShown = {{1920, 1080, 45, 2318, 960, 540}, {false, false, false}};
const Recorded kNewRecorded = {1920, 1080, 45, 2318, 0, 0, false, false, false};

// Each typed edit, in order, on one project: what the page shows afterwards and what it recorded.
const EditCase kEdits[] = {
    {"FOV 60 locks it, the distance follows at once", kFov, "60",
     {{1920, 1080, 60, 1663, 960, 540}, {true, false, false}}, {1920, 1080, 60, 1663, 0, 0, true, false, false}},
    {"FOV 45 unlocks it", kFov, "45", kNewShown, kNewRecorded},
    {"width 1280", kWidth, "1280", {{1280, 1080, 45, 1545, 640, 540}, {false, false, false}},
     {1280, 1080, 45, 1545, 0, 0, false, false, false}},
    {"1280 x 720", kHeight, "720", {{1280, 720, 45, 1545, 640, 360}, {false, false, false}},
     {1280, 720, 45, 1545, 0, 0, false, false, false}},
    {"width 1920 again", kWidth, "1920", {{1920, 720, 45, 2318, 960, 360}, {false, false, false}},
     {1920, 720, 45, 2318, 0, 0, false, false, false}},
    {"height 1080 again", kHeight, "1080", kNewShown, kNewRecorded},
    {"a typed distance locks it", kDistance, "3000", {{1920, 1080, 45, 3000, 960, 540}, {false, true, false}},
     {1920, 1080, 45, 3000, 0, 0, false, true, false}},
    {"a FOV change leaves the locked distance", kFov, "60", {{1920, 1080, 60, 3000, 960, 540}, {true, true, false}},
     {1920, 1080, 60, 3000, 0, 0, true, true, false}},
    {"so does a screen change", kWidth, "1280", {{1280, 1080, 60, 3000, 640, 540}, {true, true, false}},
     {1280, 1080, 60, 3000, 0, 0, true, true, false}},
    {"width 1920 under the locks", kWidth, "1920", {{1920, 1080, 60, 3000, 960, 540}, {true, true, false}},
     {1920, 1080, 60, 3000, 0, 0, true, true, false}},
    {"the derived distance typed unlocks it", kDistance, "1663", {{1920, 1080, 60, 1663, 960, 540}, {true, false, false}},
     {1920, 1080, 60, 1663, 0, 0, true, false, false}},
    {"FOV 45 once more", kFov, "45", kNewShown, kNewRecorded},
    {"the centre typed stays unlocked", kPointX, "960", kNewShown, kNewRecorded},
    {"(1000, 540) is stored as (40, 0)", kPointX, "1000", {{1920, 1080, 45, 2318, 1000, 540}, {false, false, true}},
     {1920, 1080, 45, 2318, 40, 0, false, false, true}},
    // The locked point is an offset from the centre: it is shown where it now stands.
    {"a screen change moves a locked point with the centre", kWidth, "1280",
     {{1280, 1080, 45, 1545, 680, 540}, {false, false, true}}, {1280, 1080, 45, 1545, 40, 0, false, false, true}},
    {"an Enter on it then keeps its place", kPointY, "540", {{1280, 1080, 45, 1545, 680, 540}, {false, false, true}},
     {1280, 1080, 45, 1545, 40, 0, false, false, true}},
};

void ExpectShown(BasicPage& page, const Shown& shown, const std::string& what)
{
    for (int f = 0; f < kFieldCount; ++f)
        EXPECT_NEAR(ValueOf(page, Field(f)), shown.values[f], 1e-9) << what << ": field " << f;
    EXPECT_EQ(page.fov->IsAnyFieldChanged(), shown.changed[0]) << what;
    EXPECT_EQ(page.distance->IsAnyFieldChanged(), shown.changed[1]) << what;
    EXPECT_EQ(page.banishingPoint->IsAnyFieldChanged(), shown.changed[2]) << what;
    // The changed colour is the page's, on exactly the changed rows.
    const Ostrel::Windows::Controls::CustomEditN* rows[] = {page.fov.Get(), page.distance.Get(), page.banishingPoint.Get()};
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(rows[r]->fields[0]->GetField()->CurrentTextColour() == BasicPage::kChangedColour, shown.changed[r])
            << what << ": row " << r;
}

void ExpectRecorded(Project& project, const Recorded& r, const std::string& what)
{
    const ProjectProperty::ProjectionParam p = project.GetProperty().projectionParam;
    EXPECT_EQ(p.screenSize.x, r.w) << what;
    EXPECT_EQ(p.screenSize.y, r.h) << what;
    EXPECT_DOUBLE_EQ(p.fov, r.fov) << what;
    EXPECT_DOUBLE_EQ(p.distance, r.distance) << what;
    EXPECT_DOUBLE_EQ(p.banishingPoint.x, r.pointX) << what;
    EXPECT_DOUBLE_EQ(p.banishingPoint.y, r.pointY) << what;
    EXPECT_EQ(p.isEnableFov, r.fovLocked) << what;
    EXPECT_EQ(p.isEnableDistance, r.distanceLocked) << what;
    EXPECT_EQ(p.isEnableBanishingPoint, r.pointLocked) << what;
}

struct ProjectPage : testing::Test {
    void SetUp() override { Clipboard() = &clipboard; }
    void TearDown() override
    {
        Clipboard() = nullptr;
        Zorbel::ClearClipboardData();
    }
    MemoryClipboard clipboard;
    InterfaceFont font;
    MainWindowRun run;
};

TEST_F(ProjectPage, EachEditShowsAndRecordsTheFollowOrLockRule)
{
    run.Run([&](MainWindow& main) {
        Project& project = *main.GetProject();
        BasicPage& page = PageOf(main);
        run.script.Frames(2).Do([&] {
            // A new project, as text.
            const std::vector<std::string> texts = {TextOf(FieldOf(page, kWidth)),    TextOf(FieldOf(page, kHeight)),
                                                    TextOf(FieldOf(page, kFov)),      TextOf(FieldOf(page, kDistance)),
                                                    TextOf(FieldOf(page, kPointX)),   TextOf(FieldOf(page, kPointY))};
            EXPECT_EQ(texts, (std::vector<std::string>{"1920", "1080", "45.0", "2318.0", "960.0", "540.0"}));
            ExpectShown(page, kNewShown, "new project");
            ExpectRecorded(project, kNewRecorded, "new project");
            EXPECT_EQ(project.GetCommandHistory().GetUndoCount(), 0u);
        });
        uint32_t step = 0;
        for (const EditCase& c : kEdits) {
            TypeInto(run.script, page, c.field, c.typed);
            run.script.Do([&, step] {
                ExpectShown(page, c.shown, c.what);
                ExpectRecorded(project, c.recorded, c.what);
                EXPECT_EQ(project.GetCommandHistory().GetUndoCount(), step + 1) << c.what << ": one step each";
                EXPECT_TRUE(project.GetCommandHistory().IsModified()) << c.what;
            });
            ++step;
        }
    });
    EXPECT_TRUE(run.script.Finished());
}

// A refused value: the field shows the stored value again, nothing is recorded, and the row did
// see the Enter.
struct RefusedCase {
    Field field;
    const char* typed;
};

const RefusedCase kRefused[] = {
    {kWidth, "0"}, {kWidth, "-5"}, {kWidth, "16385"}, {kHeight, "0"}, {kHeight, "99999"},
    {kFov, "0"},   {kFov, "-10"},  {kFov, "180"},     {kFov, "200"},
};

struct EnterCount {
    int n = 0;
    bool Edit2(Ostrel::Windows::Controls::CustomEdit2&) { return ++n, false; }
    bool EditN(Ostrel::Windows::Controls::CustomEditN&) { return ++n, false; }
};

TEST_F(ProjectPage, DegenerateScreenSizesAndFieldsOfViewAreRefused)
{
    EnterCount enters;
    run.Run([&](MainWindow& main) {
        Project& project = *main.GetProject();
        BasicPage& page = PageOf(main);
        page.screenSize->OnChanged.Connect(&enters, &EnterCount::Edit2);
        page.fov->OnChanged.Connect(&enters, &EnterCount::EditN);
        // The limits themselves are taken.
        TypeInto(run.script, page, kWidth, "16384");
        TypeInto(run.script, page, kHeight, "1");
        run.script.Do([&] {
            ExpectRecorded(project, {16384, 1, 45, 19777, 0, 0, false, false, false}, "16384 x 1");
            EXPECT_EQ(project.GetCommandHistory().GetUndoCount(), 2u);
        });
        TypeInto(run.script, page, kWidth, "1920");
        TypeInto(run.script, page, kHeight, "1080");
        int i = 0;
        for (const RefusedCase& c : kRefused) {
            TypeInto(run.script, page, c.field, c.typed);
            run.script.Do([&, c, i] {
                const std::string what = std::string("typed ") + c.typed + " into field " + std::to_string(c.field);
                EXPECT_EQ(enters.n, 5 + i) << what << ": the Enter arrived";
                EXPECT_EQ(project.GetCommandHistory().GetUndoCount(), 4u) << what;
                ExpectRecorded(project, kNewRecorded, what);
                ExpectShown(page, kNewShown, what);
                const char* stored = c.field == kWidth ? "1920" : c.field == kHeight ? "1080" : "45.0";
                EXPECT_EQ(TextOf(FieldOf(page, c.field)), stored) << what;
            });
            ++i;
        }
    });
    EXPECT_TRUE(run.script.Finished());
}

// Notices of the followers: thread and sender.
struct FollowerNotices {
    std::vector<std::pair<std::thread::id, const void*>> composite, footage;
    void OnComposite(Composite&, const void* sender) { composite.emplace_back(std::this_thread::get_id(), sender); }
    void OnFootage(_2DFootage&, const void* sender) { footage.emplace_back(std::this_thread::get_id(), sender); }
};

TEST_F(ProjectPage, LockedFollowersKeepTheirValuesAndOneUndoRestoresAll)
{
    FollowerNotices notices;
    // Read by later steps: they live as long as the run.
    Composite* composite = nullptr;
    _2DFootage *lockedFootage = nullptr, *followingFootage = nullptr;
    uint32_t before = 0;
    run.Run([&](MainWindow& main) {
        Project& project = *main.GetProject();
        BasicPage& page = PageOf(main);
        run.script.Do([&] {
            composite = Composite::Cast(project.GetCurrentComposite().Get());
            ASSERT_NE(composite, nullptr);
            // The composite keeps a distance of its own and follows the rest.
            Ostrel::Projects::CompositeProperty c = composite->GetProperty();
            c.projectionParam.isEnableDistance = true;
            c.projectionParam.distance = 5000.0;
            composite->SetProperty(c, nullptr);
            const auto a = project.AddFootageToActiveComposite(nullptr, nullptr, nullptr);
            const auto b = project.AddFootageToActiveComposite(nullptr, nullptr, nullptr);
            ASSERT_TRUE(a && b);
            lockedFootage = a.Get();
            followingFootage = b.Get();
            Ostrel::Projects::_2DFootageProperty::UnProjectionParam u = lockedFootage->GetProperty();
            u.isEnableFov = true;
            u.fov = 30.0;
            lockedFootage->SetProperty(u, nullptr, false);
            composite->PropertyChanged.Connect(&notices, &FollowerNotices::OnComposite);
            followingFootage->PropertyChanged.Connect(&notices, &FollowerNotices::OnFootage);
        });
        run.script.Do([&] { before = project.GetCommandHistory().GetUndoCount(); });
        TypeInto(run.script, page, kFov, "60");
        run.script.Do([&] {
            EXPECT_EQ(project.GetCommandHistory().GetUndoCount(), before + 1) << "one step for all";
            EXPECT_DOUBLE_EQ(composite->GetProperty().projectionParam.fov, 60.0);
            EXPECT_DOUBLE_EQ(composite->GetProperty().projectionParam.distance, 5000.0) << "its own lock";
            EXPECT_DOUBLE_EQ(lockedFootage->GetProperty().fov, 30.0) << "its own lock";
            EXPECT_DOUBLE_EQ(followingFootage->GetProperty().fov, 60.0);
            ASSERT_EQ(notices.composite.size(), 1u);
            EXPECT_EQ(notices.composite[0], std::make_pair(std::this_thread::get_id(), static_cast<const void*>(&page)));
            ASSERT_FALSE(notices.footage.empty());
            for (const auto& n : notices.footage)
                EXPECT_EQ(n, std::make_pair(std::this_thread::get_id(), static_cast<const void*>(&page)));
            notices.composite.clear();
            notices.footage.clear();
        });
        LeaveFields(run.script, main);
        run.script.Chord({K::kLeftControl}, kKeyZ).Frames(2);
        run.script.Do([&] {
            EXPECT_EQ(project.GetCommandHistory().GetUndoCount(), before);
            ExpectRecorded(project, kNewRecorded, "after Ctrl+Z");
            EXPECT_DOUBLE_EQ(composite->GetProperty().projectionParam.fov, 45.0);
            EXPECT_DOUBLE_EQ(composite->GetProperty().projectionParam.distance, 5000.0);
            EXPECT_DOUBLE_EQ(lockedFootage->GetProperty().fov, 30.0);
            EXPECT_DOUBLE_EQ(followingFootage->GetProperty().fov, 45.0);
            // Undo announces with no sender; the page shows the restored record.
            ASSERT_EQ(notices.composite.size(), 1u);
            EXPECT_EQ(notices.composite[0], std::make_pair(std::this_thread::get_id(), static_cast<const void*>(nullptr)));
            ExpectShown(page, kNewShown, "after Ctrl+Z");
        });
    });
    EXPECT_TRUE(run.script.Finished());
}

TEST_F(ProjectPage, CollapsingTheGroupIsItsOwnStepAndSurvivesSaveAndLoad)
{
    // The collapse button's glyph while the body is hidden.
    constexpr uint32_t kExpandArrow = 9;
    TempFolder folder;
    const std::string path = folder.File("collapsed.ostprj");
    run.Run([&](MainWindow& main) {
        Project& project = *main.GetProject();
        BasicPage& page = PageOf(main);
        run.script.Frames(2).Do([&] {
            EXPECT_TRUE(page.projectionGroup->IsExpanded());
            EXPECT_FALSE(project.GetCommandHistory().IsModified());
        });
        run.script.PointAt(page.projectionGroup->GetTitleBar()->GetCollapseGlyph()).Click().Frames(2);
        run.script.Do([&] {
            EXPECT_FALSE(page.projectionGroup->IsExpanded()) << "the click arrived";
            EXPECT_FALSE(project.GetProperty().windowsParam.project_isShowProjectionArea);
            EXPECT_EQ(project.GetCommandHistory().GetUndoCount(), 1u);
            EXPECT_TRUE(project.GetCommandHistory().IsModified());
            EXPECT_TRUE(project.GetProperty().projectionParam == ProjectProperty().projectionParam);
            project.SaveAs(View(Utf16(path)));
            ASSERT_TRUE(MainWindowRun::WaitForWorker(project));
            project.Open(View(Utf16(path)));
            ASSERT_TRUE(MainWindowRun::WaitForWorker(project));
        });
        run.script.Frames(2).Do([&] {
            // The load built a new project window, not shown, whose page reads the flag.
            BasicPage& loaded = PageOf(main);
            EXPECT_NE(&loaded, &page);
            EXPECT_FALSE(project.GetProperty().windowsParam.project_isShowProjectionArea);
            EXPECT_FALSE(loaded.projectionGroup->IsExpanded());
            // The state is set silently; its arrow still points the way the group now opens.
            EXPECT_EQ(loaded.projectionGroup->GetTitleBar()->GetCollapseGlyph()->style, kExpandArrow);
            EXPECT_EQ(project.GetCommandHistory().GetUndoCount(), 0u);
        });
    });
    EXPECT_TRUE(run.script.Finished());
}

struct Language {
    const char* name;
    uint32_t value;
};

class ProjectPageColumns : public testing::TestWithParam<Language> {};

TEST_P(ProjectPageColumns, TheRowsStartTheirFieldsAtOneColumn)
{
    InterfaceFont font(GetParam().value);
    MainWindowRun run;
    std::vector<float> xs;
    run.Run([&](MainWindow& main) {
        BasicPage& page = PageOf(main);
        run.script.Frames(3).Do([&] {
            for (Field f : {kWidth, kFov, kDistance, kPointX})
                xs.push_back(FieldOf(page, f)->GetPosition(0));
            EXPECT_GT(page.fov->label->GetSize(0), 0.1f) << "the labels were measured";
        });
    });
    ASSERT_EQ(xs.size(), 4u);
    for (size_t i = 1; i < xs.size(); ++i)
        EXPECT_NEAR(xs[i], xs[0], 1e-5f) << GetParam().name << " row " << i;
}

INSTANTIATE_TEST_SUITE_P(Languages, ProjectPageColumns,
                         testing::Values(Language{"English", Ostrel::Localization::kEnglish},
                                         Language{"Japanese", Ostrel::Localization::kJapanese}),
                         [](const testing::TestParamInfo<Language>& info) { return std::string(info.param.name); });

} // namespace
