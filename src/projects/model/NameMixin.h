#pragma once
// An undoable name. A rename is stored whether or not the object is bound into a project (an
// object being built gets its name before it is inserted); only a bound object's rename is also
// recorded as a command. The notice fires NameChanged with (object, sender), then calls the
// OnNameChanged hook.
#include "base/CallbackList.h"
#include "base/ConstString.h"
#include "base/String.h"
#include "projects/model/ChangeNotice.h"
#include "projects/model/Command.h"

namespace Ostrel::Projects::Detail {

template <typename Base>
class NameMixin : public Base {
public:
    using Object = typename Base::Object;
    using NameChangedList = Qel::CallbackList<void(Object&, const void*)>;

    class ChangeNameCommand final : public ICommand {
    public:
        ChangeNameCommand(NameMixin* target, Qel::ConstString<char16_t> oldName, Qel::ConstString<char16_t> newName)
            : target_(target), oldName_(oldName), newName_(newName)
        {
        }
        void Undo() override { target_->ApplyName(oldName_); }
        void Redo() override { target_->ApplyName(newName_); }

    private:
        Qel::IntrusivePtr<NameMixin> target_;
        Qel::String<char16_t> oldName_;
        Qel::String<char16_t> newName_;
    };

    Qel::String<char16_t> GetName() const
    {
        Qel::Threading::ScopedLock lock(this->GetMutex());
        return name_;
    }

    // The change path. The sender travels with the notice (null when the caller gives none).
    void SetName(Qel::ConstString<char16_t> name, const void* sender = nullptr)
    {
        const auto project = this->GetProject();
        {
            CommandHistory::DroppedSteps dropped;
            Qel::Threading::ScopedLock lock(this->GetMutex());
            if (project)
                RecordInHistory(project, Qel::MakeCounted<ChangeNameCommand>(this, name_, name), dropped);
            name_ = name;
        }
        DeliverOnMainThread(Notice(sender));
    }

    // Stores and announces without a command (undo and redo), with a null sender.
    void ApplyName(Qel::ConstString<char16_t> name)
    {
        {
            Qel::Threading::ScopedLock lock(this->GetMutex());
            name_ = name;
        }
        DeliverOnMainThread(Notice(nullptr));
    }

    // Fired on the main thread with (object, sender).
    NameChangedList NameChanged;

protected:
    using Base::Base;

    // Stores without a command or a notice (copies and loading, before anyone listens).
    void StoreName(Qel::ConstString<char16_t> name)
    {
        Qel::Threading::ScopedLock lock(this->GetMutex());
        name_ = name;
    }

    // Runs on the main thread after NameChanged has fired.
    virtual void OnNameChanged(const void* sender) { (void)sender; }

private:
    using NoticeCallback = Qel::MemFnCallback1R<NameMixin, void, const void*>;

    NoticeCallback Notice(const void* sender) { return NoticeCallback(this, &NameMixin::DeliverNameChange, sender); }
    void DeliverNameChange(const void* sender)
    {
        NameChanged.Fire(static_cast<Object&>(*this), sender);
        OnNameChanged(sender);
    }

    Qel::String<char16_t> name_;
};

} // namespace Ostrel::Projects::Detail
