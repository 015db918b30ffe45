#pragma once
// What the viewport draws of a 2D footage: textured quads over its merged position grid, cut
// into blocks. In grid mode the draw image is cut into 256 x 256 pixel tiles, one block each with
// its own texture and one quad per grid cell whose four corners have positions; in reducer mode
// the mesh is one block holding the reducer's geometry and texture.
//
// Building runs on the processing thread (tiles in parallel on the second worker pool) and only
// fills CPU-side arrays and a pixel copy per block; Draw uploads them on the main thread the first
// time a block is drawn afterwards and then frees them.
//
// Locks: the data mutex guards the block list and each block's three flags. A block's arrays and
// bitmap belong to the one worker that builds it while isBuilding is set, and to Draw while an
// upload is pending, so Draw never waits for a build: a block that is being rebuilt keeps drawing
// its previous buffers.
#include <cstdint>

#include "base/Array.h"
#include "base/Counted.h"
#include "base/ThreadPool.h"
#include "framework/app/GlUploads.h"
#include "imaging/Bitmap.h"
#include "imaging/ImageCache.h"
#include "projects/depth/DepthUnprojection.h"
#include "projects/model/Instance.h"
#include "projects/footage2d/_2DFootage.h"

namespace Ostrel::Projects {

class _2DFootage::Mesh final : public Detail::InstanceBindBase<Mesh, _2DFootage> {
public:
    class Block;
    using BlockPtr = Qel::IntrusivePtr<Block, Qel::Threading::UnsafePolicy>;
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
    // failed) or stale, else all blocks under the footage's full-rebuild flag, else only the
    // blocks that touch the footage's dirty rectangle.
    void Build();
    // Reducer mode (processing thread): one block copied from the reducer's results, which the
    // pass resets afterwards. An allocation failure keeps the previous blocks.
    void BuildFromReducer();
    // The parallel-for body: builds blocks[range.begin .. range.end). image is the footage's
    // picture on a full rebuild (the tiles' pixels are copied from it), else null.
    void BuildBlocks(const Qel::Threading::Range<unsigned int>& range, BlockArray& blocks, const _2DFootage& footage,
                     const ImagePtr& image);

    // Main thread, inside the render pass: uploads what is pending and draws every block with the
    // caller's render state (texturing, depth test and blending are the caller's).
    void Draw();
    // Empties the block list (the footage dropped its derived data).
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

    // The blocks as they stand (a copy of the list taken under the data mutex).
    BlockArray GetBlocks() const;
    // The pool that builds the tiles; null (the default) is the second worker pool.
    void SetBuildPool(Qel::Threading::ThreadPool* pool);

private:
    // The blocks to rebuild, chosen under the data mutex; image is set on a full rebuild.
    bool ChooseJobs(_2DFootage& footage, BlockArray& jobs, ImagePtr& image);
    void BuildBlock(Block& block, const _2DFootage& footage, const ImageCache::Entry* image);

    BlockArray blocks_;
    Qel::Threading::ThreadPool* buildPool_ = nullptr;
    bool isStale_ = false; // data mutex
};

// One tile (or the reducer's one block): what was built and waits for upload, and the GL objects
// of the last upload.
class _2DFootage::Mesh::Block final : public Qel::CountedBase<Block, Qel::Allocator, Qel::Threading::UnsafePolicy> {
public:
    Block() = default;
    // Queues the index, vertex and texture names for deletion.
    ~Block();
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;

    // Main thread: texture (first time only), buffers and primitive kind from the built data,
    // whose CPU copies are then freed.
    void Upload();

    Qel::Rect rect;            // the tile in full-picture pixels; all 0 for the reducer block
    uint32_t indexCount = 0;   // of the uploaded index buffer
    uint32_t vertexCount = 0;  // of the uploaded vertex buffer
    uint32_t texture = 0;
    uint32_t indexBuffer = 0;  // u32 indices
    uint32_t vertexBuffer = 0; // TexturedVertex records
    uint32_t primitiveKind = 0; // of the uploaded data: 1 quads, anything else triangles
    Qel::Imaging::Bitmap<Qel::Allocator> bitmap; // the tile's pixels until the upload
    Detail::TexturedVertexArray vertices;
    Detail::IndexArray indices;
    uint32_t pendingPrimitiveKind = 0; // of the built data: 0 none, 1 quads, other triangles
    // Guarded by the mesh's data mutex.
    bool isTextureReady = false;
    bool isBuilding = false;
    bool isUploadPending = false;
};

} // namespace Ostrel::Projects
