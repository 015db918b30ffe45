#include "framework/app/GlUploads.h"

#include "base/GlBufferDeletion.h"
#include "base/Memory.h"
#include "framework/app/GlEntryPoints.h"
#include "framework/app/TextureDeletion.h"
#include "imaging/Bitmap.h"
#include "imaging/PixelFormat.h"
#include "platform/Gl.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace Ostrel::Projects::Detail {

namespace {

std::atomic<int64_t> g_waitingUploads{0};
// Scenes drawn so far, and how many had been drawn when pieces last began to wait or were
// uploaded. Every drawn view uploads at least one waiting piece of its own, so pieces that this
// many drawn scenes in a row left waiting belong to no view that is drawn (a composite the user
// left while its pass ran): they no longer keep the loop awake. Counted in scenes, not time: a
// big picture in a software renderer takes longer than a second a frame on a busy machine, and
// the loop then rested with most of its tiles never uploaded.
std::atomic<uint64_t> g_scenesDrawn{0};
std::atomic<uint64_t> g_lastUploadActivity{0};
std::atomic<uint64_t> g_incompleteDraws{0};

// Main thread: the time for uploads of the frame being drawn.
struct FrameUploads {
    using Clock = std::chrono::steady_clock;
    Clock::time_point frameStart; // the end of the frame before; none before the first
    Clock::duration spent{};
    uint32_t allowance = kFrameUploadMicroseconds;
    bool freedCopies = false; // since their pages were last given back
    Clock::time_point lastFreed;
    uint64_t pageReturns = 0;
};
FrameUploads g_frameUploads;

// The freed copies were the workers' blocks: without this their pages stay resident beside the
// GL copies for as long as the program runs. They go back on a thread of their own, so that the
// frame that asks is never held by the return.
void ReturnFreedCopies()
{
    Qel::ReturnFreedPagesInBackground();
    g_frameUploads.freedCopies = false;
    ++g_frameUploads.pageReturns;
}

template <typename T>
void UploadBuffer(GLenum target, uint32_t& name, const Qel::Array<T>& items)
{
    const Zorbel::BufferObjectTable& t = Zorbel::GetBufferObjectTable();
    const uint32_t count = items.Count();
    // An array of this size exists in memory, so its byte size fits a pointer difference.
    const auto size = static_cast<GLsizeiptrARB>(static_cast<uint64_t>(count) * sizeof(T));
    if (name != 0) {
        if (count == 0) {
            if (t.glDeleteBuffersARB)
                t.glDeleteBuffersARB(1, &name);
            name = 0;
            return;
        }
        if (!t.glBindBufferARB)
            return;
        ScopedBufferBinding binding(target, name);
        GLint current = 0;
        t.glGetBufferParameterivARB(target, GL_BUFFER_SIZE_ARB, &current);
        if (static_cast<GLsizeiptrARB>(current) != size)
            t.glBufferDataARB(target, size, items.Data(), GL_DYNAMIC_DRAW_ARB);
        else
            t.glBufferSubDataARB(target, 0, size, items.Data());
        return;
    }
    if (count == 0 || !t.glBindBufferARB)
        return;
    t.glGenBuffersARB(1, &name);
    if (name == 0)
        return;
    ScopedBufferBinding binding(target, name);
    t.glBufferDataARB(target, size, items.Data(), GL_DYNAMIC_DRAW_ARB);
}

// Puts the unpack state back on every way out, and the texture binding to 0.
class UnpackState {
public:
    UnpackState()
    {
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment_);
        glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength_);
    }
    ~UnpackState()
    {
        glBindTexture(GL_TEXTURE_2D, 0);
        glPixelStorei(GL_UNPACK_ALIGNMENT, alignment_);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength_);
    }
    UnpackState(const UnpackState&) = delete;
    UnpackState& operator=(const UnpackState&) = delete;

private:
    GLint alignment_ = 4;
    GLint rowLength_ = 0;
};

// Uploads rows that start `pitch` bytes apart. GL's default unpack alignment of 4 would skew
// (and read past) rows whose packed length is not a multiple of 4, such as 24-bit and 16-bit
// pictures of odd widths, so the layout is always told to GL explicitly.
bool UploadRows(uint32_t& name, uint32_t width, int32_t height, uint32_t pixelFormat, const void* pixels,
                uint64_t pitch)
{
    uint32_t internalFormat = 0, format = 0, type = 0;
    if (height < 0 || !GetGLTextureFormats(internalFormat, format, type, pixelFormat))
        return false;
    const uint32_t pixelBytes = Qel::Imaging::GetBitsPerPixel(pixelFormat) / 8;
    const uint64_t packed = static_cast<uint64_t>(width) * pixelBytes;

    GLint alignment = 1;
    GLint rowLength = 0;
    std::vector<uint8_t> repacked;
    if (pitch != packed && height > 1) {
        if (pitch % pixelBytes == 0 && pitch / pixelBytes <= 0x7FFFFFFF) {
            rowLength = static_cast<GLint>(pitch / pixelBytes);
        } else {
            bool matched = false;
            for (GLint a : {2, 4, 8}) {
                if ((packed + a - 1) / a * a == pitch) {
                    alignment = a;
                    matched = true;
                    break;
                }
            }
            if (!matched) {
                // A pitch GL cannot describe: pack the rows first.
                repacked.resize(static_cast<size_t>(packed) * static_cast<size_t>(height));
                const auto* source = static_cast<const uint8_t*>(pixels);
                for (int32_t y = 0; y < height; ++y)
                    std::copy_n(source + pitch * static_cast<uint64_t>(y), packed, &repacked[packed * y]);
                pixels = repacked.data();
            }
        }
    }

    UnpackState restore;
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), static_cast<GLsizei>(width), height, 0, format,
                 type, pixels);
    return true;
}

} // namespace

ScopedBufferBinding::ScopedBufferBinding(uint32_t target, uint32_t name) : target_(target)
{
    const Zorbel::BufferObjectTable& t = Zorbel::GetBufferObjectTable();
    if (t.glBindBufferARB && name != 0) {
        t.glBindBufferARB(target_, name);
        bound_ = true;
    }
}

ScopedBufferBinding::~ScopedBufferBinding()
{
    // The table may have been emptied meanwhile (teardown); then there is nothing to unbind.
    const Zorbel::BufferObjectTable& t = Zorbel::GetBufferObjectTable();
    if (bound_ && t.glBindBufferARB)
        t.glBindBufferARB(target_, 0);
}

void UploadColorVertexBuffer(uint32_t& bufferName, const ColorVertexArray& items)
{
    UploadBuffer(GL_ARRAY_BUFFER_ARB, bufferName, items);
}

void UpdateColorVertexBufferRange(uint32_t bufferName, uint32_t first, const ColorVertexArray& items)
{
    const Zorbel::BufferObjectTable& t = Zorbel::GetBufferObjectTable();
    if (bufferName == 0 || items.IsEmpty() || !t.glBindBufferARB || !t.glBufferSubDataARB)
        return;
    ScopedBufferBinding binding(GL_ARRAY_BUFFER_ARB, bufferName);
    GLint current = 0;
    t.glGetBufferParameterivARB(GL_ARRAY_BUFFER_ARB, GL_BUFFER_SIZE_ARB, &current);
    const uint64_t offset = uint64_t(first) * sizeof(ColorVertex);
    const uint64_t size = uint64_t(items.Count()) * sizeof(ColorVertex);
    if (current < 0 || offset + size > uint64_t(current))
        return;
    t.glBufferSubDataARB(GL_ARRAY_BUFFER_ARB, static_cast<GLintptrARB>(offset), static_cast<GLsizeiptrARB>(size),
                         items.Data());
}

void UploadVertexBuffer(uint32_t& bufferName, const TexturedVertexArray& items)
{
    UploadBuffer(GL_ARRAY_BUFFER_ARB, bufferName, items);
}

void UploadPositionBuffer(uint32_t& bufferName, const PositionVertexArray& items)
{
    UploadBuffer(GL_ARRAY_BUFFER_ARB, bufferName, items);
}

void UploadTexCoordBuffer(uint32_t& bufferName, const TexCoordArray& items)
{
    UploadBuffer(GL_ARRAY_BUFFER_ARB, bufferName, items);
}

void UploadIndexBuffer(uint32_t& bufferName, const IndexArray& items)
{
    UploadBuffer(GL_ELEMENT_ARRAY_BUFFER_ARB, bufferName, items);
}

void RecreateBufferName(uint32_t& name)
{
    const Zorbel::BufferObjectTable& t = Zorbel::GetBufferObjectTable();
    if (name != 0 && t.glDeleteBuffersARB)
        t.glDeleteBuffersARB(1, &name);
    name = 0;
    if (t.glGenBuffersARB)
        t.glGenBuffersARB(1, &name);
}

int32_t GetBoundArrayBufferSize()
{
    const Zorbel::BufferObjectTable& t = Zorbel::GetBufferObjectTable();
    GLint size = 0;
    if (t.glGetBufferParameterivARB)
        t.glGetBufferParameterivARB(GL_ARRAY_BUFFER_ARB, GL_BUFFER_SIZE_ARB, &size);
    return size;
}

void QueueBufferDeletion(uint32_t& name)
{
    const uint32_t taken = name;
    name = 0;
    Qel::QueueGlBufferDeletion(taken);
}

void QueueTextureDeletion(uint32_t& name)
{
    const uint32_t taken = name;
    name = 0;
    Zorbel::QueueTextureDeletion(taken);
}

bool GetGLTextureFormats(uint32_t& internalFormat, uint32_t& format, uint32_t& type, uint32_t pixelFormat)
{
    struct Entry {
        uint32_t pixelFormat, internalFormat, format, type;
    };
    static constexpr Entry kTable[] = {
        {20, GL_RGB, GL_BGR, GL_UNSIGNED_BYTE},                          // bytes B, G, R
        {21, GL_RGBA, GL_BGRA, GL_UNSIGNED_BYTE},                        // bytes B, G, R, A
        {23, GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5},                   // 5-6-5
        {25, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV},        // 1-5-5-5 with alpha
        {26, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV},          // 4-4-4-4
        {32, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE},                        // bytes R, G, B, A
        {35, GL_RGB10_A2, GL_BGRA, GL_UNSIGNED_INT_2_10_10_10_REV},      // 2-10-10-10
        {0x80000110u, GL_RGB, GL_RGB, GL_UNSIGNED_BYTE},                 // bytes R, G, B
    };
    for (const Entry& e : kTable) {
        if (e.pixelFormat == pixelFormat) {
            internalFormat = e.internalFormat;
            format = e.format;
            type = e.type;
            return true;
        }
    }
    return false;
}

bool UploadTexture(uint32_t& name, uint32_t width, int32_t height, uint32_t pixelFormat, const void* pixels)
{
    const uint64_t packed = static_cast<uint64_t>(width) * (Qel::Imaging::GetBitsPerPixel(pixelFormat) / 8);
    return UploadRows(name, width, height, pixelFormat, pixels, packed);
}

bool UploadBitmapTexture(uint32_t& name, Qel::Imaging::IBitmap& bitmap)
{
    if (!EnsureTextureName(name))
        return false;
    Qel::Imaging::BitmapLock lock(bitmap, Qel::Imaging::kLockRead);
    if (!lock)
        return false;
    const Qel::Imaging::BitmapInfo& info = bitmap.info;
    if (info.height > 0x7FFFFFFFu)
        return false;
    return UploadRows(name, info.width, static_cast<int32_t>(info.height), info.format, info.pixels, info.pitch);
}

bool EnsureTextureName(uint32_t& name)
{
    if (name == 0)
        glGenTextures(1, &name);
    return name != 0;
}

void AddWaitingUploads(int64_t delta)
{
    g_waitingUploads.fetch_add(delta, std::memory_order_relaxed);
    g_lastUploadActivity.store(g_scenesDrawn.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

void NoteSceneDrawn()
{
    g_scenesDrawn.fetch_add(1, std::memory_order_relaxed);
    FrameUploads& f = g_frameUploads;
    using Clock = FrameUploads::Clock;
    Clock::time_point now = Clock::now();
    // A frame that freed copies is never quiet, however long its drawing took after them: a big
    // picture in a software renderer on a busy machine draws for longer than the quiet time.
    const bool quiet = f.lastFreed < f.frameStart && now - f.lastFreed >= kQuietBeforeReturningPages;
    if (f.freedCopies && quiet) {
        ReturnFreedCopies();
        const Clock::time_point returned = Clock::now();
        f.spent += returned - now;
        now = returned;
    }
    // Before the first frame there is nothing to go by: the floor. The first frame after a rest
    // spans the rest, so the frame after it may take up to the most.
    const Clock::duration frame = f.frameStart == Clock::time_point{} ? Clock::duration::zero() : now - f.frameStart;
    f.allowance = FrameUploadAllowanceAfter(frame > f.spent ? frame - f.spent : Clock::duration::zero());
    f.spent = Clock::duration::zero();
    f.frameStart = now;
}

uint32_t FrameUploadAllowanceAfter(std::chrono::steady_clock::duration other)
{
    const int64_t half = std::chrono::duration_cast<std::chrono::microseconds>(other).count() / 2;
    return uint32_t(std::clamp<int64_t>(half, kFrameUploadMicroseconds, kMaxFrameUploadMicroseconds));
}

uint32_t GetFrameUploadAllowance()
{
    const FrameUploads& f = g_frameUploads;
    const int64_t spent = std::chrono::duration_cast<std::chrono::microseconds>(f.spent).count();
    return spent >= int64_t(f.allowance) ? 0 : uint32_t(int64_t(f.allowance) - spent);
}

std::chrono::steady_clock::duration GetFrameUploadTime() { return g_frameUploads.spent; }

void NoteFrameUploads(std::chrono::steady_clock::duration spent, bool freedCopies)
{
    FrameUploads& f = g_frameUploads;
    f.spent += spent;
    if (freedCopies) {
        f.freedCopies = true;
        f.lastFreed = FrameUploads::Clock::now();
    }
}

void NoteRestingFrame()
{
    // A release's blocks wait for the rest as the uploads' copies do, and go back with them: the
    // C library gives back the free pages of every heap at once.
    const bool released = Qel::TakeReleasedPages();
    if (g_frameUploads.freedCopies || released)
        ReturnFreedCopies();
}

uint64_t GetFreedPageReturns() { return g_frameUploads.pageReturns; }

uint64_t GetScenesDrawn() { return g_scenesDrawn.load(std::memory_order_relaxed); }

bool HasWaitingUploads()
{
    return g_waitingUploads.load(std::memory_order_relaxed) > 0 &&
           g_scenesDrawn.load(std::memory_order_relaxed) - g_lastUploadActivity.load(std::memory_order_relaxed) <
               kStaleUploadScenes;
}

void NoteIncompleteDraw() { g_incompleteDraws.fetch_add(1, std::memory_order_relaxed); }

uint64_t GetIncompleteDraws() { return g_incompleteDraws.load(std::memory_order_relaxed); }

} // namespace Ostrel::Projects::Detail
