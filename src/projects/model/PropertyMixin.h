#pragma once
// An undoable settings record, replaced whole: callers copy it with GetProperty, change the copy
// and hand it back with SetProperty. Every accepted change is one step, also when the record
// equals the current one. While the object is not bound into a project a change is announced
// but neither stored nor recorded. The notice fires PropertyChanged with (object, sender), then
// calls the OnPropertyChanged hook.
//
//   PropertyMixin<Record, Base>                  for the model's own objects (the listeners get
//                                                Base's object class)
//   DerivedPropertyMixin<Derived, Record, Base>  for classes built on a model interface (IFootage,
//                                                ILayer, IComposite): the listeners get Derived
#include <type_traits>

#include "base/CallbackList.h"
#include "base/ConstString.h"
#include "base/XmlReader.h"
#include "projects/model/ChangeNotice.h"
#include "projects/model/Command.h"
#include "projects/model/Instance.h"

namespace Ostrel::Projects::Detail {

template <typename Self, typename Record, typename Base>
class PropertyMixinBase : public Base {
public:
    using Object = Self;
    using PropertyRecord = Record;
    using PropertyChangedList = Qel::CallbackList<void(Self&, const void*)>;

    class ChangePropertyCommand final : public ICommand {
    public:
        ChangePropertyCommand(PropertyMixinBase* target, const Record& oldRecord, const Record& newRecord)
            : target_(target), oldRecord_(oldRecord), newRecord_(newRecord)
        {
        }
        void Undo() override { target_->ApplyProperty(oldRecord_); }
        void Redo() override { target_->ApplyProperty(newRecord_); }

    private:
        // The project's own record: its history holds this command, so a counted link back
        // would keep the project alive for ever.
        std::conditional_t<std::is_base_of_v<ProjectRoot, Base>, PropertyMixinBase*, Qel::IntrusivePtr<PropertyMixinBase>>
            target_;
        Record oldRecord_;
        Record newRecord_;
    };

    // A copy of the whole record, taken under the data mutex.
    Record GetProperty() const
    {
        Qel::Threading::ScopedLock lock(this->GetMutex());
        return record_;
    }

    // The change path, followed by the object's follow-up step.
    void SetProperty(const Record& record, const void* sender) { ChangeProperty(record, sender, true); }

    // Stores and announces without a command (undo and redo), with a null sender; the follow-up
    // step always runs.
    void ApplyProperty(const Record& record) { ApplyProperty(record, nullptr); }
    // The same with a sender, for changes that are announced but not recorded.
    void ApplyProperty(const Record& record, const void* sender)
    {
        {
            Qel::Threading::ScopedLock lock(this->GetMutex());
            record_ = record;
        }
        DeliverOnMainThread(Notice(sender));
        FollowUpPropertyChange();
    }

    // Fired on the main thread with (object, sender).
    PropertyChangedList PropertyChanged;

protected:
    using Base::Base;

    // The change path; followUp false leaves out the object's follow-up step.
    void ChangeProperty(const Record& record, const void* sender, bool followUp)
    {
        const auto project = this->GetProject();
        if (project) {
            CommandHistory::DroppedSteps dropped;
            Qel::Threading::ScopedLock lock(this->GetMutex());
            RecordInHistory(project, Qel::MakeCounted<ChangePropertyCommand>(this, record_, record), dropped);
            record_ = record;
        }
        DeliverOnMainThread(Notice(sender));
        if (followUp)
            FollowUpPropertyChange();
    }

    // Stores without a command or a notice (copies and loading, before anyone listens).
    void StoreProperty(const Record& record)
    {
        Qel::Threading::ScopedLock lock(this->GetMutex());
        record_ = record;
    }
    // The stored record itself, for readers that hold the data mutex already.
    const Record& PropertyRef() const { return record_; }

    // Runs on the main thread after PropertyChanged has fired.
    virtual void OnPropertyChanged(const void* sender) { (void)sender; }
    // Runs on the changing thread once the notice has been delivered (for example: invalidate
    // the owning layer, mark the footage dirty).
    virtual void FollowUpPropertyChange() {}

private:
    using NoticeCallback = Qel::MemFnCallback1R<PropertyMixinBase, void, const void*>;

    NoticeCallback Notice(const void* sender)
    {
        return NoticeCallback(this, &PropertyMixinBase::DeliverPropertyChange, sender);
    }
    void DeliverPropertyChange(const void* sender)
    {
        PropertyChanged.Fire(static_cast<Self&>(*this), sender);
        OnPropertyChanged(sender);
    }

    Record record_{};
};

template <typename Record, typename Base>
class PropertyMixin : public PropertyMixinBase<typename Base::Object, Record, Base> {
protected:
    using PropertyMixinBase<typename Base::Object, Record, Base>::PropertyMixinBase;
};

template <typename Derived, typename Record, typename Base>
class DerivedPropertyMixin : public PropertyMixinBase<Derived, Record, Base> {
protected:
    using PropertyMixinBase<Derived, Record, Base>::PropertyMixinBase;

    // Reads the children of the object's element in the project file once its attributes are
    // read, through the element's end node: the record's element stored as the record (from the
    // record's defaults, so what the file leaves out takes them), the list element of the given
    // name through readList, anything else skipped. False when the file ends early or a read
    // fails.
    template <typename ReadList>
    bool ReadRecordChildren(Qel::XmlReader& reader, Qel::ConstString<char> listName, ReadList&& readList)
    {
        while (reader.Next()) {
            if (reader.IsEnd())
                return true;
            if (!reader.IsStart())
                continue;
            if (reader.Name().Equals(Record::ElementName())) {
                Record record;
                record.ReadXml(reader);
                this->StoreProperty(record);
            } else if (reader.Name().Equals(listName)) {
                if (!readList(reader))
                    return false;
            } else if (!reader.SkipElement()) {
                return false;
            }
        }
        return false;
    }
};

} // namespace Ostrel::Projects::Detail
