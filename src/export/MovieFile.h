#pragma once
// One movie file from start to end: the compressor is chosen, the frames are fetched one by
// one and written, and the target is replaced only when every frame was written. A cancelled
// choice creates nothing; any failure leaves the previous file at the target as it was.
#include <cstdint>
#include <functional>
#include <string>

#include "export/CompressorChooser.h"
#include "export/VideoCompressor.h"

namespace Ostrel::Export {

enum class MovieResult { kWritten, kCancelled, kFailed };

// Gives the pixels of frame index (bottom-up rows as the format describes them), valid until
// the next call; null ends the movie as a failure.
using MovieFrameSource = std::function<const uint8_t*(uint32_t index)>;

// A format that cannot be written (see AviWriter::IsWritable) is refused before the chooser
// is asked and before any file is opened.
MovieResult WriteMovieFile(const std::string& path, const VideoFrameFormat& format,
                           uint64_t frameCount, ICompressorChooser& chooser,
                           const MovieFrameSource& frames);

} // namespace Ostrel::Export
