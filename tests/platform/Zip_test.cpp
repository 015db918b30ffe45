// sanitize: address
#include "platform/Zip.h"

#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/AtomicFile.h"
#include "support/TempFolder.h"
#include "support/ZipBytes.h"

using Platform::AtomicFileWriter;
using Platform::ZipReader;
using Platform::ZipWriter;
using TestSupport::CountEntries;
using TestSupport::ReadBytes;
using TestSupport::TempFolder;
using TestSupport::WriteBytes;

namespace {

const std::string kEntry = "Project.xml";

// A document that deflate shrinks but that still exercises many distinct bytes.
std::string MakeDocument(size_t bytes)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Project>\n";
    for (uint32_t i = 0; text.size() < bytes; ++i)
        text += "  <Item index=\"" + std::to_string(i) + "\" value=\"" + std::to_string(i * 2654435761u) + "\"/>\n";
    text.resize(bytes);
    return text;
}

// Bytes that deflate cannot shrink (xorshift), to make archives as large as their input.
std::string MakeNoise(size_t bytes)
{
    std::string text(bytes, '\0');
    uint32_t state = 2463534242u;
    for (char& c : text) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        c = char(state);
    }
    return text;
}

bool SaveArchive(const std::string& path, const std::string& entry, const std::string& bytes)
{
    ZipWriter writer;
    if (!writer.Create(path) || !writer.AddEntry(entry))
        return false;
    bool ok = writer.Write(bytes.data(), bytes.size());
    ok = writer.CloseEntry() && ok;
    return writer.Close() && ok;
}

// Reads an entry the way the project loader does: find, check the declared size, read.
bool ReadArchiveEntry(ZipReader& reader, const std::string& entry, std::string& out)
{
    uint64_t size = 0;
    if (!reader.FindEntry(entry, &size) || size > (uint64_t(1) << 30))
        return false;
    out.assign(size_t(size), '\0');
    return reader.ReadEntry(out.data(), size);
}

bool ReadFromMemory(const std::string& archive, std::string& out)
{
    ZipReader reader;
    return reader.OpenMemory(archive.data(), archive.size()) && ReadArchiveEntry(reader, kEntry, out);
}

struct HookReset {
    ~HookReset()
    {
        AtomicFileWriter::FailWriteForTesting(0);
        AtomicFileWriter::FailCommitForTesting(false);
    }
};

TEST(Zip, LargeDocumentRoundTripsAndZipToolsAcceptTheArchive)
{
    TempFolder folder;
    const std::string path = folder.File("big.ostprj");
    const std::string document = MakeDocument(10 * 1024 * 1024);
    ASSERT_TRUE(SaveArchive(path, kEntry, document));
    EXPECT_EQ(CountEntries(folder.Path()), 1u);

    const std::string archive = ReadBytes(path);
    const TestSupport::ZipLayout layout = TestSupport::FindZipLayout(archive);
    ASSERT_TRUE(layout.valid);
    EXPECT_LT(layout.compressedSize, document.size()) << "the entry is deflated";

    ZipReader reader;
    ASSERT_TRUE(reader.Open(path));
    std::string back;
    ASSERT_TRUE(ReadArchiveEntry(reader, kEntry, back));
    EXPECT_TRUE(back == document);

    const std::string command = "unzip -tqq '" + path + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

TEST(Zip, EmptyEntryAndJapanesePathRoundTrip)
{
    TempFolder folder;
    const std::string path = folder.File("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.ostprj"); // 日本語
    ASSERT_TRUE(SaveArchive(path, kEntry, ""));
    ZipReader reader;
    ASSERT_TRUE(reader.Open(path));
    std::string back = "x";
    ASSERT_TRUE(ReadArchiveEntry(reader, kEntry, back));
    EXPECT_TRUE(back.empty());
}

TEST(Zip, EntryNamesMatchExactly)
{
    TempFolder folder;
    const std::string path = folder.File("other.zip");
    ASSERT_TRUE(SaveArchive(path, "Other.xml", "<x/>"));
    ZipReader reader;
    ASSERT_TRUE(reader.Open(path));
    std::string back;
    for (const char* name : {"Project.xml", "project.xml", "Other.xm", ""}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(ReadArchiveEntry(reader, name, back));
    }
    EXPECT_TRUE(ReadArchiveEntry(reader, "Other.xml", back));
    EXPECT_EQ(back, "<x/>");
}

TEST(Zip, MissingOrEmptyFilesFailToOpen)
{
    TempFolder folder;
    ASSERT_TRUE(WriteBytes(folder.File("empty.ostprj"), ""));
    ASSERT_TRUE(WriteBytes(folder.File("text.ostprj"), "<Project/>"));
    for (const char* name : {"missing.ostprj", "empty.ostprj", "text.ostprj", ""}) {
        SCOPED_TRACE(name);
        ZipReader reader;
        EXPECT_FALSE(reader.Open(folder.File(name)));
        EXPECT_FALSE(reader.IsOpen());
        uint64_t size = 0;
        EXPECT_FALSE(reader.FindEntry(kEntry, &size));
    }
    ZipReader reader;
    EXPECT_FALSE(reader.Open(folder.Path())) << "a folder is not an archive";
    EXPECT_FALSE(reader.OpenMemory("", 0));
}

TEST(Zip, ArchiveCutAnywhereFailsCleanly)
{
    TempFolder folder;
    const std::string path = folder.File("cut.ostprj");
    const std::string document = MakeDocument(200000);
    ASSERT_TRUE(SaveArchive(path, kEntry, document));
    const std::string archive = ReadBytes(path);
    const TestSupport::ZipLayout layout = TestSupport::FindZipLayout(archive);
    ASSERT_TRUE(layout.valid);

    std::string back;
    ASSERT_TRUE(ReadFromMemory(archive, back));
    // Only the end record's last bytes (the archive comment's length) may go missing without
    // harm: every byte of the entry is still there and checked.
    const size_t cuts[] = {0, 1, 4, 29, layout.data, layout.data + 1, layout.data + layout.compressedSize / 2,
                           layout.centralHeader - 1, layout.centralHeader, layout.centralHeader + 20,
                           layout.endRecord, layout.endRecord + 12, layout.endRecord + 17};
    for (size_t cut : cuts) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        EXPECT_FALSE(ReadFromMemory(archive.substr(0, cut), back));
        // The same through the file reader.
        const std::string cutPath = folder.File("cut-" + std::to_string(cut));
        ASSERT_TRUE(WriteBytes(cutPath, archive.substr(0, cut)));
        ZipReader reader;
        EXPECT_FALSE(reader.Open(cutPath) && ReadArchiveEntry(reader, kEntry, back));
    }
}

struct Corruption {
    const char* label;
    // Applied to a valid archive; returns false when the layout does not allow it.
    void (*apply)(std::string& archive, const TestSupport::ZipLayout& layout);
};

TEST(Zip, CorruptedArchivesFailCleanly)
{
    using TestSupport::GetLe32;
    using TestSupport::PutLe32;
    using TestSupport::ZipLayout;
    const Corruption cases[] = {
        {"flipped byte in the compressed data",
         [](std::string& a, const ZipLayout& l) { a[l.data + l.compressedSize / 2] ^= 0x10; }},
        {"flipped byte near the end of the compressed data",
         [](std::string& a, const ZipLayout& l) { a[l.data + l.compressedSize - 16] ^= 0x01; }},
        {"wrong CRC in the directory",
         [](std::string& a, const ZipLayout& l) {
             size_t at = l.centralHeader + ZipLayout::kCentralCrc;
             PutLe32(a, at, GetLe32(a, at) ^ 1);
         }},
        {"declared size one byte short",
         [](std::string& a, const ZipLayout& l) {
             size_t at = l.centralHeader + ZipLayout::kCentralUncompressedSize;
             PutLe32(a, at, GetLe32(a, at) - 1);
         }},
        {"declared size one byte long",
         [](std::string& a, const ZipLayout& l) {
             size_t at = l.centralHeader + ZipLayout::kCentralUncompressedSize;
             PutLe32(a, at, GetLe32(a, at) + 1);
         }},
        {"compressed size beyond the file",
         [](std::string& a, const ZipLayout& l) {
             PutLe32(a, l.centralHeader + ZipLayout::kCentralCompressedSize, 0x7FFFFFFF);
         }},
        {"entry marked encrypted",
         [](std::string& a, const ZipLayout& l) { a[l.centralHeader + 8] |= 1; }},
        {"unknown compression method",
         [](std::string& a, const ZipLayout& l) { a[l.centralHeader + 10] = 99; }},
        {"entry renamed",
         [](std::string& a, const ZipLayout& l) { a[l.centralHeader + ZipLayout::kCentralName] = 'p'; }},
        {"directory offset past the end",
         [](std::string& a, const ZipLayout& l) { PutLe32(a, l.endRecord + 16, 0xFFFFFF00u); }},
    };
    TempFolder folder;
    const std::string path = folder.File("base.ostprj");
    const std::string document = MakeDocument(100000);
    ASSERT_TRUE(SaveArchive(path, kEntry, document));
    const std::string archive = ReadBytes(path);
    const ZipLayout layout = TestSupport::FindZipLayout(archive);
    ASSERT_TRUE(layout.valid);
    for (const Corruption& c : cases) {
        SCOPED_TRACE(c.label);
        std::string broken = archive;
        c.apply(broken, layout);
        std::string back;
        EXPECT_FALSE(ReadFromMemory(broken, back));
    }
}

// The reader sizes its buffer by the declared size, so a size the entry's bytes cannot inflate to
// is refused when the entry is found, before anything is allocated for it; the most compressible
// document there is still reads.
TEST(Zip, DeclaredSizesBeyondWhatTheBytesHoldAreRefusedWhenFound)
{
    using TestSupport::GetLe32;
    using TestSupport::PutLe32;
    TempFolder folder;
    const std::string path = folder.File("blanks.ostprj");
    const std::string blanks(8u << 20, ' ');
    ASSERT_TRUE(SaveArchive(path, kEntry, blanks));
    const std::string archive = ReadBytes(path);
    std::string back;
    ASSERT_TRUE(ReadFromMemory(archive, back));
    EXPECT_TRUE(back == blanks);

    const TestSupport::ZipLayout layout = TestSupport::FindZipLayout(archive);
    ASSERT_TRUE(layout.valid);
    const size_t at = layout.centralHeader + TestSupport::ZipLayout::kCentralUncompressedSize;
    const uint32_t compressed = GetLe32(archive, layout.centralHeader + TestSupport::ZipLayout::kCentralCompressedSize);
    for (const uint32_t declared : {compressed * 2000u, 0x3B000000u, 0xFFFFFFF0u}) {
        SCOPED_TRACE(declared);
        std::string bomb = archive;
        PutLe32(bomb, at, declared);
        ZipReader reader;
        ASSERT_TRUE(reader.OpenMemory(bomb.data(), bomb.size()));
        uint64_t size = 0;
        EXPECT_FALSE(reader.FindEntry(kEntry, &size));
    }
}

TEST(Zip, InjectedWriteFailureKeepsThePreviousFile)
{
    HookReset reset;
    TempFolder folder;
    const std::string path = folder.File("project.ostprj");
    const std::string previous = "previous project bytes";
    // Noise stays large when deflated, so the archive reaches the file in several writes.
    const std::string document = MakeNoise(300000);
    // Every write of the save fails in turn, until the save has fewer writes than the countdown.
    int failingWrite = 1;
    for (;; ++failingWrite) {
        SCOPED_TRACE("write " + std::to_string(failingWrite) + " fails");
        ASSERT_TRUE(WriteBytes(path, previous));
        AtomicFileWriter::FailWriteForTesting(failingWrite);
        bool saved = SaveArchive(path, kEntry, document);
        AtomicFileWriter::FailWriteForTesting(0);
        EXPECT_EQ(CountEntries(folder.Path()), 1u) << "no temporary file left";
        if (saved)
            break;
        EXPECT_EQ(ReadBytes(path), previous);
        ASSERT_LT(failingWrite, 1000);
    }
    EXPECT_GT(failingWrite, 3) << "every write of the archive was made to fail in turn";
    ZipReader reader;
    std::string back;
    ASSERT_TRUE(reader.Open(path));
    ASSERT_TRUE(ReadArchiveEntry(reader, kEntry, back));
    EXPECT_TRUE(back == document);

    ASSERT_TRUE(WriteBytes(path, previous));
    AtomicFileWriter::FailCommitForTesting(true);
    EXPECT_FALSE(SaveArchive(path, kEntry, document));
    EXPECT_EQ(ReadBytes(path), previous);
    EXPECT_EQ(CountEntries(folder.Path()), 1u);
}

TEST(Zip, AbandonedArchiveLeavesTheTargetAlone)
{
    TempFolder folder;
    const std::string path = folder.File("project.ostprj");
    ASSERT_TRUE(WriteBytes(path, "old"));
    {
        ZipWriter writer;
        ASSERT_TRUE(writer.Create(path));
        ASSERT_TRUE(writer.AddEntry(kEntry));
        ASSERT_TRUE(writer.Write("<Project/>", 10));
    }
    EXPECT_EQ(ReadBytes(path), "old");
    EXPECT_EQ(CountEntries(folder.Path()), 1u);

    ZipWriter writer;
    EXPECT_FALSE(writer.Create(folder.File("no-such-folder/x.ostprj")));
    EXPECT_FALSE(writer.AddEntry(kEntry));
    EXPECT_FALSE(writer.Write("x", 1));
    EXPECT_FALSE(writer.Close());
}

// A save that runs into the file-size limit (as on a full disk or quota) in a child process.
TEST(Zip, FileSizeLimitMakesTheSaveFail)
{
    TempFolder folder;
    const std::string path = folder.File("project.ostprj");
    const std::string previous = MakeDocument(4096);
    ASSERT_TRUE(WriteBytes(path, previous));
    const std::string noise = MakeNoise(1 << 20);

    pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // Without this the kernel kills the process instead of failing the write.
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {64 * 1024, 64 * 1024};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            ::_exit(2);
        ::_exit(SaveArchive(path, kEntry, noise) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << "the save must report failure";
    EXPECT_EQ(ReadBytes(path), previous);
    EXPECT_EQ(CountEntries(folder.Path()), 1u);
}

} // namespace
