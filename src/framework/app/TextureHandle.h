#pragma once
// A counted GL texture name shared by the windows that show it (pictures) and the loader that
// made it. The last release never deletes the texture itself: it may come on any path out of a
// frame, so the name goes on the frame's one texture deletion list, which the main thread
// drains once per due frame.
#include "base/Counted.h"

#include <cstdint>

namespace Zorbel {

class TextureHandle : public Qel::CountedBase<TextureHandle, Qel::Allocator, Qel::Threading::UnsafePolicy> {
public:
    TextureHandle() = default;
    explicit TextureHandle(uint32_t textureName) : name(textureName) {}
    ~TextureHandle();
    TextureHandle(const TextureHandle&) = delete;
    TextureHandle& operator=(const TextureHandle&) = delete;

    // The GL texture name; 0 = none.
    uint32_t name = 0;
};

using TextureHandleRef = Qel::IntrusivePtr<TextureHandle, Qel::Threading::UnsafePolicy>;

} // namespace Zorbel
