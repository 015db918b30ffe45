// DepthMapSave: the project file's record of a depth map whose lattice has a node at every
// vertex of a 2000 x 1500 photograph (3 M values, about 30 MB of text), against the same values
// list formatted with std::to_chars into a std::string. Ours is the whole record through the
// XML writer, so it also pays for the escaping copy into the document.
#include <benchmark/benchmark.h>

#include <charconv>
#include <string>

#include "base/BaseServices.h"
#include "base/XmlReader.h"
#include "base/XmlWriter.h"
#include "projects/depth/DepthMap.h"
#include "projects/model/ProjectXmlContext.h"
#include "projects/footage2d/_2DFootage.h"
#include "support/TestImages.h"

namespace {

using Ostrel::Projects::_2DFootage;

constexpr uint32_t kWidth = 2000;
constexpr uint32_t kHeight = 1500;

// Depths as a brush leaves them: a few decimals of a number of some hundreds.
double Depth(TestSupport::Random& random) { return double(int(random.Below(2000000)) - 1000000) / 1024.0; }

// A loaded depth map of one node per vertex ("r1" over an image region equal to the lattice).
struct SavedDepthMap {
    SavedDepthMap()
    {
        Qel::StartBaseServices();
        std::string element = "<DepthMap identifier=\"x\" physicalDepthMapRegion=\"{0,0,2000,1500}\" "
                              "physicalImageRegion=\"{0,0,2000,1500}\"><DepthMapProperty resolution=\"1\" />"
                              "<PhysicalDepthMap values=\"{";
        TestSupport::Random random(11);
        char number[64];
        for (uint32_t i = 0; i < kWidth * kHeight; ++i) {
            if (i)
                element += ',';
            element.append(number, std::to_chars(number, number + sizeof(number), Depth(random)).ptr);
        }
        element += "}\" /></DepthMap>";
        map = Qel::MakeCounted<_2DFootage::DepthMap>();
        Qel::XmlReader reader(Qel::ConstString<char>::Units(element.data(), uint32_t(element.size())));
        ready = map && reader.Next();
        if (ready)
            map->Load(reader);
        const auto lattice = ready ? map->GetLattice() : nullptr;
        ready = lattice && lattice->values.Count() == kWidth * kHeight;
    }

    Qel::IntrusivePtr<_2DFootage::DepthMap> map;
    bool ready = false;
};

SavedDepthMap& TheDepthMap()
{
    static SavedDepthMap map;
    return map;
}

void DepthMapSaveOurs(benchmark::State& state)
{
    SavedDepthMap& saved = TheDepthMap();
    if (!saved.ready) {
        state.SkipWithError("no lattice");
        return;
    }
    size_t bytes = 0;
    for (auto _ : state) {
        Ostrel::Projects::ProjectXmlContext context;
        Qel::XmlWriter writer;
        if (!saved.map->Save(writer, context))
            state.SkipWithError("save failed");
        bytes = writer.Text().Length();
        benchmark::DoNotOptimize(writer.Text().Data());
    }
    state.counters["text_MB"] = double(bytes) / 1e6;
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}

void DepthMapSaveToChars(benchmark::State& state)
{
    SavedDepthMap& saved = TheDepthMap();
    if (!saved.ready) {
        state.SkipWithError("no lattice");
        return;
    }
    const auto lattice = saved.map->GetLattice();
    size_t bytes = 0;
    for (auto _ : state) {
        std::string text = "{";
        char number[400];
        bool first = true;
        for (const double value : lattice->values) {
            if (!first)
                text += ',';
            first = false;
            // "%f" trimmed to one decimal at least, as the record prints it.
            char* end = std::to_chars(number, number + sizeof(number), value, std::chars_format::fixed, 6).ptr;
            while (end[-1] == '0' && end[-2] != '.')
                --end;
            text.append(number, end);
        }
        text += '}';
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["text_MB"] = double(bytes) / 1e6;
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}

BENCHMARK(DepthMapSaveOurs)->Name("DepthMapSave/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DepthMapSaveToChars)->Name("DepthMapSave/to_chars")->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
