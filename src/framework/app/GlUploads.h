#pragma once
// How drawable objects hand their CPU-side arrays and pictures to OpenGL: interleaved vertex and
// index arrays into buffer objects, bitmaps into textures, and GL names back for deletion.
//
// Arrays are filled on any thread; the uploads run lazily from draw calls on the main thread,
// which owns the context. A holder owns its names: an upload of an empty array deletes the
// buffer at once, everything else goes through the two pending-deletion lists (buffer names in
// the base services' list, texture names in TextureDeletion.h), which the frame drains on the
// main thread. The model's mesh, grids and overlays use these as well as the frame's skin and
// cursor, so they live beside the GL entry points rather than with the model.
//
// Every function leaves GL_ARRAY_BUFFER, GL_ELEMENT_ARRAY_BUFFER and GL_TEXTURE_2D unbound and
// the unpack state as it found it.
#include <chrono>
#include <cstdint>

#include "base/Array.h"

namespace Qel::Imaging {
class IBitmap;
}

namespace Ostrel::Projects::Detail {

// GL_C4UB_V3F: colour bytes red, green, blue, alpha, then x, y, z.
struct ColorVertex {
    uint8_t r = 0, g = 0, b = 0, a = 0;
    float x = 0, y = 0, z = 0;
};
static_assert(sizeof(ColorVertex) == 16);

// GL_T2F_V3F: texture s, t, then x, y, z.
struct TexturedVertex {
    float s = 0, t = 0, x = 0, y = 0, z = 0;
};
static_assert(sizeof(TexturedVertex) == 20);

// GL_V3F.
struct PositionVertex {
    float x = 0, y = 0, z = 0;
};
static_assert(sizeof(PositionVertex) == 12);

// Texture s, t alone (glTexCoordPointer with 2 floats), beside positions in a buffer of their own.
struct TexCoord {
    float s = 0, t = 0;
};
static_assert(sizeof(TexCoord) == 8);

using ColorVertexArray = Qel::Array<ColorVertex>;
using TexturedVertexArray = Qel::Array<TexturedVertex>;
using PositionVertexArray = Qel::Array<PositionVertex>;
using TexCoordArray = Qel::Array<TexCoord>;
using IndexArray = Qel::Array<uint32_t>;

// ---- Buffers (main thread) ---------------------------------------------------------------
// One rule for all five: a non-empty array goes into the named buffer (overwritten in place
// when its byte size is unchanged, respecified otherwise; created when the name is 0); an empty
// array deletes a named buffer and zeroes the name, and creates nothing for a zero name. Without
// the buffer-object entry points nothing happens.
void UploadColorVertexBuffer(uint32_t& bufferName, const ColorVertexArray& items);
void UploadVertexBuffer(uint32_t& bufferName, const TexturedVertexArray& items);
void UploadPositionBuffer(uint32_t& bufferName, const PositionVertexArray& items);
void UploadTexCoordBuffer(uint32_t& bufferName, const TexCoordArray& items);
void UploadIndexBuffer(uint32_t& bufferName, const IndexArray& items);

// Overwrites the vertices from index `first` on of an existing buffer with items; nothing when
// the buffer is 0, too short for them, or buffer objects are missing.
void UpdateColorVertexBufferRange(uint32_t bufferName, uint32_t first, const ColorVertexArray& items);

// Deletes a named buffer, then generates a fresh name (0 without buffer objects).
void RecreateBufferName(uint32_t& name);
// GL_BUFFER_SIZE of the buffer bound to GL_ARRAY_BUFFER; 0 without buffer objects.
int32_t GetBoundArrayBufferSize();

// Binds a buffer for the life of the scope and unbinds the target on every way out; does nothing
// for a zero name or without buffer objects.
class ScopedBufferBinding {
public:
    ScopedBufferBinding(uint32_t target, uint32_t name);
    ~ScopedBufferBinding();
    ScopedBufferBinding(const ScopedBufferBinding&) = delete;
    ScopedBufferBinding& operator=(const ScopedBufferBinding&) = delete;

    bool IsBound() const { return bound_; }

private:
    uint32_t target_;
    bool bound_ = false;
};

// ---- Handing names back (any thread) -------------------------------------------------------
// Zero the holder's field and queue the name on the buffer or texture list; a zero name is
// queued as well and skipped by the drain.
void QueueBufferDeletion(uint32_t& name);
void QueueTextureDeletion(uint32_t& name);

// ---- Uploads still to come (any thread) ---------------------------------------------------
// How many finished pieces of the model wait for the main thread to upload them, across the
// whole program. The frame loop keeps drawing while any wait (it would otherwise rest with half
// a picture shown once the pass that built them is over) and rests once none do, or once none
// began to wait or was uploaded while a few scenes were drawn (they belong to a view nobody
// draws). The frame loop calls NoteSceneDrawn after each frame that drew the scene afresh; it
// also ends the frame's upload time (below), and so belongs to the main thread alone.
void AddWaitingUploads(int64_t delta);
void NoteSceneDrawn();
bool HasWaitingUploads();
// The frames that drew the scene afresh so far; a piece that no upload touched while this many
// were drawn belongs to a view nobody draws.
uint64_t GetScenesDrawn();
constexpr uint64_t kStaleUploadScenes = 4;

// ---- The frame's time for uploads (main thread) ---------------------------------------------
// Every picture a view frame draws uploads its finished pieces within one allowance that the
// whole frame shares: three pictures filling in at once make a frame no longer than one does,
// and a click waits no longer for the frame it came in. A quick frame's allowance is
// kFrameUploadMicroseconds (a 256 x 256 tile takes about a millisecond in Mesa's software
// renderer, and the frame keeps most of a 60 Hz slot for everything else). After a slow frame (a
// software renderer drawing a big picture on a busy machine) it is half of what that frame spent
// on everything but its uploads, at most kMaxFrameUploadMicroseconds: a photograph still fills in
// at many tiles a frame, while uploads never take more than a third of the time. What the
// uploads spend is measured apart from the rest, so slow uploads never make the next frame's
// allowance larger.
constexpr uint32_t kFrameUploadMicroseconds = 4000;
constexpr uint32_t kMaxFrameUploadMicroseconds = 100000;
// What the rest of this frame may still spend on uploads; 0 when it is spent.
uint32_t GetFrameUploadAllowance();
// What this frame's uploads took so far: the frame times its scene's drawing without them.
std::chrono::steady_clock::duration GetFrameUploadTime();
// This frame's uploads took `spent`; freedCopies: they freed the CPU copies of pieces built on
// other threads. Those copies' pages are given back at the end of a frame that freed none once
// none were freed for kQuietBeforeReturningPages, or when the loop rests (NoteRestingFrame), not
// after every frame: while a pass runs its workers reuse them for the next pieces, and the C
// library gives back the free pages of every heap at once, the renderer's scratch too, which the
// next frame's drawing then faults in again (hundreds of milliseconds a frame on a busy machine).
void NoteFrameUploads(std::chrono::steady_clock::duration spent, bool freedCopies);
constexpr std::chrono::milliseconds kQuietBeforeReturningPages{1000};
// The frame loop calls this on each frame that rests (draws nothing afresh). It also gives back,
// once, the pages that releases freed since the last rest (Qel::NoteReleasedPages). Pages go
// back on a thread of their own (Qel::ReturnFreedPagesInBackground): no frame waits for them.
void NoteRestingFrame();
// How many times freed copies' or released pages were given back so far.
uint64_t GetFreedPageReturns();
// The allowance of the frame after one that spent `other` on everything but its uploads.
uint32_t FrameUploadAllowanceAfter(std::chrono::steady_clock::duration other);

// ---- Drawings that left something out (main thread) ---------------------------------------
// A piece of the model drawn without all it will show (tiles still to be uploaded, drawn from a
// stand-in or not at all; no tiles built yet) counts itself here. The frame compares the count
// before and after drawing the scene: a picture of the view is kept only from a scene drawn
// whole, since a kept picture is shown for as long as the loop rests.
void NoteIncompleteDraw();
uint64_t GetIncompleteDraws();

// ---- Textures (main thread) ------------------------------------------------------------------
// The GL formats of the pixel formats that upload as they are stored: 20, 21, 23, 25, 26, 32, 35
// and 0x80000110. False (outputs untouched) for every other code.
bool GetGLTextureFormats(uint32_t& internalFormat, uint32_t& format, uint32_t& type, uint32_t pixelFormat);
// Level 0 of the named texture from packed rows (no padding between rows); false without a GL
// call for a format outside the table or a negative height.
bool UploadTexture(uint32_t& name, uint32_t width, int32_t height, uint32_t pixelFormat, const void* pixels);
// Generates the name when it is 0, then uploads the bitmap under a read lock, rows at the
// bitmap's own pitch. False when no name could be had, the lock failed or the format is not in
// the table; a generated name stays in the holder.
bool UploadBitmapTexture(uint32_t& name, Qel::Imaging::IBitmap& bitmap);
// Generates a texture name when name is 0; true when it is non-zero afterwards.
bool EnsureTextureName(uint32_t& name);

} // namespace Ostrel::Projects::Detail
