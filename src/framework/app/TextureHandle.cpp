#include "framework/app/TextureHandle.h"

#include "framework/app/TextureDeletion.h"

namespace Zorbel {

TextureHandle::~TextureHandle()
{
    if (name != 0)
        QueueTextureDeletion(name);
}

} // namespace Zorbel
