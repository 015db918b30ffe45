#pragma once
// The picture the footage benchmarks build on: 2048 x 2048, every pixel opaque, written once as an
// uncompressed Targa (read fast, so that decoding weighs little beside what is measured).
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace Bench {

inline constexpr uint32_t kFootageSide = 2048;

// An uncompressed 32-bit Targa of side x side, top-down, every pixel opaque.
inline bool WriteFootageTarga(const std::string& path, uint32_t side = kFootageSide)
{
    std::vector<uint8_t> file(18 + size_t(side) * side * 4);
    file[2] = 2; // true colour, uncompressed
    file[12] = uint8_t(side & 0xFF);
    file[13] = uint8_t(side >> 8);
    file[14] = uint8_t(side & 0xFF);
    file[15] = uint8_t(side >> 8);
    file[16] = 32;
    file[17] = 0x28; // top-down rows, 8 alpha bits
    uint8_t* p = file.data() + 18;
    for (uint32_t y = 0; y < side; ++y) {
        for (uint32_t x = 0; x < side; ++x, p += 4) {
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            p[2] = uint8_t(x ^ y);
            p[3] = 255;
        }
    }
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    return bool(out);
}

// Writes the picture (side x side) as footage.tga in a folder of that name under the temporary
// folder; its path, or an empty string when it could not be written.
inline std::string WriteFootagePicture(const char* folderName, uint32_t side = kFootageSide)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / folderName;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const std::string picture = (folder / "footage.tga").string();
    return WriteFootageTarga(picture, side) ? picture : std::string();
}

} // namespace Bench
