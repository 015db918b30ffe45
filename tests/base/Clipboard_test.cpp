#include "base/Clipboard.h"

#include <gtest/gtest.h>
#include <string>

#include "support/MemoryClipboard.h"

using Zorbel::ClipboardMessage;
using Zorbel::ClipboardText;
using Zorbel::GetClipboardData;
using Zorbel::HandleClipboardMessage;
using Zorbel::IClipboardData;

namespace {

// A payload of the program's own, as a copy of depth data or tree elements would be.
class OwnPayload : public IClipboardData {
public:
    static inline const char kTypeTag = 0;
    const void* GetTypeId() const override { return &kTypeTag; }
    bool IsKindOf(const void* tag) const override { return tag == &kTypeTag || IClipboardData::IsKindOf(tag); }
    ~OwnPayload() override { ++destroyed; }
    static inline int destroyed = 0;
};

std::u16string PayloadText()
{
    Qel::IntrusivePtr<IClipboardData> data = GetClipboardData();
    if (!data || !data->IsKindOf(&ClipboardText::kTypeTag))
        return u"<no text payload>";
    return std::u16string(static_cast<ClipboardText*>(data.Get())->text.View());
}

bool PayloadIsOwn()
{
    Qel::IntrusivePtr<IClipboardData> data = GetClipboardData();
    return data && data->IsKindOf(&OwnPayload::kTypeTag);
}

void PlaceOwnPayload()
{
    Qel::IntrusivePtr<OwnPayload> own = Qel::MakeCounted<OwnPayload>();
    ASSERT_TRUE(own);
    Zorbel::SetClipboardData(own.Get());
}

// Every test starts with an empty slot and a freshly created window.
class ClipboardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Zorbel::ClearClipboardData();
        HandleClipboardMessage(ClipboardMessage::WindowCreated);
    }
    void TearDown() override
    {
        HandleClipboardMessage(ClipboardMessage::WindowDestroyed);
        Zorbel::ClearClipboardData();
    }
    TestSupport::MemoryClipboard desktop;
};

TEST_F(ClipboardTest, TypeTags)
{
    Qel::IntrusivePtr<ClipboardText> text = Qel::MakeCounted<ClipboardText>();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->GetTypeId(), &ClipboardText::kTypeTag);
    EXPECT_TRUE(text->IsKindOf(&ClipboardText::kTypeTag));
    EXPECT_TRUE(text->IsKindOf(&IClipboardData::kTypeTag));
    EXPECT_FALSE(text->IsKindOf(&OwnPayload::kTypeTag));
}

TEST_F(ClipboardTest, TextFromOtherProgramsLosesItsCarriageReturns)
{
    const struct {
        const char* label;
        std::string desktop;
        std::u16string payload;
    } cases[] = {
        {"CR LF", "a\r\nb", u"a\nb"},
        {"lone CRs", "\rx\r\ry\r", u"xy"},
        {"only CRs", "\r\r", u""},
        {"Japanese", "\xE6\x97\xA5\xE6\x9C\xAC\r\n", u"日本\n"},
        {"outside the BMP", "\xF0\x9F\x98\x80", u"\U0001F600"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        desktop.CopyFromOtherProgram(c.desktop);
        HandleClipboardMessage(ClipboardMessage::Changed);
        EXPECT_EQ(PayloadText(), c.payload);
    }
}

TEST_F(ClipboardTest, SetClipboardTextReachesTheDesktopAndThePayload)
{
    Zorbel::SetClipboardText(u"copied\r\ntext \U0001F600");
    EXPECT_EQ(desktop.text, "copied\r\ntext \xF0\x9F\x98\x80");
    EXPECT_EQ(PayloadText(), u"copied\ntext \U0001F600");
    // Gaining focus afterwards finds the text already seen: the payload stays the same object.
    IClipboardData* before = GetClipboardData().Get();
    HandleClipboardMessage(ClipboardMessage::FocusGained);
    EXPECT_EQ(GetClipboardData().Get(), before);
}

TEST_F(ClipboardTest, EmptyTextClearsOnlyThePayload)
{
    desktop.CopyFromOtherProgram("kept on the desktop");
    PlaceOwnPayload();
    Zorbel::SetClipboardText(u"");
    EXPECT_FALSE(GetClipboardData());
    EXPECT_EQ(desktop.text, "kept on the desktop");
    EXPECT_EQ(desktop.writes, 0);
}

TEST_F(ClipboardTest, RefusedTextChangesNothing)
{
    PlaceOwnPayload();
    desktop.refuse = true;
    Zorbel::SetClipboardText(u"x");
    EXPECT_TRUE(PayloadIsOwn());
}

TEST_F(ClipboardTest, ChangeToSomethingElseThanTextKeepsThePayload)
{
    desktop.CopyFromOtherProgram("text");
    HandleClipboardMessage(ClipboardMessage::Changed);
    ASSERT_EQ(PayloadText(), u"text");
    desktop.CopyImageFromOtherProgram();
    HandleClipboardMessage(ClipboardMessage::Changed);
    EXPECT_EQ(PayloadText(), u"text");
    HandleClipboardMessage(ClipboardMessage::FocusGained);
    EXPECT_EQ(PayloadText(), u"text");

    PlaceOwnPayload();
    HandleClipboardMessage(ClipboardMessage::Changed);
    EXPECT_TRUE(PayloadIsOwn());
}

TEST_F(ClipboardTest, InvalidUtf8FromOtherProgramsStillArrivesAsText)
{
    PlaceOwnPayload();
    desktop.CopyFromOtherProgram("\xFF\xFE broken");
    HandleClipboardMessage(ClipboardMessage::Changed);
    const std::u16string text = PayloadText();
    ASSERT_GE(text.size(), 7u);
    EXPECT_EQ(text.substr(text.size() - 7), u" broken");
}

TEST_F(ClipboardTest, ChangeSeenOnFocusGainIsCachedOnce)
{
    desktop.CopyFromOtherProgram("from another program");
    HandleClipboardMessage(ClipboardMessage::FocusGained);
    EXPECT_EQ(PayloadText(), u"from another program");

    // A copy inside the program survives switching windows while the desktop text stays.
    PlaceOwnPayload();
    HandleClipboardMessage(ClipboardMessage::FocusGained);
    HandleClipboardMessage(ClipboardMessage::FocusGained);
    EXPECT_TRUE(PayloadIsOwn());

    // A new desktop text replaces it on the next focus gain.
    desktop.CopyFromOtherProgram("newer");
    HandleClipboardMessage(ClipboardMessage::FocusGained);
    EXPECT_EQ(PayloadText(), u"newer");

    // The same text copied again after an image counts as new.
    desktop.CopyImageFromOtherProgram();
    HandleClipboardMessage(ClipboardMessage::FocusGained);
    PlaceOwnPayload();
    desktop.CopyFromOtherProgram("newer");
    HandleClipboardMessage(ClipboardMessage::FocusGained);
    EXPECT_EQ(PayloadText(), u"newer");
}

TEST_F(ClipboardTest, CreatedWindowTakesTheDesktopText)
{
    HandleClipboardMessage(ClipboardMessage::WindowDestroyed);
    Zorbel::ClearClipboardData();
    desktop.CopyFromOtherProgram("present at start");
    HandleClipboardMessage(ClipboardMessage::WindowCreated);
    EXPECT_EQ(PayloadText(), u"present at start");
    // Seen already: focus gain keeps a later own payload.
    PlaceOwnPayload();
    HandleClipboardMessage(ClipboardMessage::FocusGained);
    EXPECT_TRUE(PayloadIsOwn());
}

TEST_F(ClipboardTest, ReplacedAndClearedPayloadsAreReleased)
{
    const int before = OwnPayload::destroyed;
    PlaceOwnPayload();
    EXPECT_EQ(OwnPayload::destroyed, before);
    Zorbel::SetClipboardText(u"replaces it");
    EXPECT_EQ(OwnPayload::destroyed, before + 1);
    PlaceOwnPayload();
    Zorbel::ClearClipboardData();
    EXPECT_EQ(OwnPayload::destroyed, before + 2);
    EXPECT_FALSE(GetClipboardData());
}

} // namespace
