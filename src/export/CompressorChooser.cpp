#include "export/CompressorChooser.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <utility>

#include "base/Utf8.h"
#include "framework/app/DialogProgram.h"
#include "platform/Subprocess.h"

namespace Ostrel::Export {

ChoiceResult ScriptedCompressorChooser::Choose(CompressorChoice& choice)
{
    ++m_calls;
    if (m_answers.empty())
        return ChoiceResult::kFailed;
    const Answer& answer = m_answers[std::min(size_t(m_calls - 1), m_answers.size() - 1)];
    if (answer.result == ChoiceResult::kChosen)
        choice = answer.choice;
    return answer.result;
}

namespace {

CompressorChooserTexts g_texts;

const std::string& DisplayName(VideoCompressorKind kind)
{
    return kind == VideoCompressorKind::kMotionJpeg ? g_texts.motionJpegName : g_texts.uncompressedName;
}

constexpr VideoCompressorKind kOffered[] = {VideoCompressorKind::kUncompressed,
                                            VideoCompressorKind::kMotionJpeg};

void Report(const std::string& line) { Zorbel::ReportDialogTrouble(line); }

using Answer = Zorbel::DialogAnswer;

// Runs one dialog and hands back its single line of output without the line end.
Answer Ask(const std::vector<std::string>& argv, std::string& text)
{
    Zorbel::DialogText answer;
    const Answer result =
        Zorbel::AskDialogProgram(argv, "compressor dialog", Platform::kDefaultMaxProcessOutput, {}, answer);
    if (result != Answer::kText)
        return result;
    text = std::move(answer.text);
    if (answer.truncated || !Qel::IsUtf8(text)) {
        Report("the compressor dialog (" + argv[0] + ") answered with text that is not UTF-8");
        return Answer::kFailed;
    }
    return Answer::kText;
}

ChoiceResult NotOffered(const std::string& program)
{
    Report("the compressor dialog (" + program + ") answered with something it was not offered");
    return ChoiceResult::kFailed;
}

std::vector<std::string> CompressorDialog(bool zenity)
{
    std::vector<std::string> argv;
    if (zenity) {
        argv = {"zenity", "--list", "--radiolist", "--title=" + g_texts.title, "--text=" + g_texts.compressorPrompt,
                "--column=", "--column=" + g_texts.compressorColumn};
        bool first = true;
        for (VideoCompressorKind kind : kOffered) {
            argv.push_back(first ? "TRUE" : "FALSE");
            argv.push_back(DisplayName(kind));
            first = false;
        }
    } else {
        argv = {"kdialog", "--title", g_texts.title, "--radiolist", g_texts.compressorPrompt};
        bool first = true;
        for (VideoCompressorKind kind : kOffered) {
            // The tag kdialog prints is the name itself.
            argv.push_back(DisplayName(kind));
            argv.push_back(DisplayName(kind));
            argv.push_back(first ? "on" : "off");
            first = false;
        }
    }
    return argv;
}

// "--name=value", built by appending: `"--name=" + std::to_string(n)` goes through
// std::string's insert, where GCC 12 reports a false overlap (-Wrestrict, GCC bug 105651).
std::string Option(const char* name, const std::string& value)
{
    std::string option(name);
    option += value;
    return option;
}

std::vector<std::string> QualityDialog(bool zenity)
{
    const std::string initial = std::to_string(kDefaultVideoQuality);
    if (zenity)
        return {"zenity", "--scale", Option("--title=", g_texts.title), Option("--text=", g_texts.qualityPrompt),
                Option("--min-value=", std::to_string(kMinVideoQuality)),
                Option("--max-value=", std::to_string(kMaxVideoQuality)), "--step=1",
                Option("--value=", initial)};
    return {"kdialog", "--title", g_texts.title, "--inputbox", g_texts.qualityPrompt, initial};
}

// A quality is offered as the whole numbers 1..100, written plainly.
bool ParseQuality(const std::string& text, int& quality)
{
    if (text.empty() || text.size() > 3)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    int value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    if (value < kMinVideoQuality || value > kMaxVideoQuality)
        return false;
    quality = value;
    return true;
}

ChoiceResult ChooseWith(bool zenity, Answer first, const std::string& firstText,
                        CompressorChoice& choice)
{
    const std::string program = zenity ? "zenity" : "kdialog";
    if (first == Answer::kCancelled)
        return ChoiceResult::kCancelled;
    if (first != Answer::kText)
        return ChoiceResult::kFailed;
    const VideoCompressorKind* picked = nullptr;
    for (const VideoCompressorKind& kind : kOffered)
        if (firstText == DisplayName(kind))
            picked = &kind;
    if (!picked)
        return NotOffered(program);

    CompressorChoice result;
    result.kind = *picked;
    if (result.kind == VideoCompressorKind::kMotionJpeg) {
        std::string text;
        Answer answer = Ask(QualityDialog(zenity), text);
        if (answer == Answer::kCancelled)
            return ChoiceResult::kCancelled;
        if (answer == Answer::kMissing) {
            Report("the compressor dialog (" + program + ") disappeared");
            return ChoiceResult::kFailed;
        }
        if (answer != Answer::kText)
            return ChoiceResult::kFailed;
        if (!ParseQuality(text, result.quality))
            return NotOffered(program);
    }
    choice = result;
    return ChoiceResult::kChosen;
}

} // namespace

void SetCompressorChooserTexts(const CompressorChooserTexts& texts) { g_texts = texts; }

ChoiceResult DesktopCompressorChooser::Choose(CompressorChoice& choice)
{
    for (bool zenity : {true, false}) {
        std::string text;
        Answer answer = Ask(CompressorDialog(zenity), text);
        if (answer != Answer::kMissing)
            return ChooseWith(zenity, answer, text, choice);
    }
    Report("no compressor dialog found: install zenity or kdialog");
    return ChoiceResult::kFailed;
}

} // namespace Ostrel::Export
