// The Model tab of the export settings window in the main window, driven headless by the scripted
// input driver: what a new project shows, the Blender and Unity templates as one undo step each,
// Custom keeping the stored options, every other control turning the template to Custom (one
// table row each), the changed colour of Prim Scale, stored values without a combo item, and
// Start exporting through the main window's chooser (a stand-in zenity) to a model that assimp
// reads, a cancelled chooser and an empty composite.
#include "support/ExportPageTesting.h"

#include "export/_2DFootageModelSource.h"
#include "projects/footage2d/DrawImage.h"
#include "projects/footage2d/FootageModelExport.h"
#include "support/ImageFileBuilders.h"
#include "support/OutsideTools.h"
#include "support/StandInDialogs.h"
#include "support/TestImages.h"

#include <filesystem>
#include <optional>
#include <fnmatch.h>

namespace {

using namespace TestSupport;
using Ostrel::Projects::ModelParam;
using Ostrel::Projects::Project;
using Ostrel::Projects::ProjectProperty;
using ModelPage = Ostrel::Windows::ExporterWindow::ModelPage;
using Result = Project::OperationResult;
namespace fs = std::filesystem;

constexpr uint32_t kModelTab = 1;

ModelPage& PageOf(MainWindow& main)
{
    ModelPage* page = main.exporterWindow ? main.exporterWindow->GetModelPage() : nullptr;
    EXPECT_NE(page, nullptr);
    return *page;
}

ModelParam Preset(uint32_t t)
{
    ModelParam p;
    p.SetTemplate(t);
    return p;
}

ModelParam ModelOf(Project& project) { return project.GetProperty().exportParam.modelParam; }

} // namespace

namespace Ostrel::Projects {
// Failure messages show the options.
void PrintTo(const ModelParam& m, std::ostream* out)
{
    *out << "template " << m.modelTemplate << ", format " << m.modelFileFormat << ", origin " << m.modelOrigin
         << ", scale " << m.primitiveScale << " / " << m.primitiveDivide << ", texture " << m.modelTextureFileFormat
         << " " << m.modelTextureAlign << " " << m.textureSize << " " << m.cutoffAlpha << ", flags "
         << m.isTrianglePolygon << m.isEnableOutputMapD << m.isEnableUTF8 << m.isEnableDoubleSlash
         << m.isEnableAbsolutePath << m.isEnableReducer << m.isEnableTextureSize << m.isEnableAlphaChannel
         << m.isEnableCutoffAlpha << m.isEnableFixRGB4A0 << m.isEnablePrimitiveAttach << m.isEnableMaterialAttach;
}
} // namespace Ostrel::Projects

namespace {

void SetModel(Project& project, const ModelParam& p)
{
    ProjectProperty record = project.GetProperty();
    record.exportParam.modelParam = p;
    project.SetProperty(record, nullptr);
}

// What the page shows, as text: the five combos, the two Prim Scale fields and the ten checks.
struct Shown {
    std::vector<std::string> combos;
    std::vector<std::string> scale;
    std::vector<bool> checks;

    friend bool operator==(const Shown&, const Shown&) = default;
};

Shown ShownOf(ModelPage& page)
{
    Shown s;
    for (auto* row : {page.templateCombo.Get(), page.formatCombo.Get(), page.originCombo.Get(),
                      page.textureFormatCombo.Get(), page.textureAlignCombo.Get()})
        s.combos.push_back(ShownItem(row->combo.Get()));
    for (const auto& field : page.primScale->fields)
        s.scale.push_back(FieldText(field.Get()));
    for (const auto& flag : page.flags)
        s.checks.push_back(flag->check->IsChecked());
    return s;
}

std::ostream& operator<<(std::ostream& out, const Shown& s)
{
    for (const std::string& c : s.combos)
        out << c << " | ";
    for (const std::string& f : s.scale)
        out << f << " | ";
    for (bool c : s.checks)
        out << c;
    return out;
}

const Shown kBlenderShown = {{"Blender", "Wavefront OBJ", "Camera", "PNG", "NPOT"},
                             {"0.001", "1.0"},
                             {false, false, true, false, true, false, true, true, false, false}};
const Shown kUnityShown = {{"Unity", "Wavefront OBJ", "Camera", "PNG", "Pow2"},
                           {"0.001", "1.0"},
                           {false, false, true, false, true, true, true, true, true, false}};

struct ModelExportPage : testing::Test {
    ExportPageRun page;
    SettingsNotices notices;
};

TEST_F(ModelExportPage, ANewProjectShowsTheBlenderTemplate)
{
    page.Run(kModelTab, [&](MainWindow& main) {
        Project& project = *main.GetProject();
        ModelPage& p = PageOf(main);
        page.run.script.Do([&] {
            EXPECT_EQ(ShownOf(p), kBlenderShown);
            EXPECT_TRUE(ModelOf(project) == Preset(Ostrel::Projects::kModelTemplateBlender));
            EXPECT_FALSE(DrawnChanged(p.primScale->fields[0].Get()));
            EXPECT_FALSE(DrawnChanged(p.primScale->fields[1].Get()));
            EXPECT_EQ(PageText(p.section->GetTitleBar()->GetTitle()->GetText()), "Export information");
            // Combo and edit labels share one column; check labels stand as they are.
            EXPECT_EQ(PageText(p.templateCombo->label->GetText()), "Template        ");
            EXPECT_EQ(PageText(p.primScale->label->GetText()), "Prim Scale      ");
            EXPECT_EQ(PageText(p.flags[0]->label->GetText()), "Triangle primitive");
            EXPECT_EQ(PageText(p.flags[9]->label->GetText()), "Enable material attach");
            EXPECT_EQ(project.GetCommandHistory().GetUndoCount(), 0u);
        });
    });
    EXPECT_TRUE(page.run.script.Finished());
}

TEST_F(ModelExportPage, UnityIsOneStepThatOneUndoReverts)
{
    page.Run(kModelTab, [&](MainWindow& main) {
        Project& project = *main.GetProject();
        ModelPage& p = PageOf(main);
        project.PropertyChanged.Connect(&notices, &SettingsNotices::On);
        page.Choose(p.templateCombo->combo.Get(), Ostrel::Projects::kModelTemplateUnity);
        page.run.script.Do([&] {
            EXPECT_TRUE(ModelOf(project) == Preset(Ostrel::Projects::kModelTemplateUnity));
            EXPECT_EQ(ShownOf(p), kUnityShown);
            EXPECT_EQ(project.GetCommandHistory().GetUndoCount(), 1u);
            ASSERT_EQ(notices.seen.size(), 1u);
            EXPECT_EQ(notices.seen[0], std::make_pair(std::this_thread::get_id(), static_cast<const void*>(&p)));
        });
        page.Undo(main);
        page.run.script.Do([&] {
            EXPECT_TRUE(ModelOf(project) == Preset(Ostrel::Projects::kModelTemplateBlender));
            EXPECT_EQ(ShownOf(p), kBlenderShown) << "the page follows the undo";
            EXPECT_EQ(project.GetCommandHistory().GetUndoCount(), 0u);
            ASSERT_EQ(notices.seen.size(), 2u);
            EXPECT_EQ(notices.seen[1], std::make_pair(std::this_thread::get_id(), static_cast<const void*>(nullptr)));
        });
    });
    EXPECT_TRUE(page.run.script.Finished());
}

// Texture size and cutoff alpha have no control; a template puts them back.
TEST_F(ModelExportPage, ATemplateSetsTextureSizeAndCutoffBack)
{
    for (uint32_t chosen : {Ostrel::Projects::kModelTemplateBlender, Ostrel::Projects::kModelTemplateUnity}) {
        SCOPED_TRACE(chosen);
        ExportPageRun run;
        run.Run(kModelTab, [&](MainWindow& main) {
            Project& project = *main.GetProject();
            ModelPage& p = PageOf(main);
            run.run.script.Do([&] {
                // From the other template: choosing the item the combo shows fires nothing.
                ModelParam changed = Preset(chosen == Ostrel::Projects::kModelTemplateUnity
                                                ? Ostrel::Projects::kModelTemplateBlender
                                                : Ostrel::Projects::kModelTemplateUnity);
                changed.textureSize = 512;
                changed.cutoffAlpha = 0.5;
                changed.isEnableTextureSize = true;
                changed.isEnableCutoffAlpha = true;
                SetModel(project, changed);
            });
            run.Choose(p.templateCombo->combo.Get(), chosen);
            run.run.script.Do([&] {
                const ModelParam m = ModelOf(project);
                EXPECT_EQ(m.textureSize, 2048u);
                EXPECT_DOUBLE_EQ(m.cutoffAlpha, 0.05);
                EXPECT_TRUE(m == Preset(chosen));
                EXPECT_EQ(project.GetCommandHistory().GetUndoCount(), 2u);
            });
        });
        EXPECT_TRUE(run.run.script.Finished());
    }
}

// Every control but the template changes its one option and makes the template Custom, in the
// model and in the combo; each starts from Blender (chosen again, a step of its own).
struct ControlCase {
    const char* what;
    std::function<void(ExportPageRun&, ModelPage&)> act;
    std::function<void(ModelParam&)> change;
};

std::vector<ControlCase> ControlCases()
{
    std::vector<ControlCase> cases = {
        // The one format item can only be picked while a damaged value shows none.
        {"format",
         [](ExportPageRun& r, ModelPage& p) {
             r.run.script.Do([&p] {
                 ProjectProperty record = p.project->GetProperty();
                 record.exportParam.modelParam.modelFileFormat = 5;
                 p.project->StorePropertyUnrecorded(record);
                 p.Refresh(*p.project, nullptr);
             });
             r.Choose(p.formatCombo->combo.Get(), 0);
         },
         [](ModelParam&) {}},
        {"origin", [](ExportPageRun& r, ModelPage& p) { r.Choose(p.originCombo->combo.Get(), 0); },
         [](ModelParam& m) { m.modelOrigin = Ostrel::Projects::kModelOriginBanishingPoint; }},
        {"prim scale", [](ExportPageRun& r, ModelPage& p) { r.TypeInto(p.primScale->fields[0].Get(), "0.5"); },
         [](ModelParam& m) { m.primitiveScale = 0.5; }},
        // A divisor of 0 is stored as typed.
        {"prim divide 0", [](ExportPageRun& r, ModelPage& p) { r.TypeInto(p.primScale->fields[1].Get(), "0"); },
         [](ModelParam& m) { m.primitiveDivide = 0.0; }},
        {"texture format", [](ExportPageRun& r, ModelPage& p) { r.Choose(p.textureFormatCombo->combo.Get(), 1); },
         [](ModelParam& m) { m.modelTextureFileFormat = Ostrel::Projects::kModelTextureFileFormatTarga; }},
        {"texture align", [](ExportPageRun& r, ModelPage& p) { r.Choose(p.textureAlignCombo->combo.Get(), 2); },
         [](ModelParam& m) { m.modelTextureAlign = Ostrel::Projects::kModelTextureAlignSquare; }},
    };
    bool ModelParam::*const flags[ModelPage::kFlagCount] = {
        &ModelParam::isTrianglePolygon,    &ModelParam::isEnableOutputMapD,      &ModelParam::isEnableUTF8,
        &ModelParam::isEnableDoubleSlash,  &ModelParam::isEnableAbsolutePath,    &ModelParam::isEnableReducer,
        &ModelParam::isEnableAlphaChannel, &ModelParam::isEnableFixRGB4A0,       &ModelParam::isEnablePrimitiveAttach,
        &ModelParam::isEnableMaterialAttach};
    static const char* const names[ModelPage::kFlagCount] = {"triangles", "map D",     "UTF8",        "double slash",
                                                             "absolute",  "reducer",   "alpha",       "fix RGB",
                                                             "prim attach", "material attach"};
    for (uint32_t i = 0; i < ModelPage::kFlagCount; ++i) {
        bool ModelParam::*flag = flags[i];
        cases.push_back({names[i],
                         [i](ExportPageRun& r, ModelPage& p) {
                             r.ScrollToEnd(&p);
                             r.Click(p.flags[i]->check.Get());
                         },
                         [flag](ModelParam& m) { m.*flag = !(m.*flag); }});
    }
    return cases;
}

TEST(ModelExportPageControls, EveryOtherControlSetsCustomAndOnlyItsOption)
{
    for (const ControlCase& c : ControlCases()) {
        SCOPED_TRACE(c.what);
        SettingsNotices notices;
        ExportPageRun run;
        run.Run(kModelTab, [&](MainWindow& main) {
            Project& project = *main.GetProject();
            ModelPage& p = PageOf(main);
            project.PropertyChanged.Connect(&notices, &SettingsNotices::On);
            c.act(run, p);
            run.run.script.Do([&] {
                ModelParam expected = Preset(Ostrel::Projects::kModelTemplateBlender);
                c.change(expected);
                expected.modelTemplate = Ostrel::Projects::kModelTemplateCustom;
                EXPECT_EQ(ModelOf(project), expected);
                EXPECT_EQ(ShownItem(p.templateCombo->combo.Get()), "Custom");
                EXPECT_EQ(project.GetCommandHistory().GetUndoCount(), 1u);
                ASSERT_EQ(notices.seen.size(), 1u);
                EXPECT_EQ(notices.seen[0], std::make_pair(std::this_thread::get_id(), static_cast<const void*>(&p)));
            });
        });
        EXPECT_TRUE(run.run.script.Finished());
    }
}

TEST_F(ModelExportPage, ChoosingCustomKeepsTheStoredOptions)
{
    page.Run(kModelTab, [&](MainWindow& main) {
        Project& project = *main.GetProject();
        ModelPage& p = PageOf(main);
        page.Choose(p.templateCombo->combo.Get(), Ostrel::Projects::kModelTemplateUnity);
        page.Choose(p.templateCombo->combo.Get(), Ostrel::Projects::kModelTemplateCustom);
        page.run.script.Do([&] {
            ModelParam expected = Preset(Ostrel::Projects::kModelTemplateUnity);
            expected.modelTemplate = Ostrel::Projects::kModelTemplateCustom;
            EXPECT_TRUE(ModelOf(project) == expected) << "not the Custom preset";
            Shown shown = kUnityShown;
            shown.combos[0] = "Custom";
            EXPECT_EQ(ShownOf(p), shown) << "the page shows what is stored";
            EXPECT_EQ(project.GetCommandHistory().GetUndoCount(), 2u);
        });
        page.Undo(main);
        page.run.script.Do([&] {
            EXPECT_TRUE(ModelOf(project) == Preset(Ostrel::Projects::kModelTemplateUnity));
            EXPECT_EQ(ShownOf(p), kUnityShown);
        });
    });
    EXPECT_TRUE(page.run.script.Finished());
}

TEST_F(ModelExportPage, PrimScaleOtherThanTheDefaultsIsDrawnChangedUnderAnyTemplate)
{
    struct Case {
        uint32_t modelTemplate;
        double scale, divide;
        bool scaleChanged, divideChanged;
    };
    const Case cases[] = {
        {Ostrel::Projects::kModelTemplateBlender, 0.001, 1.0, false, false},
        {Ostrel::Projects::kModelTemplateUnity, 0.002, 1.0, true, false},
        {Ostrel::Projects::kModelTemplateCustom, 0.001, 2.0, false, true},
        {Ostrel::Projects::kModelTemplateUnity, 5.0, 0.0, true, true},
        {Ostrel::Projects::kModelTemplateCustom, 0.001, 1.0, false, false},
    };
    page.Run(kModelTab, [&](MainWindow& main) {
        Project& project = *main.GetProject();
        ModelPage& p = PageOf(main);
        page.run.script.Do([&] {
            for (const Case& c : cases) {
                ModelParam m = Preset(c.modelTemplate);
                m.primitiveScale = c.scale;
                m.primitiveDivide = c.divide;
                SetModel(project, m);
                const std::string what = std::to_string(c.modelTemplate) + " " + std::to_string(c.scale) + " " +
                                         std::to_string(c.divide);
                EXPECT_DOUBLE_EQ(p.primScale->GetValue(0), c.scale) << what << ": the page refreshed";
                EXPECT_DOUBLE_EQ(p.primScale->GetValue(1), c.divide) << what;
                EXPECT_EQ(DrawnChanged(p.primScale->fields[0].Get()), c.scaleChanged) << what;
                EXPECT_EQ(DrawnChanged(p.primScale->fields[1].Get()), c.divideChanged) << what;
            }
        });
    });
    EXPECT_TRUE(page.run.script.Finished());
}

// A damaged record: the combos show no item and an edit of another option keeps the values.
TEST_F(ModelExportPage, AStoredValueWithoutItemShowsNoneAndIsKept)
{
    page.Run(kModelTab, [&](MainWindow& main) {
        Project& project = *main.GetProject();
        ModelPage& p = PageOf(main);
        ModelParam damaged = Preset(Ostrel::Projects::kModelTemplateBlender);
        damaged.modelFileFormat = 3;
        damaged.modelOrigin = 7;
        damaged.modelTextureFileFormat = 4;
        damaged.modelTextureAlign = 9;
        // The combos show their items first, so that a kept caption would show.
        page.run.script.Do([&, damaged] { SetModel(project, damaged); });
        page.run.script.Do([&] {
            Shown shown = ShownOf(p);
            EXPECT_EQ(shown.combos, (std::vector<std::string>{"Blender", "", "", "", ""}));
        });
        page.Click(p.flags[0]->check.Get());
        page.run.script.Do([&, damaged] {
            ModelParam expected = damaged;
            expected.isTrianglePolygon = true;
            expected.modelTemplate = Ostrel::Projects::kModelTemplateCustom;
            EXPECT_TRUE(ModelOf(project) == expected);
            EXPECT_EQ(ShownOf(p).combos, (std::vector<std::string>{"Custom", "", "", "", ""}));
        });
        // A template replaces the damaged values; the combos show items again.
        page.Choose(p.templateCombo->combo.Get(), Ostrel::Projects::kModelTemplateBlender);
        page.run.script.Do([&] { EXPECT_EQ(ShownOf(p), kBlenderShown); });
    });
    EXPECT_TRUE(page.run.script.Finished());
}

// The page alone (no other window that could announce the loaded settings): a load replaces the
// settings without a change notice, and the page still shows what the loaded project holds.
TEST(ModelExportPageAlone, ShowsTheOptionsOfALoadedProject)
{
    MainThreadServices services;
    InterfaceFont font;
    TempFolder folder;
    const std::string path = folder.File("unity.ostprj");
    const Qel::IntrusivePtr<Project> project = Qel::MakeCounted<Project>();
    const auto window = Qel::MakeCounted<Ostrel::Windows::ExporterWindow>(project);
    ModelPage& p = *window->GetModelPage();
    SetModel(*project, Preset(Ostrel::Projects::kModelTemplateUnity));
    project->SaveAs(View(Utf16(path)));
    ASSERT_TRUE(MainWindowRun::WaitForWorker(*project));
    SetModel(*project, Preset(Ostrel::Projects::kModelTemplateBlender));
    ASSERT_EQ(ShownOf(p), kBlenderShown) << "the page follows the change";
    project->Open(View(Utf16(path)));
    ASSERT_TRUE(MainWindowRun::WaitForWorker(*project));
    EXPECT_EQ(project->GetCommandHistory().GetUndoCount(), 0u) << "the load arrived";
    EXPECT_TRUE(ModelOf(*project) == Preset(Ostrel::Projects::kModelTemplateUnity));
    EXPECT_EQ(ShownOf(p), kUnityShown);
}

// ---- Start exporting -----------------------------------------------------------------------------

// The main thread's view of the export's end.
struct ExportEnds {
    std::vector<std::pair<std::thread::id, Result>> seen;
    void On(Project&, Result result) { seen.emplace_back(std::this_thread::get_id(), result); }
};

// A 12 x 8 picture shown by a new footage of the current composite, its grids built.
void AddPictureFootage(Project& project, const std::string& path)
{
    TestImageFiles::PngLayout layout;
    layout.width = 12;
    layout.height = 8;
    const std::vector<uint8_t> png = TestImageFiles::WritePng(layout, PhotoLikeImage(12, 8, 3, 5));
    ASSERT_TRUE(WriteBytes(path, std::string(png.begin(), png.end())));
    const auto footage = project.AddFootageToActiveComposite(nullptr, nullptr, nullptr);
    ASSERT_TRUE(footage);
    footage->GetDrawImage()->SetFileName(View(Utf16(path)), nullptr);
    footage->EnableProcess();
    ASSERT_TRUE(ServeMainQueueUntil([&] { return footage->GetPendingProcessCount() == 0; }));
}

TEST(ModelExportPageStart, ClosesTheWindowAsksForTheFileAndExports)
{
    struct Case {
        const char* what;
        bool picture;
        bool cancel;
    };
    const Case cases[] = {
        {"a footage, confirmed", true, false},
        {"a footage, cancelled", true, true},
        {"an empty composite, confirmed", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        fs::create_directories(folder.File("out"));
        const std::string obj = folder.File("out/scene.obj");
        // Until the chooser has answered: PATH then holds only the stand-ins.
        std::optional<StandInDialogs> dialogs(std::in_place);
        dialogs->AddAnswering("zenity", {c.cancel ? "" : obj + "\n", c.cancel ? 1 : 0});
        const auto previousEntry = Ostrel::Projects::Detail::SetFootageModelExportEntry(nullptr);
        Ostrel::Projects::InstallFootageModelExport();
        ExportEnds ends;
        ExportPageRun run;
        run.Run(kModelTab, [&](MainWindow& main) {
            Project& project = *main.GetProject();
            ModelPage& p = PageOf(main);
            project.OnExportEnd.Connect(&ends, &ExportEnds::On);
            if (c.picture)
                run.run.script.Do([&] {
                    AddPictureFootage(project, folder.File("picture.png"));
                    project.GetCommandHistory().Clear();
                });
            run.ScrollToEnd(&p);
            run.Click(p.startButton.Get());
            run.run.script.Do([&] {
                // Closed, and the chooser not yet shown: the request waits in the save queue.
                EXPECT_EQ(main.exporterWindow->GetParent(), nullptr) << "the click arrived";
                EXPECT_EQ(project.GetProperty().windowsParam.export_showExportPage, 1u);
                EXPECT_EQ(project.GetCommandHistory().GetUndoCount(), 0u) << "the tab is no step";
                EXPECT_FALSE(project.GetCommandHistory().IsModified());
                Zorbel::FileDialogQueue& queue = Zorbel::GetSaveDialogQueue();
                ASSERT_EQ(queue.Count(), 1u);
                EXPECT_EQ(queue[0].tag, uint32_t(MainWindow::kExportModel));
                EXPECT_EQ(std::u16string(queue[0].defaultExtension.CStr()), u"obj");
                const std::u16string filter(queue[0].filter.CStr(), queue[0].filter.Length());
                const size_t nul = filter.find(u'\0');
                ASSERT_NE(nul, std::u16string::npos);
                EXPECT_EQ(filter.substr(0, nul), u"Wavefront OBJ (*.obj)");
                Qel::String<char> pattern;
                Qel::Utf16ToUtf8(pattern, View(filter.substr(nul + 1, filter.find(u'\0', nul + 1) - nul - 1)));
                EXPECT_EQ(::fnmatch(pattern.CStr(), "scene.obj", 0), 0) << pattern.CStr();
                EXPECT_NE(::fnmatch(pattern.CStr(), "scene.avi", 0), 0) << pattern.CStr();
                ServeDialog(true);
                ASSERT_TRUE(MainWindowRun::WaitForWorker(project));
            });
            run.run.script.Frames(2).Do([&] {
                EXPECT_EQ(main.exporterWindow->GetParent(), nullptr) << "and stays closed";
                EXPECT_EQ(dialogs->Calls("zenity").size(), 1u);
                dialogs.reset();
                if (c.cancel) {
                    EXPECT_TRUE(ends.seen.empty());
                    EXPECT_TRUE(fs::is_empty(folder.File("out"))) << "nothing written";
                    return;
                }
                ASSERT_EQ(ends.seen.size(), 1u);
                EXPECT_EQ(ends.seen[0], std::make_pair(std::this_thread::get_id(), Result::kSucceeded));
                ASSERT_TRUE(fs::exists(obj));
                EXPECT_TRUE(fs::exists(folder.File("out/scene.mtl")));
                if (!c.picture) {
                    EXPECT_EQ(ReadBytes(obj), "mtllib scene.mtl\r\n\r\n");
                    return;
                }
                const std::string info = RunTool({"assimp", "info", obj, "-r"}).output;
                EXPECT_EQ(AssimpCount(info, "Faces"), 12 * 8) << info;
                EXPECT_EQ(AssimpCount(info, "Materials"), 2) << info;
                ASSERT_TRUE(fs::is_directory(folder.File("out/scene")));
                EXPECT_FALSE(fs::is_empty(folder.File("out/scene"))) << "the texture";
            });
        });
        EXPECT_TRUE(run.run.script.Finished());
        Ostrel::Projects::Detail::SetFootageModelExportEntry(previousEntry);
    }
}

// ---- Label column --------------------------------------------------------------------------------

struct Language {
    const char* name;
    uint32_t value;
};

class ModelExportPageColumns : public testing::TestWithParam<Language> {};

TEST_P(ModelExportPageColumns, TheCombosAndPrimScaleStartAtOneColumn)
{
    ExportPageRun run(GetParam().value);
    std::vector<float> xs;
    run.Run(kModelTab, [&](MainWindow& main) {
        ModelPage& p = PageOf(main);
        run.run.script.Frames(2).Do([&] {
            for (auto* row : {p.templateCombo.Get(), p.formatCombo.Get(), p.originCombo.Get(),
                              p.textureFormatCombo.Get(), p.textureAlignCombo.Get()})
                xs.push_back(row->combo->GetPosition(0));
            xs.push_back(p.primScale->fields[0]->GetPosition(0));
            EXPECT_GT(p.templateCombo->label->GetSize(0), 0.1f) << "the labels were measured";
        });
    });
    ASSERT_EQ(xs.size(), 6u);
    for (size_t i = 1; i < xs.size(); ++i)
        EXPECT_NEAR(xs[i], xs[0], 1e-5f) << GetParam().name << " row " << i;
}

INSTANTIATE_TEST_SUITE_P(Languages, ModelExportPageColumns,
                         testing::Values(Language{"English", Ostrel::Localization::kEnglish},
                                         Language{"Japanese", Ostrel::Localization::kJapanese}),
                         [](const testing::TestParamInfo<Language>& info) { return std::string(info.param.name); });

} // namespace
