#pragma once
// The mask picture of a depth layer (possibly none: an empty file name). Like the draw image it
// holds an undoable file name stored relative to the project file, and keeps the content
// rectangle and vertex masks of the picture that the layer's rebuild fetched from the
// mask-image cache; the depth map then covers the mask's rectangle instead of the whole
// picture's. The picture is fetched through the layer, which knows the project.
#include <cstdint>

#include "base/Geometry.h"
#include "base/XmlReader.h"
#include "base/XmlWriter.h"
#include "projects/footage2d/ProjectImage.h"
#include "projects/footage2d/_2DFootage.h"

namespace Ostrel::Projects {

class _2DFootage::MaskImage final : public Detail::ProjectImage<MaskImage, Layer> {
public:
    explicit MaskImage(Layer* owner = nullptr);
    // A duplicated layer's mask: the file name only; the copy fetches its picture at its first
    // rebuild step.
    MaskImage(const MaskImage& source, Layer* owner);

    // Rebuild steps of the layer, background thread. No event is fired.
    void Update();
    void UpdateIncremental();

    // Marks the layer's footage for a full rebuild; nothing when a link is missing.
    void NotifyOwner();

    // <MaskImage fileName="..." />.
    bool WriteXml(Qel::XmlWriter& writer) const;
    void ReadXml(Qel::XmlReader& reader);

    // The image vertices a layer's depth covers: those of the mask's content rectangle when it
    // has a size, else those of the draw image's; empty without either. Either may be null.
    static Detail::VertexRegion LayerVertexRegion(const MaskImage* mask, const DrawImage* drawImage);

protected:
    void OnChanged(const void* sender) override { RefreshOwnerLabel(sender); }
    void FollowUpFileNameChange() override { NotifyOwner(); }

private:
    // A fetch given up part way keeps the reload pending.
    void KeepReloadWhenGivenUp();
    void RefreshOwnerLabel(const void* sender);
};

} // namespace Ostrel::Projects
