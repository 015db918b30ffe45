#include "platform/SystemClipboard.h"

#include <gtest/gtest.h>
#include <string>

#include "platform/AppWindow.h"

using Platform::SdlClipboard;

namespace {

constexpr int kAttempts = 5;

// The test command runs every test program with an X server (Xvfb).
TEST(SdlClipboard, TextRoundTripsThroughTheDesktop)
{
    ASSERT_TRUE(Platform::StartVideo()) << Platform::VideoFailure();
    SdlClipboard clipboard;
    const struct {
        const char* label;
        std::string text;
    } cases[] = {
        {"ASCII", "plain text"},
        {"lines", "first\nsecond\r\nthird"},
        {"Japanese", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"},
        {"outside the BMP", "\xF0\x9F\x98\x80 and \xF0\x9D\x84\x9E"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Other test programs may share the X server and take the clipboard in between; a
        // few attempts keep that from showing up as a failure here.
        std::string back;
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            ASSERT_TRUE(clipboard.SetText(c.text));
            if (clipboard.GetText(back) && back == c.text)
                break;
        }
        EXPECT_EQ(back, c.text);
    }
    EXPECT_FALSE(clipboard.SetText(std::string("a\0b", 3))) << "an embedded zero would cut the text";
    Platform::StopVideo();
}

TEST(SdlClipboard, WithoutVideoNothingHappens)
{
    SdlClipboard clipboard;
    std::string back = "x";
    EXPECT_FALSE(clipboard.SetText("text"));
    EXPECT_FALSE(clipboard.GetText(back));
    EXPECT_TRUE(back.empty());
}

} // namespace
