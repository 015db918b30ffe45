#pragma once
// Streams over memory: MemoryStream owns a block that grows as it is written;
// BuiltinMemoryStream (its own header) reads data built into the program. Both share the
// reading, seeking and bookkeeping of MemoryStreamBase.
#include <cstdint>
#include <cstring>

#include "base/Limits.h"
#include "base/Memory.h"
#include "base/Stream.h"

namespace Qel {

// Largest position or size a 32-bit stream can hold.
inline constexpr uint64_t kMaxStreamBytes = 0xFFFFFFFFu;

// S provides GrowTo(newSize) -> bool, which makes at least newSize bytes writable and sets the
// size to newSize, or fails leaving everything as it was.
template <typename S>
class MemoryStreamBase : public IStream {
public:
    // Copies what is left from the position on, up to size bytes; true also when fewer were
    // there. A null buffer is accepted only for a size of 0.
    bool Read(void* buffer, uint32_t size, uint32_t* bytesRead) override
    {
        if (bytesRead)
            *bytesRead = 0;
        if (!buffer)
            return size == 0;
        uint32_t available = m_size - m_position;
        uint32_t n = size < available ? size : available;
        if (n)
            std::memcpy(buffer, m_data + m_position, n);
        m_position += n;
        if (bytesRead)
            *bytesRead = n;
        return true;
    }
    // The decoders' form: true only when all n bytes were read.
    bool Read(void* buffer, uint32_t n)
    {
        uint32_t read = 0;
        return Read(buffer, n, &read) && read == n;
    }

    bool Write(const void* buffer, uint32_t size, uint32_t* bytesWritten) override
    {
        if (bytesWritten)
            *bytesWritten = 0;
        if (!S::kWritable)
            return false;
        if (!buffer)
            return size == 0;
        // In 64 bits: a position near the top plus a large size must not wrap to a small end.
        uint64_t end = uint64_t(m_position) + size;
        if (end > kMaxStreamBytes)
            return false;
        if (end > m_size && !static_cast<S*>(this)->GrowTo(uint32_t(end)))
            return false;
        if (size)
            std::memcpy(m_data + m_position, buffer, size);
        m_position = uint32_t(end);
        if (bytesWritten)
            *bytesWritten = size;
        return true;
    }

    bool Seek(uint32_t position) override
    {
        if (position > m_size)
            return false;
        m_position = position;
        return true;
    }
    bool Skip(uint32_t count) override
    {
        if (count > m_size - m_position)
            return false;
        m_position += count;
        return true;
    }
    uint32_t Tell() override { return m_position; }

    const uint8_t* Data() const { return m_data; }
    uint32_t Size() const { return m_size; }
    uint32_t Capacity() const { return m_capacity; }

protected:
    MemoryStreamBase() = default;
    MemoryStreamBase(uint8_t* data, uint32_t capacity, uint32_t size)
        : m_data(data), m_capacity(capacity), m_size(size)
    {
    }

    uint8_t* m_data = nullptr;
    uint32_t m_capacity = 0;
    uint32_t m_size = 0;
    uint32_t m_position = 0; // never above m_size
};

template <typename Alloc = Allocator>
class MemoryStream : public MemoryStreamBase<MemoryStream<Alloc>> {
    using Base = MemoryStreamBase<MemoryStream<Alloc>>;

public:
    static constexpr bool kWritable = true;

    MemoryStream() = default;
    ~MemoryStream() override { Alloc::Free(this->m_data); }
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;

    uint8_t* Data() { return this->m_data; }
    const uint8_t* Data() const { return this->m_data; }

    // Sets the size of the content; bytes past the old size are left for the caller to fill.
    // Grows the block to exactly n bytes when it is smaller and never shrinks it. Returns the
    // block, or null when the memory cannot be had (nothing changes then); a size of 0 with no
    // block yet returns null too, as there is nothing to point at. The position is kept within
    // the new size.
    uint8_t* SetSize(uint32_t n)
    {
        if (n > this->m_capacity) {
            if (!FitsBlockCap(n))
                return nullptr;
            auto* block = static_cast<uint8_t*>(Alloc::Realloc(this->m_data, n));
            if (!block)
                return nullptr;
            this->m_data = block;
            this->m_capacity = n;
        }
        this->m_size = n;
        if (this->m_position > n)
            this->m_position = n;
        return this->m_data;
    }

    bool GrowTo(uint32_t n) { return SetSize(n) != nullptr; }
};

} // namespace Qel
