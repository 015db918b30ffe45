#include "base/BuiltinMemoryStream.h"

namespace Qel {

// The base keeps a mutable pointer for the growable stream; this stream never writes through
// it (kWritable is false), so the data may live in read-only memory.
BuiltinMemoryStream::BuiltinMemoryStream(const void* data, uint32_t size)
    : MemoryStreamBase(static_cast<uint8_t*>(const_cast<void*>(data)), data ? size : 0,
                       data ? size : 0)
{
}

void BuiltinMemoryStream::Reset(const void* data, uint32_t size)
{
    m_data = static_cast<uint8_t*>(const_cast<void*>(data));
    m_capacity = m_size = data ? size : 0;
    m_position = 0;
}

} // namespace Qel
