#pragma once
// The outside tools that check what the exports wrote (assimp, pngcheck, ImageMagick, ffprobe,
// ffmpeg): running one from an argument vector, never through a shell, and reading their answers.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "platform/Subprocess.h"

namespace TestSupport {

// Runs an outside checking tool; a missing tool fails the test with a hint. With
// StandardError::kCollected what the tool reports on standard error is part of the output.
inline Platform::ProcessResult RunTool(const std::vector<std::string>& argv,
                                       Platform::StandardError errors = Platform::StandardError::kShared)
{
    Platform::ProcessResult result = Platform::RunProcess(argv, 1 << 20, {}, errors);
    EXPECT_EQ(result.outcome, Platform::ProcessResult::Outcome::kExited)
        << argv[0] << " is missing (scripts/setup.sh installs it)";
    return result;
}

// One number of assimp's summary ("Faces:    12"); -1 when the label is absent.
inline int AssimpCount(const std::string& info, const std::string& label)
{
    std::smatch match;
    const std::regex line("\\n" + label + ":\\s+(\\d+)");
    return std::regex_search(info, match, line) ? std::stoi(match[1]) : -1;
}

// The lines of a tool's output, without their line ends.
inline std::vector<std::string> OutputLines(const std::string& output)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos)
            end = output.size();
        lines.push_back(output.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// " (status N)" for a tool that did not exit with 0, else empty.
inline std::string FailureNote(const Platform::ProcessResult& run)
{
    if (run.outcome == Platform::ProcessResult::Outcome::kExited && run.exitStatus == 0)
        return {};
    return " (status " + std::to_string(run.exitStatus) + ")";
}

// ffprobe's view of the first video stream, frames counted by decoding: key=value pairs, and
// under "error" whatever else it printed.
inline std::map<std::string, std::string> ProbeVideo(const std::string& path)
{
    const Platform::ProcessResult run =
        RunTool({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                 "stream=codec_name,width,height,r_frame_rate,nb_frames,nb_read_frames:stream_tags=title",
                 "-of", "default=noprint_wrappers=1", path},
                Platform::StandardError::kCollected);
    std::map<std::string, std::string> values;
    for (const std::string& line : OutputLines(run.output)) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos)
            values[line.substr(0, eq)] = line.substr(eq + 1);
        else if (!line.empty())
            values["error"] += line;
    }
    if (!FailureNote(run).empty())
        values["error"] += FailureNote(run);
    return values;
}

// Frames ffprobe decodes and lists, one line each; -1 when ffprobe failed or said anything else.
inline int CountDecodedFrames(const std::string& path)
{
    const Platform::ProcessResult run =
        RunTool({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "frame=pict_type", "-of",
                 "csv", path},
                Platform::StandardError::kCollected);
    if (!FailureNote(run).empty())
        return -1;
    int frames = 0;
    for (const std::string& line : OutputLines(run.output)) {
        if (line.compare(0, 6, "frame,") != 0)
            return -1;
        ++frames;
    }
    return frames;
}

// What a full decode by ffmpeg prints at level error: empty for a sound file.
inline std::string DecodeErrors(const std::string& path)
{
    const Platform::ProcessResult run =
        RunTool({"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-f", "null", "-"},
                Platform::StandardError::kCollected);
    return run.output + FailureNote(run);
}

// All frames decoded by ffmpeg into packed pixels of pixelFormat (for instance bgr24).
inline std::vector<uint8_t> DecodeAll(const std::string& path, const std::string& pixelFormat,
                                      const std::string& scratch)
{
    const Platform::ProcessResult run = RunTool({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", path, "-f",
                                                 "rawvideo", "-pix_fmt", pixelFormat, scratch});
    if (!FailureNote(run).empty())
        return {};
    FILE* file = std::fopen(scratch.c_str(), "rb");
    if (!file)
        return {};
    std::vector<uint8_t> bytes;
    char buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + got);
    std::fclose(file);
    std::remove(scratch.c_str());
    return bytes;
}

// The MD5 of every decoded frame as ffmpeg's framemd5 lists it, in order; input is the input's
// arguments: "-i" and the file, after any options that must precede it (a raw file's size and
// pixel format).
inline std::vector<std::string> FrameMd5s(const std::vector<std::string>& input)
{
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-v", "error"};
    argv.insert(argv.end(), input.begin(), input.end());
    argv.insert(argv.end(), {"-pix_fmt", "bgr24", "-f", "framemd5", "-"});
    const Platform::ProcessResult run = RunTool(argv);
    std::vector<std::string> sums;
    if (!FailureNote(run).empty())
        return sums;
    for (const std::string& line : OutputLines(run.output)) {
        const size_t comma = line.rfind(',');
        if (!line.empty() && line[0] != '#' && comma != std::string::npos)
            sums.push_back(line.substr(line.find_first_not_of(' ', comma + 1)));
    }
    return sums;
}

} // namespace TestSupport
