#include "windows/shell/BuiltinTextures.h"

#include "base/BuiltinMemoryStream.h"
#include "base/Memory.h"
#include "framework/app/GlUploads.h"
#include "framework/app/TextureDeletion.h"
#include "imaging/Bitmap.h"
#include "imaging/PngDecoder.h"
#include "platform/Gl.h"

// The committed pictures, drawn by tools/skin-generator and embedded by the build.
#define OSTREL_BUILTIN_PICTURE(n)                                                                 \
    extern "C" const unsigned char ostrel_picture_##n##_png[];                                    \
    extern "C" const unsigned int ostrel_picture_##n##_png_size;
OSTREL_BUILTIN_PICTURE(00) OSTREL_BUILTIN_PICTURE(01) OSTREL_BUILTIN_PICTURE(02) OSTREL_BUILTIN_PICTURE(03)
OSTREL_BUILTIN_PICTURE(04) OSTREL_BUILTIN_PICTURE(05) OSTREL_BUILTIN_PICTURE(06) OSTREL_BUILTIN_PICTURE(07)
OSTREL_BUILTIN_PICTURE(08) OSTREL_BUILTIN_PICTURE(09) OSTREL_BUILTIN_PICTURE(10) OSTREL_BUILTIN_PICTURE(11)
OSTREL_BUILTIN_PICTURE(12) OSTREL_BUILTIN_PICTURE(13) OSTREL_BUILTIN_PICTURE(14) OSTREL_BUILTIN_PICTURE(15)
OSTREL_BUILTIN_PICTURE(16) OSTREL_BUILTIN_PICTURE(17) OSTREL_BUILTIN_PICTURE(18) OSTREL_BUILTIN_PICTURE(19)
OSTREL_BUILTIN_PICTURE(20) OSTREL_BUILTIN_PICTURE(21) OSTREL_BUILTIN_PICTURE(22) OSTREL_BUILTIN_PICTURE(23)
OSTREL_BUILTIN_PICTURE(24) OSTREL_BUILTIN_PICTURE(25) OSTREL_BUILTIN_PICTURE(26) OSTREL_BUILTIN_PICTURE(27)
OSTREL_BUILTIN_PICTURE(28) OSTREL_BUILTIN_PICTURE(29) OSTREL_BUILTIN_PICTURE(30) OSTREL_BUILTIN_PICTURE(31)
OSTREL_BUILTIN_PICTURE(32) OSTREL_BUILTIN_PICTURE(33) OSTREL_BUILTIN_PICTURE(34) OSTREL_BUILTIN_PICTURE(35)
OSTREL_BUILTIN_PICTURE(36)
#undef OSTREL_BUILTIN_PICTURE

namespace Ostrel::BuiltinTextures {

namespace {

#define OSTREL_STORED(n) {ostrel_picture_##n##_png, ostrel_picture_##n##_png_size}
const StoredPicture kStored[kCount] = {
    OSTREL_STORED(00), OSTREL_STORED(01), OSTREL_STORED(02), OSTREL_STORED(03), OSTREL_STORED(04),
    OSTREL_STORED(05), OSTREL_STORED(06), OSTREL_STORED(07), OSTREL_STORED(08), OSTREL_STORED(09),
    OSTREL_STORED(10), OSTREL_STORED(11), OSTREL_STORED(12), OSTREL_STORED(13), OSTREL_STORED(14),
    OSTREL_STORED(15), OSTREL_STORED(16), OSTREL_STORED(17), OSTREL_STORED(18), OSTREL_STORED(19),
    OSTREL_STORED(20), OSTREL_STORED(21), OSTREL_STORED(22), OSTREL_STORED(23), OSTREL_STORED(24),
    OSTREL_STORED(25), OSTREL_STORED(26), OSTREL_STORED(27), OSTREL_STORED(28), OSTREL_STORED(29),
    OSTREL_STORED(30), OSTREL_STORED(31), OSTREL_STORED(32), OSTREL_STORED(33), OSTREL_STORED(34),
    OSTREL_STORED(35), OSTREL_STORED(36),
};
#undef OSTREL_STORED

struct Slots {
    Slots()
    {
        // Slots still held at exit release into the texture deletion list: touching it first
        // makes it outlive them.
        (void)Zorbel::GetQueuedTextureCount();
    }
    Zorbel::TextureHandleRef textures[kCount];
};

Slots& GetSlots()
{
    static Slots slots;
    return slots;
}

void SetSampling(uint32_t texture)
{
    glBindTexture(GL_TEXTURE_2D, texture);
    // Clamped so that the frame's edge never samples the opposite edge, and nearest: the pictures
    // are drawn for their frames and need no smoothing.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
}

} // namespace

void Load()
{
    Slots& slots = GetSlots();
    for (uint32_t slot = 0; slot < kCount; ++slot) {
        const StoredPicture& stored = kStored[slot];
        Qel::BuiltinMemoryStream stream(stored.bytes, static_cast<uint32_t>(stored.size));
        Qel::Imaging::Bitmap<Qel::Allocator> bitmap;
        Qel::Imaging::PngBitmapDecoder<Qel::BuiltinMemoryStream, Qel::Allocator> decoder;
        decoder.SetStream(&stream);
        if (!decoder.Decode(bitmap))
            continue;
        Zorbel::TextureHandleRef texture = Qel::MakeCounted<Zorbel::TextureHandle>();
        if (!texture)
            continue;
        slots.textures[slot] = texture;
        if (Ostrel::Projects::Detail::UploadBitmapTexture(texture->name, bitmap))
            SetSampling(texture->name);
        bitmap.FreePixels();
    }
}

void Release()
{
    for (Zorbel::TextureHandleRef& texture : GetSlots().textures)
        if (texture)
            texture.Reset();
}

Zorbel::TextureHandleRef Get(uint32_t slot)
{
    return slot < kCount ? GetSlots().textures[slot] : Zorbel::TextureHandleRef();
}

StoredPicture GetStoredPicture(uint32_t slot) { return slot < kCount ? kStored[slot] : StoredPicture{nullptr, 0}; }

} // namespace Ostrel::BuiltinTextures
