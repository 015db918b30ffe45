#include "framework/app/TextLayout.h"

#include <cstring>

#include "framework/app/CharWidth.h"
#include "framework/app/Draw.h"
#include "framework/app/GlEntryPoints.h"
#include "framework/app/GlStateStack.h"
#include "platform/Gl.h"

namespace Zorbel {

namespace {

constexpr int64_t kEm = 32;     // layout pixels per em and per line
constexpr int64_t kColumn = 16; // layout pixels per column

// Interface units to whole layout pixels, truncated. Saturated well inside 64 bits (NaN gives 0),
// so that a zero scale or a huge clip rectangle neither overflows the clip tests' sums nor turns
// into an arbitrary value.
int64_t ToLayoutPixels(float units, float scale)
{
    constexpr float kLimit = 1e15f;
    const float v = units / scale * 32.0f;
    if (!(v == v))
        return 0;
    if (v >= kLimit)
        return int64_t(kLimit);
    if (v <= -kLimit)
        return -int64_t(kLimit);
    return int64_t(v);
}

float FloatFromBits(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Columns that a blank takes at a given column of its line (line feeds end lines and take none).
uint32_t BlankColumns(uint32_t c, uint32_t column)
{
    switch (c) {
    case u'\t': return 4 - column % 4;
    case u' ': return 1;
    case 0x3000: return 2;
    default: return 0;
    }
}

uint32_t PageColumns(const GlyphPage* page) { return page->IsHalfWidth() ? 1 : 2; }

bool IsLineFeed(const GlyphRecord& r) { return !r.page && r.slot == u'\n'; }

// The render state of selection boxes, changed on the render-state stack's top record: plain
// translucent quads, so no texture (a glyph page left bound or the empty default texture would
// tint them) and no alpha test, blended by source alpha.
void SetSelectionGlState()
{
    GlStateStack& state = GetGlStateStack();
    state.SetTexture2D(false);
    state.SetAlphaTest(false);
    state.SetBlend(true);
    state.SetBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

// One selection box in interface units: the shared unit square moved to the box's lower-left
// corner and scaled to its size.
void DrawSelectionBox(float x, float y, float w, float h)
{
    glPushMatrix();
    glTranslatef(x, y, 0.0f);
    glScalef(w, h, 1.0f);
    Draw::DrawBuffer(Draw::UnitSquareBuffer, GL_QUADS, 4);
    glPopMatrix();
}

void SetColour(uint32_t colour)
{
    glColor4ub(GLubyte(colour >> 16), GLubyte(colour >> 8), GLubyte(colour), GLubyte(colour >> 24));
}

// Vertex scratch, main thread only.
Qel::Array<float>& VertexScratch()
{
    static Qel::Array<float> scratch;
    return scratch;
}

} // namespace

GlyphBuffer::~GlyphBuffer()
{
    if (glBuffer != 0) {
        if (auto del = GetBufferObjectTable().glDeleteBuffersARB) {
            const GLuint name = glBuffer;
            del(1, &name);
        }
    }
}

TextLayout::TextLayout() { UnsetClip(); }

TextLayout::~TextLayout() { GiveBack(records, 0, records.Count()); }

bool TextLayout::IsClipSet() const
{
    uint32_t bits;
    std::memcpy(&bits, &clipX, sizeof bits);
    return (bits & kUnsetClipBits) != kUnsetClipBits;
}

void TextLayout::SetClip(float x, float y, float width, float height)
{
    clipX = x;
    clipY = y;
    clipWidth = width;
    clipHeight = height;
    flags |= kBuffersStale;
}

void TextLayout::UnsetClip()
{
    clipX = clipY = clipWidth = clipHeight = FloatFromBits(kUnsetClipBits);
}

void TextLayout::GiveBack(Qel::Array<GlyphRecord>& list, uint32_t from, uint32_t count)
{
    for (uint32_t i = from; i < from + count && i < list.Count(); ++i) {
        GlyphRecord& r = list[i];
        if (r.page) {
            r.page->ReleaseSlot(r.slot);
            r.page->Release();
            r.page = nullptr;
        }
    }
}

void TextLayout::Reset()
{
    GiveBack(records, 0, records.Count());
    records.Clear();
    buffers.Clear();
    widest = 0;
    lines = 1;
    scale = 1.0f;
    originX = originY = 0.0f;
    flags &= ~(kLayoutStale | kBuffersStale);
    if (IsClipSet()) {
        UnsetClip();
        flags |= kBuffersStale;
    }
}

void TextLayout::Clear()
{
    GiveBack(records, 0, records.Count());
    records.RemoveAll();
    widest = 0;
    lines = 1;
    flags = (flags & ~(kOriginOnly | kLayoutStale)) | kBuffersStale;
}

bool TextLayout::BuildRecords(Qel::Array<GlyphRecord>& out, Text text, const GlyphStyleKey& key)
{
    const uint32_t n = text.Length();
    if (n == 0)
        return true;
    if (!out.Resize(n))
        return false;
    GlyphCache& cache = GlyphCache::Global();
    for (uint32_t i = 0; i < n; ++i) {
        const char16_t c = text.text[i];
        GlyphRecord& r = out[i];
        r = GlyphRecord{};
        if (IsBlankGlyph(c)) {
            r.slot = c;
            continue;
        }
        uint32_t slot = 0;
        GlyphPageRef page = cache.FindOrAllocSlot(key, c, IsHalfWidthChar(c), slot);
        if (!page) {
            GiveBack(out, 0, i);
            out.Clear();
            return false;
        }
        r.page = page.Detach();
        r.slot = slot;
    }
    return true;
}

bool TextLayout::SetText(Text text, uint32_t textColour, uint32_t outlineColour, uint32_t third)
{
    Clear();
    Qel::Array<GlyphRecord> built;
    if (!BuildRecords(built, text, GlyphStyleKey{0, textColour, outlineColour, third}))
        return false;
    records = std::move(built);
    MarkChanged();
    return true;
}

bool TextLayout::Append(Text text, uint32_t textColour, uint32_t outlineColour, uint32_t third)
{
    return Insert(records.Count(), text, textColour, outlineColour, third);
}

bool TextLayout::Insert(uint32_t index, Text text, uint32_t textColour, uint32_t outlineColour, uint32_t third)
{
    if (index > records.Count())
        return false;
    Qel::Array<GlyphRecord> built;
    if (!BuildRecords(built, text, GlyphStyleKey{0, textColour, outlineColour, third}))
        return false;
    if (built.Count() == 0)
        return true;
    return Splice(index, 0, built);
}

bool TextLayout::Overwrite(uint32_t index, Text text, uint32_t textColour, uint32_t outlineColour, uint32_t third)
{
    if (index > records.Count())
        return false;
    Qel::Array<GlyphRecord> built;
    if (!BuildRecords(built, text, GlyphStyleKey{0, textColour, outlineColour, third}))
        return false;
    // At the end nothing is replaced, so all the built records are new.
    return Splice(index, index < records.Count() ? 1 : 0, built);
}

bool TextLayout::Splice(uint32_t index, uint32_t replaced, Qel::Array<GlyphRecord>& built)
{
    const uint32_t k = built.Count();
    if (k > replaced && !records.Reserve(records.Count() + k - replaced)) {
        GiveBack(built, 0, k);
        return false;
    }
    Erase(index, replaced);
    for (uint32_t i = 0; i < k; ++i)
        records.Insert(index + i, built[i]);
    MarkChanged();
    return true;
}

void TextLayout::Erase(uint32_t index, uint32_t count)
{
    if (count == 0 || index >= records.Count())
        return;
    const uint32_t k = count < records.Count() - index ? count : records.Count() - index;
    GiveBack(records, index, k);
    records.Erase(index, k);
    MarkChanged();
}

void TextLayout::Layout()
{
    if (!(flags & kLayoutStale))
        return;
    flags &= ~kLayoutStale;
    widest = 0;
    lines = 1;
    if (records.IsEmpty())
        return;
    uint32_t column = 0;
    for (const GlyphRecord& r : records) {
        if (r.page)
            column += PageColumns(r.page);
        else if (r.slot == u'\n') {
            widest = column > widest ? column : widest;
            column = 0;
            ++lines;
        } else
            column += BlankColumns(r.slot, column);
    }
    widest = column > widest ? column : widest;

    uint32_t y = (lines - 1) * kEm;
    if (flags & kOriginOnly) {
        for (GlyphRecord& r : records) {
            r.x = 0;
            r.y = y;
        }
        return;
    }
    uint32_t x = 0;
    column = 0;
    for (GlyphRecord& r : records) {
        r.x = x;
        r.y = y;
        if (r.page) {
            x += r.page->GlyphWidth();
            column += PageColumns(r.page);
        } else if (r.slot == u'\n') {
            y -= kEm;
            x = 0;
            column = 0;
        } else {
            const uint32_t c = BlankColumns(r.slot, column);
            column += c;
            x += kColumn * c;
        }
    }
}

TextLayout::ClipPixels TextLayout::ClipInPixels() const
{
    ClipPixels clip{false, 0, 0, 0, 0};
    if (!IsClipSet())
        return clip;
    clip.set = true;
    clip.x = ToLayoutPixels(clipX - originX, scale);
    clip.y = ToLayoutPixels(clipY - originY, scale);
    clip.w = ToLayoutPixels(clipWidth, scale);
    clip.h = ToLayoutPixels(clipHeight, scale);
    return clip;
}

bool TextLayout::OutsideClip(const ClipPixels& clip, int64_t x, int64_t y, int64_t w, int64_t h)
{
    auto outside = [](int64_t p, int64_t s, int64_t c, int64_t z) { return (p < c && p + s < c) || (p >= c && p > c + z); };
    return clip.set && (outside(x, w, clip.x, clip.w) || outside(y, h, clip.y, clip.h));
}

void TextLayout::BuildBuffers()
{
    if (!(flags & kBuffersStale))
        return;
    flags &= ~kBuffersStale;

    // Distinct pages in order of first appearance.
    uint32_t pageCount = 0;
    for (GlyphRecord& r : records)
        r.mark = 0;
    for (uint32_t i = 0; i < records.Count(); ++i) {
        if (!records[i].page || records[i].mark)
            continue;
        ++pageCount;
        for (uint32_t j = i; j < records.Count(); ++j)
            if (records[j].page == records[i].page)
                records[j].mark = 1;
    }
    while (buffers.Count() > pageCount)
        buffers.Erase(buffers.Count() - 1);
    while (buffers.Count() < pageCount) {
        GlyphBufferRef buffer = Qel::MakeCounted<GlyphBuffer>();
        if (!buffer || !buffers.PushBack(buffer)) {
            buffers.Clear();
            return;
        }
    }
    for (GlyphRecord& r : records)
        r.mark = 0;

    const ClipPixels clip = ClipInPixels();
    Qel::Array<float>& vertices = VertexScratch();
    uint32_t next = 0;
    for (uint32_t i = 0; i < records.Count(); ++i) {
        GlyphRecord& first = records[i];
        if (!first.page || first.mark)
            continue;
        GlyphBuffer& buffer = *buffers[next++];
        GlyphPage* page = first.page;
        buffer.page = page;
        buffer.quads = 0;
        const uint32_t w = page->GlyphWidth();
        for (uint32_t j = i; j < records.Count(); ++j) {
            GlyphRecord& r = records[j];
            if (r.page != page)
                continue;
            if (OutsideClip(clip, r.x, r.y, w, kEm))
                r.mark = 2;
            else {
                r.mark = 1;
                ++buffer.quads;
            }
        }
        const bool allocated = vertices.Resize(buffer.quads * 20) != nullptr || buffer.quads == 0;
        if (allocated) {
            float* v = vertices.Data();
            for (uint32_t j = i; j < records.Count(); ++j) {
                const GlyphRecord& r = records[j];
                if (r.page != page || r.mark != 1)
                    continue;
                float s0 = 0, s1 = 0, t0 = 0, t1 = 0;
                if (r.slot < page->slots.Count()) {
                    const uint32_t col = r.slot % page->columns, row = r.slot / page->columns;
                    s0 = float((w + 1) * col) / 512.0f;
                    s1 = float((w + 1) * col + w) / 512.0f;
                    t0 = float(33 * row + 32) / 512.0f;
                    t1 = float(33 * row) / 512.0f;
                }
                const float x0 = float(r.x) / 32.0f, x1 = float(r.x + w) / 32.0f;
                const float y0 = float(r.y) / 32.0f, y1 = y0 + 1.0f;
                const float quad[20] = {s0, t0, x0, y0, 0, s1, t0, x1, y0, 0, s1, t1, x1, y1, 0, s0, t1, x0, y1, 0};
                std::memcpy(v, quad, sizeof quad);
                v += 20;
            }
        }
        UploadQuads(buffer, vertices.Data(), buffer.quads * 20, allocated);
    }
}

void TextLayout::UploadQuads(GlyphBuffer& buffer, const float* vertices, uint32_t floats, bool allocated)
{
    const BufferObjectTable& gl = GetBufferObjectTable();
    if (!gl.glBindBufferARB)
        return; // no buffer objects (or no GL): the glyphs are not drawn
    if (!allocated) {
        if (buffer.glBuffer != 0) {
            const GLuint name = buffer.glBuffer;
            gl.glDeleteBuffersARB(1, &name);
            buffer.glBuffer = 0;
        }
        return;
    }
    const GLsizeiptrARB bytes = GLsizeiptrARB(floats) * GLsizeiptrARB(sizeof(float));
    if (buffer.glBuffer != 0) {
        gl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, buffer.glBuffer);
        GLint size = 0;
        gl.glGetBufferParameterivARB(GL_ARRAY_BUFFER_ARB, GL_BUFFER_SIZE_ARB, &size);
        if (size < bytes)
            gl.glBufferDataARB(GL_ARRAY_BUFFER_ARB, bytes, vertices, GL_DYNAMIC_DRAW_ARB);
        else if (bytes > 0)
            gl.glBufferSubDataARB(GL_ARRAY_BUFFER_ARB, 0, bytes, vertices);
    } else {
        if (floats == 0)
            return;
        GLuint name = 0;
        gl.glGenBuffersARB(1, &name);
        buffer.glBuffer = name;
        gl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, name);
        gl.glBufferDataARB(GL_ARRAY_BUFFER_ARB, bytes, vertices, GL_DYNAMIC_DRAW_ARB);
    }
    gl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
}

void TextLayout::Draw(uint32_t colour)
{
    Layout();
    BuildBuffers();
    const BufferObjectTable& gl = GetBufferObjectTable();
    if (!gl.glBindBufferARB)
        return;
    SetColour(colour);
    glPushMatrix();
    glTranslatef(originX, originY, 0.0f);
    glScalef(scale, scale, 1.0f);
    for (GlyphBufferRef& buffer : buffers) {
        if (buffer->glBuffer == 0 || buffer->quads == 0 || !buffer->page)
            continue;
        glBindTexture(GL_TEXTURE_2D, buffer->page->texture);
        GlyphPage::ApplyDrawState(buffer->page.Get());
        gl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, buffer->glBuffer);
        glInterleavedArrays(GL_T2F_V3F, 0, nullptr);
        glDrawArrays(GL_QUADS, 0, GLsizei(4 * buffer->quads));
        gl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glPopMatrix();
}

uint32_t TextLayout::ColumnsBefore(uint32_t index) const
{
    uint32_t start = index;
    while (start > 0 && !IsLineFeed(records[start - 1]))
        --start;
    uint32_t column = 0;
    for (uint32_t i = start; i < index; ++i) {
        const GlyphRecord& r = records[i];
        column += r.page ? PageColumns(r.page) : BlankColumns(r.slot, column);
    }
    return column;
}

LayoutPosition TextLayout::IndexToPosition(uint32_t index)
{
    Layout();
    if (index < records.Count())
        return LayoutPosition{records[index].x, records[index].y};
    if (records.IsEmpty())
        return LayoutPosition{0, 0};
    const uint32_t last = records.Count() - 1;
    const GlyphRecord& r = records[last];
    if (r.page)
        return LayoutPosition{r.x + r.page->GlyphWidth(), r.y};
    if (r.slot == u'\n')
        return LayoutPosition{0, r.y - uint32_t(kEm)};
    return LayoutPosition{r.x + uint32_t(kColumn) * BlankColumns(r.slot, ColumnsBefore(last)), r.y};
}

uint32_t TextLayout::PositionToIndex(float x, float y)
{
    Layout();
    const int64_t px = ToLayoutPixels(x - originX, scale);
    const int64_t py = ToLayoutPixels(y - originY, scale);
    const uint32_t count = records.Count();
    const LayoutPosition end = IndexToPosition(count);
    // Which line: the last index whose line holds the point.
    uint32_t candidate = 0;
    if (py < 0)
        candidate = count;
    else {
        for (uint32_t i = 0; i <= count; ++i) {
            if (i == count) {
                if (int64_t(int32_t(end.y)) <= py)
                    candidate = count;
                break;
            }
            const int64_t ry = int32_t(records[i].y);
            if (ry + kEm <= py)
                break;
            if (ry <= py)
                candidate = i;
        }
    }
    // Which column: back along the line to the cell that holds the point.
    uint32_t result = candidate;
    for (int64_t i = candidate; i >= 0; --i) {
        if (uint32_t(i) == count) {
            if (px >= 0 && int64_t(end.x) <= px)
                break;
            continue;
        }
        if (result != candidate && IsLineFeed(records[uint32_t(i)]))
            break;
        result = uint32_t(i);
        if (px >= 0 && int64_t(records[uint32_t(i)].x) <= px)
            break;
    }
    return result;
}

uint32_t TextLayout::MoveUp(uint32_t index, uint32_t n)
{
    Layout();
    if (index > records.Count() || n == 0)
        return index;
    int64_t lineEnd = -1;
    uint32_t found = 0;
    for (int64_t i = int64_t(index) - 1; i >= 0 && found < n; --i)
        if (IsLineFeed(records[uint32_t(i)])) {
            lineEnd = i;
            ++found;
        }
    if (lineEnd < 0)
        return index;
    const uint32_t caretX = IndexToPosition(index).x;
    for (int64_t j = lineEnd; j >= 0; --j) {
        if (j != lineEnd && IsLineFeed(records[uint32_t(j)]))
            return uint32_t(j);
        if (records[uint32_t(j)].x <= caretX)
            return uint32_t(j);
    }
    return 0;
}

uint32_t TextLayout::MoveDown(uint32_t index, uint32_t n)
{
    Layout();
    const uint32_t count = records.Count();
    if (index >= count || n == 0)
        return index;
    int64_t lineStart = -1;
    uint32_t found = 0;
    for (uint32_t i = index; i < count && found < n; ++i)
        if (IsLineFeed(records[i])) {
            lineStart = i + 1;
            ++found;
        }
    if (lineStart < 0)
        return index;
    const uint32_t caretX = IndexToPosition(index).x;
    for (uint32_t j = uint32_t(lineStart); j < count; ++j)
        if (records[j].x >= caretX || IsLineFeed(records[j]))
            return j;
    return count;
}

uint32_t TextLayout::GetChar(uint32_t index) const
{
    if (index >= records.Count())
        return 0;
    const GlyphRecord& r = records[index];
    if (!r.page)
        return r.slot;
    return r.slot < r.page->slots.Count() ? r.page->slots[r.slot].character : 0;
}

bool TextLayout::SelectionBoxes(uint32_t a, uint32_t b, Qel::Array<SelectionBox>& boxes)
{
    boxes.RemoveAll();
    const uint32_t count = records.Count();
    if (a > count || b > count || a == b)
        return false;
    if (a > b) {
        const uint32_t t = a;
        a = b;
        b = t;
    }
    Layout();
    const ClipPixels clip = ClipInPixels();
    bool open = false;
    LayoutPosition start;
    auto close = [&](LayoutPosition end) {
        open = false;
        const SelectionBox box{int32_t(start.x), int32_t(start.y), int32_t(end.x), int32_t(end.y)};
        if (!OutsideClip(clip, box.x0, box.y0, int64_t(box.x1) - box.x0, kEm))
            boxes.PushBack(box);
    };
    for (uint32_t i = a; i <= b && i < count; ++i) {
        if (!IsLineFeed(records[i])) {
            if (!open) {
                start = IndexToPosition(i);
                open = true;
            }
        } else if (open)
            close(IndexToPosition(i));
    }
    if (open)
        close(IndexToPosition(b));
    return !boxes.IsEmpty();
}

void TextLayout::DrawSelection(uint32_t from, uint32_t to, uint32_t colour)
{
    Qel::Array<SelectionBox> boxes;
    if ((colour >> 24) == 0 || !Zorbel::Draw::CanDraw(Zorbel::Draw::UnitSquareBuffer))
        return;
    if (!SelectionBoxes(from, to, boxes))
        return;
    SetSelectionGlState();
    SetColour(colour);
    for (const SelectionBox& box : boxes) {
        // The box's lower-left corner and size, in interface units.
        const float x = originX + scale * float(box.x0) / 32.0f;
        const float y = originY + scale * float(box.y0) / 32.0f;
        const float w = scale * float(box.x1 - box.x0) / 32.0f;
        const float h = scale * float(box.y1 - box.y0 + 32) / 32.0f;
        DrawSelectionBox(x, y, w, h);
    }
}

float TextLayout::MeasureText(Text text)
{
    float widest = 0, width = 0;
    uint32_t column = 0;
    for (uint32_t i = 0; i < text.Length(); ++i) {
        const char16_t c = text.text[i];
        if (c == u'\n') {
            widest = width > widest ? width : widest;
            width = 0;
            column = 0;
        } else if (c == u'\t') {
            const uint32_t columns = 4 - column % 4;
            column += columns;
            width += 0.5f * float(columns);
        } else if (IsHalfWidthChar(c)) {
            column += 1;
            width += 0.5f;
        } else {
            column += 2;
            width += 1.0f;
        }
    }
    return width > widest ? width : widest;
}

} // namespace Zorbel
