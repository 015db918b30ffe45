#pragma once
// Three small leaf windows that draw one thing each and take no input (the pointer reaches the
// window under them): Mark, a symbol glyph cut from the skin (arrows, close, collapse, help);
// Separator, a one-pixel line; Picture, a textured rectangle showing a whole texture. Each holds
// one concept but they share this header, being a few lines apiece. Main thread only.
#include "framework/app/TextureHandle.h"
#include "framework/widgets/Window.h"

namespace Zorbel::Windows::Controls {

class Mark : public IWindow {
public:
    static const TypeTag kTypeTag;
    static constexpr uint32_t kNone = 12;
    static constexpr float kSmall = 0.012f;
    static constexpr float kLarge = 0.024f;

    // style 0-11 a glyph, 12 nothing; sizeMode 0 small, else large; rotation in quarter turns.
    Mark(uint32_t style, uint32_t sizeMode, uint32_t rotation);
    ~Mark() override;

    // The skin element of a glyph style (its disabled glyph is the next element).
    static uint32_t ElementOf(uint32_t style);

    // Changed directly by the owner; the new glyph is built at the next geometry pass.
    uint32_t style;
    uint32_t sizeMode;
    uint32_t rotation;

    uint32_t GetBuiltStyle() const { return builtStyle_; }
    uint32_t GetGlyphQuad() const { return glyphQuad_; }
    uint32_t GetDisabledGlyphQuad() const { return disabledQuad_; }
    // Marks the mark for a geometry pass after the owner changed its style.
    void SetStyle(uint32_t newStyle);

    const TypeTag* GetTypeId() const override;
    bool IsKindOf(const TypeTag* tag) const override;
    WindowPtr CloneSelf() override;
    float GetFitSize(uint32_t axis) override;
    void OnGeometry() override;
    void Draw() override;

public:
    // The copy that CloneSelf makes.
    Mark(const Mark& source, int);

private:
    uint32_t builtStyle_ = kNone;
    float quadSize_[2] = {0.0f, 0.0f};
    uint32_t glyphQuad_ = 0;
    uint32_t disabledQuad_ = 0;
};

class Separator : public IWindow {
public:
    static const TypeTag kTypeTag;
    static constexpr uint32_t kHorizontal = 1;

    // 0 a horizontal line, anything else a vertical one.
    explicit Separator(uint32_t orientation = 0);

    uint32_t orientation;
    uint32_t colour = 0xFFC0C0C0u;

    const TypeTag* GetTypeId() const override;
    bool IsKindOf(const TypeTag* tag) const override;
    WindowPtr CloneSelf() override;
    float GetFitSize(uint32_t axis) override;
    void Draw() override;

public:
    // The copy that CloneSelf makes.
    Separator(const Separator& source, int);
};

class Picture : public IWindow {
public:
    static const TypeTag kTypeTag;

    explicit Picture(const TextureHandleRef& texture);
    ~Picture() override;

    const TextureHandleRef& GetTexture() const { return texture_; }
    uint32_t GetQuadBuffer() const { return quadBuffer_; }

    const TypeTag* GetTypeId() const override;
    bool IsKindOf(const TypeTag* tag) const override;
    WindowPtr CloneSelf() override;
    void OnGeometry() override;
    void Draw() override;

public:
    // The copy that CloneSelf makes.
    Picture(const Picture& source, int);

private:
    TextureHandleRef texture_;
    uint32_t quadBuffer_ = 0;
    float quadSize_[2] = {0.0f, 0.0f};
};

using MarkPtr = Qel::IntrusivePtr<Mark, Qel::Threading::UnsafePolicy>;
using SeparatorPtr = Qel::IntrusivePtr<Separator, Qel::Threading::UnsafePolicy>;
using PicturePtr = Qel::IntrusivePtr<Picture, Qel::Threading::UnsafePolicy>;

} // namespace Zorbel::Windows::Controls
