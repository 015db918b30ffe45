#pragma once
// Test doubles around the PNG codec core: an allocator over malloc that counts what is still
// held, a source that hands a buffer out in spans of a chosen size, and a sink that collects.
#include "imaging/Inflate.h"
#include "imaging/PngCodecMemory.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace TestSupport {

class CountingAllocator : public Qel::Imaging::Png::IAllocator {
public:
    ~CountingAllocator() override { ReleaseBlocks(); }
    void* Alloc(uint32_t size) override
    {
        if (failAfter_ == 0)
            return nullptr;
        if (failAfter_ > 0)
            --failAfter_;
        void* p = std::malloc(size ? size : 1);
        if (p)
            ++live_;
        return p;
    }
    void Free(void* p) override
    {
        if (p) {
            --live_;
            std::free(p);
        }
    }
    // Allocations still held (blocks in the cache count too).
    int Live() const { return live_; }
    // Lets the next count allocations succeed and fails the ones after; -1 never fails.
    void FailAfter(int count) { failAfter_ = count; }

private:
    int live_ = 0;
    int failAfter_ = -1;
};

class SpanSource : public Qel::Imaging::Png::IInflateSource {
public:
    SpanSource(const std::vector<uint8_t>& data, size_t spanSize) : data_(data), spanSize_(spanSize) {}
    bool FetchSpan(const uint8_t*& data, uint32_t& size) override
    {
        if (position_ >= data_.size())
            return false;
        const size_t count = std::min(spanSize_, data_.size() - position_);
        data = data_.data() + position_;
        size = uint32_t(count);
        position_ += count;
        return true;
    }
    size_t Position() const { return position_; }

private:
    const std::vector<uint8_t>& data_;
    size_t spanSize_;
    size_t position_ = 0;
};

class VectorSink : public Qel::Imaging::Png::IInflateSink {
public:
    explicit VectorSink(size_t limit = SIZE_MAX) : limit_(limit) {}
    bool PutSpan(const uint8_t* data, uint32_t size) override
    {
        if (bytes.size() + size > limit_)
            return false;
        bytes.insert(bytes.end(), data, data + size);
        return true;
    }
    std::vector<uint8_t> bytes;

private:
    size_t limit_;
};

struct InflateResult {
    bool ok = false;
    std::vector<uint8_t> bytes;
};

inline InflateResult InflateBytes(const std::vector<uint8_t>& stream, size_t spanSize = 4096,
                                  Qel::Imaging::Png::Inflater::Decoding decoding =
                                      Qel::Imaging::Png::Inflater::Decoding::Tables)
{
    CountingAllocator allocator;
    SpanSource source(stream, spanSize);
    VectorSink sink;
    InflateResult result;
    {
        Qel::Imaging::Png::Inflater inflater(allocator, source, sink);
        inflater.SetDecoding(decoding);
        result.ok = inflater.Inflate();
    }
    result.bytes = std::move(sink.bytes);
    return result;
}

} // namespace TestSupport
