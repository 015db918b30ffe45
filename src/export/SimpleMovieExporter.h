#pragma once
// The movie export: a simple camera move over the project's export composite, written as an AVI
// movie at 30 frames per second through the compressor the user chooses. The move is computed on
// the project's background thread; every frame is rendered on the main thread (which owns
// OpenGL) into an off-screen target at the movie's size while the background thread waits, then
// turned into a bottom-up 24-bit frame, halved when it was rendered at double size.
//
//   entry           Export (background thread), the render of one frame (main thread)
//   the move        Ease, CameraAt, FrameCount
//   pixels          SwapRedBlue; the fused read-back conversion lives in MovieFrameConversion.h
#include <cstdint>
#include <memory>

#include "base/Counted.h"
#include "base/Memory.h"
#include "export/CompressorChooser.h"
#include "export/MovieFile.h"
#include "imaging/Bitmap.h"
#include "projects/file/CompositeProperty.h"
#include "projects/file/ProjectProperty.h"
#include "projects/model/IComposite.h"
#include "projects/model/Project.h"

namespace Ostrel::Projects {

class Project::SimpleMovieExporter
    : public Qel::CountedBase<SimpleMovieExporter, Qel::Allocator, Qel::Threading::UnsafePolicy> {
public:
    class OffscreenTarget;

    // The camera that renders the movie: the composite's screen and projection.
    struct MovieCamera {
        uint32_t width = 1920;
        uint32_t height = 1080;
        uint32_t measureScreenSize = kMeasureHorizontally; // nonzero: the field of view spans the height
        double fov = 45.0;                                 // degrees
        double distance = 2318.0;                          // round(960 / tan(22.5 degrees))
        double znear = 231.8;
        double zfar = 231800.0;
    };

    // The camera of one frame: position, then rotation in radians.
    struct FrameCamera {
        float position[3] = {0.0f, 0.0f, 0.0f};
        float pitch = 0.0f;
        float yaw = 0.0f;
        float roll = 0.0f;
    };

    // Flags of the off-screen target the frames are rendered into, best first: 8-bit RGBA, 24-bit
    // depth and 8-bit stencil with 4 samples, else 2 samples, else none.
    static constexpr uint32_t kTargetFlags4Samples = 0x2A02;
    static constexpr uint32_t kTargetFlags2Samples = 0x1A02;
    static constexpr uint32_t kTargetFlagsNoSamples = 0x0A02;
    // Frames per second of every movie.
    static constexpr uint32_t kFramesPerSecond = 30;

    explicit SimpleMovieExporter(Project* owner);
    ~SimpleMovieExporter();
    SimpleMovieExporter(const SimpleMovieExporter&) = delete;
    SimpleMovieExporter& operator=(const SimpleMovieExporter&) = delete;

    // Writes the movie of the project's export composite to path (background thread; the main
    // thread must keep draining its queue). Afterwards the bitmaps are freed, the composite let
    // go and the settings back at their defaults. kCancelled when the user declined the
    // compressor (no file created or changed); kFailed for anything that kept the movie from
    // being written, with the previous file at path untouched.
    ::Ostrel::Export::MovieResult Export(Qel::ConstString<char16_t> path);

    // The chooser asked for the compressor; null (the default) asks the desktop. Not owned.
    void SetCompressorChooser(::Ostrel::Export::ICompressorChooser* chooser) { chooser_ = chooser; }

    // From a to b at t in [0, 1]: linear at e = 0, decelerating (ease-out) towards e = 1,
    // accelerating (ease-in) towards e = -1; e beyond +-1 acts as +-1.
    static float Ease(float a, float b, float e, float t);
    // The camera of frame i of n for the move in param, looking at the screen distance away.
    static FrameCamera CameraAt(const SimpleMovieParam& param, double distance, uint32_t i, uint32_t n);
    // Frames of a movie of time seconds, time x 30 + 0.5 truncated; false for a time that is
    // not positive or whose count the movie file cannot hold.
    static bool FrameCount(double time, uint64_t& frames);
    // Swaps the first and third byte of every pixel and relabels the format, so that a later
    // conversion is a plain copy: 20 <-> 0x80000110, 21 <-> 32 (alpha kept), 22 <-> 33 (fourth
    // byte zeroed). False, and the bitmap untouched, for any other format.
    static bool SwapRedBlue(Qel::Imaging::BitmapInfo& bitmap);
    // Makes target at width x height with the best flags the renderer accepts (main thread).
    static bool CreateTarget(OffscreenTarget& target, uint32_t width, uint32_t height);

private:
    ::Ostrel::Export::MovieResult WriteAvi(Qel::ConstString<char16_t> path);
    // Main thread: renders the current frame into the read-back bitmap.
    void RenderFrame();
    // Main thread: deletes the off-screen target's GL objects.
    void ReleaseTarget();
    // Has the main thread render frame i; false when that did not give its pixels.
    bool RenderOnMainThread();
    void ResetCopies();

    Project* owner_;
    Qel::Imaging::Bitmap<Qel::Allocator> readBack_;
    Qel::Imaging::Bitmap<Qel::Allocator> output_;
    SimpleMovieParam param_;
    CompositeProperty compositeProperty_;
    MovieCamera camera_;
    CompositePtr composite_;
    FrameCamera frame_;
    ::Ostrel::Export::ICompressorChooser* chooser_ = nullptr;
    // Made on the first frame of an export and kept to its end (main thread only).
    std::unique_ptr<OffscreenTarget> target_;
    // Written by the render on the main thread while the background thread waits for it: that
    // the render ran at all (a post that could not be made runs nothing), and that it gave pixels.
    bool rendered_ = false;
    bool renderedPixels_ = false;
};

} // namespace Ostrel::Projects
