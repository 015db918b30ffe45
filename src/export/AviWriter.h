#pragma once
// Writes an AVI file with one video stream: 30 frames per second, every frame a key frame, the
// frames in the format of the compressor given. Past the first part of 1 GB the file goes on in
// OpenDML 'AVIX' parts, each with its own index; the legacy 'idx1' index covers the first part.
// Audio, several streams, interleaving and frames that are not key frames are not written.
//
// The file is saved through a temporary file in the target's folder: the target is replaced
// only by a successful Finish, and any failure leaves the previous file as it was.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "export/VideoCompressor.h"
#include "platform/AtomicFile.h"

namespace Ostrel::Export {

// No RIFF part grows past this many bytes, however a gigabyte is counted (10^9 or 2^30):
// older readers stop at 1 GB in the first part.
inline constexpr uint64_t kMaxAviPartBytes = 1000000000;
// The largest frame chunk; the rest of a part is left for its headers and indexes.
inline constexpr uint64_t kMaxAviFrameBytes = kMaxAviPartBytes - 1000000;
// The frame rectangle of the stream header holds 16-bit signed coordinates.
inline constexpr uint32_t kMaxAviDimension = 32767;
// Slots of the OpenDML super index, reserved in the header: one per part, so about 256 GB.
inline constexpr uint32_t kAviSuperIndexSlots = 256;
// Frames per second: dwRate / dwScale.
inline constexpr uint32_t kAviFrameRate = 30;
inline constexpr uint32_t kAviFrameScale = 1;

class AviWriter {
public:
    AviWriter() = default;
    ~AviWriter();
    AviWriter(const AviWriter&) = delete;
    AviWriter& operator=(const AviWriter&) = delete;

    // The checks Open makes before it touches the file system: a frame of at least 1 x 1 that
    // the headers can describe and one chunk can hold, a stride that covers a row, and a frame
    // count that fits the 32-bit frame counters.
    static bool IsWritable(const VideoFrameFormat& format, uint64_t frameCount);

    // Starts the temporary file and writes the headers for frameCount frames. The compressor
    // must outlive the writer's use of it. False when the format is refused or the temporary
    // file cannot be made (nothing is created then).
    bool Open(const std::string& path, const VideoFrameFormat& format, uint64_t frameCount,
              IVideoCompressor& compressor);
    // Compresses and appends one frame (bottom-up rows as in the format). False on any
    // failure, after which the movie is abandoned; also false for more frames than announced.
    bool WriteFrame(const uint8_t* pixels);
    // Writes the indexes, patches the sizes and counts, and replaces the target. False (the
    // temporary file removed, the target untouched) when anything failed on the way.
    bool Finish();
    // Drops the movie: the temporary file is removed, the target untouched.
    void Abandon();

    uint64_t FramesWritten() const { return m_framesWritten; }

private:
    struct Part {
        uint64_t riffStart = 0;     // position of "RIFF"
        uint64_t moviStart = 0;     // position of the "LIST" that holds "movi"
        std::vector<uint64_t> chunkPositions; // of each frame chunk's header
        std::vector<uint32_t> chunkSizes;     // data bytes, without the pad byte
    };
    struct SuperIndexEntry {
        uint64_t offset = 0;
        uint32_t size = 0;
        uint32_t duration = 0;
    };

    std::vector<uint8_t> BuildHeaders(uint32_t totalFrames, uint32_t firstPartFrames) const;
    bool BeginPart();
    bool EndPart();
    bool Patch32(uint64_t position, uint32_t value);
    bool Fail();

    Platform::AtomicFileWriter m_file;
    IVideoCompressor* m_compressor = nullptr;
    VideoFrameFormat m_format;
    uint64_t m_announcedFrames = 0;
    uint64_t m_framesWritten = 0;
    uint64_t m_position = 0; // end of the file so far
    uint32_t m_largestChunk = 0;
    uint32_t m_firstPartFrames = 0;
    std::vector<Part> m_parts;
    std::vector<SuperIndexEntry> m_superIndex;
    bool m_open = false;
};

} // namespace Ostrel::Export
