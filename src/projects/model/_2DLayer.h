#pragma once
// The 2D layer: shows a 2D footage in a composite, drawn and exported through the footage only
// while a run of keys covers the time and, for drawing, while it is visible, with the opacity of
// its transform at that time. Its key frames are _2DFrame objects carrying one transform; its own
// record is _2DLayerProperty, changed through the undoable change path.
//
//   DerivedTransformMixin   the transform layers' frame queries (FrameAt, InterpolateFrameAt,
//                           CreateFrameAt) over the transform interpolation
//   _2DFrame                the 2D key frame
//   _2DLayer                the layer
#include <cstdint>

#include "projects/file/_2DLayerProperty.h"
#include "projects/model/IFrame.h"
#include "projects/model/ILayer.h"
#include "projects/model/PropertyMixin.h"
#include "projects/model/TransformDetailMixin.h"
#include "projects/model/TransformInterpolator.h"

namespace Ostrel::Projects {

class _2DFrame final : public TransformFrameBase<_2DFrame, _2DFrameProperty> {
public:
    static inline const char kTypeTag = 0;
    static constexpr const char* kElementName = "2DFrame";

    explicit _2DFrame(int64_t position = 0) : TransformFrameBase(position) {}
    _2DFrame(const _2DFrame& other) = default;

    Qel::ConstString<char> GetTypeName() const override { return kElementName; }
    uint32_t GetKind() const override { return ILayer::k2D; }
};

namespace Detail {

// Frame is the layer's key-frame class; its record holds the transform as transformParam.
template <typename Derived, typename Frame, typename Base>
class DerivedTransformMixin : public Base {
public:
    // The key at exactly t (its record), else the interpolation of the keys around t; null when
    // no key of the current run lies at or before t.
    FramePtr FrameAt(const int64_t& t) const override
    {
        const Qel::IntrusivePtr<Frame> result = Qel::MakeCounted<Frame>(t);
        if (!result)
            return FramePtr();
        if (const FramePtr key = this->FindFrameAtTime(t); key && key->GetTypeId() == &Frame::kTypeTag) {
            result->SetRecord(static_cast<const Frame&>(*key).GetRecord());
            return result;
        }
        return Interpolate(result, t, false) ? FramePtr(result) : FramePtr();
    }
    // The interpolation of the keys around t, leaving out a key at exactly t; never null unless
    // memory ran out (the default record when no key lies before t).
    FramePtr InterpolateFrameAt(const int64_t& t) const override
    {
        const Qel::IntrusivePtr<Frame> result = Qel::MakeCounted<Frame>(t);
        if (result)
            Interpolate(result, t, true);
        return result;
    }
    FramePtr CreateFrameAt(const int64_t& t) const override { return Qel::MakeCounted<Frame>(t); }

protected:
    using Base::Base;

private:
    bool Interpolate(const Qel::IntrusivePtr<Frame>& result, int64_t t, bool skipKeyAtT) const
    {
        TransformInterpolator interpolator;
        interpolator.Begin(t);
        {
            Qel::Threading::ScopedLock lock(this->GetMutex());
            for (const FramePtr& key : this->FramesLocked()) {
                if (skipKeyAtT && key->GetPosition() == t)
                    continue;
                const TransformParam* transform = key->GetTransformParam();
                if (!transform)
                    continue;
                if (interpolator.Feed(key->GetFrameNo(), (key->GetFlags() & IFrame::kRunEnd) != 0, *transform))
                    break;
            }
        }
        typename Frame::Record record = result->GetRecord();
        const bool found = interpolator.Evaluate(record.transformParam);
        result->SetRecord(record);
        return found;
    }
};

} // namespace Detail

class _2DLayer final
    : public Detail::DerivedTransformMixin<
          _2DLayer, _2DFrame,
          Detail::TransformDetailMixin<_2DLayerProperty, Detail::DerivedPropertyMixin<_2DLayer, _2DLayerProperty, ILayer>>> {
public:
    static inline const char kTypeTag = 0;
    static constexpr const char* kElementName = "2DLayer";

    explicit _2DLayer(IComposite* owner = nullptr, ILayer* parent = nullptr);
    // The copy made by Clone: the layer part (see ILayer) and the record.
    _2DLayer(const _2DLayer& source, IComposite* owner, ViewLink* viewLink, ILayer* parent);
    ~_2DLayer() override;

    // The layer itself when layer is a 2D layer, else null.
    static _2DLayer* Cast(ILayer* layer)
    {
        return layer && layer->IsKindOf(&kTypeTag) ? static_cast<_2DLayer*>(layer) : nullptr;
    }

    const void* GetTypeId() const override { return &kTypeTag; }
    bool IsKindOf(const void* tag) const override { return tag == &kTypeTag || ILayer::IsKindOf(tag); }
    Qel::ConstString<char> GetTypeName() const override { return kElementName; }
    const void* GetFrameTypeId() const override { return &_2DFrame::kTypeTag; }
    LayerPtr Clone(IComposite* owner, ViewLink* viewLink, ILayer* parent) const override;

    // Visibility and the transform switches (see TransformDetailMixin) live in the record:
    // SetVisible is an undoable step.
    void SetVisible(bool visible, const void* sender) override;
    bool IsVisible() const override;

    // Draws the footage with the opacity of the time; false (nothing drawn) outside every run of
    // keys, while hidden or outside a project. An unbound layer succeeds and draws nothing.
    bool Render(const int64_t& t) override;
    bool RenderOverlay(const int64_t& t) override;
    // Hands the footage to the running model export with the opacity of the time; a hidden layer
    // prepares its export state but hands nothing.
    bool Export(const ModelExportParams& params, const int64_t& t) override;
    bool PrepareRender(const int64_t& t) override;
    bool PrepareExport(const int64_t& t) override;

    bool SaveXml(ProjectXmlContext& context, Qel::XmlWriter& writer) const override;
    bool LoadXml(ProjectXmlContext& context, Qel::XmlReader& reader) override;

    // The frames the last successful preparations made (main thread and export thread).
    FramePtr GetRenderFrame() const { return renderFrame_; }
    FramePtr GetExportFrame() const { return exportFrame_; }

protected:
    void OnPropertyChanged(const void* sender) override { ILayer::OnPropertyChanged(sender); }

private:
    // Whether this layer is the current layer of the project's current composite.
    bool IsCurrentLayer() const;

    FramePtr renderFrame_;
    FramePtr exportFrame_;
};

} // namespace Ostrel::Projects
