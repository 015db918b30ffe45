#pragma once
// What the viewport draws of a 2D footage: textured quads over its merged position grid, cut
// into blocks. In grid mode the draw image is cut into 256 x 256 pixel tiles, one block each with
// its own texture and one quad per grid cell whose four corners have positions; in reducer mode
// the mesh is one block holding the reducer's geometry and texture.
//
// Building runs on the processing thread (tiles in parallel on the second worker pool, handed out
// in row order) and only fills CPU-side arrays and a pixel copy per block. Each block is handed
// over as soon as it is built: it joins the queue of finished blocks, from which the main thread
// takes them one at a time (TakeFinished, in the order they finished, while the pass goes on) and
// uploads them (Upload), which frees the CPU copies at once. A frame of the view uploads only as
// many as fit its upload budget (at least one), so a big picture fills in over several frames
// instead of stalling one; whatever must show the whole picture at once (a movie frame, a
// read-back) draws without a budget. Until a tile is uploaded, the picture is drawn flat in its
// place from a small preview texture, so the view never shows the clear colour where relief is
// about to appear.
//
// The pass runs at most a bounded amount of CPU copies ahead of the uploads while frames take
// them: a worker about to build a block waits while the finished blocks that wait hold
// kMaxWaitingBytes or more (a slow software frame would otherwise let hundreds of them, over a
// gigabyte for a big photograph, pile up beside their GL copies). Nobody taking is no reason to
// wait: a mesh never drawn (an export, a test) builds freely, and the wait gives up once no frame
// has taken for much longer than frames have been taking (a hidden or minimised view), or at the
// program's end.
//
// The pass shares the background thread with the project's requests. While an open or a model
// export waits (Project::ArePassesLeavingTilesForLater; the rule is RequestsBesidePasses.h), the
// workers build no further block: the ones left are marked and the build asks for another pass
// of the footage, which runs after the request and builds them (with the picture's pixels, as the
// full rebuild would have). A save is written meanwhile by the pass's batch wait; a movie needs
// every tile and leaves them be.
//
// Locks: the data mutex guards the block list, the finished queue and each block's three flags.
// A block's arrays and bitmap belong to the one worker that builds it while isBuilding is set,
// and to whoever takes it while an upload is pending, so the main thread never waits for a
// build: a block that is being rebuilt keeps drawing its previous buffers. The preview's pixels
// change hands under the data mutex; its texture is the main thread's.
#include <chrono>
#include <condition_variable>
#include <cstdint>

#include "base/Array.h"
#include "base/Counted.h"
#include "base/ThreadPool.h"
#include "framework/app/GlUploads.h"
#include "imaging/Bitmap.h"
#include "imaging/ImageCache.h"
#include "projects/depth/DepthUnprojection.h"
#include "projects/depth/UnProjector.h"
#include "projects/model/Instance.h"
#include "projects/footage2d/MeshLevels.h"
#include "projects/footage2d/_2DFootage.h"

namespace Ostrel::Projects {

class _2DFootage::Mesh final : public Detail::InstanceBindBase<Mesh, _2DFootage> {
public:
    class Block;
    // Counted atomically: the processing thread's job list and the main thread's hand-over hold
    // the same blocks at once.
    using BlockPtr = Qel::IntrusivePtr<Block, Qel::Threading::SafePolicy>;
    using BlockArray = Qel::Array<BlockPtr>;
    using ImagePtr = ImageCache::EntryPtr;

    // Tiles are square and a power of two, so each tile's texture needs no padding.
    static constexpr int32_t kBlockSize = 256;

    // Primitive kinds of a block's data: the reducer's codes (0 none, 1 quads, 2 triangles).
    static constexpr uint32_t kNoPrimitive = 0;
    static constexpr uint32_t kQuads = 1;

    explicit Mesh(_2DFootage* owner);
    // Releases every block; their GL names go to the pending-deletion lists.
    ~Mesh() override;

    // The renderer toolbox's reducer switch; false without a footage, project, toolbox or
    // reducer.
    bool IsReducerEnabled() const;

    // Grid mode (processing thread): a full rebuild when the draw image was fetched again, the
    // reducer's settings changed in this pass, the blocks are the reducer's (a reduction that
    // failed) or stale, else all blocks under the footage's full-rebuild flag, else the blocks
    // that touch the footage's dirty rectangle and those an earlier build left to an operation.
    void Build();
    // Reducer mode (processing thread): one block copied from the reducer's results, which the
    // pass resets afterwards. An allocation failure keeps the previous blocks.
    void BuildFromReducer();
    // The parallel-for body: builds blocks[range.begin .. range.end). image is the footage's
    // picture when a block may lack its pixels (the tiles' pixels are copied from it), else
    // null. While project has an operation waiting, the blocks not built yet are left to the
    // next pass (marked isDeferred); how many.
    uint32_t BuildBlocks(const Qel::Threading::Range<unsigned int>& range, BlockArray& blocks, const _2DFootage& footage,
                         const ImagePtr& image, const Project* project = nullptr);
    // Wakes the workers' waits for uploads to look again: a request that the tiles make room
    // for was asked for.
    void WakeUploadWaits();

    // What a finished block hands over: its built data, moved out of the block, which no longer
    // holds a CPU copy. bitmap has format 0 when the block keeps the texture it has.
    struct FinishedBlock {
        BlockPtr block;
        Qel::Imaging::Bitmap<Qel::Allocator> bitmap;
        Detail::TexturedVertexArray vertices;
        // A full tile's vertices as positions alone (vertices then stays empty).
        Detail::PositionVertexArray positions;
        Detail::IndexArray indices;
        uint32_t primitiveKind = 0; // 0 none, 1 quads, other triangles
        // indices are FullTileIndices(), or empty when there was no memory for their copy
        bool isFullTile = false;
    };
    // The quads of a full tile: every vertex of its (kBlockSize + 1)^2 grid has a position, so
    // vertex (i, j) is number j * (kBlockSize + 1) + i and every cell has its quad. Every full
    // tile has these, so a built full tile keeps none of its own until it is handed over, and
    // all of a mesh's full tiles draw from one GL copy. Empty only when memory ran out.
    static const Detail::IndexArray& FullTileIndices();
    // The full tile's quads at a coarser level (every 2^level-th vertex, MeshLevels.h); level 0
    // is FullTileIndices(). Empty only when memory ran out.
    static const Detail::IndexArray& FullTileLevelIndices(uint32_t level);
    // The texture coordinates of a full tile's vertices, in the same order: they depend only on
    // a vertex's place in its tile, so every full tile draws them from one GL copy too. Empty
    // only when memory ran out.
    static const Detail::TexCoordArray& FullTileTexCoords();
    // Main thread: the GL buffer every full tile of this mesh draws them from, made on first
    // use; 0 when it could not be made.
    uint32_t GetFullTileTexCoordBuffer();
    // Any thread (the main thread's frames): moves the data of the next finished block into out,
    // in the order the blocks finished; false when none waits. A block replaced since it
    // finished is dropped; one being built again is passed over until that build is done, and
    // then hands over once, with the newer data.
    bool TakeFinished(FinishedBlock& out);
    // Main thread with a GL context: the block's texture (first time only), buffers and
    // primitive kind from what TakeFinished handed over, whose CPU copies are then freed.
    void Upload(FinishedBlock& finished);
    // An upload budget in microseconds that never runs out: every finished block goes at once.
    static constexpr uint32_t kUnboundedUpload = UINT32_MAX;
    // Main thread: takes and uploads finished blocks until the budget is spent, but at least one
    // when any waits, so a slow machine still fills in; how many. A bounded budget is a view
    // frame's: the time spent counts against the frame's shared allowance
    // (Detail::GetFrameUploadAllowance), and the freed copies' pages go back once the uploads
    // go quiet (Detail::NoteFrameUploads); an unbounded one gives them back at once.
    uint32_t UploadFinished(uint32_t budgetMicroseconds = kUnboundedUpload);
    // The number of finished blocks that wait to be taken, those being built again included.
    uint32_t GetFinishedCount() const;
    // The bytes of CPU copies that the finished blocks waiting to be taken hold.
    uint64_t GetWaitingBytes() const;
    // How far the pass may run ahead of the uploads: about 130 full tiles (positions and pixels).
    static constexpr uint64_t kMaxWaitingBytes = uint64_t(128) << 20;
    // The bound for this mesh (tests use small ones); 0 lets the pass run freely.
    void SetMaxWaitingBytes(uint64_t bytes);

    // Main thread, inside the render pass: uploads finished blocks within the budget and draws
    // every block with the caller's render state (texturing, depth test and blending are the
    // caller's); a tile not uploaded yet, or the whole picture before there are blocks, is drawn
    // flat from the preview on the base layer's plane. The camera, projection and viewport in
    // use decide how much of each tile is drawn: tiles wholly out of view are left out, and where
    // the picture's vertices stand below a pixel apart on the screen the tiles draw every 2nd,
    // 4th ... vertex (MeshLevels.h), so a frame costs what the screen shows.
    void Draw(uint32_t uploadBudgetMicroseconds = kUnboundedUpload);
    // Main thread: every vertex drawn in every frame, whatever the view (a comparison of the
    // coarser levels with the full mesh); off by default.
    void SetDrawEveryVertex(bool every) { isEveryVertex_ = every; }
    // Main thread: the level the last Draw chose (0 every vertex).
    uint32_t GetDrawnLevel() const { return drawnLevel_; }
    // Empties the block list (the footage dropped its derived data); any thread.
    void ReleaseBlocks();
    // The blocks keep drawing, but the next build replaces every one of them (a pass gave up
    // and the picture may have changed meanwhile).
    void MarkStale();

    // The first tile column, end column, first row and end row over a content rectangle in
    // full-picture pixels (floor and ceiling also for negative positions).
    struct TileSpan {
        int32_t c0 = 0, c1 = 0, r0 = 0, r1 = 0;
        int32_t Columns() const { return c1 - c0; }
        int32_t Rows() const { return r1 - r0; }
    };
    static TileSpan TilesOf(const Qel::Rect& content, int32_t blockSize = kBlockSize);

    // Any thread: a small copy of the picture (at most kPreviewSide on its long side) that the
    // view draws flat wherever a tile is not uploaded yet. Made as soon as a pass has fetched the
    // picture (the footage's image event, which the main thread serves while the pass waits),
    // long before the tiles, and again by a full rebuild of the tiles.
    static constexpr uint32_t kPreviewSide = 1024;
    void MakePreview(const ImageCache::Entry& image);

    // The blocks as they stand (a copy of the list taken under the data mutex).
    BlockArray GetBlocks() const;
    // The pool that builds the tiles; null (the default) is the second worker pool.
    void SetBuildPool(Qel::Threading::ThreadPool* pool);

private:
    // The blocks to rebuild, chosen under the data mutex; image is set on a full rebuild.
    bool ChooseJobs(_2DFootage& footage, BlockArray& jobs, ImagePtr& image);
    void BuildBlock(Block& block, const _2DFootage& footage, const ImageCache::Entry* image);
    // Data mutex held: blocks that left the list hand over nothing more.
    void Retire(const BlockArray& blocks);
    // Data mutex held: the queue without the entries TakeFinished would skip.
    void DropTakenEntries();
    // Data mutex held: every change of a block's isUploadPending goes through here, so the count
    // of blocks waiting in every mesh (which keeps the frame loop awake) and the bytes waiting in
    // this one stay exact; bytes are what a pending block holds now (a block built again while it
    // waits holds the newer data's).
    void SetUploadPending(Block& block, bool pending, uint64_t bytes = 0);
    // A worker, before it builds a block: waits while the waiting blocks fill the bound and frames
    // take from the queue (see the class comment). False when the project's passes leave tiles
    // for later: the block is left for the pass after the request.
    bool WaitForUploads(const Project* project);
    // Data mutex held: whether a frame took recently enough that the workers' wait can count on
    // the next one.
    bool AreFramesTaking(std::chrono::steady_clock::time_point now) const;

    // Main thread, the footage's image event: the preview of the picture just fetched.
    void OnImageFetched(_2DFootage& footage, const void* sender);
    // Main thread: uploads a preview the processing thread made; false when none is there to
    // draw.
    bool UpdatePreview();
    // Main thread: the GL index buffer a full tile draws with, shared by every full tile of this
    // mesh (the quads of a tile whose every vertex is set are the same in each); 0 when it could
    // not be made.
    uint32_t GetFullTileIndexBuffer();
    // Main thread: the same at a coarser level, shared in the same way; 0 when it could not be
    // made.
    uint32_t GetFullTileLevelBuffer(uint32_t level);
    // Main thread, data mutex held: the level at which every tile in view draws this frame.
    uint32_t ChooseLevel(const Detail::ViewScale& view) const;
    // Main thread: the picture flat over the content pixels [x0, x1) x [y0, y1) on the base
    // layer's plane.
    void DrawPreview(const Detail::UnProjector& camera, int64_t x0, int64_t y0, int64_t x1, int64_t y1) const;
    // Main thread: the preview's texture goes (every tile draws itself).
    void ReleasePreview();

    BlockArray blocks_;
    // Finished blocks in the order they finished; entries before finishedHead_ are taken.
    BlockArray finished_;
    uint32_t finishedHead_ = 0;
    // The preview: its pixels from the processing thread until the main thread uploads them
    // (data mutex), and the content rectangle it spans. The texture is the main thread's.
    Qel::Imaging::Bitmap<Qel::Allocator> previewPixels_;
    Qel::Rect previewRect_;
    const ImageCache::Entry* previewSource_ = nullptr; // compared only, never read through
    bool isPreviewPending_ = false;
    uint32_t previewTexture_ = 0;
    Qel::Rect previewTextureRect_;
    // Main thread: subscribed to the footage's image event (on the first draw, on the thread
    // that fires it).
    bool isListening_ = false;
    Qel::Threading::ThreadPool* buildPool_ = nullptr;
    bool isStale_ = false; // data mutex
    // Data mutex: the bytes the waiting blocks hold, the bound, and when frames took from the
    // queue (the last one, the gap before it, and the scenes drawn by then); the workers' wait
    // wakes on every take.
    uint64_t waitingBytes_ = 0;
    uint64_t maxWaitingBytes_ = kMaxWaitingBytes;
    std::chrono::steady_clock::time_point lastTake_;
    std::chrono::steady_clock::duration takeGap_{};
    uint64_t takeScene_ = 0; // the frames that had drawn the scene at the last take
    bool lastTookAny_ = false;
    std::condition_variable_any taken_;
    // Main thread: the full tiles' shared index buffer, made by the first upload that needs it.
    uint32_t fullTileIndexBuffer_ = 0;
    // Main thread: the same at the coarser levels ([0] unused).
    uint32_t fullTileLevelBuffers_[Detail::kMeshLevelCount] = {};
    // Main thread: the full tiles' shared texture coordinates.
    uint32_t fullTileTexCoordBuffer_ = 0;
    bool isEveryVertex_ = false;
    uint32_t drawnLevel_ = 0;
};

// One tile (or the reducer's one block): what was built and waits for upload, and the GL objects
// of the last upload.
class _2DFootage::Mesh::Block final : public Qel::CountedBase<Block, Qel::Allocator, Qel::Threading::SafePolicy> {
public:
    Block() = default;
    // Queues the index, vertex and texture names for deletion.
    ~Block();
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;

    Qel::Rect rect;            // the tile in full-picture pixels; all 0 for the reducer block
    uint32_t indexCount = 0;   // of the uploaded index buffer
    uint32_t vertexCount = 0;  // of the uploaded vertex buffer
    uint32_t texture = 0;
    uint32_t indexBuffer = 0;  // u32 indices; the mesh's when isIndexBufferShared
    uint32_t vertexBuffer = 0; // TexturedVertex records; PositionVertex ones when isTexCoordShared
    uint32_t primitiveKind = 0; // of the uploaded data: 1 quads, anything else triangles
    Qel::Imaging::Bitmap<Qel::Allocator> bitmap; // the tile's pixels until the upload
    Detail::TexturedVertexArray vertices;
    // A built full tile keeps its positions alone here, and vertices stays empty: its texture
    // coordinates are FullTileTexCoords().
    Detail::PositionVertexArray positions;
    Detail::IndexArray indices;
    uint32_t pendingPrimitiveKind = 0; // of the built data: 0 none, 1 quads, other triangles
    // The built data is a full tile: indices stays empty, its quads are FullTileIndices().
    bool isFullTile = false;
    // Guarded by the mesh's data mutex.
    uint64_t pendingBytes = 0; // of the CPU copies, while isUploadPending
    bool isTextureReady = false;
    bool isBuilding = false;
    bool isUploadPending = false;
    // Left unbuilt by a pass that gave way to an operation: the next build takes it.
    bool isDeferred = false;
    // Main thread: something was uploaded, so the block draws itself rather than the preview.
    bool isUploaded = false;
    // Main thread: indexBuffer is the mesh's full-tile buffer, which the block does not delete.
    bool isIndexBufferShared = false;
    // Main thread: vertexBuffer holds positions alone, and the texture coordinates are the mesh's
    // full-tile buffer.
    bool isTexCoordShared = false;
    // Main thread: where the uploaded vertices lie, and a tile's own coarser quads.
    Detail::TileLevels levels;
};

} // namespace Ostrel::Projects
