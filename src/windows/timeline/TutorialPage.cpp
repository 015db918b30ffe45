// The blocks that the ten tutorial pages are built from.
#include "windows/timeline/TutorialPages.h"

#include "framework/widgets/Mark.h"
#include "windows/shell/Localization.h"
#include "windows/shell/controls/PageBlocks.h"

namespace Ostrel::Windows::Detail {

using Zorbel::Windows::LayoutSpec;
using Zorbel::Windows::WindowPtr;
using Controls::CustomText;
using Controls::EdgePicture;
namespace Style = Zorbel::Windows::Style;
namespace Unit = Zorbel::Windows::Unit;

namespace {

constexpr float kTitleScale = 1.5f;
constexpr float kHeadingScale = 1.2f;
constexpr float kParagraphScale = 1.0f;

WindowPtr TextBlock(int32_t text, float scale)
{
    const Qel::String<char16_t> shown = Localization::GetHelpText(text);
    return WindowPtr(Qel::MakeCounted<CustomText>(shown.AsConstString(), scale));
}

} // namespace

void TutorialPageBuilder::Append(const WindowPtr& block)
{
    if (block)
        page_.GetClientWindow()->InsertChild(0xFFFFFFFFu, block);
}

TutorialPageBuilder& TutorialPageBuilder::Title(int32_t text)
{
    Append(TextBlock(text, kTitleScale));
    return *this;
}

TutorialPageBuilder& TutorialPageBuilder::Heading(int32_t text)
{
    Append(TextBlock(text, kHeadingScale));
    return *this;
}

TutorialPageBuilder& TutorialPageBuilder::Paragraph(int32_t text)
{
    Append(TextBlock(text, kParagraphScale));
    return *this;
}

TutorialPageBuilder& TutorialPageBuilder::Warning(int32_t text)
{
    const Qel::String<char16_t> shown = Localization::GetHelpText(text);
    Append(WindowPtr(Qel::MakeCounted<CustomText>(shown.AsConstString(), kWarningColour, kParagraphScale)));
    return *this;
}

TutorialPageBuilder& TutorialPageBuilder::Rule()
{
    // A horizontal separator spans its row and ends it.
    Append(WindowPtr(Qel::MakeCounted<Zorbel::Windows::Controls::Separator>(0u)));
    return *this;
}

TutorialPageBuilder& TutorialPageBuilder::Gap()
{
    Append(WindowPtr(Qel::MakeCounted<Controls::Spacer>()));
    return *this;
}

TutorialPageBuilder& TutorialPageBuilder::Picture(int slot, float width, float height, bool endsRow)
{
    Controls::EdgePicturePtr picture = Qel::MakeCounted<EdgePicture>();
    if (picture)
        picture->Build(slot, LayoutSpec{Unit::kLines, width}, LayoutSpec{Unit::kLines, height}, endsRow);
    Append(WindowPtr(picture));
    return *this;
}

TutorialPageBuilder& TutorialPageBuilder::CaptionedPicture(int slot, int32_t caption, float width, float height,
                                                           bool endsRow)
{
    const Qel::String<char16_t> text = Localization::GetHelpText(caption);
    Append(WindowPtr(Qel::MakeCounted<EdgePicture>(static_cast<uint32_t>(slot), text.AsConstString(),
                                                   LayoutSpec{Unit::kLines, width}, LayoutSpec{Unit::kLines, height},
                                                   endsRow)));
    return *this;
}

int TutorialPageBuilder::Localized(int english, int japanese)
{
    if (japanese_ < 0)
        japanese_ = Localization::CurrentLanguage == Localization::kJapanese ? 1 : 0;
    return japanese_ ? japanese : english;
}

} // namespace Ostrel::Windows::Detail
