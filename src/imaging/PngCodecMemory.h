#pragma once
// Memory of the PNG codec core: the root interface that supplies raw memory, the cache of
// zero-filled work blocks, and the pool of counted Huffman tree nodes that the decoder and the
// encoder share. Nothing here is thread-safe: one codec object belongs to one thread.
#include <cstdint>

namespace Qel::Imaging::Png {

class NodePool;
struct HuffmanNode;

// Root of the codec core. Derived codecs supply raw memory through Alloc and Free; every
// temporary array of the codec comes from the block cache on top of them.
//
// The cache holds blocks that were handed back; the owner returns them to Free with
// ReleaseBlocks at the end of each decode or encode (the destructor cannot, because Free is
// virtual), so a derived class must call ReleaseBlocks before it goes away.
class IAllocator {
public:
    IAllocator() = default;
    IAllocator(const IAllocator&) = delete;
    IAllocator& operator=(const IAllocator&) = delete;
    virtual ~IAllocator() = default;

    // Raw memory; null on failure.
    virtual void* Alloc(uint32_t size) = 0;
    virtual void Free(void* block) = 0;

    // A zero-filled block of at least size usable bytes (first fit from the cache, else a new
    // block of the size class); null when the memory cannot be had or the size is above the
    // project's block cap.
    void* AllocBlock(uint32_t size);
    // Zeroes the block and keeps it for reuse; null is ignored.
    void FreeBlock(void* block);
    // Hands every cached block back through Free.
    void ReleaseBlocks();

    // Usable bytes of a block from AllocBlock.
    static uint32_t BlockSize(const void* block);
    // Usable size that a request for size bytes gets; 0 when it cannot be served at all.
    static uint64_t BlockSizeClass(uint64_t size);

    // Blocks waiting in the cache (for tests and diagnostics).
    uint32_t CachedBlockCount() const;

private:
    struct BlockHeader;
    BlockHeader* cache_ = nullptr;
};

// Counted reference to a pool node. The last reference recycles the node into its pool's free
// list (not to the allocator), releasing its next, right and left references in that order.
class HuffmanNodeRef {
public:
    HuffmanNodeRef() = default;
    explicit HuffmanNodeRef(HuffmanNode* node);
    HuffmanNodeRef(const HuffmanNodeRef& other);
    HuffmanNodeRef(HuffmanNodeRef&& other) noexcept : node_(other.node_) { other.node_ = nullptr; }
    HuffmanNodeRef& operator=(const HuffmanNodeRef& other);
    HuffmanNodeRef& operator=(HuffmanNodeRef&& other) noexcept;
    ~HuffmanNodeRef() { Reset(); }

    void Reset();
    HuffmanNode* Get() const { return node_; }
    HuffmanNode* operator->() const { return node_; }
    HuffmanNode& operator*() const { return *node_; }
    explicit operator bool() const { return node_ != nullptr; }

private:
    friend class NodePool;
    HuffmanNode* node_ = nullptr;
};

inline constexpr uint32_t kNoSymbol = 0x7FFFFFFF;

struct HuffmanNode {
    uint32_t refCount = 0;
    uint32_t symbol = kNoSymbol; // leaf symbol; kNoSymbol on nodes that carry none
    uint32_t weight = 0;         // frequency sum (encoder trees)
    uint32_t height = 1;         // 1 for a fresh node; encoder leaves 0, inner nodes 1 + max child
    HuffmanNodeRef left;         // the 0 branch
    HuffmanNodeRef right;        // the 1 branch
    NodePool* pool = nullptr;
    HuffmanNodeRef next;         // link in a node list

    bool IsLeaf() const { return !left && !right; }
};

// Supplies nodes from its free list or, when that is empty, one Alloc per node. Recycled
// nodes stay on the free list until ReleaseFreeList (or the pool's destructor) hands them to
// the allocator, so building a tree per block does not allocate again and again.
class NodePool {
public:
    explicit NodePool(IAllocator& allocator) : allocator_(&allocator) {}
    NodePool(const NodePool&) = delete;
    NodePool& operator=(const NodePool&) = delete;
    ~NodePool() { ReleaseFreeList(); }

    // A fresh node (symbol kNoSymbol, weight 0, height 1, no links) held by the returned
    // reference; an empty reference when memory runs out.
    HuffmanNodeRef NewNode();

    // Hands the recycled nodes back to the allocator. Live nodes are not touched.
    void ReleaseFreeList();

    uint32_t LiveCount() const { return liveCount_; }
    uint32_t FreeCount() const { return freeCount_; }

private:
    friend class HuffmanNodeRef;
    void Recycle(HuffmanNode* node);

    IAllocator* allocator_;
    HuffmanNode* freeList_ = nullptr; // chained through next (uncounted while free)
    uint32_t liveCount_ = 0;
    uint32_t freeCount_ = 0;
};

} // namespace Qel::Imaging::Png
