#pragma once
// The transform switches of a layer whose settings record holds them as transformDetail: read
// from the record; SetTransformDetail stores quietly, ChangeTransformDetail is an undoable step
// and ApplyTransformDetail announces without recording.
#include "base/Lock.h"
#include "projects/model/ILayer.h"
#include "projects/model/Project.h" // the change path of the record

namespace Ostrel::Projects::Detail {

template <typename Record, typename Base>
class TransformDetailMixin : public Base {
public:
    TransformDetail GetTransformDetail() const override { return this->GetProperty().transformDetail; }
    void SetTransformDetail(const TransformDetail& detail) override
    {
        Qel::Threading::ScopedLock lock(this->GetMutex());
        Record record = this->GetProperty();
        record.transformDetail = detail;
        this->StoreProperty(record);
    }
    void ChangeTransformDetail(const TransformDetail& detail, const void* sender) override
    {
        Record record = this->GetProperty();
        record.transformDetail = detail;
        this->SetProperty(record, sender);
    }
    void ApplyTransformDetail(const TransformDetail& detail, const void* sender) override
    {
        Record record = this->GetProperty();
        record.transformDetail = detail;
        this->ApplyProperty(record, sender);
    }

protected:
    using Base::Base;
};

} // namespace Ostrel::Projects::Detail
