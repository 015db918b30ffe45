#pragma once
// The glyph cache: every character of the interface as a cell on a shared glyph page (a 512 x 512
// texture per style and width class), without the main thread ever waiting for a font.
//
// A text layout asks for a slot per character; a new slot is empty at first. Once per frame the
// main thread queues each page's new slots as one request in a byte ring; the raster thread
// renders them (GlyphRaster.h) into a ring of staging cells; on a later frame the main thread
// copies finished cells into the page bitmap and replaces the page texture. A glyph that is not
// rendered yet simply shows as a transparent cell.
//
// Contents: GlyphStyleKey, GlyphSlot and GlyphPage; GlyphCacheSettings; GlyphCache.
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "base/Array.h"
#include "base/Counted.h"
#include "base/Thread.h"
#include "framework/app/GlyphRaster.h"
#include "framework/app/GlyphRequestRing.h"
#include "framework/app/GlyphSlotIndex.h"
#include "imaging/Bitmap.h"

namespace Zorbel {

inline constexpr uint32_t kGlyphPageSize = 512;
inline constexpr uint32_t kGlyphRowPitch = 33; // 32 pixels and a one-pixel gap
inline constexpr uint32_t kStagingCells = 512;
inline constexpr uint32_t kRequestQueueBytes = 16384;

// Four words compared as a whole: style word (0), text colour, outline colour, third colour.
struct GlyphStyleKey {
    uint32_t style = 0;
    uint32_t text = 0xFFFFFFFF;
    uint32_t outline = 0xFF000000;
    uint32_t third = 0;
    friend bool operator==(const GlyphStyleKey&, const GlyphStyleKey&) = default;
};

inline constexpr uint8_t kSlotRequested = 1; // queued or being rendered
inline constexpr uint8_t kSlotPresent = 2;   // its pixels are in the page

struct GlyphSlot {
    uint16_t character = 0; // 0: free
    uint8_t state = 0;
    uint8_t reserved = 0;
    uint32_t references = 0; // held by the glyph records of text layouts
};
static_assert(sizeof(GlyphSlot) == 8);

class GlyphPage : public Qel::CountedBase<GlyphPage> {
public:
    static constexpr uint32_t kHalfWidthFlag = 1;

    GlyphStyleKey key;
    uint32_t flags = 0;
    Qel::Array<GlyphSlot> slots;
    uint32_t columns = 0;
    uint32_t rows = 0;
    Qel::Imaging::Bitmap<Qel::Allocator> bitmap;
    uint32_t texture = 0;
    uint32_t fillColour = 0;

    GlyphPage() = default;
    ~GlyphPage();

    bool IsHalfWidth() const { return (flags & kHalfWidthFlag) != 0; }
    uint32_t GlyphWidth() const { return IsHalfWidth() ? kCellSize / 2 : kCellSize; }
    // Top-left pixel of a slot's cell in the page bitmap (row 0 at the top).
    uint32_t CellX(uint32_t slot) const { return (GlyphWidth() + 1) * (slot % columns); }
    uint32_t CellY(uint32_t slot) const { return kGlyphRowPitch * (slot / columns); }
    // Gives back one reference that a glyph record held on a slot.
    void ReleaseSlot(uint32_t slot)
    {
        if (slot < slots.Count() && slots[slot].references > 0)
            --slots[slot].references;
    }

    // The render state for drawing this page's glyphs (texturing, blending, alpha test).
    static void ApplyDrawState(GlyphPage* page);

private:
    friend class GlyphCache;
    uint32_t group_ = 0;        // the cache's (key, width class) group
    uint32_t listIndex_ = 0;    // position in the cache's page list
    uint32_t freeSlots_ = 0;
    uint32_t firstFree_ = 0;    // no free slot lies below it
    bool hasNewSlots_ = false;  // a slot may be waiting to be requested
};

using GlyphPageRef = Qel::IntrusivePtr<GlyphPage>;

struct GlyphCacheSettings {
    GlyphFontSource fonts;
    uint32_t stagingCells = kStagingCells;
    uint32_t queueBytes = kRequestQueueBytes;
    bool useGl = true; // false: pages get no textures (tests of the tables without a context)
};

class GlyphCache {
public:
    GlyphCache() = default;
    ~GlyphCache();
    GlyphCache(const GlyphCache&) = delete;
    GlyphCache& operator=(const GlyphCache&) = delete;

    // The program's cache, which GL set-up starts, every frame refreshes and GL teardown stops.
    static GlyphCache& Global();

    // Takes effect at the next Start (the page list is kept).
    void Configure(const GlyphCacheSettings& settings);
    const GlyphCacheSettings& Settings() const { return settings_; }

    // At GL set-up, with the context current. False when the canvas, a font, the request ring,
    // the staging ring or the work cell cannot be made: one line on standard error names the
    // cause, no raster thread runs and text shows empty cells.
    bool Start();
    // At GL teardown, before the context goes: ends the thread, drops every request, deletes
    // the page textures and forgets the pages.
    void Stop();
    // Once in every update half of a frame (main thread): queues each page's new slots and
    // uploads what the raster thread finished.
    void Update();
    // Main thread. Whether text set since the last Update still waits for the raster thread to
    // be asked (or the rest of a request larger than the staging ring does): the frame must come
    // back for it soon, though nothing is queued yet. False without a raster thread.
    bool HasWaitingSlots();

    // Main thread. A slot holding c on a page of this key and width class, with one more slot
    // reference; the caller gives it back with GlyphPage::ReleaseSlot. Null and 0xFFFFFFFF when
    // no page can be made.
    GlyphPageRef FindOrAllocSlot(const GlyphStyleKey& key, char16_t c, bool halfWidth, uint32_t& slot);

    uint32_t PageCount() const { return pages_.Count(); }
    GlyphPage* Page(uint32_t i) const { return pages_[i].Get(); }
    bool IsRasterThreadRunning() { return thread_.IsRunning(); }

    // Probes for tests.
    uint32_t WakeUps() const;           // passes of the raster thread past its wait
    uint32_t QueuedRequests() const;
    uint32_t FinishedRequests() const;
    uint32_t HeldCells() const;
    uint32_t FirstCell() const;
    uint32_t RingReadOffset() const;
    uint32_t RingRegionA() const;
    uint32_t RingUsed() const;
    // Whether the driver stores the page's generic compressed format compressed (asked once,
    // with the context current).
    static bool IsPageTextureCompressed();
    // Forgets every page (test isolation; main thread, no raster thread running).
    void ForgetPages();

private:
    struct Group {
        GlyphStyleKey key;
        bool halfWidth = false;
        Qel::Array<uint32_t> pages; // indices into pages_, in creation order
    };

    GlyphPageRef CreatePage(const GlyphStyleKey& key, bool halfWidth, uint32_t group);
    uint32_t FindGroup(const GlyphStyleKey& key, bool halfWidth, bool create);
    uint32_t TakeFreeSlot(GlyphPage& page, char16_t c);
    void Submit(GlyphPage& page);
    void Upload(std::unique_lock<std::mutex>& lock);
    bool Retire();
    void FreeUnusedSlots(GlyphPage& page);
    void UploadPageTexture(GlyphPage& page);

    void StopRaster();
    static void ThreadMain(void* self);
    void RasterLoop();
    bool Step(std::unique_lock<std::mutex>& lock);
    bool ShouldWake() const;

    GlyphCacheSettings settings_;
    Qel::Array<GlyphPageRef> pages_;
    Qel::Array<Group> groups_;
    GlyphSlotIndex index_;

    // Guarded by mutex_: the ring and its record flags, the staging counters, quit.
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool quit_ = false;
    GlyphRequestRing ring_;
    uint32_t firstCell_ = 0;
    uint32_t heldCells_ = 0;
    uint32_t progress_ = 0;
    uint32_t finished_ = 0;
    uint32_t undone_ = 0;       // queued requests not done yet
    uint32_t wakeUps_ = 0;
    uint32_t stagingCells_ = kStagingCells;

    // The raster thread's own while it runs.
    Qel::Imaging::Bitmap<Qel::Allocator> staging_;
    GlyphRasteriser rasteriser_;
    GlyphColours colours_;
    Qel::Threading::Thread thread_;
};

} // namespace Zorbel
