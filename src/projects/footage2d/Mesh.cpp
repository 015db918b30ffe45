#include "projects/footage2d/Mesh.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <utility>

#include "base/BaseServices.h"
#include "base/Memory.h"
#include "base/WorkAbandon.h"
#include "framework/app/GlEntryPoints.h"
#include "framework/app/SceneCoarsening.h"
#include "framework/app/SceneDrawOrder.h"
#include "imaging/Blit.h"
#include "imaging/PixelFormat.h"
#include "platform/Gl.h"
#include "projects/footage2d/DrawImage.h"
#include "projects/footage2d/ImageCopies.h"
#include "projects/footage2d/Layer.h"
#include "projects/footage2d/PassFailure.h"
#include "projects/footage2d/Reducer.h"
#include "projects/model/Toolbox.h"

namespace Ostrel::Projects {

using Qel::Threading::ScopedLock;

namespace {

// GL_CLAMP of the compatibility profile: texels outside [0, 1] take the border colour, so a
// tile's last vertex column (s = 1) samples no wrapped-around texels.
constexpr GLint kClamp = 0x2900;

// Floor and ceiling of a / b for b > 0, also for negative a.
int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }

// The tile's vertices: {x, y, w + 1, h + 1}; empty for a tile without width or height.
Detail::VertexRegion TileVertices(const Qel::Rect& tile)
{
    if (tile.w == 0 || tile.h == 0)
        return {};
    return Detail::VertexRegion::FromWide(tile.x, tile.y, int64_t(tile.w) + 1, int64_t(tile.h) + 1);
}

// The smallest power of two that holds n (1 for 0); all ones when none of 2^0 .. 2^31 does.
uint32_t PowerOfTwoAtLeast(uint32_t n)
{
    for (uint32_t shift = 0; shift < 32; ++shift) {
        if ((uint32_t(1) << shift) >= n)
            return uint32_t(1) << shift;
    }
    return UINT32_MAX;
}

// The preview's size for a picture of w x h pixels: the picture's own when it fits, else scaled
// so that the long side is `side`, keeping at least one pixel on the short one.
void PreviewSize(uint32_t w, uint32_t h, uint32_t side, uint32_t& pw, uint32_t& ph)
{
    const uint32_t longSide = std::max(w, h);
    if (longSide <= side) {
        pw = w;
        ph = h;
        return;
    }
    pw = std::max<uint32_t>(1, uint32_t(uint64_t(w) * side / longSide));
    ph = std::max<uint32_t>(1, uint32_t(uint64_t(h) * side / longSide));
}

// The bytes of CPU copies a built block holds until it is taken.
uint64_t CopyBytes(const Detail::TexturedVertexArray& vertices, const Detail::PositionVertexArray& positions,
                   const Detail::IndexArray& indices, const Qel::Imaging::BitmapInfo& bitmap)
{
    return uint64_t(vertices.Capacity()) * sizeof(Detail::TexturedVertex) +
           uint64_t(positions.Capacity()) * sizeof(Detail::PositionVertex) +
           uint64_t(indices.Capacity()) * sizeof(uint32_t) + (bitmap.pixels ? uint64_t(bitmap.pitch) * bitmap.height : 0);
}

// The workers' wait gives up once no frame has taken for this many of the last gaps between
// takes, and never sooner than kMinTakePatience: a frame that comes a few times later than the
// one before is still a frame, one that does not come for a long while belongs to a view nobody
// draws.
constexpr int64_t kTakeGapsOfPatience = 4;
constexpr std::chrono::seconds kMinTakePatience{2};
constexpr std::chrono::seconds kMaxTakePatience{60};
// How often a waiting worker looks at the clock and the program's end without being woken.
constexpr std::chrono::milliseconds kWaitSlice{50};

} // namespace

// ---- Mesh ------------------------------------------------------------------------------------

_2DFootage::Mesh::Mesh(_2DFootage* owner) : InstanceBindBase(owner) {}

const Detail::IndexArray& _2DFootage::Mesh::FullTileIndices()
{
    static const Detail::IndexArray indices = [] {
        constexpr uint32_t side = uint32_t(kBlockSize) + 1;
        Detail::IndexArray made;
        if (!made.Reserve((side - 1) * (side - 1) * 4))
            return made;
        // As BuildBlock makes them: bottom left, bottom right, top right, top left.
        for (uint32_t j = 0; j + 1 < side; ++j) {
            for (uint32_t i = 0; i + 1 < side; ++i) {
                const uint32_t a = j * side + i, d = a + side;
                const uint32_t quad[4] = {d, d + 1, a + 1, a};
                for (uint32_t index : quad)
                    made.PushBack(index);
            }
        }
        return made;
    }();
    return indices;
}

const Detail::IndexArray& _2DFootage::Mesh::FullTileLevelIndices(uint32_t level)
{
    static const Detail::IndexArray empty;
    static const auto levels = [] {
        std::array<Detail::IndexArray, Detail::kMeshLevelCount> made;
        for (uint32_t l = 1; l < Detail::kMeshLevelCount; ++l) {
            if (!Detail::MakeFullTileLevel(uint32_t(kBlockSize), l, made[l]))
                made[l].Clear();
        }
        return made;
    }();
    if (level == 0)
        return FullTileIndices();
    return level < Detail::kMeshLevelCount ? levels[level] : empty;
}

const Detail::TexCoordArray& _2DFootage::Mesh::FullTileTexCoords()
{
    static const Detail::TexCoordArray coordinates = [] {
        constexpr uint32_t side = uint32_t(kBlockSize) + 1;
        Detail::TexCoordArray made;
        if (!made.Reserve(side * side))
            return made;
        // As BuildBlock computes them for a tile whose every vertex is set.
        const float step = 1.0f / float(kBlockSize);
        for (uint32_t j = 0; j < side; ++j) {
            for (uint32_t i = 0; i < side; ++i)
                made.PushBack(Detail::TexCoord{float(i) * step, float(j) * step});
        }
        return made;
    }();
    return coordinates;
}

_2DFootage::Mesh::~Mesh()
{
    // A footage outlives its own mesh (it holds it until it goes); a mesh made beside it does not.
    if (isListening_) {
        if (const Qel::IntrusivePtr<_2DFootage> footage = GetOwner())
            footage->imageEvent.DisconnectObject(this);
    }
    ReleaseBlocks();
    Detail::QueueTextureDeletion(previewTexture_);
    Detail::QueueBufferDeletion(fullTileIndexBuffer_);
    Detail::QueueBufferDeletion(fullTileTexCoordBuffer_);
    for (uint32_t& buffer : fullTileLevelBuffers_) {
        if (buffer != 0)
            Detail::QueueBufferDeletion(buffer);
    }
}

bool _2DFootage::Mesh::IsReducerEnabled() const
{
    const Qel::IntrusivePtr<_2DFootage> footage = GetOwner();
    const Qel::IntrusivePtr<Reducer> reducer = footage ? footage->GetReducer() : nullptr;
    return reducer && reducer->IsEnabled();
}

_2DFootage::Mesh::TileSpan _2DFootage::Mesh::TilesOf(const Qel::Rect& content, int32_t blockSize)
{
    TileSpan span;
    if (content.w == 0 || content.h == 0 || blockSize <= 0)
        return span;
    span.c0 = int32_t(FloorDiv(content.x, blockSize));
    span.c1 = int32_t(CeilDiv(int64_t(content.x) + content.w, blockSize));
    span.r0 = int32_t(FloorDiv(content.y, blockSize));
    span.r1 = int32_t(CeilDiv(int64_t(content.y) + content.h, blockSize));
    return span;
}

_2DFootage::Mesh::BlockArray _2DFootage::Mesh::GetBlocks() const
{
    ScopedLock lock(GetMutex());
    BlockArray copy;
    if (!copy.Assign(blocks_))
        copy.Clear();
    return copy;
}

void _2DFootage::Mesh::SetBuildPool(Qel::Threading::ThreadPool* pool)
{
    ScopedLock lock(GetMutex());
    buildPool_ = pool;
}

void _2DFootage::Mesh::MarkStale()
{
    ScopedLock lock(GetMutex());
    isStale_ = true;
}

void _2DFootage::Mesh::SetMaxWaitingBytes(uint64_t bytes)
{
    ScopedLock lock(GetMutex());
    maxWaitingBytes_ = bytes;
    taken_.notify_all();
}

uint64_t _2DFootage::Mesh::GetWaitingBytes() const
{
    ScopedLock lock(GetMutex());
    return waitingBytes_;
}

void _2DFootage::Mesh::Retire(const BlockArray& blocks)
{
    // None of them is being built: the list changes only between builds.
    for (const BlockPtr& block : blocks) {
        SetUploadPending(*block, false);
        block->vertices.Clear();
        block->positions.Clear();
        block->indices.Clear();
        block->bitmap.Destroy();
    }
}

void _2DFootage::Mesh::SetUploadPending(Block& block, bool pending, uint64_t bytes)
{
    waitingBytes_ -= block.pendingBytes;
    block.pendingBytes = pending ? bytes : 0;
    waitingBytes_ += block.pendingBytes;
    if (!pending)
        taken_.notify_all();
    if (block.isUploadPending == pending)
        return;
    block.isUploadPending = pending;
    Detail::AddWaitingUploads(pending ? 1 : -1);
}

bool _2DFootage::Mesh::AreFramesTaking(std::chrono::steady_clock::time_point now) const
{
    if (lastTake_ == std::chrono::steady_clock::time_point{})
        return false; // never drawn: nothing would ever take
    // Frames go on without this mesh (its footage hidden, removed or no longer in the composite
    // shown): nothing will take from it until it is drawn again.
    if (Detail::GetScenesDrawn() - takeScene_ >= Detail::kStaleUploadScenes)
        return false;
    const auto patience = std::clamp<std::chrono::steady_clock::duration>(takeGap_ * kTakeGapsOfPatience,
                                                                          kMinTakePatience, kMaxTakePatience);
    return now - lastTake_ < patience;
}

void _2DFootage::Mesh::WakeUploadWaits()
{
    ScopedLock lock(GetMutex());
    taken_.notify_all();
}

bool _2DFootage::Mesh::WaitForUploads(const Project* project)
{
    using Clock = std::chrono::steady_clock;
    // The request wakes the wait (WakeUploadWaits); the program's end is seen at the next slice.
    const auto operationWaits = [project] { return project != nullptr && project->ArePassesLeavingTilesForLater(); };
    std::unique_lock<Qel::Threading::Mutex> lock(GetMutex());
    while (maxWaitingBytes_ != 0 && waitingBytes_ >= maxWaitingBytes_ && AreFramesTaking(Clock::now()) &&
           !Qel::IsWorkAbandoned() && !operationWaits())
        taken_.wait_for(lock, kWaitSlice);
    return !operationWaits();
}

void _2DFootage::Mesh::DropTakenEntries()
{
    BlockArray waiting;
    for (uint32_t i = finishedHead_; i < finished_.Count(); ++i) {
        if (finished_[i] && finished_[i]->isUploadPending && waiting.PushBack(finished_[i]) == nullptr)
            return; // no memory for the shorter queue: the longer one stays
    }
    std::swap(finished_, waiting);
    finishedHead_ = 0;
}

void _2DFootage::Mesh::ReleaseBlocks()
{
    BlockArray released, queued;
    {
        ScopedLock lock(GetMutex());
        std::swap(released, blocks_);
        std::swap(queued, finished_);
        finishedHead_ = 0;
        Retire(released);
        // The picture may be gone: the next frame drops the preview's texture too.
        previewPixels_.Destroy();
        isPreviewPending_ = true;
    }
    // The blocks go here, outside the lock: their destructors only queue GL names.
}

bool _2DFootage::Mesh::ChooseJobs(_2DFootage& footage, BlockArray& jobs, ImagePtr& image)
{
    const Qel::IntrusivePtr<DrawImage> drawImage = footage.GetDrawImage();
    const Qel::IntrusivePtr<Reducer> reducer = footage.GetReducer();
    if (!drawImage || !reducer)
        return false;
    bool reducerChanged = false;
    {
        ScopedLock lock(reducer->GetMutex());
        reducerChanged = (reducer->changedFlags & 1u) != 0;
    }
    bool replaceAll = false;
    {
        ScopedLock lock(GetMutex());
        DropTakenEntries(); // a mesh that nobody takes from (no view) keeps a short queue
        replaceAll = isStale_;
        isStale_ = false;
        // The reducer's one block has no tile rectangle.
        for (const BlockPtr& block : blocks_)
            replaceAll = replaceAll || block->rect.w == 0;
    }

    if ((drawImage->GetChangeFlags() & DrawImage::kChanged) != 0 || reducerChanged || replaceAll) {
        // Every tile is new: a changed picture (or a switch between reducer and grid mode)
        // leaves nothing of the old blocks worth keeping.
        image = drawImage->GetImage();
        const TileSpan span = image ? TilesOf(Detail::ImageCopies::ContentRectOf(*image)) : TileSpan{};
        const uint64_t count = uint64_t(uint32_t(span.Columns())) * uint32_t(span.Rows());
        BlockArray fresh;
        bool built = count != 0 && count <= UINT32_MAX && fresh.Reserve(uint32_t(count)) != nullptr;
        for (int32_t r = 0; built && r < span.Rows(); ++r) {
            for (int32_t c = 0; built && c < span.Columns(); ++c) {
                BlockPtr block = Qel::MakeCounted<Block>();
                if (!block) {
                    built = false;
                    break;
                }
                block->rect = Qel::Rect{(span.c0 + c) * kBlockSize, (span.r0 + r) * kBlockSize, uint32_t(kBlockSize),
                                        uint32_t(kBlockSize)};
                fresh.PushBack(std::move(block));
            }
        }
        if (!built || !jobs.Assign(fresh)) {
            jobs.Clear();
            fresh.Clear();
            image = nullptr;
        }
        // Every tile is about to be missing: the view draws the picture flat in their place.
        if (image && !jobs.IsEmpty())
            MakePreview(*image);
        ScopedLock lock(GetMutex());
        std::swap(blocks_, fresh);
        Retire(fresh);
        return !jobs.IsEmpty();
    }

    // The footage's own state is read before the mesh's lock: no two data mutexes at once.
    const bool wholePass = (footage.GetRebuildFlags() & 1u) != 0;
    const Detail::VertexRegion dirty = wholePass ? Detail::VertexRegion{} : footage.GetDirtyRect();
    bool anyDeferred = false;
    {
        ScopedLock lock(GetMutex());
        if (wholePass && !jobs.Assign(blocks_))
            jobs.Clear();
        for (const BlockPtr& block : blocks_) {
            anyDeferred = anyDeferred || block->isDeferred;
            if (!wholePass &&
                (block->isDeferred || !Detail::VertexRegion::Intersect(TileVertices(block->rect), dirty).IsEmpty()))
                jobs.PushBack(block);
        }
    }
    // A block left by a full rebuild has no pixels yet: they come from the picture, as they would
    // have then.
    if (anyDeferred && !jobs.IsEmpty())
        image = drawImage->GetImage();
    return !jobs.IsEmpty();
}

void _2DFootage::Mesh::Build()
{
    const Qel::IntrusivePtr<_2DFootage> footage = GetOwner();
    if (!footage)
        return;
    BlockArray jobs;
    ImagePtr image;
    if (!ChooseJobs(*footage, jobs, image))
        return;
    const Qel::IntrusivePtr<Project> project = footage->GetOwner();

    Qel::Threading::ThreadPool* pool;
    {
        ScopedLock lock(GetMutex());
        pool = buildPool_ ? buildPool_ : Qel::GetSecondWorkerPool();
    }
    // The workers take the blocks one by one in list (row) order rather than a band each, so the
    // picture fills in from the top down where the user can follow it.
    const Qel::Threading::Range<unsigned int> all{0u, jobs.Count()};
    std::atomic<unsigned int> next{0};
    std::atomic<uint32_t> left{0};
    auto job = [&](const Qel::Threading::Range<unsigned int>&) {
        for (unsigned int i = next.fetch_add(1, std::memory_order_relaxed); i < all.end;
             i = next.fetch_add(1, std::memory_order_relaxed))
            left.fetch_add(BuildBlocks({i, i + 1}, jobs, *footage, image, project.Get()), std::memory_order_relaxed);
    };
    if (!pool || !pool->RunParallelFor(all, job))
        job(all);
    // The job list held the blocks; a block replaced meanwhile goes with it.
    // Queued now, the pass that builds the blocks left behind runs after the operation.
    if (left.load(std::memory_order_relaxed) != 0)
        footage->RequestProcess();
}

uint32_t _2DFootage::Mesh::BuildBlocks(const Qel::Threading::Range<unsigned int>& range, BlockArray& blocks,
                                       const _2DFootage& footage, const ImagePtr& image, const Project* project)
{
    uint32_t left = 0;
    for (unsigned int i = range.begin; i < range.end && i < blocks.Count(); ++i) {
        if (!blocks[i])
            continue;
        if (!WaitForUploads(project)) {
            ScopedLock lock(GetMutex());
            blocks[i]->isDeferred = true;
            ++left;
            continue;
        }
        BuildBlock(*blocks[i], footage, image.Get());
    }
    return left;
}

void _2DFootage::Mesh::BuildBlock(Block& block, const _2DFootage& footage, const ImageCache::Entry* image)
{
    bool textureReady;
    {
        ScopedLock lock(GetMutex());
        block.isBuilding = true;
        block.isDeferred = false;
        textureReady = block.isTextureReady;
    }
    block.vertices.RemoveAll();
    block.positions.Clear();
    block.indices.RemoveAll();
    block.isFullTile = false;

    // The tile's pixels, once per block: only a full rebuild passes the picture.
    if (!textureReady && block.bitmap.info.format == 0 && image) {
        const Qel::Imaging::BitmapInfo& source = image->bitmap.info;
        if (block.bitmap.Create(source.format, Qel::Imaging::Size{block.rect.w, block.rect.h})) {
            const int64_t x0 = std::max<int64_t>(image->contentX, block.rect.x);
            const int64_t y0 = std::max<int64_t>(image->contentY, block.rect.y);
            const int64_t x1 = std::min<int64_t>(int64_t(image->contentX) + source.width, int64_t(block.rect.x) + block.rect.w);
            const int64_t y1 = std::min<int64_t>(int64_t(image->contentY) + source.height, int64_t(block.rect.y) + block.rect.h);
            const bool covered = x1 - x0 == int64_t(block.rect.w) && y1 - y0 == int64_t(block.rect.h);
            if (!covered || !Qel::Imaging::IsBlitFormat(Qel::Imaging::PixelFormat(source.format)))
                block.bitmap.Clear();
            if (x1 > x0 && y1 > y0) {
                Qel::Imaging::Blit(block.bitmap.info,
                                   Qel::Imaging::Position{uint32_t(x0 - block.rect.x), uint32_t(y0 - block.rect.y)},
                                   Qel::Imaging::Size{uint32_t(x1 - x0), uint32_t(y1 - y0)}, source,
                                   Qel::Imaging::Position{uint32_t(x0 - image->contentX), uint32_t(y0 - image->contentY)});
            }
        }
    }

    const float su = block.rect.w ? 1.0f / float(block.rect.w) : 0.0f;
    const float sv = block.rect.h ? 1.0f / float(block.rect.h) : 0.0f;
    const Detail::PositionValueMap& grid = footage.mergedGrid;
    const Detail::VertexRegion area = Detail::VertexRegion::Intersect(TileVertices(block.rect), grid.region);
    if (!area.IsEmpty() && grid.IsValid()) {
        const uint32_t sw = uint32_t(area.w);
        uint32_t sh = uint32_t(area.h);
        const uint64_t quadIndices = uint64_t(sw - 1) * (sh - 1) * 4;
        Qel::Array<uint32_t> rowStart; // index of the first vertex of each row, then the total
        // A tile whose every vertex has a position has the full tile's quads: it builds none.
        const bool wholeTile = sw == uint32_t(kBlockSize) + 1 && sh == uint32_t(kBlockSize) + 1 &&
                               !FullTileIndices().IsEmpty();
        if (uint64_t(sw) * sh <= UINT32_MAX && quadIndices <= UINT32_MAX && rowStart.Resize(sh + 1, 0u) &&
            block.vertices.Reserve(sw * sh)) {
            // Vertices in row order; an unset position gives none, so a vertex's index is the
            // number of set positions before it.
            for (uint32_t j = 0; j < sh; ++j) {
                rowStart[j] = block.vertices.Count();
                const int32_t py = area.y + int32_t(j);
                const Qel::Vector3<double>* row = grid.Row(py - grid.region.y) + (area.x - grid.region.x);
                const float t = float(py - block.rect.y) * sv;
                for (uint32_t i = 0; i < sw; ++i) {
                    const Qel::Vector3<double>& p = row[i];
                    if (!p.IsSet())
                        continue;
                    const float s = float(area.x + int32_t(i) - block.rect.x) * su;
                    block.vertices.PushBack(Detail::TexturedVertex{s, t, float(p.x), float(p.y), float(p.z)});
                }
            }
            rowStart[sh] = block.vertices.Count();
            block.isFullTile = wholeTile && block.vertices.Count() == sw * sh;
            if (!block.isFullTile && !block.indices.Reserve(uint32_t(quadIndices))) {
                block.vertices.Clear();
                sh = 0; // no quads: the block draws nothing, as when its vertices found no memory
            }
            // A quad per cell whose four corners are set: bottom left, bottom right, top right,
            // top left (rows grow downwards in the picture).
            for (uint32_t j = 0; !block.isFullTile && j + 1 < sh; ++j) {
                const Qel::Vector3<double>* top = grid.Row(area.y + int32_t(j) - grid.region.y) + (area.x - grid.region.x);
                const Qel::Vector3<double>* bottom = top + grid.region.w;
                uint32_t a = rowStart[j];
                uint32_t d = rowStart[j + 1];
                for (uint32_t i = 0; i + 1 < sw; ++i) {
                    const bool bl = bottom[i].IsSet();
                    if (top[i].IsSet()) {
                        if (top[i + 1].IsSet() && bottom[i + 1].IsSet() && bl) {
                            const uint32_t quad[4] = {d, d + 1, a + 1, a};
                            for (uint32_t index : quad)
                                block.indices.PushBack(index);
                        }
                        ++a;
                    }
                    if (bl)
                        ++d;
                }
            }
        } else {
            block.vertices.Clear();
            block.indices.Clear();
        }
    }

    // A full tile's texture coordinates are every full tile's: it keeps its positions alone (two
    // fifths less to hand over, and to keep in a software GL, which holds buffers in the process).
    // Without the memory for the copy it keeps its vertices as any other tile.
    if (block.isFullTile && !FullTileTexCoords().IsEmpty() && block.positions.Reserve(block.vertices.Count())) {
        for (const Detail::TexturedVertex& v : block.vertices)
            block.positions.PushBack(Detail::PositionVertex{v.x, v.y, v.z});
        block.vertices.Clear();
    }

    block.pendingPrimitiveKind = kQuads;
    const uint64_t bytes = CopyBytes(block.vertices, block.positions, block.indices, block.bitmap.info);
    ScopedLock lock(GetMutex());
    block.isBuilding = false;
    // Handed over at once: the main thread may upload it and free its copies while the other
    // blocks are still being built. A block rebuilt before its last build was taken still has
    // its place in the queue, which now hands over the newer data: one hand-over per build.
    // Marked waiting only once it is queued: a block that could not be queued draws what it drew.
    if (block.isUploadPending || finished_.PushBack(BlockPtr(&block)) != nullptr)
        SetUploadPending(block, true, bytes);
}

void _2DFootage::Mesh::BuildFromReducer()
{
    const Qel::IntrusivePtr<_2DFootage> footage = GetOwner();
    const Qel::IntrusivePtr<Reducer> reducer = footage ? footage->GetReducer() : nullptr;
    if (!reducer)
        return;
    BlockPtr block = Qel::MakeCounted<Block>();
    if (!block)
        return;

    if (reducer->primitiveKind != kNoPrimitive) {
        const Qel::Imaging::BitmapInfo& source = reducer->texture.info;
        const uint32_t tw = PowerOfTwoAtLeast(source.width);
        const uint32_t th = PowerOfTwoAtLeast(source.height);
        if (!block->bitmap.Create(source.format, Qel::Imaging::Size{tw, th})) {
            Detail::NotePassFailure("the reduced block's texture", Detail::VertexRegion{0, 0, int32_t(tw), int32_t(th)},
                                    source.format == 36 ? 8 : 4);
            return;
        }
        // In bands with checkpoints: a reduced photograph's texture is hundreds of megabytes, its
        // power-of-two block up to a gigabyte.
        Qel::Imaging::BitmapInfo& target = block->bitmap.info;
        const bool cleared = Qel::InRowBandsWithCheckpoints(th, target.pitch, [&](uint32_t y, uint32_t rows) {
            std::memset(static_cast<uint8_t*>(target.pixels) + size_t(y) * target.pitch, 0, size_t(rows) * target.pitch);
        });
        if (!cleared || !Qel::Imaging::BlitAbandonable(target, Qel::Imaging::Position{0, 0},
                                                       Qel::Imaging::Size{source.width, source.height}, source,
                                                       Qel::Imaging::Position{0, 0}))
            return;
        if (!block->vertices.Reserve(reducer->vertices.Count()) || !block->indices.Assign(reducer->indices))
            return;
        for (const ModelVertex& v : reducer->vertices) {
            block->vertices.PushBack(Detail::TexturedVertex{float(v.u) / float(tw), float(v.v) / float(th), float(v.x),
                                                            float(v.y), float(v.z)});
        }
        block->pendingPrimitiveKind = reducer->primitiveKind;
    }
    BlockArray replaced;
    {
        ScopedLock lock(GetMutex());
        isStale_ = false;
        std::swap(replaced, blocks_);
        Retire(replaced);
        if (finished_.PushBack(block) != nullptr)
            SetUploadPending(*block, true, CopyBytes(block->vertices, block->positions, block->indices, block->bitmap.info));
        blocks_.PushBack(std::move(block));
    }
}

bool _2DFootage::Mesh::TakeFinished(FinishedBlock& out)
{
    ScopedLock lock(GetMutex());
    for (uint32_t i = finishedHead_; i < finished_.Count(); ++i) {
        BlockPtr& entry = finished_[i];
        // Taken already or no longer in the list: dropped. Being built again: it keeps its place
        // (the build hands over through it) and keeps drawing what it drew.
        if (entry && entry->isUploadPending && entry->isBuilding)
            continue;
        BlockPtr block = std::move(entry);
        // Entries taken past a waiting one are left empty; the head moves over them with it.
        if (i == finishedHead_) {
            while (finishedHead_ < finished_.Count() && !finished_[finishedHead_])
                ++finishedHead_;
        }
        if (!block || !block->isUploadPending)
            continue;
        // Both bitmaps draw on the same stateless allocator, so their pixel blocks change hands
        // with their descriptions.
        out.bitmap.Destroy();
        std::swap(out.bitmap.info, block->bitmap.info);
        std::swap(out.vertices, block->vertices);
        block->vertices.Clear();
        std::swap(out.positions, block->positions);
        block->positions.Clear();
        std::swap(out.indices, block->indices);
        block->indices.Clear();
        // A full tile's quads are handed over as every other block's: its own copy, made here
        // from the shared ones just before its upload. Without the memory for it the copy stays
        // empty: the tile still draws from the mesh's shared buffer, which needs none.
        out.isFullTile = block->isFullTile;
        if (out.isFullTile && !out.indices.Assign(FullTileIndices()))
            out.indices.Clear();
        block->isFullTile = false;
        out.primitiveKind = block->pendingPrimitiveKind;
        SetUploadPending(*block, false);
        out.block = std::move(block);
        return true;
    }
    if (finishedHead_ == finished_.Count()) {
        finished_.Clear();
        finishedHead_ = 0;
    }
    return false;
}

uint32_t _2DFootage::Mesh::GetFinishedCount() const
{
    ScopedLock lock(GetMutex());
    // Entries taken past a waiting one, or of blocks replaced since, hand over nothing more.
    uint32_t count = 0;
    for (uint32_t i = finishedHead_; i < finished_.Count(); ++i)
        count += finished_[i] && finished_[i]->isUploadPending ? 1u : 0u;
    return count;
}

uint32_t _2DFootage::Mesh::UploadFinished(uint32_t budgetMicroseconds)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    {
        // A frame that finds nothing to take still tells the workers that frames come; the gap
        // since a frame that took counts towards their patience (one after a rest would not).
        ScopedLock lock(GetMutex());
        if (lastTake_ != Clock::time_point{} && lastTookAny_)
            takeGap_ = start - lastTake_;
        lastTake_ = start;
        takeScene_ = Detail::GetScenesDrawn();
        lastTookAny_ = false;
    }
    uint32_t count = 0;
    FinishedBlock finished;
    while (TakeFinished(finished)) {
        Upload(finished);
        ++count;
        if (budgetMicroseconds != kUnboundedUpload &&
            Clock::now() - start >= std::chrono::microseconds(budgetMicroseconds))
            break;
    }
    if (count != 0) {
        ScopedLock lock(GetMutex());
        lastTookAny_ = true;
    }
    // The CPU copies just freed were the workers' blocks: without giving their pages back they
    // stay resident beside their GL copies.
    if (budgetMicroseconds != kUnboundedUpload)
        Detail::NoteFrameUploads(Clock::now() - start, count != 0);
    else if (count != 0)
        Qel::ReturnFreedPages();
    return count;
}

void _2DFootage::Mesh::Draw(uint32_t uploadBudgetMicroseconds)
{
    if (!isListening_) {
        if (const Qel::IntrusivePtr<_2DFootage> footage = GetOwner())
            isListening_ = footage->imageEvent.Connect(this, &Mesh::OnImageFetched);
    }
    UploadFinished(uploadBudgetMicroseconds);
    // A picture drawn after another on the same plane wins there, whatever triangles either is
    // cut into (SceneDrawOrder.h); its stand-in as well.
    const Zorbel::SceneDrawOrder::Nudge nudge(Zorbel::SceneDrawOrder::Take());
    // What no uploaded block draws yet: whole when there are no blocks (the pass has not got
    // to them) or the reducer's block waits, else the tiles still to come.
    Qel::Array<Qel::Rect> missing;
    bool wholeMissing = false;
    {
        ScopedLock lock(GetMutex());
        wholeMissing = blocks_.IsEmpty();
        const bool hasBuffers = Zorbel::GetBufferObjectTable().glBindBufferARB != nullptr;
        // Tiles wholly out of view cost nothing; the others draw every 2^level-th vertex where
        // their vertices stand below a pixel apart, or coarser still while the frames are busy
        // and slow, which leaves out detail the view shows: a drawing that is not whole. Resting
        // frames, the only ones that keep a picture, never draw coarser; the count guards any
        // other keeper as well.
        const Detail::ViewScale view = isEveryVertex_ ? Detail::ViewScale{} : Detail::ViewScale::FromGl();
        const uint32_t chosen = isEveryVertex_ ? 0 : ChooseLevel(view);
        const uint32_t level =
            isEveryVertex_ ? 0 : std::min(chosen + Zorbel::SceneCoarsening::InEffect(), Detail::kMeshLevelCount - 1);
        if (level != chosen)
            Detail::NoteIncompleteDraw();
        drawnLevel_ = level;
        for (const BlockPtr& block : blocks_) {
            if (!block->isUploaded) {
                if (block->rect.w == 0 || missing.PushBack(block->rect) == nullptr)
                    wholeMissing = true;
                continue;
            }
            if (!hasBuffers || block->texture == 0 || block->vertexBuffer == 0 || block->indexBuffer == 0)
                continue;
            if (!isEveryVertex_ && view.IsOutside(block->levels.extent))
                continue;
            uint32_t indexBuffer = block->indexBuffer, indexCount = block->indexCount;
            if (level != 0 && block->primitiveKind == kQuads && block->rect.w != 0) {
                // A full tile's vertices stand in the full tile's order, even where its quads are
                // a copy of its own: it draws the shared coarser quads. A tile whose coarser quads
                // could not be made draws every vertex.
                const bool full = block->isIndexBufferShared || block->isTexCoordShared;
                const uint32_t coarse = full ? GetFullTileLevelBuffer(level) : block->levels.buffers[level];
                if (coarse != 0) {
                    indexBuffer = coarse;
                    indexCount = full ? FullTileLevelIndices(level).Count() : block->levels.counts[level];
                }
            }
            glBindTexture(GL_TEXTURE_2D, block->texture);
            {
                Detail::ScopedBufferBinding indices(GL_ELEMENT_ARRAY_BUFFER_ARB, indexBuffer);
                Detail::ScopedBufferBinding vertices(GL_ARRAY_BUFFER_ARB, block->vertexBuffer);
                glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
                if (block->isTexCoordShared) {
                    glInterleavedArrays(GL_V3F, 0, nullptr);
                    // A pointer reads from the buffer bound when it is set: the texture
                    // coordinates from the mesh's shared one.
                    Detail::ScopedBufferBinding coordinates(GL_ARRAY_BUFFER_ARB, fullTileTexCoordBuffer_);
                    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
                    glTexCoordPointer(2, GL_FLOAT, 0, nullptr);
                } else {
                    glInterleavedArrays(GL_T2F_V3F, 0, nullptr);
                }
                glDrawElements(block->primitiveKind == kQuads ? GL_QUADS : GL_TRIANGLES, GLsizei(indexCount),
                               GL_UNSIGNED_INT, nullptr);
                glPopClientAttrib();
            }
            glBindTexture(GL_TEXTURE_2D, 0);
        }
    }
    if (!wholeMissing && missing.IsEmpty()) {
        ReleasePreview();
        return;
    }
    // Tiles on their way, or a picture whose tiles have not begun: the view will change. A
    // footage without a readable picture never gets tiles, and counts as drawn whole.
    const bool previewed = UpdatePreview();
    if (!missing.IsEmpty() || previewed)
        Detail::NoteIncompleteDraw();
    if (!previewed)
        return;

    // The stand-in lies on the base layer's plane, where the relief grows from. The footage's
    // and the plane's state are read after the mesh's lock: no two data mutexes at once.
    const Qel::IntrusivePtr<_2DFootage> footage = GetOwner();
    const LayerPtr base = footage ? footage->GetLayers().At(0) : LayerPtr();
    const Qel::IntrusivePtr<UnProjectionPlane> plane = base ? base->GetUnProjectionPlane() : nullptr;
    if (!plane)
        return;
    Qel::Vector3<double> normal, point;
    {
        ScopedLock lock(plane->GetDataMutex());
        normal = plane->GetDirection();
        point = plane->GetPosition();
    }
    const Detail::UnProjector camera(footage->GetUnProjectionParam(), normal, point);
    const Qel::Rect& content = previewTextureRect_;
    const int64_t cx1 = int64_t(content.x) + content.w, cy1 = int64_t(content.y) + content.h;
    if (wholeMissing) {
        DrawPreview(camera, content.x, content.y, cx1, cy1);
        return;
    }
    for (const Qel::Rect& tile : missing) {
        DrawPreview(camera, std::max<int64_t>(tile.x, content.x), std::max<int64_t>(tile.y, content.y),
                    std::min<int64_t>(int64_t(tile.x) + tile.w, cx1), std::min<int64_t>(int64_t(tile.y) + tile.h, cy1));
    }
}

void _2DFootage::Mesh::MakePreview(const ImageCache::Entry& image)
{
    {
        // The pass's fetch made it and no frame has taken it yet: the tiles need no other.
        ScopedLock lock(GetMutex());
        if (isPreviewPending_ && previewPixels_.info.format != 0 && previewSource_ == &image)
            return;
    }
    const Qel::Imaging::BitmapInfo& source = image.bitmap.info;
    const uint32_t bits = Qel::Imaging::GetBitsPerPixel(source.format);
    uint32_t internalFormat = 0, format = 0, type = 0;
    if (source.width == 0 || source.height == 0 || source.pixels == nullptr || bits == 0 || bits % 8 != 0 ||
        !Detail::GetGLTextureFormats(internalFormat, format, type, source.format))
        return;
    uint32_t pw = 0, ph = 0;
    PreviewSize(source.width, source.height, kPreviewSide, pw, ph);
    // No preview only costs the stand-in: the tiles still come.
    Qel::Imaging::Bitmap<Qel::Allocator> preview;
    if (!preview.Create(source.format, Qel::Imaging::Size{pw, ph}))
        return;
    // Nearest pixels at the preview pixels' centres: a few hundred thousand reads, where a
    // filtered reduction would read the whole picture while the user waits for it.
    const size_t bytes = bits / 8;
    const auto* from = static_cast<const uint8_t*>(source.pixels);
    auto* to = static_cast<uint8_t*>(preview.info.pixels);
    for (uint32_t j = 0; j < ph; ++j) {
        const uint64_t sy = (uint64_t(2 * j + 1) * source.height) / (uint64_t(2) * ph);
        const uint8_t* row = from + sy * source.pitch;
        uint8_t* out = to + size_t(j) * preview.info.pitch;
        for (uint32_t i = 0; i < pw; ++i) {
            const uint64_t sx = (uint64_t(2 * i + 1) * source.width) / (uint64_t(2) * pw);
            std::copy_n(row + sx * bytes, bytes, out + size_t(i) * bytes);
        }
    }
    ScopedLock lock(GetMutex());
    previewPixels_.Destroy();
    std::swap(previewPixels_.info, preview.info);
    previewRect_ = Detail::ImageCopies::ContentRectOf(image);
    previewSource_ = &image;
    isPreviewPending_ = true;
}

void _2DFootage::Mesh::OnImageFetched(_2DFootage& footage, const void*)
{
    // The pass has just fetched the picture, so the cache hands it over without loading; a
    // fetch that failed left no size, and asking the cache again would try to load it here.
    const Qel::IntrusivePtr<DrawImage> draw = footage.GetDrawImage();
    if (!draw || draw->GetImageSize().width == 0)
        return;
    if (const ImagePtr image = draw->GetImage())
        MakePreview(*image);
}

bool _2DFootage::Mesh::UpdatePreview()
{
    Qel::Imaging::Bitmap<Qel::Allocator> pixels;
    Qel::Rect rect;
    bool pending = false;
    {
        ScopedLock lock(GetMutex());
        pending = isPreviewPending_;
        if (pending) {
            std::swap(pixels.info, previewPixels_.info);
            rect = previewRect_;
            isPreviewPending_ = false;
        }
    }
    if (pending && pixels.info.format == 0) {
        ReleasePreview();
    } else if (pending) {
        if (Detail::UploadBitmapTexture(previewTexture_, pixels)) {
            // Linear: the preview is magnified several times over a big picture.
            glBindTexture(GL_TEXTURE_2D, previewTexture_);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glBindTexture(GL_TEXTURE_2D, 0);
            previewTextureRect_ = rect;
        } else {
            ReleasePreview();
        }
        pixels.Destroy();
    }
    return previewTexture_ != 0 && previewTextureRect_.w != 0 && previewTextureRect_.h != 0;
}

void _2DFootage::Mesh::DrawPreview(const Detail::UnProjector& camera, int64_t x0, int64_t y0, int64_t x1,
                                   int64_t y1) const
{
    const Qel::Rect& content = previewTextureRect_;
    if (x1 <= x0 || y1 <= y0 || x0 < INT32_MIN || y0 < INT32_MIN || x1 > INT32_MAX || y1 > INT32_MAX)
        return;
    // Bottom left, bottom right, top right, top left, as the tiles' quads wind.
    const int64_t corners[4][2] = {{x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}};
    Qel::Vector3<double> points[4];
    for (int i = 0; i < 4; ++i) {
        points[i] = camera.UnprojectPixel(int32_t(corners[i][0]), int32_t(corners[i][1]));
        if (!points[i].IsSet())
            return; // the plane does not reach this far in front of the camera
    }
    glBindTexture(GL_TEXTURE_2D, previewTexture_);
    glBegin(GL_QUADS);
    for (int i = 0; i < 4; ++i) {
        glTexCoord2d(double(corners[i][0] - content.x) / content.w, double(corners[i][1] - content.y) / content.h);
        glVertex3d(points[i].x, points[i].y, points[i].z);
    }
    glEnd();
    glBindTexture(GL_TEXTURE_2D, 0);
}

uint32_t _2DFootage::Mesh::ChooseLevel(const Detail::ViewScale& view) const
{
    // One level for the whole mesh: tiles side by side then keep the same vertices along their
    // shared edges, where different levels would leave cracks. It is the coarsest that the
    // tile coming nearest to the eye allows, so a close view keeps every vertex.
    float largest = 0.0f;
    bool anyTile = false;
    for (const BlockPtr& block : blocks_) {
        if (!block->isUploaded || block->rect.w == 0 || block->primitiveKind != kQuads || block->indexBuffer == 0)
            continue;
        const Detail::TileExtent& extent = block->levels.extent;
        if (extent.isEmpty || view.IsOutside(extent))
            continue;
        anyTile = true;
        largest = std::max(largest, view.PixelStep(extent));
        if (!std::isfinite(largest))
            return 0;
    }
    return anyTile ? Detail::ChooseMeshLevel(largest) : 0;
}

uint32_t _2DFootage::Mesh::GetFullTileLevelBuffer(uint32_t level)
{
    if (level == 0)
        return GetFullTileIndexBuffer();
    if (level >= Detail::kMeshLevelCount)
        return 0;
    if (fullTileLevelBuffers_[level] == 0 && !FullTileLevelIndices(level).IsEmpty())
        Detail::UploadIndexBuffer(fullTileLevelBuffers_[level], FullTileLevelIndices(level));
    return fullTileLevelBuffers_[level];
}

uint32_t _2DFootage::Mesh::GetFullTileTexCoordBuffer()
{
    if (fullTileTexCoordBuffer_ == 0 && !FullTileTexCoords().IsEmpty())
        Detail::UploadTexCoordBuffer(fullTileTexCoordBuffer_, FullTileTexCoords());
    return fullTileTexCoordBuffer_;
}

uint32_t _2DFootage::Mesh::GetFullTileIndexBuffer()
{
    if (fullTileIndexBuffer_ == 0 && !FullTileIndices().IsEmpty())
        Detail::UploadIndexBuffer(fullTileIndexBuffer_, FullTileIndices());
    return fullTileIndexBuffer_;
}

void _2DFootage::Mesh::ReleasePreview()
{
    Detail::QueueTextureDeletion(previewTexture_);
    previewTextureRect_ = Qel::Rect{};
}

// ---- Block -----------------------------------------------------------------------------------

_2DFootage::Mesh::Block::~Block()
{
    // Nobody else holds it, so nobody else reads the flag any more.
    if (isUploadPending)
        Detail::AddWaitingUploads(-1);
    if (!isIndexBufferShared)
        Detail::QueueBufferDeletion(indexBuffer);
    Detail::QueueBufferDeletion(vertexBuffer);
    Detail::QueueTextureDeletion(texture);
}

void _2DFootage::Mesh::Upload(FinishedBlock& finished)
{
    if (!finished.block)
        return;
    Block& block = *finished.block;
    uint32_t& texture = block.texture;
    if (finished.bitmap.info.format != 0 && Detail::EnsureTextureName(texture)) {
        // The filters before the pixels: a texture whose first picture comes while its filter
        // still asks for mipmaps gets room for all of them in Mesa (a third more than the
        // picture), which a software GL keeps in the process for every tile.
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, kClamp);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, kClamp);
        const GLfloat border[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
        glBindTexture(GL_TEXTURE_2D, 0);
        if (Detail::UploadBitmapTexture(texture, finished.bitmap)) {
            ScopedLock lock(GetMutex());
            block.isTextureReady = true;
        }
    }
    // A full tile that comes as positions alone draws the mesh's shared texture coordinates
    // beside them.
    if (!finished.positions.IsEmpty() && GetFullTileTexCoordBuffer() == 0) {
        // No shared texture coordinates in GL: the tile draws from vertices of its own, as any
        // other tile does (nothing at all when there is no memory for them either).
        if (finished.vertices.Reserve(finished.positions.Count())) {
            const Detail::TexCoordArray& coordinates = FullTileTexCoords();
            for (uint32_t n = 0; n < finished.positions.Count(); ++n) {
                const Detail::PositionVertex& p = finished.positions[n];
                finished.vertices.PushBack(Detail::TexturedVertex{coordinates[n].s, coordinates[n].t, p.x, p.y, p.z});
            }
        }
        finished.positions.Clear();
    }
    const bool positionsOnly = !finished.positions.IsEmpty();
    if (positionsOnly)
        Detail::UploadPositionBuffer(block.vertexBuffer, finished.positions);
    else
        Detail::UploadVertexBuffer(block.vertexBuffer, finished.vertices);
    block.isTexCoordShared = positionsOnly && block.vertexBuffer != 0;
    block.vertexCount =
        block.vertexBuffer != 0 ? (block.isTexCoordShared ? finished.positions.Count() : finished.vertices.Count()) : 0;
    // Every full tile draws the same quads: one GL copy of them serves all (a 48-megapixel
    // photograph has hundreds of tiles and a megabyte of indices each, which a software GL keeps
    // in the process).
    const uint32_t shared = finished.isFullTile && finished.primitiveKind == kQuads ? GetFullTileIndexBuffer() : 0;
    if (shared != 0) {
        if (!block.isIndexBufferShared)
            Detail::QueueBufferDeletion(block.indexBuffer);
        block.indexBuffer = shared;
        block.isIndexBufferShared = true;
    } else {
        if (block.isIndexBufferShared)
            block.indexBuffer = 0;
        block.isIndexBufferShared = false;
        Detail::UploadIndexBuffer(block.indexBuffer, finished.indices);
    }
    if (positionsOnly)
        block.levels.UploadFullTile(finished.positions, uint32_t(kBlockSize));
    else
        block.levels.Upload(finished.vertices, uint32_t(kBlockSize),
                            block.rect.w != 0 && finished.primitiveKind == kQuads, shared != 0);
    const uint32_t indexCount = shared != 0 ? FullTileIndices().Count() : finished.indices.Count();
    block.indexCount = block.indexBuffer != 0 ? indexCount : 0;
    block.primitiveKind = finished.primitiveKind;
    block.isUploaded = true;
    finished.vertices.Clear();
    finished.positions.Clear();
    finished.indices.Clear();
    finished.isFullTile = false;
    finished.bitmap.Destroy();
    finished.block.Reset();
}

} // namespace Ostrel::Projects
