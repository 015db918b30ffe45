// Feeds arbitrary bytes to the composite part of the project file: the first element is read as
// a "Composites" element into a project (composites, folders, every layer kind, key frames),
// then the re-link pass runs and every layer is asked what it shows at a few times (drawing
// needs a GL context and is left to the tests). Nothing may read outside the input, loop without end or recurse without bound: parent
// and binding cycles, self-references and zero frame rates must all be cut off.
#include <cstddef>
#include <cstdint>

#include "base/ConstString.h"
#include "base/XmlReader.h"
#include "base/XmlWriter.h"
#include "projects/model/Composite.h"
#include "projects/model/Project.h"
#include "projects/model/ProjectXmlContext.h"

using namespace Ostrel::Projects;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0x7FFFFFFF)
        return 0;
    const auto text = Qel::ConstString<char>::Units(reinterpret_cast<const char*>(data), uint32_t(size));
    const Qel::IntrusivePtr<Project> project = Qel::MakeCounted<Project>();
    if (!project)
        return 0;
    Qel::XmlReader reader(text);
    ProjectXmlContext context;
    while (reader.Next()) {
        if (reader.IsStart()) {
            project->ReadCompositesXml(context, reader);
            break;
        }
    }
    project->ResolveCompositeIdentifiers();
    for (const CompositePtr& composite : project->GetComposites().Snapshot()) {
        composite->GetFrameCount();
        for (int32_t frame : {0, 1, 7, -3}) {
            for (const LayerPtr& layer : composite->GetLayers().Snapshot()) {
                layer->GetFrameAt(frame);
                layer->GetFrameAt2(frame);
            }
        }
    }
    ProjectXmlContext writing;
    Qel::XmlWriter writer;
    project->WriteCompositesXml(writing, writer);
    return 0;
}
