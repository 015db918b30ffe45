#pragma once
// Counting the drawn pixels of a window's rectangle whose colour passes a test: how the drawing
// tests tell that text or a box came out in a given colour.
#include "framework/widgets/Window.h"
#include "support/PixelReader.h"
#include "support/WidgetDrawing.h"

#include <algorithm>
#include <cstdint>

namespace TestSupport {

// Pixels inside w's rectangle, as the projection puts it on the screen, for which test(colour)
// holds; pixels the reader does not hold are not counted.
template <typename ColourTest>
int CountWindowPixels(const PixelReader& pixels, const ScreenProjection& projection, Zorbel::Windows::IWindow* w,
                      ColourTest test)
{
    const Qel::Vector2<float> a = projection.ToPixel(w->GetPosition(0), w->GetPosition(1));
    const Qel::Vector2<float> b = projection.ToPixel(w->GetPosition(0) + w->GetSize(0), w->GetPosition(1) + w->GetSize(1));
    int count = 0;
    for (int y = int(std::min(a.y, b.y)); y < int(std::max(a.y, b.y)); ++y)
        for (int x = int(std::min(a.x, b.x)); x < int(std::max(a.x, b.x)); ++x) {
            uint32_t c = 0;
            if (pixels.At(float(x), float(y), c) && test(c))
                ++count;
        }
    return count;
}

} // namespace TestSupport
