// The SimpleMovie tab of the export settings window in the main window, driven headless by the
// scripted input driver: what a new project shows, each edit one undo step with the changed
// colour, easing and gaze held to -1..1, a time of 0 stored as typed, the defaults again after a
// save and a load, and Start exporting through the main window's chooser (a stand-in zenity) and
// a scripted compressor choice: a 60-frame movie that ffprobe reads, a cancelled chooser, and a
// time of 0 that writes nothing.
#include "support/ExportPageTesting.h"

#include "export/CompressorChooser.h"
#include "export/SimpleMovieExporter.h"
#include "projects/model/ProjectExporters.h"
#include "support/MovieGlContext.h"
#include "support/OutsideTools.h"
#include "support/StandInDialogs.h"

#include <filesystem>
#include <optional>
#include <fnmatch.h>
#include <memory>

namespace {

using namespace TestSupport;
using Ostrel::Projects::Project;
using Ostrel::Projects::ProjectProperty;
using Ostrel::Projects::SimpleMovieParam;
using MoviePage = Ostrel::Windows::ExporterWindow::SimpleMoviePage;
using Result = Project::OperationResult;
using Zorbel::Windows::Controls::Edit;
namespace fs = std::filesystem;

constexpr uint32_t kMovieTab = 0;

MoviePage& PageOf(MainWindow& main)
{
    MoviePage* page = main.exporterWindow ? main.exporterWindow->GetSimpleMoviePage() : nullptr;
    EXPECT_NE(page, nullptr);
    return *page;
}

SimpleMovieParam MovieOf(Project& project) { return project.GetProperty().exportParam.simpleMovieParam; }

// The number fields in order: position x y z, translation x y z, time, easing, gaze.
std::vector<Edit*> Fields(MoviePage& p)
{
    std::vector<Edit*> out;
    for (auto* row : {p.position.Get(), p.translation.Get(), p.time.Get(), p.easing.Get(), p.gaze.Get()})
        for (const auto& field : row->fields)
            out.push_back(field.Get());
    return out;
}

std::vector<double> Values(MoviePage& p)
{
    std::vector<double> out;
    for (Edit* field : Fields(p))
        out.push_back(field->GetField()->floatFilter.value);
    return out;
}

std::vector<bool> Changed(MoviePage& p)
{
    std::vector<bool> out;
    for (Edit* field : Fields(p))
        out.push_back(DrawnChanged(field));
    return out;
}

std::vector<double> Stored(const SimpleMovieParam& m)
{
    return {m.position.x,    m.position.y,    m.position.z, m.translation.x, m.translation.y,
            m.translation.z, m.time,          m.easing,     m.gaze};
}

const std::vector<double> kDefaults = {0, 0, 0, 100, 0, 0, 2, 1, 0};
const std::vector<bool> kNoneChanged(9, false);

struct MovieExportPage : testing::Test {
    ExportPageRun page;
    SettingsNotices notices;
};

TEST_F(MovieExportPage, ANewProjectShowsTheDefaultMove)
{
    page.Run(kMovieTab, [&](MainWindow& main) {
        Project& project = *main.GetProject();
        MoviePage& p = PageOf(main);
        page.run.script.Do([&] {
            EXPECT_EQ(Values(p), kDefaults);
            EXPECT_EQ(Changed(p), kNoneChanged);
            std::vector<std::string> texts;
            for (Edit* field : Fields(p))
                texts.push_back(FieldText(field));
            // The toolkit shows at most the row's decimals, without trailing zeros.
            EXPECT_EQ(texts, (std::vector<std::string>{"0.0", "0.0", "0.0", "100.0", "0.0", "0.0", "2.0", "1.0", "0.0"}));
            EXPECT_TRUE(p.pingpong->check->IsChecked());
            EXPECT_TRUE(p.x2Sampling->check->IsChecked());
            EXPECT_EQ(PageText(p.section->GetTitleBar()->GetTitle()->GetText()), "Export information");
            EXPECT_EQ(PageText(p.position->label->GetText()), "Position   ");
            EXPECT_EQ(PageText(p.pingpong->label->GetText()), "Pingpong   ");
            EXPECT_EQ(PageText(p.x2Sampling->label->GetText()), "x2 Sampling");
            EXPECT_EQ(project.GetCommandHistory().GetUndoCount(), 0u);
        });
    });
    EXPECT_TRUE(page.run.script.Finished());
}

TEST_F(MovieExportPage, FiftyInTranslationXIsDrawnChangedAndOneUndoRestoresIt)
{
    page.Run(kMovieTab, [&](MainWindow& main) {
        Project& project = *main.GetProject();
        MoviePage& p = PageOf(main);
        project.PropertyChanged.Connect(&notices, &SettingsNotices::On);
        page.TypeInto(p.translation->fields[0].Get(), "50");
        page.run.script.Do([&] {
            std::vector<double> expected = kDefaults;
            expected[3] = 50;
            EXPECT_EQ(Stored(MovieOf(project)), expected);
            EXPECT_EQ(Values(p), expected);
            std::vector<bool> changed = kNoneChanged;
            changed[3] = true;
            EXPECT_EQ(Changed(p), changed);
            EXPECT_EQ(project.GetCommandHistory().GetUndoCount(), 1u);
            ASSERT_EQ(notices.seen.size(), 1u);
            EXPECT_EQ(notices.seen[0], std::make_pair(std::this_thread::get_id(), static_cast<const void*>(&p)));
        });
        page.Undo(main);
        page.run.script.Do([&] {
            EXPECT_EQ(Stored(MovieOf(project)), kDefaults);
            EXPECT_EQ(Values(p), kDefaults) << "the page follows the undo";
            EXPECT_EQ(Changed(p), kNoneChanged);
            EXPECT_EQ(project.GetCommandHistory().GetUndoCount(), 0u);
            ASSERT_EQ(notices.seen.size(), 2u);
            EXPECT_EQ(notices.seen[1], std::make_pair(std::this_thread::get_id(), static_cast<const void*>(nullptr)));
        });
    });
    EXPECT_TRUE(page.run.script.Finished());
}

// Each edit, in order on one project: one step each, only its setting changes.
struct EditCase {
    const char* what;
    std::function<void(ExportPageRun&, MoviePage&)> act;
    std::function<void(SimpleMovieParam&)> change;
};

TEST_F(MovieExportPage, EachEditIsOneStepOfItsOwnSetting)
{
    const EditCase cases[] = {
        {"position y", [](ExportPageRun& r, MoviePage& p) { r.TypeInto(p.position->fields[1].Get(), "12.5"); },
         [](SimpleMovieParam& m) { m.position.y = 12.5; }},
        {"translation z", [](ExportPageRun& r, MoviePage& p) { r.TypeInto(p.translation->fields[2].Get(), "-30"); },
         [](SimpleMovieParam& m) { m.translation.z = -30; }},
        // Stored as typed: the exporter then writes nothing.
        {"time 0", [](ExportPageRun& r, MoviePage& p) { r.TypeInto(p.time->fields[0].Get(), "0"); },
         [](SimpleMovieParam& m) { m.time = 0; }},
        {"time -1", [](ExportPageRun& r, MoviePage& p) { r.TypeInto(p.time->fields[0].Get(), "-1"); },
         [](SimpleMovieParam& m) { m.time = -1; }},
        {"easing 0.5", [](ExportPageRun& r, MoviePage& p) { r.TypeInto(p.easing->fields[0].Get(), "0.5"); },
         [](SimpleMovieParam& m) { m.easing = 0.5; }},
        {"easing 3", [](ExportPageRun& r, MoviePage& p) { r.TypeInto(p.easing->fields[0].Get(), "3"); },
         [](SimpleMovieParam& m) { m.easing = 1; }},
        {"gaze 3", [](ExportPageRun& r, MoviePage& p) { r.TypeInto(p.gaze->fields[0].Get(), "3"); },
         [](SimpleMovieParam& m) { m.gaze = 1; }},
        {"gaze -5", [](ExportPageRun& r, MoviePage& p) { r.TypeInto(p.gaze->fields[0].Get(), "-5"); },
         [](SimpleMovieParam& m) { m.gaze = -1; }},
        {"pingpong off", [](ExportPageRun& r, MoviePage& p) { r.Click(p.pingpong->check.Get()); },
         [](SimpleMovieParam& m) { m.isPingpong = false; }},
        {"x2 sampling off", [](ExportPageRun& r, MoviePage& p) { r.Click(p.x2Sampling->check.Get()); },
         [](SimpleMovieParam& m) { m.isX2Sampling = false; }},
    };
    page.Run(kMovieTab, [&](MainWindow& main) {
        Project& project = *main.GetProject();
        MoviePage& p = PageOf(main);
        project.PropertyChanged.Connect(&notices, &SettingsNotices::On);
        // Read by later steps: lives as long as the run.
        auto expected = std::make_shared<SimpleMovieParam>();
        uint32_t step = 0;
        for (const EditCase& c : cases) {
            c.act(page, p);
            ++step;
            page.run.script.Do([&, expected, step] {
                c.change(*expected);
                EXPECT_TRUE(MovieOf(project) == *expected) << c.what;
                EXPECT_EQ(Values(p), Stored(*expected)) << c.what << ": the field shows what is stored";
                EXPECT_EQ(p.pingpong->check->IsChecked(), expected->isPingpong) << c.what;
                EXPECT_EQ(p.x2Sampling->check->IsChecked(), expected->isX2Sampling) << c.what;
                EXPECT_EQ(project.GetCommandHistory().GetUndoCount(), step) << c.what;
                ASSERT_EQ(notices.seen.size(), step) << c.what;
                EXPECT_EQ(notices.seen.back(), std::make_pair(std::this_thread::get_id(), static_cast<const void*>(&p)))
                    << c.what;
            });
        }
    });
    EXPECT_TRUE(page.run.script.Finished());
}

// The page alone (no other window that could announce the loaded settings): a load replaces the
// settings without a change notice, and the page still shows what the loaded project holds.
TEST(MovieExportPageAlone, AfterSaveAndLoadTheDefaultsShowAgain)
{
    MainThreadServices services;
    InterfaceFont font;
    TempFolder folder;
    const std::string path = folder.File("movie.ostprj");
    const Qel::IntrusivePtr<Project> project = Qel::MakeCounted<Project>();
    const auto window = Qel::MakeCounted<Ostrel::Windows::ExporterWindow>(project);
    MoviePage& p = *window->GetSimpleMoviePage();
    ProjectProperty record = project->GetProperty();
    record.exportParam.simpleMovieParam.time = 5.0;
    record.exportParam.simpleMovieParam.isPingpong = false;
    record.exportParam.simpleMovieParam.translation.x = 50.0;
    project->SetProperty(record, nullptr);
    ASSERT_DOUBLE_EQ(Values(p)[6], 5.0) << "the page follows the change";
    ASSERT_FALSE(p.pingpong->check->IsChecked());
    project->SaveAs(View(Utf16(path)));
    ASSERT_TRUE(MainWindowRun::WaitForWorker(*project));
    project->Open(View(Utf16(path)));
    ASSERT_TRUE(MainWindowRun::WaitForWorker(*project));
    EXPECT_EQ(project->GetCommandHistory().GetUndoCount(), 0u) << "the load arrived";
    EXPECT_TRUE(MovieOf(*project) == SimpleMovieParam());
    EXPECT_EQ(Values(p), kDefaults);
    EXPECT_EQ(Changed(p), kNoneChanged);
    EXPECT_TRUE(p.pingpong->check->IsChecked());
}

// ---- Start exporting -----------------------------------------------------------------------------

struct ExportEnds {
    std::vector<std::pair<std::thread::id, Result>> seen;
    void On(Project&, Result result) { seen.emplace_back(std::this_thread::get_id(), result); }
};

TEST(MovieExportPageStart, ClosesTheWindowAsksForTheFileAndExports)
{
    struct Case {
        const char* what;
        bool cancel;
        double time;
    };
    const Case cases[] = {
        {"confirmed", false, 2.0},
        {"cancelled", true, 2.0},
        {"time 0", false, 0.0},
    };
    MovieGlContext gl;
    ASSERT_TRUE(gl.Ready()) << "no GL context under the X server";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        fs::create_directories(folder.File("out"));
        const std::string avi = folder.File("out/movie.avi");
        // Until the chooser has answered: PATH then holds only the stand-ins.
        std::optional<StandInDialogs> dialogs(std::in_place);
        dialogs->AddAnswering("zenity", {c.cancel ? "" : avi + "\n", c.cancel ? 1 : 0});
        Ostrel::Export::ScriptedCompressorChooser chooser(
            {{Ostrel::Export::ChoiceResult::kChosen, {Ostrel::Export::VideoCompressorKind::kUncompressed, 85}}});
        ExportEnds ends;
        ExportPageRun run;
        run.Run(kMovieTab, [&](MainWindow& main) {
            Project& project = *main.GetProject();
            MoviePage& p = PageOf(main);
            project.OnExportEnd.Connect(&ends, &ExportEnds::On);
            project.GetMovieExporter()->SetCompressorChooser(&chooser);
            run.run.script.Do([&] {
                // A small screen keeps the frames small; the model page was the tab used last.
                ProjectProperty record = project.GetProperty();
                record.projectionParam.screenSize = {64, 36};
                project.ApplyProjectSettings(record, nullptr);
                record = project.GetProperty();
                record.windowsParam.export_showExportPage = Ostrel::Projects::kExportPageModel;
                project.StorePropertyUnrecorded(record);
                project.GetCommandHistory().Clear();
            });
            if (c.time != 2.0)
                run.TypeInto(p.time->fields[0].Get(), "0");
            run.Click(p.startButton.Get());
            run.run.script.Do([&] {
                EXPECT_DOUBLE_EQ(MovieOf(project).time, c.time);
                const uint32_t steps = c.time != 2.0 ? 1u : 0u;
                // Closed, and the chooser not yet shown: the request waits in the save queue.
                EXPECT_EQ(main.exporterWindow->GetParent(), nullptr) << "the click arrived";
                EXPECT_EQ(project.GetProperty().windowsParam.export_showExportPage, 0u);
                EXPECT_EQ(project.GetCommandHistory().GetUndoCount(), steps) << "the tab is no step";
                Zorbel::FileDialogQueue& queue = Zorbel::GetSaveDialogQueue();
                ASSERT_EQ(queue.Count(), 1u);
                EXPECT_EQ(queue[0].tag, uint32_t(MainWindow::kExportMovie));
                EXPECT_EQ(std::u16string(queue[0].defaultExtension.CStr()), u"avi");
                const std::u16string filter(queue[0].filter.CStr(), queue[0].filter.Length());
                const size_t nul = filter.find(u'\0');
                ASSERT_NE(nul, std::u16string::npos);
                EXPECT_EQ(filter.substr(0, nul), u"AVI (*.avi)");
                Qel::String<char> pattern;
                Qel::Utf16ToUtf8(pattern, View(filter.substr(nul + 1, filter.find(u'\0', nul + 1) - nul - 1)));
                EXPECT_EQ(::fnmatch(pattern.CStr(), "movie.avi", 0), 0) << pattern.CStr();
                EXPECT_NE(::fnmatch(pattern.CStr(), "movie.obj", 0), 0) << pattern.CStr();
                MovieGlContext::WithOpenGl([&] {
                    ServeDialog(true);
                    ASSERT_TRUE(MainWindowRun::WaitForWorker(project));
                });
            });
            run.run.script.Frames(2).Do([&] {
                EXPECT_EQ(main.exporterWindow->GetParent(), nullptr) << "and stays closed";
                EXPECT_EQ(dialogs->Calls("zenity").size(), 1u) << "asked once, for the file only";
                dialogs.reset();
                if (c.cancel) {
                    EXPECT_TRUE(ends.seen.empty());
                    EXPECT_EQ(chooser.Calls(), 0);
                    EXPECT_TRUE(fs::is_empty(folder.File("out"))) << "nothing written";
                    return;
                }
                ASSERT_EQ(ends.seen.size(), 1u);
                if (c.time <= 0.0) {
                    EXPECT_EQ(ends.seen[0], std::make_pair(std::this_thread::get_id(), Result::kFailed));
                    EXPECT_EQ(chooser.Calls(), 0) << "no compressor asked";
                    EXPECT_TRUE(fs::is_empty(folder.File("out"))) << "nothing written";
                    return;
                }
                EXPECT_EQ(ends.seen[0], std::make_pair(std::this_thread::get_id(), Result::kSucceeded));
                EXPECT_EQ(chooser.Calls(), 1);
                const auto probe = ProbeVideo(avi);
                EXPECT_EQ(probe.count("error"), 0u) << probe.at("error");
                EXPECT_EQ(probe.count("nb_read_frames") ? probe.at("nb_read_frames") : "", "60");
                EXPECT_EQ(probe.count("r_frame_rate") ? probe.at("r_frame_rate") : "", "30/1");
            });
        });
        EXPECT_TRUE(run.run.script.Finished());
    }
}

// ---- Label column --------------------------------------------------------------------------------

struct Language {
    const char* name;
    uint32_t value;
};

class MovieExportPageColumns : public testing::TestWithParam<Language> {};

TEST_P(MovieExportPageColumns, TheNumberRowsStartAtOneColumn)
{
    ExportPageRun run(GetParam().value);
    std::vector<float> xs;
    run.Run(kMovieTab, [&](MainWindow& main) {
        MoviePage& p = PageOf(main);
        run.run.script.Frames(2).Do([&] {
            for (auto* row : {p.position.Get(), p.translation.Get(), p.time.Get(), p.easing.Get(), p.gaze.Get()})
                xs.push_back(row->fields[0]->GetPosition(0));
            EXPECT_GT(p.position->label->GetSize(0), 0.1f) << "the labels were measured";
        });
    });
    ASSERT_EQ(xs.size(), 5u);
    for (size_t i = 1; i < xs.size(); ++i)
        EXPECT_NEAR(xs[i], xs[0], 1e-5f) << GetParam().name << " row " << i;
}

INSTANTIATE_TEST_SUITE_P(Languages, MovieExportPageColumns,
                         testing::Values(Language{"English", Ostrel::Localization::kEnglish},
                                         Language{"Japanese", Ostrel::Localization::kJapanese}),
                         [](const testing::TestParamInfo<Language>& info) { return std::string(info.param.name); });

} // namespace
