// The AVI writer checked from outside: ffprobe and ffmpeg read what it writes, a RIFF walker
// looks at the chunks, and failures leave the previous file as it was.
#include "export/AviWriter.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/AtomicFile.h"
#include "support/MovieFrames.h"
#include "support/OutsideTools.h"
#include "support/TempFolder.h"

namespace {

using Ostrel::Export::AviWriter;
using Ostrel::Export::CompressorChoice;
using Ostrel::Export::CreateVideoCompressor;
using Ostrel::Export::VideoCompressorKind;
using Ostrel::Export::VideoFrameFormat;

const VideoFrameFormat kTiny{3, 2, 12};          // 9 bytes of pixels, padded to 12
const VideoFrameFormat kFullHd{1920, 1080, 5760};

// Writes count synthetic frames; true when Finish succeeded.
bool WriteMovie(const std::string& path, const VideoFrameFormat& format, uint32_t count,
                CompressorChoice choice)
{
    auto compressor = CreateVideoCompressor(choice);
    AviWriter writer;
    if (!compressor || !writer.Open(path, format, count, *compressor))
        return false;
    for (uint32_t i = 0; i < count; ++i)
        if (!writer.WriteFrame(TestSupport::MakeMovieFrame(format, i).data()))
            return false;
    return writer.Finish();
}

// The chunks of a RIFF file, in file order, with their positions.
struct Chunk {
    std::string id;   // "RIFF/AVIX" and "LIST/movi" for lists
    uint64_t position = 0;
    uint32_t size = 0;
};

uint32_t Le32(const std::string& bytes, uint64_t at)
{
    uint32_t value;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

void Walk(const std::string& bytes, uint64_t begin, uint64_t end, std::vector<Chunk>& out)
{
    uint64_t at = begin;
    while (at + 8 <= end) {
        Chunk chunk{bytes.substr(at, 4), at, Le32(bytes, at + 4)};
        bool list = chunk.id == "RIFF" || chunk.id == "LIST";
        if (list)
            chunk.id += "/" + bytes.substr(at + 8, 4);
        out.push_back(chunk);
        uint64_t dataEnd = at + 8 + chunk.size;
        if (list)
            Walk(bytes, at + 12, std::min<uint64_t>(dataEnd, end), out);
        at = dataEnd + (chunk.size & 1);
    }
}

std::vector<Chunk> WalkFile(const std::string& bytes)
{
    std::vector<Chunk> chunks;
    Walk(bytes, 0, bytes.size(), chunks);
    return chunks;
}

const Chunk* Find(const std::vector<Chunk>& chunks, const std::string& id)
{
    for (const Chunk& chunk : chunks)
        if (chunk.id == id)
            return &chunk;
    return nullptr;
}

double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        double d = double(a[i]) - double(b[i]);
        sum += d * d;
    }
    double mse = sum / double(a.size());
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

struct ProbeCase {
    const char* name;
    VideoFrameFormat format;
    VideoCompressorKind kind;
    uint32_t frames;
    const char* codec;
};

class AviWriterProbe : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(AviWriterProbe, FfprobeCountsEveryFrameAndFfmpegDecodesSilently)
{
    const ProbeCase& c = GetParam();
    TestSupport::TempFolder folder;
    std::string path = folder.File("out.avi");
    ASSERT_TRUE(WriteMovie(path, c.format, c.frames, {c.kind, 85}));

    auto probe = TestSupport::ProbeVideo(path);
    EXPECT_EQ(probe["error"], "");
    EXPECT_EQ(probe["codec_name"], c.codec);
    EXPECT_EQ(probe["width"], std::to_string(c.format.width));
    EXPECT_EQ(probe["height"], std::to_string(c.format.height));
    EXPECT_EQ(probe["r_frame_rate"], "30/1");
    EXPECT_EQ(probe["nb_frames"], std::to_string(c.frames));
    EXPECT_EQ(probe["nb_read_frames"], std::to_string(c.frames));
    EXPECT_EQ(probe["TAG:title"], "Video #1");
    EXPECT_EQ(TestSupport::DecodeErrors(path), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AviWriterProbe,
    ::testing::Values(
        ProbeCase{"TinyUncompressed", kTiny, VideoCompressorKind::kUncompressed, 7, "rawvideo"},
        ProbeCase{"TinyMotionJpeg", kTiny, VideoCompressorKind::kMotionJpeg, 7, "mjpeg"},
        ProbeCase{"OddWidthMotionJpeg", {101, 37, 304}, VideoCompressorKind::kMotionJpeg, 3, "mjpeg"},
        ProbeCase{"FullHdUncompressed", kFullHd, VideoCompressorKind::kUncompressed, 4, "rawvideo"},
        ProbeCase{"FullHdMotionJpeg", kFullHd, VideoCompressorKind::kMotionJpeg, 4, "mjpeg"}),
    [](const auto& info) { return std::string(info.param.name); });

// ffmpeg's decode of the uncompressed file is our frames byte for byte, top row at the top.
TEST(AviWriter, UncompressedFramesDecodeExactly)
{
    for (VideoFrameFormat format : {kTiny, VideoFrameFormat{5, 3, 20}, kFullHd}) {
        SCOPED_TRACE(std::to_string(format.width) + " x " + std::to_string(format.height));
        TestSupport::TempFolder folder;
        std::string path = folder.File("raw.avi");
        const uint32_t frames = 3;
        ASSERT_TRUE(WriteMovie(path, format, frames, {VideoCompressorKind::kUncompressed, 85}));
        std::vector<uint8_t> expected;
        for (uint32_t i = 0; i < frames; ++i) {
            auto top = TestSupport::TopDownBgr(format, TestSupport::MakeMovieFrame(format, i));
            expected.insert(expected.end(), top.begin(), top.end());
        }
        std::vector<uint8_t> decoded = TestSupport::DecodeAll(path, "bgr24", folder.File("raw.bgr"));
        ASSERT_EQ(decoded.size(), expected.size());
        EXPECT_TRUE(decoded == expected);
    }
}

// Motion JPEG at quality 90 against the uncompressed file of the same frames, both decoded by
// ffmpeg: close enough, and the same way up (a flipped frame scores far lower).
TEST(AviWriter, MotionJpegMatchesUncompressedWithinJpegLoss)
{
    TestSupport::TempFolder folder;
    const uint32_t frames = 2;
    ASSERT_TRUE(WriteMovie(folder.File("raw.avi"), kFullHd, frames, {VideoCompressorKind::kUncompressed, 85}));
    ASSERT_TRUE(WriteMovie(folder.File("mjpeg.avi"), kFullHd, frames, {VideoCompressorKind::kMotionJpeg, 90}));
    auto raw = TestSupport::DecodeAll(folder.File("raw.avi"), "rgb24", folder.File("a.rgb"));
    auto jpeg = TestSupport::DecodeAll(folder.File("mjpeg.avi"), "rgb24", folder.File("b.rgb"));
    ASSERT_EQ(raw.size(), size_t(1920) * 1080 * 3 * frames);
    ASSERT_EQ(jpeg.size(), raw.size());
    EXPECT_GE(Psnr(raw, jpeg), 35.0);
}

TEST(AviWriter, NoFramesGivesAValidFileWithEveryHeader)
{
    TestSupport::TempFolder folder;
    std::string path = folder.File("empty.avi");
    ASSERT_TRUE(WriteMovie(path, kTiny, 0, {VideoCompressorKind::kUncompressed, 85}));
    auto probe = TestSupport::ProbeVideo(path);
    EXPECT_EQ(probe["error"], "");
    // ffprobe counts no frame as "N/A"; listing the frames shows there is none.
    EXPECT_EQ(probe["nb_read_frames"], "N/A");
    EXPECT_EQ(TestSupport::CountDecodedFrames(path), 0);
    EXPECT_EQ(TestSupport::DecodeErrors(path), "");

    std::string bytes = TestSupport::ReadBytes(path);
    auto chunks = WalkFile(bytes);
    for (const char* id : {"RIFF/AVI ", "LIST/hdrl", "avih", "LIST/strl", "strh", "strf", "strn",
                           "indx", "LIST/odml", "dmlh", "LIST/movi", "idx1"})
        EXPECT_NE(Find(chunks, id), nullptr) << id;
    EXPECT_EQ(Le32(bytes, 4) + 8u, bytes.size());
}

TEST(AviWriter, HeadersCarryTheStreamValuesAndEveryIndexEntryIsAKeyFrame)
{
    TestSupport::TempFolder folder;
    std::string path = folder.File("five.avi");
    const uint32_t frames = 5;
    ASSERT_TRUE(WriteMovie(path, kTiny, frames, {VideoCompressorKind::kMotionJpeg, 50}));
    std::string bytes = TestSupport::ReadBytes(path);
    auto chunks = WalkFile(bytes);

    const Chunk* strh = Find(chunks, "strh");
    ASSERT_NE(strh, nullptr);
    uint64_t h = strh->position + 8;
    EXPECT_EQ(bytes.substr(h, 4), "vids");
    EXPECT_EQ(bytes.substr(h + 4, 4), "MJPG");
    EXPECT_EQ(Le32(bytes, h + 20), 1u);      // dwScale
    EXPECT_EQ(Le32(bytes, h + 24), 30u);     // dwRate
    EXPECT_EQ(Le32(bytes, h + 32), frames);  // dwLength
    EXPECT_EQ(Le32(bytes, h + 40), 0xFFFFFFFFu); // dwQuality
    EXPECT_EQ(Le32(bytes, h + 48), 0u);      // rcFrame left, top
    EXPECT_EQ(Le32(bytes, h + 52), 3u | 2u << 16); // rcFrame right, bottom

    const Chunk* strf = Find(chunks, "strf");
    ASSERT_NE(strf, nullptr);
    uint64_t f = strf->position + 8;
    EXPECT_EQ(strf->size, 40u);
    EXPECT_EQ(Le32(bytes, f), 40u);
    EXPECT_EQ(int32_t(Le32(bytes, f + 8)), 2); // positive: bottom-up
    EXPECT_EQ(Le32(bytes, f + 12), 1u | 24u << 16); // planes, bits
    EXPECT_EQ(Le32(bytes, f + 20), 24u);       // image size: stride 12 x 2

    const Chunk* strn = Find(chunks, "strn");
    ASSERT_NE(strn, nullptr);
    EXPECT_EQ(bytes.substr(strn->position + 8, strn->size), std::string("Video #1", 9));

    const Chunk* dmlh = Find(chunks, "dmlh");
    ASSERT_NE(dmlh, nullptr);
    EXPECT_EQ(Le32(bytes, dmlh->position + 8), frames);

    const Chunk* idx1 = Find(chunks, "idx1");
    const Chunk* movi = Find(chunks, "LIST/movi");
    ASSERT_NE(idx1, nullptr);
    ASSERT_NE(movi, nullptr);
    ASSERT_EQ(idx1->size, frames * 16);
    for (uint32_t i = 0; i < frames; ++i) {
        uint64_t e = idx1->position + 8 + i * 16;
        EXPECT_EQ(bytes.substr(e, 4), "00dc");
        EXPECT_EQ(Le32(bytes, e + 4), 0x10u);
        // The offset leads from the "movi" code to the chunk it names.
        uint64_t chunk = movi->position + 8 + Le32(bytes, e + 8);
        EXPECT_EQ(bytes.substr(chunk, 4), "00dc");
        EXPECT_EQ(Le32(bytes, chunk + 4), Le32(bytes, e + 12));
    }
}

uint64_t Le64(const std::string& bytes, uint64_t at) { return Le32(bytes, at) | uint64_t(Le32(bytes, at + 4)) << 32; }

// A player that seeks goes from the stream's super index to each part's standard index (ix00),
// whose entries give every frame's data as an offset from the index's base: the data read there
// is the frame that was written, for raw frames and for JPEG ones, which the chunks in the movi
// list, walked in order, confirm.
TEST(AviWriter, EveryFrameReadsBackThroughTheStandardIndex)
{
    const struct {
        const char* name;
        VideoCompressorKind kind;
        const char* chunkId;
    } cases[] = {
        {"uncompressed", VideoCompressorKind::kUncompressed, "00db"},
        {"Motion JPEG", VideoCompressorKind::kMotionJpeg, "00dc"},
    };
    const VideoFrameFormat format{5, 3, 20};
    const uint32_t frames = 4;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::TempFolder folder;
        const std::string path = folder.File("seek.avi");
        ASSERT_TRUE(WriteMovie(path, format, frames, {c.kind, 90}));
        const std::string bytes = TestSupport::ReadBytes(path);
        const auto chunks = WalkFile(bytes);
        std::vector<std::string> walked; // each frame chunk's data, in file order
        for (const Chunk& chunk : chunks)
            if (chunk.id == c.chunkId)
                walked.push_back(bytes.substr(chunk.position + 8, chunk.size));
        ASSERT_EQ(walked.size(), frames);

        const Chunk* indx = Find(chunks, "indx");
        ASSERT_NE(indx, nullptr);
        const uint64_t super = indx->position + 8;
        ASSERT_EQ(bytes[super + 3], 0x00) << "an index of indexes";
        const uint32_t parts = Le32(bytes, super + 4);
        ASSERT_GE(parts, 1u);
        uint32_t frame = 0;
        for (uint32_t part = 0; part < parts; ++part) {
            const uint64_t ix = Le64(bytes, super + 24 + part * 16); // qwOffset of the part's index
            ASSERT_LE(ix + 32, bytes.size());
            ASSERT_EQ(bytes.substr(ix, 4), "ix00");
            ASSERT_EQ(bytes[ix + 11], 0x01) << "an index of chunks";
            const uint32_t entries = Le32(bytes, ix + 12);
            ASSERT_EQ(bytes.substr(ix + 16, 4), c.chunkId);
            const uint64_t base = Le64(bytes, ix + 20);
            for (uint32_t e = 0; e < entries; ++e, ++frame) {
                SCOPED_TRACE("frame " + std::to_string(frame));
                ASSERT_LT(frame, frames);
                const uint64_t data = base + Le32(bytes, ix + 32 + e * 8);
                const uint32_t size = Le32(bytes, ix + 36 + e * 8) & 0x7FFFFFFFu; // bit 31: not a key frame
                ASSERT_LE(data + size, bytes.size());
                EXPECT_EQ(bytes.substr(data, size), walked[frame]);
                if (c.kind == VideoCompressorKind::kUncompressed) {
                    // The rows as given, bottom-up, each padded with zeros to four bytes as a
                    // bitmap stores them.
                    const std::vector<uint8_t> given = TestSupport::MakeMovieFrame(format, frame);
                    const size_t row = size_t(format.width) * 3, padded = (row + 3) & ~size_t(3);
                    std::string expected;
                    for (uint32_t y = 0; y < format.height; ++y) {
                        const auto* begin = given.data() + size_t(y) * format.stride;
                        expected.append(begin, begin + row);
                        expected.append(padded - row, '\0');
                    }
                    EXPECT_EQ(bytes.substr(data, size), expected);
                }
            }
        }
        EXPECT_EQ(frame, frames) << "the standard indexes name every frame";
    }
}

// Left for a person to look at: 30 full-size Motion-JPEG frames.
TEST(AviWriter, LeavesTheMotionJpegSampleWhenAsked)
{
    const char* output = std::getenv("OSTREL_TEST_OUTPUT");
    if (!output || !*output)
        GTEST_SKIP() << "OSTREL_TEST_OUTPUT is not set";
    std::string path = (std::filesystem::path(output) / "writer-mjpeg.avi").string();
    ASSERT_TRUE(WriteMovie(path, kFullHd, 30, {VideoCompressorKind::kMotionJpeg, 85}));
    auto probe = TestSupport::ProbeVideo(path);
    EXPECT_EQ(probe["nb_read_frames"], "30");
    EXPECT_EQ(TestSupport::DecodeErrors(path), "");
}

// ---- Failures: nothing created, nothing lost -------------------------------------------

TEST(AviWriter, MissingFolderCreatesNothing)
{
    TestSupport::TempFolder folder;
    auto compressor = CreateVideoCompressor({});
    AviWriter writer;
    EXPECT_FALSE(writer.Open(folder.File("missing/out.avi"), kTiny, 1, *compressor));
    EXPECT_FALSE(writer.WriteFrame(TestSupport::MakeMovieFrame(kTiny, 0).data()));
    EXPECT_FALSE(writer.Finish());
    EXPECT_FALSE(std::filesystem::exists(folder.File("missing")));
    EXPECT_EQ(TestSupport::CountEntries(folder.Path()), 0u);
}

TEST(AviWriter, FailedWriteDuringFramesKeepsThePreviousFile)
{
    // Write calls: headers, the movi list, then three per frame (header, data, pad when odd).
    for (int nth : {3, 4, 8, 12}) {
        SCOPED_TRACE(nth);
        TestSupport::TempFolder folder;
        std::string path = folder.File("movie.avi");
        const std::string previous = "the movie saved before";
        ASSERT_TRUE(TestSupport::WriteBytes(path, previous));

        auto compressor = CreateVideoCompressor({});
        AviWriter writer;
        ASSERT_TRUE(writer.Open(path, kFullHd, 6, *compressor));
        Platform::AtomicFileWriter::FailWriteForTesting(nth);
        bool ok = true;
        for (uint32_t i = 0; i < 6 && ok; ++i)
            ok = writer.WriteFrame(TestSupport::MakeMovieFrame(kFullHd, i).data());
        ok = ok && writer.Finish();
        Platform::AtomicFileWriter::FailWriteForTesting(0);

        EXPECT_FALSE(ok);
        EXPECT_EQ(TestSupport::ReadBytes(path), previous);
        EXPECT_EQ(TestSupport::CountEntries(folder.Path()), 1u);
    }
}

TEST(AviWriter, RefusesWhatTheFormatCannotHoldBeforeOpeningAFile)
{
    struct Case {
        const char* name;
        VideoFrameFormat format;
        uint64_t frames;
    };
    const Case cases[] = {
        {"frame larger than a chunk", {20000, 20000, 60000}, 1},
        {"stride larger than a chunk", {1000, 1000, 1000000}, 1},
        {"frame count past 32 bits", kTiny, uint64_t(UINT32_MAX) + 1},
        {"zero width", {0, 2, 12}, 1},
        {"zero height", {3, 0, 12}, 1},
        {"stride shorter than a row", {3, 2, 8}, 1},
        {"wider than the frame rectangle", {40000, 2, 120000}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(AviWriter::IsWritable(c.format, c.frames));
        TestSupport::TempFolder folder;
        std::string path = folder.File("movie.avi");
        ASSERT_TRUE(TestSupport::WriteBytes(path, "old"));
        auto compressor = CreateVideoCompressor({});
        AviWriter writer;
        EXPECT_FALSE(writer.Open(path, c.format, c.frames, *compressor));
        EXPECT_EQ(TestSupport::ReadBytes(path), "old");
        EXPECT_EQ(TestSupport::CountEntries(folder.Path()), 1u);
    }
    EXPECT_TRUE(AviWriter::IsWritable(kFullHd, UINT32_MAX));
}

TEST(AviWriter, MoreFramesThanAnnouncedAbandonsTheMovie)
{
    TestSupport::TempFolder folder;
    auto compressor = CreateVideoCompressor({});
    AviWriter writer;
    ASSERT_TRUE(writer.Open(folder.File("a.avi"), kTiny, 1, *compressor));
    auto frame = TestSupport::MakeMovieFrame(kTiny, 0);
    EXPECT_TRUE(writer.WriteFrame(frame.data()));
    EXPECT_FALSE(writer.WriteFrame(frame.data()));
    EXPECT_FALSE(writer.Finish());
    EXPECT_EQ(TestSupport::CountEntries(folder.Path()), 0u);
}

TEST(AviWriter, DestroyedWithoutFinishLeavesNothing)
{
    TestSupport::TempFolder folder;
    auto compressor = CreateVideoCompressor({});
    {
        AviWriter writer;
        ASSERT_TRUE(writer.Open(folder.File("a.avi"), kTiny, 2, *compressor));
        EXPECT_TRUE(writer.WriteFrame(TestSupport::MakeMovieFrame(kTiny, 0).data()));
    }
    EXPECT_EQ(TestSupport::CountEntries(folder.Path()), 0u);
}

} // namespace
