// The layout engine: turns each window's size and position specs into computed values, lazily
// and cached per axis until the next dirty marking. Children without an explicit position are
// placed by their parent's flow: in order, left to right, in rows that end at a child with the
// row-break bit, the rows stacked from the top by default.
//
// The flow's sums over rows (heights above and below a row, the lowest edge of the rows before
// it, the rows' share of a fill height) would cost a walk over all siblings for every child, so
// a column of n rows would take n² steps. Each parent keeps those aggregates for one layout
// generation instead (FlowCache). The generation moves on at every size or position setting, style or tree change
// and at every geometry invalidation; an aggregate built while some value fell back to its
// cycle-breaking answer is not kept, so the results equal those of the plain walks.
#include "framework/widgets/Window.h"

#include "framework/widgets/RootWindow.h"

#include <algorithm>
#include <bit>

namespace Zorbel::Windows {

namespace {

constexpr uint32_t kUnsetBits = 0x7F000000u;
constexpr float kUnset = std::bit_cast<float>(kUnsetBits);
constexpr uint32_t kNoRow = 0xFFFFFFFFu;

uint64_t g_generation = 1;
// Counts every answer given by the cycle fallback.
uint64_t g_fallbacks = 0;

bool IsSet(float value) { return (std::bit_cast<uint32_t>(value) & kUnsetBits) < kUnsetBits; }
bool IsFillUnit(uint32_t unit) { return unit == 0 || unit == 4 || unit == 5; }
bool IsExplicitPosition(uint32_t unit) { return !IsFillUnit(unit); }
uint32_t LowerSide(uint32_t axis) { return axis == 0 ? 0 : 2; }
uint32_t UpperSide(uint32_t axis) { return axis == 0 ? 1 : 3; }

} // namespace

void BumpLayoutGeneration() { ++g_generation; }

// ---------------------------------------------------------------------------------------------
// Per-parent aggregates of one generation
// ---------------------------------------------------------------------------------------------

class FlowCache {
public:
    uint64_t generation = 0;
    bool partitionValid = false;
    Qel::Array<uint32_t> rowOf;     // per child index; kNoRow for an out-of-flow child
    Qel::Array<uint32_t> flow;      // child indices of the in-flow children, in order
    Qel::Array<uint32_t> rowStart;  // per row: its first entry in flow; one more entry at the end

    bool heightsValid = false;
    Qel::Array<float> rowHeight;
    Qel::Array<float> above;        // per row: sum over the rows before of (height + g)
    float total = 0;                // sum of the heights plus g between rows

    Qel::Array<float> rowTop;       // per row: the row top a
    uint32_t rowTopKnown = 0;

    bool fillShareValid = false;
    float fillShare = 0;
    bool siblingExtentValid[2] = {false, false};
    float siblingExtent[2] = {0, 0};

    void Reset(uint64_t g)
    {
        generation = g;
        partitionValid = heightsValid = fillShareValid = false;
        siblingExtentValid[0] = siblingExtentValid[1] = false;
        rowTopKnown = 0;
    }
    uint32_t RowCount() const { return rowStart.Count() ? rowStart.Count() - 1 : 0; }
};

void DestroyFlowCache(FlowCache* cache)
{
    if (cache)
        Qel::Delete(cache);
}

struct LayoutEngine {
    static FlowCache* Cache(IWindow* p)
    {
        if (!p->flowCache_) {
            p->flowCache_ = Qel::New<FlowCache>();
            if (!p->flowCache_)
                return nullptr;
        }
        if (p->flowCache_->generation != g_generation)
            p->flowCache_->Reset(g_generation);
        return p->flowCache_;
    }

    // The row partition of P's in-flow children; null when memory ran out.
    static FlowCache* Partition(IWindow* p)
    {
        FlowCache* c = Cache(p);
        if (!c || c->partitionValid)
            return c;
        const uint32_t n = p->children_.Count();
        c->flow.RemoveAll();
        c->rowStart.RemoveAll();
        if (!c->rowOf.Resize(n))
            return nullptr;
        bool open = false;
        for (uint32_t i = 0; i < n; ++i) {
            IWindow* w = p->children_[i].Get();
            w->flowSlot_ = i;
            if (w->HasStyle(Style::kOutOfFlow)) {
                c->rowOf[i] = kNoRow;
                continue;
            }
            if (!open) {
                if (!c->rowStart.PushBack(c->flow.Count()))
                    return nullptr;
                open = true;
            }
            c->rowOf[i] = c->rowStart.Count() - 1;
            if (!c->flow.PushBack(i))
                return nullptr;
            if (w->HasStyle(Style::kRowBreak))
                open = false;
        }
        if (!c->rowStart.PushBack(c->flow.Count()))
            return nullptr;
        c->partitionValid = true;
        return c;
    }

    static uint32_t RowOf(FlowCache* c, IWindow* p, IWindow* w)
    {
        const uint32_t slot = w->flowSlot_;
        if (slot < c->rowOf.Count() && slot < p->children_.Count() && p->children_[slot].Get() == w)
            return c->rowOf[slot];
        const int32_t i = p->IndexOfChild(w);
        return i < 0 || static_cast<uint32_t>(i) >= c->rowOf.Count() ? kNoRow : c->rowOf[static_cast<uint32_t>(i)];
    }
    static IWindow* Member(FlowCache* c, IWindow* p, uint32_t flowIndex) { return p->children_[c->flow[flowIndex]].Get(); }

    // --- Units -------------------------------------------------------------------------------------

    static uint32_t ResolvedSizeUnit(IWindow* w, uint32_t axis)
    {
        if (w->sizeUnit_[axis] != Unit::kInherit)
            return w->sizeUnit_[axis];
        for (IWindow* a = w->parent_; a; a = a->parent_)
            if (a->sizeUnit_[axis] != Unit::kInherit)
                return a->sizeUnit_[axis] == Unit::kFit ? Unit::kFit : Unit::kFill;
        return Unit::kFill;
    }
    static uint32_t ResolvedPositionUnit(IWindow* w, uint32_t axis)
    {
        if (w->positionUnit_[axis] != Unit::kInherit)
            return w->positionUnit_[axis];
        for (IWindow* a = w->parent_; a; a = a->parent_)
            if (a->positionUnit_[axis] != Unit::kInherit)
                return a->positionUnit_[axis] == 1 ? 1 : 0;
        return 0;
    }
    static float ResolvedSizeValue(IWindow* w, uint32_t axis)
    {
        return w->sizeUnit_[axis] == Unit::kInherit ? 0.0f : w->sizeValue_[axis];
    }
    static float ResolvedPositionValue(IWindow* w, uint32_t axis)
    {
        return w->positionUnit_[axis] == Unit::kInherit ? 0.0f : w->positionValue_[axis];
    }

    static float FixedSize(IWindow* w, uint32_t axis, uint32_t unit, float value, bool& fixed)
    {
        fixed = true;
        switch (unit) {
        case 6: return 0.006f;
        case 7: return Metrics::kTextLine;
        case 8: return Metrics::kTextLine + 0.006f;
        case 9: return w->LinesToHeight(axis, value);
        case 25: return Metrics::kTextLine * value;
        case 26: return Metrics::kTextLine * value + 0.006f;
        default: break;
        }
        if (unit >= 15 && unit <= 24)
            return value;
        fixed = false;
        return 0.0f;
    }

    static float NaturalSize(IWindow* w, uint32_t axis)
    {
        bool fixed = false;
        const float size = FixedSize(w, axis, w->sizeUnit_[axis], w->sizeValue_[axis], fixed);
        return fixed ? size : w->GetFitSize(axis);
    }

    // Content extent of Q's in-flow, non-popup children. mode 0: natural sizes; 1: natural,
    // zeros replaced by computed sizes; 2: computed sizes, natural for children of size unit 2.
    static float Extent(IWindow* q, uint32_t axis, int mode)
    {
        const float g = q->GetSpacing(axis);
        float result = 0, rowSum = 0, rowMax = 0;
        uint32_t inRow = 0, rows = 0;
        auto endRow = [&] {
            if (inRow == 0)
                return;
            if (axis == 0)
                result = std::max(result, rowSum);
            else
                result += (rows > 0 ? g : 0.0f) + rowMax;
            ++rows;
            rowSum = rowMax = 0;
            inRow = 0;
        };
        for (uint32_t i = 0; i < q->children_.Count(); ++i) {
            IWindow* c = q->children_[i].Get();
            if (c->HasStyle(Style::kOutOfFlow) || c->HasState(State::kPopupLayer))
                continue;
            float s;
            if (mode == 2)
                s = ResolvedSizeUnit(c, axis) == Unit::kSiblingExtent ? NaturalSize(c, axis) : c->GetSize(axis);
            else {
                s = NaturalSize(c, axis);
                if (mode == 1 && s == 0.0f)
                    s = c->GetSize(axis);
            }
            rowSum += (inRow > 0 ? g : 0.0f) + s;
            rowMax = std::max(rowMax, s);
            ++inRow;
            if (c->HasStyle(Style::kRowBreak))
                endRow();
        }
        endRow();
        return result;
    }

    static float ContentExtent(IWindow* q, uint32_t axis)
    {
        const float e = Extent(q, axis, 0);
        return e == 0.0f ? Extent(q, axis, 1) : e;
    }

    static float SiblingExtent(IWindow* p, uint32_t axis)
    {
        FlowCache* c = Cache(p);
        if (c && c->siblingExtentValid[axis])
            return c->siblingExtent[axis];
        const uint64_t before = g_fallbacks;
        const float e = Extent(p, axis, 2);
        if (c && before == g_fallbacks && c->generation == g_generation) {
            c->siblingExtent[axis] = e;
            c->siblingExtentValid[axis] = true;
        }
        return e;
    }

    static uint32_t CountInFlow(IWindow* w, uint32_t axis)
    {
        IWindow* p = w->parent_;
        if (!p || w->HasStyle(Style::kOutOfFlow))
            return 1;
        FlowCache* c = Partition(p);
        if (!c)
            return 1;
        if (axis != 0)
            return c->RowCount();
        const uint32_t row = RowOf(c, p, w);
        return row == kNoRow ? 1 : c->rowStart[row + 1] - c->rowStart[row];
    }

    // P's content edges on an axis.
    static void Edges(IWindow* p, uint32_t axis, float& lo, float& hi)
    {
        const float pos = p->GetPosition(axis);
        lo = pos + p->GetPadding(LowerSide(axis));
        hi = pos + p->GetSize(axis) - p->GetPadding(UpperSide(axis));
    }

    static float Space(IWindow* w, uint32_t axis)
    {
        IWindow* p = w->parent_;
        if (!p)
            return 0.0f;
        const float space = p->GetSize(axis) - p->GetPadding(LowerSide(axis)) - p->GetPadding(UpperSide(axis)) -
                            static_cast<float>(CountInFlow(w, axis) - 1) * p->GetSpacing(axis);
        return space > 0.0f ? space : 0.0f;
    }

    // --- Fill sizes ----------------------------------------------------------------------------------

    static float FillX(IWindow* w)
    {
        IWindow* p = w->parent_;
        if (!p)
            return 0.0f;
        float L, R;
        Edges(p, 0, L, R);
        if (w->HasStyle(Style::kOutOfFlow))
            return R - L;
        FlowCache* c = Partition(p);
        if (!c)
            return 0.0f;
        const uint32_t row = RowOf(c, p, w);
        if (row == kNoRow)
            return 0.0f;
        const float g = p->GetSpacing(0);
        const uint32_t first = c->rowStart[row], last = c->rowStart[row + 1];
        uint32_t self = first;
        while (self < last && Member(c, p, self) != w)
            ++self;
        uint32_t segBegin = first, segEnd = last;
        float start = L, end = R;
        for (uint32_t i = first; i <= self && i < last; ++i) {
            IWindow* m = Member(c, p, i);
            if (IsExplicitPosition(ResolvedPositionUnit(m, 0))) {
                segBegin = i;
                start = m->GetPosition(0);
            }
        }
        for (uint32_t i = self + 1; i < last; ++i) {
            IWindow* m = Member(c, p, i);
            if (IsExplicitPosition(ResolvedPositionUnit(m, 0))) {
                segEnd = i;
                end = m->GetPosition(0) - g;
                break;
            }
        }
        uint32_t f = 0, k = 0;
        float S = 0;
        for (uint32_t i = segBegin; i < segEnd; ++i) {
            IWindow* m = Member(c, p, i);
            if (IsFillUnit(ResolvedSizeUnit(m, 0))) {
                ++f;
            } else {
                ++k;
                S += m->GetSize(0);
            }
        }
        if (f == 0)
            return 0.0f;
        const float share = (end - start - static_cast<float>(f + k - 1) * g - S) / static_cast<float>(f);
        return share > 0.0f ? share : 0.0f;
    }

    static float FillY(IWindow* w)
    {
        IWindow* p = w->parent_;
        if (!p)
            return 0.0f;
        if (w->HasStyle(Style::kOutOfFlow)) {
            float B, T;
            Edges(p, 1, B, T);
            return T - B;
        }
        FlowCache* c = Partition(p);
        if (!c)
            return 0.0f;
        const uint32_t row = RowOf(c, p, w);
        if (row == kNoRow)
            return 0.0f;
        // 1. Fill-height windows stretch to the height of their row.
        bool anyFixed = false;
        float rowMax = 0;
        for (uint32_t i = c->rowStart[row]; i < c->rowStart[row + 1]; ++i) {
            IWindow* m = Member(c, p, i);
            if (!IsFillUnit(ResolvedSizeUnit(m, 1))) {
                anyFixed = true;
                rowMax = std::max(rowMax, m->GetSize(1));
            }
        }
        if (anyFixed)
            return rowMax;
        // 2. The rows share the height.
        if (c->fillShareValid)
            return c->fillShare;
        const uint64_t before = g_fallbacks;
        bool explicitY = false;
        const float share = RowShare(p, c, w, row, explicitY);
        if (!explicitY && before == g_fallbacks && c->generation == g_generation) {
            c->fillShare = share;
            c->fillShareValid = true;
        }
        return share;
    }

    static float RowShare(IWindow* p, FlowCache* c, IWindow* w, uint32_t row, bool& explicitY)
    {
        float B, T;
        Edges(p, 1, B, T);
        const float g = p->GetSpacing(1);
        uint32_t fillRows = 0, fixedRows = 0;
        float S = 0;
        for (uint32_t r = 0; r < c->RowCount(); ++r) {
            bool allFill = true;
            float rowMax = 0;
            for (uint32_t i = c->rowStart[r]; i < c->rowStart[r + 1]; ++i) {
                IWindow* m = Member(c, p, i);
                if (!IsFillUnit(ResolvedSizeUnit(m, 1))) {
                    allFill = false;
                    rowMax = std::max(rowMax, m->GetSize(1));
                }
                if (IsExplicitPosition(ResolvedPositionUnit(m, 1)))
                    explicitY = true;
            }
            if (allFill) {
                ++fillRows;
            } else {
                ++fixedRows;
                S += rowMax;
            }
        }
        float start = T, end = B;
        if (explicitY) {
            uint32_t self = c->rowStart[row];
            while (self < c->rowStart[row + 1] && Member(c, p, self) != w)
                ++self;
            for (uint32_t i = 0; i <= self && i < c->flow.Count(); ++i) {
                IWindow* m = Member(c, p, i);
                if (IsExplicitPosition(ResolvedPositionUnit(m, 1)))
                    start = m->GetPosition(1) + m->GetSize(1);
            }
            bool found = false;
            for (uint32_t i = self + 1; i < c->rowStart[row + 1]; ++i) {
                IWindow* m = Member(c, p, i);
                if (IsExplicitPosition(ResolvedPositionUnit(m, 1))) {
                    const float bottom = m->GetPosition(1);
                    end = found ? std::min(end, bottom) : bottom;
                    found = true;
                }
            }
            for (uint32_t r = row + 1; !found && r < c->RowCount(); ++r) {
                for (uint32_t i = c->rowStart[r]; i < c->rowStart[r + 1]; ++i) {
                    IWindow* m = Member(c, p, i);
                    if (IsExplicitPosition(ResolvedPositionUnit(m, 1))) {
                        const float top = m->GetPosition(1) + m->GetSize(1) + g;
                        end = found ? std::max(end, top) : top;
                        found = true;
                    }
                }
            }
        }
        if (fillRows == 0)
            return 0.0f;
        const float share =
            (start - end - static_cast<float>(fillRows + fixedRows - 1) * g - S) / static_cast<float>(fillRows);
        return share > 0.0f ? share : 0.0f;
    }

    // --- Sizes ---------------------------------------------------------------------------------------

    static float Fill(IWindow* w, uint32_t axis) { return axis == 0 ? FillX(w) : FillY(w); }

    static float ComputeSize(IWindow* w, uint32_t axis, uint32_t unit, float value)
    {
        bool fixed = false;
        const float f = FixedSize(w, axis, unit, value, fixed);
        if (fixed)
            return f;
        switch (unit) {
        case 0: return Fill(w, axis);
        case 1: return w->GetFitSize(axis);
        case 2: {
            const float e = w->parent_ ? SiblingExtent(w->parent_, axis) : 0.0f;
            return e == 0.0f ? Fill(w, axis) : e;
        }
        case 4: return std::min(w->GetFitSize(axis), Fill(w, axis));
        case 5: return std::max(w->GetFitSize(axis), Fill(w, axis));
        case 10:
        case 11:
        case 12: return value * Space(w, axis);
        case 13: return value * Space(w, 0);
        case 14: return value * Space(w, 1);
        default: return 0.0f;
        }
    }

    // --- Positions -------------------------------------------------------------------------------------

    static float FlowX(IWindow* w)
    {
        IWindow* p = w->parent_;
        if (!p)
            return 0.0f;
        float L, R;
        Edges(p, 0, L, R);
        const float g = p->GetSpacing(0);
        const float width = w->GetSize(0);
        uint32_t align = (w->style_ >> Style::kAlignXShift) & 3u;
        if (align == 0)
            align = p->GetChildAlign(0);
        float flowX = L, before = 0, after = 0;
        if (!w->HasStyle(Style::kOutOfFlow)) {
            FlowCache* c = Partition(p);
            const uint32_t row = c ? RowOf(c, p, w) : kNoRow;
            if (row != kNoRow) {
                const uint32_t first = c->rowStart[row], last = c->rowStart[row + 1];
                uint32_t self = first;
                while (self < last && Member(c, p, self) != w)
                    ++self;
                if (self > first) {
                    IWindow* prev = Member(c, p, self - 1);
                    flowX = prev->GetPosition(0) + prev->GetSize(0) + g;
                }
                for (uint32_t i = first; i < self; ++i)
                    before += g + Member(c, p, i)->GetSize(0);
                for (uint32_t i = self + 1; i < last; ++i)
                    after += g + Member(c, p, i)->GetSize(0);
            }
        }
        switch (align) {
        case 1: return flowX;
        case 2: {
            float x = (L + R) / 2 - (before + width + after) / 2;
            x = std::min(x, R - after - width);
            return std::max(x, flowX);
        }
        case 3: return std::max(R - after - width, flowX);
        default: return 0.0f;
        }
    }

    // A row's height: its tallest member's (0 for an empty row).
    static float RowHeight(IWindow* p, FlowCache* c, uint32_t r)
    {
        float b = 0;
        for (uint32_t i = c->rowStart[r]; i < c->rowStart[r + 1]; ++i)
            b = std::max(b, Member(c, p, i)->GetSize(1));
        return b;
    }

    static bool Heights(IWindow* p, FlowCache* c)
    {
        if (c->heightsValid)
            return true;
        const uint32_t rows = c->RowCount();
        if (!c->rowHeight.Resize(rows) || !c->above.Resize(rows))
            return false;
        const uint64_t before = g_fallbacks;
        const float g = p->GetSpacing(1);
        float sum = 0;
        for (uint32_t r = 0; r < rows; ++r) {
            const float b = RowHeight(p, c, r);
            c->rowHeight[r] = b;
            c->above[r] = sum;
            sum += b + g;
        }
        c->total = rows ? sum - g : 0.0f;
        if (before != g_fallbacks || c->generation != g_generation)
            return false;
        c->heightsValid = true;
        return true;
    }

    // The row top a of a row: the lower of T and the lowest (position − g) of the rows before.
    static float RowTop(IWindow* p, FlowCache* c, uint32_t row, float T, float g)
    {
        if (row < c->rowTopKnown)
            return c->rowTop[row];
        if (c->rowTop.Count() < c->RowCount() && !c->rowTop.Resize(c->RowCount()))
            return T;
        if (c->rowTopKnown == 0) {
            c->rowTop[0] = T;
            c->rowTopKnown = 1;
        }
        // Built row after row, so positions of a long column never recurse through each other.
        while (c->rowTopKnown <= row) {
            const uint32_t q = c->rowTopKnown - 1;
            const uint64_t before = g_fallbacks;
            float a = c->rowTop[q];
            for (uint32_t i = c->rowStart[q]; i < c->rowStart[q + 1]; ++i)
                a = std::min(a, Member(c, p, i)->GetPosition(1) - g);
            if (c->generation != g_generation)
                return a;
            if (before != g_fallbacks) {
                // Not kept: answer this row alone the plain way.
                if (q + 1 == row)
                    return a;
                return PlainRowTop(p, c, row, T, g);
            }
            c->rowTop[q + 1] = a;
            ++c->rowTopKnown;
        }
        return c->rowTop[row];
    }

    static float PlainRowTop(IWindow* p, FlowCache* c, uint32_t row, float T, float g)
    {
        float a = T;
        for (uint32_t i = c->rowStart[0]; i < c->rowStart[row]; ++i)
            a = std::min(a, Member(c, p, i)->GetPosition(1) - g);
        return a;
    }

    static float FlowY(IWindow* w)
    {
        IWindow* p = w->parent_;
        if (!p)
            return 0.0f;
        float B, T;
        Edges(p, 1, B, T);
        const float g = p->GetSpacing(1);
        const float h = w->GetSize(1);
        uint32_t align = (w->style_ >> Style::kAlignYShift) & 3u;
        if (align == 0)
            align = p->GetChildAlign(1);
        const uint32_t rowAlign = p->GetRowAlign();
        float b = h, a = T, above = 0, below = 0;
        if (!w->HasStyle(Style::kOutOfFlow)) {
            FlowCache* c = Partition(p);
            const uint32_t row = c ? RowOf(c, p, w) : kNoRow;
            if (row != kNoRow) {
                if (Heights(p, c)) {
                    b = c->rowHeight[row];
                    above = c->above[row];
                    below = c->total - above - b;
                } else {
                    // Some height fell back to its cycle answer: the plain sums.
                    b = 0;
                    above = below = 0;
                    for (uint32_t r = 0; r < c->RowCount(); ++r) {
                        const float rb = RowHeight(p, c, r);
                        if (r < row)
                            above += rb + g;
                        else if (r == row)
                            b = rb;
                        else
                            below += g + rb;
                    }
                }
                a = RowTop(p, c, row, T, g);
            }
        }
        auto fromBottom = [&](float r) {
            switch (rowAlign) {
            case 1: return r;
            case 2: return r + b / 2 - h / 2;
            case 3: return r + b - h;
            default: return r;
            }
        };
        switch (align) {
        case 3:
            switch (rowAlign) {
            case 3: return a - h;
            case 2: return a - b / 2 - h / 2;
            case 1: return a - b;
            default: return 0.0f;
            }
        case 1: return std::min(fromBottom(B + below), a - h);
        case 2: {
            const float r = (B + T) / 2 + (above + b + below) / 2 - (above + b);
            const float y = std::max(fromBottom(r), B);
            return std::min(y, a - h);
        }
        default: return 0.0f;
        }
    }

    static float ComputePosition(IWindow* w, uint32_t axis, uint32_t unit, float value)
    {
        IWindow* p = w->parent_;
        switch (unit) {
        case 0: return axis == 0 ? FlowX(w) : FlowY(w);
        case 21:
        case 23: return value;
        case 22: return value - w->GetSize(axis) / 2;
        case 24: return value - w->GetSize(axis);
        default: break;
        }
        if (!p)
            return 0.0f;
        switch (unit) {
        case 10:
        case 11:
        case 12:
        case 15: {
            float lo, hi;
            Edges(p, axis, lo, hi);
            if (unit == 15)
                return lo + value;
            const float base = (1 - value) * lo + value * hi;
            if (unit == 10)
                return base + w->GetSize(axis) / 2;
            if (unit == 12)
                return base + w->GetSize(axis);
            return base;
        }
        case 16: return p->GetPosition(axis) + p->GetSize(axis) / 2 - w->GetSize(axis) / 2 + value;
        case 17: return p->GetPosition(axis) - w->GetSize(axis) + value;
        case 18: return p->GetPosition(axis) + value;
        case 19: return p->GetPosition(axis) + p->GetSize(axis) + value;
        case 20: return p->GetPosition(axis) + p->GetSize(axis) - w->GetSize(axis) + value;
        default: return 0.0f;
        }
    }

    // --- Cached computation --------------------------------------------------------------------------

    static float Cached(IWindow* w, uint32_t axis, bool size)
    {
        float* slot = size ? &w->computedSize_[axis] : &w->computedPosition_[axis];
        const uint32_t dirty = (size ? State::kSizeDirtyX : State::kPositionDirtyX) << axis;
        if (w->state_ & dirty) {
            w->state_ &= ~dirty;
            const float old = *slot;
            *slot = kUnset;
            const float value = size ? ComputeSize(w, axis, ResolvedSizeUnit(w, axis), ResolvedSizeValue(w, axis))
                                     : ComputePosition(w, axis, ResolvedPositionUnit(w, axis),
                                                       ResolvedPositionValue(w, axis));
            *slot = value;
            if (std::bit_cast<uint32_t>(old) != std::bit_cast<uint32_t>(value))
                w->state_ |= State::kGeometryChanged;
        }
        if (IsSet(*slot))
            return *slot;
        // Only while its own computation is in progress: a cycle through other windows.
        ++g_fallbacks;
        if (w->IsKindOf(&RootWindow::kTypeTag))
            return size ? ComputeSize(w, axis, w->sizeUnit_[axis], w->sizeValue_[axis])
                        : ComputePosition(w, axis, w->positionUnit_[axis], w->positionValue_[axis]);
        return size ? ComputeSize(w, axis, Unit::kShare, 1.0f) : ComputePosition(w, axis, Unit::kRelativeCentre, 0.0f);
    }
};

// ---------------------------------------------------------------------------------------------
// IWindow's layout operations
// ---------------------------------------------------------------------------------------------

bool IWindow::SetSizeSpec(uint32_t axis, LayoutSpec setting)
{
    if (sizeUnit_[axis] == static_cast<uint8_t>(setting.unit) && sizeValue_[axis] == setting.value)
        return false;
    sizeUnit_[axis] = static_cast<uint8_t>(setting.unit);
    sizeValue_[axis] = setting.value;
    state_ |= (State::kSizeDirtyX << axis) | State::kGeometryChanged;
    BumpLayoutGeneration();
    RequestRelayout();
    return true;
}

bool IWindow::SetPositionSpec(uint32_t axis, LayoutSpec setting)
{
    if (positionUnit_[axis] == static_cast<uint8_t>(setting.unit) && positionValue_[axis] == setting.value)
        return false;
    positionUnit_[axis] = static_cast<uint8_t>(setting.unit);
    positionValue_[axis] = setting.value;
    state_ |= (State::kPositionDirtyX << axis) | State::kGeometryChanged;
    BumpLayoutGeneration();
    RequestRelayout();
    return true;
}

float IWindow::GetSize(uint32_t axis) { return LayoutEngine::Cached(this, axis, true); }
float IWindow::GetPosition(uint32_t axis) { return LayoutEngine::Cached(this, axis, false); }

float IWindow::GetFitSize(uint32_t axis)
{
    const float extent = LayoutEngine::ContentExtent(this, axis);
    if (extent == 0.0f)
        return 0.0f;
    return extent + GetPadding(LowerSide(axis)) + GetPadding(UpperSide(axis));
}

void IWindow::InvalidateGeometry()
{
    BumpLayoutGeneration();
    state_ |= State::kLayoutDirty;
    for (uint32_t i = 0; i < children_.Count(); ++i)
        children_[i]->InvalidateGeometry();
}

uint32_t CountInFlow(IWindow* window, uint32_t axis) { return LayoutEngine::CountInFlow(window, axis); }

float ContentExtent(IWindow* window, uint32_t axis) { return LayoutEngine::ContentExtent(window, axis); }

LayoutSpec PositionSpecFromPoint(IWindow* window, uint32_t axis, float p)
{
    IWindow* parent = window->GetParent();
    if (parent) {
        float lo, hi;
        LayoutEngine::Edges(parent, axis, lo, hi);
        const float range = hi - lo;
        if (range > 0.0f && lo <= p && p <= hi)
            return {Unit::kRelativeCentre, (p - lo - window->GetSize(axis) / 2) / range};
    }
    return {Unit::kRootPosition, p};
}

} // namespace Zorbel::Windows
