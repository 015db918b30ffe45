// The desktop dialogs that the program starts itself speak the interface language once the
// program entry has handed them its texts: the overwrite question after the save chooser, and
// the movie's compressor list and quality slider, whose answer is the offered name in that
// language. Checked through stand-in zenity and kdialog programs, in both languages.
#include "windows/shell/MessageTexts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/CompressorChooser.h"
#include "framework/app/FileDialog.h"
#include "platform/AppWindow.h"
#include "support/StandInDialogs.h"
#include "support/TempFolder.h"
#include "windows/shell/Localization.h"

namespace {

using TestSupport::StandInDialogs;
using Answer = StandInDialogs::Answer;
using CallList = std::vector<std::vector<std::string>>;
namespace Localization = Ostrel::Localization;
namespace Export = Ostrel::Export;

// The interface language, and the dialog texts installed for it, for a test's length; English
// texts again afterwards.
struct LanguageScope {
    explicit LanguageScope(uint32_t language) : before(Localization::CurrentLanguage)
    {
        Localization::CurrentLanguage = language;
        Localization::InstallDialogTexts();
    }
    ~LanguageScope()
    {
        Localization::CurrentLanguage = before;
        Localization::InstallDialogTexts();
    }
    uint32_t before;
};

// What each language's dialogs say, written down here.
struct Expected {
    uint32_t language;
    std::string question; // for the file "/f/taken.obj"
    std::string title, compressorPrompt, column, qualityPrompt, uncompressed, motionJpeg;
};
const Expected kExpected[] = {
    {Localization::kEnglish, "\"/f/taken.obj\" already exists. Replace it?", "Video Compression", "Compressor:",
     "Compressor", "Quality (1-100):", "Uncompressed", "Motion JPEG"},
    {Localization::kJapanese, "「/f/taken.obj」は既に存在します。置き換えますか？", "ビデオの圧縮", "圧縮プログラム:",
     "圧縮プログラム", "品質 (1-100):", "非圧縮", "Motion JPEG"},
};

std::string Replace(std::string text, const std::string& what, const std::string& with)
{
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

TEST(DialogTexts, TheOverwriteQuestionSpeaksTheInterfaceLanguage)
{
    for (const Expected& e : kExpected) {
        SCOPED_TRACE(e.language);
        LanguageScope scope(e.language);
        StandInDialogs dialogs;
        const std::string taken = dialogs.Folder().File("taken.obj");
        ASSERT_TRUE(TestSupport::WriteBytes(taken, "old"));
        // The chooser confirms "taken"; the default extension names the existing file; the
        // question is answered No.
        dialogs.AddAnswering("zenity", {Answer{dialogs.Folder().File("taken") + "\n", 0}, Answer{"", 1}});
        Zorbel::FileDialogParam request;
        request.filter = Qel::String<char16_t>(Qel::ConstString<char16_t>::Units(u"Models\0*.obj\0", 13));
        request.defaultExtension = Qel::ConstString<char16_t>(u"obj");
        ASSERT_NE(Zorbel::GetSaveDialogQueue().PushBack(request), nullptr);
        Platform::WindowEvent save;
        save.kind = Platform::WindowEventKind::SaveDialogRequest;
        Zorbel::ShowFileDialog(nullptr, save);
        Zorbel::ReleaseFileDialogQueues();

        const CallList calls = dialogs.Calls("zenity");
        ASSERT_EQ(calls.size(), 2u) << "the chooser, then the question";
        ASSERT_EQ(calls[1].size(), 3u);
        EXPECT_EQ(calls[1][0], "--question");
        EXPECT_EQ(calls[1][2], "--text=" + Replace(e.question, "/f/taken.obj", taken));
        EXPECT_EQ(TestSupport::ReadBytes(taken), "old");
    }
}

TEST(DialogTexts, TheCompressorChooserSpeaksTheInterfaceLanguage)
{
    for (const Expected& e : kExpected) {
        SCOPED_TRACE(e.language);
        LanguageScope scope(e.language);
        for (const bool zenity : {true, false}) {
            SCOPED_TRACE(zenity ? "zenity" : "kdialog");
            StandInDialogs dialogs;
            // The user picks Motion JPEG, as the list names it, then quality 42.
            const std::string pick = "'" + e.motionJpeg + "'";
            if (zenity)
                dialogs.AddProgram("zenity", "case \"$1\" in --list) echo " + pick + ";; --scale) echo 42;; esac");
            else
                dialogs.AddProgram("kdialog", "case \"$3\" in --radiolist) echo " + pick + ";; --inputbox) echo 42;; esac");
            Export::DesktopCompressorChooser chooser;
            Export::CompressorChoice choice;
            ASSERT_EQ(chooser.Choose(choice), Export::ChoiceResult::kChosen);
            EXPECT_EQ(choice.kind, Export::VideoCompressorKind::kMotionJpeg);
            EXPECT_EQ(choice.quality, 42);
            const CallList calls = dialogs.Calls(zenity ? "zenity" : "kdialog");
            ASSERT_EQ(calls.size(), 2u);
            if (zenity) {
                EXPECT_EQ(calls[0], (std::vector<std::string>{"--list", "--radiolist", "--title=" + e.title,
                                                              "--text=" + e.compressorPrompt, "--column=",
                                                              "--column=" + e.column, "TRUE", e.uncompressed, "FALSE",
                                                              e.motionJpeg}));
                EXPECT_EQ(calls[1][1], "--title=" + e.title);
                EXPECT_EQ(calls[1][2], "--text=" + e.qualityPrompt);
            } else {
                EXPECT_EQ(calls[0], (std::vector<std::string>{"--title", e.title, "--radiolist", e.compressorPrompt,
                                                              e.uncompressed, e.uncompressed, "on", e.motionJpeg,
                                                              e.motionJpeg, "off"}));
                EXPECT_EQ(calls[1], (std::vector<std::string>{"--title", e.title, "--inputbox", e.qualityPrompt, "85"}));
            }
        }
    }
}

// The other language's name is not one that was offered.
TEST(DialogTexts, AnAnswerInTheOtherLanguageIsNotAChoice)
{
    LanguageScope scope(Localization::kJapanese);
    StandInDialogs dialogs;
    dialogs.AddProgram("zenity", "echo Uncompressed");
    Export::DesktopCompressorChooser chooser;
    Export::CompressorChoice choice;
    EXPECT_EQ(chooser.Choose(choice), Export::ChoiceResult::kFailed);
    EXPECT_EQ(dialogs.Calls("zenity").size(), 1u) << "the list was shown";
}

} // namespace
