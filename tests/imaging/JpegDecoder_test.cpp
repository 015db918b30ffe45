// sanitize: address
// The JPEG decoder against libjpeg-turbo: files that libjpeg-turbo encodes must decode bit for
// bit to a model built from libjpeg-turbo's own coefficients with the straight 64 x 64 inverse
// DCT sum, nearest-neighbour block placement and the fixed-point colour formulas; and close to
// libjpeg-turbo's own decode. Damaged and unsupported files fail cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/JpegReference.h"
#include "base/BuiltinMemoryStream.h"
#include "base/Memory.h"
#include "imaging/Bitmap.h"
#include "imaging/JpegDecoder.h"
#include "support/LongWorkTesting.h"

using namespace Qel::Imaging;

namespace {

// ---- Test pictures ------------------------------------------------------------------------

// Smooth gradients, texture, noise and hard edges: the mix of a photograph that exercises
// every coefficient band.
std::vector<uint8_t> PhotoLike(int width, int height, int components, uint32_t seed)
{
    std::vector<uint8_t> pixels(size_t(width) * height * components);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> noise(-24, 24);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool inside = x > width / 4 && x < width * 3 / 4 && y > height / 3 && y < height * 2 / 3;
            for (int c = 0; c < components; ++c) {
                double value = 128 + 70 * std::sin(x * (0.05 + 0.03 * c)) + 50 * std::cos(y * (0.08 - 0.02 * c)) +
                               noise(random);
                if (inside)
                    value = 255 - value;
                if ((x / 5 + y / 7) % 11 == 0)
                    value += 60;
                pixels[(size_t(y) * width + x) * components + c] =
                    uint8_t(value < 0 ? 0 : (value > 255 ? 255 : value));
            }
        }
    }
    return pixels;
}

// ---- The model ----------------------------------------------------------------------------

int32_t Basis(int u, int x)
{
    // cos((2x + 1) u pi / 16) in 16.16, the magnitude truncated (65536, 64276, 60547, 54491,
    // 46340, 36409, 25079, 12785).
    const double c = std::cos((2 * x + 1) * u * M_PI / 16);
    const int32_t magnitude = int32_t(std::floor(std::fabs(c) * 65536 + 1e-6));
    return c < 0 ? -magnitude : magnitude;
}

void ModelIdct(const int32_t* F, uint8_t* out)
{
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            int32_t sum = 0;
            for (int v = 0; v < 8; ++v) {
                for (int u = 0; u < 8; ++u) {
                    int32_t t = F[v * 8 + u] * Basis(u, x) / 65536;
                    t = t * Basis(v, y) / 65536;
                    if (u == 0 && v == 0)
                        t = t * 32768 / 65536;
                    else if (u == 0 || v == 0)
                        t = t * 46340 / 65536;
                    sum += t;
                }
            }
            const int32_t sample = sum / 4 + 128;
            out[y * 8 + x] = uint8_t(sample < 0 ? 0 : (sample > 255 ? 255 : sample));
        }
    }
}

uint8_t Clamp(int32_t v) { return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Builds the expected B, G, R picture from libjpeg-turbo's quantised coefficients.
std::vector<uint8_t> ModelDecode(const std::vector<uint8_t>& file, int& width, int& height)
{
    jpeg_decompress_struct info;
    TestJpeg::ErrorManager error;
    info.err = TestJpeg::JumpOnError(error);
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        return {};
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, file.data(), (unsigned long)file.size());
    jpeg_read_header(&info, TRUE);
    jvirt_barray_ptr* arrays = jpeg_read_coefficients(&info);
    width = int(info.image_width);
    height = int(info.image_height);
    const int components = info.num_components;
    int maxH = 1, maxV = 1;
    if (components > 1) {
        maxH = info.max_h_samp_factor;
        maxV = info.max_v_samp_factor;
    }
    std::vector<std::vector<uint8_t>> planes(components, std::vector<uint8_t>(size_t(width) * height));
    for (int c = 0; c < components; ++c) {
        jpeg_component_info& comp = info.comp_info[c];
        const int rx = components > 1 ? maxH / comp.h_samp_factor : 1;
        const int ry = components > 1 ? maxV / comp.v_samp_factor : 1;
        const int blocksDown = (height + 8 * ry - 1) / (8 * ry);
        const int blocksAcross = (width + 8 * rx - 1) / (8 * rx);
        for (int br = 0; br < blocksDown; ++br) {
            JBLOCKARRAY rows = (*info.mem->access_virt_barray)((j_common_ptr)&info, arrays[c], JDIMENSION(br), 1, FALSE);
            for (int bc = 0; bc < blocksAcross; ++bc) {
                int32_t F[64];
                for (int i = 0; i < 64; ++i) {
                    int64_t value = int64_t(rows[0][bc][i]) * comp.quant_table->quantval[i];
                    F[i] = int32_t(value > 32767 ? 32767 : (value < -32767 ? -32767 : value));
                }
                uint8_t samples[64];
                ModelIdct(F, samples);
                for (int i = 0; i < 8 * ry; ++i) {
                    const int y = br * 8 * ry + i;
                    if (y >= height)
                        break;
                    for (int j = 0; j < 8 * rx; ++j) {
                        const int x = bc * 8 * rx + j;
                        if (x >= width)
                            break;
                        planes[c][size_t(y) * width + x] = samples[(i / ry) * 8 + j / rx];
                    }
                }
            }
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);

    std::vector<uint8_t> bgr(size_t(width) * height * 3);
    for (size_t i = 0; i < size_t(width) * height; ++i) {
        const int32_t Y = planes[0][i];
        if (components == 1) {
            bgr[i * 3] = bgr[i * 3 + 1] = bgr[i * 3 + 2] = uint8_t(Y);
            continue;
        }
        const int32_t cb = planes[1][i], cr = planes[2][i];
        bgr[i * 3 + 0] = Clamp(Y + (cb - 128) * 116117 / 65536);
        bgr[i * 3 + 1] = Clamp(Y + (128 - cb) * 22551 / 65536 + (128 - cr) * 46786 / 65536);
        bgr[i * 3 + 2] = Clamp(Y + (cr - 128) * 91881 / 65536);
    }
    return bgr;
}

// ---- Our decoder --------------------------------------------------------------------------

struct Decoded {
    bool ok = false;
    uint32_t format = 0;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bgr; // packed rows
    bool leftLocked = false;
};

Decoded DecodeOurs(const std::vector<uint8_t>& file)
{
    Decoded result;
    Bitmap<Qel::Allocator> bitmap;
    Qel::BuiltinMemoryStream stream(file.data(), uint32_t(file.size()));
    {
        JpegBitmapDecoder<Qel::BuiltinMemoryStream> decoder(&stream, &bitmap);
        result.ok = decoder.Decode();
        if (decoder.IsBitmapLocked())
            UnlockBitmap(bitmap);
    }
    result.leftLocked = bitmap.lockCount != 0;
    result.format = bitmap.info.format;
    result.width = int(bitmap.info.width);
    result.height = int(bitmap.info.height);
    if (result.ok) {
        for (uint32_t y = 0; y < bitmap.info.height; ++y) {
            const uint8_t* row = static_cast<const uint8_t*>(bitmap.info.pixels) + size_t(y) * bitmap.info.pitch;
            result.bgr.insert(result.bgr.end(), row, row + size_t(bitmap.info.width) * 3);
        }
    }
    return result;
}

double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double d = double(a[i]) - double(b[i]);
        sum += d * d;
    }
    if (sum == 0)
        return 99;
    return 10 * std::log10(255.0 * 255.0 / (sum / double(a.size())));
}

void PatchSof1ToSof0(std::vector<uint8_t>& file)
{
    const long at = TestJpeg::FindMarker(file, 0xC1);
    if (at >= 0)
        file[size_t(at) + 1] = 0xC0;
}

// ---- Bit-exact decoding of libjpeg-turbo files --------------------------------------------

struct ExactCase {
    const char* name;
    TestJpeg::EncodeOptions options;
};

void PrintTo(const ExactCase& c, std::ostream* os) { *os << c.name; }

class JpegExact : public ::testing::TestWithParam<ExactCase> {};

TEST_P(JpegExact, MatchesModelAndReference)
{
    const TestJpeg::EncodeOptions& options = GetParam().options;
    const auto pixels = PhotoLike(options.width, options.height, options.components, 7 + options.quality);
    auto file = TestJpeg::Encode(pixels, options);
    ASSERT_FALSE(file.empty());
    if (options.wideTables) {
        ASSERT_GE(TestJpeg::FindMarker(file, 0xC1), 0) << "libjpeg-turbo should label 16-bit tables SOF1";
        PatchSof1ToSof0(file);
        const long dqt = TestJpeg::FindMarker(file, 0xDB);
        ASSERT_GE(dqt, 0);
        ASSERT_EQ(file[size_t(dqt) + 4] >> 4, 1) << "the first table should be 16-bit";
    }

    if (options.components == 1 && options.lumaH > 1) {
        const long sof = TestJpeg::FindMarker(file, 0xC0);
        ASSERT_GE(sof, 0);
        ASSERT_EQ(file[size_t(sof) + 11], (options.lumaH << 4) | options.lumaV) << "the frame should carry the factors";
    }

    int modelWidth = 0, modelHeight = 0;
    const auto expected = ModelDecode(file, modelWidth, modelHeight);
    ASSERT_EQ(modelWidth, options.width);

    const Decoded ours = DecodeOurs(file);
    ASSERT_TRUE(ours.ok);
    EXPECT_FALSE(ours.leftLocked);
    EXPECT_EQ(ours.format, kFormatR8G8B8);
    ASSERT_EQ(ours.width, options.width);
    ASSERT_EQ(ours.height, options.height);
    ASSERT_EQ(ours.bgr.size(), expected.size());
    size_t firstDifference = expected.size();
    for (size_t i = 0; i < expected.size(); ++i) {
        if (ours.bgr[i] != expected[i]) {
            firstDifference = i;
            break;
        }
    }
    EXPECT_EQ(firstDifference, expected.size())
        << "pixel " << firstDifference / 3 % options.width << "," << firstDifference / 3 / options.width
        << " channel " << firstDifference % 3;

    const auto reference = TestJpeg::DecodeBgr(file);
    ASSERT_EQ(reference.size(), ours.bgr.size());
    EXPECT_GE(Psnr(reference, ours.bgr), 36.0);
}

TestJpeg::EncodeOptions Options(int width, int height, int components, int h, int v, int quality)
{
    TestJpeg::EncodeOptions options;
    options.width = width;
    options.height = height;
    options.components = components;
    options.lumaH = h;
    options.lumaV = v;
    options.quality = quality;
    return options;
}

std::vector<ExactCase> ExactCases()
{
    std::vector<ExactCase> cases = {
        {"s444_q75", Options(64, 48, 3, 1, 1, 75)},
        {"s422_q85", Options(64, 48, 3, 2, 1, 85)},
        {"s420_q90", Options(64, 48, 3, 2, 2, 90)},
        {"s411_q50", Options(64, 48, 3, 4, 1, 50)},
        {"grey_q100", Options(40, 24, 1, 1, 1, 100)},
        {"s420_q100", Options(48, 32, 3, 2, 2, 100)},
        {"s420_odd_17x9", Options(17, 9, 3, 2, 2, 85)},
        {"s411_odd_33x5", Options(33, 5, 3, 4, 1, 60)},
        {"s422_odd_1x1", Options(1, 1, 3, 2, 1, 95)},
        {"grey_odd_13x11", Options(13, 11, 1, 1, 1, 50)},
        {"s444_q50", Options(24, 24, 3, 1, 1, 50)},
        // One component is never interleaved: one block per MCU whatever the factors say.
        {"grey_factors_2x2", Options(21, 13, 1, 2, 2, 75)},
    };
    ExactCase wide{"s420_wide_tables", Options(48, 40, 3, 2, 2, 80)};
    wide.options.wideTables = true;
    cases.push_back(wide);
    ExactCase optimised{"s422_optimised", Options(56, 40, 3, 2, 1, 70)};
    optimised.options.optimise = true;
    cases.push_back(optimised);
    ExactCase restart{"s420_restart_3", Options(70, 50, 3, 2, 2, 85)};
    restart.options.restartInterval = 3;
    cases.push_back(restart);
    ExactCase restartEvery{"s444_restart_1_optimised", Options(30, 20, 3, 1, 1, 90)};
    restartEvery.options.restartInterval = 1;
    restartEvery.options.optimise = true;
    cases.push_back(restartEvery);
    ExactCase greyRestart{"grey_restart_5_wide", Options(41, 23, 1, 1, 1, 65)};
    greyRestart.options.restartInterval = 5;
    greyRestart.options.wideTables = true;
    cases.push_back(greyRestart);
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Files, JpegExact, ::testing::ValuesIn(ExactCases()),
                         [](const ::testing::TestParamInfo<ExactCase>& info) { return std::string(info.param.name); });

// ---- Refused files ------------------------------------------------------------------------

std::vector<uint8_t> SmallFile(int components = 3)
{
    return TestJpeg::Encode(PhotoLike(24, 16, components, 3), Options(24, 16, components, 2, 2, 80));
}

TEST(JpegRefused, UnsupportedCodingProcesses)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
    };
    std::vector<Case> cases;

    TestJpeg::EncodeOptions progressive = Options(24, 16, 3, 2, 2, 80);
    progressive.progressive = true;
    cases.push_back({"progressive", TestJpeg::Encode(PhotoLike(24, 16, 3, 1), progressive)});
    {
        // Refused at its frame header, before any MCU: a tall picture cut in its first scan
        // costs nothing.
        TestJpeg::EncodeOptions tall = Options(16, 2048, 3, 2, 2, 85);
        tall.progressive = true;
        auto file = TestJpeg::Encode(PhotoLike(16, 2048, 3, 1), tall);
        const long sos = TestJpeg::FindMarker(file, 0xDA);
        ASSERT_GE(sos, 0);
        ASSERT_GT(file.size(), size_t(sos) + 200);
        file.resize(size_t(sos) + 200);
        cases.push_back({"progressive, tall and cut", file});
    }

    TestJpeg::EncodeOptions arithmetic = Options(24, 16, 3, 2, 2, 80);
    arithmetic.arithmetic = true;
    cases.push_back({"arithmetic", TestJpeg::Encode(PhotoLike(24, 16, 3, 1), arithmetic)});

    TestJpeg::EncodeOptions cmyk = Options(24, 16, 4, 1, 1, 80);
    cases.push_back({"four components", TestJpeg::Encode(PhotoLike(24, 16, 4, 1), cmyk)});

    TestJpeg::EncodeOptions separate = Options(24, 16, 3, 1, 1, 80);
    separate.separateScans = true;
    cases.push_back({"one scan per component", TestJpeg::Encode(PhotoLike(24, 16, 3, 1), separate)});

    TestJpeg::EncodeOptions wide = Options(24, 16, 3, 1, 1, 80);
    wide.wideTables = true;
    cases.push_back({"extended (SOF1)", TestJpeg::Encode(PhotoLike(24, 16, 3, 1), wide)});

    {
        auto file = SmallFile();
        file[size_t(TestJpeg::FindMarker(file, 0xC0)) + 1] = 0xC3;
        cases.push_back({"lossless (SOF3)", file});
    }
    {
        auto file = SmallFile();
        file[size_t(TestJpeg::FindMarker(file, 0xC0)) + 4] = 12;
        cases.push_back({"12-bit precision", file});
    }
    cases.push_back({"tables only", TestJpeg::EncodeTablesOnly()});
    {
        // Y 3 x 1 beside Cb 2 x 1: 2 does not divide 3.
        auto file = TestJpeg::Encode(PhotoLike(24, 16, 3, 1), Options(24, 16, 3, 1, 1, 80));
        const size_t sof = size_t(TestJpeg::FindMarker(file, 0xC0));
        file[sof + 11] = 0x31;
        file[sof + 14] = 0x21;
        cases.push_back({"sampling 3 beside 2", file});
    }
    {
        auto file = SmallFile();
        const size_t sos = size_t(TestJpeg::FindMarker(file, 0xDA));
        file[sos + 6] = 0x30; // first component: DC table 3
        cases.push_back({"scan DC table 3", file});
    }
    {
        auto file = SmallFile();
        const size_t sof = size_t(TestJpeg::FindMarker(file, 0xC0));
        file[sof + 5] = file[sof + 6] = file[sof + 7] = file[sof + 8] = 0xFF;
        cases.push_back({"65535 x 65535 over the block cap", file});
    }
    {
        auto file = SmallFile();
        const size_t sof = size_t(TestJpeg::FindMarker(file, 0xC0));
        file[sof + 5] = file[sof + 6] = 0;
        cases.push_back({"height 0", file});
    }
    cases.push_back({"empty", {}});
    cases.push_back({"PNG signature", {137, 80, 78, 71, 13, 10, 26, 10, 0, 0, 0, 0}});
    cases.push_back({"SOI only", {0xFF, 0xD8}});
    cases.push_back({"SOI then EOI", {0xFF, 0xD8, 0xFF, 0xD9}});
    cases.push_back({"segment length 1", {0xFF, 0xD8, 0xFF, 0xFE, 0x00, 0x01}});

    for (const Case& c : cases) {
        if (std::string(c.name) != "empty") {
            ASSERT_FALSE(c.file.empty()) << c.name << ": the reference encoder failed";
        }
        const Decoded ours = DecodeOurs(c.file);
        EXPECT_FALSE(ours.ok) << c.name;
        EXPECT_FALSE(ours.leftLocked) << c.name;
    }
}

// Builds SOI + one DHT segment holding a table with the given code-length counts.
std::vector<uint8_t> FileWithHuffmanCounts(const uint8_t (&counts)[16], int symbols)
{
    std::vector<uint8_t> file = {0xFF, 0xD8, 0xFF, 0xC4};
    const int length = 2 + 1 + 16 + symbols;
    file.push_back(uint8_t(length >> 8));
    file.push_back(uint8_t(length & 0xFF));
    file.push_back(0x00);
    file.insert(file.end(), counts, counts + 16);
    for (int i = 0; i < symbols; ++i)
        file.push_back(uint8_t(i));
    // A valid frame and scan follow, so only the table decides.
    const auto tail = SmallFile();
    file.insert(file.end(), tail.begin() + 2, tail.end());
    return file;
}

TEST(JpegRefused, BadHuffmanTables)
{
    uint8_t overFull[16] = {3};                       // three codes of one bit
    uint8_t tooMany[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 255}; // 257 symbols
    uint8_t complete[16] = {2};                        // codes 0 and 1: complete, accepted
    EXPECT_FALSE(DecodeOurs(FileWithHuffmanCounts(overFull, 3)).ok);
    EXPECT_FALSE(DecodeOurs(FileWithHuffmanCounts(tooMany, 257)).ok);
    EXPECT_TRUE(DecodeOurs(FileWithHuffmanCounts(complete, 2)).ok);
}

// ---- Damaged data -------------------------------------------------------------------------

TEST(JpegDamaged, EntropyDataErrorsStillGiveAPicture)
{
    const auto pixels = PhotoLike(64, 48, 3, 11);
    TestJpeg::EncodeOptions options = Options(64, 48, 3, 2, 2, 85);
    options.restartInterval = 2;
    const auto file = TestJpeg::Encode(pixels, options);
    const size_t sos = size_t(TestJpeg::FindMarker(file, 0xDA));
    const size_t dataStart = sos + 2 + ((size_t(file[sos + 2]) << 8) | file[sos + 3]);

    struct Case {
        const char* name;
        std::vector<uint8_t> file;
    };
    std::vector<Case> cases;
    cases.push_back({"cut in the data", std::vector<uint8_t>(file.begin(), file.begin() + long(dataStart + 40))});
    cases.push_back({"cut right after the scan header", std::vector<uint8_t>(file.begin(), file.begin() + long(dataStart))});
    {
        auto damaged = file;
        for (size_t i = dataStart + 10; i < damaged.size() - 2; i += 7)
            damaged[i] ^= 0x5A;
        cases.push_back({"flipped bits", damaged});
    }
    {
        auto damaged = file;
        for (size_t i = dataStart; i < damaged.size() - 2; ++i)
            damaged[i] = 0xFF; // fill bytes everywhere, then EOI
        cases.push_back({"all fill bytes", damaged});
    }
    {
        auto damaged = file;
        damaged[dataStart + 20] = 0xFF;
        damaged[dataStart + 21] = 0xD9; // EOI in the middle of the data
        cases.push_back({"early EOI", damaged});
    }
    for (const Case& c : cases) {
        const Decoded ours = DecodeOurs(c.file);
        EXPECT_TRUE(ours.ok) << c.name;
        EXPECT_EQ(ours.width, 64) << c.name;
        EXPECT_EQ(ours.height, 48) << c.name;
        EXPECT_FALSE(ours.leftLocked) << c.name;
    }
}

TEST(JpegDamaged, RestartMarkersResynchroniseAfterDamage)
{
    // With a restart after every MCU, damage in the first MCU leaves every later MCU exact.
    const auto pixels = PhotoLike(64, 16, 3, 5);
    TestJpeg::EncodeOptions options = Options(64, 16, 3, 1, 1, 85);
    options.restartInterval = 1;
    auto file = TestJpeg::Encode(pixels, options);
    const auto clean = DecodeOurs(file);
    ASSERT_TRUE(clean.ok);
    const size_t sos = size_t(TestJpeg::FindMarker(file, 0xDA));
    const size_t dataStart = sos + 2 + ((size_t(file[sos + 2]) << 8) | file[sos + 3]);
    ASSERT_NE(file[dataStart + 1], 0xFF);
    file[dataStart + 1] ^= 0xFF;
    const auto damaged = DecodeOurs(file);
    ASSERT_TRUE(damaged.ok);
    for (int y = 0; y < 16; ++y)
        for (int x = 8; x < 64; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(damaged.bgr[(size_t(y) * 64 + x) * 3 + c], clean.bgr[(size_t(y) * 64 + x) * 3 + c])
                    << x << "," << y;
}

// ---- Hand-made entropy-coded data --------------------------------------------------------

// A grey picture of blocks x blockRows 8 x 8 blocks, written bit by bit so that the entropy-coded
// data can hold what no encoder writes. Both Huffman tables give every symbol a 4-bit code: symbol
// index i in the table is code i. What the all-zero code 0000 stands for is chosen (by default DC
// category 0 and end of block): past the end of the data the decoder reads zero bits.
class HandMadeJpeg {
public:
    static constexpr uint8_t kAcSymbols[] = {0x00, 0xF0, 0x10, 0x01, 0x02, 0x0A, 0x0B, 0x11};

    HandMadeJpeg(int blocks, uint16_t quant, bool wideTable, int blockRows = 1, uint8_t dcZeroCode = 0,
                 uint8_t acZeroCode = 0x00)
        : m_blocks(blocks)
    {
        for (uint8_t i = 0; i < 16; ++i)
            m_dcSymbols[i] = i;
        std::copy(std::begin(kAcSymbols), std::end(kAcSymbols), m_acSymbols);
        std::swap(m_dcSymbols[0], m_dcSymbols[dcZeroCode]);
        std::swap(m_acSymbols[0], m_acSymbols[IndexOf(m_acSymbols, acZeroCode)]);
        m_file = {0xFF, 0xD8};
        Segment(0xDB, [&](std::vector<uint8_t>& s) {
            s.push_back(wideTable ? 0x10 : 0x00);
            for (int i = 0; i < 64; ++i) {
                if (wideTable)
                    s.push_back(uint8_t(quant >> 8));
                s.push_back(uint8_t(quant));
            }
        });
        Segment(0xC0, [&](std::vector<uint8_t>& s) {
            const int width = 8 * blocks;
            const int height = 8 * blockRows;
            s.insert(s.end(), {8, uint8_t(height >> 8), uint8_t(height), uint8_t(width >> 8), uint8_t(width), 1, 1,
                               0x11, 0});
        });
        Segment(0xC4, [&](std::vector<uint8_t>& s) {
            s.insert(s.end(), {0x00, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
            s.insert(s.end(), std::begin(m_dcSymbols), std::end(m_dcSymbols));
            s.insert(s.end(), {0x10, 0, 0, 0, uint8_t(sizeof kAcSymbols), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
            s.insert(s.end(), std::begin(m_acSymbols), std::end(m_acSymbols));
        });
        Segment(0xDA, [&](std::vector<uint8_t>& s) { s.insert(s.end(), {1, 1, 0x00, 0, 63, 0}); });
    }

    // A DC difference of the given category (the value written as T.81 F.1.2.1 says).
    void Dc(int category, int32_t value = 0)
    {
        Put(uint32_t(IndexOf(m_dcSymbols, uint8_t(category))), 4);
        PutValue(category, value);
    }
    // An AC symbol (run << 4 | size) and its value.
    void Ac(uint8_t symbol, int32_t value = 0)
    {
        Put(uint32_t(IndexOf(m_acSymbols, symbol)), 4);
        PutValue(symbol & 15, value);
    }
    void EndOfBlock() { Ac(0x00); }

    bool ByteAligned() const { return m_bitCount % 8 == 0; }

    std::vector<uint8_t> Finish()
    {
        while (m_bitCount % 8)
            Put(1, 1);
        m_file.push_back(0xFF);
        m_file.push_back(0xD9);
        return m_file;
    }

private:
    template <size_t N>
    static int IndexOf(const uint8_t (&symbols)[N], uint8_t symbol)
    {
        for (size_t i = 0; i < N; ++i)
            if (symbols[i] == symbol)
                return int(i);
        ADD_FAILURE() << "symbol " << int(symbol) << " has no code";
        return 0;
    }

    template <typename Body>
    void Segment(uint8_t marker, Body body)
    {
        std::vector<uint8_t> s;
        body(s);
        m_file.insert(m_file.end(), {0xFF, marker, uint8_t((s.size() + 2) >> 8), uint8_t(s.size() + 2)});
        m_file.insert(m_file.end(), s.begin(), s.end());
    }
    void PutValue(int size, int32_t value)
    {
        if (size > 0)
            Put(uint32_t(value >= 0 ? value : value + (1 << size) - 1), size);
    }
    void Put(uint32_t bits, int count)
    {
        for (int i = count - 1; i >= 0; --i) {
            m_byte = uint8_t((m_byte << 1) | ((bits >> i) & 1));
            if (++m_bitCount % 8 == 0) {
                m_file.push_back(m_byte);
                if (m_byte == 0xFF)
                    m_file.push_back(0x00); // byte stuffing
                m_byte = 0;
            }
        }
    }

    int m_blocks;
    uint8_t m_dcSymbols[16];
    uint8_t m_acSymbols[sizeof kAcSymbols];
    std::vector<uint8_t> m_file;
    uint8_t m_byte = 0;
    int m_bitCount = 0;
};

// The grey samples of block b of a decoded hand-made picture.
std::vector<uint8_t> BlockSamples(const Decoded& decoded, int b)
{
    std::vector<uint8_t> samples;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            samples.push_back(decoded.bgr[(size_t(y) * decoded.width + b * 8 + x) * 3]);
    return samples;
}

std::vector<uint8_t> ModelBlock(std::initializer_list<std::pair<int, int32_t>> coefficients)
{
    int32_t F[64] = {};
    for (const auto& [pos, value] : coefficients)
        F[pos] = value;
    std::vector<uint8_t> samples(64);
    ModelIdct(F, samples.data());
    return samples;
}

TEST(JpegEntropy, HandMadeBlocks)
{
    const std::vector<uint8_t> grey(64, 128);
    {
        // DC prediction: differences 5 then 0 give 5 in both blocks.
        HandMadeJpeg file(2, 8, false);
        file.Dc(3, 5);
        file.EndOfBlock();
        file.Dc(0);
        file.EndOfBlock();
        const Decoded decoded = DecodeOurs(file.Finish());
        ASSERT_TRUE(decoded.ok);
        EXPECT_EQ(BlockSamples(decoded, 0), ModelBlock({{0, 40}}));
        EXPECT_EQ(BlockSamples(decoded, 1), ModelBlock({{0, 40}}));
    }
    {
        // A zero run (0xF0) skips 16 coefficients: the 1 lands at zig-zag position 17, natural 24.
        HandMadeJpeg file(1, 2, false);
        file.Dc(0);
        file.Ac(0xF0);
        file.Ac(0x01, -1);
        file.Ac(0x11, 1); // one zero, then zig-zag 19 (natural 11)
        file.EndOfBlock();
        const Decoded decoded = DecodeOurs(file.Finish());
        ASSERT_TRUE(decoded.ok);
        EXPECT_EQ(BlockSamples(decoded, 0), ModelBlock({{24, -2}, {11, 2}}));
    }
    {
        // A DC category above 11 cannot come from 8-bit samples: the block is damaged, and the
        // predictor keeps its value for the next block.
        HandMadeJpeg file(2, 8, false);
        file.Dc(12, 0);
        file.Dc(0);
        file.EndOfBlock();
        const Decoded decoded = DecodeOurs(file.Finish());
        ASSERT_TRUE(decoded.ok);
        EXPECT_EQ(BlockSamples(decoded, 0), grey);
        EXPECT_EQ(BlockSamples(decoded, 1), grey);
    }
    {
        // An AC category above 10 damages the block; what was decoded before it stays.
        HandMadeJpeg file(1, 8, false);
        file.Dc(2, -3);
        file.Ac(0x0B, 0);
        const Decoded decoded = DecodeOurs(file.Finish());
        ASSERT_TRUE(decoded.ok);
        EXPECT_EQ(BlockSamples(decoded, 0), ModelBlock({{0, -24}}));
    }
    {
        // Run 1 with size 0 is no symbol of T.81: the block is damaged, the decode goes on.
        HandMadeJpeg file(1, 8, false);
        file.Dc(1, 1);
        file.Ac(0x10);
        const Decoded decoded = DecodeOurs(file.Finish());
        ASSERT_TRUE(decoded.ok);
        EXPECT_EQ(BlockSamples(decoded, 0), ModelBlock({{0, 8}}));
    }
    {
        // 16-bit tables at their largest: products are clamped to +-32767 before the inverse DCT,
        // so nothing overflows and the samples saturate.
        HandMadeJpeg file(1, 65535, true);
        file.Dc(11, -2047);
        file.Ac(0x0A, 1023);
        file.EndOfBlock();
        const Decoded decoded = DecodeOurs(file.Finish());
        ASSERT_TRUE(decoded.ok);
        EXPECT_EQ(BlockSamples(decoded, 0), ModelBlock({{0, -32767}, {1, 32767}}));
    }
}

TEST(JpegEntropy, RestartPointWithoutARestartMarker)
{
    // With restart interval 1, a marker other than RST0..RST7 where the restart should be
    // leaves the predictor alone; RST0 resets it.
    for (const bool realRestart : {true, false}) {
        HandMadeJpeg file(2, 8, false);
        file.Dc(3, 5);
        file.EndOfBlock();
        auto bytes = file.Finish();
        bytes.resize(bytes.size() - 2); // drop EOI
        bytes.push_back(0xFF);
        bytes.push_back(realRestart ? 0xD0 : 0xFE);
        bytes.insert(bytes.end(), {0x0F, 0xFF, 0xD9}); // DC 0 (code 0000), EOB (0000), padding
        // Insert DRI (interval 1) before SOS.
        const long sos = TestJpeg::FindMarker(bytes, 0xDA);
        ASSERT_GE(sos, 0);
        bytes.insert(bytes.begin() + sos, {0xFF, 0xDD, 0x00, 0x04, 0x00, 0x01});
        const Decoded decoded = DecodeOurs(bytes);
        ASSERT_TRUE(decoded.ok);
        EXPECT_EQ(BlockSamples(decoded, 0), ModelBlock({{0, 40}}));
        EXPECT_EQ(BlockSamples(decoded, 1), realRestart ? std::vector<uint8_t>(64, 128) : ModelBlock({{0, 40}}))
            << (realRestart ? "RST0" : "COM");
    }
}

// The decoder core alone, over bytes in memory; keeps the first sample of the last MCU.
class LastSampleDecoder : public Jpeg::Decoder {
public:
    explicit LastSampleDecoder(const std::vector<uint8_t>& file) : m_file(file) {}

    uint8_t lastSample = 0;
    uint64_t mcus = 0;

protected:
    uint32_t ReadSome(void* buffer, uint32_t count) override
    {
        const size_t n = std::min<size_t>(count, m_file.size() - m_pos);
        std::memcpy(buffer, m_file.data() + m_pos, n);
        m_pos += n;
        return uint32_t(n);
    }
    void* Alloc(uint32_t size) override { return std::malloc(size); }
    void Free(void* block) override { std::free(block); }
    void WriteBlock(const Jpeg::FrameSize&, const Jpeg::McuSize&, const Jpeg::McuPosition&) override
    {
        lastSample = Plane(0)[0];
        ++mcus;
    }

private:
    const std::vector<uint8_t>& m_file;
    size_t m_pos = 0;
};

TEST(JpegEntropy, DcPredictorSaturatesInsteadOfWrapping)
{
    // 8191 x 129 blocks, each adding the largest DC difference (2047): past block 1049089 the
    // sum leaves 32 bits. A saturating predictor keeps the last block white; a wrapping one
    // would turn it black.
    constexpr int kAcross = 8191;
    constexpr int kDown = 129;
    static_assert(int64_t(kAcross) * kDown * 2047 > INT32_MAX, "the sum must pass 32 bits");
    HandMadeJpeg file(kAcross, 1, false, kDown);
    for (int i = 0; i < kAcross * kDown; ++i) {
        file.Dc(11, 2047);
        file.EndOfBlock();
    }
    const auto bytes = file.Finish();
    LastSampleDecoder decoder(bytes);
    ASSERT_TRUE(decoder.Decode());
    EXPECT_EQ(decoder.mcus, uint64_t(kAcross) * kDown);
    EXPECT_EQ(decoder.lastSample, 255);
}

// ---- Cut files ------------------------------------------------------------------------------
// A file cut short, or whose data a marker ends early, still gives the rows it has, and every MCU
// past the end of the data decodes as if the data went on in zero bits, whatever the Huffman
// tables make of zero bits. The oracle for that rule is the same file with zero bytes written
// after the cut, which the decoder reads as data, block by block.

size_t ScanDataStart(const std::vector<uint8_t>& file)
{
    const size_t sos = size_t(TestJpeg::FindMarker(file, 0xDA));
    return sos + 2 + ((size_t(file[sos + 2]) << 8) | file[sos + 3]);
}

// Enough zero bytes for every block of a picture: a block reads at most 16 + 11 bits for its DC
// and 63 x (16 + 10) bits for its AC coefficients (T.81 F.1.2), under 256 bytes.
std::vector<uint8_t> WithZeroData(std::vector<uint8_t> bytes, int width, int height)
{
    const uint64_t blocks = uint64_t(width / 8 + 4) * uint64_t(height / 8 + 4) * 3;
    bytes.resize(bytes.size() + blocks * 256, 0);
    return bytes;
}

int FirstDifferentRow(const Decoded& a, const Decoded& b)
{
    const size_t rowBytes = size_t(a.width) * 3;
    for (int y = 0; y < a.height; ++y)
        if (!std::equal(a.bgr.begin() + long(y * rowBytes), a.bgr.begin() + long((y + 1) * rowBytes),
                        b.bgr.begin() + long(y * rowBytes)))
            return y;
    return a.height;
}

uint64_t Fnv1a(const std::vector<uint8_t>& bytes)
{
    uint64_t hash = 14695981039346656037ull;
    for (uint8_t byte : bytes)
        hash = (hash ^ byte) * 1099511628211ull;
    return hash;
}

struct CutPhotoCase {
    const char* name;
    TestJpeg::EncodeOptions options;
    bool endedByEoi; // the data stops at an EOI marker rather than at the end of the file
};

TEST(JpegCut, TallPhotoKeepsItsRowsAndReadsZeroBitsPastTheCut)
{
    const CutPhotoCase cases[] = {
        {"4:2:0", Options(16, 2048, 3, 2, 2, 85), false},
        {"4:1:1, one MCU across", Options(16, 2048, 3, 4, 1, 85), false},
        {"grey", Options(16, 2048, 1, 1, 1, 85), false},
        {"4:2:0 ended by EOI", Options(16, 2048, 3, 2, 2, 85), true},
        {"4:4:4 wide", Options(72, 1024, 3, 1, 1, 75), false},
    };
    for (const CutPhotoCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TestJpeg::EncodeOptions& o = c.options;
        const auto file = TestJpeg::Encode(PhotoLike(o.width, o.height, o.components, 21), o);
        ASSERT_FALSE(file.empty());
        const Decoded whole = DecodeOurs(file);
        ASSERT_TRUE(whole.ok);

        // A cut between 0xFF and its stuffed 0x00 would lose the 0xFF, which the zero bytes of
        // the oracle would keep.
        size_t cut = ScanDataStart(file) + 1500;
        ASSERT_LT(cut, file.size());
        while (file[cut - 1] == 0xFF)
            --cut;
        const std::vector<uint8_t> kept(file.begin(), file.begin() + long(cut));
        std::vector<uint8_t> cutFile = kept;
        if (c.endedByEoi)
            cutFile.insert(cutFile.end(), {0xFF, 0xD9});

        const Decoded decoded = DecodeOurs(cutFile);
        ASSERT_TRUE(decoded.ok);
        EXPECT_FALSE(decoded.leftLocked);
        ASSERT_EQ(decoded.width, o.width);
        ASSERT_EQ(decoded.height, o.height);
        const int mcuHeight = o.components == 1 ? 8 : 8 * o.lumaV;
        const int keptRows = FirstDifferentRow(decoded, whole);
        EXPECT_GE(keptRows, mcuHeight) << "the rows before the cut are the whole picture's";
        EXPECT_LT(keptRows, o.height) << "the cut should fall inside the picture";

        const Decoded zeroData = DecodeOurs(WithZeroData(kept, o.width, o.height));
        ASSERT_TRUE(zeroData.ok);
        EXPECT_EQ(FirstDifferentRow(decoded, zeroData), o.height);
    }
}

// Hand-made data lets the all-zero code stand for anything: past the data each block may move
// the DC predictor (down, as a zero-bit value of category s is 1 - 2^s), decode AC coefficients
// of -1, run past the block, or be damaged. The checksums are of the pictures as the decoder gave
// them when it still decoded each MCU past the data from the bits: rows past the data keep them.
struct CutHandMadeCase {
    const char* name;
    uint8_t dcZeroCode;  // what code 0000 stands for
    uint8_t acZeroCode;
    uint16_t quant;
    bool wideTable;
    uint16_t restartInterval;
    int endMarker;       // the marker where the data stops; -1: the file ends in the data
    bool resumes;        // one more block of data follows the marker, then the file ends
    uint64_t checksum;
};

// Two blocks of data in 48 bits, so that no padding bit decodes past the data; the second
// brings the DC predictor back to 0.
void WriteTwoBlocks(HandMadeJpeg& file)
{
    file.Dc(3, 5);
    file.Ac(0x01, 1);
    file.Ac(0x11, -1);
    file.EndOfBlock();
    file.Dc(3, -5);
    file.Ac(0x01, 1);
    file.Ac(0x11, 1);
    file.Ac(0x02, 3);
    file.EndOfBlock();
}

TEST(JpegCut, HandMadeTablesGiveTheSamePictureAsBefore)
{
    const CutHandMadeCase cases[] = {
        {"DC 0, end of block", 0, 0x00, 8, false, 0, -1, false, 0xf4508bc560770c3c},
        {"DC -1 each block, AC -1 everywhere", 1, 0x01, 4, false, 0, -1, false, 0xc477052b92fdb395},
        {"DC -1 each block, AC -1 everywhere, ended by EOI", 1, 0x01, 4, false, 0, 0xD9, false, 0xc477052b92fdb395},
        {"DC -2047 each block, largest quantiser", 11, 0x01, 65535, true, 0, -1, false, 0xc196ad9210ee071d},
        {"DC damaged (category 12)", 12, 0x01, 8, false, 0, -1, false, 0xf4508bc560770c3c},
        {"zero runs past the block", 1, 0xF0, 8, false, 0, -1, false, 0xb569363200543a3c},
        {"AC damaged (run 1, size 0)", 1, 0x10, 8, false, 0, -1, false, 0xb569363200543a3c},
        {"restart interval 3, cut", 1, 0x01, 4, false, 3, -1, false, 0xc477052b92fdb395},
        {"restart interval 3, ended by EOI", 1, 0x01, 4, false, 3, 0xD9, false, 0xc477052b92fdb395},
        {"restart interval 3, ended by RST0", 1, 0x01, 4, false, 3, 0xD0, false, 0xf958138a54cb9977},
        {"ended by RST0 without restarts", 1, 0x01, 4, false, 0, 0xD0, false, 0xc477052b92fdb395},
        // Data lost before the first restart point: two MCUs of zero bits up to it, data again
        // after it, then zero bits again.
        {"restart interval 4, data after RST0", 0, 0x00, 8, false, 4, 0xD0, true, 0xd25a2818caa59722},
        {"restart interval 4, drifting, data after RST0", 1, 0x01, 4, false, 4, 0xD0, true, 0x631831e33f84edeb},
    };
    constexpr int kAcross = 2;
    constexpr int kDown = 300; // block rows: a tall picture
    for (const CutHandMadeCase& c : cases) {
        SCOPED_TRACE(c.name);
        HandMadeJpeg file(kAcross, c.quant, c.wideTable, kDown, c.dcZeroCode, c.acZeroCode);
        WriteTwoBlocks(file); // both before the first restart point
        ASSERT_TRUE(file.ByteAligned());
        std::vector<uint8_t> bytes = file.Finish();
        bytes.resize(bytes.size() - 2); // the data, without the EOI
        const std::vector<uint8_t> data = bytes;
        if (c.endMarker >= 0)
            bytes.insert(bytes.end(), {0xFF, uint8_t(c.endMarker)});
        if (c.resumes) {
            HandMadeJpeg more(kAcross, c.quant, c.wideTable, kDown, c.dcZeroCode, c.acZeroCode);
            more.Dc(0);
            more.Ac(0x01, 1);
            more.Ac(0x02, -2);
            more.Ac(0x01, 1);
            more.EndOfBlock();
            ASSERT_TRUE(more.ByteAligned());
            const auto moreBytes = more.Finish();
            bytes.insert(bytes.end(), moreBytes.begin() + long(ScanDataStart(moreBytes)), moreBytes.end() - 2);
        }
        if (c.restartInterval != 0) {
            const long sos = TestJpeg::FindMarker(bytes, 0xDA);
            ASSERT_GE(sos, 0);
            bytes.insert(bytes.begin() + sos,
                         {0xFF, 0xDD, 0x00, 0x04, uint8_t(c.restartInterval >> 8), uint8_t(c.restartInterval)});
        }

        const Decoded decoded = DecodeOurs(bytes);
        ASSERT_TRUE(decoded.ok);
        EXPECT_FALSE(decoded.leftLocked);
        ASSERT_EQ(decoded.height, 8 * kDown);
        EXPECT_EQ(Fnv1a(decoded.bgr), c.checksum) << std::hex << Fnv1a(decoded.bgr);

        // Without restart points the zero bits past the data are all there is to it.
        if (c.restartInterval == 0) {
            const Decoded zeroData = DecodeOurs(WithZeroData(data, 8 * kAcross, 8 * kDown));
            ASSERT_TRUE(zeroData.ok);
            EXPECT_EQ(FirstDifferentRow(decoded, zeroData), decoded.height);
        }
    }
}

TEST(JpegMemory, AllocationFailuresFailCleanly)
{
    const auto file = SmallFile();
    for (int successes = 0; successes < 6; ++successes) {
        Qel::ScopedAllocationFailure failure(successes);
        const Decoded ours = DecodeOurs(file);
        EXPECT_FALSE(ours.leftLocked);
        if (ours.ok) {
            EXPECT_EQ(ours.width, 24);
        }
    }
}

// ---- Long work ------------------------------------------------------------------------------
// A photograph takes seconds to decode: work that decodes one (a rebuild pass) lets waiting work
// run between rows of MCUs, and a decode whose work is given up stops there and fails.

struct LongDecodeCase {
    const char* name;
    int lumaH, lumaV; // MCU of 8 * lumaH x 8 * lumaV pixels
};

class JpegLongWork : public ::testing::TestWithParam<LongDecodeCase> {};

TEST_P(JpegLongWork, LooksForWaitingWorkAfterEveryRowOfMcusAndStopsWhenGivenUp)
{
    const LongDecodeCase c = GetParam();
    TestJpeg::EncodeOptions options;
    options.width = 96;
    options.height = 400;
    options.lumaH = c.lumaH;
    options.lumaV = c.lumaV;
    const auto file = TestJpeg::Encode(PhotoLike(options.width, options.height, 3, 7), options);
    ASSERT_FALSE(file.empty());
    const int mcuRows = (options.height + 8 * c.lumaV - 1) / (8 * c.lumaV);

    TestSupport::LongWork whole;
    Decoded decoded;
    whole.Run([&] { decoded = DecodeOurs(file); });
    EXPECT_TRUE(decoded.ok);
    EXPECT_EQ(whole.looks, mcuRows);
    EXPECT_EQ(decoded.bgr, DecodeOurs(file).bgr) << "the looks change nothing decoded";

    // Given up at the third look: no row after it is decoded, and the decode fails rather
    // than hand out a part of the picture as the whole.
    TestSupport::LongWork stopped;
    stopped.giveUpAtLook = 3;
    stopped.Run([&] { decoded = DecodeOurs(file); });
    EXPECT_FALSE(decoded.ok);
    EXPECT_FALSE(decoded.leftLocked);
    EXPECT_EQ(stopped.looks, 3);
}

INSTANTIATE_TEST_SUITE_P(Sampling, JpegLongWork,
                         ::testing::Values(LongDecodeCase{"Full", 1, 1}, LongDecodeCase{"Halved", 2, 2},
                                           LongDecodeCase{"Tall", 1, 2}),
                         [](const ::testing::TestParamInfo<LongDecodeCase>& info) { return info.param.name; });

// ---- The fixed-point parts on their own ---------------------------------------------------

TEST(JpegInverseDct, PerCoefficientSumEqualsStraightSum)
{
    std::mt19937 random(42);
    std::uniform_int_distribution<int> value(-32767, 32767);
    std::uniform_int_distribution<int> small(-60, 60);
    std::uniform_int_distribution<int> count(1, 64);
    for (int trial = 0; trial < 300; ++trial) {
        int32_t F[64] = {};
        const int n = trial < 3 ? 64 : count(random);
        for (int i = 0; i < n; ++i) {
            const int pos = trial < 3 ? i : int(random() % 64);
            F[pos] = trial == 0 ? 32767 : (trial == 1 ? -32767 : (trial % 2 ? value(random) : small(random)));
        }
        uint8_t expected[64], actual[64];
        ModelIdct(F, expected);
        Jpeg::InverseDct(F, actual);
        ASSERT_EQ(0, std::memcmp(expected, actual, 64)) << "trial " << trial;
    }
    int32_t zero[64] = {};
    uint8_t samples[64];
    Jpeg::InverseDct(zero, samples);
    for (uint8_t s : samples)
        EXPECT_EQ(s, 128);
}

TEST(JpegColour, NeutralChromaGivesGrey)
{
    uint8_t y[8], cb[8], cr[8], out[24];
    for (int i = 0; i < 8; ++i) {
        y[i] = uint8_t(i * 36);
        cb[i] = cr[i] = 128;
    }
    Jpeg::WritePixelsBgr(out, 24, 8, 1, 3, y, cb, cr, 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(out[i * 3], y[i]);
        EXPECT_EQ(out[i * 3 + 1], y[i]);
        EXPECT_EQ(out[i * 3 + 2], y[i]);
    }
    // Saturated chroma clamps instead of wrapping.
    y[0] = 250;
    cb[0] = 255;
    cr[0] = 0;
    Jpeg::WritePixelsBgr(out, 24, 1, 1, 3, y, cb, cr, 8);
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[2], 250 - 179);
}

} // namespace
