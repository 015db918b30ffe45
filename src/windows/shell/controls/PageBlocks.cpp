#include "windows/shell/controls/PageBlocks.h"

#include "framework/widgets/Mark.h"
#include "windows/shell/BuiltinTextures.h"
#include "windows/shell/FixedTexts.h"
#include "windows/shell/controls/RowParts.h"

namespace Ostrel::Windows::Controls {

using Zorbel::Windows::LayoutSpec;
using Zorbel::Windows::TypeTag;
using Zorbel::Windows::Controls::Div;
using Zorbel::Windows::Controls::Picture;
using Label = Zorbel::Windows::Controls::Text;
namespace Style = Zorbel::Windows::Style;
namespace Unit = Zorbel::Windows::Unit;

// --- EdgePicture ---------------------------------------------------------------------------------

const TypeTag EdgePicture::kTypeTag = {&Div::kTypeTag};

EdgePicture::EdgePicture() : Div(0) {}

EdgePicture::EdgePicture(uint32_t picture, Qel::ConstString<char16_t> caption, const LayoutSpec& width,
                         const LayoutSpec& height, bool lineBreak)
    : Div(0)
{
    BuildWithCaption(static_cast<int>(picture), caption, width, height, lineBreak);
}

EdgePicture::~EdgePicture() = default;

const TypeTag* EdgePicture::GetTypeId() const { return &kTypeTag; }
bool EdgePicture::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || Div::IsKindOf(tag); }

void EdgePicture::Frame(const LayoutSpec& width, const LayoutSpec& height, bool lineBreak)
{
    SetStyleBits(Style::kDrawsItself, true);
    SetLookFlags(GetLookFlags() | kFrame);
    InvalidateGeometry();
    SetSizeSpec(0, width);
    SetSizeSpec(1, height);
    SetStyleBits(Style::kRowBreak, lineBreak);
}

void EdgePicture::AppendPicture(int picture, bool lineBreak)
{
    // A negative number is out of range like one past the last slot: an empty picture.
    const uint32_t slot = picture < 0 ? BuiltinTextures::kCount : static_cast<uint32_t>(picture);
    Zorbel::Windows::Controls::PicturePtr shown = Qel::MakeCounted<Picture>(BuiltinTextures::Get(slot));
    if (!shown)
        return;
    shown->SetStyleBits(Style::kRowBreak, lineBreak);
    InsertChild(kAppendChild, shown);
}

void EdgePicture::Build(int picture, const LayoutSpec& width, const LayoutSpec& height, bool lineBreak)
{
    Frame(width, height, lineBreak);
    AppendPicture(picture, false);
}

void EdgePicture::BuildWithCaption(int picture, Qel::ConstString<char16_t> caption, const LayoutSpec& width,
                                   const LayoutSpec& height, bool lineBreak)
{
    Frame(width, height, lineBreak);
    // The caption starts the next row, under the picture.
    AppendPicture(picture, true);
    Zorbel::Windows::Controls::TextPtr text = Qel::MakeCounted<Label>(caption);
    if (text)
        InsertChild(kAppendChild, text);
}

// --- CustomText ----------------------------------------------------------------------------------

const TypeTag CustomText::kTypeTag = {&Label::kTypeTag};

CustomText::CustomText(Qel::ConstString<char16_t> text, float scale) : Label(text)
{
    textScale = scale;
    SetStyleBits(Style::kRowBreak, true);
}

CustomText::CustomText(Qel::ConstString<char16_t> text, const uint32_t& colour, float scale) : Label(text)
{
    SetColour(colour);
    textScale = scale;
    SetStyleBits(Style::kRowBreak, true);
}

CustomText::CustomText(float scale) : CustomText(Qel::ConstString<char16_t>(Localization::kSubtitle), scale) {}

CustomText::~CustomText() = default;

const TypeTag* CustomText::GetTypeId() const { return &kTypeTag; }
bool CustomText::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || Label::IsKindOf(tag); }

// --- Spacer --------------------------------------------------------------------------------------

const TypeTag Spacer::kTypeTag = {&Div::kTypeTag};

Spacer::Spacer() : Div(0)
{
    SetSizeSpec(1, {Unit::kLines, kHeight});
    SetStyleBits(Style::kRowBreak, true);
}

Spacer::~Spacer() = default;

const TypeTag* Spacer::GetTypeId() const { return &kTypeTag; }
bool Spacer::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || Div::IsKindOf(tag); }

} // namespace Ostrel::Windows::Controls
