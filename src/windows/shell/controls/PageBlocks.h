#pragma once
// The building blocks of the program's text-and-picture pages (tutorial, function help, splash),
// which stack them in a Div whose flow puts each on its own row:
//
//   EdgePicture   a built-in picture in a 1-pixel frame of fixed size, optionally captioned
//   CustomText    a text block at a text scale (and colour) that ends its row
//   Spacer        an empty row a fifth of a text line high, between paragraphs
//
// Each holds no state beyond its toolkit base. Main thread only.
#include <cstdint>

#include "base/ConstString.h"
#include "framework/widgets/Div.h"
#include "framework/widgets/Text.h"

namespace Ostrel::Windows::Controls {

class EdgePicture : public Zorbel::Windows::Controls::Div {
public:
    static const Zorbel::Windows::TypeTag kTypeTag;

    // An empty frame; Build or BuildWithCaption fills it.
    EdgePicture();
    // The captioned form: BuildWithCaption with the same arguments.
    EdgePicture(uint32_t picture, Qel::ConstString<char16_t> caption, const Zorbel::Windows::LayoutSpec& width,
                const Zorbel::Windows::LayoutSpec& height, bool lineBreak);
    ~EdgePicture() override;

    // Framed, sized and ended its row or not, then showing built-in slot `picture` (its own
    // reference to the texture; an empty slot shows an empty frame of the same size).
    void Build(int picture, const Zorbel::Windows::LayoutSpec& width, const Zorbel::Windows::LayoutSpec& height,
               bool lineBreak);
    // As Build, with a caption line under the picture inside the frame.
    void BuildWithCaption(int picture, Qel::ConstString<char16_t> caption, const Zorbel::Windows::LayoutSpec& width,
                          const Zorbel::Windows::LayoutSpec& height, bool lineBreak);

    const Zorbel::Windows::TypeTag* GetTypeId() const override;
    bool IsKindOf(const Zorbel::Windows::TypeTag* tag) const override;

private:
    void Frame(const Zorbel::Windows::LayoutSpec& width, const Zorbel::Windows::LayoutSpec& height, bool lineBreak);
    void AppendPicture(int picture, bool lineBreak);
};

class CustomText : public Zorbel::Windows::Controls::Text {
public:
    static const Zorbel::Windows::TypeTag kTypeTag;

    // Scale 1.0 is the normal text size.
    CustomText(Qel::ConstString<char16_t> text, float scale);
    // Colour as 0xAARRGGBB (the window colour; white by default).
    CustomText(Qel::ConstString<char16_t> text, const uint32_t& colour, float scale);
    // The splash window's subtitle line.
    explicit CustomText(float scale);
    ~CustomText() override;

    const Zorbel::Windows::TypeTag* GetTypeId() const override;
    bool IsKindOf(const Zorbel::Windows::TypeTag* tag) const override;
};

class Spacer : public Zorbel::Windows::Controls::Div {
public:
    static const Zorbel::Windows::TypeTag kTypeTag;
    // Its height in text lines.
    static constexpr float kHeight = 0.2f;

    Spacer();
    ~Spacer() override;

    const Zorbel::Windows::TypeTag* GetTypeId() const override;
    bool IsKindOf(const Zorbel::Windows::TypeTag* tag) const override;
};

using EdgePicturePtr = Qel::IntrusivePtr<EdgePicture, Qel::Threading::UnsafePolicy>;
using CustomTextPtr = Qel::IntrusivePtr<CustomText, Qel::Threading::UnsafePolicy>;
using SpacerPtr = Qel::IntrusivePtr<Spacer, Qel::Threading::UnsafePolicy>;

} // namespace Ostrel::Windows::Controls
