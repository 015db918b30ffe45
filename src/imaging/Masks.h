#pragma once
// Which pixels of an image carry content, the box around them, and the bit masks built from a
// content mask: the corner vertices of the content, and its outline as pixels and as vertices.
//
// A pixel carries content when its alpha is not 0 (formats with alpha), any of its channels is
// not 0 (20, 0x80000121, the greys without alpha, 23) or its whole value is not 0 (22, whose top
// byte counts). Pixels of formats outside that list never carry content.
//
// Each builder looks for waiting work every million cells or so (Qel::Checkpoint): a
// photograph's masks are built by a rebuild pass's read of its picture. When that work is given
// up the builder stops part way (the Build functions then answer false, the searches an empty
// box) and its result must not be used.
#include "imaging/Bitmap.h"
#include "imaging/RegionMask.h"

namespace Qel::Imaging {

using Ostrel::Projects::Detail::RegionMask;
using Ostrel::Projects::Detail::VertexRegion;

// True for the formats that have a content test.
bool HasContentTest(PixelFormat format);

// Sets the bit of every pixel that carries content; bits are only set, never cleared. The
// caller sizes the mask to the image first; pixels outside the mask's region are skipped.
void BuildNonZeroMask(const BitmapInfo& image, RegionMask& mask);

// The box around the pixels that carry content; {0, 0, 0, 0} when there are none.
VertexRegion FindNonZeroBounds(const BitmapInfo& image);

// The box around the pixels whose whole value differs from the A8R8G8B8 key brought to the
// image's format; {0, 0, 0, 0} for formats without a colour rule.
VertexRegion FindBoundsUnlikeKey(const BitmapInfo& image, const uint32_t& key);

// Vertex mask over {x, y, w + 1, h + 1}: the four corners of every set pixel.
bool BuildVertexMask(RegionMask& vertices, const RegionMask& pixels);

// The set pixels with at least one open side (a neighbour outside the region or clear), and the
// end points of every open side. Holes have outlines too.
bool BuildEdgeMasks(RegionMask& edgePixels, RegionMask& edgeVertices, const RegionMask& pixels);

// BuildEdgeMasks of a fully set mask, from the region alone: the first and last rows and
// columns of pixels, and the vertices along the four sides.
bool BuildBorderMasks(RegionMask& edgePixels, RegionMask& edgeVertices, const RegionMask& pixels);

} // namespace Qel::Imaging
