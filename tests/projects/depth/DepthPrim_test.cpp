// sanitize: address
// Depth primitives as data: lines and their cached geometry, the small queries, copying, and the
// "DepthPrim" element written and read back, including crafted elements.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/XmlReader.h"
#include "base/XmlWriter.h"
#include "support/DepthPrimTesting.h"

using namespace Ostrel::Projects;
using Ostrel::Projects::Detail::PixelPoint;
using Ostrel::Projects::Detail::VertexRegion;
using Prim = _2DFootage::DepthPrim;

namespace {

std::string SaveText(const Prim& prim)
{
    Qel::XmlWriter writer;
    EXPECT_TRUE(prim.Save(writer));
    return std::string(writer.Text().CStr(), writer.Text().Length());
}

// Loads text (whose first element is the "DepthPrim" element) into a fresh object.
Qel::IntrusivePtr<Prim> LoadText(const std::string& text)
{
    auto prim = Qel::MakeCounted<Prim>();
    Qel::XmlReader reader(Qel::ConstString<char>::Units(text.data(), uint32_t(text.size())));
    while (reader.Next() && !reader.IsStart()) {
    }
    prim->Load(reader);
    EXPECT_TRUE(reader.IsEnd());
    return prim;
}

std::vector<Prim::Vertex> Vertices(const Prim& prim) { return {prim.vertices.begin(), prim.vertices.end()}; }

TEST(DepthPrimTest, MakeLineOrdersEndpointsAndCachesGeometry)
{
    struct Case {
        PixelPoint p, q, a, b;
        double slope, intercept, minX, maxX;
    };
    const Case cases[] = {
        {{5, 7}, {2, 3}, {2, 3}, {5, 7}, 4.0 / 3.0, 3.0 - 4.0 / 3.0 * 2.0, 2, 5},
        {{4, 9}, {4, 1}, {4, 1}, {4, 9}, Prim::kVerticalSlope, 4.0, 4, 4},
        {{1, 6}, {8, 6}, {1, 6}, {8, 6}, 0.0, 6.0, 1, 8},
        {{3, 3}, {3, 3}, {3, 3}, {3, 3}, 0.0, 0.0, 3, 3},
        {{10, 0}, {0, 0}, {0, 0}, {10, 0}, 0.0, 0.0, 0, 10},
        {{-2147483647 - 1, 0}, {2147483647, 1}, {-2147483647 - 1, 0}, {2147483647, 1}, 1.0 / 4294967295.0,
         2147483648.0 / 4294967295.0, -2147483648.0, 2147483647.0},
    };
    for (const Case& c : cases) {
        const Prim::Line line = Prim::MakeLine(c.p, c.q);
        SCOPED_TRACE(testing::Message() << c.p.x << "," << c.p.y << " - " << c.q.x << "," << c.q.y);
        EXPECT_EQ(line.a, c.a);
        EXPECT_EQ(line.b, c.b);
        EXPECT_DOUBLE_EQ(line.slope, c.slope);
        EXPECT_DOUBLE_EQ(line.intercept, c.intercept);
        EXPECT_EQ(line.minX, c.minX);
        EXPECT_EQ(line.maxX, c.maxX);
    }
    EXPECT_TRUE(Prim::IsVerticalSlope(Prim::MakeLine({4, 9}, {4, 1}).slope));
    EXPECT_FALSE(Prim::IsVerticalSlope(Prim::MakeLine({5, 7}, {2, 3}).slope));
    EXPECT_TRUE(Detail::IsNearZero(2.220446049250313e-16));
    EXPECT_TRUE(Detail::IsNearZero(-2.220446049250313e-16));
    EXPECT_FALSE(Detail::IsNearZero(2.3e-16));
}

TEST(DepthPrimTest, QueriesFollowFirstMatchRules)
{
    Prim prim;
    EXPECT_EQ(prim.addRule, 4u);
    prim.vertices.PushBack({1, 2, 3.5});
    prim.vertices.PushBack({1, 2, 7.0});
    prim.vertices.PushBack({5, 5, -1.0});
    prim.lines.PushBack(Prim::MakeLine({1, 2}, {5, 5}));
    prim.lines.PushBack(Prim::MakeLine({0, 9}, {1, 2}));
    EXPECT_TRUE(prim.HasVertex({1, 2}));
    EXPECT_FALSE(prim.HasVertex({2, 1}));
    EXPECT_EQ(prim.GetVertexDepth({1, 2}), 3.5);
    EXPECT_EQ(prim.GetVertexDepth({9, 9}), 0.0);

    Qel::Array<PixelPoint> neighbours;
    neighbours.PushBack({-1, -1});
    prim.GetNeighbours({1, 2}, neighbours);
    EXPECT_EQ(std::vector<PixelPoint>(neighbours.begin(), neighbours.end()),
              (std::vector<PixelPoint>{{-1, -1}, {5, 5}, {0, 9}}));

    EXPECT_TRUE(prim.RemoveVertex({1, 2}));
    EXPECT_EQ(prim.GetVertexDepth({1, 2}), 7.0);
    Prim::Line reversed;
    reversed.a = {1, 2};
    reversed.b = {0, 9};
    EXPECT_FALSE(prim.RemoveLine(reversed)); // endpoints compared in stored order
    EXPECT_EQ(prim.lines.Count(), 2u);
    EXPECT_TRUE(prim.RemoveLine(Prim::MakeLine({1, 2}, {0, 9})));
    ASSERT_EQ(prim.lines.Count(), 1u);
    EXPECT_EQ(prim.lines[0].b, (PixelPoint{5, 5}));

    Prim::Map grid;
    ASSERT_TRUE(grid.Reset({0, 0, 4, 4}, 2.5));
    prim.SetDepthsFromGrid(grid);
    EXPECT_EQ(Vertices(prim), (std::vector<Prim::Vertex>{{1, 2, 2.5}, {5, 5, 0.0}}));
}

TEST(DepthPrimTest, LineAndTrianglePointReplacement)
{
    Prim::Line line = Prim::MakeLine({2, 2}, {6, 1});
    Prim::ReplaceLinePoint(line, {2, 2}, {9, 9});
    EXPECT_EQ(line, Prim::MakeLine({6, 1}, {9, 9}));
    Prim::ReplaceLinePoint(line, {0, 0}, {1, 1});
    EXPECT_EQ(line, Prim::MakeLine({6, 1}, {9, 9}));

    Prim::Triangle t{{{5, 0}, {1, 1}, {3, 3}}};
    Prim::ReplaceTrianglePoint(t, {7, 7}, {0, 0});
    EXPECT_EQ(t, (Prim::Triangle{{{5, 0}, {1, 1}, {3, 3}}})); // no corner at p: order kept
    Prim::ReplaceTrianglePoint(t, {3, 3}, {0, 4});
    EXPECT_EQ(t, (Prim::Triangle{{{0, 4}, {1, 1}, {5, 0}}}));

    EXPECT_TRUE(Prim::HasEdge(t, Prim::MakeLine({1, 1}, {5, 0})));
    EXPECT_TRUE(Prim::HasEdge(t, Prim::MakeLine({0, 4}, {5, 0})));
    EXPECT_FALSE(Prim::HasEdge(t, Prim::MakeLine({1, 1}, {9, 9})));
}

TEST(DepthPrimTest, CopyTakesTheSourcesOnly)
{
    TestSupport::PrimLayer source;
    source.SetPicture({0, 0, 8, 8});
    source.AddVertex(0, 0, 1.0);
    source.AddVertex(4, 0, 1.0);
    source.AddVertex(0, 4, 1.0);
    source.AddTriangle({0, 0}, {4, 0}, {0, 4});
    source.prim->lines.PushBack(Prim::MakeLine({0, 0}, {4, 0}));
    source.prim->changedPoints.PushBack({0, 0});
    source.prim->Update();

    Prim copy(*source.prim, nullptr);
    EXPECT_EQ(Vertices(copy), Vertices(*source.prim));
    EXPECT_EQ(copy.lines.Count(), 1u);
    EXPECT_EQ(copy.triangles.Count(), 1u);
    EXPECT_TRUE(copy.changedPoints.IsEmpty());
    EXPECT_FALSE(copy.isModified);
    EXPECT_TRUE(copy.GetWorkDepth().values.IsEmpty());
    EXPECT_TRUE(copy.GetPublishedDepth().values.IsEmpty());
}

TEST(DepthPrimTest, SaveWritesTheBraceForms)
{
    Prim empty;
    EXPECT_EQ(SaveText(empty), SaveText(*LoadText("<DepthPrim><Vertices /><Lines /><Triangles /></DepthPrim>")));
    const std::string emptyText = SaveText(empty);
    EXPECT_NE(emptyText.find("<Vertices"), std::string::npos);
    EXPECT_NE(emptyText.find("<Lines"), std::string::npos);
    EXPECT_NE(emptyText.find("<Triangles"), std::string::npos);

    Prim prim;
    prim.vertices.PushBack({-3, 12, 2.5});
    prim.vertices.PushBack({120, -4, 2.5});
    prim.lines.PushBack(Prim::MakeLine({10, 0}, {0, 0}));
    prim.triangles.PushBack({{{5, 5}, {0, 0}, {-1, 7}}});
    const std::string text = SaveText(prim);
    for (const char* expected : {"xy=\"{-3,12}\" depth=\"2.5\"", "xy=\"{120,-4}\" depth=\"2.5\"",
                                 "xy=\"{{0,0},{10,0}}\"", "xy=\"{{5,5},{0,0},{-1,7}}\""}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected << " in " << text;
    }
    EXPECT_LT(text.find("<Vertices"), text.find("<Lines"));
    EXPECT_LT(text.find("<Lines"), text.find("<Triangles"));

    const auto back = LoadText(text);
    EXPECT_EQ(Vertices(*back), Vertices(prim));
    EXPECT_EQ(back->lines[0], prim.lines[0]);
    EXPECT_EQ(back->triangles[0], prim.triangles[0]);
}

TEST(DepthPrimTest, LoadReadsWhatTheFileSays)
{
    struct Case {
        const char* name;
        const char* body;
        std::vector<Prim::Vertex> vertices;
        std::vector<std::pair<PixelPoint, PixelPoint>> lines;
        std::vector<Prim::Triangle> triangles;
    };
    const Case cases[] = {
        {"short xy", "<Vertices><Vertex xy=\"{7}\" depth=\"1.5\"/></Vertices>", {{7, 0, 1.5}}, {}, {}},
        {"no depth", "<Vertices><Vertex xy=\"{-3,12}\"/></Vertices>", {{-3, 12, 0.0}}, {}, {}},
        {"no xy", "<Vertices><Vertex depth=\"2\"/></Vertices>", {{0, 0, 2.0}}, {}, {}},
        {"malformed xy", "<Vertices><Vertex xy=\"ab,{3\" depth=\"x\"/><Vertex xy=\"12ab,-4\"/></Vertices>",
         {{0, 0, 0.0}, {12, -4, 0.0}}, {}, {}},
        {"non-finite depth", "<Vertices><Vertex xy=\"{1,1}\" depth=\"nan\"/><Vertex xy=\"{1,2}\" depth=\"1e999\"/></Vertices>",
         {{1, 1, 0.0}, {1, 2, 0.0}}, {}, {}},
        {"duplicates kept", "<Vertices><Vertex xy=\"{1,1}\" depth=\"1\"/><Vertex xy=\"{1,1}\" depth=\"2\"/></Vertices>",
         {{1, 1, 1.0}, {1, 1, 2.0}}, {}, {}},
        {"coordinates wrap like 32-bit values",
         "<Vertices><Vertex xy=\"{2147483647,-2147483648}\"/><Vertex xy=\"{2147483648,0}\"/></Vertices>",
         {{2147483647, -2147483647 - 1, 0.0}, {-2147483647 - 1, 0, 0.0}}, {}, {}},
        {"line reordered", "<Lines><Line xy=\"{{10,0},{0,0}}\"/></Lines>", {}, {{{0, 0}, {10, 0}}}, {}},
        {"line with one point", "<Lines><Line xy=\"{{4,5}}\"/><Line /></Lines>", {}, {{{0, 0}, {4, 5}}, {{0, 0}, {0, 0}}}, {}},
        {"triangle in file order", "<Triangles><Triangle xy=\"{{5,5},{0,0},{9,1}}\"/></Triangles>", {}, {},
         {{{{5, 5}, {0, 0}, {9, 1}}}}},
        {"triangle with missing corners", "<Triangles><Triangle xy=\"{{5,5}}\"/></Triangles>", {}, {},
         {{{{5, 5}, {0, 0}, {0, 0}}}}},
        {"containers repeat and unknown children are skipped",
         "<Vertices><Vertex xy=\"{1,0}\"/><Other><Vertex xy=\"{9,9}\"/></Other></Vertices><Extra a=\"1\"><Lines/></Extra>"
         "<Vertices><Vertex xy=\"{2,0}\"/></Vertices>",
         {{1, 0, 0.0}, {2, 0, 0.0}}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto prim = LoadText(std::string("<DepthPrim>") + c.body + "</DepthPrim>");
        EXPECT_EQ(Vertices(*prim), c.vertices);
        ASSERT_EQ(prim->lines.Count(), c.lines.size());
        for (uint32_t i = 0; i < prim->lines.Count(); ++i) {
            EXPECT_EQ(prim->lines[i], Prim::MakeLine(c.lines[i].first, c.lines[i].second));
            EXPECT_EQ(prim->lines[i].a, c.lines[i].first);
        }
        EXPECT_EQ(std::vector<Prim::Triangle>(prim->triangles.begin(), prim->triangles.end()), c.triangles);
        EXPECT_FALSE(prim->isModified);
    }
}

TEST(DepthPrimTest, LoadReplacesTheSourcesOnly)
{
    TestSupport::PrimLayer layer;
    layer.SetPicture({0, 0, 4, 4});
    layer.AddVertex(3, 3, 1.0);
    layer.prim->Update();
    layer.layer->TakeDirty();
    Qel::XmlReader reader("<DepthPrim><Vertices><Vertex xy=\"{1,1}\"/></Vertices></DepthPrim>");
    ASSERT_TRUE(reader.Next());
    layer.prim->Load(reader);
    EXPECT_EQ(Vertices(*layer.prim), (std::vector<Prim::Vertex>{{1, 1, 0.0}}));
    EXPECT_EQ(layer.prim->GetWorkVertices().Count(), 1u);
    EXPECT_FALSE(layer.layer->TakeDirty()) << "loading asks for no rebuild";
}

TEST(DepthPrimTest, LoadsOneHundredThousandVertices)
{
    std::string text = "<DepthPrim><Vertices>";
    for (int i = 0; i < 100000; ++i)
        text += "<Vertex xy=\"{" + std::to_string(i % 400) + "," + std::to_string(i / 400) + "}\" depth=\"1\"/>";
    text += "</Vertices></DepthPrim>";
    const auto prim = LoadText(text);
    EXPECT_EQ(prim->vertices.Count(), 100000u);
    EXPECT_EQ(prim->vertices[99999], (Prim::Vertex{399, 249, 1.0}));
}

} // namespace
