#pragma once
// The skin: one 512 x 512 image whose elements (frames, faces, boxes, marks) the controls address
// by number through a fixed table of texture rectangles, and the stereo cursor's 256 x 256 image
// of eight shapes. Both are run-length Targa files built into the program (drawn by
// tools/skin-generator) and become textures at GL set-up. Controls build vertex buffers of one
// element as a quad, a nine-patch (fixed corners, stretched edges and centre) or a two-row
// patch for tabs, and draw them in one colour. Main thread, GL context current.
#include "base/Geometry.h"

#include <cstdint>

namespace Zorbel::Skin {

inline constexpr uint32_t kElementCount = 33;
inline constexpr float kSkinSize = 512.0f;
// Fixed frame border of the nine-patch and two-row builds, in interface units, and the share of
// an element's extent that its border takes in the texture.
inline constexpr float kBorder = 0.006f;
inline constexpr float kUvBorder = 0.1f;

// Texture names, 0 before Load and after Delete.
extern uint32_t SkinTexture;
extern uint32_t CursorTexture;

// The built-in Targa files.
struct EmbeddedImage {
    const unsigned char* bytes;
    uint32_t size;
};
EmbeddedImage GetSkinImage();
EmbeddedImage GetCursorImage();

struct UvRect {
    float s0, t0, s1, t1; // t0 is the element's lower edge as drawn (the larger t)
};

// At GL set-up: decodes both images into textures; an image that does not decode leaves its
// texture without pixels.
void Load();
// At GL teardown.
void Delete();

// The entry of an element (elements past the table give entry 0).
const UvRect* GetUvRect(uint32_t element);

using Point = Qel::Vector2<float>;

// Rotation is a quarter-turn count 0 to 3; 3 leaves the element upright.
bool BuildQuad(uint32_t element, uint32_t& buffer, Point p0, Point p1, uint32_t rotation);
bool BuildInsetNinePatch(uint32_t element, uint32_t& buffer, Point p0, Point p1, uint32_t rotation);
bool BuildNinePatch(uint32_t& buffer, Point uvMin, Point uvMax, Point innerUvMin, Point innerUvMax, Point p0, Point p1,
                    Point innerP0, Point innerP1, uint32_t rotation);
bool BuildSixPatch(uint32_t& buffer, Point uvMin, Point uvMax, float sBorder, float tBorder, Point p0, Point p1);

// Colours are 32-bit values whose bytes in memory are blue, green, red, alpha (0xAARRGGBB);
// alpha 0 draws nothing. Blending and alpha testing stay as the caller set them.
void DrawQuad(uint32_t buffer, uint32_t colour);
void DrawNinePatch(uint32_t buffer, uint32_t colour);
void DrawSixPatch(uint32_t buffer, uint32_t colour);

} // namespace Zorbel::Skin
