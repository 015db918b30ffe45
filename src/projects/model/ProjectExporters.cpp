#include "projects/model/ProjectExporters.h"

#include "base/Callback.h"
#include "projects/model/ChangeNotice.h"

namespace Ostrel::Projects {

void Project::SimpleMovieExporter::Export(Qel::ConstString<char16_t> path)
{
    lastPath = path;
    for (uint32_t frame = 0; frame < frameCount; ++frame)
        Detail::DeliverOnMainThread(Qel::MemFnCallback0<SimpleMovieExporter, void>(this, &SimpleMovieExporter::RenderFrame));
    ++exports;
}

void Project::SimpleMovieExporter::RenderFrame()
{
    owner_->RenderExportView();
    ++framesRendered;
}

} // namespace Ostrel::Projects
