#pragma once
// The footage the footage benchmarks measure: a project with one 2D footage over the benchmark
// picture and its one Map layer at a chosen lattice resolution, after its first full pass. The
// passes run on the background thread as the program runs them; this thread is the main thread
// and serves the image event a pass waits for, and takes the blocks a pass finishes as the
// program's frames take them (the upload itself needs a GL context, so their data is dropped).
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "BenchFootagePicture.h"
#include "base/BaseServices.h"
#include "projects/depth/DepthMap.h"
#include "projects/footage2d/DrawImage.h"
#include "projects/footage2d/Mesh.h"
#include "projects/footage2d/_2DFootage.h"
#include "projects/model/Project.h"

namespace Bench {

struct FootageScene {
    Qel::IntrusivePtr<Ostrel::Projects::Project> project;
    Qel::IntrusivePtr<Ostrel::Projects::_2DFootage> footage;
    Ostrel::Projects::_2DFootage::LayerPtr layer;
    // How long one pass may take before Settle gives up.
    std::chrono::minutes settleLimit;

    explicit FootageScene(std::chrono::minutes passLimit) : settleLimit(passLimit) {}

    // Writes the picture (side x side) in the named temporary folder, loads it as a footage, lays
    // the lattice at the default resolution, changes it to `resolution` and runs a footage-wide
    // pass that re-samples there; false when any step failed or a pass never ended.
    bool Build(const char* folderName, uint32_t side, int32_t resolution)
    {
        if (!Qel::StartBaseServices())
            return false;
        Qel::StartBackgroundThread(); // false when another benchmark started it already
        const std::string picture = WriteFootagePicture(folderName, side);
        if (picture.empty())
            return false;
        project = Qel::MakeCounted<Ostrel::Projects::Project>();
        footage = project->AddFootageToActiveComposite(nullptr, nullptr, nullptr);
        if (!footage || footage->GetLayers().GetCount() != 1)
            return false;
        layer = footage->GetLayers().At(0);
        footage->GetDrawImage()->SetFileName(Qel::String<char16_t>(Qel::ConstString<char>(picture.c_str())), nullptr);
        footage->EnableProcess(); // lays the lattice at the default resolution
        if (!Settle() || layer->GetDepthMap()->ChangeResolution(resolution, nullptr) != resolution || !Settle())
            return false;
        footage->Invalidate(); // a footage-wide pass: re-samples at the new resolution
        return Settle();
    }

    // Serves the main queue and takes finished blocks until no pass is pending; false after
    // settleLimit.
    bool Settle()
    {
        const auto deadline = std::chrono::steady_clock::now() + settleLimit;
        Qel::ProcedureQueue* queue = Qel::GetMainQueue();
        const Qel::IntrusivePtr<Ostrel::Projects::_2DFootage::Mesh> mesh = footage->GetMesh();
        while (footage->GetPendingProcessCount() != 0) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            queue->Drain();
            TakeFinishedBlocks(mesh.Get());
            std::this_thread::yield();
        }
        queue->Drain();
        TakeFinishedBlocks(mesh.Get());
        return true;
    }

    // The main thread's part of a frame: every block that a pass finished is taken off the mesh
    // as a frame takes it, and its CPU copies are dropped as its upload drops them.
    static void TakeFinishedBlocks(Ostrel::Projects::_2DFootage::Mesh* mesh)
    {
        if (!mesh)
            return;
        Ostrel::Projects::_2DFootage::Mesh::FinishedBlock finished;
        while (mesh->TakeFinished(finished)) {
            if (finished.bitmap.info.format != 0) {
                Qel::Threading::ScopedLock lock(mesh->GetMutex());
                finished.block->isTextureReady = true;
            }
            finished.block->primitiveKind = finished.primitiveKind;
        }
    }
};

} // namespace Bench
