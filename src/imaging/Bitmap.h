#pragma once
// Bitmaps: a described block of pixel rows in one of the pixel formats of PixelFormat.h, the
// lock protocol that decoders and exporters follow, and the whole-bitmap operations (clear,
// fill with one colour, flip rows). Row 0 is the top row of the picture.
#include <cstddef>
#include <cstdint>

#include "base/Memory.h"
#include "imaging/PixelFormat.h"

namespace Qel::Imaging {

// Width then height, in pixels.
struct Size {
    uint32_t width = 0;
    uint32_t height = 0;
};

// x then y, in pixels from the top-left pixel of a block.
struct Position {
    uint32_t x = 0;
    uint32_t y = 0;
};

// One axis of a rectangle operation: shortens length so that the run from position stays
// inside extent pixels. False when position lies outside (unsigned, so a negative position
// counts as far outside) or nothing is left.
constexpr bool ClipSpan(uint32_t position, uint32_t extent, uint32_t& length)
{
    if (position >= extent)
        return false;
    if (length > extent - position)
        length = extent - position;
    else if (length == 0)
        return false;
    return true;
}

// The descriptor every pixel operation takes.
struct BitmapInfo {
    uint32_t paletteFormat = 0; // format of one palette entry; 0 without a palette
    uint32_t format = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t pitch = 0;         // bytes from the start of one row to the start of the next
    uint32_t paletteCount = 0;  // palette entries when a palette was created, else 0
    void* palette = nullptr;
    void* pixels = nullptr;
};

// Access bits of a lock. Decoders ask for write before they store pixels; the movie export
// asks for read and write.
inline constexpr uint32_t kLockRead = 1;
inline constexpr uint32_t kLockWrite = 2;
inline constexpr uint32_t kLockReadWrite = kLockRead | kLockWrite;

// The interface of every picture. It is never deleted through this type (the destructor is
// protected and not virtual); owners hold the concrete Bitmap<Allocator>.
class IBitmap {
public:
    BitmapInfo info;
    uint32_t lockMode = 0;  // access bits of the current lock; 0 when not locked
    uint32_t lockCount = 0; // nesting depth of the current lock

    virtual bool Lock(uint32_t mode) { return true; }
    virtual void Unlock() {}
    virtual bool Create(uint32_t paletteFormat, uint32_t format, const Size& size, uint32_t pitch) { return false; }
    virtual bool Create(uint32_t paletteFormat, uint32_t format, const Size& size) { return false; }
    virtual bool Create(uint32_t format, const Size& size, uint32_t pitch) { return false; }
    virtual bool Create(uint32_t format, const Size& size) { return false; }
    virtual void Destroy() {}

protected:
    IBitmap() = default;
    ~IBitmap() = default;
    IBitmap(const IBitmap&) = delete;
    IBitmap& operator=(const IBitmap&) = delete;
};

// The lock step: a first lock asks the bitmap, a nested one succeeds only when the held lock
// already grants every bit asked for. Returns whether the lock is now held.
bool LockBitmap(IBitmap& bitmap, uint32_t mode);
// The release step, for holders that locked by hand with LockBitmap.
void UnlockBitmap(IBitmap& bitmap);

// Scoped lock; tells after construction whether it holds the lock.
class BitmapLock {
public:
    BitmapLock(IBitmap& bitmap, uint32_t mode) : bitmap_(bitmap), locked_(LockBitmap(bitmap, mode)) {}
    ~BitmapLock()
    {
        if (locked_)
            UnlockBitmap(bitmap_);
    }
    BitmapLock(const BitmapLock&) = delete;
    BitmapLock& operator=(const BitmapLock&) = delete;

    bool IsLocked() const { return locked_; }
    explicit operator bool() const { return locked_; }

private:
    IBitmap& bitmap_;
    bool locked_;
};

// ---- Colour to pixel value -------------------------------------------------------------
// A colour is an A8R8G8B8 value. These rules are shared by Fill, the key-colour bounds and
// the converting blit.

// R16 | G16 << 16 | B16 << 32 | A16 << 48, each channel the byte repeated.
uint64_t ColorToA16B16G16R16(const uint32_t& colour);
// Grey at 16 bits | A16 << 16.
uint32_t ColorToGrey16Alpha16(const uint32_t& colour);
// Ors R16 into bits 0-15, G16 into 16-31 and B16 into 32-47; the rest is the caller's.
void OrColorRgb48(uint64_t& value, const uint32_t& colour);
// The pixel value of the colour in a format (in the low bits of value). False for formats
// without a colour rule.
bool ColorToPixelValue(uint32_t format, const uint32_t& colour, uint64_t& value);

// ---- Whole-bitmap operations ------------------------------------------------------------

// Zeroes the pixels of every row; padding between the packed row and the pitch keeps its value
// unless the rows are packed.
void ClearBitmap(BitmapInfo& target);
// Sets every pixel to one A8R8G8B8 colour; formats without a colour rule are left unchanged.
void Fill(BitmapInfo& target, const uint32_t& colour);
// Reverses the order of the rows in place.
void FlipRows(BitmapInfo& target);

namespace Detail {

// The shape a Create builds: computed in 64 bits and checked against the block cap, so that a
// size from a file cannot wrap a 32-bit product.
struct BitmapLayout {
    uint32_t pitch = 0;
    uint32_t packedRowBytes = 0;
    size_t pixelBytes = 0;
    size_t paletteBytes = 0;
    uint32_t paletteCount = 0;
};

// False when the pitch is below the packed row or a block would exceed the cap or 32 bits.
bool PlanBitmap(uint32_t paletteFormat, uint32_t format, const Size& size, bool hasPitch, uint32_t pitch,
                bool withPalette, BitmapLayout& layout);
// Zeroes the bytes between the packed row and the pitch in every row.
void ZeroRowPadding(BitmapInfo& info, uint32_t packedRowBytes);

} // namespace Detail

// A bitmap whose blocks come from its allocator (Alloc and Free, as Qel::Allocator has them).
// Not copyable.
template <class Allocator>
class Bitmap : public IBitmap, public Allocator {
public:
    Bitmap() = default;
    virtual ~Bitmap() { FreeBlocks(); }

    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    bool Create(uint32_t paletteFormat, uint32_t format, const Size& size, uint32_t pitch) override
    {
        if (info.paletteFormat == paletteFormat && info.format == format && SameSize(size) && info.pitch == pitch)
            return true;
        return Build(paletteFormat, format, size, true, pitch, true);
    }

    bool Create(uint32_t paletteFormat, uint32_t format, const Size& size) override
    {
        if (info.paletteFormat == paletteFormat && info.format == format && SameSize(size))
            return true;
        return Build(paletteFormat, format, size, false, 0, true);
    }

    bool Create(uint32_t format, const Size& size, uint32_t pitch) override
    {
        if (info.format == format && SameSize(size) && info.pitch == pitch)
            return true;
        return Build(0, format, size, true, pitch, false);
    }

    bool Create(uint32_t format, const Size& size) override
    {
        if (info.format == format && SameSize(size))
            return true;
        return Build(0, format, size, false, 0, false);
    }

    void Destroy() override
    {
        FreeBlocks();
        info = BitmapInfo{};
    }

    // Frees the pixel and palette storage and zeroes the description (the exporters' name for
    // Destroy).
    void FreePixels() { Destroy(); }

    // Trades pixels, palette and description with other, without copying a row; false (nothing
    // traded) while either is locked. The allocator goes with neither: a stateful one must answer
    // for other's blocks too.
    bool Swap(Bitmap& other)
    {
        if (lockCount != 0 || other.lockCount != 0)
            return false;
        const BitmapInfo mine = info;
        info = other.info;
        other.info = mine;
        return true;
    }

    static void Clear(BitmapInfo& target) { ClearBitmap(target); }
    // Zeroes every pixel row of this bitmap.
    void Clear() { ClearBitmap(info); }

private:
    bool SameSize(const Size& size) const { return info.width == size.width && info.height == size.height; }

    void FreeBlocks()
    {
        if (info.pixels)
            this->Free(info.pixels);
        if (info.palette)
            this->Free(info.palette);
        info.pixels = nullptr;
        info.palette = nullptr;
    }

    bool Build(uint32_t paletteFormat, uint32_t format, const Size& size, bool hasPitch, uint32_t pitch,
               bool withPalette)
    {
        Destroy();
        Detail::BitmapLayout layout;
        if (!Detail::PlanBitmap(paletteFormat, format, size, hasPitch, pitch, withPalette, layout))
            return false;
        void* palette = nullptr;
        if (withPalette) {
            // Allocated even when empty (the allocator answers 0 bytes with a valid block).
            palette = this->Alloc(layout.paletteBytes);
            if (!palette)
                return false;
        }
        void* pixels = this->Alloc(layout.pixelBytes);
        if (!pixels) {
            if (palette)
                this->Free(palette);
            return false;
        }
        info.paletteFormat = withPalette ? paletteFormat : 0;
        info.format = format;
        info.width = size.width;
        info.height = size.height;
        info.pitch = layout.pitch;
        info.paletteCount = withPalette ? layout.paletteCount : 0;
        info.palette = palette;
        info.pixels = pixels;
        if (hasPitch && layout.pitch > layout.packedRowBytes)
            Detail::ZeroRowPadding(info, layout.packedRowBytes);
        return true;
    }
};

} // namespace Qel::Imaging
