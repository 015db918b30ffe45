#pragma once
// The off-screen target the movie frames are rendered into: a framebuffer object in the main
// context at the movie's size, independent of the window. With multisampling it draws into a
// multisampled colour and depth-stencil renderbuffer pair and is resolved by a blit into a
// single-sample framebuffer, which is what the read-back reads; without, it reads its own.
//
// It uses the framebuffer entry points that GL set-up loaded (Zorbel::GetFramebufferTable());
// without them nothing can be created and no GL call is made. Main thread only. Every GL binding
// and pixel-store setting it changes is put back before it returns.
#include <cstdint>

#include "export/SimpleMovieExporter.h"
#include "imaging/Bitmap.h"

namespace Ostrel::Projects {

class Project::SimpleMovieExporter::OffscreenTarget {
public:
    // Format flags. One colour group is taken, the first in this order with a bit set.
    static constexpr uint32_t kRgb8 = 0x0001;
    static constexpr uint32_t kRgba8 = 0x0002;
    static constexpr uint32_t kRgb16 = 0x0004;
    static constexpr uint32_t kRgba16 = 0x0008;
    // 32-bit channels exist only as floating point in GL; either pair asks for them.
    static constexpr uint32_t kRgb32 = 0x0010;
    static constexpr uint32_t kRgba32 = 0x0020;
    static constexpr uint32_t kRgbFloat32 = 0x0040;
    static constexpr uint32_t kRgbaFloat32 = 0x0080;
    static constexpr uint32_t kDepth16 = 0x0100; // the first depth bit set counts
    static constexpr uint32_t kDepth24 = 0x0200;
    static constexpr uint32_t kDepth32 = 0x0400;
    static constexpr uint32_t kStencil8 = 0x0800;
    static constexpr uint32_t kSamples2 = 0x1000; // takes precedence over kSamples4
    static constexpr uint32_t kSamples4 = 0x2000;

    // A rectangle of the target in GL's window coordinates (origin lower left).
    struct Rect {
        int32_t x = 0;
        int32_t y = 0;
        uint32_t width = 0;
        uint32_t height = 0;
    };

    OffscreenTarget() = default;
    ~OffscreenTarget();
    OffscreenTarget(const OffscreenTarget&) = delete;
    OffscreenTarget& operator=(const OffscreenTarget&) = delete;

    // Builds the target; any previous one is released first. False, with nothing left behind,
    // without framebuffer objects, for a size of 0 or above the renderer's limits, a sample
    // count above what it offers, or a framebuffer that is not complete.
    bool Create(uint32_t width, uint32_t height, uint32_t flags);
    // Deletes the GL objects and clears size and flags.
    void Release();
    // Whether the target exists at this size and its framebuffers are still complete.
    bool IsUsable(uint32_t width, uint32_t height) const;
    // Binds the drawing framebuffer for both drawing and reading, and its colour attachment as
    // draw and read buffer. The caller saves and restores those bindings.
    void BindForDrawing() const;
    // Reads a rectangle into bitmap, (re)created for the target's read-back format at the
    // clipped size (a bitmap already of that format and size keeps its row stride). A rectangle
    // of width or height 0 reaches from (x, y) to the far corner. Rows arrive bottom-up.
    bool ReadBack(Qel::Imaging::IBitmap& bitmap, const Rect& rect) const;

    uint32_t Width() const { return width_; }
    uint32_t Height() const { return height_; }
    uint32_t Flags() const { return flags_; }
    uint32_t Samples() const { return samples_; }

    // The pack settings that make GL write rows of `stride` bytes: the row length in pixels
    // and the first alignment of 8, 4, 2, 1 that fits. False when none does.
    static bool ComputePackLayout(uint32_t bytesPerPixel, uint32_t stride, uint32_t& rowLength,
                                  uint32_t& alignment);
    // Test seams. The most samples offered (-1: what the renderer says), and how many
    // completeness checks still pass before every one fails (-1: checks are real).
    static int& MaxSamplesForTesting();
    static int& CompleteChecksLeftForTesting();

private:
    bool IsComplete(uint32_t framebuffer) const;

    uint32_t width_ = 0;
    uint32_t height_ = 0;
    uint32_t flags_ = 0;
    uint32_t samples_ = 0;
    uint32_t drawFramebuffer_ = 0;
    uint32_t colourBuffer_ = 0;
    uint32_t depthBuffer_ = 0;
    uint32_t resolveFramebuffer_ = 0; // only with samples
    uint32_t resolveBuffer_ = 0;
};

} // namespace Ostrel::Projects
