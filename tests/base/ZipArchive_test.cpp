// sanitize: address
#include "base/ZipArchive.h"

#include <gtest/gtest.h>
#include <string>

#include "base/Limits.h"
#include "platform/AtomicFile.h"
#include "support/TempFolder.h"
#include "support/Utf16Text.h"
#include "support/ZipBytes.h"

using Qel::ConstString;
using Zorbel::ZipArchive;
using Zorbel::ZipArchiveReader;
using TestSupport::ReadBytes;
using TestSupport::TempFolder;
using TestSupport::Utf16;
using TestSupport::View;
using TestSupport::WriteBytes;

namespace {

bool Save(const std::u16string& path, const std::string& document)
{
    ZipArchive archive;
    if (!archive.Create(View(path)) || !archive.AddEntry("Project.xml"))
        return false;
    bool ok = archive.Write(document.data(), uint32_t(document.size()));
    ok = archive.CloseEntry() && ok;
    return archive.Close() && ok;
}

TEST(ZipArchive, ProjectDocumentRoundTripsUnderAJapaneseName)
{
    TempFolder folder;
    const std::u16string path = Utf16(folder.File("作品 1.ostprj"));
    std::string document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Project name=\"顔\">";
    for (int i = 0; i < 5000; ++i)
        document += "<Layer index=\"" + std::to_string(i) + "\"/>";
    document += "</Project>\n";
    ASSERT_TRUE(Save(path, document));

    ZipArchiveReader reader;
    ASSERT_TRUE(reader.Open(View(path)));
    Qel::String<char> back;
    ASSERT_TRUE(reader.ReadEntry("Project.xml", back));
    EXPECT_TRUE(back.View() == document);
    EXPECT_EQ(back.CStr()[back.Length()], '\0') << "ready for the XML reader";
}

// Reads that must fail with nothing allocated for the entry and the output left empty.
TEST(ZipArchive, BadArchivesFailCleanly)
{
    TempFolder folder;
    const std::u16string good = Utf16(folder.File("good.ostprj"));
    ASSERT_TRUE(Save(good, "<Project/>"));
    const std::string archive = ReadBytes(folder.File("good.ostprj"));
    const TestSupport::ZipLayout layout = TestSupport::FindZipLayout(archive);
    ASSERT_TRUE(layout.valid);

    std::string aboveCap = archive;
    TestSupport::PutLe32(aboveCap, layout.centralHeader + TestSupport::ZipLayout::kCentralUncompressedSize,
                         uint32_t(Qel::kMaxBlockBytes + 1));
    std::string hugeSize = archive;
    TestSupport::PutLe32(hugeSize, layout.centralHeader + TestSupport::ZipLayout::kCentralUncompressedSize,
                         0xFFFFFFFFu);
    std::string otherName = archive;
    otherName[layout.centralHeader + TestSupport::ZipLayout::kCentralName] = 'X';

    const struct {
        const char* label;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"not a zip", "<Project/>"},
        {"cut in half", archive.substr(0, archive.size() / 2)},
        {"declared size just above the cap", aboveCap},
        {"declared size of 4 GiB", hugeSize},
        {"no Project.xml", otherName},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string name = folder.File("bad.ostprj");
        ASSERT_TRUE(WriteBytes(name, c.bytes));
        Qel::String<char> out("left over");
        ZipArchiveReader reader;
        EXPECT_FALSE(reader.Open(View(Utf16(name))) && reader.ReadEntry("Project.xml", out));
        EXPECT_TRUE(out.IsEmpty() || out.View() == "left over");
        // The entry's declared size was never allocated.
        EXPECT_LT(out.Capacity(), 1024u);

        ZipArchiveReader memory;
        EXPECT_FALSE(memory.OpenMemory(c.bytes.data(), c.bytes.size()) && memory.ReadEntry("Project.xml", out));
        EXPECT_LT(out.Capacity(), 1024u);
    }
    ZipArchiveReader reader;
    EXPECT_FALSE(reader.Open(View(Utf16(folder.File("missing.ostprj")))));
    EXPECT_FALSE(reader.Open(ConstString<char16_t>()));
    Qel::String<char> out;
    EXPECT_FALSE(reader.ReadEntry("Project.xml", out)) << "nothing open";
}

TEST(ZipArchive, EntryThatCannotBeAllocatedFailsCleanly)
{
    TempFolder folder;
    const std::u16string path = Utf16(folder.File("p.ostprj"));
    ASSERT_TRUE(Save(path, std::string(5000, 'a')));
    ZipArchiveReader reader;
    ASSERT_TRUE(reader.Open(View(path)));
    Qel::String<char> out;
    {
        Qel::ScopedAllocationFailure failure(0);
        EXPECT_FALSE(reader.ReadEntry("Project.xml", out));
    }
    EXPECT_TRUE(out.IsEmpty());
    // The archive stays usable.
    ASSERT_TRUE(reader.ReadEntry("Project.xml", out));
    EXPECT_EQ(out.Length(), 5000u);
}

TEST(ZipArchive, FailedSaveKeepsThePreviousProject)
{
    TempFolder folder;
    const std::string target = folder.File("project.ostprj");
    ASSERT_TRUE(WriteBytes(target, "previous project"));
    Platform::AtomicFileWriter::FailWriteForTesting(1);
    const bool saved = Save(Utf16(target), std::string(100000, 'x'));
    Platform::AtomicFileWriter::FailWriteForTesting(0);
    EXPECT_FALSE(saved);
    EXPECT_EQ(ReadBytes(target), "previous project");
    EXPECT_EQ(TestSupport::CountEntries(folder.Path()), 1u);

    ZipArchive archive;
    EXPECT_FALSE(archive.Create(ConstString<char16_t>()));
    EXPECT_FALSE(archive.AddEntry("Project.xml"));
    EXPECT_FALSE(archive.Close());
}

} // namespace
