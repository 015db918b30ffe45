#pragma once
// The toolkit's label: one owned UTF-16 text (possibly several lines) in the system font. The
// glyphs are held only while the label is visible with a non-empty visible area, so a long list
// of labels scrolled out of view holds no glyph slots. It sizes itself to its text unless its
// size specs say otherwise, aligns the text inside its rectangle, is never the hit of the
// pointer and draws at half alpha while disabled. Main thread only.
#include "base/String.h"
#include "framework/app/TextLayout.h"
#include "framework/widgets/Window.h"

namespace Zorbel::Windows::Controls {

class Text : public IWindow {
public:
    static const TypeTag kTypeTag;
    // Height of one line per unit of text scale.
    static constexpr float kLineHeight = 0.024f;
    // Bit of `flags`: the layout holds the glyphs of the current label.
    static constexpr uint32_t kLaidOut = 1;

    Text();
    explicit Text(Qel::ConstString<char16_t> text);
    ~Text() override;

    // A new label; the same text again changes nothing. The glyphs follow at the next layout pass.
    void SetText(Qel::ConstString<char16_t> text);
    Qel::ConstString<char16_t> GetText() const { return label_.AsConstString(); }
    // Where the text's origin lies on the axis.
    float TextOrigin(uint32_t axis);
    bool IsLaidOut() const { return (flags_ & kLaidOut) != 0; }
    TextLayout* GetLayout() const { return layout_.Get(); }

    const TypeTag* GetTypeId() const override;
    bool IsKindOf(const TypeTag* tag) const override;
    bool ClipsSelf() override;
    float GetSpacing(uint32_t axis) override;
    float GetPadding(uint32_t side) override;
    WindowPtr CloneSelf() override;
    float LinesToHeight(uint32_t axis, float n) override;
    float GetFitSize(uint32_t axis) override;
    void OnLayout() override;
    void OnGeometry() override;
    void Draw() override;

    // Set directly by owners: line height 0.024 × textScale; alignments 1 start, 2 centre, 3 end.
    float textScale = 1.0f;
    uint32_t alignX = 2;
    uint32_t alignY = 2;

public:
    // The copy that CloneSelf makes.
    Text(const Text& source, int);

private:
    void PlaceOrigin();

    uint32_t flags_ = 0;
    TextLayoutRef layout_;
    Qel::String<char16_t> label_;
};

using TextPtr = Qel::IntrusivePtr<Text, Qel::Threading::UnsafePolicy>;

} // namespace Zorbel::Windows::Controls
