#pragma once
// How a 2D footage's geometry reaches the model export. The footage hands the export entry its
// export link (through which the entry finds the footage and its project), the project's model
// exporter and the exporting layer's two values. The entry itself belongs to the export code,
// which links after the project model, so it is installed here at start-up rather than called
// by name; until one is installed a footage exports nothing.
#include "base/Counted.h"
#include "projects/model/Instance.h"
#include "projects/model/Project.h"

namespace Ostrel::Projects {

class _2DFootage;

namespace Detail {

// A small counted holder whose owner is the footage. The export keeps the link, never the
// footage itself; the footage clears the link's owner when it dies, so a late export finds null.
class OwnerLink final : public InstanceBindBase<OwnerLink, _2DFootage> {
public:
    explicit OwnerLink(_2DFootage* owner) : InstanceBindBase(owner) {}
};

// distance: the exported composite's projection distance; opacity: the exporting layer's
// opacity at the exported frame. Either may be null. Runs on the background thread.
using FootageModelExportEntry = void (*)(const Qel::IntrusivePtr<OwnerLink>& link, Project::ModelExporter* exporter,
                                         const double* distance, const double* opacity);

// Installs the entry (null removes it) and returns the previous one.
FootageModelExportEntry SetFootageModelExportEntry(FootageModelExportEntry entry);
FootageModelExportEntry GetFootageModelExportEntry();

} // namespace Detail
} // namespace Ostrel::Projects
