#pragma once
// The program's own pictures (the splash and the tutorial's illustrations), carried in its data
// as 37 PNG files of 256 x 256 and decoded once at start into textures kept in numbered slots.
// A window that shows a slot takes its own reference to the texture, so the texture lives as long
// as the last window showing it, also after Release has emptied the slots. Main thread only.
#include <cstdint>

#include "framework/app/TextureHandle.h"

namespace Ostrel::BuiltinTextures {

inline constexpr uint32_t kCount = 37;

// Decodes every stored picture into its slot: clamped at the edges, nearest-neighbour sampling,
// no mipmaps. A picture that does not decode leaves its slot as it was. Needs the GL context.
void Load();
// Empties every slot (a second call finds nothing to do). While the GL context still exists.
void Release();

// The slot's texture; empty for an empty slot or a number from kCount on.
Zorbel::TextureHandleRef Get(uint32_t slot);

// The stored PNG file of a slot; {null, 0} for a number from kCount on.
struct StoredPicture {
    const uint8_t* bytes;
    uint64_t size;
};
StoredPicture GetStoredPicture(uint32_t slot);

} // namespace Ostrel::BuiltinTextures
