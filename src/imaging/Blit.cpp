#include "imaging/Blit.h"

#include <cstring>

#include "base/WorkAbandon.h"
#include "imaging/PixelConversion.h"

// Every supported pair gets its own loop, instantiated from one template over the two formats'
// channel layouts, so that the per-pixel work holds no test of a format code. The few pairs
// that image loading and texturing use most (24-bit and grey to ARGB, ARGB to 24-bit) have
// hand-written loops that the benchmarks hold against memcpy.

namespace Qel::Imaging {

namespace {

// ---- Channel layouts of the 18 blit formats ---------------------------------------------

// Channel values of one pixel at the widths of its format.
struct Channels {
    uint32_t r = 0, g = 0, b = 0, a = 0, grey = 0;
};

// kBits: bits per pixel. kColour: R, G and B (widths kR, kG, kB) or else grey (width kGrey).
// kA: alpha width, 0 without alpha. Unpack and Pack move between the pixel value (the value
// read little-endian from memory) and the channels.
template <PixelFormat F>
struct Layout;

template <>
struct Layout<kFormatR8G8B8> {
    static constexpr unsigned kBits = 24, kR = 8, kG = 8, kB = 8, kA = 0, kGrey = 0;
    static constexpr bool kColour = true;
    static Channels Unpack(uint64_t v) { return {uint32_t(v >> 16) & 0xFF, uint32_t(v >> 8) & 0xFF, uint32_t(v) & 0xFF}; }
    static uint64_t Pack(const Channels& c) { return c.r << 16 | c.g << 8 | c.b; }
};

template <>
struct Layout<kFormatA8R8G8B8> {
    static constexpr unsigned kBits = 32, kR = 8, kG = 8, kB = 8, kA = 8, kGrey = 0;
    static constexpr bool kColour = true;
    static Channels Unpack(uint64_t v)
    {
        return {uint32_t(v >> 16) & 0xFF, uint32_t(v >> 8) & 0xFF, uint32_t(v) & 0xFF, uint32_t(v >> 24) & 0xFF};
    }
    static uint64_t Pack(const Channels& c) { return c.a << 24 | c.r << 16 | c.g << 8 | c.b; }
};

template <>
struct Layout<kFormatX8R8G8B8> {
    static constexpr unsigned kBits = 32, kR = 8, kG = 8, kB = 8, kA = 0, kGrey = 0;
    static constexpr bool kColour = true;
    static Channels Unpack(uint64_t v) { return {uint32_t(v >> 16) & 0xFF, uint32_t(v >> 8) & 0xFF, uint32_t(v) & 0xFF}; }
    static uint64_t Pack(const Channels& c) { return c.r << 16 | c.g << 8 | c.b; }
};

template <>
struct Layout<kFormatR5G6B5> {
    static constexpr unsigned kBits = 16, kR = 5, kG = 6, kB = 5, kA = 0, kGrey = 0;
    static constexpr bool kColour = true;
    static Channels Unpack(uint64_t v) { return {uint32_t(v >> 11) & 0x1F, uint32_t(v >> 5) & 0x3F, uint32_t(v) & 0x1F}; }
    static uint64_t Pack(const Channels& c) { return c.r << 11 | c.g << 5 | c.b; }
};

template <>
struct Layout<kFormatX1R5G5B5> {
    static constexpr unsigned kBits = 16, kR = 5, kG = 5, kB = 5, kA = 0, kGrey = 0;
    static constexpr bool kColour = true;
    static Channels Unpack(uint64_t v) { return {uint32_t(v >> 10) & 0x1F, uint32_t(v >> 5) & 0x1F, uint32_t(v) & 0x1F}; }
    static uint64_t Pack(const Channels& c) { return c.r << 10 | c.g << 5 | c.b; }
};

template <>
struct Layout<kFormatA1R5G5B5> {
    static constexpr unsigned kBits = 16, kR = 5, kG = 5, kB = 5, kA = 1, kGrey = 0;
    static constexpr bool kColour = true;
    static Channels Unpack(uint64_t v)
    {
        return {uint32_t(v >> 10) & 0x1F, uint32_t(v >> 5) & 0x1F, uint32_t(v) & 0x1F, uint32_t(v >> 15) & 1};
    }
    static uint64_t Pack(const Channels& c) { return c.a << 15 | c.r << 10 | c.g << 5 | c.b; }
};

template <>
struct Layout<kFormatA4R4G4B4> {
    static constexpr unsigned kBits = 16, kR = 4, kG = 4, kB = 4, kA = 4, kGrey = 0;
    static constexpr bool kColour = true;
    static Channels Unpack(uint64_t v)
    {
        return {uint32_t(v >> 8) & 0xF, uint32_t(v >> 4) & 0xF, uint32_t(v) & 0xF, uint32_t(v >> 12) & 0xF};
    }
    static uint64_t Pack(const Channels& c) { return c.a << 12 | c.r << 8 | c.g << 4 | c.b; }
};

template <>
struct Layout<kFormatA2R10G10B10> {
    static constexpr unsigned kBits = 32, kR = 10, kG = 10, kB = 10, kA = 2, kGrey = 0;
    static constexpr bool kColour = true;
    static Channels Unpack(uint64_t v)
    {
        return {uint32_t(v >> 20) & 0x3FF, uint32_t(v >> 10) & 0x3FF, uint32_t(v) & 0x3FF, uint32_t(v >> 30) & 3};
    }
    static uint64_t Pack(const Channels& c) { return c.a << 30 | c.r << 20 | c.g << 10 | c.b; }
};

template <>
struct Layout<kFormatA16B16G16R16> {
    static constexpr unsigned kBits = 64, kR = 16, kG = 16, kB = 16, kA = 16, kGrey = 0;
    static constexpr bool kColour = true;
    static Channels Unpack(uint64_t v)
    {
        return {uint32_t(v) & 0xFFFF, uint32_t(v >> 16) & 0xFFFF, uint32_t(v >> 32) & 0xFFFF, uint32_t(v >> 48)};
    }
    static uint64_t Pack(const Channels& c)
    {
        return uint64_t(c.r) | uint64_t(c.g) << 16 | uint64_t(c.b) << 32 | uint64_t(c.a) << 48;
    }
};

template <>
struct Layout<kFormatR16G16B16> {
    static constexpr unsigned kBits = 48, kR = 16, kG = 16, kB = 16, kA = 0, kGrey = 0;
    static constexpr bool kColour = true;
    static Channels Unpack(uint64_t v) { return {uint32_t(v) & 0xFFFF, uint32_t(v >> 16) & 0xFFFF, uint32_t(v >> 32) & 0xFFFF}; }
    static uint64_t Pack(const Channels& c) { return uint64_t(c.r) | uint64_t(c.g) << 16 | uint64_t(c.b) << 32; }
};

template <unsigned Bits, unsigned GreyBits, unsigned AlphaBits>
struct GreyLayout {
    static constexpr unsigned kBits = Bits, kR = 0, kG = 0, kB = 0, kA = AlphaBits, kGrey = GreyBits;
    static constexpr bool kColour = false;
    static Channels Unpack(uint64_t v)
    {
        Channels c;
        c.grey = uint32_t(v) & ChannelMax(GreyBits);
        if constexpr (AlphaBits != 0)
            c.a = uint32_t(v >> GreyBits) & ChannelMax(AlphaBits);
        return c;
    }
    static uint64_t Pack(const Channels& c)
    {
        if constexpr (AlphaBits != 0)
            return uint64_t(c.a) << GreyBits | c.grey;
        else
            return c.grey;
    }
};

template <> struct Layout<kFormatL8> : GreyLayout<8, 8, 0> {};
template <> struct Layout<kFormatA8L8> : GreyLayout<16, 8, 8> {};
template <> struct Layout<kFormatA4L4> : GreyLayout<8, 4, 4> {};
template <> struct Layout<kFormatL16> : GreyLayout<16, 16, 0> {};
template <> struct Layout<kFormatL1> : GreyLayout<1, 1, 0> {};
template <> struct Layout<kFormatL2> : GreyLayout<2, 2, 0> {};
template <> struct Layout<kFormatL4> : GreyLayout<4, 4, 0> {};
template <> struct Layout<kFormatA16L16> : GreyLayout<32, 16, 16> {};

// ---- One pixel ----------------------------------------------------------------------------

template <PixelFormat D, PixelFormat S>
inline uint64_t ConvertPixel(uint64_t value)
{
    using Dst = Layout<D>;
    using Src = Layout<S>;
    const Channels s = Src::Unpack(value);
    Channels d;
    if constexpr (Dst::kColour) {
        if constexpr (Src::kColour) {
            d.r = ChangeChannelWidth(s.r, Src::kR, Dst::kR);
            d.g = ChangeChannelWidth(s.g, Src::kG, Dst::kG);
            d.b = ChangeChannelWidth(s.b, Src::kB, Dst::kB);
        } else {
            d.r = ChangeChannelWidth(s.grey, Src::kGrey, Dst::kR);
            d.g = ChangeChannelWidth(s.grey, Src::kGrey, Dst::kG);
            d.b = ChangeChannelWidth(s.grey, Src::kGrey, Dst::kB);
        }
    } else {
        if constexpr (Src::kColour) {
            d.grey = GreyFromRgb(ChangeChannelWidth(s.r, Src::kR, Dst::kGrey),
                                 ChangeChannelWidth(s.g, Src::kG, Dst::kGrey),
                                 ChangeChannelWidth(s.b, Src::kB, Dst::kGrey));
        } else {
            d.grey = ChangeChannelWidth(s.grey, Src::kGrey, Dst::kGrey);
        }
    }
    if constexpr (Dst::kA != 0) {
        if constexpr (Src::kA != 0)
            d.a = ChangeChannelWidth(s.a, Src::kA, Dst::kA);
        else
            d.a = ChannelMax(Dst::kA);
    }
    return Dst::Pack(d);
}

// ---- Walking a row ---------------------------------------------------------------------

// Reads pixels of a format left to right from a starting column.
template <PixelFormat F, bool SubByte = (Layout<F>::kBits < 8)>
struct Reader {
    static constexpr unsigned kBytes = Layout<F>::kBits / 8;
    const uint8_t* p;
    Reader(const uint8_t* row, uint32_t x) : p(row + size_t(x) * kBytes) {}
    uint64_t Next()
    {
        uint64_t v = 0;
        std::memcpy(&v, p, kBytes); // little-endian host
        p += kBytes;
        return v;
    }
};

template <PixelFormat F>
struct Reader<F, true> {
    static constexpr unsigned kBits = Layout<F>::kBits;
    static constexpr unsigned kPerByte = 8 / kBits;
    const uint8_t* p;
    unsigned index;
    Reader(const uint8_t* row, uint32_t x) : p(row + x / kPerByte), index(x % kPerByte) {}
    uint64_t Next()
    {
        const uint64_t v = (*p >> (8 - kBits * (index + 1))) & ChannelMax(kBits);
        if (++index == kPerByte) {
            index = 0;
            ++p;
        }
        return v;
    }
};

// Writes pixels of a format left to right; sub-byte pixels replace only their own bits.
template <PixelFormat F, bool SubByte = (Layout<F>::kBits < 8)>
struct Writer {
    static constexpr unsigned kBytes = Layout<F>::kBits / 8;
    uint8_t* p;
    Writer(uint8_t* row, uint32_t x) : p(row + size_t(x) * kBytes) {}
    void Put(uint64_t v)
    {
        std::memcpy(p, &v, kBytes);
        p += kBytes;
    }
};

template <PixelFormat F>
struct Writer<F, true> {
    static constexpr unsigned kBits = Layout<F>::kBits;
    static constexpr unsigned kPerByte = 8 / kBits;
    uint8_t* p;
    unsigned index;
    Writer(uint8_t* row, uint32_t x) : p(row + x / kPerByte), index(x % kPerByte) {}
    void Put(uint64_t v)
    {
        const unsigned shift = 8 - kBits * (index + 1);
        const unsigned mask = ChannelMax(kBits) << shift;
        *p = uint8_t((*p & ~mask) | ((unsigned(v) << shift) & mask));
        if (++index == kPerByte) {
            index = 0;
            ++p;
        }
    }
};

// ---- Clipping ----------------------------------------------------------------------------

// Shortens the rectangle at its right and bottom to fit both blocks; false when nothing is
// left or a position lies outside its block. Unsigned throughout, so negative positions count
// as far outside.
bool ClipBlit(const BitmapInfo& dst, const Position& dp, Size& size, const BitmapInfo& src, const Position& sp)
{
    return ClipSpan(dp.x, dst.width, size.width) && ClipSpan(dp.y, dst.height, size.height) &&
           ClipSpan(sp.x, src.width, size.width) && ClipSpan(sp.y, src.height, size.height);
}

inline const uint8_t* RowOf(const BitmapInfo& info, uint32_t y)
{
    return static_cast<const uint8_t*>(info.pixels) + size_t(y) * info.pitch;
}

inline uint8_t* MutableRowOf(const BitmapInfo& info, uint32_t y)
{
    return static_cast<uint8_t*>(info.pixels) + size_t(y) * info.pitch;
}

// ---- Converters ---------------------------------------------------------------------------

// Single 64-bit loads and stores: copying a whole array through memcpy makes the compiler
// bounce it through the stack, where a wide store followed by narrow loads stalls.
inline uint64_t Load64(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

inline void Store64(uint8_t* p, uint64_t v)
{
    std::memcpy(p, &v, 8);
}

template <PixelFormat D, PixelFormat S>
void Convert(const BitmapInfo& dst, const Position& dp, Size size, const BitmapInfo& src, const Position& sp)
{
    if (!ClipBlit(dst, dp, size, src, sp))
        return;
    for (uint32_t y = 0; y < size.height; ++y) {
        Reader<S> in(RowOf(src, sp.y + y), sp.x);
        Writer<D> out(MutableRowOf(dst, dp.y + y), dp.x);
        for (uint32_t x = 0; x < size.width; ++x)
            out.Put(ConvertPixel<D, S>(in.Next()));
    }
}

// Same format, whole pixels of a byte multiple: rows are copied as they are.
template <unsigned Bytes>
void CopyRows(const BitmapInfo& dst, const Position& dp, Size size, const BitmapInfo& src, const Position& sp)
{
    if (!ClipBlit(dst, dp, size, src, sp))
        return;
    const size_t rowBytes = size_t(size.width) * Bytes;
    for (uint32_t y = 0; y < size.height; ++y) {
        // memmove: a caller may blit within one block, and overlapping rows must not be UB.
        std::memmove(MutableRowOf(dst, dp.y + y) + size_t(dp.x) * Bytes, RowOf(src, sp.y + y) + size_t(sp.x) * Bytes,
                     rowBytes);
    }
}

// 24-bit to ARGB: eight pixels from three 64-bit loads.
template <>
void Convert<kFormatA8R8G8B8, kFormatR8G8B8>(const BitmapInfo& dst, const Position& dp, Size size,
                                             const BitmapInfo& src, const Position& sp)
{
    if (!ClipBlit(dst, dp, size, src, sp))
        return;
    constexpr uint64_t kOpaque = 0xFF000000FF000000ull;
    constexpr uint64_t k24 = 0xFFFFFF;
    for (uint32_t y = 0; y < size.height; ++y) {
        const uint8_t* in = RowOf(src, sp.y + y) + size_t(sp.x) * 3;
        uint8_t* out = MutableRowOf(dst, dp.y + y) + size_t(dp.x) * 4;
        uint32_t x = 0;
        for (; size.width - x >= 8; x += 8, in += 24, out += 32) {
            const uint64_t w0 = Load64(in), w1 = Load64(in + 8), w2 = Load64(in + 16);
            Store64(out, kOpaque | (w0 & k24) | ((w0 >> 24) & k24) << 32);
            Store64(out + 8, kOpaque | (w0 >> 48) | (w1 & 0xFF) << 16 | ((w1 >> 8) & k24) << 32);
            Store64(out + 16, kOpaque | ((w1 >> 32) & k24) | (w1 >> 56 | (w2 & 0xFFFF) << 8) << 32);
            Store64(out + 24, kOpaque | ((w2 >> 16) & k24) | (w2 >> 40) << 32);
        }
        for (; x < size.width; ++x, in += 3, out += 4) {
            const uint32_t v = 0xFF000000u | in[0] | in[1] << 8 | in[2] << 16;
            std::memcpy(out, &v, 4);
        }
    }
}

// 8-bit grey to ARGB: eight pixels from one 64-bit load.
template <>
void Convert<kFormatA8R8G8B8, kFormatL8>(const BitmapInfo& dst, const Position& dp, Size size, const BitmapInfo& src,
                                        const Position& sp)
{
    if (!ClipBlit(dst, dp, size, src, sp))
        return;
    // Grey g becomes 0xFF g g g: the byte repeated into R, G and B, alpha all ones. Two pixels
    // share one 64-bit word, spread by one multiply; each lane stays below 2^24, so lanes never
    // carry into each other.
    constexpr uint64_t kOpaque = 0xFF000000FF000000ull;
    const auto two = [](uint64_t left, uint64_t right) { return (left | right << 32) * 0x010101 | kOpaque; };
    for (uint32_t y = 0; y < size.height; ++y) {
        const uint8_t* in = RowOf(src, sp.y + y) + sp.x;
        uint8_t* out = MutableRowOf(dst, dp.y + y) + size_t(dp.x) * 4;
        uint32_t x = 0;
        for (; size.width - x >= 8; x += 8, in += 8, out += 32) {
            const uint64_t g = Load64(in);
            Store64(out, two(g & 0xFF, (g >> 8) & 0xFF));
            Store64(out + 8, two((g >> 16) & 0xFF, (g >> 24) & 0xFF));
            Store64(out + 16, two((g >> 32) & 0xFF, (g >> 40) & 0xFF));
            Store64(out + 24, two((g >> 48) & 0xFF, g >> 56));
        }
        for (; x < size.width; ++x, ++in, out += 4) {
            const uint32_t v = 0xFF000000u | uint32_t(*in) * 0x010101u;
            std::memcpy(out, &v, 4);
        }
    }
}

// ARGB or XRGB to 24-bit (one loop for both: the fourth byte is dropped): eight pixels into
// three 64-bit stores.
void Rgb24FromArgb(const BitmapInfo& dst, const Position& dp, Size size, const BitmapInfo& src, const Position& sp)
{
    if (!ClipBlit(dst, dp, size, src, sp))
        return;
    constexpr uint64_t k24 = 0xFFFFFF;
    for (uint32_t y = 0; y < size.height; ++y) {
        const uint8_t* in = RowOf(src, sp.y + y) + size_t(sp.x) * 4;
        uint8_t* out = MutableRowOf(dst, dp.y + y) + size_t(dp.x) * 3;
        uint32_t x = 0;
        for (; size.width - x >= 8; x += 8, in += 32, out += 24) {
            // Each 64-bit word holds two pixels; the alpha bytes (bits 24-31 and 56-63) are dropped.
            const auto pair = [](uint64_t p) { return (p & k24) | ((p >> 32) & k24) << 24; };
            const uint64_t q0 = pair(Load64(in)), q1 = pair(Load64(in + 8)), q2 = pair(Load64(in + 16)),
                           q3 = pair(Load64(in + 24));
            Store64(out, q0 | q1 << 48);
            Store64(out + 8, q1 >> 16 | q2 << 32);
            Store64(out + 16, q2 >> 32 | q3 << 16);
        }
        for (; x < size.width; ++x, in += 4, out += 3) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
        }
    }
}

template <>
void Convert<kFormatR8G8B8, kFormatA8R8G8B8>(const BitmapInfo& dst, const Position& dp, Size size,
                                             const BitmapInfo& src, const Position& sp)
{
    Rgb24FromArgb(dst, dp, size, src, sp);
}

template <>
void Convert<kFormatR8G8B8, kFormatX8R8G8B8>(const BitmapInfo& dst, const Position& dp, Size size,
                                             const BitmapInfo& src, const Position& sp)
{
    Rgb24FromArgb(dst, dp, size, src, sp);
}

// ---- Dispatch ----------------------------------------------------------------------------

constexpr bool IsColourSource(PixelFormat f)
{
    return f == kFormatR8G8B8 || f == kFormatA8R8G8B8 || f == kFormatX8R8G8B8 || f == kFormatA2R10G10B10 ||
           f == kFormatA16B16G16R16 || f == kFormatR16G16B16;
}

// Destinations that accept every one of the 18 sources; the others take colour sources only.
constexpr bool AcceptsAllSources(PixelFormat f)
{
    return f == kFormatR8G8B8 || f == kFormatA8R8G8B8 || f == kFormatX8R8G8B8 || f == kFormatA2R10G10B10 ||
           f == kFormatA16B16G16R16 || f == kFormatA8L8 || f == kFormatA4L4 || f == kFormatR16G16B16 ||
           f == kFormatA16L16;
}

template <PixelFormat D, PixelFormat S>
constexpr BlitConverter Pick()
{
    if constexpr (!AcceptsAllSources(D) && !IsColourSource(S)) {
        return nullptr;
    } else if constexpr (D == S) {
        if constexpr (Layout<D>::kBits == 32)
            return &Blit32Copy;
        else
            return &CopyRows<Layout<D>::kBits / 8>;
    } else {
        return &Convert<D, S>;
    }
}

template <PixelFormat D>
BlitConverter ForDestination(PixelFormat source)
{
    switch (source) {
    case kFormatR8G8B8: return Pick<D, kFormatR8G8B8>();
    case kFormatA8R8G8B8: return Pick<D, kFormatA8R8G8B8>();
    case kFormatX8R8G8B8: return Pick<D, kFormatX8R8G8B8>();
    case kFormatR5G6B5: return Pick<D, kFormatR5G6B5>();
    case kFormatX1R5G5B5: return Pick<D, kFormatX1R5G5B5>();
    case kFormatA1R5G5B5: return Pick<D, kFormatA1R5G5B5>();
    case kFormatA4R4G4B4: return Pick<D, kFormatA4R4G4B4>();
    case kFormatA2R10G10B10: return Pick<D, kFormatA2R10G10B10>();
    case kFormatA16B16G16R16: return Pick<D, kFormatA16B16G16R16>();
    case kFormatL8: return Pick<D, kFormatL8>();
    case kFormatA8L8: return Pick<D, kFormatA8L8>();
    case kFormatA4L4: return Pick<D, kFormatA4L4>();
    case kFormatL16: return Pick<D, kFormatL16>();
    case kFormatL1: return Pick<D, kFormatL1>();
    case kFormatL2: return Pick<D, kFormatL2>();
    case kFormatL4: return Pick<D, kFormatL4>();
    case kFormatR16G16B16: return Pick<D, kFormatR16G16B16>();
    case kFormatA16L16: return Pick<D, kFormatA16L16>();
    default: return nullptr;
    }
}

} // namespace

void Blit32Copy(const BitmapInfo& destination, const Position& destinationPosition, Size size,
                const BitmapInfo& source, const Position& sourcePosition)
{
    CopyRows<4>(destination, destinationPosition, size, source, sourcePosition);
}

BlitConverter FindBlitConverter(PixelFormat destination, PixelFormat source)
{
    switch (destination) {
    case kFormatR8G8B8: return ForDestination<kFormatR8G8B8>(source);
    case kFormatA8R8G8B8: return ForDestination<kFormatA8R8G8B8>(source);
    case kFormatX8R8G8B8: return ForDestination<kFormatX8R8G8B8>(source);
    case kFormatR5G6B5: return ForDestination<kFormatR5G6B5>(source);
    case kFormatX1R5G5B5: return ForDestination<kFormatX1R5G5B5>(source);
    case kFormatA1R5G5B5: return ForDestination<kFormatA1R5G5B5>(source);
    case kFormatA4R4G4B4: return ForDestination<kFormatA4R4G4B4>(source);
    case kFormatA2R10G10B10: return ForDestination<kFormatA2R10G10B10>(source);
    case kFormatA16B16G16R16: return ForDestination<kFormatA16B16G16R16>(source);
    case kFormatL8: return ForDestination<kFormatL8>(source);
    case kFormatA8L8: return ForDestination<kFormatA8L8>(source);
    case kFormatA4L4: return ForDestination<kFormatA4L4>(source);
    case kFormatL16: return ForDestination<kFormatL16>(source);
    case kFormatL1: return ForDestination<kFormatL1>(source);
    case kFormatL2: return ForDestination<kFormatL2>(source);
    case kFormatL4: return ForDestination<kFormatL4>(source);
    case kFormatR16G16B16: return ForDestination<kFormatR16G16B16>(source);
    case kFormatA16L16: return ForDestination<kFormatA16L16>(source);
    default: return nullptr;
    }
}

bool IsBlitFormat(PixelFormat format)
{
    // ARGB accepts every blit format as a source.
    return ForDestination<kFormatA8R8G8B8>(format) != nullptr;
}

void Blit(const BitmapInfo& destination, const Position& destinationPosition, const Size& size,
          const BitmapInfo& source, const Position& sourcePosition)
{
    if (const BlitConverter convert = FindBlitConverter(destination.format, source.format))
        convert(destination, destinationPosition, size, source, sourcePosition);
}

bool BlitAbandonable(const BitmapInfo& destination, const Position& destinationPosition, const Size& size,
                     const BitmapInfo& source, const Position& sourcePosition, uint32_t bandPixels)
{
    const BlitConverter convert = FindBlitConverter(destination.format, source.format);
    if (!convert)
        return !Checkpoint();
    const uint32_t width = size.width < destination.width ? size.width : destination.width;
    uint32_t bandRows = width != 0 ? bandPixels / width : size.height;
    if (bandRows == 0)
        bandRows = 1;
    for (uint32_t y = 0; y < size.height; y += bandRows) {
        if (Checkpoint())
            return false;
        // Rows past either block are clipped away anyway; a band's position computed past
        // them must not wrap around to the top. The first band cancels a blit whose position
        // lies outside a block, as Blit would.
        if (y != 0 && (uint64_t(destinationPosition.y) + y >= destination.height ||
                       uint64_t(sourcePosition.y) + y >= source.height))
            break;
        const uint32_t rows = size.height - y < bandRows ? size.height - y : bandRows;
        convert(destination, {destinationPosition.x, destinationPosition.y + y}, {size.width, rows}, source,
                {sourcePosition.x, sourcePosition.y + y});
    }
    return true;
}

} // namespace Qel::Imaging
