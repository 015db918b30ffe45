// Writes the program's built-in images: skin-generator <skin folder> [<picture folder>] writes
// <skin folder>/skin.tga and <skin folder>/cursor.tga and, with a picture folder, the 37 pictures
// <picture folder>/picture-00.png to picture-36.png. The build embeds the committed copies from
// src/framework/app/skin/ and src/windows/shell/pictures/. The pictures' labels need the pinned
// font (PictureCanvas.h); without it nothing of them is written.
#include "PictureArtwork.h"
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

int WritePictures(const std::string& folder)
{
    PictureArtwork::PinnedFont font;
    if (!font.IsReady()) {
        std::fprintf(stderr, "skin-generator: %s is missing or not the pinned IPAGothic (scripts/setup.sh installs it)\n",
                     PictureArtwork::kFontFile);
        return 1;
    }
    for (uint32_t slot = 0; slot < PictureArtwork::kPictureCount; ++slot) {
        const std::vector<uint8_t> png = PictureArtwork::DrawPicture(slot, font);
        char name[32];
        std::snprintf(name, sizeof name, "/picture-%02u.png", slot);
        if (png.empty() || !Write(folder + name, png)) {
            std::fprintf(stderr, "skin-generator: cannot draw or write %s%s\n", folder.c_str(), name);
            return 1;
        }
    }
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: skin-generator <skin folder> [<picture folder>]\n");
        return 2;
    }
    const std::string folder = argv[1];
    if (!Write(folder + "/skin.tga", SkinArtwork::EncodeRleTarga(SkinArtwork::DrawSkin())) ||
        !Write(folder + "/cursor.tga", SkinArtwork::EncodeRleTarga(SkinArtwork::DrawCursor()))) {
        std::fprintf(stderr, "skin-generator: cannot write into %s\n", folder.c_str());
        return 1;
    }
    return argc == 3 ? WritePictures(argv[2]) : 0;
}
