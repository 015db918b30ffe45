#include "framework/app/GlyphSlotIndex.h"

#include <cstring>

#include "base/Memory.h"

namespace Zorbel {

GlyphSlotIndex::~GlyphSlotIndex() { Clear(); }

void GlyphSlotIndex::Clear()
{
    Qel::MemFree(entries_);
    entries_ = nullptr;
    bits_ = 0;
    count_ = 0;
}

bool GlyphSlotIndex::Find(uint32_t group, char16_t c, uint32_t& page, uint32_t& slot) const
{
    if (!entries_)
        return false;
    const uint32_t key = Key(group, c);
    const uint32_t mask = (1u << bits_) - 1;
    for (uint32_t i = Home(key);; i = (i + 1) & mask) {
        const Entry& e = entries_[i];
        if (e.key == key) {
            page = e.page;
            slot = e.slot;
            return true;
        }
        if (e.key == 0)
            return false;
    }
}

bool GlyphSlotIndex::Grow()
{
    const uint32_t bits = bits_ ? bits_ + 1 : 8;
    if (bits > 24)
        return false;
    auto* entries = static_cast<Entry*>(Qel::MemAlloc(sizeof(Entry) << bits));
    if (!entries)
        return false;
    std::memset(entries, 0, sizeof(Entry) << bits);
    Entry* old = entries_;
    const uint32_t oldSize = entries_ ? 1u << bits_ : 0;
    entries_ = entries;
    bits_ = bits;
    const uint32_t mask = (1u << bits_) - 1;
    for (uint32_t k = 0; k < oldSize; ++k) {
        if (old[k].key == 0)
            continue;
        uint32_t i = Home(old[k].key);
        while (entries_[i].key != 0)
            i = (i + 1) & mask;
        entries_[i] = old[k];
    }
    Qel::MemFree(old);
    return true;
}

bool GlyphSlotIndex::Insert(uint32_t group, char16_t c, uint32_t page, uint32_t slot)
{
    // At most half full, so probe runs stay short.
    if ((!entries_ || (count_ + 1) * 2 > (1u << bits_)) && !Grow())
        return false;
    const uint32_t key = Key(group, c);
    const uint32_t mask = (1u << bits_) - 1;
    uint32_t i = Home(key);
    while (entries_[i].key != 0 && entries_[i].key != key)
        i = (i + 1) & mask;
    if (entries_[i].key == 0)
        ++count_;
    entries_[i] = Entry{key, page, slot};
    return true;
}

void GlyphSlotIndex::Remove(uint32_t group, char16_t c)
{
    if (!entries_)
        return;
    const uint32_t key = Key(group, c);
    const uint32_t mask = (1u << bits_) - 1;
    uint32_t i = Home(key);
    while (entries_[i].key != key) {
        if (entries_[i].key == 0)
            return;
        i = (i + 1) & mask;
    }
    // Backward shift: move later members of the run into the hole when their home allows it.
    uint32_t hole = i;
    for (uint32_t j = (i + 1) & mask; entries_[j].key != 0; j = (j + 1) & mask) {
        const uint32_t home = Home(entries_[j].key);
        // j may move to hole when home is not cyclically within (hole, j].
        const bool stays = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
        if (!stays) {
            entries_[hole] = entries_[j];
            hole = j;
        }
    }
    entries_[hole] = Entry{0, 0, 0};
    --count_;
}

} // namespace Zorbel
