// Depth primitives: construction, the small queries and the "DepthPrim" element. The rebuild
// that rasterises them is in DepthPrimRaster.cpp.
#include "projects/depth/DepthPrim.h"

#include <algorithm>

#include "base/ValueParsing.h"
#include "projects/file/RecordReading.h"

namespace Ostrel::Projects {

using Qel::Threading::ScopedLock;
using PixelPoint = Detail::PixelPoint;

namespace {

// "{x,y}": an optional '-' and decimal digits per item, 0 for a missing or empty one.
PixelPoint ParsePoint(Qel::ConstString<char> text)
{
    const Qel::ConstString<char> first = Qel::FirstListItem(text);
    const Qel::ConstString<char> second = Qel::NextListItem(text, first);
    return {Qel::ParseInt(first), Qel::ParseInt(second)};
}

// The items of a nested list "{{x,y},{x,y},...}" as points; missing items read (0, 0).
void ParsePoints(Qel::ConstString<char> text, PixelPoint* out, int count)
{
    Qel::ConstString<char> item = Qel::FirstListItem(text);
    for (int i = 0; i < count; ++i) {
        out[i] = ParsePoint(item);
        item = Qel::NextListItem(text, item);
    }
}

bool AppendPoint(Qel::String<char>& out, PixelPoint p)
{
    return out.AppendUnit('{') && out.AppendInt(p.x) && out.AppendUnit(',') && out.AppendInt(p.y) &&
           out.AppendUnit('}');
}

bool AppendPoints(Qel::String<char>& out, const PixelPoint* points, int count)
{
    bool ok = out.AppendUnit('{');
    for (int i = 0; i < count; ++i) {
        if (i != 0)
            ok = out.AppendUnit(',') && ok;
        ok = AppendPoint(out, points[i]) && ok;
    }
    return out.AppendUnit('}') && ok;
}

} // namespace

_2DFootage::DepthPrim::DepthPrim(Layer* owner)
{
    SetOwner(owner);
}

_2DFootage::DepthPrim::DepthPrim(const DepthPrim& source, Layer* owner) : DepthPrim(owner)
{
    ScopedLock lock(source.GetMutex());
    // A copy that cannot be had leaves that array empty.
    if (!vertices.Assign(source.vertices))
        vertices.Clear();
    if (!lines.Assign(source.lines))
        lines.Clear();
    if (!triangles.Assign(source.triangles))
        triangles.Clear();
}

// --- Queries -------------------------------------------------------------------------------------

bool _2DFootage::DepthPrim::HasVertex(PixelPoint p) const
{
    for (const Vertex& v : vertices) {
        if (v.x == p.x && v.y == p.y)
            return true;
    }
    return false;
}

double _2DFootage::DepthPrim::GetVertexDepth(PixelPoint p) const
{
    for (const Vertex& v : vertices) {
        if (v.x == p.x && v.y == p.y)
            return v.depth;
    }
    return 0.0;
}

void _2DFootage::DepthPrim::GetNeighbours(PixelPoint p, Qel::Array<PixelPoint>& out) const
{
    for (const Line& line : lines) {
        if (line.a == p)
            out.PushBack(line.b);
        else if (line.b == p)
            out.PushBack(line.a);
    }
}

void _2DFootage::DepthPrim::SetDepthsFromGrid(const Map& grid)
{
    for (Vertex& v : vertices) {
        const bool inside = grid.IsValid() && uint64_t(int64_t(v.x) - grid.region.x) < uint64_t(grid.region.w) &&
                            uint64_t(int64_t(v.y) - grid.region.y) < uint64_t(grid.region.h);
        // A vertex the grid holds no depth for (the unset marker) is treated as one outside it.
        const double depth = inside ? grid.At(v.x, v.y) : 0.0;
        v.depth = Qel::IsInvalidCoordinate(depth) ? 0.0 : depth;
    }
}

bool _2DFootage::DepthPrim::RemoveVertex(PixelPoint p)
{
    for (uint32_t i = 0; i < vertices.Count(); ++i) {
        if (vertices[i].x == p.x && vertices[i].y == p.y) {
            vertices.Erase(i);
            return true;
        }
    }
    return false;
}

bool _2DFootage::DepthPrim::RemoveLine(const Line& line)
{
    for (uint32_t i = 0; i < lines.Count(); ++i) {
        if (lines[i].a == line.a && lines[i].b == line.b) {
            lines.Erase(i);
            return true;
        }
    }
    return false;
}

_2DFootage::DepthPrim::Line _2DFootage::DepthPrim::MakeLine(PixelPoint p, PixelPoint q)
{
    Line line;
    line.a = std::min(p, q);
    line.b = std::max(p, q);
    const double dx = double(line.b.x) - double(line.a.x);
    const double dy = double(line.b.y) - double(line.a.y);
    if (Detail::IsNearZero(dx)) {
        if (Detail::IsNearZero(dy)) {
            line.slope = 0.0;
            line.intercept = 0.0;
        } else {
            line.slope = kVerticalSlope;
            line.intercept = line.a.x;
        }
    } else if (Detail::IsNearZero(dy)) {
        line.slope = 0.0;
        line.intercept = line.a.y;
    } else {
        line.slope = dy / dx;
        line.intercept = line.a.y - line.slope * line.a.x;
    }
    line.minX = std::min(line.a.x, line.b.x);
    line.maxX = std::max(line.a.x, line.b.x);
    return line;
}

void _2DFootage::DepthPrim::ReplaceLinePoint(Line& line, PixelPoint p, PixelPoint q)
{
    if (line.a == p)
        line = MakeLine(q, line.b);
    else if (line.b == p)
        line = MakeLine(line.a, q);
}

void _2DFootage::DepthPrim::ReplaceTrianglePoint(Triangle& triangle, PixelPoint p, PixelPoint q)
{
    for (PixelPoint& corner : triangle.corners) {
        if (corner == p) {
            corner = q;
            std::sort(std::begin(triangle.corners), std::end(triangle.corners));
            return;
        }
    }
}

bool _2DFootage::DepthPrim::HasEdge(const Triangle& triangle, const Line& line)
{
    for (int i = 0; i < 3; ++i) {
        if (triangle.corners[i] != line.a)
            continue;
        return triangle.corners[(i + 1) % 3] == line.b || triangle.corners[(i + 2) % 3] == line.b;
    }
    return false;
}

// --- Project file ----------------------------------------------------------------------------------

bool _2DFootage::DepthPrim::FormatLinePoints(Qel::String<char>& out, PixelPoint a, PixelPoint b)
{
    const PixelPoint points[2] = {a, b};
    return AppendPoints(out, points, 2);
}

bool _2DFootage::DepthPrim::FormatTrianglePoints(Qel::String<char>& out, const Triangle& triangle)
{
    return AppendPoints(out, triangle.corners, 3);
}

void _2DFootage::DepthPrim::ParseLinePoints(Qel::ConstString<char> text, PixelPoint& a, PixelPoint& b)
{
    PixelPoint points[2];
    ParsePoints(text, points, 2);
    a = points[0];
    b = points[1];
}

void _2DFootage::DepthPrim::ParseTrianglePoints(Qel::ConstString<char> text, Triangle& triangle)
{
    ParsePoints(text, triangle.corners, 3);
}

bool _2DFootage::DepthPrim::Save(Qel::XmlWriter& writer) const
{
    ScopedLock lock(GetMutex());
    bool ok = writer.BeginElement("DepthPrim");
    Qel::String<char> text;

    ok = writer.BeginElement("Vertices") && ok;
    for (const Vertex& v : vertices) {
        text = Qel::String<char>();
        const bool built = AppendPoint(text, {v.x, v.y});
        ok = writer.BeginElement("Vertex") && ok;
        ok = writer.WriteAttribute("xy", text) && built && ok;
        ok = writer.WriteDoubleAttribute("depth", v.depth) && ok;
        ok = writer.EndElement() && ok;
    }
    ok = writer.EndElement() && ok;

    ok = writer.BeginElement("Lines") && ok;
    for (const Line& line : lines) {
        text = Qel::String<char>();
        const bool built = FormatLinePoints(text, line.a, line.b);
        ok = writer.BeginElement("Line") && ok;
        ok = writer.WriteAttribute("xy", text) && built && ok;
        ok = writer.EndElement() && ok;
    }
    ok = writer.EndElement() && ok;

    ok = writer.BeginElement("Triangles") && ok;
    for (const Triangle& triangle : triangles) {
        text = Qel::String<char>();
        const bool built = FormatTrianglePoints(text, triangle);
        ok = writer.BeginElement("Triangle") && ok;
        ok = writer.WriteAttribute("xy", text) && built && ok;
        ok = writer.EndElement() && ok;
    }
    ok = writer.EndElement() && ok;

    return writer.EndElement() && ok;
}

void _2DFootage::DepthPrim::Load(Qel::XmlReader& reader)
{
    ScopedLock lock(GetMutex());
    vertices.RemoveAll();
    lines.RemoveAll();
    triangles.RemoveAll();
    // Items are appended without any check against each other: duplicates and triangles whose
    // corners have no vertex load as written. An item that cannot be stored is dropped.
    auto items = [&reader](Qel::ConstString<char> itemName, auto&& onXy) {
        Detail::ReadRecordElement(
            reader, [](Qel::ConstString<char>, Qel::ConstString<char>) {},
            [&](Qel::XmlReader& child) {
                if (!child.Name().Equals(itemName))
                    return false;
                onXy(child);
                return true;
            });
    };
    Detail::ReadRecordElement(
        reader, [](Qel::ConstString<char>, Qel::ConstString<char>) {},
        [&](Qel::XmlReader& child) {
            if (child.Name().Equals("Vertices")) {
                items("Vertex", [&](Qel::XmlReader& item) {
                    Vertex v;
                    Detail::ReadRecordElement(item, [&](Qel::ConstString<char> name, Qel::ConstString<char> value) {
                        if (name.Equals("xy")) {
                            const PixelPoint p = ParsePoint(value);
                            v.x = p.x;
                            v.y = p.y;
                        } else if (name.Equals("depth")) {
                            v.depth = Qel::ParseDouble(value);
                        }
                    });
                    vertices.PushBack(v);
                });
                return true;
            }
            if (child.Name().Equals("Lines")) {
                items("Line", [&](Qel::XmlReader& item) {
                    PixelPoint a, b;
                    Detail::ReadRecordElement(item, [&](Qel::ConstString<char> name, Qel::ConstString<char> value) {
                        if (name.Equals("xy"))
                            ParseLinePoints(value, a, b);
                    });
                    lines.PushBack(MakeLine(a, b));
                });
                return true;
            }
            if (child.Name().Equals("Triangles")) {
                items("Triangle", [&](Qel::XmlReader& item) {
                    Triangle triangle;
                    Detail::ReadRecordElement(item, [&](Qel::ConstString<char> name, Qel::ConstString<char> value) {
                        if (name.Equals("xy"))
                            ParseTrianglePoints(value, triangle);
                    });
                    triangles.PushBack(triangle);
                });
                return true;
            }
            return false;
        });
}

} // namespace Ostrel::Projects
