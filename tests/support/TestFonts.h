#pragma once
// Fontconfig files that pin the fonts a test sees, so glyph tests do not depend on what else is
// installed: a folder with links to chosen font files and a configuration that lists only it.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/TempFolder.h"

namespace TestSupport {

// The Japanese-capable font that the setup script installs (the first path that exists).
inline std::string GothicFontFile()
{
    for (const char* path : {"/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf",
                             "/usr/share/fonts/truetype/fonts-japanese-gothic.ttf"})
        if (std::filesystem::exists(path))
            return path;
    return {};
}

// A Latin monospace face without kana.
inline std::string LatinMonoFontFile()
{
    const char* path = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
    return std::filesystem::exists(path) ? path : std::string();
}

class TestFontConfig {
public:
    // A configuration that knows exactly these font files (none: an empty configuration).
    explicit TestFontConfig(const std::vector<std::string>& files)
    {
        const std::string fonts = folder_.File("fonts");
        std::filesystem::create_directories(fonts);
        std::ofstream out(folder_.File("fonts.conf"));
        out << "<?xml version=\"1.0\"?>\n<fontconfig>\n";
        if (!files.empty()) {
            for (const std::string& file : files)
                std::filesystem::create_symlink(file, fonts + "/" + std::filesystem::path(file).filename().string());
            out << "  <dir>" << fonts << "</dir>\n  <cachedir>" << folder_.File("cache") << "</cachedir>\n";
        }
        out << "</fontconfig>\n";
    }
    std::string File() const { return folder_.File("fonts.conf"); }

private:
    TempFolder folder_;
};

} // namespace TestSupport
