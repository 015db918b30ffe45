#pragma once
// Helpers for tests that take zip archives apart: finding the records of the first entry and
// patching little-endian fields (record layouts from PKWARE's APPNOTE).
#include <cstddef>
#include <cstdint>
#include <string>

namespace TestSupport {

inline uint32_t GetLe32(const std::string& b, size_t at)
{
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16
        | uint32_t(uint8_t(b[at + 3])) << 24;
}

inline uint16_t GetLe16(const std::string& b, size_t at)
{
    return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
}

inline void PutLe32(std::string& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char(uint8_t(v >> (8 * i)));
}

// Offsets of the records of a one-entry archive; its local header ("PK\3\4") is at 0.
struct ZipLayout {
    size_t data = 0;            // first byte of the entry's compressed data
    size_t compressedSize = 0;
    size_t centralHeader = 0;   // "PK\1\2"
    size_t endRecord = 0;       // "PK\5\6"
    bool valid = false;

    // Field offsets inside the central directory header.
    static constexpr size_t kCentralCrc = 16;
    static constexpr size_t kCentralCompressedSize = 20;
    static constexpr size_t kCentralUncompressedSize = 24;
    static constexpr size_t kCentralName = 46;
};

inline ZipLayout FindZipLayout(const std::string& b)
{
    ZipLayout layout;
    constexpr uint32_t kLocalSignature = 0x04034b50;
    constexpr uint32_t kCentralSignature = 0x02014b50;
    constexpr uint32_t kEndSignature = 0x06054b50;
    constexpr size_t kLocalHeaderBytes = 30;
    constexpr size_t kEndRecordBytes = 22;
    if (b.size() < kLocalHeaderBytes + kEndRecordBytes || GetLe32(b, 0) != kLocalSignature)
        return layout;
    layout.data = kLocalHeaderBytes + GetLe16(b, 26) + GetLe16(b, 28);
    bool foundEnd = false;
    for (size_t at = b.size() - kEndRecordBytes + 1; !foundEnd && at-- > 0;) {
        foundEnd = GetLe32(b, at) == kEndSignature;
        layout.endRecord = at;
    }
    if (!foundEnd)
        return layout;
    layout.centralHeader = GetLe32(b, layout.endRecord + 16);
    if (layout.centralHeader + ZipLayout::kCentralName > b.size() || GetLe32(b, layout.centralHeader) != kCentralSignature)
        return layout;
    layout.compressedSize = GetLe32(b, layout.centralHeader + ZipLayout::kCentralCompressedSize);
    layout.valid = true;
    return layout;
}

} // namespace TestSupport
