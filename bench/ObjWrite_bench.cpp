// The model export's vertex and texture-coordinate blocks of a 2000 x 1500 full grid written
// to a file, against the same numbers formatted with std::to_chars, trimmed, and written with
// fwrite. Ours goes through the export itself (safe save included); the group has no faces and
// its texture is not written, so the v and vt blocks are nearly all of the work.
//
// ObjWriteFaces: a photograph's whole model file, a 4000 x 3000 full grid (12 M vertices) with
// its quads split into 24 M triangles, written by the model writer against the same lines
// formatted with std::to_chars and written with fwrite. Both report the process's peak resident
// memory above what it held before the write (write_peak_MiB) beside the gathered model's size
// (model_MiB): the writer must hold only a bounded piece of the text, never the whole.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchPeakMemory.h"
#include "export/ModelExporter.h"
#include "base/SaveFileSet.h"
#include "export/ModelFiles.h"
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

// --- ObjWriteFaces ---

constexpr uint32_t kFacesWidth = 4000;
constexpr uint32_t kFacesHeight = 3000;

// The gathered model as the full-grid gathering leaves it: one quads group over every pixel,
// each cell's corners (i, j + 1), (i + 1, j + 1), (i + 1, j), (i, j). Built once for both.
struct FacesModel {
    FacesModel()
    {
        exporter = project->GetModelExporter();
        auto material = Qel::MakeCounted<Exporter::Material>();
        auto group = Qel::MakeCounted<Exporter::MeshGroup>();
        material->name.Assign(Qel::ConstString<char16_t>(u"photo"));
        material->texture.Create(Qel::Imaging::kFormatA8R8G8B8, {kFacesWidth, kFacesHeight});
        group->name.Assign(Qel::ConstString<char16_t>(u"photo"));
        group->kind = Exporter::kQuads;
        group->material = material;
        group->vertices.Reserve(kFacesWidth * kFacesHeight);
        TestSupport::Random random(7);
        for (uint32_t j = 0; j < kFacesHeight; ++j)
            for (uint32_t i = 0; i < kFacesWidth; ++i) {
                const double z = -2318.0 - 40.0 * std::sin(i * 0.002) * std::cos(j * 0.003) - random.Below(1000) * 0.001;
                group->vertices.PushBack(
                    {double(i), double(j), (i - 2000.0) * -z / 2318.0, (1500.0 - j) * -z / 2318.0, z});
            }
        group->indices.Reserve((kFacesWidth - 1) * (kFacesHeight - 1) * 4);
        for (uint32_t j = 0; j + 1 < kFacesHeight; ++j)
            for (uint32_t i = 0; i + 1 < kFacesWidth; ++i) {
                const uint32_t top = j * kFacesWidth + i;
                const uint32_t bottom = top + kFacesWidth;
                for (uint32_t k : {bottom, bottom + 1, top + 1, top})
                    group->indices.PushBack(k);
            }
        exporter->AddMaterial(material);
        exporter->AddGroup(group);
        path = TestSupport::Utf16(folder.File("scene.obj"));
        settings = exporter->GetSettings();
        settings.isTrianglePolygon = true;
        ready = Ostrel::Projects::ModelFiles::DeriveOutputNames(TestSupport::View(path), names) &&
                Ostrel::Projects::ModelFiles::NameRecords(*exporter, names);
    }

    double ModelMiB() const
    {
        const Exporter::MeshGroup& group = *exporter->groups[0];
        return double(uint64_t(group.vertices.Count()) * sizeof(ModelVertex) + uint64_t(group.indices.Count()) * 4) /
               (1024.0 * 1024.0);
    }

    TestSupport::TempFolder folder;
    Ostrel::Projects::ProjectPtr project = Qel::MakeCounted<Project>();
    Exporter* exporter = nullptr;
    std::u16string path;
    Ostrel::Projects::ModelParam settings;
    Ostrel::Projects::ModelFiles::OutputNames names;
    bool ready = false;
    // The size of each side's file once written (0 before): the two must write the same text.
    uint64_t oursBytes = 0;
    uint64_t referenceBytes = 0;

    // False when both sides have written and their files' sizes differ.
    bool SizesAgree() const { return oursBytes == 0 || referenceBytes == 0 || oursBytes == referenceBytes; }
};

// A file's size, then the file removed: each is near 2 GB, and the disk is shared.
uint64_t SizeThenRemove(const std::string& path)
{
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(path, error);
    std::filesystem::remove(path, error);
    return size == uintmax_t(-1) ? 0 : uint64_t(size);
}

FacesModel& TheFacesModel()
{
    static FacesModel model;
    return model;
}

void ObjWriteFacesOurs(benchmark::State& state)
{
    FacesModel& model = TheFacesModel();
    if (!model.ready) {
        state.SkipWithError("no model");
        return;
    }
    const std::string path = model.folder.File("scene.obj");
    double peak = 0;
    for (auto _ : state) {
        const Bench::PeakMemory memory;
        if (!memory.WasReset())
            state.SkipWithError("the peak memory mark could not be reset");
        Qel::SaveFileSet files;
        if (!Ostrel::Projects::ModelFiles::WriteModelFile(*model.exporter, model.settings, model.names, files) ||
            !files.Commit())
            state.SkipWithError("write failed");
        peak = std::max(peak, memory.AboveStartMiB());
        state.PauseTiming();
        model.oursBytes = SizeThenRemove(path);
        state.ResumeTiming();
    }
    if (!model.SizesAgree())
        state.SkipWithError("the two files differ in size");
    state.counters["write_peak_MiB"] = peak;
    state.counters["model_MiB"] = model.ModelMiB();
    state.SetItemsProcessed(int64_t(state.iterations()) * model.exporter->groups[0]->indices.Count() / 2);
}

char* PutTrimmed(char* out, double value)
{
    char* end = std::to_chars(out, out + 64, value, std::chars_format::fixed, 6).ptr;
    while (end[-1] == '0' && end[-2] != '.')
        --end;
    return end;
}

char* PutCorner(char* out, uint32_t index)
{
    *out++ = ' ';
    out = std::to_chars(out, out + 16, index).ptr;
    *out++ = '/';
    return std::to_chars(out, out + 16, index).ptr;
}

void ObjWriteFacesToCharsFwrite(benchmark::State& state)
{
    FacesModel& model = TheFacesModel();
    const Exporter::MeshGroup& group = *model.exporter->groups[0];
    const std::string path = model.folder.File("reference.obj");
    double peak = 0;
    for (auto _ : state) {
        const Bench::PeakMemory memory;
        if (!memory.WasReset())
            state.SkipWithError("the peak memory mark could not be reset");
        FILE* file = std::fopen(path.c_str(), "wb");
        if (!file) {
            state.SkipWithError("no file");
            return;
        }
        char line[256];
        std::fputs("mtllib scene.mtl\r\n\r\n", file);
        for (const ModelVertex& v : group.vertices) {
            char* p = line;
            *p++ = 'v';
            *p++ = ' ';
            p = PutTrimmed(p, v.x * 0.001);
            *p++ = ' ';
            p = PutTrimmed(p, v.y * 0.001);
            *p++ = ' ';
            p = PutTrimmed(p, v.z * 0.001);
            *p++ = '\r';
            *p++ = '\n';
            std::fwrite(line, 1, size_t(p - line), file);
        }
        for (const ModelVertex& v : group.vertices) {
            char* p = line;
            *p++ = 'v';
            *p++ = 't';
            *p++ = ' ';
            p = PutTrimmed(p, v.u / kFacesWidth);
            *p++ = ' ';
            p = PutTrimmed(p, (kFacesHeight - v.v) / kFacesHeight);
            *p++ = '\r';
            *p++ = '\n';
            std::fwrite(line, 1, size_t(p - line), file);
        }
        std::fputs("g photo\r\nusemtl photo\r\ns off\r\n", file);
        static constexpr int kHalves[2][3] = {{0, 1, 3}, {3, 1, 2}};
        const uint32_t* q = group.indices.Data();
        for (uint32_t i = 0; i + 4 <= group.indices.Count(); i += 4, q += 4) {
            for (const auto& half : kHalves) {
                char* p = line;
                *p++ = 'f';
                for (int c = 0; c < 3; ++c)
                    p = PutCorner(p, q[half[c]] + 1);
                *p++ = '\r';
                *p++ = '\n';
                std::fwrite(line, 1, size_t(p - line), file);
            }
        }
        std::fclose(file);
        peak = std::max(peak, memory.AboveStartMiB());
        state.PauseTiming();
        model.referenceBytes = SizeThenRemove(path);
        state.ResumeTiming();
    }
    if (!model.SizesAgree())
        state.SkipWithError("the two files differ in size");
    state.counters["write_peak_MiB"] = peak;
    state.counters["model_MiB"] = model.ModelMiB();
    state.SetItemsProcessed(int64_t(state.iterations()) * group.indices.Count() / 2);
}

BENCHMARK(ObjWriteFacesOurs)->Name("ObjWriteFaces/ours")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(ObjWriteFacesToCharsFwrite)
    ->Name("ObjWriteFaces/to_chars_fwrite")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

} // namespace
