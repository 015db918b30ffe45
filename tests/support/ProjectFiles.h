#pragma once
// Builders for tests of the project file and the project's background operations: a project
// holding footages, folders, composites and layers of every kind with key frames, the document
// text of a saved archive, and a listener log of the begin, progress and end notices.
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/ZipArchive.h"
#include "projects/model/Composite.h"
#include "projects/model/CompositeLayer.h"
#include "projects/model/FootageKinds.h"
#include "projects/model/MediaLayers.h"
#include "projects/model/Project.h"
#include "projects/footage2d/_2DFootage.h"
#include "projects/model/_2DLayer.h"
#include "support/Utf16Text.h"

namespace TestSupport {

// Adds to project (which keeps its default composite): a footage folder holding a 2D footage,
// a 3D, a movie and a sound footage; a composite folder holding a composite whose layers are one
// of each kind, bound, parented and keyed; changed project settings. Everything is recorded in
// the history as a user's edits would be.
inline void FillWithEveryKind(Ostrel::Projects::Project& project)
{
    using namespace Ostrel::Projects;
    constexpr uint32_t kEnd = 0xFFFFFFFFu;
    Project* owner = &project;

    ProjectProperty settings = project.GetProperty();
    settings.projectionParam.fov = 30.0;
    settings.exportParam.modelParam.textureSize = 1024;
    project.SetProperty(settings, nullptr);

    const auto folder = Qel::MakeCounted<FootageSet>(owner);
    const auto flat = Qel::MakeCounted<_2DFootage>(owner, folder.Get());
    const auto solid = Qel::MakeCounted<_3DFootage>(owner);
    const auto movie = Qel::MakeCounted<MovieFootage>(owner);
    const auto sound = Qel::MakeCounted<SoundFootage>(owner);
    for (const FootagePtr& f : {FootagePtr(folder), FootagePtr(flat), FootagePtr(solid), FootagePtr(movie), FootagePtr(sound)})
        project.GetFootages().Insert(f, kEnd, nullptr);
    folder->SetName(View(Utf16("Pictures \xE2\x98\x85")));
    flat->SetName(u"flat");

    const CompositePtr first = project.GetComposites().At(0);
    const auto set = Qel::MakeCounted<CompositeSet>(owner);
    const auto scene = Qel::MakeCounted<Composite>(owner, set.Get());
    project.GetComposites().Insert(set, kEnd, nullptr);
    project.GetComposites().Insert(scene, kEnd, nullptr);
    scene->SetName(u"scene \"quoted\" & <angled>");
    CompositeProperty sceneRecord = scene->GetProperty();
    sceneRecord.fps = 24.0;
    scene->SetProperty(sceneRecord, nullptr);

    auto put = [&](auto layer, const char16_t* name) {
        scene->GetLayers().Insert(layer, kEnd, nullptr);
        layer->SetName(name);
        return layer;
    };
    const auto flatLayer = put(Qel::MakeCounted<_2DLayer>(scene.Get()), u"flat");
    const auto solidLayer = put(Qel::MakeCounted<_3DLayer>(scene.Get()), u"solid");
    const auto movieLayer = put(Qel::MakeCounted<MovieLayer>(scene.Get()), u"movie");
    const auto soundLayer = put(Qel::MakeCounted<SoundLayer>(scene.Get()), u"sound");
    const auto nested = put(Qel::MakeCounted<CompositeLayer>(scene.Get()), u"nested");
    scene->MoveLayer(soundLayer.Get(), movieLayer.Get(), nullptr, nullptr);
    flatLayer->SetBindFootage(flat, nullptr);
    solidLayer->SetBindFootage(solid, nullptr);
    movieLayer->SetBindFootage(movie, nullptr);
    soundLayer->SetBindFootage(sound, nullptr);
    nested->SetBindComposite(first, nullptr);

    auto key = [](ILayer& layer, auto frame, const auto& record) {
        frame->SetRecord(record);
        layer.PutFrame(frame, nullptr);
    };
    _2DFrameProperty flatKey;
    flatKey.transformParam.opacity = 0.5;
    key(*flatLayer, Qel::MakeCounted<_2DFrame>(FramePositionOf(3)), flatKey);
    _3DFrameProperty solidKey;
    solidKey.transformParam.position = {1, 2, 3};
    key(*solidLayer, Qel::MakeCounted<_3DFrame>(FramePositionOf(4)), solidKey);
    key(*movieLayer, Qel::MakeCounted<MovieFrame>(FramePositionOf(5)), MovieFrameProperty());
    key(*soundLayer, Qel::MakeCounted<SoundFrame>(FramePositionOf(6)), SoundFrameProperty{{1, 1, 1}, 0.25});
    CompositeFrameProperty nestedKey;
    nestedKey.isEnableBindFrameNo = true;
    nestedKey.bindFrameNo = 9;
    key(*nested, Qel::MakeCounted<CompositeFrame>(FramePositionOf(7)), nestedKey);
}

// The "Project.xml" entry of the archive at path; empty when it cannot be read.
inline std::string ReadDocumentEntry(const std::string& path)
{
    Zorbel::ZipArchiveReader archive;
    Qel::String<char> text;
    if (!archive.Open(View(Utf16(path))) || !archive.ReadEntry("Project.xml", text))
        return std::string();
    return std::string(text.View());
}

// A listener made of a function, for event lists that take object and member; it must outlive
// the lists it listens to, or their last firing.
template <typename... Args>
class Listener {
public:
    explicit Listener(std::function<void(Args...)> body) : body_(std::move(body)) {}
    void On(Args... args) { body_(args...); }
    template <typename List>
    bool ListenTo(List& list)
    {
        return list.Connect(this, &Listener::On);
    }

private:
    std::function<void(Args...)> body_;
};

// Every begin, progress and end notice of a project, in order, with the thread it ran on.
struct OperationLog {
    using Project = Ostrel::Projects::Project;
    struct Entry {
        std::string what;
        uint32_t value;
        std::thread::id thread;
    };
    std::vector<Entry> entries;

    void Connect(Project& project)
    {
        project.OnLoadBegin.Connect(this, &OperationLog::LoadBegin);
        project.OnLoadProgress.Connect(this, &OperationLog::LoadProgress);
        project.OnLoadEnd.Connect(this, &OperationLog::LoadEnd);
        project.OnSaveBegin.Connect(this, &OperationLog::SaveBegin);
        project.OnSaveProgress.Connect(this, &OperationLog::SaveProgress);
        project.OnSaveEnd.Connect(this, &OperationLog::SaveEnd);
        project.OnExportBegin.Connect(this, &OperationLog::ExportBegin);
        project.OnExportProgress.Connect(this, &OperationLog::ExportProgress);
        project.OnExportEnd.Connect(this, &OperationLog::ExportEnd);
    }
    size_t Count(const std::string& what) const
    {
        size_t n = 0;
        for (const Entry& e : entries)
            n += e.what == what;
        return n;
    }
    // The last end notice's result, as a number (kSucceeded 0, kFailed 1, kCancelled 2); -1 when none.
    int LastResult() const { return lastResult; }

    void LoadBegin(Project&, uint32_t v) { Add("load begin", v); }
    void LoadProgress(Project&, uint32_t v) { Add("load progress", v); }
    void LoadEnd(Project&, Project::OperationResult r) { End("load end", r); }
    void SaveBegin(Project&, uint32_t v) { Add("save begin", v); }
    void SaveProgress(Project&, uint32_t v) { Add("save progress", v); }
    void SaveEnd(Project&, Project::OperationResult r) { End("save end", r); }
    void ExportBegin(Project&, uint32_t v) { Add("export begin", v); }
    void ExportProgress(Project&, uint32_t v) { Add("export progress", v); }
    void ExportEnd(Project&, Project::OperationResult r) { End("export end", r); }

    int lastResult = -1;

private:
    void Add(const char* what, uint32_t value) { entries.push_back({what, value, std::this_thread::get_id()}); }
    void End(const char* what, Project::OperationResult result)
    {
        lastResult = int(result);
        Add(what, uint32_t(result));
    }
};

} // namespace TestSupport
