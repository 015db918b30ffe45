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

// By Failure, in its order. The user reads one line for either export.
constexpr Pair kExportFailed = {u"The export failed", u"エクスポートに失敗しました"};
constexpr Pair kFailureTexts[] = {
    {u"The project could not be saved", u"プロジェクトを保存できませんでした"},
    {u"The project could not be opened", u"プロジェクトを開けませんでした"},
    kExportFailed, // a movie
    kExportFailed, // a model
    {u"The picture could not be read", u"イメージを読み込めませんでした"},
};

// Why, by Platform::FailureCause, in its order; null where nothing is worth saying. Content that
// was refused is named by what was expected of it.
constexpr Pair kNoCause = {nullptr, nullptr};
constexpr Pair kCauseTexts[] = {
    kNoCause,                                                   // none
    kNoCause,                                                   // other
    {u"no permission", u"アクセス権がありません"},              // no permission
    {u"no space left", u"空き容量が足りません"},                // no space
    {u"the folder does not exist", u"フォルダーが存在しません"}, // no folder
    {u"the file does not exist", u"ファイルが存在しません"},     // no file
    kNoCause,                                                   // not its kind: below
    {u"a file of that name is in the way", u"同じ名前のファイルがあります"}, // name taken
    kNoCause,                                                   // past the file's limits: below
    kNoCause,                                                   // past the memory: below
};
static_assert(std::size(kCauseTexts) == size_t(Platform::FailureCause::kPastMachineMemory) + 1,
              "a text (or kNoCause) for every cause");
constexpr Pair kNotAProject = {u"not a project file, or damaged", u"プロジェクトファイルでないか、壊れています"};
constexpr Pair kNotAPicture = {u"not a picture, or damaged", u"イメージでないか、壊れています"};
// Only a model is ever too large, and the reducer is what makes it fit: the line says so, in the
// check box's own words.
constexpr Pair kModelPastFileLimits = {u"too large for one model file: turn on \"Enable reducer\"",
                                       u"1つのモデルファイルには大きすぎます：「プリミティブ削減を有効」をオンにしてください"};
constexpr Pair kModelPastMemory = {u"too large for this computer's memory: turn on \"Enable reducer\"",
                                   u"このコンピューターのメモリーには大きすぎます：「プリミティブ削減を有効」をオンにしてください"};

// The cause in brackets after what failed.
constexpr Pair kBeforeCause = {u" (", u"（"};
constexpr Pair kAfterCause = {u")", u"）"};

constexpr Pair kExportDone = {u"The export is finished", u"エクスポートが完了しました"};
// An export the user gave up (the close button's Yes) while the program goes on.
constexpr Pair kExportGivenUp = {u"The export was stopped", u"エクスポートを中止しました"};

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

namespace {

const Pair* CauseText(Failure failure, Platform::FailureCause cause)
{
    if (cause == Platform::FailureCause::kNotItsKind) {
        if (failure == Failure::kOpen)
            return &kNotAProject;
        if (failure == Failure::kPicture)
            return &kNotAPicture;
        return nullptr;
    }
    if (cause == Platform::FailureCause::kPastFileLimits || cause == Platform::FailureCause::kPastMachineMemory) {
        if (failure != Failure::kModelExport)
            return nullptr;
        return cause == Platform::FailureCause::kPastFileLimits ? &kModelPastFileLimits : &kModelPastMemory;
    }
    const uint32_t index = uint32_t(cause);
    if (index >= std::size(kCauseTexts) || kCauseTexts[index].english == nullptr)
        return nullptr;
    return &kCauseTexts[index];
}

void AppendFileName(Qel::String<char16_t>& line, Qel::ConstString<char16_t> path)
{
    const Qel::ConstString<char16_t> name = Qel::Path::GetFileName(path);
    if (name.Length() != 0) {
        line.Append(u": ");
        line.Append(name);
    }
}

} // namespace

Qel::String<char16_t> GetFailureText(Failure failure, Platform::FailureCause cause, Qel::ConstString<char16_t> path)
{
    const uint32_t index = uint32_t(failure);
    if (index >= std::size(kFailureTexts))
        return Qel::String<char16_t>();
    Qel::String<char16_t> line(InLanguage(kFailureTexts[index]));
    if (const Pair* why = CauseText(failure, cause)) {
        line.Append(InLanguage(kBeforeCause));
        line.Append(InLanguage(*why));
        line.Append(InLanguage(kAfterCause));
    }
    AppendFileName(line, path);
    return line;
}

Qel::String<char16_t> GetExportDoneText(Qel::ConstString<char16_t> path)
{
    Qel::String<char16_t> line(InLanguage(kExportDone));
    AppendFileName(line, path);
    return line;
}

Qel::String<char16_t> GetExportGivenUpText(Qel::ConstString<char16_t> path)
{
    Qel::String<char16_t> line(InLanguage(kExportGivenUp));
    AppendFileName(line, path);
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
