#include "imaging/PngCodecMemory.h"

#include "base/Limits.h"

#include <cstring>
#include <new>

namespace Qel::Imaging::Png {

// A cached block is one Alloc allocation: this header, the usable bytes, then a trailer, so
// that header and trailer together take kBlockOverhead bytes and a size-class block fills
// exactly a power of two.
struct IAllocator::BlockHeader {
    uint32_t usable;
    uint32_t reserved;
    BlockHeader* next; // chains the block while it waits in the cache
};

namespace {

constexpr uint64_t kBlockOverhead = 24;
constexpr uint32_t kSmallestClassBits = 7;  // 128-byte blocks, 104 usable bytes
constexpr uint32_t kLargestClassBits = 31;  // beyond this a request gets exactly its own size

} // namespace

uint64_t IAllocator::BlockSizeClass(uint64_t size)
{
    for (uint32_t k = kSmallestClassBits; k <= kLargestClassBits; ++k) {
        const uint64_t usable = (uint64_t(1) << k) - kBlockOverhead;
        if (usable >= size)
            return FitsBlockCap(usable + kBlockOverhead) ? usable : 0;
    }
    return FitsBlockCap(size + kBlockOverhead) ? size : 0;
}

void* IAllocator::AllocBlock(uint32_t size)
{
    for (BlockHeader** link = &cache_; *link; link = &(*link)->next) {
        BlockHeader* block = *link;
        if (block->usable >= size) {
            *link = block->next;
            block->next = nullptr;
            return block + 1; // zeroed when it was handed back
        }
    }
    const uint64_t usable = BlockSizeClass(size);
    if (usable == 0 || usable + kBlockOverhead > UINT32_MAX)
        return nullptr;
    auto* block = static_cast<BlockHeader*>(Alloc(uint32_t(usable + kBlockOverhead)));
    if (!block)
        return nullptr;
    block->usable = uint32_t(usable);
    block->reserved = 0;
    block->next = nullptr;
    std::memset(block + 1, 0, usable);
    return block + 1;
}

void IAllocator::FreeBlock(void* p)
{
    if (!p)
        return;
    BlockHeader* block = static_cast<BlockHeader*>(p) - 1;
    std::memset(p, 0, block->usable);
    // Placed right after the first cached block that is not larger, else at the end.
    BlockHeader** link = &cache_;
    while (*link) {
        if ((*link)->usable <= block->usable) {
            link = &(*link)->next;
            break;
        }
        link = &(*link)->next;
        if (!*link)
            break;
    }
    block->next = *link;
    *link = block;
}

void IAllocator::ReleaseBlocks()
{
    while (cache_) {
        BlockHeader* block = cache_;
        cache_ = block->next;
        Free(block);
    }
}

uint32_t IAllocator::BlockSize(const void* p)
{
    return p ? (static_cast<const BlockHeader*>(p) - 1)->usable : 0;
}

uint32_t IAllocator::CachedBlockCount() const
{
    uint32_t count = 0;
    for (const BlockHeader* block = cache_; block; block = block->next)
        ++count;
    return count;
}

// ---- counted node references ----

HuffmanNodeRef::HuffmanNodeRef(HuffmanNode* node) : node_(node)
{
    if (node_)
        ++node_->refCount;
}

HuffmanNodeRef::HuffmanNodeRef(const HuffmanNodeRef& other) : node_(other.node_)
{
    if (node_)
        ++node_->refCount;
}

HuffmanNodeRef& HuffmanNodeRef::operator=(const HuffmanNodeRef& other)
{
    if (node_ == other.node_)
        return *this;
    HuffmanNode* old = node_;
    node_ = other.node_;
    if (node_)
        ++node_->refCount;
    if (old && --old->refCount == 0)
        old->pool->Recycle(old);
    return *this;
}

HuffmanNodeRef& HuffmanNodeRef::operator=(HuffmanNodeRef&& other) noexcept
{
    if (this == &other)
        return *this;
    HuffmanNode* old = node_;
    node_ = other.node_;
    other.node_ = nullptr;
    if (old && --old->refCount == 0)
        old->pool->Recycle(old);
    return *this;
}

void HuffmanNodeRef::Reset()
{
    HuffmanNode* old = node_;
    node_ = nullptr;
    if (old && --old->refCount == 0)
        old->pool->Recycle(old);
}

// ---- node pool ----

HuffmanNodeRef NodePool::NewNode()
{
    HuffmanNode* node = freeList_;
    if (node) {
        freeList_ = node->next.node_;
        node->next.node_ = nullptr;
        --freeCount_;
        node->~HuffmanNode();
    } else {
        node = static_cast<HuffmanNode*>(allocator_->Alloc(sizeof(HuffmanNode)));
        if (!node)
            return HuffmanNodeRef();
    }
    new (node) HuffmanNode();
    node->pool = this;
    ++liveCount_;
    return HuffmanNodeRef(node);
}

void NodePool::Recycle(HuffmanNode* node)
{
    node->next.Reset();
    node->right.Reset();
    node->left.Reset();
    --liveCount_;
    node->next.node_ = freeList_; // uncounted link while the node is free
    freeList_ = node;
    ++freeCount_;
}

void NodePool::ReleaseFreeList()
{
    while (freeList_) {
        HuffmanNode* node = freeList_;
        freeList_ = node->next.node_;
        node->next.node_ = nullptr;
        node->~HuffmanNode();
        allocator_->Free(node);
    }
    freeCount_ = 0;
}

} // namespace Qel::Imaging::Png
