#include "imaging/ImageCache.h"

#include <condition_variable>
#include <cstring>
#include <mutex>

#include "base/FileStream.h"
#include "base/WorkAbandon.h"
#include "imaging/ImageFile.h"
#include "imaging/Masks.h"
#include "platform/FailureCause.h"

namespace Ostrel::Projects {

using namespace Qel::Imaging;
using Detail::VertexRegion;

namespace {

// A picture being read, with the lock let go: a photograph takes seconds, and a rebuild pass
// reading it lets waiting work (a save) run between its rows, which it may not do with a lock
// held. Another thread asking for the same picture meanwhile waits for this read and takes its
// record (a second copy of a photograph would cost its memory twice); while it waits the reader
// runs nothing beside its read, since what runs there may itself wait for the asking thread (a
// save waits for the main thread's notices).
struct Loading : Qel::CountedBase<Loading, Qel::Allocator, Qel::Threading::SafePolicy> {
    const ImageCache::Images* images = nullptr;
    Qel::String<char16_t> name;
    bool finished = false;
    bool givenUp = false; // the reader's work was given up: the picture is not known to be bad
    ImageCache::EntryPtr entry;
    Platform::FailureCause cause = Platform::FailureCause::kNone;
};
using LoadingPtr = Qel::IntrusivePtr<Loading, Qel::Threading::SafePolicy>;

// Process-wide state, built on first use so that no static initialisation order matters.
struct CacheState {
    Qel::Threading::Mutex mutex; // one mutex for both caches
    ImageCache::Images drawImages;
    ImageCache::Images maskImages;
    Qel::Array<LoadingPtr> loading;
    std::condition_variable_any loaded; // a read of `loading` finished
};

CacheState& State()
{
    static CacheState state;
    return state;
}

bool IsIndexed(uint32_t format)
{
    return format == kFormatP1 || format == kFormatP2 || format == kFormatP4 || format == kFormatP8;
}

// Reads pixel x of a row of a sub-byte or byte format (pixels packed from the top bits).
inline uint32_t PackedPixel(const uint8_t* row, uint32_t x, uint32_t bits)
{
    if (bits == 8)
        return row[x];
    const uint32_t bit = x * bits;
    const uint32_t shift = 8 - bits - (bit & 7);
    return (row[bit >> 3] >> shift) & ((1u << bits) - 1);
}

inline void SetPackedPixel(uint8_t* row, uint32_t x, uint32_t bits, uint32_t value)
{
    const uint32_t bit = x * bits;
    const uint32_t shift = 8 - bits - (bit & 7);
    const uint32_t mask = ((1u << bits) - 1) << shift;
    row[bit >> 3] = uint8_t((row[bit >> 3] & ~mask) | ((value << shift) & mask));
}

// Palette images have no content test of their own, so they are expanded to the colour format
// of their palette: 32-bit ARGB when it carries alpha (a PNG with tRNS), else 24-bit.
bool ExpandIndexed(const BitmapInfo& source, Bitmap<Qel::Allocator>& target)
{
    const uint32_t paletteFormat = source.paletteFormat;
    if (paletteFormat != kFormatR8G8B8 && paletteFormat != kFormatA8R8G8B8 && paletteFormat != kFormatX8R8G8B8)
        return false;
    if (!source.palette)
        return false;
    const uint32_t format = paletteFormat == kFormatA8R8G8B8 ? kFormatA8R8G8B8 : kFormatR8G8B8;
    if (!target.Create(format, Size{source.width, source.height}))
        return false;
    const uint32_t bits = GetBitsPerPixel(source.format);
    const uint32_t entryBytes = GetBitsPerPixel(paletteFormat) / 8;
    const uint32_t outBytes = GetBitsPerPixel(format) / 8;
    const uint8_t* palette = static_cast<const uint8_t*>(source.palette);
    for (uint32_t y = 0; y < source.height; ++y) {
        const uint8_t* in = static_cast<const uint8_t*>(source.pixels) + size_t(y) * source.pitch;
        uint8_t* out = static_cast<uint8_t*>(target.info.pixels) + size_t(y) * target.info.pitch;
        for (uint32_t x = 0; x < source.width; ++x, out += outBytes) {
            const uint32_t index = PackedPixel(in, x, bits);
            if (index >= source.paletteCount) {
                std::memset(out, 0, outBytes);
                continue;
            }
            // Format 20 takes B, G, R; the entry's fourth byte is alpha (21) or nothing (22).
            std::memcpy(out, palette + size_t(index) * entryBytes, outBytes);
        }
    }
    return true;
}

// Copies the box of a bitmap into target, which has the same format and the box's size. Rows are
// copied as they stand; formats narrower than a byte are shifted pixel by pixel.
void CopyBox(const BitmapInfo& source, const VertexRegion& box, const BitmapInfo& target)
{
    const uint32_t bits = GetBitsPerPixel(source.format);
    for (int32_t r = 0; r < box.h; ++r) {
        const uint8_t* in = static_cast<const uint8_t*>(source.pixels) + size_t(box.y + r) * source.pitch;
        uint8_t* out = static_cast<uint8_t*>(target.pixels) + size_t(r) * target.pitch;
        if (bits % 8 == 0) {
            std::memcpy(out, in + size_t(box.x) * (bits / 8), size_t(box.w) * (bits / 8));
            continue;
        }
        std::memset(out, 0, size_t(PackedRowBytes(source.format, uint32_t(box.w))));
        for (int32_t c = 0; c < box.w; ++c)
            SetPackedPixel(out, uint32_t(c), bits, PackedPixel(in, uint32_t(box.x + c), bits));
    }
}

// True when box is the whole of a bitmap laid out as a new bitmap of its size would be (no
// palette, the usual pitch, not locked): a copy of the box would then be the bitmap itself.
bool IsWholeAndPlain(const Bitmap<Qel::Allocator>& bitmap, const VertexRegion& box)
{
    const BitmapInfo& info = bitmap.info;
    Qel::Imaging::Detail::BitmapLayout layout;
    return info.pixels != nullptr && info.palette == nullptr && bitmap.lockCount == 0 && box.x == 0 && box.y == 0 &&
           uint32_t(box.w) == info.width && uint32_t(box.h) == info.height &&
           Qel::Imaging::Detail::PlanBitmap(0, info.format, Size{info.width, info.height}, false, 0, false, layout) &&
           layout.pitch == info.pitch;
}

// Hands source's pixel block to target, which takes over freeing it; source is left empty.
// Both take their blocks from the same allocator, so the block is freed as it was allocated.
void TakePixels(Bitmap<Qel::Allocator>& source, Bitmap<Qel::Allocator>& target)
{
    target.Destroy();
    target.info = source.info;
    source.info = BitmapInfo{};
}

VertexRegion Intersect(const VertexRegion& a, const VertexRegion& b)
{
    VertexRegion result;
    const int32_t x0 = a.x > b.x ? a.x : b.x;
    const int32_t x1 = a.x + a.w < b.x + b.w ? a.x + a.w : b.x + b.w;
    const int32_t y0 = a.y > b.y ? a.y : b.y;
    const int32_t y1 = a.y + a.h < b.y + b.h ? a.y + a.h : b.y + b.h;
    if (x1 > x0) {
        result.x = x0;
        result.w = x1 - x0;
    }
    if (y1 > y0) {
        result.y = y0;
        result.h = y1 - y0;
    }
    return result;
}

// A file name as a path to open: UTF-8, with '\' separators of names written on Windows
// turned to '/'.
bool ToOpenablePath(Qel::ConstString<char16_t> fileName, Qel::String<char>& path)
{
    if (!Qel::Utf16ToUtf8(path, fileName))
        return false;
    for (uint32_t i = 0; i < path.Length(); ++i)
        if (path[i] == '\\')
            path[i] = '/';
    return true;
}

} // namespace

bool ImageCache::Entry::Load(Qel::ConstString<char16_t> name, bool trim)
{
    if (!name.IsZeroTerminated())
        return false;
    Qel::String<char> path;
    if (!ToOpenablePath(name, path))
        return false;
    Qel::FileStream file;
    if (!file.Open(path.AsConstString(), Qel::FileStream::kRead))
        return false;

    Bitmap<Qel::Allocator> decoded;
    BitmapFileSource source;
    source.stream = &file;
    if (!ReadBitmapFile(source, decoded)) {
        // A read error of the file has noted its own cause; otherwise the bytes are no picture.
        if (Platform::GetFailureCause() == Platform::FailureCause::kNone)
            Platform::NoteFailureCause(Platform::FailureCause::kNotItsKind);
        return false;
    }
    // Each step over the whole picture ends with a look for waiting work, the read being long
    // work of the thread that asked; a read given up there keeps nothing.
    if (Qel::Checkpoint())
        return false;
    Bitmap<Qel::Allocator> expanded;
    const BitmapInfo* image = &decoded.info;
    if (IsIndexed(decoded.info.format)) {
        if (!ExpandIndexed(decoded.info, expanded))
            return false;
        decoded.Destroy();
        image = &expanded.info;
    }

    if (Qel::Checkpoint())
        return false;
    VertexRegion box = FindNonZeroBounds(*image);
    const bool whole = box.w == 0 || box.h == 0;
    if (whole)
        box = VertexRegion{0, 0, int32_t(image->width), int32_t(image->height)};
    if (trim) {
        const uint32_t transparentBlack = 0;
        const VertexRegion unlike = FindBoundsUnlikeKey(*image, transparentBlack);
        if (unlike.w != 0 && unlike.h != 0)
            box = Intersect(box, unlike);
    }

    Bitmap<Qel::Allocator>& full = image == &expanded.info ? expanded : decoded;
    if (IsWholeAndPlain(full, box)) {
        // Content that fills the picture (every photograph): the decoded pixels are the record's,
        // as they stand, rather than a copy of them.
        TakePixels(full, bitmap);
        image = &bitmap.info;
    } else {
        if (!bitmap.Create(image->format, Size{uint32_t(box.w), uint32_t(box.h)}))
            return false;
        CopyBox(*image, box, bitmap.info);
    }
    if (Qel::Checkpoint())
        return false;

    if (whole) {
        const VertexRegion vertices{box.x, box.y, box.w + 1, box.h + 1};
        if (!pixelMask.Resize(box) || !vertexMask.Resize(vertices))
            return false;
        for (uint32_t& word : pixelMask.words)
            word = ~0u;
        for (uint32_t& word : vertexMask.words)
            word = ~0u;
        // Bits past the last cell stay clear, as every other builder keeps them.
        const auto clearTail = [](Detail::RegionMask& mask) {
            const uint64_t cells = uint64_t(mask.region.w) * uint64_t(mask.region.h);
            if (cells % 32)
                mask.words[mask.words.Count() - 1] = (1u << (cells % 32)) - 1;
        };
        clearTail(pixelMask);
        clearTail(vertexMask);
        if (!BuildBorderMasks(edgePixelMask, edgeVertexMask, pixelMask))
            return false;
    } else {
        if (!pixelMask.Resize(box))
            return false;
        BuildNonZeroMask(bitmap.info, pixelMask);
        if (!BuildVertexMask(vertexMask, pixelMask) || !BuildEdgeMasks(edgePixelMask, edgeVertexMask, pixelMask))
            return false;
    }

    if (Qel::Checkpoint() || !fileName.Assign(name))
        return false;
    contentX = uint32_t(box.x);
    contentY = uint32_t(box.y);
    sourceWidth = image->width;
    sourceHeight = image->height;
    return true;
}

ImageCache::EntryPtr ImageCache::Get(Images& images, Qel::ConstString<char16_t> name)
{
    if (name.Length() == 0)
        return nullptr;
    CacheState& state = State();
    std::unique_lock<Qel::Threading::Mutex> lock(state.mutex);
    const auto cached = [&]() -> EntryPtr {
        for (uint32_t i = 0; i < images.Count(); ++i)
            if (images[i]->fileName.Equals(name))
                return images[i];
        return nullptr;
    };
    for (;;) {
        if (EntryPtr entry = cached())
            return entry;
        LoadingPtr other;
        for (const LoadingPtr& loading : state.loading)
            if (loading->images == &images && loading->name.AsConstString().Equals(name))
                other = loading;
        if (!other)
            break;
        {
            // The reader runs nothing beside its read while this thread waits for it; work it
            // began beside it before may be waiting for this thread, which then reads too.
            const Qel::WaitingForLongWork waiting;
            if (!waiting.MayWait())
                break;
            state.loaded.wait(lock, [&] { return other->finished; });
        }
        if (other->entry)
            return other->entry;
        if (!other->givenUp) {
            Platform::NoteFailureCause(other->cause);
            return nullptr;
        }
        // Its reader gave up (its pass was stopped): this thread reads the picture itself.
    }

    // A failed load leaves its cause on this thread for the caller.
    Platform::ClearFailureCause();
    LoadingPtr loading = Qel::MakeCounted<Loading>();
    if (loading && loading->name.Assign(name)) {
        loading->images = &images;
        if (state.loading.PushBack(loading) == nullptr)
            loading.Reset(); // read alone: nobody waits for it
    } else {
        loading.Reset();
    }
    EntryPtr entry = Qel::MakeCounted<Entry>();
    lock.unlock();
    const bool loaded = entry && entry->Load(name, false);
    const bool givenUp = !loaded && Qel::ShouldAbandonWork();
    lock.lock();
    if (!loaded) {
        entry.Reset();
        if (Platform::GetFailureCause() == Platform::FailureCause::kNone)
            Platform::NoteFailureCause(Platform::FailureCause::kOther);
    } else if (EntryPtr first = cached()) {
        entry = first; // read meanwhile by a thread that did not wait for this one
    } else {
        if (images.Count() >= kMaxImages)
            images.Erase(0);
        images.PushBack(entry); // when the array cannot grow the record is not kept, but returned
    }
    if (loading) {
        for (uint32_t i = 0; i < state.loading.Count(); ++i)
            if (state.loading[i].Get() == loading.Get()) {
                state.loading.Erase(i);
                break;
            }
        loading->entry = entry;
        loading->givenUp = givenUp;
        loading->cause = Platform::GetFailureCause();
        loading->finished = true;
        state.loaded.notify_all();
    }
    return entry;
}

ImageCache::EntryPtr ImageCache::GetDrawImage(Qel::ConstString<char16_t> fileName)
{
    return Get(State().drawImages, fileName);
}

ImageCache::EntryPtr ImageCache::GetMaskImage(Qel::ConstString<char16_t> fileName)
{
    return Get(State().maskImages, fileName);
}

void ImageCache::Clear()
{
    CacheState& state = State();
    Qel::Threading::ScopedLock lock(state.mutex);
    // Newest first, as records were added oldest first.
    for (Images* images : {&state.drawImages, &state.maskImages}) {
        while (images->Count() > 0)
            images->Erase(images->Count() - 1);
        images->Clear();
    }
}

} // namespace Ostrel::Projects
