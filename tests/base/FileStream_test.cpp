// sanitize: address
#include "base/FileStream.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "support/OpenModeCases.h"
#include "support/TempFolder.h"

namespace {

using Qel::FileStream;
using TestSupport::ReadBytes;
using TestSupport::TempFolder;
using TestSupport::WriteBytes;

TEST(FileStream, OpenModesOnMissingAndExistingFiles)
{
    const TestSupport::OpenModeCase cases[] = {
        {"read missing fails", FileStream::kRead, false, false, nullptr},
        {"read existing", FileStream::kRead, true, true, "old"},
        {"write creates", FileStream::kWrite, false, true, ""},
        {"write truncates", FileStream::kWrite, true, true, ""},
        {"read-write creates", FileStream::kReadWrite, false, true, ""},
        {"read-write keeps", FileStream::kReadWrite, true, true, "old"},
        {"no mode bits", 0, true, false, "old"},
    };
    TestSupport::ExpectOpenModes(cases, [](const std::string& path, unsigned mode) {
        FileStream stream;
        const bool opened = stream.Open(path.c_str(), mode);
        stream.Close();
        return opened;
    });
}

TEST(FileStream, OpensUtf16PathsByTheirUtf8Name)
{
    TempFolder folder;
    // "日本.png" in UTF-8 on disk.
    ASSERT_TRUE(WriteBytes(folder.File("\xE6\x97\xA5\xE6\x9C\xAC.png"), "data"));
    std::u16string path;
    for (char c : folder.Path() + "/")
        path += char16_t(static_cast<unsigned char>(c));
    path += u"\u65E5\u672C.png";
    FileStream stream;
    ASSERT_TRUE(stream.Open(Qel::ConstString<char16_t>::From(path), FileStream::kRead));
    char buffer[8];
    uint32_t read = 0;
    ASSERT_TRUE(stream.Read(buffer, 8, &read));
    EXPECT_EQ(std::string(buffer, read), "data");
}

TEST(FileStream, ReadOnlyFileRefusesWrites)
{
    TempFolder folder;
    ASSERT_TRUE(WriteBytes(folder.File("r"), "abc"));
    FileStream stream;
    ASSERT_TRUE(stream.Open(folder.File("r").c_str(), FileStream::kRead));
    uint32_t written = 9;
    EXPECT_FALSE(stream.Write("x", 1, &written));
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(ReadBytes(folder.File("r")), "abc");
}

TEST(FileStream, TellPastFourGibibytesIsAllOnes)
{
    TempFolder folder;
    FileStream stream;
    ASSERT_TRUE(stream.Open(folder.File("sparse").c_str(), FileStream::kReadWrite));
    ASSERT_TRUE(stream.Seek(0xFFFFFFFFu));
    EXPECT_EQ(stream.Tell(), 0xFFFFFFFFu);
    ASSERT_TRUE(stream.Skip(1));
    EXPECT_EQ(stream.Tell(), 0xFFFFFFFFu);
    ASSERT_TRUE(stream.Write("z", 1, nullptr));
    uint64_t size = 0;
    ASSERT_TRUE(stream.Size(&size));
    EXPECT_EQ(size, (uint64_t(1) << 32) + 1);
    ASSERT_TRUE(stream.Seek(7));
    EXPECT_EQ(stream.Tell(), 7u);
}

TEST(FileStream, ClosedStreamFails)
{
    FileStream stream;
    char c;
    uint32_t count = 4;
    EXPECT_FALSE(stream.Read(&c, 1, &count));
    EXPECT_EQ(count, 0u);
    EXPECT_FALSE(stream.Write("x", 1, &count));
    EXPECT_FALSE(stream.Seek(0));
    EXPECT_FALSE(stream.Skip(0));
    EXPECT_EQ(stream.Tell(), 0u);
}

// Reads are served from a read-ahead buffer; mixing them with writes, seeks and skips must
// behave exactly as if every call went to the file.
TEST(FileStream, MixedOperationsMatchAPlainModel)
{
    TempFolder folder;
    std::string path = folder.File("mixed");
    std::mt19937 random(1234);
    std::string model(200000, '\0');
    for (char& c : model)
        c = char(random());
    ASSERT_TRUE(WriteBytes(path, model));
    FileStream stream;
    ASSERT_TRUE(stream.Open(path.c_str(), FileStream::kReadWrite));
    uint32_t position = 0;
    for (int i = 0; i < 3000; ++i) {
        SCOPED_TRACE(i);
        const uint32_t size = uint32_t(model.size());
        switch (random() % 5) {
        case 0:
        case 1: {
            uint32_t n = random() % 4 == 0 ? random() % 100000 : random() % 64;
            std::string buffer(n, '\0');
            uint32_t read = 0;
            ASSERT_TRUE(stream.Read(buffer.data(), n, &read));
            uint32_t expected = position < size ? std::min(n, size - position) : 0;
            ASSERT_EQ(read, expected);
            ASSERT_EQ(buffer.substr(0, read), model.substr(std::min(position, size), read));
            position += read;
            break;
        }
        case 2: {
            uint32_t n = random() % 40;
            std::string bytes(n, char(random()));
            ASSERT_TRUE(stream.Write(bytes.data(), n, nullptr));
            if (model.size() < position + n)
                model.resize(position + n, '\0');
            model.replace(position, n, bytes);
            position += n;
            break;
        }
        case 3:
            position = random() % (size + 10);
            ASSERT_TRUE(stream.Seek(position));
            break;
        case 4: {
            uint32_t n = random() % 2 ? random() % 16 : random() % 70000;
            ASSERT_TRUE(stream.Skip(n));
            position += n;
            break;
        }
        }
        ASSERT_EQ(stream.Tell(), position);
    }
    stream.Close();
    EXPECT_EQ(ReadBytes(path), model);
}

} // namespace
