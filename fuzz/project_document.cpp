// Feeds arbitrary bytes to project opening: an input whose first byte is even is a project
// archive (read from memory, checked and loaded into a project as Open does), otherwise the rest
// is the document text itself, read into a new project (with its toolbox, which reads the
// "Toolbox" element). The loaded project is written back.
// Nothing may read outside the input, loop without end or recurse without bound, and a refused
// input must leave the project as it was.
#include <cstddef>
#include <cstdint>

#include "base/ConstString.h"
#include "base/XmlWriter.h"
#include "base/ZipArchive.h"
#include "projects/model/Project.h"

using namespace Ostrel::Projects;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 0x7FFFFFFF)
        return 0;
    const bool archive = (data[0] & 1) == 0;
    ++data;
    --size;
    if (archive) {
        const Qel::IntrusivePtr<Project> project = Qel::MakeCounted<Project>();
        if (!project)
            return 0;
        const CompositePtr before = project->GetComposites().At(0);
        Zorbel::ZipArchiveReader reader;
        if (!reader.OpenMemory(data, size))
            return 0;
        if (!project->LoadArchive(reader, u"/nonexistent/fuzz.ostprj")) {
            // A refused file changes nothing.
            if (project->GetComposites().GetCount() != 1 || project->GetComposites().At(0) != before ||
                project->GetFootages().GetCount() != 0)
                __builtin_trap();
            return 0;
        }
        Qel::XmlWriter writer;
        project->WriteXml(writer);
        return 0;
    }
    const auto text = Qel::ConstString<char>::Units(reinterpret_cast<const char*>(data), uint32_t(size));
    const Qel::IntrusivePtr<Project> project = Qel::MakeCounted<Project>();
    if (!project)
        return 0;
    project->ReadDocument(text);
    Qel::XmlWriter writer;
    project->WriteXml(writer);
    return 0;
}
