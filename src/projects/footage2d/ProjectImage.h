#pragma once
// What the draw image and the mask image share: an undoable file name stored in the project
// file relative to the project's folder, the copies a rebuild keeps of the fetched picture, and
// the two flag words that tell the rebuild steps whether to fetch the picture again.
//
// Locks: both flag words are guarded by the data mutex; the copies belong to the rebuild.
#include <cstdint>

#include "base/ConstString.h"
#include "base/Lock.h"
#include "base/Path.h"
#include "base/String.h"
#include "base/XmlReader.h"
#include "base/XmlWriter.h"
#include "projects/footage2d/ImageCopies.h"
#include "projects/footage2d/ImageFileName.h"
#include "projects/model/FileNameMixin.h"
#include "projects/model/Instance.h"

namespace Ostrel::Projects::Detail {

template <typename Self, typename Owner>
class ProjectImage : public FileNameMixin<InstanceBindBase<Self, Owner>>, public ImageCopies {
public:
    // Bit 0 of reloadFlags: fetch the picture again at the next rebuild step. Bit 0 of
    // changeFlags: the current rebuild fetched it again.
    static constexpr uint32_t kReload = 1;
    static constexpr uint32_t kChanged = 1;

    // Drops the copies (the owner released its derived data).
    void ReleaseDerived() { Clear(); }

    uint32_t GetReloadFlags() const
    {
        Qel::Threading::ScopedLock lock(this->GetMutex());
        return reloadFlags_;
    }
    uint32_t GetChangeFlags() const
    {
        Qel::Threading::ScopedLock lock(this->GetMutex());
        return changeFlags_;
    }
    bool NeedsReload() const { return (GetReloadFlags() & kReload) != 0; }

    // A name read from the project file: stored (resolved against the project file) without a
    // command or a notice; nothing without a project.
    void SetFileNameFromProject(Qel::ConstString<char16_t> name)
    {
        const auto project = this->GetProject();
        if (!project)
            return;
        Qel::String<char16_t> resolved;
        if (name.Length() != 0)
            resolved = Zorbel::CombinePath(project->GetFilePath(), name);
        this->StoreFileName(resolved);
    }

protected:
    ProjectImage() = default;

    // A new name marks the picture for fetching again (main thread).
    void OnFileNameChanged(const void*) override
    {
        Qel::Threading::ScopedLock lock(this->GetMutex());
        reloadFlags_ |= kReload;
    }

    // A duplicate's name, from its constructor: a named copy fetches its picture at its first
    // rebuild step.
    void StoreCopiedFileName(Qel::ConstString<char16_t> name)
    {
        this->StoreFileName(name);
        if (name.Length() != 0)
            reloadFlags_ |= kReload;
    }

    // The flag changes of the rebuild steps, with the data mutex held. A full step always
    // counts as a fetch; an incremental one only when a reload was pending, and says so.
    bool ReloadPendingLocked() const { return (reloadFlags_ & kReload) != 0; }
    void BeginFullStepLocked()
    {
        changeFlags_ |= kChanged;
        reloadFlags_ &= ~kReload;
    }
    // A fetch given up part way: the next rebuild step fetches again.
    void KeepReloadPendingLocked() { reloadFlags_ |= kReload; }
    bool BeginIncrementalStepLocked()
    {
        if (reloadFlags_ & kReload) {
            reloadFlags_ &= ~kReload;
            changeFlags_ |= kChanged;
        } else {
            changeFlags_ &= ~kChanged;
        }
        return (changeFlags_ & kChanged) != 0;
    }

    // <element fileName="..." />, the name relative to the project file's folder.
    bool WriteFileName(Qel::XmlWriter& writer, Qel::ConstString<char> element) const
    {
        return WriteFileNameElement(writer, element, ProjectFilePath(), this->GetFileName());
    }
    // The reader on the element's start; leaves it on the element's end.
    void ReadFileName(Qel::XmlReader& reader)
    {
        Qel::String<char16_t> name;
        if (ReadFileNameElement(reader, ProjectFilePath(), name))
            SetFileNameFromProject(name);
    }

private:
    Qel::String<char16_t> ProjectFilePath() const
    {
        const auto project = this->GetProject();
        return project ? project->GetFilePath() : Qel::String<char16_t>();
    }

    uint32_t reloadFlags_ = 0;
    uint32_t changeFlags_ = 0;
};

} // namespace Ostrel::Projects::Detail
