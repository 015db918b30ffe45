#pragma once
// Stand-ins for the project's two exporters until the export code exists: they keep the owner
// link and the lists that the project's life cycle touches and record what they are asked to
// do. The movie exporter renders its frames the way the real one does: from the background
// thread it posts one procedure per frame to the main queue and waits for it, and that
// procedure draws the frame through Project::RenderExportView. The export code replaces this
// file.
#include <atomic>
#include <cstdint>

#include "base/Array.h"
#include "base/Counted.h"
#include "base/String.h"
#include "projects/model/Project.h"
// The model exporter is the real one; it keeps its list operations in its header.
#include "export/ModelExporter.h"

namespace Ostrel::Projects {

class Project::SimpleMovieExporter
    : public Qel::CountedBase<SimpleMovieExporter, Qel::Allocator, Qel::Threading::UnsafePolicy> {
public:
    explicit SimpleMovieExporter(Project* owner) : owner_(owner) {}

    // Renders frameCount frames of the project's export composite, each on the main thread
    // while this (background) thread waits, then forgets its settings.
    void Export(Qel::ConstString<char16_t> path);

    // How many frames an export renders.
    uint32_t frameCount = 3;
    // What the stand-in records.
    std::atomic<int> exports{0};
    std::atomic<int> framesRendered{0};
    Qel::String<char16_t> lastPath;

private:
    void RenderFrame();

    Project* owner_;
};

} // namespace Ostrel::Projects
