// sanitize: address
// The project file: the archive with its one entry, the document's round trip, the forms of the
// document that read, and the files that are refused without touching the open project.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/Limits.h"
#include "base/Memory.h"
#include "base/XmlWriter.h"
#include "base/ZipArchive.h"
#include "platform/AtomicFile.h"
#include "projects/depth/DepthMap.h"
#include "projects/depth/DepthPrim.h"
#include "projects/footage2d/Layer.h"
#include "projects/footage2d/_2DFootage.h"
#include "projects/model/Composite.h"
#include "projects/model/Project.h"
#include "projects/model/Toolbox.h"
#include "support/ModelTesting.h"
#include "support/ProjectFiles.h"
#include "support/TempFolder.h"
#include "support/Utf16Text.h"
#include "support/ZipBytes.h"

namespace {

using namespace Ostrel::Projects;
using Qel::IntrusivePtr;
using TestSupport::ReadBytes;
using TestSupport::Utf16;
using TestSupport::Utf8;
using TestSupport::View;
using TestSupport::WriteBytes;

constexpr char kStart[] = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                          "<Header name=\"Varnix Ostrel\" edition=\"Beta\" build=\"Standard\" date=\"Oct 15 2012\" "
                          "time=\"21:43:05\" version=\"0.0.0.0\" />\r\n<Project>\r\n";

// An archive at path holding the given entries, written by our own archive writer.
bool WriteArchive(const std::string& path, std::initializer_list<std::pair<const char*, std::string>> entries)
{
    Zorbel::ZipArchive archive;
    if (!archive.Create(View(Utf16(path))))
        return false;
    for (const auto& [name, bytes] : entries)
        if (!archive.AddEntry(name) || !archive.Write(bytes.data(), uint32_t(bytes.size())) || !archive.CloseEntry())
            return false;
    return archive.Close();
}

// Tool settings that differ from the defaults in every stored value, each exact in six decimals.
_2DFootageToolboxProperty ChangedTools()
{
    _2DFootageToolboxProperty tools;
    tools.depthBrushOperation = kDepthBrushVertexMove;
    tools.vertexAddRule = kVertexAddDivide;
    tools.size = 7;
    tools.isSizePow = false;
    tools.power = 100.25;
    tools.value = -3.5;
    tools.isPowerDouble = false;
    return tools;
}

class ProjectFile : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(services.Started()); }
    void TearDown() override
    {
        Platform::AtomicFileWriter::FailWriteForTesting(0);
        Platform::AtomicFileWriter::FailCommitForTesting(false);
    }
    bool Save(Project& project, const std::string& path) { return project.SaveFile(View(Utf16(path))); }
    bool Load(Project& project, const std::string& path) { return project.LoadFile(View(Utf16(path))); }

    TestSupport::MainThreadServices services;
    TestSupport::TempFolder folder;
};

TEST_F(ProjectFile, EveryKindSavesOpensAndSavesAgainToTheSameDocument)
{
    const IntrusivePtr<Project> project = Qel::MakeCounted<Project>();
    TestSupport::FillWithEveryKind(*project);
    project->GetToolbox()->Get2DFootageToolbox()->SetProperty(ChangedTools(), nullptr);
    RendererToolboxProperty switches;
    switches.isEnableZTest = false;
    switches.isEnableReducer = true;
    switches.isEnableAlphaTest = true;  // not stored
    switches.isEnableAlphaBlend = false; // not stored
    project->GetToolbox()->GetRendererToolbox()->SetProperty(switches, nullptr, true);
    const std::string first = folder.File("first.ostprj");
    ASSERT_TRUE(Save(*project, first));

    // One deflated entry, exactly "Project.xml".
    const std::string archive = ReadBytes(first);
    const TestSupport::ZipLayout layout = TestSupport::FindZipLayout(archive);
    ASSERT_TRUE(layout.valid);
    EXPECT_EQ(TestSupport::GetLe16(archive, layout.endRecord + 10), 1u) << "entries in the archive";
    EXPECT_EQ(TestSupport::GetLe16(archive, layout.centralHeader + 10), 8u) << "deflate";
    EXPECT_EQ(archive.substr(layout.centralHeader + TestSupport::ZipLayout::kCentralName, 11), "Project.xml");
    const std::string document = TestSupport::ReadDocumentEntry(first);
    EXPECT_EQ(document.substr(0, sizeof(kStart) - 1), kStart);
    // The toolbox stands between the settings and the footages.
    const size_t toolbox = document.find("\r\n    <Toolbox>\r\n");
    ASSERT_NE(toolbox, std::string::npos);
    EXPECT_LT(document.find("</ProjectProperty>"), toolbox);
    EXPECT_LT(toolbox, document.find("<Footages>"));

    const IntrusivePtr<Project> loaded = Qel::MakeCounted<Project>();
    ASSERT_TRUE(Load(*loaded, first));
    EXPECT_EQ(Utf8(loaded->GetFilePath().View()), first);
    EXPECT_EQ(loaded->GetCommandHistory().GetUndoCount(), 0u);
    EXPECT_FALSE(loaded->GetCommandHistory().IsModified());
    // Doubles are stored with six decimals, so the settings are compared where that is exact.
    EXPECT_EQ(loaded->GetProperty().projectionParam.fov, 30.0);
    EXPECT_EQ(loaded->GetProperty().exportParam.modelParam.textureSize, 1024u);
    EXPECT_EQ(loaded->GetToolbox()->Get2DFootageToolbox()->GetProperty(), ChangedTools());
    RendererToolboxProperty loadedSwitches = switches;
    loadedSwitches.isEnableAlphaTest = false;
    loadedSwitches.isEnableAlphaBlend = true;
    EXPECT_EQ(loaded->GetToolbox()->GetRendererToolbox()->GetProperty(), loadedSwitches);
    const auto footages = loaded->GetFootages().Snapshot();
    const auto composites = loaded->GetComposites().Snapshot();
    ASSERT_EQ(footages.Count(), 5u);
    ASSERT_EQ(composites.Count(), 3u) << "the file's composites replace the default one";
    EXPECT_EQ(footages[1]->GetParent(), footages[0].Get());
    EXPECT_EQ(composites[2]->GetParent(), composites[1].Get());
    const auto layers = composites[2]->GetLayers().Snapshot();
    ASSERT_EQ(layers.Count(), 5u);
    EXPECT_EQ(layers[0]->GetBindFootage(), footages[1]);
    EXPECT_EQ(layers[3]->GetBindComposite(), composites[0]);

    const std::string second = folder.File("second.ostprj");
    ASSERT_TRUE(Save(*loaded, second));
    EXPECT_EQ(TestSupport::ReadDocumentEntry(second), document);

    // Left for a look with other zip tools (unzip -t, Python's zipfile).
    if (const char* output = std::getenv("OSTREL_TEST_OUTPUT"))
        std::filesystem::copy_file(first, std::filesystem::path(output) / "roundtrip.ostprj",
                                   std::filesystem::copy_options::overwrite_existing);
}

TEST_F(ProjectFile, DocumentFormsThatRead)
{
    const std::string bom = "\xEF\xBB\xBF";
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
    const std::string oneComposite = "<Project><Composites><Composite name=\"c\" /></Composites></Project>";
    struct Case {
        const char* name;
        std::string text;
        bool ok;
        uint32_t footages;
        uint32_t composites;
        double fov; // of the project's settings afterwards
    };
    const Case cases[] = {
        {"empty", "", true, 0, 0, 45.0},
        {"only the declaration", bom + declaration, true, 0, 0, 45.0},
        {"no mark, no declaration", oneComposite, true, 0, 1, 45.0},
        {"a UTF-16 mark is stepped over", "\xFF\xFE" + oneComposite, true, 0, 1, 45.0},
        {"header first", bom + declaration + "<Header name=\"x\" />" + oneComposite, true, 0, 1, 45.0},
        {"two projects read into one",
         "<Project><ProjectProperty><ProjectionParam fov=\"10.0\" /></ProjectProperty>"
         "<Footages><FootageSet /></Footages></Project>"
         "<Project><ProjectProperty><ProjectionParam fov=\"20.0\" /></ProjectProperty>"
         "<Footages><MovieFootage /></Footages><Composites><CompositeSet /></Composites></Project>",
         true, 2, 1, 20.0},
        {"a name in another letter case is skipped", "<project><Composites><Composite /></Composites></project>",
         true, 0, 0, 45.0},
        {"unknown children are skipped", "<Project><Toolbox><X><Y /></X></Toolbox>" + oneComposite.substr(9), true,
         0, 1, 45.0},
        {"ends inside the project", "<Project><Composites><Composite name=\"c\" />", false, 0, 1, 45.0},
        {"ends inside a composite", "<Project><Composites><Composite name=\"c\"><Layers>", false, 0, 1, 45.0},
        {"ends inside the settings", "<Project><ProjectProperty><ProjectionParam fov=\"20.0\" />", false, 0, 0, 20.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const IntrusivePtr<Project> project = Qel::MakeCounted<Project>(Project::WithoutComposite());
        EXPECT_EQ(project->ReadDocument(Qel::ConstString<char>::From(c.text)), c.ok);
        EXPECT_EQ(project->GetFootages().GetCount(), c.footages);
        EXPECT_EQ(project->GetComposites().GetCount(), c.composites);
        EXPECT_EQ(project->GetProperty().projectionParam.fov, c.fov);
    }
}

TEST_F(ProjectFile, ReferencesResolveAcrossTheDocument)
{
    // Composites before footages, and a member before its folder.
    const std::string text = "<Project><Composites><Composite identifier=\"c\"><Layers>"
                             "<MovieLayer bindFootageIdentifier=\"m\" /></Layers></Composite></Composites>"
                             "<Footages><MovieFootage identifier=\"m\" parentFootageIdentifier=\"f\" />"
                             "<FootageSet identifier=\"f\" /></Footages></Project>";
    const IntrusivePtr<Project> project = Qel::MakeCounted<Project>(Project::WithoutComposite());
    ASSERT_TRUE(project->ReadDocument(Qel::ConstString<char>::From(text)));
    const auto footages = project->GetFootages().Snapshot();
    ASSERT_EQ(footages.Count(), 2u);
    EXPECT_EQ(footages[0]->GetParent(), footages[1].Get());
    EXPECT_EQ(project->GetComposites().At(0)->GetLayers().At(0)->GetBindFootage(), footages[0]);
}

// Every refused file: false, and the open project exactly as it was.
TEST_F(ProjectFile, RefusedFilesLeaveTheOpenProjectAsItWas)
{
    const std::string good = folder.File("good.ostprj");
    {
        const IntrusivePtr<Project> source = Qel::MakeCounted<Project>();
        TestSupport::FillWithEveryKind(*source);
        source->GetToolbox()->Get2DFootageToolbox()->ApplyProperty(ChangedTools());
        ASSERT_TRUE(Save(*source, good));
    }
    const std::string archive = ReadBytes(good);
    const TestSupport::ZipLayout layout = TestSupport::FindZipLayout(archive);
    ASSERT_TRUE(layout.valid);
    std::string damaged = archive;
    damaged[layout.data + layout.compressedSize / 2] ^= 0x55;
    // Directory fields changed behind the data's back: a wrong CRC, a size the data does not
    // reach, a size above the project-wide cap (nothing may be allocated for it).
    auto patched = [&](size_t field, uint32_t value) {
        std::string bytes = archive;
        TestSupport::PutLe32(bytes, layout.centralHeader + field, value);
        TestSupport::PutLe32(bytes, field - 2, value); // the local header's copy (offsets 14, 18, 22)
        return bytes;
    };
    const uint32_t crc = TestSupport::GetLe32(archive, layout.centralHeader + TestSupport::ZipLayout::kCentralCrc);
    const uint32_t size =
        TestSupport::GetLe32(archive, layout.centralHeader + TestSupport::ZipLayout::kCentralUncompressedSize);
    const std::string badCrc = patched(TestSupport::ZipLayout::kCentralCrc, crc ^ 1);
    const std::string longer = patched(TestSupport::ZipLayout::kCentralUncompressedSize, size + 100);
    const std::string aboveCap =
        patched(TestSupport::ZipLayout::kCentralUncompressedSize, uint32_t(Qel::kMaxBlockBytes + 1));

    struct Case {
        const char* name;
        std::function<bool(const std::string&)> make; // writes the file; false when it could not
    };
    const Case cases[] = {
        {"missing", [](const std::string&) { return true; }},
        {"empty", [](const std::string& p) { return WriteBytes(p, ""); }},
        {"a text file", [](const std::string& p) { return WriteBytes(p, "<Project>not an archive</Project>\n"); }},
        {"cut after the local header", [&](const std::string& p) { return WriteBytes(p, archive.substr(0, 30)); }},
        {"cut in the data", [&](const std::string& p) { return WriteBytes(p, archive.substr(0, archive.size() / 2)); }},
        {"cut before the directory",
         [&](const std::string& p) { return WriteBytes(p, archive.substr(0, layout.centralHeader)); }},
        {"cut in the end record",
         [&](const std::string& p) { return WriteBytes(p, archive.substr(0, layout.endRecord + 10)); }},
        {"checksum mismatch", [&](const std::string& p) { return WriteBytes(p, badCrc); }},
        {"declared size larger than the data", [&](const std::string& p) { return WriteBytes(p, longer); }},
        {"declared size above the cap", [&](const std::string& p) { return WriteBytes(p, aboveCap); }},
        {"only PROJECT.XML", [&](const std::string& p) {
             return WriteArchive(p, {{"PROJECT.XML", TestSupport::ReadDocumentEntry(good)}});
         }},
        {"damaged entry", [&](const std::string& p) { return WriteBytes(p, damaged); }},
        {"no Project.xml", [&](const std::string& p) { return WriteArchive(p, {{"project.xml", "<Project />"}}); }},
        {"a truncated document",
         [&](const std::string& p) {
             const std::string text = TestSupport::ReadDocumentEntry(good);
             return WriteArchive(p, {{"Project.xml", text.substr(0, text.size() - 40)}});
         }},
        {"a document that ends inside the toolbox",
         [&](const std::string& p) {
             const std::string text = TestSupport::ReadDocumentEntry(good);
             const size_t end = text.find("</2DFootageToolbox>");
             return end != std::string::npos && WriteArchive(p, {{"Project.xml", text.substr(0, end)}});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.File(std::string(c.name) + ".ostprj");
        ASSERT_TRUE(c.make(path));
        const IntrusivePtr<Project> project = Qel::MakeCounted<Project>();
        project->SetFilePath(u"/somewhere/open.ostprj");
        ProjectProperty settings = project->GetProperty();
        settings.projectionParam.fov = 12.0;
        project->SetProperty(settings, nullptr);
        const CompositePtr composite = project->GetComposites().At(0);
        const IntrusivePtr<_2DFootageToolbox> tools = project->GetToolbox()->Get2DFootageToolbox();
        _2DFootageToolboxProperty ownTools;
        ownTools.size = 3;
        tools->ApplyProperty(ownTools);

        EXPECT_FALSE(Load(*project, path));
        EXPECT_EQ(tools->GetProperty(), ownTools);
        EXPECT_EQ(Utf8(project->GetFilePath().View()), "/somewhere/open.ostprj");
        EXPECT_EQ(project->GetProperty().projectionParam.fov, 12.0);
        EXPECT_EQ(project->GetComposites().GetCount(), 1u);
        EXPECT_EQ(project->GetComposites().At(0), composite);
        EXPECT_EQ(project->GetCurrentComposite(), composite);
        EXPECT_EQ(project->GetFootages().GetCount(), 0u);
        EXPECT_EQ(project->GetCommandHistory().GetUndoCount(), 1u);
        EXPECT_TRUE(project->GetCommandHistory().IsModified());
    }
}

// Folders nested to the limit load; one level deeper is refused as damaged and the open
// project stays as it was. The innermost folder comes first, so that every parent is found
// after its member.
TEST_F(ProjectFile, FoldersNestDownToTheDepthLimitOnly)
{
    const auto chain = [](const char* element, const char* parentAttribute, uint32_t depth) {
        std::string text;
        for (uint32_t i = depth; i-- > 0;) {
            text += "<" + std::string(element) + " identifier=\"n" + std::to_string(i) + "\"";
            if (i > 0)
                text += " " + std::string(parentAttribute) + "=\"n" + std::to_string(i - 1) + "\"";
            text += " />";
        }
        return text;
    };
    const auto footages = [&](uint32_t depth) {
        return "<Footages>" + chain("FootageSet", "parentFootageIdentifier", depth) + "</Footages>";
    };
    const auto composites = [&](uint32_t depth) {
        return "<Composites>" + chain("CompositeSet", "parentCompositeIdentifier", depth) + "</Composites>";
    };
    // The depth of the deepest item, following parents.
    const auto deepest = [](const auto& items) {
        uint32_t most = 0;
        for (const auto& item : items) {
            uint32_t level = 0;
            for (auto* walk = item.Get(); walk && level <= Qel::kMaxFolderDepth + 1; walk = walk->GetParent())
                ++level;
            most = std::max(most, level);
        }
        return most;
    };
    constexpr uint32_t kLimit = Qel::kMaxFolderDepth;
    struct Case {
        const char* name;
        std::string body;
        bool loads;
        uint32_t footageDepth, compositeDepth;
    };
    const Case cases[] = {
        {"footage folders at the limit", footages(kLimit), true, kLimit, 0},
        {"composite folders at the limit", composites(kLimit), true, 0, kLimit},
        {"footage folders one deeper", footages(kLimit + 1), false, 0, 0},
        {"composite folders one deeper", composites(kLimit + 1), false, 0, 0},
        {"one deeper among shallow ones", footages(3) + composites(kLimit + 1), false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.File(std::string(c.name) + ".ostprj");
        ASSERT_TRUE(WriteArchive(path, {{"Project.xml", kStart + c.body + "</Project>"}}));
        const IntrusivePtr<Project> project = Qel::MakeCounted<Project>();
        project->SetFilePath(u"/somewhere/open.ostprj");
        const CompositePtr composite = project->GetComposites().At(0);

        ASSERT_EQ(Load(*project, path), c.loads);
        if (c.loads) {
            EXPECT_EQ(Utf8(project->GetFilePath().View()), path);
            EXPECT_EQ(deepest(project->GetFootages().Snapshot()), c.footageDepth);
            EXPECT_EQ(deepest(project->GetComposites().Snapshot()), c.compositeDepth);
        } else {
            EXPECT_EQ(Utf8(project->GetFilePath().View()), "/somewhere/open.ostprj");
            EXPECT_EQ(project->GetComposites().GetCount(), 1u);
            EXPECT_EQ(project->GetComposites().At(0), composite);
            EXPECT_EQ(project->GetFootages().GetCount(), 0u);
        }
    }
}

// The first layer of the first footage, which the crafted documents below all have.
_2DFootage::LayerPtr FirstLayerOf(Project& project)
{
    _2DFootage* footage = _2DFootage::CastFrom(project.GetFootages().At(0).Get());
    EXPECT_TRUE(footage);
    const _2DFootage::LayerPtr layer = footage ? footage->GetLayers().At(0) : _2DFootage::LayerPtr();
    EXPECT_TRUE(layer);
    return layer;
}

// Documents made to hurt: each reads what it holds, without sanitizer reports, deep recursion or
// blocks beyond the cap.
TEST_F(ProjectFile, CraftedDocumentsLoadWhatTheyHold)
{
    std::string nested = "<Project>";
    for (int i = 0; i < 100000; ++i)
        nested += "<U>";
    for (int i = 0; i < 100000; ++i)
        nested += "</U>";
    nested += "<Composites><Composite /></Composites></Project>";
    std::string values = "{";
    values.reserve(40000010);
    for (int i = 0; i < 10000000; ++i)
        values += "1.0,";
    values += "}";
    auto inLayer = [](const std::string& element) {
        return "<Project><Footages><2DFootage name=\"f\"><Layers><Layer name=\"l\">" + element +
            "</Layer></Layers></2DFootage></Footages></Project>";
    };
    struct Case {
        const char* name;
        std::string text;
        std::function<void(Project&)> check;
    };
    const Case cases[] = {
        {"100,000 nested unknown elements", nested,
         [](Project& p) { EXPECT_EQ(p.GetComposites().GetCount(), 1u); }},
        // Resolution 1 lays one node per vertex, so these lattices match their image regions and
        // reach the value reader.
        {"a huge depth-map region",
         inLayer("<DepthMap physicalDepthMapRegion=\"{0,0,100000,100000}\" physicalImageRegion=\"{0,0,100000,100000}\">"
                 "<DepthMapProperty resolution=\"1\" /><PhysicalDepthMap values=\"{1.0,2.0}\" /></DepthMap>"),
         [](Project& p) {
             const auto layer = FirstLayerOf(p);
             ASSERT_TRUE(layer);
             const auto map = layer->GetDepthMap();
             EXPECT_EQ(map->GetProperty().resolution, 1);
             EXPECT_FALSE(map->GetLattice()) << "ten billion nodes are over the cap: no lattice";
         }},
        {"10,000,000 values for a 2 x 2 lattice",
         inLayer("<DepthMap physicalDepthMapRegion=\"{0,0,2,2}\" physicalImageRegion=\"{0,0,2,2}\">"
                 "<DepthMapProperty resolution=\"1\" /><PhysicalDepthMap values=\"" + values + "\" /></DepthMap>"),
         [](Project& p) {
             const auto layer = FirstLayerOf(p);
             ASSERT_TRUE(layer);
             const auto lattice = layer->GetDepthMap()->GetLattice();
             ASSERT_TRUE(lattice);
             EXPECT_EQ(lattice->region, (Detail::VertexRegion{0, 0, 2, 2}));
             ASSERT_EQ(lattice->values.Count(), 4u) << "the list is cut to the lattice";
             for (const double value : lattice->values)
                 EXPECT_EQ(value, 1.0);
         }},
        {"vertices near the ends of the integer range",
         inLayer("<DepthPrim><Vertices><Vertex xy=\"{2147483647,-2147483648}\" depth=\"1e308\" />"
                 "<Vertex xy=\"{-2147483648,2147483647}\" depth=\"-1e308\" /></Vertices>"
                 "<Lines><Line xy=\"{{2147483647,-2147483648},{-2147483648,2147483647}}\" /></Lines>"
                 "<Triangles><Triangle xy=\"{{2147483647,2147483647},{-2147483648,0},{0,-2147483648}}\" />"
                 "</Triangles></DepthPrim>"),
         [](Project& p) {
             const auto layer = FirstLayerOf(p);
             ASSERT_TRUE(layer);
             const auto prim = layer->GetDepthPrim();
             ASSERT_EQ(prim->vertices.Count(), 2u);
             EXPECT_EQ(prim->vertices[0].x, INT32_MAX);
             EXPECT_EQ(prim->vertices[0].y, INT32_MIN);
             EXPECT_EQ(prim->vertices[1].depth, -1e308);
             EXPECT_EQ(prim->lines.Count(), 1u);
             EXPECT_EQ(prim->triangles.Count(), 1u);
         }},
        {"names with invalid UTF-8",
         "<Project><Composites><Composite name=\"a\xFF\xC0\xE2\x82\" /></Composites>"
         "<Footages><FootageSet name=\"\xED\xA0\x80\" /></Footages></Project>",
         [](Project& p) {
             ASSERT_EQ(p.GetComposites().GetCount(), 1u);
             const std::u16string name(p.GetComposites().At(0)->GetName().View());
             ASSERT_FALSE(name.empty());
             EXPECT_EQ(name[0], u'a');
             for (char16_t unit : name.substr(1))
                 EXPECT_EQ(unit, u'\xFFFD');
         }},
        {"references to absent objects and to the object itself",
         "<Project><Footages><FootageSet identifier=\"s\" parentFootageIdentifier=\"s\" />"
         "<MovieFootage identifier=\"m\" parentFootageIdentifier=\"nowhere\" /></Footages>"
         "<Composites><CompositeSet identifier=\"cs\" parentCompositeIdentifier=\"cs\" />"
         "<Composite identifier=\"c\" parentCompositeIdentifier=\"nowhere\"><Layers>"
         "<CompositeLayer identifier=\"l\" parentLayerIdentifier=\"l\" bindCompositeIdentifier=\"c\" />"
         "<MovieLayer identifier=\"k\" parentLayerIdentifier=\"nowhere\" bindFootageIdentifier=\"s\" />"
         "</Layers></Composite></Composites></Project>",
         [](Project& p) {
             const auto footages = p.GetFootages().Snapshot();
             const auto composites = p.GetComposites().Snapshot();
             ASSERT_EQ(footages.Count(), 2u);
             ASSERT_EQ(composites.Count(), 2u);
             EXPECT_EQ(footages[0]->GetParent(), nullptr) << "no folder holds itself";
             EXPECT_EQ(footages[1]->GetParent(), nullptr);
             EXPECT_EQ(composites[0]->GetParent(), nullptr);
             EXPECT_EQ(composites[1]->GetParent(), nullptr);
             const auto layers = composites[1]->GetLayers().Snapshot();
             ASSERT_EQ(layers.Count(), 2u);
             EXPECT_EQ(layers[0]->GetParent(), nullptr) << "no layer is its own parent";
             EXPECT_FALSE(layers[0]->GetBindComposite()) << "no composite shows itself";
             EXPECT_EQ(layers[1]->GetParent(), nullptr);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const IntrusivePtr<Project> project = Qel::MakeCounted<Project>(Project::WithoutComposite());
        EXPECT_TRUE(project->ReadDocument(Qel::ConstString<char>::From(c.text)));
        c.check(*project);
        // What was read writes again.
        Qel::XmlWriter writer;
        EXPECT_TRUE(project->WriteXml(writer));
    }
}

TEST_F(ProjectFile, ExtraEntriesAreIgnoredAndNotKept)
{
    const std::string path = folder.File("extra.ostprj");
    ASSERT_TRUE(WriteArchive(path, {{"readme.txt", "hello"}, {"Project.xml", "<Project><Composites><Composite "
                                                                              "name=\"only\" /></Composites></Project>"}}));
    const IntrusivePtr<Project> project = Qel::MakeCounted<Project>();
    ASSERT_TRUE(Load(*project, path));
    ASSERT_EQ(project->GetComposites().GetCount(), 1u);
    EXPECT_EQ(Utf8(project->GetComposites().At(0)->GetName().View()), "only");
    ASSERT_TRUE(Save(*project, path));
    const std::string archive = ReadBytes(path);
    const TestSupport::ZipLayout layout = TestSupport::FindZipLayout(archive);
    ASSERT_TRUE(layout.valid);
    EXPECT_EQ(TestSupport::GetLe16(archive, layout.endRecord + 10), 1u);
}

// A save that fails anywhere: false, the previous file byte for byte, no stray file.
TEST_F(ProjectFile, FailedSavesKeepThePreviousFile)
{
    const std::string path = folder.File("kept.ostprj");
    ASSERT_TRUE(WriteBytes(path, "previous project"));
    const IntrusivePtr<Project> project = Qel::MakeCounted<Project>();
    TestSupport::FillWithEveryKind(*project);
    struct Case {
        const char* name;
        std::string target;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"folder missing", folder.File("missing/kept.ostprj"), [] {}},
        {"a write fails", path, [] { Platform::AtomicFileWriter::FailWriteForTesting(1); }},
        {"the disk is full at the rename", path, [] { Platform::AtomicFileWriter::FailCommitForTesting(true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        EXPECT_FALSE(Save(*project, c.target));
        Platform::AtomicFileWriter::FailWriteForTesting(0);
        Platform::AtomicFileWriter::FailCommitForTesting(false);
        EXPECT_EQ(ReadBytes(path), "previous project");
        EXPECT_EQ(TestSupport::CountEntries(folder.Path()), 1u);
    }
}

TEST_F(ProjectFile, ModelExportNeedsAnExportComposite)
{
    const IntrusivePtr<Project> project = Qel::MakeCounted<Project>();
    const std::string path = folder.File("scene.obj");
    EXPECT_FALSE(project->RunModelExport(View(Utf16(path))));
    EXPECT_FALSE(std::filesystem::exists(path));
    project->SetExportComposite(project->GetCurrentComposite());
    EXPECT_TRUE(project->RunModelExport(View(Utf16(path))));
    EXPECT_TRUE(std::filesystem::exists(path));
}

// A project whose model exporter could not be made (memory ran out while the project was built)
// refuses a model export and writes nothing, even with an export composite.
TEST_F(ProjectFile, ModelExportNeedsAModelExporter)
{
    IntrusivePtr<Project> project;
    // The first failure point after the movie exporter, which the project makes just before.
    const auto withoutModelExporter = [&] {
        return project && project->GetMovieExporter() && !project->GetModelExporter();
    };
    for (int64_t successes = 0; successes < 1000 && !withoutModelExporter(); ++successes) {
        Qel::ScopedAllocationFailure failure(successes);
        project = Qel::MakeCounted<Project>(Project::WithoutComposite());
    }
    ASSERT_TRUE(withoutModelExporter());
    const CompositePtr composite = Qel::MakeCounted<Composite>(project.Get(), nullptr);
    ASSERT_TRUE(composite && project->GetComposites().Add(composite));
    project->SetExportComposite(composite);
    ASSERT_EQ(project->GetExportComposite(), composite);
    const std::string path = folder.File("scene.obj");
    EXPECT_FALSE(project->RunModelExport(View(Utf16(path))));
    EXPECT_EQ(TestSupport::CountEntries(folder.Path()), 0u) << "nothing written";
}

} // namespace
