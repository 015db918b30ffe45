// A movie past the first RIFF part: about 1.1 GB of uncompressed frames, so it is slow and
// runs only in the full test run.
// ctest-label: slow
#include "export/AviWriter.h"

#include <cstring>
#include <fstream>

#include <gtest/gtest.h>

#include "support/MovieFrames.h"
#include "support/OutsideTools.h"
#include "support/TempFolder.h"

namespace {

using Ostrel::Export::AviWriter;
using Ostrel::Export::VideoFrameFormat;

struct TopChunk {
    std::string id;
    std::string type;
    uint64_t position = 0;
    uint32_t size = 0;
};

// The file's top-level RIFF parts, read by seeking so the file never sits in memory.
std::vector<TopChunk> ReadParts(const std::string& path)
{
    std::vector<TopChunk> parts;
    std::ifstream in(path, std::ios::binary);
    in.seekg(0, std::ios::end);
    const uint64_t end = uint64_t(in.tellg());
    uint64_t at = 0;
    while (at + 12 <= end) {
        char head[12];
        in.seekg(std::streamoff(at));
        if (!in.read(head, sizeof head))
            break;
        TopChunk chunk{std::string(head, 4), std::string(head + 8, 4), at, 0};
        std::memcpy(&chunk.size, head + 4, 4);
        parts.push_back(chunk);
        at += 8 + uint64_t(chunk.size) + (chunk.size & 1);
    }
    return parts;
}

TEST(AviWriterLarge, GoesOnInAvixPartsPastTheFirstGigabyte)
{
    const VideoFrameFormat format{1920, 1080, 5760};
    const uint64_t frameBytes = uint64_t(format.stride) * format.height;
    const uint32_t frames = uint32_t(1100000000 / frameBytes) + 1; // just over 1.1 GB of pixels

    TestSupport::TempFolder folder;
    std::string path = folder.File("large.avi");
    auto compressor = Ostrel::Export::CreateVideoCompressor({});
    AviWriter writer;
    ASSERT_TRUE(writer.Open(path, format, frames, *compressor));
    std::vector<std::vector<uint8_t>> patterns;
    for (uint32_t i = 0; i < 4; ++i)
        patterns.push_back(TestSupport::MakeMovieFrame(format, i));
    for (uint32_t i = 0; i < frames; ++i)
        ASSERT_TRUE(writer.WriteFrame(patterns[i % patterns.size()].data())) << i;
    ASSERT_TRUE(writer.Finish());

    auto parts = ReadParts(path);
    ASSERT_GE(parts.size(), 2u);
    EXPECT_EQ(parts[0].id + parts[0].type, "RIFFAVI ");
    EXPECT_LE(parts[0].size + 8ull, 1000000000ull);
    uint64_t covered = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            EXPECT_EQ(parts[i].id + parts[i].type, "RIFFAVIX");
            EXPECT_LE(parts[i].size + 8ull, 1000000000ull);
        }
        covered = parts[i].position + 8 + parts[i].size;
    }
    EXPECT_EQ(covered, std::filesystem::file_size(path));

    auto probe = TestSupport::ProbeVideo(path);
    EXPECT_EQ(probe["error"], "");
    EXPECT_EQ(probe["nb_frames"], std::to_string(frames));
    EXPECT_EQ(probe["nb_read_frames"], std::to_string(frames));
}

} // namespace
