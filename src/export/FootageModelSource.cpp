#include "export/FootageModelSource.h"

#include "base/Limits.h"
#include "base/Log.h"
#include "base/WorkAbandon.h"
#include "imaging/Blit.h"
#include "projects/model/ProjectExporters.h"

namespace Ostrel::Projects {

namespace {

using Exporter = Project::ModelExporter;

// Reserve(0) gives no storage, which is no failure.
template <typename T>
bool ReserveExactly(Qel::Array<T>& array, uint32_t n)
{
    return n == 0 || array.Reserve(n) != nullptr;
}

// The texture: a copy of the source converted to the chosen format. A texture that cannot be
// made stays empty and the group is still added. A photograph's conversion is done in bands and
// given up at the program's end; the caller then drops the material.
void FillTexture(Exporter::Material& material, Qel::Imaging::IBitmap& source, const ModelParam& settings)
{
    Qel::Imaging::BitmapLock lock(source, Qel::Imaging::kLockRead);
    if (!lock)
        return;
    const Qel::Imaging::Size size{source.info.width, source.info.height};
    const uint32_t format = Exporter::ChooseTextureFormat(source.info.format, settings.modelTextureFileFormat,
                                                          settings.isEnableAlphaChannel);
    if (format == 0 || !material.texture.Create(format, size))
        return;
    Qel::Imaging::BlitAbandonable(material.texture.info, {0, 0}, size, source.info, {0, 0});
}

// The reduced mesh's texture, taken over when it already has the chosen format (the reducer is
// reset after the export gathers it): a reduced photograph's texture is hundreds of megabytes.
void TakeOrFillTexture(Exporter::Material& material, Qel::Imaging::Bitmap<Qel::Allocator>& reduced,
                       const ModelParam& settings)
{
    const uint32_t format = Exporter::ChooseTextureFormat(reduced.info.format, settings.modelTextureFileFormat,
                                                          settings.isEnableAlphaChannel);
    if (format != 0 && format == reduced.info.format && reduced.info.pixels && !reduced.info.palette &&
        material.texture.Swap(reduced))
        return;
    FillTexture(material, reduced, settings);
}

// One walk over a grid's validity, shared by the model's size and its filling so that both
// count the same model: every set sample in row order (vertex gets its column, row and sample;
// it is the next vertex), and after each row from the second, every cell above it whose four
// corners are set (quad gets its corners' vertex numbers in the order the file wants them:
// lower left, lower right, upper right, upper left, the lower row being the later one). False
// when the program's end cut the walk short.
template <typename OnVertex, typename OnQuad>
bool WalkGrid(const IFootageModelSource::Grid& grid, OnVertex&& vertex, OnQuad&& quad)
{
    const uint32_t w = grid.width;
    const uint32_t h = grid.height;
    const Qel::Vector3<double>* s = grid.samples;
    auto valid = [&](uint32_t i, uint32_t j) { return s[size_t(j) * w + i].IsSet(); };
    // The vertex numbers of the first set sample of the row before and of this row.
    uint64_t upperStart = 0;
    uint64_t lowerStart = 0;
    for (uint32_t j = 0; j < h; ++j) {
        if (Qel::ShouldAbandonWork())
            return false;
        uint64_t next = lowerStart;
        for (uint32_t i = 0; i < w; ++i) {
            const Qel::Vector3<double>& p = s[size_t(j) * w + i];
            if (p.IsSet()) {
                vertex(i, j, p);
                ++next;
            }
        }
        // Two running numbers: the set samples before the current column in the row above and
        // in this one.
        uint64_t upper = upperStart;
        uint64_t lower = lowerStart;
        for (uint32_t i = 0; j > 0 && i + 1 < w; ++i) {
            const bool a = valid(i, j - 1), b = valid(i + 1, j - 1), c = valid(i, j), d = valid(i + 1, j);
            if (a && b && c && d)
                quad(lower, lower + 1, upper + 1, upper);
            upper += a;
            lower += c;
        }
        upperStart = lowerStart;
        lowerStart = next;
    }
    return true;
}

// What a grid gives: one vertex per set sample, four indices per cell whose corners are all set.
struct ModelSize {
    uint64_t vertices = 0;
    uint64_t indices = 0;
};

ModelSize SizeOfGrid(const IFootageModelSource::Grid& grid)
{
    ModelSize size;
    WalkGrid(
        grid, [&](uint32_t, uint32_t, const Qel::Vector3<double>&) { ++size.vertices; },
        [&](uint64_t, uint64_t, uint64_t, uint64_t) { size.indices += 4; });
    return size;
}

// The model's blocks within the block cap that the merged model of an attach is held to too,
// and together within the machine's memory. A photograph's full grid can pass the cap: the
// export is then refused at once, before its copies and its file of gigabytes are made.
enum class PassedLimit { kNone, kBlockCap, kMachineMemory };

PassedLimit PassedBlockLimit(const ModelSize& size)
{
    if (size.vertices > 0xFFFFFFFFu || size.indices > 0xFFFFFFFFu ||
        !Qel::FitsBlockCap(size.vertices, sizeof(ModelVertex)) || !Qel::FitsBlockCap(size.indices, sizeof(uint32_t)))
        return PassedLimit::kBlockCap;
    if (!Qel::FitsMachineMemory(size.vertices * sizeof(ModelVertex) + size.indices * sizeof(uint32_t)))
        return PassedLimit::kMachineMemory;
    return PassedLimit::kNone;
}

// One log line for a refused model, as for any picture-sized block that cannot be had: the user
// hears why the export failed.
void LogRefusedModel(IFootageModelSource& footage, const Qel::Imaging::IBitmap& picture, const ModelSize& size,
                     PassedLimit limit)
{
    Qel::String<char> name;
    if (!Qel::Utf16ToUtf8(name, footage.GetModelName().AsConstString()))
        name = Qel::String<char>();
    Qel::String<char> passed;
    if (limit == PassedLimit::kBlockCap)
        passed.Format("the block cap of %llu bytes", static_cast<unsigned long long>(Qel::kMaxBlockBytes));
    else
        passed.Append("the machine's memory");
    Qel::String<char> line;
    line.Format("Footage \"%s\" (%u x %u pixels): its model of %llu bytes of vertices and %llu bytes of indices "
                "passes %s; the model is not exported",
                name.CStr(), unsigned(picture.info.width), unsigned(picture.info.height),
                static_cast<unsigned long long>(size.vertices * sizeof(ModelVertex)),
                static_cast<unsigned long long>(size.indices * sizeof(uint32_t)), passed.CStr());
    Qel::WriteLogLine(line.CStr());
}

// size is the grid's own (SizeOfGrid), checked against the block limits: every number fits
// 32 bits.
bool FillFromGrid(Exporter::MeshGroup& group, const IFootageModelSource::Grid& grid, const ModelSize& size,
                  Qel::Vector2<int32_t> corner)
{
    if (!ReserveExactly(group.vertices, uint32_t(size.vertices)) || !ReserveExactly(group.indices, uint32_t(size.indices)))
        return false;
    group.kind = Exporter::kQuads;
    return WalkGrid(
        grid,
        [&](uint32_t i, uint32_t j, const Qel::Vector3<double>& p) {
            ModelVertex v;
            v.u = double(int64_t(grid.x) + i - corner.x);
            v.v = double(int64_t(grid.y) + j - corner.y);
            v.x = p.x;
            v.y = p.y;
            v.z = p.z;
            group.vertices.PushBack(v);
        },
        [&](uint64_t a, uint64_t b, uint64_t c, uint64_t d) {
            for (const uint64_t k : {a, b, c, d})
                group.indices.PushBack(uint32_t(k));
        });
}

bool FillFromReducer(Exporter::MeshGroup& group, const IFootageModelSource::ReducedMesh& mesh)
{
    if ((!mesh.vertices && mesh.vertexCount) || (!mesh.indices && mesh.indexCount) ||
        !ReserveExactly(group.vertices, mesh.vertexCount) || !ReserveExactly(group.indices, mesh.indexCount))
        return false;
    group.kind = mesh.kind;
    for (uint32_t i = 0; i < mesh.vertexCount; ++i)
        group.vertices.PushBack(mesh.vertices[i]);
    for (uint32_t i = 0; i < mesh.indexCount; ++i)
        group.indices.PushBack(mesh.indices[i]);
    return true;
}

void ExportWith(IFootageModelSource& footage, Exporter& exporter, const ModelParam& settings, const double* distance,
                const double* opacity)
{
    const ImageCache::EntryPtr image = footage.GetDrawImage();
    if (!image || Qel::ShouldAbandonWork())
        return;
    IFootageModelSource::ReducedMesh mesh;
    if (settings.isEnableReducer) {
        footage.Reduce();
        mesh = footage.GetReducedMesh();
        // A reduction the program's end cut short left a part of the mesh.
        if (mesh.kind == Exporter::kNoFaces || !mesh.texture || Qel::ShouldAbandonWork())
            return;
    }
    IFootageModelSource::Grid grid;
    ModelSize size{mesh.vertexCount, mesh.indexCount};
    if (!settings.isEnableReducer) {
        if (!footage.GetMergedGrid(grid) || (!grid.samples && uint64_t(grid.width) * grid.height != 0))
            return;
        size = SizeOfGrid(grid);
        if (Qel::ShouldAbandonWork())
            return;
    }
    if (const PassedLimit limit = PassedBlockLimit(size); limit != PassedLimit::kNone) {
        LogRefusedModel(footage, image->bitmap, size, limit);
        exporter.RefuseModel(limit == PassedLimit::kBlockCap ? Platform::FailureCause::kPastFileLimits
                                                             : Platform::FailureCause::kPastMachineMemory);
        return;
    }
    const Exporter::MaterialPtr material = Qel::MakeCounted<Exporter::Material>();
    const Exporter::MeshGroupPtr group = Qel::MakeCounted<Exporter::MeshGroup>();
    if (!material || !group)
        return;
    const Qel::String<char16_t> name = footage.GetModelName();
    material->name = name;
    material->opacity = opacity ? *opacity : 1.0;
    Exporter::SetTextureFileName(*material, footage.GetDrawImageFileName(), settings.modelTextureFileFormat);
    if (settings.isEnableReducer)
        TakeOrFillTexture(*material, *mesh.texture, settings);
    else
        FillTexture(*material, image->bitmap, settings);
    if (Qel::ShouldAbandonWork())
        return;

    if (settings.isEnableReducer) {
        if (!FillFromReducer(*group, mesh))
            return;
    } else if (!FillFromGrid(*group, grid, size, footage.GetDrawImageCorner())) {
        return;
    }
    if (settings.modelOrigin == kModelOriginBanishingPoint && distance) {
        // The distance goes through single precision first, as the camera record holds it.
        const double shift = double(float(*distance));
        for (ModelVertex& v : group->vertices)
            v.z += shift;
    }
    group->name = name;
    group->material = material;
    // Both or neither: a material without its group would name a texture nobody uses.
    if (!exporter.AddMaterial(material))
        return;
    if (!exporter.AddGroup(group)) {
        exporter.materials.Erase(exporter.materials.Count() - 1);
        return;
    }
}

} // namespace

void ExportFootageModel(IFootageModelSource& footage, const double* distance, const double* opacity)
{
    const ProjectPtr project = footage.GetProject();
    if (!project)
        return;
    const ModelParam settings = project->GetProperty().exportParam.modelParam;
    Exporter* exporter = project->GetModelExporter();
    // Once one footage's model is refused, the others need not be gathered.
    if (exporter && !exporter->IsModelRefused() && (!settings.isEnableReducer || footage.HasReducer()))
        ExportWith(footage, *exporter, settings, distance, opacity);
    if (settings.isEnableReducer && footage.HasReducer())
        footage.ResetReducer();
}

} // namespace Ostrel::Projects
