#pragma once
// Reads data built into the program (fonts, pictures, tables) through the stream interface.
// The data is never written: every write fails.
#include <cstdint>

#include "base/MemoryStream.h"

namespace Qel {

class BuiltinMemoryStream : public MemoryStreamBase<BuiltinMemoryStream> {
public:
    static constexpr bool kWritable = false;

    BuiltinMemoryStream() = default;
    BuiltinMemoryStream(const void* data, uint32_t size);

    // Points the stream at other data, at position 0.
    void Reset(const void* data, uint32_t size);

    bool GrowTo(uint32_t) { return false; }
};

} // namespace Qel
