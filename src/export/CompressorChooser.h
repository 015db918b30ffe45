#pragma once
// Asking which video compressor a movie is written with. The desktop chooser shows the
// desktop's own dialogs (zenity, else kdialog); tests use the scripted one.
#include <string>
#include <vector>

#include "export/VideoCompressor.h"

namespace Ostrel::Export {

enum class ChoiceResult {
    kChosen,
    kCancelled, // the user declined: nothing is written and nothing is reported
    kFailed,    // no answer could be had; the chooser has said why on standard error
};

class ICompressorChooser {
public:
    virtual ~ICompressorChooser() = default;
    // On kChosen, choice holds the compressor and its quality.
    virtual ChoiceResult Choose(CompressorChoice& choice) = 0;
};

// Answers from a list set up beforehand, one per call; the last answer repeats.
class ScriptedCompressorChooser final : public ICompressorChooser {
public:
    struct Answer {
        ChoiceResult result = ChoiceResult::kChosen;
        CompressorChoice choice;
    };
    explicit ScriptedCompressorChooser(std::vector<Answer> answers) : m_answers(std::move(answers)) {}

    ChoiceResult Choose(CompressorChoice& choice) override;
    int Calls() const { return m_calls; }

private:
    std::vector<Answer> m_answers;
    int m_calls = 0;
};

// What the desktop chooser's dialogs say, in UTF-8: the interface sets its language's texts;
// English until then. The compressors are offered, and answered, by their display names.
struct CompressorChooserTexts {
    std::string title = "Video Compression";
    std::string compressorPrompt = "Compressor:";
    std::string compressorColumn = "Compressor";
    std::string qualityPrompt = "Quality (1-100):";
    std::string uncompressedName = CompressorName(VideoCompressorKind::kUncompressed);
    std::string motionJpegName = CompressorName(VideoCompressorKind::kMotionJpeg);
};
void SetCompressorChooserTexts(const CompressorChooserTexts& texts);

// A list of the compressors and, for Motion JPEG, a quality slider, as the desktop's dialog
// programs show them; both are found on PATH. An answer counts only when it names something
// that was offered.
class DesktopCompressorChooser final : public ICompressorChooser {
public:
    ChoiceResult Choose(CompressorChoice& choice) override;
};

} // namespace Ostrel::Export
