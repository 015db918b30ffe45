#include "framework/app/GlUploads.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/Memory.h"
#include "framework/app/GlEntryPoints.h"
#include "imaging/Bitmap.h"
#include "support/GlTestContext.h"
#include "support/ResidentMemory.h"
#include "support/ThreadTesting.h"

namespace {

using namespace Ostrel::Projects::Detail;

struct GlUploads : TestSupport::GlTestContext {
    // GL's buffer, texture and unpack state as every function here must leave it.
    void ExpectCleanBindings(const std::string& where)
    {
        GLint value = -1;
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &value);
        EXPECT_EQ(value, 0) << where;
        glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &value);
        EXPECT_EQ(value, 0) << where;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &value);
        EXPECT_EQ(value, 0) << where;
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &value);
        EXPECT_EQ(value, 4) << where;
        glGetIntegerv(GL_UNPACK_ROW_LENGTH, &value);
        EXPECT_EQ(value, 0) << where;
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << where;
    }

    // The whole store of a buffer.
    std::vector<uint8_t> ReadBuffer(GLenum target, uint32_t name)
    {
        const Zorbel::BufferObjectTable& t = Zorbel::GetBufferObjectTable();
        t.glBindBufferARB(target, name);
        GLint size = 0;
        t.glGetBufferParameterivARB(target, GL_BUFFER_SIZE_ARB, &size);
        std::vector<uint8_t> bytes(static_cast<size_t>(size));
        t.glGetBufferSubDataARB(target, 0, size, bytes.data());
        t.glBindBufferARB(target, 0);
        return bytes;
    }
};

template <typename T>
Qel::Array<T> Items(uint32_t count, uint8_t seed)
{
    Qel::Array<T> items;
    EXPECT_TRUE(items.Resize(count));
    auto* bytes = reinterpret_cast<uint8_t*>(items.Data());
    for (size_t i = 0; i < count * sizeof(T); ++i)
        bytes[i] = static_cast<uint8_t>(seed + i * 7);
    return items;
}

template <typename T>
std::vector<uint8_t> Bytes(const Qel::Array<T>& items)
{
    const auto* p = reinterpret_cast<const uint8_t*>(items.Data());
    return std::vector<uint8_t>(p, p + items.Count() * sizeof(T));
}

// The one algorithm of the upload family, for one member of it.
template <typename T>
void CheckUploadFamily(GlUploads& test, void (*upload)(uint32_t&, const Qel::Array<T>&), GLenum target,
                       const char* name)
{
    const Zorbel::BufferObjectTable& t = Zorbel::GetBufferObjectTable();
    uint32_t buffer = 0;
    upload(buffer, Qel::Array<T>());
    EXPECT_EQ(buffer, 0u) << name << ": an empty array on a zero name creates nothing";
    test.ExpectCleanBindings(name);

    const Qel::Array<T> first = Items<T>(5, 1);
    upload(buffer, first);
    ASSERT_NE(buffer, 0u) << name;
    EXPECT_EQ(test.ReadBuffer(target, buffer), Bytes(first)) << name;
    test.ExpectCleanBindings(name);

    const uint32_t kept = buffer;
    const Qel::Array<T> same = Items<T>(5, 100);
    upload(buffer, same);
    EXPECT_EQ(buffer, kept) << name << ": the same size keeps the name";
    EXPECT_EQ(test.ReadBuffer(target, buffer), Bytes(same)) << name << ": and overwrites the data";
    test.ExpectCleanBindings(name);

    const Qel::Array<T> longer = Items<T>(9, 50);
    upload(buffer, longer);
    EXPECT_EQ(buffer, kept) << name;
    EXPECT_EQ(test.ReadBuffer(target, buffer), Bytes(longer)) << name << ": another size respecifies the store";
    test.ExpectCleanBindings(name);

    upload(buffer, Qel::Array<T>());
    EXPECT_EQ(buffer, 0u) << name << ": an empty array deletes the buffer";
    EXPECT_FALSE(t.glIsBufferARB(kept)) << name;
    test.ExpectCleanBindings(name);
}

TEST_F(GlUploads, EveryBufferUploadKeepsRespecifiesOrDeletesItsBuffer)
{
    CheckUploadFamily<ColorVertex>(*this, &UploadColorVertexBuffer, GL_ARRAY_BUFFER_ARB, "colour vertices");
    CheckUploadFamily<TexturedVertex>(*this, &UploadVertexBuffer, GL_ARRAY_BUFFER_ARB, "textured vertices");
    CheckUploadFamily<PositionVertex>(*this, &UploadPositionBuffer, GL_ARRAY_BUFFER_ARB, "positions");
    CheckUploadFamily<uint32_t>(*this, &UploadIndexBuffer, GL_ELEMENT_ARRAY_BUFFER_ARB, "indices");
}

TEST_F(GlUploads, RecreateBufferNameAndTheBoundSize)
{
    const Zorbel::BufferObjectTable& t = Zorbel::GetBufferObjectTable();
    uint32_t buffer = 0;
    UploadPositionBuffer(buffer, Items<PositionVertex>(4, 0));
    const uint32_t old = buffer;
    t.glBindBufferARB(GL_ARRAY_BUFFER_ARB, buffer);
    EXPECT_EQ(GetBoundArrayBufferSize(), 48);
    t.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);

    RecreateBufferName(buffer);
    EXPECT_NE(buffer, 0u);
    // GL may hand the deleted name out again, so the new name is checked for a store of its own.
    EXPECT_TRUE(old == buffer || !t.glIsBufferARB(old)) << "the old buffer is deleted";
    t.glBindBufferARB(GL_ARRAY_BUFFER_ARB, buffer);
    EXPECT_EQ(GetBoundArrayBufferSize(), 0) << "a fresh buffer, not the old store";
    t.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    t.glDeleteBuffersARB(1, &buffer);
}

TEST_F(GlUploads, WithoutBufferObjectsNothingIsCreatedAndNoGlErrorRaised)
{
    Zorbel::GetBufferObjectTable() = Zorbel::BufferObjectTable();
    uint32_t buffer = 0;
    UploadVertexBuffer(buffer, Items<TexturedVertex>(3, 0));
    UploadIndexBuffer(buffer, Items<uint32_t>(3, 0));
    EXPECT_EQ(buffer, 0u);
    RecreateBufferName(buffer);
    EXPECT_EQ(buffer, 0u);
    EXPECT_EQ(GetBoundArrayBufferSize(), 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// ---- Textures ----

struct FormatCase {
    uint32_t pixelFormat;
    uint32_t bytesPerPixel;
    GLenum internalFormat;
    GLenum format;
    GLenum type;
    const char* name;
};

const FormatCase kFormats[] = {
    {20, 3, GL_RGB, GL_BGR, GL_UNSIGNED_BYTE, "24-bit B, G, R"},
    {21, 4, GL_RGBA, GL_BGRA, GL_UNSIGNED_BYTE, "32-bit B, G, R, A"},
    {23, 2, GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, "16-bit 5-6-5"},
    {25, 2, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, "16-bit 1-5-5-5"},
    {26, 2, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, "16-bit 4-4-4-4"},
    {32, 4, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, "32-bit R, G, B, A"},
    {35, 4, GL_RGB10_A2, GL_BGRA, GL_UNSIGNED_INT_2_10_10_10_REV, "32-bit 2-10-10-10"},
    {0x80000110u, 3, GL_RGB, GL_RGB, GL_UNSIGNED_BYTE, "24-bit R, G, B"},
};

std::vector<uint8_t> Pattern(size_t size, uint32_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>((i * 37 + seed * 11 + (i >> 3)) & 0xFF);
    return bytes;
}

// Level 0 of the texture, packed, in the given format.
std::vector<uint8_t> ReadTexture(uint32_t name, const FormatCase& f, uint32_t width, uint32_t height)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(width) * height * f.bytesPerPixel + 16, 0xCD);
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, f.format, f.type, bytes.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(bytes[bytes.size() - 1], 0xCD) << "read-back stays in its rows";
    bytes.resize(bytes.size() - 16);
    return bytes;
}

TEST_F(GlUploads, EveryTableFormatUploadsTheSameTexelsWhateverTheWidth)
{
    for (const FormatCase& f : kFormats) {
        uint32_t internalFormat = 0, format = 0, type = 0;
        ASSERT_TRUE(GetGLTextureFormats(internalFormat, format, type, f.pixelFormat)) << f.name;
        EXPECT_EQ(internalFormat, f.internalFormat) << f.name;
        EXPECT_EQ(format, f.format) << f.name;
        EXPECT_EQ(type, f.type) << f.name;
        for (const auto& [width, height] : {std::pair<uint32_t, uint32_t>{3, 2}, {5, 7}, {4, 4}}) {
            const std::string what = std::string(f.name) + " " + std::to_string(width) + " x " + std::to_string(height);
            std::vector<uint8_t> pixels = Pattern(static_cast<size_t>(width) * height * f.bytesPerPixel, width);
            uint32_t texture = 0;
            ASSERT_TRUE(EnsureTextureName(texture));
            EXPECT_TRUE(UploadTexture(texture, width, static_cast<int32_t>(height), f.pixelFormat, pixels.data()))
                << what;
            ExpectCleanBindings(what);
            GLint internalFormatUsed = 0;
            glBindTexture(GL_TEXTURE_2D, texture);
            glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internalFormatUsed);
            glBindTexture(GL_TEXTURE_2D, 0);
            EXPECT_EQ(static_cast<GLenum>(internalFormatUsed), f.internalFormat) << what;
            EXPECT_EQ(ReadTexture(texture, f, width, height), pixels) << what;
            glDeleteTextures(1, &texture);
        }
    }
}

TEST_F(GlUploads, TheCallersUnpackStateNeitherSkewsTheUploadNorIsLost)
{
    // A 3 x 2 picture of 24-bit pixels: packed rows of 9 bytes.
    const std::vector<uint8_t> pixels = Pattern(3 * 2 * 3, 5);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 11);
    uint32_t texture = 0;
    ASSERT_TRUE(EnsureTextureName(texture));
    EXPECT_TRUE(UploadTexture(texture, 3, 2, 20, pixels.data()));
    GLint alignment = 0, rowLength = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength);
    EXPECT_EQ(alignment, 8);
    EXPECT_EQ(rowLength, 11);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    EXPECT_EQ(ReadTexture(texture, kFormats[0], 3, 2), pixels);
    glDeleteTextures(1, &texture);
}

TEST_F(GlUploads, BitmapsUploadAtTheirOwnPitch)
{
    // Pitches GL describes by row length, by alignment, and one it cannot (rows are repacked).
    for (const uint32_t pitch : {15u, 16u, 18u, 20u, 23u}) {
        Qel::Imaging::Bitmap<Qel::Allocator> bitmap;
        ASSERT_TRUE(bitmap.Create(20, Qel::Imaging::Size{5, 7}, pitch)) << pitch;
        std::vector<uint8_t> packed = Pattern(5 * 3 * 7, pitch);
        for (uint32_t y = 0; y < 7; ++y)
            std::memcpy(static_cast<uint8_t*>(bitmap.info.pixels) + y * pitch, &packed[y * 15], 15);
        uint32_t texture = 0;
        EXPECT_TRUE(UploadBitmapTexture(texture, bitmap)) << pitch;
        EXPECT_NE(texture, 0u);
        ExpectCleanBindings("pitch " + std::to_string(pitch));
        EXPECT_EQ(ReadTexture(texture, kFormats[0], 5, 7), packed) << pitch;
        EXPECT_EQ(bitmap.lockCount, 0u) << "the lock is released";
        glDeleteTextures(1, &texture);
    }
}

TEST_F(GlUploads, FormatsOutsideTheTableAreRefusedWithoutAGlCall)
{
    for (const uint32_t code : {22u, 24u, 28u, 33u, 36u, 50u, 81u, 0x80000121u, 0x80000122u, 0x80000137u, 0u}) {
        uint32_t internalFormat = 1, format = 2, type = 3;
        EXPECT_FALSE(GetGLTextureFormats(internalFormat, format, type, code)) << code;
        EXPECT_EQ(internalFormat + format + type, 6u) << code;

        uint32_t texture = 0;
        ASSERT_TRUE(EnsureTextureName(texture));
        // A texture left bound shows that no call (not even the unbinding) was made.
        glBindTexture(GL_TEXTURE_2D, texture);
        const uint8_t pixels[64] = {};
        EXPECT_FALSE(UploadTexture(texture, 2, 2, code, pixels)) << code;
        GLint bound = 0, width = -1;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(static_cast<uint32_t>(bound), texture) << code;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        EXPECT_EQ(width, 0) << code;
        glBindTexture(GL_TEXTURE_2D, 0);

        Qel::Imaging::Bitmap<Qel::Allocator> bitmap;
        if (bitmap.Create(code, Qel::Imaging::Size{2, 2})) {
            uint32_t fresh = 0;
            EXPECT_FALSE(UploadBitmapTexture(fresh, bitmap)) << code;
            EXPECT_NE(fresh, 0u) << "the generated name stays with the holder";
            glDeleteTextures(1, &fresh);
        }
        glDeleteTextures(1, &texture);
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A picture whose lock always fails.
class UnlockableBitmap final : public Qel::Imaging::IBitmap {
public:
    bool Lock(uint32_t) override { return false; }
};

TEST_F(GlUploads, ABitmapThatCannotBeLockedIsNotUploaded)
{
    UnlockableBitmap bitmap;
    bitmap.info.format = 21;
    bitmap.info.width = bitmap.info.height = 1;
    uint32_t texture = 0;
    EXPECT_FALSE(UploadBitmapTexture(texture, bitmap));
    EXPECT_NE(texture, 0u);
    glDeleteTextures(1, &texture);
}

} // namespace

namespace {

// Pieces waiting for upload keep the frame loop awake however long a frame takes (a big picture
// in a software renderer on a busy machine takes seconds), until scenes are drawn that upload
// none of them: they then belong to no view that is drawn.
TEST(WaitingUploads, KeepTheLoopAwakeUntilDrawnScenesLeaveThemWaiting)
{
    using namespace std::chrono_literals;
    ASSERT_FALSE(HasWaitingUploads()) << "another test left pieces waiting";
    AddWaitingUploads(2);
    EXPECT_TRUE(HasWaitingUploads());
    std::this_thread::sleep_for(1200ms); // one slow frame
    EXPECT_TRUE(HasWaitingUploads()) << "the loop would rest with the pieces never uploaded";
    NoteSceneDrawn();
    AddWaitingUploads(-1); // that scene uploaded one
    for (int scene = 1; scene <= 4; ++scene) {
        EXPECT_TRUE(HasWaitingUploads()) << "after " << scene - 1 << " scenes without an upload";
        NoteSceneDrawn();
    }
    EXPECT_FALSE(HasWaitingUploads()) << "four scenes uploaded nothing";
    AddWaitingUploads(1); // a piece finished: awake again
    EXPECT_TRUE(HasWaitingUploads());
    AddWaitingUploads(-2);
    EXPECT_FALSE(HasWaitingUploads());
}

// A frame's pictures share one time for uploads. After a slow frame (a software renderer drawing
// a photograph on a busy machine) it is half of what the frame spent on everything else, within
// a floor and a cap; what the uploads themselves took never counts towards it, else slow uploads
// would make every following frame slower still.
TEST(FrameUploadTime, ThePicturesOfAFrameShareOneAllowanceThatSlowUploadsNeverGrow)
{
    using namespace std::chrono;
    const struct {
        const char* name;
        milliseconds other;
        uint32_t expected;
    } cases[] = {
        {"the first frame", 0ms, kFrameUploadMicroseconds},
        {"a quick frame", 2ms, kFrameUploadMicroseconds},
        {"a slow frame gives half its time", 100ms, 50000},
        {"a very slow frame gives at most the cap", 900ms, kMaxFrameUploadMicroseconds},
        {"a frame of seconds, or a rest", 25000ms, kMaxFrameUploadMicroseconds},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FrameUploadAllowanceAfter(c.other), c.expected) << c.name;

    auto us = [](steady_clock::duration d) { return duration_cast<microseconds>(d).count(); };
    NoteSceneDrawn();
    NoteSceneDrawn(); // a quick frame
    EXPECT_EQ(GetFrameUploadAllowance(), kFrameUploadMicroseconds);
    NoteFrameUploads(3ms, false); // the first picture's uploads
    EXPECT_LE(GetFrameUploadAllowance(), kFrameUploadMicroseconds - 3000);
    NoteFrameUploads(2ms, false); // the second's: the third gets nothing but its one block
    EXPECT_EQ(GetFrameUploadAllowance(), 0u);

    // A slow frame whose uploads took all but 100 ms of it.
    NoteSceneDrawn();
    const steady_clock::time_point start = steady_clock::now();
    std::this_thread::sleep_for(300ms);
    const steady_clock::duration slept = steady_clock::now() - start;
    NoteFrameUploads(slept - 100ms, false);
    NoteSceneDrawn();
    const int64_t late = us(steady_clock::now() - start - slept); // the frame's own end came this much later
    const int64_t allowance = GetFrameUploadAllowance();
    EXPECT_GE(allowance, 50000);
    EXPECT_LE(allowance, 50000 + late / 2 + 1000) << "the uploads' own time made the allowance larger";
}

// The copies that uploads freed give their pages back once the uploads have gone quiet or the
// loop rests; not after every busy frame, where it made the next frame's drawing fault the
// renderer's scratch in again.
TEST(FrameUploadTime, FreedCopiesGoBackOnceUploadsGoQuietOrTheLoopRests)
{
    using namespace std::chrono_literals;
    const uint64_t returns = GetFreedPageReturns();
    NoteFrameUploads(1ms, true);
    NoteSceneDrawn();
    EXPECT_EQ(GetFreedPageReturns(), returns) << "given back while the uploads go on";
    NoteRestingFrame();
    EXPECT_EQ(GetFreedPageReturns(), returns + 1) << "the loop rests";
    NoteRestingFrame();
    NoteSceneDrawn();
    EXPECT_EQ(GetFreedPageReturns(), returns + 1) << "nothing was freed since";

    // A big picture in a software renderer on a busy machine draws for longer than the quiet
    // time after its uploads: the frame's own drawing is no quiet.
    NoteFrameUploads(1ms, true);
    std::this_thread::sleep_for(kQuietBeforeReturningPages);
    NoteSceneDrawn();
    EXPECT_EQ(GetFreedPageReturns(), returns + 1) << "given back at the end of a slow frame that uploaded";

    NoteFrameUploads(1ms, false); // the next frame's uploads freed nothing
    NoteSceneDrawn();
    EXPECT_EQ(GetFreedPageReturns(), returns + 2) << "the uploads went quiet";
}

// A return of freed pages that holds its thread until the test lets it go, noting where it ran.
struct HeldPageReturn {
    std::mutex mutex;
    std::condition_variable changed;
    std::thread::id frameThread;
    bool released = false;
    int returns = 0;
    int onTheFrameThread = 0;
    bool timedOut = false;
};
HeldPageReturn g_heldReturn;

void HoldThePageReturn()
{
    std::unique_lock<std::mutex> lock(g_heldReturn.mutex);
    ++g_heldReturn.returns;
    g_heldReturn.changed.notify_all();
    // On the frame's own thread the frame would wait for it: noted, never held (no deadlock).
    if (std::this_thread::get_id() == g_heldReturn.frameThread) {
        ++g_heldReturn.onTheFrameThread;
        return;
    }
    if (!g_heldReturn.changed.wait_for(lock, TestSupport::kSafetyTimeout, [] { return g_heldReturn.released; }))
        g_heldReturn.timedOut = true;
}

// The rest after a picture has gone asks for its pages to go back and draws on: the return runs
// on another thread, and rests that come while it still runs neither wait for it nor start
// returns of their own beside it; the pages they freed go back once more after it.
TEST(FrameUploadTime, TheRestNeverWaitsForFreedPagesToGoBack)
{
    // Returns asked before (by the tests before) have ended; this one counts from nothing.
    ASSERT_TRUE(Qel::WaitForFreedPageReturns(uint32_t(TestSupport::kSafetyTimeout.count())));
    {
        std::lock_guard<std::mutex> lock(g_heldReturn.mutex);
        g_heldReturn.frameThread = std::this_thread::get_id();
        g_heldReturn.released = false;
        g_heldReturn.returns = g_heldReturn.onTheFrameThread = 0;
        g_heldReturn.timedOut = false;
    }
    Qel::SetFreedPageReturnForTesting(&HoldThePageReturn);
    const uint64_t asked = GetFreedPageReturns();
    Qel::NoteReleasedPages();
    NoteRestingFrame();
    const auto returnsReach = [](int n) {
        std::unique_lock<std::mutex> lock(g_heldReturn.mutex);
        return g_heldReturn.changed.wait_for(lock, TestSupport::kSafetyTimeout,
                                             [n] { return g_heldReturn.returns >= n; });
    };
    EXPECT_TRUE(returnsReach(1)) << "the pages were never given back";
    EXPECT_EQ(GetFreedPageReturns(), asked + 1);
    for (int rest = 0; rest < 2; ++rest) {
        Qel::NoteReleasedPages();
        NoteRestingFrame();
    }
    {
        std::lock_guard<std::mutex> lock(g_heldReturn.mutex);
        EXPECT_EQ(g_heldReturn.onTheFrameThread, 0) << "the frame gave the pages back itself";
        EXPECT_FALSE(g_heldReturn.timedOut) << "a rest waited for the return that ran";
        EXPECT_EQ(g_heldReturn.returns, 1) << "a second return ran beside the first";
        g_heldReturn.released = true;
        g_heldReturn.changed.notify_all();
    }
    EXPECT_TRUE(Qel::WaitForFreedPageReturns(uint32_t(TestSupport::kSafetyTimeout.count())));
    EXPECT_EQ(g_heldReturn.returns, 2) << "the rests' asks fold into one return after the first";
    Qel::SetFreedPageReturnForTesting(nullptr);
}

#if defined(OSTREL_TEST_READS_RESIDENT_MEMORY)
// The CPU copies a view frame's uploads freed were a worker's blocks: the rest after the uploads
// gives their pages back, else they stay resident beside their GL copies.
TEST(FrameUploadTime, TheRestGivesBackThePagesTheUploadsFreed)
{
    TestSupport::WorkerBlocks blocks;
    ASSERT_TRUE(blocks.Ok());
    NoteSceneDrawn();
    blocks.FreeAllButLast();
    NoteFrameUploads(std::chrono::milliseconds(1), true);
    const uint64_t held = TestSupport::ResidentBytes();
    ASSERT_NE(held, 0u);
    NoteRestingFrame();
    ASSERT_TRUE(Qel::WaitForFreedPageReturns(uint32_t(TestSupport::kSafetyTimeout.count())))
        << "the pages went back off the frame";
    const uint64_t after = TestSupport::ResidentBytes();
    EXPECT_LT(after + (48u << 20), held) << "held " << (held >> 20) << " MiB, after " << (after >> 20) << " MiB";
}
#endif

} // namespace
