#include "framework/app/GlyphRequestRing.h"

#include <cstring>

#include "base/Memory.h"

namespace Zorbel {

bool GlyphRequestRing::Allocate(uint32_t capacity)
{
    Free();
    buffer_ = static_cast<uint8_t*>(Qel::MemAlloc(capacity));
    capacity_ = buffer_ ? capacity : 0;
    return buffer_ != nullptr;
}

void GlyphRequestRing::Free()
{
    Qel::MemFree(buffer_);
    buffer_ = nullptr;
    capacity_ = read_ = used_ = regionA_ = 0;
}

GlyphRequestView GlyphRequestRing::ViewAt(uint32_t offset) const
{
    GlyphRequestView view;
    view.record = buffer_ + offset;
    std::memcpy(&view.page, view.record, sizeof view.page);
    std::memcpy(&view.flags, view.record + 8, sizeof view.flags);
    view.count = view.flags & kRequestCountMask;
    view.characters = reinterpret_cast<char16_t*>(view.record + kHeaderBytes);
    view.slotWords = reinterpret_cast<uint16_t*>(view.record + kHeaderBytes + 2 * view.count);
    view.size = uint32_t(RecordSize(view.count));
    return view;
}

GlyphRequestView GlyphRequestRing::Append(GlyphPage* page, uint32_t n)
{
    // The size is checked against the free space before a byte is written.
    const uint64_t size = RecordSize(n);
    if (!buffer_ || n == 0 || n > kRequestCountMask || size > capacity_)
        return {};
    const uint32_t s = uint32_t(size);
    const uint32_t regionB = used_ - regionA_;
    uint32_t offset = 0;
    if (regionB == 0 && capacity_ - read_ - regionA_ >= s) {
        offset = read_ + regionA_;
        regionA_ += s;
    } else if (read_ - regionB >= s) {
        offset = regionB;
    } else {
        return {};
    }
    used_ += s;
    uint8_t* record = buffer_ + offset;
    static_assert(sizeof(GlyphPage*) <= 8);
    std::memset(record, 0, 8);
    std::memcpy(record, &page, sizeof page);
    const uint32_t flags = n | kRequestPage;
    std::memcpy(record + 8, &flags, sizeof flags);
    return ViewAt(offset);
}

GlyphRequestView GlyphRequestRing::Head() const
{
    if (used_ == 0)
        return {};
    return ViewAt(read_);
}

GlyphRequestView GlyphRequestRing::Next(const GlyphRequestView& view) const
{
    const uint32_t offset = uint32_t(view.record - buffer_);
    const uint32_t end = offset + view.size;
    if (offset >= read_ && offset < read_ + regionA_) {
        if (end < read_ + regionA_)
            return ViewAt(end);
        return used_ > regionA_ ? ViewAt(0) : GlyphRequestView{};
    }
    return end < used_ - regionA_ ? ViewAt(end) : GlyphRequestView{};
}

void GlyphRequestRing::SetFlags(const GlyphRequestView& view, uint32_t flags)
{
    std::memcpy(view.record + 8, &flags, sizeof flags);
}

void GlyphRequestRing::RemoveHead()
{
    if (used_ == 0)
        return;
    const uint32_t size = Head().size;
    read_ += size;
    used_ -= size;
    regionA_ -= size;
    if (regionA_ == 0) {
        // Region B (if any) becomes region A.
        read_ = 0;
        regionA_ = used_;
    }
    if (used_ == 0)
        read_ = regionA_ = 0;
}

} // namespace Zorbel
