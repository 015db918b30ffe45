#pragma once
// Synthetic movie frames, and the outside tools (ffprobe, ffmpeg) the movie tests check files
// with. A frame is a 24-bit bottom-up DIB: a smooth gradient (blue across, green down, red by
// frame number) with the frame number drawn in black on white at the top left.
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "export/VideoCompressor.h"

namespace TestSupport {

// 3 x 5 digit glyphs, one bit per cell, top row first.
inline const uint16_t kDigitGlyphs[10] = {
    0x7B6F, 0x2C97, 0x73E7, 0x73CF, 0x5BC9, 0x79CF, 0x79EF, 0x7249, 0x7BEF, 0x7BCF,
};

// Pixels of frame index at the format's stride; padding bytes are left at 0xCD so that a
// writer that stores them shows up.
inline std::vector<uint8_t> MakeMovieFrame(const Ostrel::Export::VideoFrameFormat& format, uint32_t index)
{
    std::vector<uint8_t> pixels(size_t(format.stride) * format.height, 0xCD);
    const uint32_t w = format.width, h = format.height;
    auto at = [&](uint32_t x, uint32_t yFromTop) {
        return pixels.data() + size_t(h - 1 - yFromTop) * format.stride + size_t(x) * 3;
    };
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* p = at(x, y);
            p[0] = uint8_t(w > 1 ? x * 255 / (w - 1) : 0);
            p[1] = uint8_t(h > 1 ? y * 255 / (h - 1) : 0);
            p[2] = uint8_t(64 + index * 5);
        }
    // The number, at a scale that makes it readable in a full-size frame.
    const uint32_t scale = h / 60;
    if (scale == 0)
        return pixels;
    std::string digits = std::to_string(index);
    const uint32_t margin = scale;
    const uint32_t boxW = uint32_t(digits.size()) * 4 * scale + margin;
    const uint32_t boxH = 5 * scale + 2 * margin;
    for (uint32_t y = 0; y < boxH && y < h; ++y)
        for (uint32_t x = 0; x < boxW + margin && x < w; ++x) {
            uint8_t* p = at(x, y);
            p[0] = p[1] = p[2] = 255;
        }
    for (size_t d = 0; d < digits.size(); ++d) {
        uint16_t glyph = kDigitGlyphs[digits[d] - '0'];
        for (uint32_t row = 0; row < 5; ++row)
            for (uint32_t col = 0; col < 3; ++col) {
                if (!(glyph >> (14 - (row * 3 + col)) & 1))
                    continue;
                for (uint32_t sy = 0; sy < scale; ++sy)
                    for (uint32_t sx = 0; sx < scale; ++sx) {
                        uint32_t x = margin + uint32_t(d) * 4 * scale + col * scale + sx;
                        uint32_t y = margin + row * scale + sy;
                        if (x < w && y < h) {
                            uint8_t* p = at(x, y);
                            p[0] = p[1] = p[2] = 0;
                        }
                    }
            }
    }
    return pixels;
}

// The frame as top-down rows of packed B, G, R (what ffmpeg's bgr24 holds).
inline std::vector<uint8_t> TopDownBgr(const Ostrel::Export::VideoFrameFormat& format, const std::vector<uint8_t>& dib)
{
    std::vector<uint8_t> out;
    out.reserve(size_t(format.width) * 3 * format.height);
    for (uint32_t y = 0; y < format.height; ++y) {
        const uint8_t* row = dib.data() + size_t(format.height - 1 - y) * format.stride;
        out.insert(out.end(), row, row + size_t(format.width) * 3);
    }
    return out;
}

struct ToolRun {
    int status = -1;
    std::string output; // standard output and standard error together
};

// Runs a fixed command line of the test's own making (paths inside a test folder).
inline ToolRun RunTool(const std::string& command)
{
    ToolRun run;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return run;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        run.output.append(buffer, got);
    run.status = ::pclose(pipe);
    return run;
}

inline std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// ffprobe's view of the first video stream, frames counted by decoding: key=value pairs.
inline std::map<std::string, std::string> ProbeVideo(const std::string& path)
{
    ToolRun run = RunTool("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                          "stream=codec_name,width,height,r_frame_rate,nb_frames,nb_read_frames"
                          ":stream_tags=title -of default=noprint_wrappers=1 " + Quoted(path));
    std::map<std::string, std::string> values;
    size_t start = 0;
    while (start < run.output.size()) {
        size_t end = run.output.find('\n', start);
        if (end == std::string::npos)
            end = run.output.size();
        std::string line = run.output.substr(start, end - start);
        size_t eq = line.find('=');
        if (eq != std::string::npos)
            values[line.substr(0, eq)] = line.substr(eq + 1);
        else if (!line.empty())
            values["error"] += line;
        start = end + 1;
    }
    if (run.status != 0)
        values["error"] += " (status " + std::to_string(run.status) + ")";
    return values;
}

// Frames ffprobe decodes and lists, one line each; -1 when ffprobe failed or said anything else.
inline int CountDecodedFrames(const std::string& path)
{
    ToolRun run = RunTool("ffprobe -v error -select_streams v:0 -show_entries frame=pict_type -of csv "
                          + Quoted(path));
    if (run.status != 0)
        return -1;
    int frames = 0;
    size_t start = 0;
    while (start < run.output.size()) {
        size_t end = run.output.find('\n', start);
        if (end == std::string::npos)
            end = run.output.size();
        if (run.output.compare(start, 6, "frame,") != 0)
            return -1;
        ++frames;
        start = end + 1;
    }
    return frames;
}

// What a full decode by ffmpeg prints at level error: empty for a sound file.
inline std::string DecodeErrors(const std::string& path)
{
    ToolRun run = RunTool("ffmpeg -nostdin -v error -i " + Quoted(path) + " -f null -");
    if (run.status != 0)
        run.output += " (status " + std::to_string(run.status) + ")";
    return run.output;
}

// All frames decoded by ffmpeg into packed pixels of pixelFormat (for instance bgr24).
inline std::vector<uint8_t> DecodeAll(const std::string& path, const std::string& pixelFormat,
                                      const std::string& scratch)
{
    ToolRun run = RunTool("ffmpeg -nostdin -v error -y -i " + Quoted(path) + " -f rawvideo -pix_fmt "
                          + pixelFormat + " " + Quoted(scratch));
    if (run.status != 0)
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

// The MD5 of every decoded frame as ffmpeg's framemd5 lists it, in order; input names the file
// together with any options that must precede it (a raw file's size and pixel format).
inline std::vector<std::string> FrameMd5s(const std::string& input)
{
    ToolRun run = RunTool("ffmpeg -nostdin -v error " + input + " -pix_fmt bgr24 -f framemd5 -");
    std::vector<std::string> sums;
    if (run.status != 0)
        return sums;
    size_t start = 0;
    while (start < run.output.size()) {
        size_t end = run.output.find('\n', start);
        if (end == std::string::npos)
            end = run.output.size();
        const std::string line = run.output.substr(start, end - start);
        const size_t comma = line.rfind(',');
        if (!line.empty() && line[0] != '#' && comma != std::string::npos)
            sums.push_back(line.substr(line.find_first_not_of(' ', comma + 1)));
        start = end + 1;
    }
    return sums;
}

} // namespace TestSupport
