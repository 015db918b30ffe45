#include "windows/shell/MessageTexts.h"

#include <iterator>
#include <string>

#include "base/Path.h"
#include "base/Utf8.h"
#include "export/CompressorChooser.h"
#include "framework/app/FileDialog.h"
#include "windows/shell/Localization.h"

namespace Ostrel::Localization {

namespace {

struct Pair {
    const char16_t* english;
    const char16_t* japanese;
};

// By Failure, in its order.
constexpr Pair kFailureTexts[] = {
    {u"The project could not be saved", u"プロジェクトを保存できませんでした"},
    {u"The project could not be opened", u"プロジェクトを開けませんでした"},
    {u"The export failed", u"エクスポートに失敗しました"},
    {u"The picture could not be read", u"イメージを読み込めませんでした"},
};

// The overwrite question around the file's path.
constexpr Pair kReplaceBeforePath = {u"\"", u"「"};
constexpr Pair kReplaceAfterPath = {u"\" already exists. Replace it?", u"」は既に存在します。置き換えますか？"};

// The compressor chooser. Motion JPEG keeps its name in both languages.
constexpr Pair kCompressionTitle = {u"Video Compression", u"ビデオの圧縮"};
constexpr Pair kCompressorPrompt = {u"Compressor:", u"圧縮プログラム:"};
constexpr Pair kCompressorColumn = {u"Compressor", u"圧縮プログラム"};
constexpr Pair kQualityPrompt = {u"Quality (1-100):", u"品質 (1-100):"};
constexpr Pair kUncompressedName = {u"Uncompressed", u"非圧縮"};
constexpr Pair kMotionJpegName = {u"Motion JPEG", u"Motion JPEG"};

const char16_t* InLanguage(const Pair& pair) { return CurrentLanguage == kJapanese ? pair.japanese : pair.english; }

std::string Utf8(const Pair& pair)
{
    Qel::String<char> text;
    if (!Qel::Utf16ToUtf8(text, Qel::ConstString<char16_t>(InLanguage(pair))))
        return std::string();
    return std::string(text.CStr(), text.Length());
}

} // namespace

Qel::String<char16_t> GetFailureText(Failure failure, Qel::ConstString<char16_t> path)
{
    const uint32_t index = uint32_t(failure);
    if (index >= std::size(kFailureTexts))
        return Qel::String<char16_t>();
    Qel::String<char16_t> line(InLanguage(kFailureTexts[index]));
    const Qel::ConstString<char16_t> name = Qel::Path::GetFileName(path);
    if (name.Length() != 0) {
        line.Append(u": ");
        line.Append(name);
    }
    return line;
}

void InstallDialogTexts()
{
    Zorbel::FileDialogTexts replace;
    replace.beforePath = Utf8(kReplaceBeforePath);
    replace.afterPath = Utf8(kReplaceAfterPath);
    Zorbel::SetFileDialogTexts(replace);

    Export::CompressorChooserTexts compression;
    compression.title = Utf8(kCompressionTitle);
    compression.compressorPrompt = Utf8(kCompressorPrompt);
    compression.compressorColumn = Utf8(kCompressorColumn);
    compression.qualityPrompt = Utf8(kQualityPrompt);
    compression.uncompressedName = Utf8(kUncompressedName);
    compression.motionJpegName = Utf8(kMotionJpegName);
    Export::SetCompressorChooserTexts(compression);
}

} // namespace Ostrel::Localization
