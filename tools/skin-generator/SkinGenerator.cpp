// Writes the skin's two built-in images: skin-generator <folder> writes <folder>/skin.tga and
// <folder>/cursor.tga. The build embeds the committed copies in src/framework/app/skin/.
#include "SkinArtwork.h"

#include <cstdio>
#include <string>

namespace {
bool Write(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: skin-generator <output folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    if (!Write(folder + "/skin.tga", SkinArtwork::EncodeRleTarga(SkinArtwork::DrawSkin())) ||
        !Write(folder + "/cursor.tga", SkinArtwork::EncodeRleTarga(SkinArtwork::DrawCursor()))) {
        std::fprintf(stderr, "skin-generator: cannot write into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
