#include "export/MovieFile.h"

#include "base/WorkAbandon.h"
#include "export/AviWriter.h"

namespace Ostrel::Export {

MovieResult WriteMovieFile(const std::string& path, const VideoFrameFormat& format,
                           uint64_t frameCount, ICompressorChooser& chooser,
                           const MovieFrameSource& frames)
{
    if (!AviWriter::IsWritable(format, frameCount) || !frames)
        return MovieResult::kFailed;

    CompressorChoice choice;
    switch (chooser.Choose(choice)) {
    case ChoiceResult::kChosen:
        break;
    case ChoiceResult::kCancelled:
        return MovieResult::kCancelled;
    case ChoiceResult::kFailed:
        return MovieResult::kFailed;
    }
    std::unique_ptr<IVideoCompressor> compressor = CreateVideoCompressor(choice);
    if (!compressor)
        return MovieResult::kFailed;

    AviWriter writer;
    if (!writer.Open(path, format, frameCount, *compressor))
        return MovieResult::kFailed;
    for (uint64_t i = 0; i < frameCount; ++i) {
        // The program's end drops the movie between frames instead of waiting for the rest.
        const uint8_t* pixels = Qel::ShouldAbandonWork() ? nullptr : frames(uint32_t(i));
        if (!pixels || !writer.WriteFrame(pixels)) {
            writer.Abandon();
            return MovieResult::kFailed;
        }
    }
    if (Qel::ShouldAbandonWork()) {
        writer.Abandon();
        return MovieResult::kFailed;
    }
    return writer.Finish() ? MovieResult::kWritten : MovieResult::kFailed;
}

} // namespace Ostrel::Export
