#pragma once
// Stand-in for the layer interface until layers and key frames exist: what the composite's
// layer array and the project's active-footage query need of a layer. A layer belongs to a
// composite, may have a parent layer (the layer tree inside the composite's flat list) and may
// show a footage. The real layer classes replace this file.
#include "base/Counted.h"
#include "base/Lock.h"
#include "projects/model/Instance.h"

namespace Ostrel::Projects {

class IComposite;
class IFootage;

class ILayer : public Detail::InstanceBindBase<ILayer, IComposite> {
public:
    ILayer() = default;
    ~ILayer() override;

    // The parent layer, read and written under the data mutex; SetParent returns the old one.
    ILayer* GetParent() const;
    ILayer* SetParent(ILayer* parent);

    // The footage the layer shows, or null.
    Qel::IntrusivePtr<IFootage> GetBindFootage() const;
    void SetBindFootage(const Qel::IntrusivePtr<IFootage>& footage);

private:
    ILayer* parent_ = nullptr;
    Qel::IntrusivePtr<IFootage> footage_;
};

} // namespace Ostrel::Projects
