#pragma once
// Where each cached character lives: (group, character) -> (page, slot), group being the cache's
// number for a style key and width class. It answers what a walk over every slot of every page
// of the group would answer, since a character occupies at most one slot of its group at a time.
// Open addressing with linear probing; removal shifts the following run back, so no tombstones.
#include <cstdint>

namespace Zorbel {

class GlyphSlotIndex {
public:
    GlyphSlotIndex() = default;
    ~GlyphSlotIndex();
    GlyphSlotIndex(const GlyphSlotIndex&) = delete;
    GlyphSlotIndex& operator=(const GlyphSlotIndex&) = delete;

    // False when the key is absent.
    bool Find(uint32_t group, char16_t c, uint32_t& page, uint32_t& slot) const;
    // Adds or replaces; false when the table cannot grow.
    bool Insert(uint32_t group, char16_t c, uint32_t page, uint32_t slot);
    void Remove(uint32_t group, char16_t c);
    void Clear();
    uint32_t Count() const { return count_; }

private:
    struct Entry {
        uint32_t key;   // (group + 1) << 16 | character; 0 = empty
        uint32_t page;
        uint32_t slot;
    };
    static uint32_t Key(uint32_t group, char16_t c) { return ((group + 1) << 16) | c; }
    uint32_t Home(uint32_t key) const { return (key * 0x9E3779B1u) >> (32 - bits_); }
    bool Grow();

    Entry* entries_ = nullptr;
    uint32_t bits_ = 0;
    uint32_t count_ = 0;
};

} // namespace Zorbel
