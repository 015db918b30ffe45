// The built-in pictures: the stored files (256 x 256 PNGs with their slot's channels, checked by
// our reader, by their header bytes and by pngcheck), that the generator draws them again byte for
// byte with the pinned font (a 32-bit x86 build within one level inside the labels, where its
// FreeType draws glyph edges differently) and that no pointer it draws hides another line's
// label, and, in a real window under the X server, the slots' textures after Load and Release, a
// framed picture that keeps drawing its texture after Release and hands the texture name to the
// frame's deletion list when it goes; and, through the program's own start and end, every
// picture's name deleted once while the GL context still exists.
// Runs alone: another window on the shared X server would take the keyboard focus mid-script.
// sanitize: serial
#include "windows/shell/BuiltinTextures.h"
#include "windows/shell/MainmenuWindow.h"
#include "windows/shell/ProgramEntry.h"
#include "windows/shell/controls/PageBlocks.h"
#include "windows/explorer/FootageList.h"
#include "windows/explorer/_2DFootageProperty.h"
#include "windows/timeline/DepthBrushPanel.h"

#include "base/BuiltinMemoryStream.h"
#include "base/Log.h"
#include "framework/app/TextureDeletion.h"
#include "framework/widgets/Mark.h"
#include "framework/widgets/RootWindow.h"
#include "imaging/Bitmap.h"
#include "imaging/PngDecoder.h"
#include "platform/Gl.h"
#include "support/OutsideTools.h"
#include "support/TempFolder.h"

#include "../../../tools/skin-generator/PictureArtwork.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/InputScript.h"
#include "support/WidgetDrawing.h"

namespace {

namespace BuiltinTextures = Ostrel::BuiltinTextures;
using Zorbel::Windows::RootWindow;
using TestSupport::DriverMode;
using TestSupport::InputScript;

constexpr uint8_t kRgb = 2, kRgba = 6;

// The channels of every slot, as the program's picture table gives them.
constexpr uint8_t kColourTypes[BuiltinTextures::kCount] = {
    kRgb,  kRgb,  kRgb,  kRgb,  kRgb,  kRgba, kRgba, kRgb,  kRgb,  kRgb,  // 0-9
    kRgb,  kRgb,  kRgba, kRgba, kRgb,  kRgb,  kRgba, kRgba, kRgb,  kRgb,  // 10-19
    kRgb,  kRgba, kRgba, kRgba, kRgba, kRgba, kRgba, kRgba, kRgb,  kRgba, // 20-29
    kRgb,  kRgba, kRgba, kRgb,  kRgb,  kRgb,  kRgb,                       // 30-36
};

std::vector<uint8_t> Stored(uint32_t slot)
{
    const BuiltinTextures::StoredPicture p = BuiltinTextures::GetStoredPicture(slot);
    return p.bytes ? std::vector<uint8_t>(p.bytes, p.bytes + p.size) : std::vector<uint8_t>();
}

uint32_t BigEndian(const uint8_t* p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

} // namespace

TEST(BuiltinPictures, StoredFilesAreSquarePngsWithTheirSlotsChannels)
{
    TestSupport::TempFolder folder;
    std::vector<std::string> argv = {"pngcheck", "-q"};
    uint64_t total = 0;
    for (uint32_t slot = 0; slot < BuiltinTextures::kCount; ++slot) {
        SCOPED_TRACE(slot);
        const std::vector<uint8_t> file = Stored(slot);
        ASSERT_GE(file.size(), 33u);
        total += file.size();
        // IHDR straight from the bytes: the signature, then width, height, depth 8, colour type.
        static const uint8_t signature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
        EXPECT_TRUE(std::equal(signature, signature + 8, file.begin()));
        EXPECT_EQ(std::string(file.begin() + 12, file.begin() + 16), "IHDR");
        EXPECT_EQ(BigEndian(&file[16]), 256u);
        EXPECT_EQ(BigEndian(&file[20]), 256u);
        EXPECT_EQ(file[24], 8);
        EXPECT_EQ(file[25], kColourTypes[slot]);
        EXPECT_EQ(file[28], 0) << "not interlaced";

        Qel::BuiltinMemoryStream stream(file.data(), uint32_t(file.size()));
        Qel::Imaging::Bitmap<Qel::Allocator> bitmap;
        Qel::Imaging::PngBitmapDecoder<Qel::BuiltinMemoryStream, Qel::Allocator> decoder;
        decoder.SetStream(&stream);
        ASSERT_TRUE(decoder.Decode(bitmap));
        EXPECT_EQ(bitmap.info.width, 256u);
        EXPECT_EQ(bitmap.info.height, 256u);
        EXPECT_EQ(bitmap.info.format, kColourTypes[slot] == kRgba ? Qel::Imaging::kFormatA8R8G8B8
                                                                  : Qel::Imaging::kFormatR8G8B8);

        char name[32];
        std::snprintf(name, sizeof name, "picture-%02u.png", slot);
        std::ofstream(folder.File(name), std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                                  std::streamsize(file.size()));
        argv.push_back(folder.File(name));
    }
    EXPECT_EQ(BuiltinTextures::GetStoredPicture(BuiltinTextures::kCount).bytes, nullptr);
    // Flat areas keep the pictures small: all of them well under a megabyte.
    EXPECT_LT(total, 1000000u);
    // pngcheck -q prints only the files it finds fault with.
    const Platform::ProcessResult run = TestSupport::RunTool(argv, Platform::StandardError::kCollected);
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_EQ(run.output, "");
}

namespace {

// FreeType's smooth rasteriser settles when it is compiled how it cuts a glyph's quadratic curves
// into lines: in equal steps where SSE2 is there (every x86-64 build), by halving the curve where it
// is not, as in Debian's i386 library, built for the plain i686. The hinted outlines are the same
// points in both builds, but some edge pixels of a glyph get 1 or 2 levels more or less coverage,
// which reach a label's pixels as at most 1. So against the committed pictures, drawn by a 64-bit
// generator, a 32-bit build may differ by that much inside the labels, and nowhere else.
#if defined(__i386__)
constexpr int kLabelTolerance = 1;
#else
constexpr int kLabelTolerance = 0;
#endif

struct DecodedPicture {
    std::vector<uint8_t> bytes; // rows of packed pixels, top first
    uint32_t width = 0, height = 0, channels = 0;
};

DecodedPicture Decode(const std::vector<uint8_t>& file)
{
    DecodedPicture out;
    Qel::BuiltinMemoryStream stream(file.data(), uint32_t(file.size()));
    Qel::Imaging::Bitmap<Qel::Allocator> bitmap;
    Qel::Imaging::PngBitmapDecoder<Qel::BuiltinMemoryStream, Qel::Allocator> decoder;
    decoder.SetStream(&stream);
    if (file.empty() || !decoder.Decode(bitmap))
        return out;
    out.width = bitmap.info.width;
    out.height = bitmap.info.height;
    out.channels = bitmap.info.format == Qel::Imaging::kFormatA8R8G8B8 ? 4 : 3;
    const uint32_t row = out.width * out.channels;
    for (uint32_t y = 0; y < out.height; ++y) {
        const uint8_t* p = static_cast<const uint8_t*>(bitmap.info.pixels) + size_t(y) * bitmap.info.pitch;
        out.bytes.insert(out.bytes.end(), p, p + row);
    }
    return out;
}

// Whether a texel of a slot's stored picture takes in a pixel that a label's glyphs may touch: a
// glyph's mask reaches one pixel left of its pen, three right of its advance and two below its
// cell, and bold widens it by one.
bool TouchesALabel(const PictureArtwork::Canvas& canvas, uint32_t ox, uint32_t oy)
{
    const int64_t w = canvas.pixelWidth(), h = int64_t(PictureArtwork::Canvas::kHeight) * PictureArtwork::Canvas::kScale;
    // Texel (ox, oy) of 256 x 256 takes in the surface pixels [ox w / 256, (ox + 1) w / 256).
    const int64_t sx0 = int64_t(ox) * w / 256, sx1 = ((int64_t(ox) + 1) * w + 255) / 256;
    const int64_t sy0 = int64_t(oy) * h / 256, sy1 = ((int64_t(oy) + 1) * h + 255) / 256;
    constexpr int s = PictureArtwork::Canvas::kScale;
    for (const PictureArtwork::Canvas::Box& label : canvas.labels()) {
        const int64_t x0 = int64_t(label.x0) * s - 2, x1 = int64_t(label.x1) * s + 4;
        const int64_t y0 = int64_t(label.y0) * s - 1, y1 = int64_t(label.y1) * s + 3;
        if (sx0 < x1 && x0 < sx1 && sy0 < y1 && y0 < sy1)
            return true;
    }
    return false;
}

} // namespace

TEST(BuiltinPictures, TheGeneratorDrawsTheCommittedFilesAgainWithThePinnedFont)
{
    PictureArtwork::PinnedFont font;
    ASSERT_TRUE(font.IsReady()) << PictureArtwork::kFontFile
                                << " is missing or not the pinned IPAGothic (scripts/setup.sh installs it)";
    if (kLabelTolerance > 0)
        std::printf("Label pixels may differ by %d from the committed pictures: this build's FreeType (Debian's "
                    "i386 library, built without SSE2) flattens the glyphs' curves by halving them, the 64-bit "
                    "one that drew them in equal steps.\n",
                    kLabelTolerance);
    const uint32_t language = Ostrel::Localization::CurrentLanguage;
    uint32_t exact = 0;
    for (uint32_t slot = 0; slot < BuiltinTextures::kCount; ++slot) {
        SCOPED_TRACE(slot);
        const std::vector<uint8_t> drawn = PictureArtwork::DrawPicture(slot, font), stored = Stored(slot);
        ASSERT_FALSE(drawn.empty());
        if (drawn == stored) {
            ++exact;
            continue;
        }
        if (kLabelTolerance == 0) {
            ADD_FAILURE() << "the generator draws picture " << slot << " differently";
            continue;
        }
        const DecodedPicture a = Decode(drawn), b = Decode(stored);
        ASSERT_EQ(a.bytes.size(), 256u * 256u * a.channels);
        ASSERT_EQ(a.channels, b.channels);
        ASSERT_EQ(a.bytes.size(), b.bytes.size());
        PictureArtwork::Canvas canvas(PictureArtwork::kSlots[slot].designWidth, PictureArtwork::C(0), font);
        PictureArtwork::DrawSlot(slot, canvas);
        uint32_t differing = 0, outside = 0, beyond = 0;
        for (size_t i = 0; i < a.bytes.size(); ++i) {
            const int d = std::abs(int(a.bytes[i]) - int(b.bytes[i]));
            if (d == 0)
                continue;
            ++differing;
            const uint32_t texel = uint32_t(i / a.channels);
            outside += !TouchesALabel(canvas, texel % 256, texel / 256);
            beyond += d > kLabelTolerance;
        }
        EXPECT_EQ(beyond, 0u) << "bytes of picture " << slot << " differ by more than " << kLabelTolerance;
        EXPECT_EQ(outside, 0u) << "bytes of picture " << slot << " differ away from its labels";
        std::printf("Picture %u: %u bytes differ, %u of them by more than %d, %u away from its labels.\n", slot,
                    differing, beyond, kLabelTolerance, outside);
    }
    if (kLabelTolerance > 0)
        std::printf("%u of %u pictures are the committed bytes.\n", exact, BuiltinTextures::kCount);
    EXPECT_EQ(Ostrel::Localization::CurrentLanguage, language) << "drawing leaves the language as it was";
}

// A mouse pointer drawn into a schematic window hides no label but one of the line it points at:
// the labels of the other lines stay readable in both languages, whose labels differ in width.
TEST(BuiltinPictures, APointerCoversOnlyLabelsOfTheLineItPointsAt)
{
    PictureArtwork::PinnedFont font;
    ASSERT_TRUE(font.IsReady());
    using Box = PictureArtwork::Canvas::Box;
    // A label's box is its whole text cell, which its glyphs do not fill to the edge: a pointer's
    // rim may touch the cell by this much.
    constexpr int kCellMargin = 2;
    const auto overlap = [](const Box& pointer, const Box& label) {
        return pointer.x0 < label.x1 - kCellMargin && label.x0 + kCellMargin < pointer.x1 &&
               pointer.y0 < label.y1 - kCellMargin && label.y0 + kCellMargin < pointer.y1;
    };
    uint32_t pointers = 0;
    for (uint32_t slot = 0; slot < BuiltinTextures::kCount; ++slot) {
        SCOPED_TRACE(slot);
        PictureArtwork::Canvas canvas(PictureArtwork::kSlots[slot].designWidth, PictureArtwork::C(0), font);
        PictureArtwork::DrawSlot(slot, canvas);
        for (const PictureArtwork::Canvas::PointerMark& pointer : canvas.pointers()) {
            ++pointers;
            for (const Box& label : canvas.labels())
                if (overlap(pointer.box, label)) {
                    EXPECT_TRUE(pointer.tip.y >= label.y0 && pointer.tip.y <= label.y1)
                        << "the pointer at " << pointer.tip.x << "," << pointer.tip.y << " covers the label at "
                        << label.x0 << "," << label.y0 << "-" << label.x1 << "," << label.y1;
                }
        }
    }
    EXPECT_GT(pointers, 10u) << "the schematic windows show their pointers";
}

// The English and Japanese versions of one illustration carry labels of their own language.
TEST(BuiltinPictures, LanguagePairsDiffer)
{
    const std::pair<uint32_t, uint32_t> pairs[] = {{7, 9},   {8, 10},  {11, 15}, {12, 16}, {13, 17}, {14, 18},
                                                   {19, 20}, {23, 25}, {24, 26}, {27, 29}, {28, 30}, {33, 34}};
    for (const auto& [english, japanese] : pairs) {
        SCOPED_TRACE(english);
        EXPECT_EQ(PictureArtwork::kSlots[english].language, int(Ostrel::Localization::kEnglish));
        EXPECT_EQ(PictureArtwork::kSlots[japanese].language, int(Ostrel::Localization::kJapanese));
        EXPECT_NE(Stored(english), Stored(japanese));
    }
}

// ---- what the pictures show ----

namespace {

using Texts = std::vector<std::u16string>;

std::u16string TextOf(Zorbel::Windows::Controls::Text* text)
{
    return text ? std::u16string(text->GetText().begin(), text->GetText().end()) : std::u16string();
}

// The labels of a list's rows in order, separators left out.
Texts RowTexts(Zorbel::Windows::Controls::List* list)
{
    Texts out;
    for (uint32_t i = 0; list && i < list->GetRowCount(); ++i) {
        Zorbel::Windows::Controls::ListRow* row = list->RowAt(i);
        Zorbel::Windows::Controls::ListCell* cell = row ? row->GetCell(0) : nullptr;
        auto* text = cell ? Zorbel::Windows::WindowCast<Zorbel::Windows::Controls::Text>(cell->ChildAt(0)) : nullptr;
        if (text)
            out.push_back(TextOf(text));
    }
    return out;
}

// The first text inside a window, depth first.
Zorbel::Windows::Controls::Text* FirstText(Zorbel::Windows::IWindow* window)
{
    if (!window)
        return nullptr;
    if (auto* text = Zorbel::Windows::WindowCast<Zorbel::Windows::Controls::Text>(window))
        return text;
    for (uint32_t i = 0; i < window->ChildCount(); ++i)
        if (auto* text = FirstText(window->ChildAt(i)))
            return text;
    return nullptr;
}

// The labels a slot's picture draws inside a box of design units, in drawing order.
Texts LabelsIn(uint32_t slot, PictureArtwork::PinnedFont& font, int x0, int y0, int x1, int y1)
{
    PictureArtwork::Canvas canvas(PictureArtwork::kSlots[slot].designWidth, PictureArtwork::C(0), font);
    PictureArtwork::DrawSlot(slot, canvas);
    Texts out;
    for (size_t i = 0; i < canvas.labels().size(); ++i) {
        const PictureArtwork::Canvas::Box& label = canvas.labels()[i];
        if (label.x0 >= x0 && label.y0 >= y0 && label.x0 < x1 && label.y0 < y1)
            out.push_back(canvas.labelTexts()[i]);
    }
    return out;
}

std::string Joined(const Texts& texts)
{
    std::string out;
    for (const std::u16string& t : texts) {
        Qel::String<char> line;
        Qel::Utf16ToUtf8(line, Qel::ConstString<char16_t>(t.data(), uint32_t(t.size())));
        out += (out.empty() ? "" : " | ") + std::string(line.CStr());
    }
    return out;
}

} // namespace

// The menus and lists that the tutorial's pictures show open are the program's own, in the
// picture's language: the main menu's titles with the Window or the File drop-down, the footage
// list's background popup and the depth brush's tool list, read from the real windows; and the
// footage page's pick button reads as the real one does.
TEST(BuiltinPictures, TheMenusTheyShowAreTheProgramsOwn)
{
    PictureArtwork::PinnedFont font;
    ASSERT_TRUE(font.IsReady());
    const uint32_t language = Ostrel::Localization::CurrentLanguage;
    const auto project = Qel::MakeCounted<Ostrel::Projects::Project>();
    struct Case {
        uint32_t slot;
        const char* what;
        // The real menu's labels (built in the slot's language) and the box of the picture's.
        std::function<Texts()> real;
        int x0, y0, x1, y1;
    };
    const auto menuBar = [&] {
        const auto bar = Qel::MakeCounted<Ostrel::Windows::MainmenuWindow>(project);
        Texts titles;
        for (const auto& title : bar->titles)
            titles.push_back(TextOf(title->GetItem()->GetLabel()));
        return titles;
    };
    const auto dropDown = [&](uint32_t title) {
        return [&, title] { return RowTexts(Qel::MakeCounted<Ostrel::Windows::MainmenuWindow>(project)->popups[title].Get()); };
    };
    const auto footageListPopup = [&] {
        const auto list = Qel::MakeCounted<Ostrel::Windows::ExplorerWindow::FootageList>(project);
        list->ShowListPopup();
        return RowTexts(list->GetPopup());
    };
    const auto toolList = [&] {
        const auto brush = Qel::MakeCounted<Ostrel::Windows::ToolboxWindow::_2DFootageToolbox::DepthBrush>(nullptr, project);
        return RowTexts(brush->toolCombo->GetList());
    };
    const auto pickButton = [&] {
        const auto footage = Qel::MakeCounted<Ostrel::Projects::_2DFootage>(project.Get(), nullptr);
        const auto page =
            Qel::MakeCounted<Ostrel::Windows::ExplorerWindow::FootageProperty::_2DFootageProperty>(footage);
        return Texts{TextOf(FirstText(page->imagePick.Get()))};
    };
    const Case cases[] = {
        {7, "main menu titles", menuBar, 0, 0, 512, 44},
        {9, "main menu titles", menuBar, 0, 0, 512, 44},
        {7, "Window drop-down", dropDown(1), 0, 44, 512, 256},
        {9, "Window drop-down", dropDown(1), 0, 44, 512, 256},
        {28, "main menu titles", menuBar, 0, 0, 341, 40},
        {30, "main menu titles", menuBar, 0, 0, 341, 40},
        {28, "File drop-down", dropDown(0), 0, 40, 180, 256},
        {30, "File drop-down", dropDown(0), 0, 40, 180, 256},
        {12, "footage list popup", footageListPopup, 0, 100, 256, 256},
        {16, "footage list popup", footageListPopup, 0, 100, 256, 256},
        {33, "depth brush tools", toolList, 86, 60, 199, 256},
        {34, "depth brush tools", toolList, 86, 60, 199, 256},
        {13, "pick button", pickButton, 202, 110, 244, 146},
        {17, "pick button", pickButton, 202, 110, 244, 146},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.slot) + " " + c.what);
        Ostrel::Localization::CurrentLanguage = uint32_t(PictureArtwork::kSlots[c.slot].language);
        const Texts real = c.real();
        Ostrel::Localization::CurrentLanguage = language;
        ASSERT_FALSE(real.empty());
        EXPECT_EQ(Joined(LabelsIn(c.slot, font, c.x0, c.y0, c.x1, c.y1)), Joined(real));
    }
}

// ---- textures ----

namespace {

std::vector<uint32_t> g_deleted;
void RecordDeletion(int32_t count, const uint32_t* names)
{
    for (int32_t i = 0; i < count; ++i)
        g_deleted.push_back(names[i]);
    glDeleteTextures(count, names);
}

struct BuiltinTexturesDrawing : TestSupport::GlyphDrawingTest {
    void SetUp() override
    {
        GlyphDrawingTest::SetUp();
        g_deleted.clear();
    }
    void TearDown() override
    {
        BuiltinTextures::Release();
        Zorbel::InstallTextureDeleter(nullptr);
        GlyphDrawingTest::TearDown();
    }
    uint32_t At(float x, float y) const
    {
        const Qel::Vector2<float> p = projection.ToPixel(x, y);
        uint32_t c = 0;
        EXPECT_TRUE(pixels.At(p.x, p.y, c)) << x << "," << y;
        return c;
    }

    TestSupport::PixelReader pixels;
    TestSupport::ScreenProjection projection;
};

GLint TextureParameter(uint32_t name, GLenum parameter)
{
    GLint value = 0;
    glBindTexture(GL_TEXTURE_2D, name);
    glGetTexParameteriv(GL_TEXTURE_2D, parameter, &value);
    glBindTexture(GL_TEXTURE_2D, 0);
    return value;
}

GLint TextureLevelParameter(uint32_t name, GLenum parameter)
{
    GLint value = 0;
    glBindTexture(GL_TEXTURE_2D, name);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, parameter, &value);
    glBindTexture(GL_TEXTURE_2D, 0);
    return value;
}

} // namespace

TEST_F(BuiltinTexturesDrawing, SlotsHoldClampedNearestTexturesUntilReleaseAndAShownPictureOutlivesIt)
{
    namespace Unit = Zorbel::Windows::Unit;
    InputScript script(DriverMode::Xvfb);
    std::vector<uint32_t> names;
    uint32_t shownName = 0;
    Ostrel::Windows::Controls::EdgePicture* frame = nullptr;
    script.Run([&](RootWindow& root) {
        Zorbel::InstallTextureDeleter(&RecordDeletion);
        BuiltinTextures::Load();
        for (uint32_t slot = 0; slot < BuiltinTextures::kCount; ++slot) {
            SCOPED_TRACE(slot);
            const Zorbel::TextureHandleRef texture = BuiltinTextures::Get(slot);
            ASSERT_TRUE(texture);
            ASSERT_NE(texture->name, 0u);
            names.push_back(texture->name);
            EXPECT_EQ(TextureParameter(texture->name, GL_TEXTURE_WRAP_S), GL_CLAMP);
            EXPECT_EQ(TextureParameter(texture->name, GL_TEXTURE_WRAP_T), GL_CLAMP);
            EXPECT_EQ(TextureParameter(texture->name, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
            EXPECT_EQ(TextureParameter(texture->name, GL_TEXTURE_MIN_FILTER), GL_NEAREST);
            EXPECT_EQ(TextureLevelParameter(texture->name, GL_TEXTURE_WIDTH), 256);
            EXPECT_EQ(TextureLevelParameter(texture->name, GL_TEXTURE_HEIGHT), 256);
        }
        std::vector<uint32_t> distinct = names;
        std::sort(distinct.begin(), distinct.end());
        EXPECT_EQ(std::unique(distinct.begin(), distinct.end()), distinct.end()) << "one texture per slot";
        EXPECT_FALSE(BuiltinTextures::Get(BuiltinTextures::kCount));

        // The landscape of slot 0 in a frame; then the slots go.
        Ostrel::Windows::Controls::EdgePicturePtr picture = Qel::MakeCounted<Ostrel::Windows::Controls::EdgePicture>();
        picture->Build(0, {Unit::kAbsolute, 0.8f}, {Unit::kAbsolute, 0.48f}, true);
        picture->SetPositionSpec(0, {Unit::kAt, -0.4f});
        picture->SetPositionSpec(1, {Unit::kAt, -0.24f});
        root.InsertChild(0xFFFFFFFFu, picture);
        frame = picture.Get();
        shownName = names[0];
        script.Frames(3).Do([&] {
            BuiltinTextures::Release();
            for (uint32_t slot = 0; slot < BuiltinTextures::kCount; ++slot)
                EXPECT_FALSE(BuiltinTextures::Get(slot)) << slot;
            BuiltinTextures::Release();
            projection.Take();
        });
        script.Frames(3);
        script.CapturePixels(&pixels, "builtin-picture-after-release");
        script.Do([&] {
            // Every texture but the shown one went with the slots, deleted by the frame's drain.
            std::vector<uint32_t> expected(names.begin() + 1, names.end());
            std::vector<uint32_t> deleted = g_deleted;
            std::sort(expected.begin(), expected.end());
            std::sort(deleted.begin(), deleted.end());
            EXPECT_EQ(deleted, expected);
            frame->RemoveFromParent();
            frame = nullptr;
        });
        script.Frames(3).Do([&] {
            ASSERT_FALSE(g_deleted.empty());
            EXPECT_EQ(g_deleted.size(), names.size());
            EXPECT_EQ(g_deleted.back(), shownName) << "queued with the window, deleted by the next drain";
            EXPECT_EQ(Zorbel::GetQueuedTextureCount(), 0u);
        });
    });

    ASSERT_GT(pixels.width, 0);
    // The picture still shows after Release, the right way up: sky at the top, grass at the foot.
    const uint32_t sky = At(-0.3f, 0.2f), grass = At(0.0f, -0.22f);
    EXPECT_GT(sky & 0xFFu, (sky >> 16) & 0xFFu) << std::hex << sky;
    EXPECT_GT((grass >> 8) & 0xFFu, (grass >> 16) & 0xFFu) << std::hex << grass;
    EXPECT_GT((grass >> 8) & 0xFFu, grass & 0xFFu) << std::hex << grass;
}

// ---- through the program's start and end ----

namespace {

namespace Entry = Ostrel::ProgramEntry;

// The main window's stand-in: a root showing slot 0 in a frame until the program ends.
struct PictureMainWindow : Entry::MainWindowAccess {
    Zorbel::Windows::RootPtr Create() override
    {
        namespace Unit = Zorbel::Windows::Unit;
        Zorbel::Windows::RootPtr root = Qel::MakeCounted<RootWindow>();
        Ostrel::Windows::Controls::EdgePicturePtr picture = Qel::MakeCounted<Ostrel::Windows::Controls::EdgePicture>();
        picture->Build(0, {Unit::kLines, 12.0f}, {Unit::kLines, 7.2f}, true);
        root->InsertChild(0xFFFFFFFFu, picture);
        return root;
    }
    Ostrel::Projects::Project* GetProject(RootWindow&) override { return nullptr; }
    bool OpenProject(RootWindow&, Qel::ConstString<char16_t>) override { return false; }
    bool AskSaveChanges(RootWindow&, bool) override { return false; }
    void ShowSplashWindow(RootWindow&) override {}
    void ShowTutorialWindow(RootWindow&) override {}
};

// What the run saw: the slots' names after start, and every name handed to GL deletion before
// and after the frame's "delete context" step.
struct EntryRecord {
    int updates = 0;
    std::vector<uint32_t> slotNames;
    std::vector<GLint> sampling; // wrap S, wrap T, mag, min of every slot in turn
    bool contextGone = false;
    std::vector<uint32_t> deletedWithContext, deletedAfter;
};
EntryRecord g_entry;

void RecordEntryDeletion(int32_t count, const uint32_t* names)
{
    std::vector<uint32_t>& into = g_entry.contextGone ? g_entry.deletedAfter : g_entry.deletedWithContext;
    into.insert(into.end(), names, names + count);
}

} // namespace

TEST(BuiltinPictures, TheProgramLoadsThemAtStartAndDeletesEveryNameOnceBeforeItsContextGoes)
{
    g_entry = EntryRecord();
    PictureMainWindow main;
    {
        TestSupport::TestApp app;
        Entry::SetMainWindowAccess(&main);
        Entry::SetStartRequest({});
        Zorbel::InstallTextureDeleter(nullptr);
        Zorbel::SetTextureDeletionObserver(&RecordEntryDeletion);
        Zorbel::SetFrameTrace([](const char* step) {
            if (std::string(step) == "delete context")
                g_entry.contextGone = true;
        });
        Zorbel::Application::Callbacks& c = Zorbel::Application::GetCallbacks();
        Entry::FillCallbacks(c);
        c.update = [] {
            Entry::OnUpdate();
            const int n = ++g_entry.updates;
            if (n == 1)
                for (uint32_t slot = 0; slot < BuiltinTextures::kCount; ++slot) {
                    const Zorbel::TextureHandleRef texture = BuiltinTextures::Get(slot);
                    const uint32_t name = texture ? texture->name : 0u;
                    g_entry.slotNames.push_back(name);
                    for (const GLenum parameter :
                         {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_MAG_FILTER, GL_TEXTURE_MIN_FILTER})
                        g_entry.sampling.push_back(name ? TextureParameter(name, parameter) : 0);
                }
            if (n == 3 || n > 200) // a run that never ends must not hang the test
                Zorbel::Application::PostQuitRequest();
            return true;
        };
        EXPECT_EQ(Zorbel::Application::Run(), 0);
        Zorbel::SetFrameTrace(nullptr);
        Zorbel::SetTextureDeletionObserver(nullptr);
        Entry::SetMainWindowAccess(nullptr);
        Zorbel::Windows::GetApplicationRoot() = nullptr;
        Qel::SetLogSink(nullptr);
    }

    ASSERT_GE(g_entry.updates, 3);
    ASSERT_TRUE(g_entry.contextGone);
    ASSERT_EQ(g_entry.slotNames.size(), size_t(BuiltinTextures::kCount));
    for (uint32_t slot = 0; slot < BuiltinTextures::kCount; ++slot) {
        SCOPED_TRACE(slot);
        const uint32_t name = g_entry.slotNames[slot];
        ASSERT_NE(name, 0u) << "every slot holds a texture after start";
        const GLint* sampling = &g_entry.sampling[size_t(slot) * 4];
        EXPECT_EQ(sampling[0], GL_CLAMP);
        EXPECT_EQ(sampling[1], GL_CLAMP);
        EXPECT_EQ(sampling[2], GL_NEAREST);
        EXPECT_EQ(sampling[3], GL_NEAREST);
        // Slot 0 was still shown by the main window when the program ended: its name went with
        // the window, in the frame's teardown, as the others went with Release.
        EXPECT_EQ(std::count(g_entry.deletedWithContext.begin(), g_entry.deletedWithContext.end(), name), 1)
            << "deleted once while the context exists";
        EXPECT_EQ(std::count(g_entry.deletedAfter.begin(), g_entry.deletedAfter.end(), name), 0)
            << "nothing reaches GL after the context went";
        EXPECT_FALSE(BuiltinTextures::Get(slot)) << "the slots are empty after the end";
    }
}
