#pragma once
// The byte-stream interface through which decoders, encoders, exporters and the project file
// read and write, whatever lies behind: a file, a growable memory block or data built into the
// program. Positions and sizes are 32-bit; streams of 4 GiB or more are outside the model.
#include <cstdint>

namespace Qel {

class IStream {
public:
    virtual ~IStream() = default;

    // Reads up to size bytes at the position; *bytesRead (when given) holds the count read.
    // Fewer bytes than asked for means the end was reached; false means an error.
    virtual bool Read(void* buffer, uint32_t size, uint32_t* bytesRead) = 0;
    // Writes size bytes at the position; *bytesWritten (when given) holds the count written.
    virtual bool Write(const void* buffer, uint32_t size, uint32_t* bytesWritten) = 0;
    // Moves to an absolute position.
    virtual bool Seek(uint32_t position) = 0;
    // Moves forward by count bytes.
    virtual bool Skip(uint32_t count) = 0;
    virtual uint32_t Tell() = 0;
};

} // namespace Qel
