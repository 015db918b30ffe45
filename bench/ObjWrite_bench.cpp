// The model export's vertex and texture-coordinate blocks of a 2000 x 1500 full grid written
// to a file, against the same numbers formatted with std::to_chars, trimmed, and written with
// fwrite. Ours goes through the export itself (safe save included); the group has no faces and
// its texture is not written, so the v and vt blocks are nearly all of the work.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "export/ModelExporter.h"
#include "imaging/PixelFormat.h"
#include "projects/model/ProjectExporters.h"
#include "support/TempFolder.h"
#include "support/TestImages.h"
#include "support/Utf16Text.h"

namespace {

using Ostrel::Projects::ModelVertex;
using Ostrel::Projects::Project;
using Exporter = Project::ModelExporter;

constexpr uint32_t kWidth = 2000;
constexpr uint32_t kHeight = 1500;

// Pixel grid positions unprojected onto a gently curved surface about 2.3 m away.
const std::vector<ModelVertex>& Vertices()
{
    static const std::vector<ModelVertex> vertices = [] {
        std::vector<ModelVertex> v;
        v.reserve(size_t(kWidth) * kHeight);
        TestSupport::Random random(5);
        for (uint32_t j = 0; j < kHeight; ++j)
            for (uint32_t i = 0; i < kWidth; ++i) {
                const double z = -2318.0 - 40.0 * std::sin(i * 0.003) * std::cos(j * 0.004) - random.Below(1000) * 0.001;
                v.push_back({double(i), double(j), (i - 1000.0) * -z / 2318.0, (750.0 - j) * -z / 2318.0, z});
            }
        return v;
    }();
    return vertices;
}

void ObjWriteOurs(benchmark::State& state)
{
    TestSupport::TempFolder folder;
    const Ostrel::Projects::ProjectPtr project = Qel::MakeCounted<Project>();
    Exporter& exporter = *project->GetModelExporter();
    auto material = Qel::MakeCounted<Exporter::Material>();
    auto group = Qel::MakeCounted<Exporter::MeshGroup>();
    material->name.Assign(Qel::ConstString<char16_t>(u"grid"));
    material->texture.Create(Qel::Imaging::kFormatA8R8G8B8, {kWidth, kHeight});
    group->name.Assign(Qel::ConstString<char16_t>(u"grid"));
    group->material = material;
    const std::vector<ModelVertex>& vertices = Vertices();
    group->vertices.Reserve(uint32_t(vertices.size()));
    for (const ModelVertex& v : vertices)
        group->vertices.PushBack(v);
    exporter.AddMaterial(material);
    exporter.AddGroup(group);
    const std::u16string path = TestSupport::Utf16(folder.File("scene.obj"));
    for (auto _ : state) {
        if (!exporter.Export(TestSupport::View(path)))
            state.SkipWithError("export failed");
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * vertices.size());
}

void AppendTrimmed(std::string& out, double value)
{
    char text[64];
    const auto result = std::to_chars(text, text + sizeof(text), value, std::chars_format::fixed, 6);
    size_t n = size_t(result.ptr - text);
    while (n > 0 && text[n - 1] == '0' && text[n - 2] != '.')
        --n;
    out.append(text, n);
}

void ObjWriteToCharsFwrite(benchmark::State& state)
{
    TestSupport::TempFolder folder;
    const std::vector<ModelVertex>& vertices = Vertices();
    std::string block;
    for (auto _ : state) {
        FILE* file = std::fopen(folder.File("scene.obj").c_str(), "wb");
        if (!file) {
            state.SkipWithError("no file");
            return;
        }
        block.clear();
        for (const ModelVertex& v : vertices) {
            block += "v ";
            AppendTrimmed(block, v.x * 0.001);
            block += ' ';
            AppendTrimmed(block, v.y * 0.001);
            block += ' ';
            AppendTrimmed(block, v.z * 0.001);
            block += "\r\n";
        }
        std::fwrite(block.data(), 1, block.size(), file);
        block.clear();
        for (const ModelVertex& v : vertices) {
            block += "vt ";
            AppendTrimmed(block, v.u / kWidth);
            block += ' ';
            AppendTrimmed(block, (kHeight - v.v) / kHeight);
            block += "\r\n";
        }
        std::fwrite(block.data(), 1, block.size(), file);
        std::fclose(file);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * vertices.size());
}

BENCHMARK(ObjWriteOurs)->Name("ObjWrite/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ObjWriteToCharsFwrite)->Name("ObjWrite/to_chars_fwrite")->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
