#include "framework/widgets/Mark.h"

#include "framework/app/Draw.h"
#include "framework/app/GlEntryPoints.h"
#include "framework/app/GlStateStack.h"
#include "framework/app/GlUploads.h"
#include "framework/app/Skin.h"
#include "framework/widgets/ControlSupport.h"
#include "platform/Gl.h"

namespace Zorbel::Windows::Controls {

namespace {

// The glyph of each style; the disabled glyph is the element after it.
constexpr uint32_t kGlyphElements[12] = {23, 7, 9, 11, 25, 13, 17, 19, 27, 29, 31, 15};
// A separator's line stops this far short of each end.
constexpr float kLineInset = 0.0006f;
constexpr float kSeparatorLength = 0.036f;
constexpr float kSeparatorThickness = 0.012f;

} // namespace

// --- Mark ------------------------------------------------------------------------------------------

const TypeTag Mark::kTypeTag = {&IWindow::kTypeTag};

Mark::Mark(uint32_t style_, uint32_t sizeMode_, uint32_t rotation_) : style(style_), sizeMode(sizeMode_), rotation(rotation_)
{
    SetStateBits(State::kReceivesPointer, false);
    SetSizeSpec(0, {Unit::kFit, 0.0f});
    SetSizeSpec(1, {Unit::kFit, 0.0f});
}

Mark::Mark(const Mark& source, int) : IWindow(source, 0), style(source.style), sizeMode(source.sizeMode), rotation(source.rotation)
{
}

Mark::~Mark()
{
    DeleteVertexBuffer(glyphQuad_);
    DeleteVertexBuffer(disabledQuad_);
}

uint32_t Mark::ElementOf(uint32_t style) { return style < 12 ? kGlyphElements[style] : 0; }

void Mark::SetStyle(uint32_t newStyle)
{
    style = newStyle;
    SetStateBits(State::kGeometryChanged, true);
}

const TypeTag* Mark::GetTypeId() const { return &kTypeTag; }
bool Mark::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || tag == &IWindow::kTypeTag; }
WindowPtr Mark::CloneSelf() { return WindowPtr(Qel::New<Mark, CountAllocator>(*this, 0)); }
float Mark::GetFitSize(uint32_t) { return sizeMode == 0 ? kSmall : kLarge; }

void Mark::OnGeometry()
{
    IWindow::OnGeometry();
    const float w = GetSize(0), h = GetSize(1);
    if (builtStyle_ == style && w == quadSize_[0] && h == quadSize_[1])
        return;
    builtStyle_ = style;
    quadSize_[0] = w;
    quadSize_[1] = h;
    if (style >= kNone) {
        DeleteVertexBuffer(glyphQuad_);
        DeleteVertexBuffer(disabledQuad_);
        return;
    }
    const uint32_t e = ElementOf(style);
    Skin::BuildQuad(e, glyphQuad_, {0.0f, 0.0f}, {w, h}, rotation);
    Skin::BuildQuad(e + 1, disabledQuad_, {0.0f, 0.0f}, {w, h}, rotation);
}

void Mark::Draw()
{
    IWindow::Draw();
    SetBlendedDrawState();
    uint32_t colour = 0;
    ModulateColor(colour);
    const uint32_t quad = HasState(State::kDisabled) && disabledQuad_ != 0 ? disabledQuad_ : glyphQuad_;
    if (quad == 0)
        return;
    glPushMatrix();
    glTranslatef(GetPosition(0), GetPosition(1), 0.0f);
    Skin::DrawQuad(quad, colour);
    glPopMatrix();
}

// --- Separator -------------------------------------------------------------------------------------

const TypeTag Separator::kTypeTag = {&IWindow::kTypeTag};

Separator::Separator(uint32_t orientation_) : orientation(orientation_ == 0 ? kHorizontal : 0)
{
    SetStyleBits(Style::kTransparentGroup, true);
    SetStyleBits(Style::kHitTestable, false);
    if (orientation & kHorizontal) {
        SetStyleBits(Style::kRowBreak, true);
        SetSizeSpec(0, {Unit::kFill, 0.0f});
        SetSizeSpec(1, {Unit::kFit, 0.0f});
    } else {
        SetSizeSpec(0, {Unit::kFit, 0.0f});
        SetSizeSpec(1, {Unit::kFill, 0.0f});
    }
}

Separator::Separator(const Separator& source, int) : IWindow(source, 0), orientation(source.orientation), colour(source.colour) {}

const TypeTag* Separator::GetTypeId() const { return &kTypeTag; }
bool Separator::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || tag == &IWindow::kTypeTag; }
WindowPtr Separator::CloneSelf() { return WindowPtr(Qel::New<Separator, CountAllocator>(*this, 0)); }

float Separator::GetFitSize(uint32_t axis)
{
    const bool along = (axis == 0) == ((orientation & kHorizontal) != 0);
    return along ? kSeparatorLength : kSeparatorThickness;
}

void Separator::Draw()
{
    IWindow::Draw();
    SetBlendedDrawState();
    uint32_t modulated = 0;
    ModulateColor(modulated);
    const uint32_t c = MultiplyColours(colour, modulated);
    const bool horizontal = (orientation & kHorizontal) != 0;
    const uint32_t buffer = horizontal ? Draw::UnitHLineBuffer : Draw::UnitVLineBuffer;
    if ((c >> 24) == 0 || !Draw::CanDraw(buffer))
        return;
    const float x = GetPosition(0), y = GetPosition(1), w = GetSize(0), h = GetSize(1);
    GetGlStateStack().SetTexture2D(false);
    glColor4ub(static_cast<GLubyte>(c >> 16), static_cast<GLubyte>(c >> 8), static_cast<GLubyte>(c),
               static_cast<GLubyte>(c >> 24));
    glLineWidth(1.0f);
    glPushMatrix();
    if (horizontal) {
        glTranslatef(x + kLineInset, y + h * 0.5f, 0.0f);
        glScalef(w - 2 * kLineInset, 1.0f, 1.0f);
    } else {
        glTranslatef(x + w * 0.5f, y + kLineInset, 0.0f);
        glScalef(1.0f, h - 2 * kLineInset, 1.0f);
    }
    Draw::DrawBuffer(buffer, GL_LINES, 2);
    glPopMatrix();
}

// --- Picture ---------------------------------------------------------------------------------------

const TypeTag Picture::kTypeTag = {&IWindow::kTypeTag};

Picture::Picture(const TextureHandleRef& texture) : texture_(texture)
{
    SetStateBits(State::kReceivesPointer, false);
    SetSizeSpec(0, {Unit::kFill, 0.0f});
    SetSizeSpec(1, {Unit::kFill, 0.0f});
}

Picture::Picture(const Picture& source, int) : IWindow(source, 0), texture_(source.texture_) {}

Picture::~Picture()
{
    DeleteVertexBuffer(quadBuffer_);
    texture_.Reset();
}

const TypeTag* Picture::GetTypeId() const { return &kTypeTag; }
bool Picture::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || tag == &IWindow::kTypeTag; }
WindowPtr Picture::CloneSelf() { return WindowPtr(Qel::New<Picture, CountAllocator>(*this, 0)); }

void Picture::OnGeometry()
{
    IWindow::OnGeometry();
    const float w = GetSize(0), h = GetSize(1);
    if (w == quadSize_[0] && h == quadSize_[1])
        return;
    quadSize_[0] = w;
    quadSize_[1] = h;
    Ostrel::Projects::Detail::TexturedVertexArray vertices;
    if (!vertices.Resize(4))
        return;
    // The texture's first row at the top edge.
    vertices[0] = {0, 1, 0, 0, 0};
    vertices[1] = {1, 1, w, 0, 0};
    vertices[2] = {1, 0, w, h, 0};
    vertices[3] = {0, 0, 0, h, 0};
    Ostrel::Projects::Detail::UploadVertexBuffer(quadBuffer_, vertices);
}

void Picture::Draw()
{
    IWindow::Draw();
    SetBlendedDrawState();
    uint32_t colour = 0;
    ModulateColor(colour);
    const BufferObjectTable& gl = GetBufferObjectTable();
    if (quadBuffer_ == 0 || (colour >> 24) == 0 || !texture_ || !gl.glBindBufferARB)
        return;
    glPushMatrix();
    glTranslatef(GetPosition(0), GetPosition(1), 0.0f);
    glColor4ub(static_cast<GLubyte>(colour >> 16), static_cast<GLubyte>(colour >> 8), static_cast<GLubyte>(colour),
               static_cast<GLubyte>(colour >> 24));
    gl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, quadBuffer_);
    GetGlStateStack().SetTexture2D(true);
    GetGlStateCalls().bindTexture(GL_TEXTURE_2D, texture_->name);
    glInterleavedArrays(GL_T2F_V3F, 0, nullptr);
    glDrawArrays(GL_QUADS, 0, 4);
    gl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    GetGlStateCalls().bindTexture(GL_TEXTURE_2D, 0);
    glPopMatrix();
}

} // namespace Zorbel::Windows::Controls
