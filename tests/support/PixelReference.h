#pragma once
// A slow, generic pixel model for tests: reads and writes single pixels of any blit format by
// (x, y), splits them into channels from a table of bit positions, applies the channel width
// rules case by case as they are written down, and packs the result. The library's converters
// are specialised loops; these helpers are deliberately the plain per-pixel form to compare them
// with.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <vector>

#include "imaging/Bitmap.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace TestPixels {

using Qel::Imaging::BitmapInfo;

struct Channel {
    int shift = 0;
    int width = 0; // 0: the format has no such channel
};

struct FormatSpec {
    uint32_t code;
    int bits;
    bool colour; // R, G, B; otherwise grey
    Channel r, g, b, a, grey;
};

// Bit positions in the pixel value (the value read little-endian from memory).
inline const std::vector<FormatSpec>& BlitFormats()
{
    static const std::vector<FormatSpec> formats = {
        {20, 24, true, {16, 8}, {8, 8}, {0, 8}, {}, {}},
        {21, 32, true, {16, 8}, {8, 8}, {0, 8}, {24, 8}, {}},
        {22, 32, true, {16, 8}, {8, 8}, {0, 8}, {}, {}},
        {23, 16, true, {11, 5}, {5, 6}, {0, 5}, {}, {}},
        {24, 16, true, {10, 5}, {5, 5}, {0, 5}, {}, {}},
        {25, 16, true, {10, 5}, {5, 5}, {0, 5}, {15, 1}, {}},
        {26, 16, true, {8, 4}, {4, 4}, {0, 4}, {12, 4}, {}},
        {35, 32, true, {20, 10}, {10, 10}, {0, 10}, {30, 2}, {}},
        {36, 64, true, {0, 16}, {16, 16}, {32, 16}, {48, 16}, {}},
        {50, 8, false, {}, {}, {}, {}, {0, 8}},
        {51, 16, false, {}, {}, {}, {8, 8}, {0, 8}},
        {52, 8, false, {}, {}, {}, {4, 4}, {0, 4}},
        {81, 16, false, {}, {}, {}, {}, {0, 16}},
        {0x80000022, 1, false, {}, {}, {}, {}, {0, 1}},
        {0x80000024, 2, false, {}, {}, {}, {}, {0, 2}},
        {0x80000026, 4, false, {}, {}, {}, {}, {0, 4}},
        {0x80000121, 48, true, {0, 16}, {16, 16}, {32, 16}, {}, {}},
        {0x80000137, 32, false, {}, {}, {}, {16, 16}, {0, 16}},
    };
    return formats;
}

inline const FormatSpec* FindFormat(uint32_t code)
{
    for (const FormatSpec& f : BlitFormats())
        if (f.code == code)
            return &f;
    return nullptr;
}

inline bool IsColourSource(uint32_t code)
{
    return code == 20 || code == 21 || code == 22 || code == 35 || code == 36 || code == 0x80000121;
}

// The pairs the blit converts: nine destinations take all 18 formats, nine take colour only.
inline bool IsSupportedPair(uint32_t dst, uint32_t src)
{
    if (!FindFormat(dst) || !FindFormat(src))
        return false;
    switch (dst) {
    case 20: case 21: case 22: case 35: case 36: case 51: case 52: case 0x80000121: case 0x80000137:
        return true;
    default:
        return IsColourSource(src);
    }
}

inline uint32_t BitsOf(uint32_t code)
{
    const FormatSpec* f = FindFormat(code);
    return f ? uint32_t(f->bits) : Qel::Imaging::GetBitsPerPixel(code);
}

// Pixel value at (x, y): sub-byte pixels from the most significant bits of their byte, others
// little-endian.
inline uint64_t ReadPixel(const BitmapInfo& info, uint32_t x, uint32_t y)
{
    const uint32_t bits = BitsOf(info.format);
    const auto* row = static_cast<const uint8_t*>(info.pixels) + size_t(y) * info.pitch;
    if (bits < 8) {
        const uint64_t bitPos = uint64_t(x) * bits;
        const uint8_t byte = row[bitPos / 8];
        const unsigned shift = 8 - bits - unsigned(bitPos % 8);
        return (byte >> shift) & ((1u << bits) - 1);
    }
    uint64_t v = 0;
    const uint8_t* p = row + size_t(x) * (bits / 8);
    for (uint32_t i = 0; i < bits / 8; ++i)
        v |= uint64_t(p[i]) << (8 * i);
    return v;
}

inline void WritePixel(const BitmapInfo& info, uint32_t x, uint32_t y, uint64_t v)
{
    const uint32_t bits = BitsOf(info.format);
    auto* row = static_cast<uint8_t*>(info.pixels) + size_t(y) * info.pitch;
    if (bits < 8) {
        const uint64_t bitPos = uint64_t(x) * bits;
        uint8_t& byte = row[bitPos / 8];
        const unsigned shift = 8 - bits - unsigned(bitPos % 8);
        const unsigned mask = ((1u << bits) - 1) << shift;
        byte = uint8_t((byte & ~mask) | ((unsigned(v) << shift) & mask));
        return;
    }
    uint8_t* p = row + size_t(x) * (bits / 8);
    for (uint32_t i = 0; i < bits / 8; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// Channel width change, case by case.
inline uint32_t ReferenceWidth(uint32_t v, int from, int to)
{
    if (to == from)
        return v;
    if (to < from)
        return v >> (from - to);
    if (to % from == 0) {
        uint32_t r = 0;
        for (int i = 0; i < to / from; ++i)
            r = (r << from) | v;
        return r;
    }
    const auto is = [&](int f, int t) { return from == f && to == t; };
    if (is(5, 8) || is(6, 8) || is(6, 10) || is(8, 10) || is(10, 16)) {
        const int k = to - from;
        return (v << k) | (v >> k);
    }
    if (is(4, 10))
        return (v << 6) | (v << 2) | (v >> 2);
    if (is(5, 16))
        return (v << 11) | (v << 6) | (v << 1) | (v >> 4);
    if (is(6, 16))
        return (v << 10) | (v << 4) | (v >> 2);
    std::abort(); // a widening no supported pair needs
}

inline uint32_t Field(uint64_t v, const Channel& c)
{
    return uint32_t((v >> c.shift) & ((uint64_t(1) << c.width) - 1));
}

inline uint64_t Place(uint32_t value, const Channel& c)
{
    return c.width ? uint64_t(value) << c.shift : 0;
}

// One destination pixel value from one source pixel value, for a supported pair.
inline uint64_t ReferenceConvert(uint32_t dstCode, uint32_t srcCode, uint64_t v)
{
    if (dstCode == srcCode)
        return v; // same-format pairs copy the pixel unchanged, X bits included
    const FormatSpec& d = *FindFormat(dstCode);
    const FormatSpec& s = *FindFormat(srcCode);
    uint64_t out = 0;
    if (d.colour) {
        for (auto member : {&FormatSpec::r, &FormatSpec::g, &FormatSpec::b}) {
            const Channel& dc = d.*member;
            const uint32_t value = s.colour ? ReferenceWidth(Field(v, s.*member), (s.*member).width, dc.width)
                                            : ReferenceWidth(Field(v, s.grey), s.grey.width, dc.width);
            out |= Place(value, dc);
        }
    } else if (s.colour) {
        const int w = d.grey.width;
        const uint32_t r = ReferenceWidth(Field(v, s.r), s.r.width, w);
        const uint32_t g = ReferenceWidth(Field(v, s.g), s.g.width, w);
        const uint32_t b = ReferenceWidth(Field(v, s.b), s.b.width, w);
        out |= Place((77 * r + 150 * g + 29 * b) >> 8, d.grey);
    } else {
        out |= Place(ReferenceWidth(Field(v, s.grey), s.grey.width, d.grey.width), d.grey);
    }
    if (d.a.width) {
        const uint32_t a = s.a.width ? ReferenceWidth(Field(v, s.a), s.a.width, d.a.width)
                                     : uint32_t((uint64_t(1) << d.a.width) - 1);
        out |= Place(a, d.a);
    }
    return out;
}

// A block of pixel memory with a descriptor; the pitch may carry padding. Exact-size heap
// storage so that AddressSanitizer sees any access past the last row.
struct TestImage {
    BitmapInfo info;
    std::vector<uint8_t> bytes;

    TestImage(uint32_t format, uint32_t width, uint32_t height, uint32_t extraPitch = 0)
    {
        info.format = format;
        info.width = width;
        info.height = height;
        info.pitch = uint32_t(Qel::Imaging::PackedRowBytes(format, width)) + extraPitch;
        bytes.assign(size_t(info.pitch) * height, 0);
        info.pixels = bytes.empty() ? nullptr : bytes.data();
    }
    TestImage(const TestImage& other) : info(other.info), bytes(other.bytes)
    {
        info.pixels = bytes.empty() ? nullptr : bytes.data();
    }
    TestImage& operator=(const TestImage&) = delete;

    void Randomise(std::mt19937& rng)
    {
        for (uint8_t& b : bytes)
            b = uint8_t(rng());
    }
    uint64_t Get(uint32_t x, uint32_t y) const { return ReadPixel(info, x, y); }
    void Set(uint32_t x, uint32_t y, uint64_t v) { WritePixel(info, x, y, v); }
};

// One call that must leave its destination exactly as it was: a cancelled, clipped-away or
// unsupported request.
struct UntouchedCase {
    const char* name;
    uint32_t dstFormat, srcFormat;
    Qel::Imaging::Position dp;
    Qel::Imaging::Size size;
    Qel::Imaging::Position sp;
};

// Runs operation (Blit's signature: destination, position, size, source, position) on random
// 4 x 4 images for every case and checks that no byte of the destination changed.
template <typename Operation, size_t N>
void ExpectDestinationsUntouched(Operation operation, const UntouchedCase (&cases)[N], uint32_t seed)
{
    std::mt19937 rng(seed);
    for (const UntouchedCase& c : cases) {
        TestImage src(c.srcFormat, 4, 4);
        TestImage dst(c.dstFormat, 4, 4);
        src.Randomise(rng);
        dst.Randomise(rng);
        const std::vector<uint8_t> before = dst.bytes;
        operation(dst.info, c.dp, c.size, src.info, c.sp);
        EXPECT_EQ(dst.bytes, before) << c.name;
    }
}

// While alive, makes every byte of an image unaddressable for AddressSanitizer except the bytes
// holding the pixels of one rectangle, so that a read or write elsewhere (another row, a pixel
// past the rectangle) is reported. ASan tracks 8-byte granules, so a span may open up to 7 bytes
// early; the check is exact at the end of every span. Does nothing in other builds.
class OnlyRectangleAddressable {
public:
    OnlyRectangleAddressable(TestImage& image, uint32_t x, uint32_t y, uint32_t w, uint32_t h) : image_(image)
    {
#if defined(__SANITIZE_ADDRESS__)
        if (image.bytes.empty())
            return;
        ASAN_POISON_MEMORY_REGION(image.bytes.data(), image.bytes.size());
        const uint64_t bits = BitsOf(image.info.format);
        for (uint32_t r = y; r < y + h; ++r) {
            const uint64_t begin = uint64_t(x) * bits / 8;
            const uint64_t end = (uint64_t(x + w) * bits + 7) / 8;
            ASAN_UNPOISON_MEMORY_REGION(image.bytes.data() + size_t(r) * image.info.pitch + begin, size_t(end - begin));
        }
#else
        (void)x, (void)y, (void)w, (void)h;
#endif
    }
    ~OnlyRectangleAddressable()
    {
#if defined(__SANITIZE_ADDRESS__)
        if (!image_.bytes.empty())
            ASAN_UNPOISON_MEMORY_REGION(image_.bytes.data(), image_.bytes.size());
#endif
    }
    OnlyRectangleAddressable(const OnlyRectangleAddressable&) = delete;
    OnlyRectangleAddressable& operator=(const OnlyRectangleAddressable&) = delete;

private:
    TestImage& image_;
};

} // namespace TestPixels
