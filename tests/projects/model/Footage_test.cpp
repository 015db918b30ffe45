// sanitize: address
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/XmlReader.h"
#include "base/XmlWriter.h"
#include "framework/widgets/TreeNodes.h"
#include "projects/model/FootageKinds.h"
#include "projects/model/Project.h"
#include "projects/model/ProjectXmlContext.h"
#include "projects/footage2d/DrawImage.h"
#include "projects/footage2d/_2DFootage.h"
#include "support/Utf16Text.h"

namespace {

using namespace Ostrel::Projects;
using Qel::IntrusivePtr;
using TestSupport::Utf16;
using TestSupport::Utf8;
using TestSupport::View;

constexpr uint32_t kEnd = 0xFFFFFFFFu;

// An explorer row that remembers its labels.
template <typename Row>
struct RecordingRow final : Row {
    std::vector<std::string> labels;
    void SetLabel(Qel::ConstString<char16_t> text) override { labels.push_back(Utf8(text.View())); }
};
using FolderRow = RecordingRow<Zorbel::Windows::Controls::TreeFolder>;
using ItemRow = RecordingRow<Zorbel::Windows::Controls::TreeItem>;

using Maker = std::function<FootagePtr(Project*)>;
struct KindCase {
    const char* element;
    uint32_t kind;
    Maker make;
};
const std::vector<KindCase>& SimpleKinds()
{
    static const std::vector<KindCase> cases = {
        {"FootageSet", IFootage::kFolder, [](Project* p) { return FootagePtr(Qel::MakeCounted<FootageSet>(p, nullptr)); }},
        {"3DFootage", IFootage::k3D, [](Project* p) { return FootagePtr(Qel::MakeCounted<_3DFootage>(p, nullptr)); }},
        {"MovieFootage", IFootage::kMovie, [](Project* p) { return FootagePtr(Qel::MakeCounted<MovieFootage>(p, nullptr)); }},
        {"SoundFootage", IFootage::kSound, [](Project* p) { return FootagePtr(Qel::MakeCounted<SoundFootage>(p, nullptr)); }},
    };
    return cases;
}

FootagePtr Named(FootagePtr footage, const char* name)
{
    if (name)
        footage->SetName(View(Utf16(name)));
    return footage;
}

// Appends footages (named before they are bound) to a project's array without commands.
void AddAll(Project& project, const std::vector<FootagePtr>& footages)
{
    for (const FootagePtr& f : footages) {
        f->SetOwner(&project);
        project.GetFootages().Add(f);
    }
}

std::string Saved(Project& project)
{
    ProjectXmlContext context;
    Qel::XmlWriter writer;
    EXPECT_TRUE(project.WriteFootagesXml(context, writer));
    return std::string(writer.Text().View());
}

// A new project with the footages of document (a "Footages" element), re-linked.
IntrusivePtr<Project> Loaded(const std::string& document)
{
    IntrusivePtr<Project> project = Qel::MakeCounted<Project>();
    Qel::XmlReader reader(Qel::ConstString<char>::From(document));
    ProjectXmlContext context;
    while (reader.Next())
        if (reader.IsStart() && reader.Name().Equals("Footages")) {
            EXPECT_TRUE(project->ReadFootagesXml(context, reader));
            break;
        }
    project->ResolveFootageIdentifiers();
    return project;
}

TEST(FootageNames, DisplayNameIsTheNameOrTheWordInBrackets)
{
    for (const KindCase& c : SimpleKinds()) {
        SCOPED_TRACE(c.element);
        const FootagePtr footage = c.make(nullptr);
        EXPECT_EQ(Utf8(footage->GetDisplayName().View()), "(Footage)");
        footage->SetName(u"Sky (far)");
        EXPECT_EQ(Utf8(footage->GetDisplayName().View()), "Sky (far)");
        EXPECT_EQ(footage->GetKind(), c.kind);
        EXPECT_EQ(Utf8(std::u16string(u"") + std::u16string(footage->GetFileName().View())), "");
        EXPECT_FALSE(footage->HitTest(Qel::Vector3<double>(), Qel::Vector3<double>()));
        EXPECT_TRUE(footage->IsKindOf(&IFootage::kTypeTag));
        EXPECT_EQ(std::string(footage->GetTypeName().View()), c.element);
    }
    // An unnamed 2D footage shows its image file name without folder and extension.
    const IntrusivePtr<_2DFootage> image = Qel::MakeCounted<_2DFootage>();
    image->GetDrawImage()->StoreFileName(u"/p/a.png");
    EXPECT_EQ(Utf8(image->GetDisplayName().View()), "(a)");
}

TEST(FootageNames, UniqueNameCountsEarlierFootagesWithThatExactName)
{
    IntrusivePtr<Project> project = Qel::MakeCounted<Project>();
    const FootagePtr first = Named(Qel::MakeCounted<FootageSet>(), "Footage");
    const FootagePtr unnamed = Qel::MakeCounted<_3DFootage>();
    const FootagePtr second = Named(Qel::MakeCounted<MovieFootage>(), "Footage");
    const FootagePtr other = Named(Qel::MakeCounted<MovieFootage>(), "footage");
    const FootagePtr subject = Qel::MakeCounted<SoundFootage>();
    const FootagePtr later = Named(Qel::MakeCounted<FootageSet>(), "Footage");
    EXPECT_EQ(Utf8(subject->GetUniqueName().View()), "Footage") << "unbound";
    AddAll(*project, {first, unnamed, second, other, subject, later});
    EXPECT_EQ(Utf8(subject->GetUniqueName().View()), "Footage(3)");
    EXPECT_EQ(Utf8(unnamed->GetUniqueName().View()), "Footage(2)");
    EXPECT_EQ(Utf8(first->GetUniqueName().View()), "Footage");
    EXPECT_EQ(Utf8(other->GetUniqueName().View()), "footage");
}

TEST(FootageNames, ARenameRelabelsTheFolderRowAndAnnouncesOnTheProject)
{
    IntrusivePtr<Project> project = Qel::MakeCounted<Project>();
    const FootagePtr folder = Qel::MakeCounted<FootageSet>(project.Get(), nullptr);
    FolderRow folderRow;
    ItemRow itemRow;
    folder->SetViewLink(&folderRow);
    std::vector<const void*> senders;
    struct Listener {
        std::vector<const void*>* senders;
        void Changed(Project&, const FootagePtr&, const void* sender) { senders->push_back(sender); }
    } listener{&senders};
    project->OnFootageChanged.Connect(&listener, &Listener::Changed);
    int sender = 0;
    folder->SetName(u"Clouds", &sender);
    EXPECT_EQ(folderRow.labels, std::vector<std::string>{"Clouds"});
    EXPECT_EQ(senders, std::vector<const void*>{&sender});
    // Footage rows are folders: an item row is left alone; a cleared link is never called.
    folder->SetViewLink(&itemRow);
    folder->SetName(u"Rain", &sender);
    folder->SetViewLink(nullptr);
    folder->SetName(u"Snow", &sender);
    EXPECT_TRUE(itemRow.labels.empty());
    EXPECT_EQ(folderRow.labels, std::vector<std::string>{"Clouds"});
    EXPECT_EQ(senders.size(), 3u);
}

TEST(FootageClone, CopiesNameKindParentAndViewLinkButNoIdentifiers)
{
    IntrusivePtr<Project> source = Loaded(
        "<Footages><FootageSet name=\"Box\" identifier=\"1\" parentFootageIdentifier=\"0\"/>"
        "<MovieFootage name=\"Clip\" identifier=\"2\" parentFootageIdentifier=\"1\"/></Footages>");
    ASSERT_EQ(source->GetFootages().GetCount(), 2u);
    const FootagePtr clip = source->GetFootages().At(1);
    IntrusivePtr<Project> target = Qel::MakeCounted<Project>();
    const FootagePtr parent = Qel::MakeCounted<FootageSet>(target.Get(), nullptr);
    FolderRow row;
    const FootagePtr copy = clip->Clone(target.Get(), &row, parent.Get());
    ASSERT_TRUE(copy);
    EXPECT_EQ(Utf8(copy->GetName().View()), "Clip");
    EXPECT_EQ(copy->GetKind(), IFootage::kMovie);
    EXPECT_TRUE(copy->IsKindOf(&MovieFootage::kTypeTag));
    EXPECT_EQ(copy->GetParent(), parent.Get());
    EXPECT_EQ(copy->GetViewLink(), &row);
    EXPECT_EQ(copy->GetOwner().Get(), target.Get());
    EXPECT_TRUE(copy->GetIdentifier().IsEmpty());
    EXPECT_TRUE(copy->GetParentIdentifier().IsEmpty());
    EXPECT_FALSE(clip->GetIdentifier().IsEmpty());
}

TEST(FootageFile, KindsNamesAndTheFolderTreeComeBack)
{
    const std::string awkward = "Wolke \xE2\x98\x81 \"a\" <b> & c";
    IntrusivePtr<Project> project = Qel::MakeCounted<Project>();
    std::vector<FootagePtr> footages;
    for (const KindCase& c : SimpleKinds())
        footages.push_back(Named(c.make(nullptr), c.element));
    footages.push_back(Named(Qel::MakeCounted<_2DFootage>(), "Picture"));
    footages[0]->SetName(View(Utf16(awkward)));
    // Everything but the folder sits inside it; the 2D footage inside the movie footage's place.
    for (size_t i = 1; i < footages.size(); ++i)
        footages[i]->SetParent(footages[0].Get());
    AddAll(*project, footages);

    const std::string text = Saved(*project);
    EXPECT_EQ(text.find("0x"), std::string::npos) << "no addresses in the file";
    EXPECT_NE(text.find("&quot;a&quot; &lt;b&gt; &amp; c"), std::string::npos) << text;
    EXPECT_NE(text.find("parentFootageIdentifier=\"0000000000000000\""), std::string::npos);
    EXPECT_NE(text.find("<3DFootageProperty"), std::string::npos);

    IntrusivePtr<Project> loaded = Loaded(text);
    const auto back = loaded->GetFootages().Snapshot();
    ASSERT_EQ(back.Count(), footages.size());
    for (uint32_t i = 0; i < back.Count(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Utf8(back[i]->GetName().View()), Utf8(footages[i]->GetName().View()));
        EXPECT_EQ(back[i]->GetKind(), footages[i]->GetKind());
        EXPECT_EQ(std::string(back[i]->GetTypeName().View()), std::string(footages[i]->GetTypeName().View()));
        EXPECT_EQ(back[i]->GetParent(), i == 0 ? nullptr : back[0].Get());
        EXPECT_EQ(back[i]->GetOwner().Get(), loaded.Get());
    }
    EXPECT_EQ(loaded->GetCommandHistory().GetUndoCount(), 0u) << "loading records nothing";
    // A second save of the loaded project describes the same tree.
    EXPECT_EQ(Saved(*loaded), text);
}

TEST(FootageFile, UnknownAttributesAndChildrenAreSkipped)
{
    IntrusivePtr<Project> project = Loaded(
        "<Footages><Unknown name=\"x\"><FootageSet/></Unknown>"
        "<3DFootage extra=\"1\" name=\"Mesh\" identifier=\"7\" parentFootageIdentifier=\"0\" other=\"&amp;\">"
        "<3DFootageProperty/><Extra a=\"b\"><Child><Grandchild/></Child>text</Extra></3DFootage>"
        "<FootageSet name=\"After\"/></Footages>");
    const auto footages = project->GetFootages().Snapshot();
    ASSERT_EQ(footages.Count(), 2u);
    EXPECT_EQ(Utf8(footages[0]->GetName().View()), "Mesh");
    EXPECT_EQ(std::string(footages[0]->GetIdentifier().View()), "7");
    EXPECT_EQ(std::string(footages[0]->GetParentIdentifier().View()), "0");
    EXPECT_EQ(footages[0]->GetParent(), nullptr);
    EXPECT_EQ(Utf8(footages[1]->GetName().View()), "After");
}

TEST(FootageFile, CraftedParentLinksNeverMakeAFootageItsOwnAncestor)
{
    struct Case {
        const char* name;
        const char* document;
        std::vector<int> parents; // index of each footage's parent, -1 for none
    };
    const std::vector<Case> cases = {
        {"no identifiers at all", "<Footages><FootageSet name=\"A\"/><FootageSet name=\"B\"/><3DFootage /></Footages>",
         {-1, -1, -1}},
        {"its own identifier",
         "<Footages><FootageSet identifier=\"5\" parentFootageIdentifier=\"5\"/></Footages>", {-1}},
        {"two folders naming each other",
         "<Footages><FootageSet identifier=\"1\" parentFootageIdentifier=\"2\"/>"
         "<FootageSet identifier=\"2\" parentFootageIdentifier=\"1\"/></Footages>",
         {1, -1}},
        {"a ring of three",
         "<Footages><FootageSet identifier=\"1\" parentFootageIdentifier=\"3\"/>"
         "<FootageSet identifier=\"2\" parentFootageIdentifier=\"1\"/>"
         "<FootageSet identifier=\"3\" parentFootageIdentifier=\"2\"/></Footages>",
         {2, 0, -1}},
        {"null forms", "<Footages><FootageSet identifier=\"0\"/><3DFootage parentFootageIdentifier=\"0\"/>"
                       "<3DFootage identifier=\"\" parentFootageIdentifier=\"(nil)\"/></Footages>",
         {-1, -1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IntrusivePtr<Project> project = Loaded(c.document);
        const auto footages = project->GetFootages().Snapshot();
        ASSERT_EQ(footages.Count(), c.parents.size());
        for (uint32_t i = 0; i < footages.Count(); ++i) {
            SCOPED_TRACE(i);
            const IFootage* expected = c.parents[i] < 0 ? nullptr : footages[uint32_t(c.parents[i])].Get();
            EXPECT_EQ(footages[i]->GetParent(), expected);
            // Walking up always ends.
            int steps = 0;
            for (const IFootage* f = footages[i].Get(); f && steps < 10; f = f->GetParent())
                ++steps;
            EXPECT_LT(steps, 10);
        }
    }
}

TEST(FootageProcessing, DrawingAMediaFootageRunsOneEmptyFullProcessing)
{
    IntrusivePtr<Project> project = Qel::MakeCounted<Project>();
    const FootagePtr footage = Qel::MakeCounted<SoundFootage>(project.Get(), nullptr);
    ASSERT_TRUE(project->GetFootages().Insert(footage, kEnd, nullptr));
    footage->Draw(true);
    EXPECT_TRUE(footage->IsProcessEnabled());
    EXPECT_EQ(footage->GetPendingProcessCount(), 0) << "without a background queue nothing stays pending";
}

} // namespace
