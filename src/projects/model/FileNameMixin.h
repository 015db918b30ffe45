#pragma once
// An undoable file name (the images of a 2D footage). A name given relative is stored joined to
// the folder of the project file (to the current directory while the project has no file yet),
// with '/' separators; an empty name stays empty. While the object is not bound into a project
// a change is announced but neither stored nor recorded. The notice calls OnFileNameChanged,
// fires FileNameChanged with (object, sender), then calls OnChanged.
#include <utility>

#include "base/CallbackList.h"
#include "base/ConstString.h"
#include "base/Path.h"
#include "base/String.h"
#include "projects/model/ChangeNotice.h"
#include "projects/model/Command.h"

namespace Ostrel::Projects::Detail {

template <typename Base>
class FileNameMixin : public Base {
public:
    using Object = typename Base::Object;
    using FileNameChangedList = Qel::CallbackList<void(Object&, const void*)>;

    class ChangeFileNameCommand final : public ICommand {
    public:
        ChangeFileNameCommand(FileNameMixin* target, Qel::ConstString<char16_t> oldName,
                              Qel::ConstString<char16_t> newName)
            : target_(target), oldName_(oldName), newName_(newName)
        {
        }
        void Undo() override { target_->ApplyFileName(oldName_); }
        void Redo() override { target_->ApplyFileName(newName_); }

    private:
        Qel::IntrusivePtr<FileNameMixin> target_;
        Qel::String<char16_t> oldName_;
        Qel::String<char16_t> newName_;
    };

    Qel::String<char16_t> GetFileName() const
    {
        Qel::Threading::ScopedLock lock(this->GetMutex());
        return fileName_;
    }

    // The change path.
    void SetFileName(Qel::ConstString<char16_t> name, const void* sender)
    {
        const auto project = this->GetProject();
        if (project) {
            // CombinePath joins to the current directory when the project has no path yet.
            Qel::String<char16_t> resolved;
            if (name.Length() != 0)
                resolved = Zorbel::CombinePath(project->GetFilePath(), name);
            CommandHistory::DroppedSteps dropped;
            Qel::Threading::ScopedLock lock(this->GetMutex());
            RecordInHistory(project, Qel::MakeCounted<ChangeFileNameCommand>(this, fileName_, resolved), dropped);
            fileName_ = std::move(resolved);
        }
        DeliverOnMainThread(Notice(sender));
        FollowUpFileNameChange();
    }

    // Stores and announces without a command (undo and redo), with a null sender.
    void ApplyFileName(Qel::ConstString<char16_t> name)
    {
        {
            Qel::Threading::ScopedLock lock(this->GetMutex());
            fileName_ = name;
        }
        DeliverOnMainThread(Notice(nullptr));
        FollowUpFileNameChange();
    }

    // Stores without a command or a notice (copies and loading, before anyone listens).
    void StoreFileName(Qel::ConstString<char16_t> name)
    {
        Qel::Threading::ScopedLock lock(this->GetMutex());
        fileName_ = name;
    }

    // Fired on the main thread with (object, sender).
    FileNameChangedList FileNameChanged;

protected:
    using Base::Base;

    // Run on the main thread, before and after FileNameChanged fires.
    virtual void OnFileNameChanged(const void* sender) { (void)sender; }
    virtual void OnChanged(const void* sender) { (void)sender; }
    // Runs on the changing thread once the notice has been delivered (for example: tell the
    // owner to reload and reprocess).
    virtual void FollowUpFileNameChange() {}

private:
    using NoticeCallback = Qel::MemFnCallback1R<FileNameMixin, void, const void*>;

    NoticeCallback Notice(const void* sender)
    {
        return NoticeCallback(this, &FileNameMixin::DeliverFileNameChange, sender);
    }
    void DeliverFileNameChange(const void* sender)
    {
        OnFileNameChanged(sender);
        FileNameChanged.Fire(static_cast<Object&>(*this), sender);
        OnChanged(sender);
    }

    Qel::String<char16_t> fileName_;
};

} // namespace Ostrel::Projects::Detail
