// Depth primitives: the vertex tool's edits (adding by rule, deleting, moving), the crossing
// test that keeps drawn lines apart, and the hit tests that find what lies under the cursor.
//
// Every edit keeps the primitive set consistent: no two stored lines cross or touch except at
// a shared endpoint, every triangle edge is a stored line, no line or triangle is stored twice
// (triangles compare as corner sets: the add rules keep click order while moves sort corners),
// and every triangle corner has a vertex. What follows from that:
//   - A vertex created inside a stored line splits the line: each triangle on it is replaced by
//     two halves joined by a line from its opposite corner to the new vertex. The Divide rule is
//     this split; a line point clicked under List, Strip or Fan splits the same way, since
//     leaving the line whole would leave a vertex on its inside.
//   - Divide on a line click therefore divides every triangle on that line, the one formed with
//     the current vertex first. A following click on a vertex whose triangle with the current
//     line was one of those only moves the sequence on to that vertex (nothing to record); a
//     vertex click divides when its triangle with the current line still stands, which is the
//     case when the sequence started on a line point, and the current line point is then the
//     new vertex.
//   - Edits build on copies of the three arrays and replace them only when everything could be
//     had, so a failure leaves the primitives as they were.
#include <algorithm>
#include <cmath>
#include <utility>

#include "projects/depth/DepthPrim.h"

namespace Ostrel::Projects {

using Prim = _2DFootage::DepthPrim;
using PixelPoint = Detail::PixelPoint;

namespace {

constexpr double kEpsilon = 2.220446049250313e-16;

bool SameLine(const Prim::Line& l, const Prim::Line& m) { return l.a == m.a && l.b == m.b; }

PixelPoint PositionOf(const Prim::AddEntry& entry) { return {entry.vertex.x, entry.vertex.y}; }
PixelPoint PositionOf(const Prim::Vertex& v) { return {v.x, v.y}; }

bool Between(double value, double lo, double hi)
{
    if (lo > hi)
        std::swap(lo, hi);
    return value >= lo && value <= hi;
}

double MinY(const Prim::Line& l) { return std::min(l.a.y, l.b.y); }
double MaxY(const Prim::Line& l) { return std::max(l.a.y, l.b.y); }

// Twice the signed area of (a, b, c). Differences of 32-bit coordinates need 33 bits and their
// products 66, so the product is formed in doubles when a difference reaches 2^30; the sign
// is exact below that.
double Orientation(PixelPoint a, PixelPoint b, PixelPoint c)
{
    const int64_t ux = int64_t(b.x) - a.x, uy = int64_t(b.y) - a.y;
    const int64_t vx = int64_t(c.x) - a.x, vy = int64_t(c.y) - a.y;
    const int64_t limit = int64_t(1) << 30;
    if (std::max({std::llabs(ux), std::llabs(uy), std::llabs(vx), std::llabs(vy)}) < limit)
        return double(ux * vy - uy * vx);
    return double(ux) * double(vy) - double(uy) * double(vx);
}

// p lies on the segment l strictly between its ends.
bool OnInterior(const Prim::Line& l, PixelPoint p)
{
    if (p == l.a || p == l.b || Orientation(l.a, l.b, p) != 0.0)
        return false;
    return Between(p.x, l.a.x, l.b.x) && Between(p.y, l.a.y, l.b.y);
}

Prim::Triangle MakeTriangle(PixelPoint c0, PixelPoint c1, PixelPoint c2)
{
    Prim::Triangle t;
    t.corners[0] = c0;
    t.corners[1] = c1;
    t.corners[2] = c2;
    return t;
}

bool HasCorner(const Prim::Triangle& t, PixelPoint p)
{
    return t.corners[0] == p || t.corners[1] == p || t.corners[2] == p;
}

// The corner of t on neither end of l.
PixelPoint OppositeCorner(const Prim::Triangle& t, const Prim::Line& l)
{
    for (const PixelPoint& c : t.corners) {
        if (c != l.a && c != l.b)
            return c;
    }
    return t.corners[0];
}

void SetPoint(Prim::AddEntry& entry, PixelPoint p)
{
    entry.hasVertex = true;
    entry.vertex = {p.x, p.y, 0.0};
    entry.hasLine = false;
    entry.line = Prim::Line();
}

void SetLinePoint(Prim::AddEntry& entry, PixelPoint p, const Prim::Line& line)
{
    entry.hasVertex = true;
    entry.vertex = {p.x, p.y, 0.0};
    entry.hasLine = true;
    entry.line = line;
}

void ClearEntry(Prim::AddEntry& entry) { entry = Prim::AddEntry(); }

bool IsDrawingRule(uint32_t rule)
{
    return rule == Prim::kAddList || rule == Prim::kAddStrip || rule == Prim::kAddFan;
}

// The three arrays under construction; Commit moves them into the primitives.
struct Draft {
    Qel::Array<Prim::Vertex> vertices;
    Qel::Array<Prim::Line> lines;
    Qel::Array<Prim::Triangle> triangles;
    bool ok = false;

    explicit Draft(const Prim& prim)
    {
        ok = vertices.Assign(prim.vertices) && lines.Assign(prim.lines) && triangles.Assign(prim.triangles);
    }
    void Commit(Prim& prim)
    {
        prim.vertices = std::move(vertices);
        prim.lines = std::move(lines);
        prim.triangles = std::move(triangles);
    }

    bool HasVertex(PixelPoint p) const
    {
        for (const Prim::Vertex& v : vertices) {
            if (PositionOf(v) == p)
                return true;
        }
        return false;
    }
    bool EnsureVertex(const Prim::Vertex& v) { return HasVertex(PositionOf(v)) || vertices.PushBack(v) != nullptr; }
    int64_t FindLine(const Prim::Line& l) const
    {
        for (uint32_t i = 0; i < lines.Count(); ++i) {
            if (SameLine(lines[i], l))
                return i;
        }
        return -1;
    }
    bool EnsureLine(PixelPoint p, PixelPoint q)
    {
        const Prim::Line l = Prim::MakeLine(p, q);
        return FindLine(l) >= 0 || lines.PushBack(l) != nullptr;
    }
    bool HasTriangle(PixelPoint c0, PixelPoint c1, PixelPoint c2) const
    {
        for (const Prim::Triangle& t : triangles) {
            if (Prim::SameCorners(t, c0, c1, c2))
                return true;
        }
        return false;
    }
    bool AddTriangle(PixelPoint c0, PixelPoint c1, PixelPoint c2)
    {
        return HasTriangle(c0, c1, c2) || triangles.PushBack(MakeTriangle(c0, c1, c2)) != nullptr;
    }

    // Splits the stored line at index `index` at v: v becomes a vertex, the line its two halves,
    // and each triangle on the line (the one opposite `first` before the others) two halves
    // joined by a line from its opposite corner to v.
    bool SplitLine(uint32_t index, const Prim::Vertex& v, const PixelPoint* first)
    {
        const Prim::Line line = lines[index];
        const PixelPoint at = PositionOf(v);
        Qel::Array<PixelPoint> opposite;
        for (int pass = 0; pass < 2; ++pass) {
            for (uint32_t i = 0; i < triangles.Count();) {
                const bool wanted = first && OppositeCorner(triangles[i], line) == *first;
                if (Prim::HasEdge(triangles[i], line) && (pass == 1 || wanted)) {
                    if (!opposite.PushBack(OppositeCorner(triangles[i], line)))
                        return false;
                    triangles.Erase(i);
                } else {
                    ++i;
                }
            }
        }
        lines.Erase(index);
        if (!EnsureVertex(v) || !EnsureLine(line.a, at) || !EnsureLine(at, line.b))
            return false;
        for (const PixelPoint& o : opposite) {
            if (!EnsureLine(o, at) || !AddTriangle(o, at, line.a) || !AddTriangle(o, at, line.b))
                return false;
        }
        return true;
    }
};

} // namespace

// --- Crossing tests ----------------------------------------------------------------------------

bool Prim::LinesCross(const Line& s, const Line& t)
{
    if (SameLine(s, t))
        return false;
    if (s.a == t.a || s.a == t.b || s.b == t.a || s.b == t.b)
        return false;
    if (t.minX > s.maxX || s.minX > t.maxX)
        return false;
    return LinesCrossInRange(s, t, std::max(s.minX, t.minX), std::min(s.maxX, t.maxX));
}

bool Prim::LinesCrossInRange(const Line& s, const Line& t, double x0, double x1)
{
    const bool sVertical = IsVerticalSlope(s.slope);
    const bool tVertical = IsVerticalSlope(t.slope);
    if (!sVertical && !tVertical) {
        if (std::fabs(s.slope - t.slope) <= kEpsilon)
            return std::fabs(s.intercept - t.intercept) <= kEpsilon;
        if (s.slope == 0.0)
            return Between(s.intercept, t.slope * x0 + t.intercept, t.slope * x1 + t.intercept);
        if (t.slope == 0.0)
            return Between(t.intercept, s.slope * x0 + s.intercept, s.slope * x1 + s.intercept);
        // The segments meet when their height difference changes sign, or vanishes, over the
        // common range. Both ends count alike, so the test is the same with s and t exchanged.
        const auto at = [](const Line& l, double x) { return l.slope * x + l.intercept; };
        const double d0 = at(s, x0) - at(t, x0), d1 = at(s, x1) - at(t, x1);
        return (d0 >= 0.0 && d1 <= 0.0) || (d0 <= 0.0 && d1 >= 0.0);
    }
    if (sVertical && tVertical) {
        // One column: only overlapping or touching y ranges meet.
        return std::fabs(s.intercept - t.intercept) <= kEpsilon && Between(s.intercept, x0, x1) &&
               std::max(MinY(s), MinY(t)) <= std::min(MaxY(s), MaxY(t));
    }
    const Line& vertical = sVertical ? s : t;
    const Line& other = sVertical ? t : s;
    const double x = vertical.intercept;
    if (!Between(x, x0, x1))
        return false;
    // The other segment's height at the column must lie within the vertical one's y range;
    // the slack takes up the rounding of slope and intercept, erring towards a refusal.
    const double y = other.slope * x + other.intercept;
    const double slack = 1e-9 * std::max(1.0, std::fabs(y));
    return y >= MinY(vertical) - slack && y <= MaxY(vertical) + slack;
}

bool Prim::CrossesAnyLine(const Line& candidate, const CrossExclusions& excluded) const
{
    for (const Line& stored : lines) {
        if (excluded.p && (stored.a == *excluded.p || stored.b == *excluded.p))
            continue;
        if (excluded.q && (stored.a == *excluded.q || stored.b == *excluded.q))
            continue;
        if ((excluded.line1 && SameLine(stored, *excluded.line1)) || (excluded.line2 && SameLine(stored, *excluded.line2)))
            continue;
        if (LinesCross(candidate, stored))
            return true;
    }
    return false;
}

bool Prim::CrossesAnyLine(const Line& candidate) const { return CrossesAnyLine(candidate, CrossExclusions()); }

// --- Look-ups ------------------------------------------------------------------------------------

bool Prim::SameCorners(const Triangle& t, PixelPoint c0, PixelPoint c1, PixelPoint c2)
{
    PixelPoint mine[3] = {t.corners[0], t.corners[1], t.corners[2]};
    PixelPoint theirs[3] = {c0, c1, c2};
    std::sort(std::begin(mine), std::end(mine));
    std::sort(std::begin(theirs), std::end(theirs));
    return std::equal(std::begin(mine), std::end(mine), std::begin(theirs));
}

bool Prim::HasTriangle(PixelPoint c0, PixelPoint c1, PixelPoint c2) const
{
    for (const Triangle& t : triangles) {
        if (SameCorners(t, c0, c1, c2))
            return true;
    }
    return false;
}

bool Prim::HasLine(PixelPoint p, PixelPoint q) const
{
    const Line l = MakeLine(p, q);
    for (const Line& stored : lines) {
        if (SameLine(stored, l))
            return true;
    }
    return false;
}

namespace {

// The stored line that a new vertex at p splits: the hinted line when it is still stored, else
// one that has p on its inside; -1 when p already has a vertex or lies on no line.
int64_t FindSplitLine(const Prim& prim, PixelPoint p, const Prim::Line* hint)
{
    if (prim.HasVertex(p))
        return -1;
    for (uint32_t i = 0; hint && i < prim.lines.Count(); ++i) {
        if (SameLine(prim.lines[i], *hint) && p != hint->a && p != hint->b)
            return i;
    }
    for (uint32_t i = 0; i < prim.lines.Count(); ++i) {
        if (OnInterior(prim.lines[i], p))
            return i;
    }
    return -1;
}

// Splitting the line (when there is one) at p adds lines that cross nothing: its two halves and
// the joins from the opposite corners of its triangles.
bool SplitIsClean(const Prim& prim, PixelPoint p, const Prim::Line* hint)
{
    const int64_t index = FindSplitLine(prim, p, hint);
    if (index < 0)
        return true;
    const Prim::Line line = prim.lines[uint32_t(index)];
    Prim::CrossExclusions excluded;
    excluded.line1 = &line;
    if (prim.CrossesAnyLine(Prim::MakeLine(line.a, p), excluded) || prim.CrossesAnyLine(Prim::MakeLine(p, line.b), excluded))
        return false;
    for (const Prim::Triangle& t : prim.triangles) {
        if (Prim::HasEdge(t, line) && prim.CrossesAnyLine(Prim::MakeLine(OppositeCorner(t, line), p), excluded))
            return false;
    }
    return true;
}

const Prim::Line* LineOf(const Prim::AddEntry& entry) { return entry.hasLine ? &entry.line : nullptr; }

// The triangle (c0, c1, c2) in a draft: corners inside stored lines split them first (hints are
// the lines the clicks were on), then the missing vertices, lines and the triangle.
bool BuildTriangle(Draft& draft, const Prim::Vertex (&corners)[3], const Prim::Line* const (&hints)[3])
{
    for (int i = 0; i < 3; ++i) {
        const PixelPoint p = PositionOf(corners[i]);
        if (draft.HasVertex(p))
            continue;
        int64_t index = -1;
        for (uint32_t k = 0; hints[i] && k < draft.lines.Count(); ++k) {
            if (SameLine(draft.lines[k], *hints[i]))
                index = k;
        }
        for (uint32_t k = 0; index < 0 && k < draft.lines.Count(); ++k) {
            if (OnInterior(draft.lines[k], p))
                index = k;
        }
        if (index >= 0 && !draft.SplitLine(uint32_t(index), corners[i], nullptr))
            return false;
    }
    for (const Prim::Vertex& c : corners) {
        if (!draft.EnsureVertex(c))
            return false;
    }
    const PixelPoint p0 = PositionOf(corners[0]), p1 = PositionOf(corners[1]), p2 = PositionOf(corners[2]);
    return draft.EnsureLine(p0, p1) && draft.EnsureLine(p1, p2) && draft.EnsureLine(p2, p0) &&
           draft.AddTriangle(p0, p1, p2);
}

// Every line the draft adds crosses no other line of the draft. Line points come from the hit
// test truncated to whole positions, so a split line may bend a little; this catches what that
// bend, or a split next to the new triangle, would make cross.
bool DraftIsClean(const Draft& draft, const Prim& prim)
{
    for (uint32_t i = 0; i < draft.lines.Count(); ++i) {
        const Prim::Line& l = draft.lines[i];
        if (prim.HasLine(l.a, l.b))
            continue;
        for (uint32_t k = 0; k < draft.lines.Count(); ++k) {
            if (k != i && Prim::LinesCross(l, draft.lines[k]))
                return false;
        }
    }
    return true;
}

// The draft of the triangle that the add state and the click v (on `onLine` or not) complete.
bool DraftTriangle(Draft& draft, const Prim& prim, const Prim::Vertex& v, const Prim::Line* onLine)
{
    const Prim::Vertex corners[3] = {prim.previous.vertex, prim.current.vertex, v};
    const Prim::Line* const hints[3] = {LineOf(prim.previous), LineOf(prim.current), onLine};
    return draft.ok && BuildTriangle(draft, corners, hints) && DraftIsClean(draft, prim);
}

// The draft of a division of the triangle (L, o) at v.
bool DraftDivision(Draft& draft, const Prim& prim, const Prim::Line& L, PixelPoint o, const Prim::Vertex& v)
{
    if (!draft.ok || !draft.HasTriangle(L.a, L.b, o))
        return false;
    const int64_t index = draft.FindLine(L);
    return index >= 0 && draft.SplitLine(uint32_t(index), v, &o) && DraftIsClean(draft, prim);
}

} // namespace

// --- Adding --------------------------------------------------------------------------------------

bool Prim::AddTriangle(const Vertex& c0, const Vertex& c1, const Vertex& c2)
{
    Draft draft(*this);
    const Vertex corners[3] = {c0, c1, c2};
    const Line* const hints[3] = {nullptr, nullptr, nullptr};
    if (!draft.ok || !BuildTriangle(draft, corners, hints))
        return false;
    draft.Commit(*this);
    return true;
}

void Prim::ResetAddState()
{
    addRule = kNoAddRule;
    ClearEntry(current);
    ClearEntry(previous);
}

namespace {

// The acceptance test of List, Strip and Fan for a click at p (on the line `onLine` or not).
bool CanDraw(const Prim& prim, PixelPoint p, const Prim::Line* onLine)
{
    const PixelPoint P = PositionOf(prim.previous), C = PositionOf(prim.current);
    if (p == P || p == C)
        return false;
    Prim::CrossExclusions sExcluded, tExcluded;
    sExcluded.line1 = onLine;
    sExcluded.line2 = LineOf(prim.current);
    tExcluded.line1 = onLine;
    tExcluded.line2 = LineOf(prim.previous);
    if (prim.CrossesAnyLine(Prim::MakeLine(C, p), sExcluded) || prim.CrossesAnyLine(Prim::MakeLine(P, p), tExcluded))
        return false;
    if (P == C)
        return true;
    // The completing click: a triangle with area that is not stored yet, whose third edge
    // (drawn clicks ago) still crosses nothing, and whose line points split cleanly.
    if (Orientation(P, C, p) == 0.0 || prim.HasTriangle(P, C, p))
        return false;
    Prim::CrossExclusions edgeExcluded;
    edgeExcluded.line1 = LineOf(prim.previous);
    edgeExcluded.line2 = LineOf(prim.current);
    if (!prim.HasLine(P, C) && prim.CrossesAnyLine(Prim::MakeLine(P, C), edgeExcluded))
        return false;
    if (!SplitIsClean(prim, C, LineOf(prim.current)) || !SplitIsClean(prim, P, LineOf(prim.previous)) ||
        !SplitIsClean(prim, p, onLine))
        return false;
    Draft trial(prim);
    return DraftTriangle(trial, prim, {p.x, p.y, 0.0}, onLine);
}

} // namespace

bool Prim::CanAddVertex(PixelPoint p) const
{
    if (!previous.hasVertex)
        return addRule == kAddDivide ? HasVertex(p) : true;
    if (IsDrawingRule(addRule))
        return CanDraw(*this, p, nullptr);
    if (addRule != kAddDivide)
        return true;
    const PixelPoint C = PositionOf(current);
    if (p == C || !current.hasLine || p == current.line.a || p == current.line.b)
        return false;
    const bool lineStored = HasLine(current.line.a, current.line.b);
    if (lineStored && HasTriangle(current.line.a, current.line.b, p)) {
        CrossExclusions excluded;
        excluded.line1 = &current.line;
        Draft trial(*this);
        return !CrossesAnyLine(MakeLine(p, C), excluded) && SplitIsClean(*this, C, &current.line) &&
               DraftDivision(trial, *this, current.line, p, current.vertex);
    }
    // The current line was divided with every triangle on it: a vertex joined to the current
    // point carries the sequence on.
    return !lineStored && HasVertex(p) && HasLine(p, C);
}

bool Prim::CanAddVertexOnLine(const Line& L, PixelPoint p) const
{
    if (!previous.hasVertex) {
        if (addRule == kAddDivide)
            return HasLine(L.a, L.b) && !HasVertex(p) && p != L.a && p != L.b;
        return true;
    }
    if (IsDrawingRule(addRule))
        return CanDraw(*this, p, &L);
    if (addRule != kAddDivide)
        return true;
    const PixelPoint C = PositionOf(current);
    if (p == C || current.hasLine || L.a == C || L.b == C)
        return false;
    // Dividing at an end of the line, or at a vertex, would make a triangle without area.
    if (p == L.a || p == L.b || HasVertex(p) || !HasLine(L.a, L.b) || !HasTriangle(L.a, L.b, C))
        return false;
    CrossExclusions excluded;
    excluded.line1 = &L;
    Draft trial(*this);
    return !CrossesAnyLine(MakeLine(C, p), excluded) && SplitIsClean(*this, p, &L) &&
           DraftDivision(trial, *this, L, C, {p.x, p.y, 0.0});
}

bool Prim::DivideEdge(const PixelPoint (&corners)[3], const Line& L, const Vertex& v)
{
    PixelPoint o = corners[0];
    for (const PixelPoint& c : corners) {
        if (c != L.a && c != L.b) {
            o = c;
            break;
        }
    }
    Draft draft(*this);
    if (!DraftDivision(draft, *this, L, o, v))
        return false;
    draft.Commit(*this);
    return true;
}

namespace {

// Completes a List, Strip or Fan triangle with the click v (on `onLine` or not).
bool CompleteTriangle(Prim& prim, const Prim::Vertex& v, const Prim::Line* onLine)
{
    Draft draft(prim);
    if (!DraftTriangle(draft, prim, v, onLine))
        return false;
    draft.Commit(prim);
    const PixelPoint p = PositionOf(v);
    if (prim.addRule == Prim::kAddList) {
        ClearEntry(prim.current);
        ClearEntry(prim.previous);
    } else {
        if (prim.addRule == Prim::kAddStrip)
            prim.PushAddState();
        onLine ? SetLinePoint(prim.current, p, *onLine) : SetPoint(prim.current, p);
    }
    prim.isModified = true;
    prim.NotifyOwner();
    return true;
}

} // namespace

bool Prim::AddVertex(const Vertex& v)
{
    const PixelPoint p = PositionOf(v);
    if (!previous.hasVertex) {
        SetPoint(previous, p);
        SetPoint(current, p);
        return false;
    }
    if (IsDrawingRule(addRule)) {
        if (PositionOf(previous) == PositionOf(current)) {
            SetPoint(current, p);
            return false;
        }
        return CompleteTriangle(*this, v, nullptr);
    }
    if (addRule == kAddDivide) {
        if (!current.hasLine)
            return false;
        const Line L = current.line;
        if (!HasLine(L.a, L.b) || !HasTriangle(L.a, L.b, p)) {
            SetPoint(current, p);
            return false;
        }
        PixelPoint corners[3] = {L.a, L.b, p};
        std::sort(std::begin(corners), std::end(corners));
        // The new vertex is the current line point; it was kept with depth 0.0.
        if (!DivideEdge(corners, L, current.vertex))
            return false;
        SetPoint(current, p);
        isModified = true;
        NotifyOwner();
        return true;
    }
    SetPoint(current, p);
    return false;
}

bool Prim::AddVertexOnLine(const Line& L, const Vertex& v)
{
    const PixelPoint p = PositionOf(v);
    if (!previous.hasVertex) {
        SetLinePoint(previous, p, L);
        SetLinePoint(current, p, L);
        return false;
    }
    if (IsDrawingRule(addRule)) {
        if (PositionOf(previous) == PositionOf(current)) {
            SetLinePoint(current, p, L);
            return false;
        }
        return CompleteTriangle(*this, v, &L);
    }
    if (addRule == kAddDivide) {
        PixelPoint corners[3] = {L.a, L.b, PositionOf(current)};
        std::sort(std::begin(corners), std::end(corners));
        if (!DivideEdge(corners, L, v))
            return false;
        SetLinePoint(current, p, L);
        isModified = true;
        NotifyOwner();
        return true;
    }
    SetLinePoint(current, p, L);
    return false;
}

// --- Deleting ------------------------------------------------------------------------------------

namespace {

// Lines on no triangle go, then vertices on no line.
void Sweep(Prim& prim)
{
    for (uint32_t i = 0; i < prim.lines.Count();) {
        bool used = false;
        for (const Prim::Triangle& t : prim.triangles)
            used = used || Prim::HasEdge(t, prim.lines[i]);
        if (used)
            ++i;
        else
            prim.lines.Erase(i);
    }
    for (uint32_t i = 0; i < prim.vertices.Count();) {
        const PixelPoint p = PositionOf(prim.vertices[i]);
        bool used = false;
        for (const Prim::Line& l : prim.lines)
            used = used || l.a == p || l.b == p;
        if (used)
            ++i;
        else
            prim.vertices.Erase(i);
    }
}

} // namespace

void Prim::DeleteVertex(PixelPoint p)
{
    for (uint32_t i = 0; i < triangles.Count();)
        HasCorner(triangles[i], p) ? triangles.Erase(i) : void(++i);
    Sweep(*this);
    isModified = true;
    NotifyOwner();
}

void Prim::DeleteLine(const Line& L)
{
    for (uint32_t i = 0; i < triangles.Count();)
        HasEdge(triangles[i], L) ? triangles.Erase(i) : void(++i);
    Sweep(*this);
    isModified = true;
    NotifyOwner();
}

// --- Moving --------------------------------------------------------------------------------------

namespace {

// Two lines sharing exactly one end meet nowhere else unless they lie along one another from
// it, which the crossing test lets pass as a shared end.
bool RunAlong(const Prim::Line& s, const Prim::Line& t)
{
    if (SameLine(s, t))
        return false;
    PixelPoint end, u, w;
    if (s.a == t.a || s.a == t.b)
        end = s.a, u = s.b, w = s.a == t.a ? t.b : t.a;
    else if (s.b == t.a || s.b == t.b)
        end = s.b, u = s.a, w = s.b == t.a ? t.b : t.a;
    else
        return false;
    if (Orientation(end, u, w) != 0.0)
        return false;
    return double(int64_t(u.x) - end.x) * double(int64_t(w.x) - end.x) +
               double(int64_t(u.y) - end.y) * double(int64_t(w.y) - end.y) >
           0.0;
}

// A drop on a stored line is tested like any other drop; the line gets no exemption. Exempting
// it would let the moved vertex's lines end inside the line (touching it), leaving a vertex on a
// line's inside that no other edit allows, and since the snapped line point is truncated to whole
// positions and may lie just beside the line, the moved lines could even cross it. Unlike a
// click of the add rules, a move does not split the line it lands on: a drop inside a line that
// does not end at the moved vertex is refused, which the tool shows in blue before the drop.
bool CanMove(const Prim& prim, PixelPoint p, PixelPoint q)
{
    if (p == q || !prim.HasVertex(p))
        return false;
    for (const Prim::Line& l : prim.lines) {
        if (l.a != p && l.b != p && OnInterior(l, q))
            return false;
    }
    const bool merge = prim.HasVertex(q);
    if (merge) {
        // A shared triangle or line would collapse.
        for (const Prim::Triangle& t : prim.triangles) {
            if (HasCorner(t, p) && HasCorner(t, q))
                return false;
        }
        if (prim.HasLine(p, q))
            return false;
    }
    Prim::CrossExclusions excluded;
    excluded.p = &p;
    excluded.q = merge ? &q : nullptr;
    for (const Prim::Line& l : prim.lines) {
        if (l.a != p && l.b != p)
            continue;
        const PixelPoint o = l.a == p ? l.b : l.a;
        const Prim::Line moved = Prim::MakeLine(q, o);
        if (prim.CrossesAnyLine(moved, excluded))
            return false;
        // Nor may it lie along a line that stays (which would also flatten a triangle).
        for (const Prim::Line& other : prim.lines) {
            if (other.a != p && other.b != p && RunAlong(moved, other))
                return false;
        }
    }
    return true;
}

} // namespace

bool Prim::CanMoveVertex(PixelPoint p, PixelPoint q) const { return CanMove(*this, p, q); }

// The same test: the hovered line is not exempted (see CanMove).
bool Prim::CanMoveVertexOntoLine(PixelPoint p, const Line&, PixelPoint q) const { return CanMove(*this, p, q); }

void Prim::MoveVertex(PixelPoint p, PixelPoint q)
{
    const bool merge = HasVertex(q);
    for (uint32_t i = 0; i < vertices.Count(); ++i) {
        if (PositionOf(vertices[i]) != p)
            continue;
        if (merge) {
            vertices.Erase(i);
        } else {
            vertices[i].x = q.x;
            vertices[i].y = q.y;
        }
        break;
    }
    for (Line& l : lines)
        ReplaceLinePoint(l, p, q);
    for (Triangle& t : triangles)
        ReplaceTrianglePoint(t, p, q);
    if (merge) {
        // The earliest of equal items survives.
        for (uint32_t i = 0; i < lines.Count(); ++i) {
            for (uint32_t j = i + 1; j < lines.Count();)
                SameLine(lines[i], lines[j]) ? lines.Erase(j) : void(++j);
        }
        for (uint32_t i = 0; i < triangles.Count(); ++i) {
            for (uint32_t j = i + 1; j < triangles.Count();) {
                const Triangle& t = triangles[j];
                SameCorners(triangles[i], t.corners[0], t.corners[1], t.corners[2]) ? triangles.Erase(j) : void(++j);
            }
        }
    }
    isModified = true;
    NotifyOwner();
}

// --- Hit tests -----------------------------------------------------------------------------------

bool Prim::FindNearestVertex(PixelPoint& point, PixelPoint p, int32_t radius) const
{
    point = {int32_t(0x80000000u), int32_t(0x80000000u)};
    const uint64_t limit = radius < 0 ? 0 : uint64_t(radius) * uint64_t(radius);
    bool found = false;
    uint64_t best = 0;
    for (const Vertex& v : vertices) {
        if (v.x == p.x && v.y == p.y) {
            point = p;
            return true;
        }
        const int64_t dx = int64_t(v.x) - p.x, dy = int64_t(v.y) - p.y;
        if (radius < 0 || std::llabs(dx) > radius || std::llabs(dy) > radius)
            continue;
        const uint64_t d2 = uint64_t(dx * dx) + uint64_t(dy * dy);
        if (d2 > limit || (found && d2 >= best))
            continue;
        found = true;
        best = d2;
        point = {v.x, v.y};
    }
    return found;
}

double Prim::DistanceToLine(const Line& line, double qx, double qy)
{
    if (IsVerticalSlope(line.slope))
        return std::fabs(qx - line.intercept);
    if (Detail::IsNearZero(line.slope))
        return std::fabs(qy - line.intercept);
    return std::fabs(qy - line.slope * qx - line.intercept) / std::sqrt(line.slope * line.slope + 1.0);
}

Prim::LineHit Prim::HitLine(const Line& line, double qx, double qy, double maxDistance, double maxSquared) const
{
    LineHit result;
    result.distance = DistanceToLine(line, qx, qy);
    if (result.distance > maxDistance)
        return result;
    const double dx = double(line.b.x) - line.a.x, dy = double(line.b.y) - line.a.y;
    const double len = std::sqrt(dx * dx + dy * dy);
    if (Detail::IsNearZero(len))
        return result;
    const double t = (dy / len) * (qy - line.a.y) + (qx - line.a.x) * (dx / len);
    const auto end = [&](PixelPoint e) {
        const double sum = (e.y - qy) * (e.y - qy) + (e.x - qx) * (e.x - qx);
        if (sum <= maxSquared) {
            result.hit = true;
            result.point = e;
            result.distance = std::sqrt(sum);
            result.depth = GetVertexDepth(e);
        }
        return result;
    };
    if (t <= 0.0)
        return end(line.a);
    if (t >= len)
        return end(line.b);
    const double u = t / len;
    result.hit = true;
    result.depth = (1.0 - u) * GetVertexDepth(line.a) + u * GetVertexDepth(line.b);
    result.point = {int32_t(line.a.x * (1.0 - u) + line.b.x * u), int32_t(line.a.y * (1.0 - u) + line.b.y * u)};
    return result;
}

bool Prim::FindNearestLine(PixelPoint& a, PixelPoint& b, PixelPoint& point, double& depth, PixelPoint p,
                           int32_t radius) const
{
    a = b = PixelPoint{0, 0};
    depth = 0.0;
    const double maxSquared = double(int64_t(radius) * int64_t(radius));
    bool found = false;
    double best = 0.0;
    for (const Line& line : lines) {
        const LineHit hit = HitLine(line, p.x, p.y, radius, maxSquared);
        if (!hit.hit || (found && hit.distance >= best))
            continue;
        found = true;
        best = hit.distance;
        a = line.a;
        b = line.b;
        point = hit.point;
        depth = hit.depth;
    }
    return found;
}

} // namespace Ostrel::Projects
