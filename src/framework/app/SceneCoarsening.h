#pragma once
// Degrade while busy, refine at rest. While the frame loop draws the scene afresh every frame
// (input, pictures filling in), a software renderer on a busy machine can take a second and more
// for a scene of large pictures, and a click waits up to three frames to show. Such frames draw
// the scene's meshes a few levels coarser than their view needs (each level about a quarter of
// the triangles), chosen from what the scene cost in the frames before. A resting frame, and
// every drawing outside the loop's busy frames (movie frames, pictures compared in tests), draws
// at the full detail: the picture a resting view keeps and shows is always the full one.
#include <chrono>
#include <cstdint>

namespace Zorbel {

class SceneCoarsening {
public:
    using Duration = std::chrono::steady_clock::duration;

    // At most this many levels coarser than the view needs: 4^3 = 64 times fewer triangles,
    // enough to bring a second's scene near the target below on the busiest machine measured.
    static constexpr uint32_t kMaxLevels = 3;
    // A scene slower than this makes the next one coarser, by as many levels as bring its cost
    // down to this (a scene ten times too slow goes two levels at once, not one a frame): about
    // three of them still show a quick click within a fifth of a second. One faster than
    // kFastScene makes it a level finer again. The two stand further apart than the 4x of one
    // level, so that a scene just over kSlowScene, drawn a level finer, does not come out over
    // it once more and the level does not go up and down from frame to frame.
    static constexpr std::chrono::milliseconds kSlowScene{60};
    static constexpr std::chrono::milliseconds kFastScene{12};

    // Levels for the next busy frame's scene.
    uint32_t Levels() const { return levels_; }
    // A busy frame drew the scene at Levels() in `cost` (its drawing only: not its uploads, not
    // a frame's waiting).
    void NoteScene(Duration cost);
    // A resting pass drew the whole scene, at its full detail, in `cost`: the next busy passes
    // start from the levels that scene needs (none on a quiet machine).
    void NoteFullScene(Duration cost);
    void Reset() { levels_ = 0; }

    // What the meshes drawn now add to their level: the levels of the scope around the busy
    // frame's drawing of the scene, 0 outside it.
    static uint32_t InEffect();

    // Sets InEffect for its lifetime (main thread).
    class Scope {
    public:
        explicit Scope(uint32_t levels);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        uint32_t before_;
    };

private:
    uint32_t levels_ = 0;
};

} // namespace Zorbel
