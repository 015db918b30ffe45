#include "projects/footage2d/Mesh.h"

#include <algorithm>
#include <utility>

#include "base/BaseServices.h"
#include "framework/app/GlEntryPoints.h"
#include "imaging/Blit.h"
#include "platform/Gl.h"
#include "projects/footage2d/DrawImage.h"
#include "projects/footage2d/ImageCopies.h"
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

} // namespace

// ---- Mesh ------------------------------------------------------------------------------------

_2DFootage::Mesh::Mesh(_2DFootage* owner) : InstanceBindBase(owner) {}

_2DFootage::Mesh::~Mesh() { ReleaseBlocks(); }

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

void _2DFootage::Mesh::ReleaseBlocks()
{
    BlockArray released;
    {
        ScopedLock lock(GetMutex());
        std::swap(released, blocks_);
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
        ScopedLock lock(GetMutex());
        std::swap(blocks_, fresh);
        return !jobs.IsEmpty();
    }

    // The footage's own state is read before the mesh's lock: no two data mutexes at once.
    const bool wholePass = (footage.GetRebuildFlags() & 1u) != 0;
    const Detail::VertexRegion dirty = wholePass ? Detail::VertexRegion{} : footage.GetDirtyRect();
    ScopedLock lock(GetMutex());
    if (wholePass) {
        if (!jobs.Assign(blocks_))
            jobs.Clear();
        return !jobs.IsEmpty();
    }
    for (const BlockPtr& block : blocks_) {
        if (!Detail::VertexRegion::Intersect(TileVertices(block->rect), dirty).IsEmpty())
            jobs.PushBack(block);
    }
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

    Qel::Threading::ThreadPool* pool;
    {
        ScopedLock lock(GetMutex());
        pool = buildPool_ ? buildPool_ : Qel::GetSecondWorkerPool();
    }
    const Qel::Threading::Range<unsigned int> all{0u, jobs.Count()};
    auto job = [&](const Qel::Threading::Range<unsigned int>& range) { BuildBlocks(range, jobs, *footage, image); };
    if (!pool || !pool->RunParallelFor(all, job))
        job(all);
    // The job list held the blocks; a block replaced meanwhile goes with it.
}

void _2DFootage::Mesh::BuildBlocks(const Qel::Threading::Range<unsigned int>& range, BlockArray& blocks,
                                   const _2DFootage& footage, const ImagePtr& image)
{
    for (unsigned int i = range.begin; i < range.end && i < blocks.Count(); ++i) {
        if (blocks[i])
            BuildBlock(*blocks[i], footage, image.Get());
    }
}

void _2DFootage::Mesh::BuildBlock(Block& block, const _2DFootage& footage, const ImageCache::Entry* image)
{
    bool textureReady;
    {
        ScopedLock lock(GetMutex());
        block.isBuilding = true;
        textureReady = block.isTextureReady;
    }
    block.vertices.RemoveAll();
    block.indices.RemoveAll();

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
        const uint32_t sh = uint32_t(area.h);
        const uint64_t quadIndices = uint64_t(sw - 1) * (sh - 1) * 4;
        Qel::Array<uint32_t> rowStart; // index of the first vertex of each row, then the total
        if (uint64_t(sw) * sh <= UINT32_MAX && quadIndices <= UINT32_MAX && rowStart.Resize(sh + 1, 0u) &&
            block.vertices.Reserve(sw * sh) && block.indices.Reserve(uint32_t(quadIndices))) {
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
            // A quad per cell whose four corners are set: bottom left, bottom right, top right,
            // top left (rows grow downwards in the picture).
            for (uint32_t j = 0; j + 1 < sh; ++j) {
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

    block.pendingPrimitiveKind = kQuads;
    ScopedLock lock(GetMutex());
    block.isBuilding = false;
    block.isUploadPending = true;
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
        block->bitmap.Clear();
        Qel::Imaging::Blit(block->bitmap.info, Qel::Imaging::Position{0, 0},
                           Qel::Imaging::Size{source.width, source.height}, source, Qel::Imaging::Position{0, 0});
        if (!block->vertices.Reserve(reducer->vertices.Count()) || !block->indices.Assign(reducer->indices))
            return;
        for (const ModelVertex& v : reducer->vertices) {
            block->vertices.PushBack(Detail::TexturedVertex{float(v.u) / float(tw), float(v.v) / float(th), float(v.x),
                                                            float(v.y), float(v.z)});
        }
        block->pendingPrimitiveKind = reducer->primitiveKind;
    }
    block->isUploadPending = true;

    BlockArray replaced;
    {
        ScopedLock lock(GetMutex());
        isStale_ = false;
        std::swap(replaced, blocks_);
        blocks_.PushBack(std::move(block));
    }
}

void _2DFootage::Mesh::Draw()
{
    ScopedLock lock(GetMutex());
    const bool hasBuffers = Zorbel::GetBufferObjectTable().glBindBufferARB != nullptr;
    for (const BlockPtr& block : blocks_) {
        if (!block->isBuilding && block->isUploadPending)
            block->Upload();
        if (!hasBuffers || block->texture == 0 || block->vertexBuffer == 0 || block->indexBuffer == 0)
            continue;
        glBindTexture(GL_TEXTURE_2D, block->texture);
        {
            Detail::ScopedBufferBinding indices(GL_ELEMENT_ARRAY_BUFFER_ARB, block->indexBuffer);
            Detail::ScopedBufferBinding vertices(GL_ARRAY_BUFFER_ARB, block->vertexBuffer);
            glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
            glInterleavedArrays(GL_T2F_V3F, 0, nullptr);
            glDrawElements(block->primitiveKind == kQuads ? GL_QUADS : GL_TRIANGLES, GLsizei(block->indexCount),
                           GL_UNSIGNED_INT, nullptr);
            glPopClientAttrib();
        }
        glBindTexture(GL_TEXTURE_2D, 0);
    }
}

// ---- Block -----------------------------------------------------------------------------------

_2DFootage::Mesh::Block::~Block()
{
    Detail::QueueBufferDeletion(indexBuffer);
    Detail::QueueBufferDeletion(vertexBuffer);
    Detail::QueueTextureDeletion(texture);
}

void _2DFootage::Mesh::Block::Upload()
{
    if (bitmap.info.format != 0 && Detail::UploadBitmapTexture(texture, bitmap)) {
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, kClamp);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, kClamp);
        const GLfloat border[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
        glBindTexture(GL_TEXTURE_2D, 0);
        isTextureReady = true;
    }
    Detail::UploadVertexBuffer(vertexBuffer, vertices);
    vertexCount = vertexBuffer != 0 ? vertices.Count() : 0;
    Detail::UploadIndexBuffer(indexBuffer, indices);
    indexCount = indexBuffer != 0 ? indices.Count() : 0;
    primitiveKind = pendingPrimitiveKind;
    vertices.Clear();
    indices.Clear();
    bitmap.Destroy();
    isUploadPending = false;
}

} // namespace Ostrel::Projects
