#pragma once
// The glyph request queue: one fixed byte buffer used as a two-region ring. Region A runs from
// the read offset for its length; region B, when present, runs from the start of the buffer.
// Records are read in order, region A then region B, and removed from the head only.
//
// A record: a page pointer (8 bytes), u32 flags (bits 0-15 the character count n, bit 16 done,
// bit 17 partially rasterised, bit 18 in progress, bit 31 a page request), n UTF-16 characters,
// n slot words, padded to a multiple of 8 bytes.
#include <cstdint>

namespace Zorbel {

class GlyphPage;

inline constexpr uint32_t kRequestCountMask = 0xFFFF;
inline constexpr uint32_t kRequestDone = 1u << 16;
inline constexpr uint32_t kRequestPartial = 1u << 17;
inline constexpr uint32_t kRequestInProgress = 1u << 18;
inline constexpr uint32_t kRequestPage = 1u << 31;

// A view of one record inside the ring.
struct GlyphRequestView {
    uint8_t* record = nullptr;
    GlyphPage* page = nullptr;
    uint32_t flags = 0;
    uint32_t count = 0;
    char16_t* characters = nullptr;
    uint16_t* slotWords = nullptr;
    uint32_t size = 0;
};

class GlyphRequestRing {
public:
    static constexpr uint32_t kHeaderBytes = 12;

    GlyphRequestRing() = default;
    ~GlyphRequestRing() { Free(); }
    GlyphRequestRing(const GlyphRequestRing&) = delete;
    GlyphRequestRing& operator=(const GlyphRequestRing&) = delete;

    // Frees the old buffer and allocates capacity bytes; false (capacity 0) when that fails.
    bool Allocate(uint32_t capacity);
    void Free();

    // Bytes of a record of n characters: 12 + 4n rounded up to a multiple of 8.
    static uint64_t RecordSize(uint32_t n) { return (uint64_t(kHeaderBytes) + 4ull * n + 7) & ~uint64_t(7); }

    // Writes a record header for n characters and returns its view, or an empty view when the
    // record does not fit (nothing is written then). The caller fills characters and slot words.
    GlyphRequestView Append(GlyphPage* page, uint32_t n);

    bool IsEmpty() const { return used_ == 0; }
    GlyphRequestView Head() const;
    // The record after `view` in queue order; an empty view after the last.
    GlyphRequestView Next(const GlyphRequestView& view) const;
    void SetFlags(const GlyphRequestView& view, uint32_t flags);
    // Removes the head record.
    void RemoveHead();

    uint32_t Capacity() const { return capacity_; }
    uint32_t ReadOffset() const { return read_; }
    uint32_t Used() const { return used_; }
    uint32_t RegionA() const { return regionA_; }

private:
    GlyphRequestView ViewAt(uint32_t offset) const;

    uint8_t* buffer_ = nullptr;
    uint32_t capacity_ = 0;
    uint32_t read_ = 0;
    uint32_t used_ = 0;
    uint32_t regionA_ = 0;
};

} // namespace Zorbel
