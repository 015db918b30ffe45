#pragma once
// Shared scaffolding of the tests that run a footage's rebuild passes for real: a project with one
// footage and its pictures in a temporary folder, waits for the passes, layer and reducer
// switches, and the geometry a pass leaves in a mesh block.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "projects/footage2d/DrawImage.h"
#include "projects/footage2d/Mesh.h"
#include "projects/footage2d/Reducer.h"
#include "projects/footage2d/_2DFootage.h"
#include "projects/model/Project.h"
#include "projects/model/Toolbox.h"
#include "support/ImageFileBuilders.h"
#include "support/ModelTesting.h"
#include "support/TempFolder.h"
#include "support/ThreadTesting.h"

namespace TestSupport {

inline Qel::String<char16_t> Wide(const std::string& text)
{
    return Qel::String<char16_t>(Qel::ConstString<char>(text.c_str()));
}

// An RGBA PNG: colour(x, y, rgb) fills each pixel's colour, opaque where opaque(x, y) holds.
template <class Colour, class Opaque>
std::vector<uint8_t> RgbaPng(uint32_t width, uint32_t height, Colour&& colour, Opaque&& opaque)
{
    std::vector<uint8_t> rows(size_t(width) * height * 4, 0);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* p = &rows[(size_t(y) * width + x) * 4];
            colour(x, y, p);
            p[3] = opaque(int32_t(x), int32_t(y)) ? 255 : 0;
        }
    }
    TestImageFiles::PngLayout layout;
    layout.width = width;
    layout.height = height;
    layout.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    return TestImageFiles::WritePng(layout, rows);
}

// The geometry of one mesh block as the last pass left it (not yet uploaded).
struct BlockGeometry {
    std::vector<float> vertices; // s, t, x, y, z per vertex
    std::vector<uint32_t> indices;
    uint32_t kind = 0;

    static BlockGeometry Of(const Ostrel::Projects::_2DFootage::Mesh::Block& block)
    {
        BlockGeometry g;
        for (const auto& t : block.vertices)
            g.vertices.insert(g.vertices.end(), {t.s, t.t, t.x, t.y, t.z});
        // A full tile keeps no quads of its own until it is handed over: they are the shared ones.
        const auto& indices = block.isFullTile ? Ostrel::Projects::_2DFootage::Mesh::FullTileIndices() : block.indices;
        g.indices.assign(indices.begin(), indices.end());
        g.kind = block.pendingPrimitiveKind;
        return g;
    }
    bool operator==(const BlockGeometry&) const = default;
};

// A project with a footage, its files in a temporary folder, on the calling thread as main
// thread. A fixture makes the footage and drops it; the passes run on the background thread.
class FootageRebuildState {
public:
    using FootageLayerPtr = Ostrel::Projects::_2DFootage::LayerPtr;

    // Writes bytes to a file of that name in the folder; its path.
    Qel::String<char16_t> Put(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        const std::string path = folder.File(name);
        EXPECT_TRUE(WriteBytes(path, std::string(bytes.begin(), bytes.end())));
        return Wide(path);
    }
    void SetPicture(const std::vector<uint8_t>& png)
    {
        footage->GetDrawImage()->SetFileName(Put("picture" + std::to_string(++pictures) + ".png", png), nullptr);
    }
    // Serves the main queue (a pass waits there for the image event) until no pass is pending.
    bool Settle()
    {
        return ServeMainQueueUntil([&] { return !footage || footage->GetPendingProcessCount() == 0; });
    }
    // A full pass of the footage as it stands: derived data dropped, then rebuilt from the lattices.
    bool RunFullPass()
    {
        footage->DisableProcess();
        footage->EnableProcess();
        return Settle();
    }
    FootageLayerPtr NewLayer()
    {
        const FootageLayerPtr layer = footage->AddLayer();
        EXPECT_TRUE(layer);
        return layer;
    }
    static void SetEnabled(const FootageLayerPtr& layer, bool on)
    {
        Ostrel::Projects::_2DFootageProperty::LayerProperty p = layer->GetProperty();
        p.isEnable = on;
        layer->SetProperty(p, nullptr);
    }
    void SwitchReducer(bool on)
    {
        const Qel::IntrusivePtr<Ostrel::Projects::RendererToolbox> renderer = project->GetToolbox()->GetRendererToolbox();
        Ostrel::Projects::RendererToolboxProperty p = renderer->GetProperty();
        p.isEnableReducer = on;
        renderer->SetProperty(p, nullptr, true);
        footage->GetReducer()->Invalidate(); // as the toolbox's change does for every footage
    }

    MainThreadServices services;
    TempFolder folder;
    Qel::IntrusivePtr<Ostrel::Projects::Project> project;
    Qel::IntrusivePtr<Ostrel::Projects::_2DFootage> footage;
    int pictures = 0;
};

} // namespace TestSupport
