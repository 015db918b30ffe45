#include "export/AviWriter.h"

#include <algorithm>
#include <cstring>

namespace Ostrel::Export {

namespace {

constexpr uint32_t FourCc(const char (&text)[5])
{
    return uint32_t(uint8_t(text[0])) | uint32_t(uint8_t(text[1])) << 8
        | uint32_t(uint8_t(text[2])) << 16 | uint32_t(uint8_t(text[3])) << 24;
}

// Values of the AVI and OpenDML file formats.
constexpr uint32_t kAvifHasIndex = 0x10;       // avih flag: an idx1 follows the movi list
constexpr uint32_t kAviifKeyFrame = 0x10;      // idx1 entry flag
constexpr uint8_t kAviIndexOfIndexes = 0x00;   // super index ('indx' in the stream list)
constexpr uint8_t kAviIndexOfChunks = 0x01;    // standard index ('ix00' in each movi list)
constexpr uint32_t kMainHeaderBytes = 56;      // MainAVIHeader
constexpr uint32_t kStreamHeaderBytes = 56;    // AVIStreamHeader
constexpr uint32_t kBitmapHeaderBytes = 40;    // BITMAPINFOHEADER
constexpr uint32_t kSuperIndexHeaderBytes = 24;
constexpr uint32_t kSuperIndexEntryBytes = 16;
constexpr uint32_t kStandardIndexHeaderBytes = 24;
constexpr uint32_t kStandardIndexEntryBytes = 8;
constexpr uint32_t kLegacyIndexEntryBytes = 16;
constexpr uint32_t kExtendedHeaderBytes = 248; // dmlh: total frames and reserved words
constexpr uint32_t kQualityDefault = 0xFFFFFFFF; // dwQuality -1: the compressor's default
constexpr char kStreamName[] = "Video #1";

uint64_t Padded(uint64_t size) { return size + (size & 1); }

// Large frames start on a page boundary of the file (after a JUNK chunk that readers skip):
// the kernel copies a page-aligned write into the page cache at about twice the speed of a
// misaligned one. Small frames are not worth the padding.
constexpr uint64_t kFrameAlignment = 4096;
constexpr uint64_t kAlignFramesFrom = 64 * 1024;

// Bytes of the JUNK chunk (header included) that puts a chunk's data, whose header would
// start at position, on the next boundary; 0 when it already lies on one.
uint64_t AlignmentGap(uint64_t position, size_t frameBytes)
{
    if (frameBytes < kAlignFramesFrom)
        return 0;
    uint64_t gap = (kFrameAlignment - (position + 8) % kFrameAlignment) % kFrameAlignment;
    if (gap != 0 && gap < 8)
        gap += kFrameAlignment;
    return gap;
}

uint64_t StandardIndexBytes(uint64_t entries)
{
    return 8 + kStandardIndexHeaderBytes + entries * kStandardIndexEntryBytes;
}

uint64_t LegacyIndexBytes(uint64_t entries) { return 8 + entries * kLegacyIndexEntryBytes; }

class ByteWriter {
public:
    void U8(uint8_t value) { m_bytes.push_back(value); }
    void U16(uint16_t value)
    {
        U8(uint8_t(value));
        U8(uint8_t(value >> 8));
    }
    void U32(uint32_t value)
    {
        U16(uint16_t(value));
        U16(uint16_t(value >> 16));
    }
    void U64(uint64_t value)
    {
        U32(uint32_t(value));
        U32(uint32_t(value >> 32));
    }
    void Zeros(size_t count) { m_bytes.insert(m_bytes.end(), count, 0); }
    size_t Size() const { return m_bytes.size(); }
    // A chunk or list header whose size is filled in by EndSized.
    size_t BeginSized(uint32_t fourCc)
    {
        U32(fourCc);
        size_t at = Size();
        U32(0);
        return at;
    }
    void EndSized(size_t sizeAt)
    {
        uint32_t size = uint32_t(Size() - sizeAt - 4);
        for (int i = 0; i < 4; ++i)
            m_bytes[sizeAt + i] = uint8_t(size >> (8 * i));
        if (size & 1)
            U8(0);
    }
    std::vector<uint8_t>& Bytes() { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

uint32_t ChunkId(const IVideoCompressor& compressor)
{
    return compressor.IsCompressed() ? FourCc("00dc") : FourCc("00db");
}

} // namespace

AviWriter::~AviWriter()
{
    Abandon();
}

bool AviWriter::IsWritable(const VideoFrameFormat& format, uint64_t frameCount)
{
    if (format.width == 0 || format.height == 0 || format.width > kMaxAviDimension
        || format.height > kMaxAviDimension)
        return false;
    if (format.stride < uint64_t(format.width) * 3)
        return false;
    // The raw frame bounds what is stored; a compressed frame is checked again as it comes.
    if (DibStride(format.width) * format.height > kMaxAviFrameBytes
        || uint64_t(format.stride) * format.height > kMaxAviFrameBytes)
        return false;
    return frameCount <= UINT32_MAX;
}

bool AviWriter::Open(const std::string& path, const VideoFrameFormat& format, uint64_t frameCount,
                     IVideoCompressor& compressor)
{
    Abandon();
    if (!IsWritable(format, frameCount))
        return false;
    m_compressor = &compressor;
    m_format = format;
    m_announcedFrames = frameCount;
    if (!m_file.Open(path))
        return false;
    m_open = true;
    std::vector<uint8_t> headers = BuildHeaders(uint32_t(frameCount), uint32_t(frameCount));
    if (!m_file.Write(headers.data(), headers.size()))
        return Fail();
    m_position = headers.size();
    return BeginPart();
}

// The file's headers up to the first movi list. Built again at Finish with the final counts
// and written over the first one; its size never changes.
std::vector<uint8_t> AviWriter::BuildHeaders(uint32_t totalFrames, uint32_t firstPartFrames) const
{
    const uint32_t width = m_format.width;
    const uint32_t height = m_format.height;
    const uint32_t imageBytes = uint32_t(DibStride(width) * height);
    const uint64_t bytesPerSecond = uint64_t(m_largestChunk) * kAviFrameRate / kAviFrameScale;

    ByteWriter out;
    out.U32(FourCc("RIFF"));
    out.U32(0); // the first part's size, patched when it ends
    out.U32(FourCc("AVI "));

    size_t hdrl = out.BeginSized(FourCc("LIST"));
    out.U32(FourCc("hdrl"));

    size_t avih = out.BeginSized(FourCc("avih"));
    out.U32(1000000 * kAviFrameScale / kAviFrameRate); // dwMicroSecPerFrame
    out.U32(uint32_t(std::min<uint64_t>(bytesPerSecond, UINT32_MAX))); // dwMaxBytesPerSec
    out.U32(0);              // dwPaddingGranularity
    out.U32(kAvifHasIndex);  // dwFlags
    out.U32(firstPartFrames); // dwTotalFrames: the first part only
    out.U32(0);              // dwInitialFrames
    out.U32(1);              // dwStreams
    out.U32(m_largestChunk); // dwSuggestedBufferSize
    out.U32(width);
    out.U32(height);
    out.Zeros(16);           // dwReserved[4]
    out.EndSized(avih);

    size_t strl = out.BeginSized(FourCc("LIST"));
    out.U32(FourCc("strl"));

    size_t strh = out.BeginSized(FourCc("strh"));
    out.U32(FourCc("vids"));
    out.U32(m_compressor->Handler());
    out.U32(0);              // dwFlags
    out.U16(0);              // wPriority
    out.U16(0);              // wLanguage
    out.U32(0);              // dwInitialFrames
    out.U32(kAviFrameScale);
    out.U32(kAviFrameRate);
    out.U32(0);              // dwStart
    out.U32(totalFrames);    // dwLength
    out.U32(m_largestChunk); // dwSuggestedBufferSize
    out.U32(kQualityDefault);
    out.U32(0);              // dwSampleSize: frames vary in size
    out.U16(0);              // rcFrame: left, top, right, bottom
    out.U16(0);
    out.U16(uint16_t(width));
    out.U16(uint16_t(height));
    out.EndSized(strh);

    size_t strf = out.BeginSized(FourCc("strf"));
    out.U32(kBitmapHeaderBytes);
    out.U32(width);
    out.U32(height);         // positive: rows bottom-up
    out.U16(1);              // biPlanes
    out.U16(24);             // biBitCount
    out.U32(m_compressor->Compression());
    out.U32(imageBytes);
    out.Zeros(16);           // resolutions and colour counts
    out.EndSized(strf);

    size_t strn = out.BeginSized(FourCc("strn"));
    for (const char* c = kStreamName; ; ++c) {
        out.U8(uint8_t(*c));
        if (!*c)
            break;
    }
    out.EndSized(strn);

    size_t indx = out.BeginSized(FourCc("indx"));
    out.U16(4);              // wLongsPerEntry
    out.U8(0);               // bIndexSubType
    out.U8(kAviIndexOfIndexes);
    out.U32(uint32_t(m_superIndex.size())); // nEntriesInUse
    out.U32(ChunkId(*m_compressor));
    out.Zeros(12);           // dwReserved[3]
    for (uint32_t slot = 0; slot < kAviSuperIndexSlots; ++slot) {
        SuperIndexEntry entry = slot < m_superIndex.size() ? m_superIndex[slot] : SuperIndexEntry{};
        out.U64(entry.offset);
        out.U32(entry.size);
        out.U32(entry.duration);
    }
    out.EndSized(indx);
    out.EndSized(strl);

    size_t odml = out.BeginSized(FourCc("LIST"));
    out.U32(FourCc("odml"));
    size_t dmlh = out.BeginSized(FourCc("dmlh"));
    out.U32(totalFrames);    // dwTotalFrames: the whole movie
    out.Zeros(kExtendedHeaderBytes - 4);
    out.EndSized(dmlh);
    out.EndSized(odml);
    out.EndSized(hdrl);
    return std::move(out.Bytes());
}

bool AviWriter::BeginPart()
{
    Part part;
    ByteWriter out;
    if (!m_parts.empty()) {
        if (m_parts.size() >= kAviSuperIndexSlots)
            return Fail();
        part.riffStart = m_position;
        out.U32(FourCc("RIFF"));
        out.U32(0);
        out.U32(FourCc("AVIX"));
    }
    part.moviStart = m_position + out.Size();
    out.U32(FourCc("LIST"));
    out.U32(0);
    out.U32(FourCc("movi"));
    if (!m_file.Write(out.Bytes().data(), out.Size()))
        return Fail();
    m_position += out.Size();
    m_parts.push_back(std::move(part));
    return true;
}

// Closes the part being written: its standard index at the end of its movi list, the legacy
// index after the first part's movi list, then the part's list and RIFF sizes.
bool AviWriter::EndPart()
{
    Part& part = m_parts.back();
    const bool first = m_parts.size() == 1;
    const uint32_t chunkId = ChunkId(*m_compressor);
    const size_t frames = part.chunkPositions.size();

    ByteWriter out;
    if (frames > 0) {
        // Offsets in a standard index count from qwBaseOffset to each chunk's data.
        const uint64_t base = part.moviStart;
        out.U32(FourCc("ix00"));
        out.U32(uint32_t(StandardIndexBytes(frames) - 8));
        out.U16(2);          // wLongsPerEntry
        out.U8(0);           // bIndexSubType
        out.U8(kAviIndexOfChunks);
        out.U32(uint32_t(frames));
        out.U32(chunkId);
        out.U64(base);
        out.U32(0);          // dwReserved3
        for (size_t i = 0; i < frames; ++i) {
            out.U32(uint32_t(part.chunkPositions[i] + 8 - base));
            out.U32(part.chunkSizes[i]); // bit 31 clear: a key frame
        }
        m_superIndex.push_back({m_position, uint32_t(out.Size()), uint32_t(frames)});
    }
    const uint64_t moviEnd = m_position + out.Size();
    if (first) {
        // Offsets in idx1 count from the "movi" code, so the first chunk sits at 4.
        const uint64_t moviCode = part.moviStart + 8;
        out.U32(FourCc("idx1"));
        out.U32(uint32_t(LegacyIndexBytes(frames) - 8));
        for (size_t i = 0; i < frames; ++i) {
            out.U32(chunkId);
            out.U32(kAviifKeyFrame);
            out.U32(uint32_t(part.chunkPositions[i] - moviCode));
            out.U32(part.chunkSizes[i]);
        }
        m_firstPartFrames = uint32_t(frames);
    }
    if (!m_file.Write(out.Bytes().data(), out.Size()))
        return Fail();
    m_position += out.Size();

    if (!Patch32(part.moviStart + 4, uint32_t(moviEnd - part.moviStart - 8))
        || !Patch32(part.riffStart + 4, uint32_t(m_position - part.riffStart - 8)))
        return false;
    return m_file.Seek(m_position) || Fail();
}

bool AviWriter::Patch32(uint64_t position, uint32_t value)
{
    uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    if (!m_file.Seek(position) || !m_file.Write(bytes, sizeof bytes))
        return Fail();
    return true;
}

bool AviWriter::WriteFrame(const uint8_t* pixels)
{
    if (!m_open)
        return false;
    if (m_framesWritten >= m_announcedFrames)
        return Fail();
    const uint8_t* data = nullptr;
    size_t size = 0;
    if (!m_compressor->Compress(m_format, pixels, &data, &size) || size > kMaxAviFrameBytes)
        return Fail();

    // A part ends before a frame would carry it, with its indexes, past the part limit.
    Part* part = &m_parts.back();
    const size_t frames = part->chunkPositions.size();
    uint64_t projected = m_position - part->riffStart + kFrameAlignment + 8 + 8 + Padded(size)
        + StandardIndexBytes(frames + 1);
    if (m_parts.size() == 1)
        projected += LegacyIndexBytes(frames + 1);
    if (projected > kMaxAviPartBytes && frames > 0) {
        if (!EndPart() || !BeginPart())
            return false;
        part = &m_parts.back();
    }

    if (uint64_t gap = AlignmentGap(m_position, size)) {
        static const uint8_t kZeros[kFrameAlignment + 8] = {};
        uint32_t junk[2] = {FourCc("JUNK"), uint32_t(gap - 8)};
        if (!m_file.Write(junk, sizeof junk) || !m_file.Write(kZeros, size_t(gap - 8)))
            return Fail();
        m_position += gap;
    }
    uint8_t header[8];
    uint32_t chunkId = ChunkId(*m_compressor);
    uint32_t size32 = uint32_t(size);
    std::memcpy(header, &chunkId, 4); // both little-endian, as the format stores them
    std::memcpy(header + 4, &size32, 4);
    static const uint8_t kPad = 0;
    if (!m_file.Write(header, sizeof header) || !m_file.Write(data, size)
        || ((size & 1) && !m_file.Write(&kPad, 1)))
        return Fail();
    part->chunkPositions.push_back(m_position);
    part->chunkSizes.push_back(size32);
    m_position += 8 + Padded(size);
    m_largestChunk = std::max(m_largestChunk, size32);
    ++m_framesWritten;
    return true;
}

bool AviWriter::Finish()
{
    if (!m_open)
        return false;
    if (!EndPart())
        return false;
    std::vector<uint8_t> headers = BuildHeaders(uint32_t(m_framesWritten), m_firstPartFrames);
    // The first part's RIFF size sits inside the rebuilt headers; keep the one EndPart wrote.
    if (!m_file.Seek(8) || !m_file.Write(headers.data() + 8, headers.size() - 8))
        return Fail();
    m_open = false;
    return m_file.Commit();
}

void AviWriter::Abandon()
{
    m_file.Abandon();
    m_open = false;
    m_framesWritten = 0;
    m_position = 0;
    m_largestChunk = 0;
    m_firstPartFrames = 0;
    m_parts.clear();
    m_superIndex.clear();
}

bool AviWriter::Fail()
{
    Abandon();
    return false;
}

} // namespace Ostrel::Export
