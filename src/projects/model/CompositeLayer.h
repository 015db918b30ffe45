#pragma once
// The composite layer: shows another composite inside its own. It binds a composite instead of
// a footage, and its key frames (CompositeFrame) decide, besides the usual transform, which time
// of the bound composite is shown at each time of the owning one:
//
//   - the first key of a run starts the bound composite at its frame 0, a key with
//     isEnableBindFrameNo restarts it at bindFrameNo, a run-end key breaks the mapping until the
//     next key;
//   - time since the anchor is scaled by the two frame rates (exact 16.16 arithmetic);
//   - frameAddress says what happens past the bound composite's length: Normal shows nothing,
//     Wrap repeats, Clamp holds the last frame, Pause shows the anchor frame throughout.
//
// Drawing the layer draws the bound composite at the mapped time. A binding that would make a
// composite draw itself, directly or through other composite layers, is refused; a layer bound
// to a folder shows nothing.
#include <cstdint>

#include "projects/file/CompositeLayerProperty.h"
#include "projects/model/IComposite.h"
#include "projects/model/IFrame.h"
#include "projects/model/ILayer.h"
#include "projects/model/PropertyMixin.h"
#include "projects/model/TransformDetailMixin.h"

namespace Ostrel::Projects {

class CompositeFrame final : public TransformFrameBase<CompositeFrame, CompositeFrameProperty> {
public:
    static inline const char kTypeTag = 0;
    static constexpr const char* kElementName = "CompositeFrame";

    explicit CompositeFrame(int64_t position = 0) : TransformFrameBase(position) {}
    // Same position, flags and record; the bound time is not copied.
    CompositeFrame(const CompositeFrame& other) : TransformFrameBase(other) {}

    Qel::ConstString<char> GetTypeName() const override { return kElementName; }
    uint32_t GetKind() const override { return ILayer::kComposite; }
    // The settings pages edit the transform part only.
    const void* GetProperty() const override { return &record_.transformParam; }
    void* GetProperty() override { return &record_.transformParam; }
    void SetProperty(const void* record) override
    {
        if (record)
            record_.transformParam = *static_cast<const TransformParam*>(record);
    }

    // The position in the bound composite that the layer's frame queries computed; never saved.
    int64_t GetBoundTime() const { return boundTime_; }
    void SetBoundTime(int64_t time) { boundTime_ = time; }

private:
    int64_t boundTime_ = 0;
};

// The pure time mapping of a composite layer (see the top of this file), for a time t of the
// owning composite. m receives the mapped position (0 when the anchor is not valid); false when
// the bound composite is not shown at t.
struct CompositeTimeMapping {
    uint32_t frameAddress = kFrameAddressNormal;
    double parentRate = 30.0;
    double childRate = 30.0;
    int64_t childLength = 0; // frames
    bool anchorValid = false;
    int32_t anchorStart = 0;   // frame number of the anchoring key
    int64_t anchorOffset = 0;  // frame of the bound composite shown there

    bool Map(int64_t t, int64_t& m) const;
};

class CompositeLayer final
    : public Detail::TransformDetailMixin<CompositeLayerProperty,
                                          Detail::DerivedPropertyMixin<CompositeLayer, CompositeLayerProperty, ILayer>> {
public:
    class ChangeBindCompositeCommand;

    static inline const char kTypeTag = 0;
    static constexpr const char* kElementName = "CompositeLayer";

    explicit CompositeLayer(IComposite* owner = nullptr);
    // The copy made by Clone: the layer part (see ILayer) and the record; the binding only when
    // both layers belong to one project.
    CompositeLayer(const CompositeLayer& source, IComposite* owner, ViewLink* viewLink, ILayer* parent);
    ~CompositeLayer() override;

    static CompositeLayer* Cast(ILayer* layer)
    {
        return layer && layer->IsKindOf(&kTypeTag) ? static_cast<CompositeLayer*>(layer) : nullptr;
    }

    const void* GetTypeId() const override { return &kTypeTag; }
    bool IsKindOf(const void* tag) const override { return tag == &kTypeTag || ILayer::IsKindOf(tag); }
    Qel::ConstString<char> GetTypeName() const override { return kElementName; }
    // Empty: there is no footage to name.
    Qel::String<char16_t> GetBindName() const override { return Qel::String<char16_t>(); }
    const void* GetFrameTypeId() const override { return &CompositeFrame::kTypeTag; }
    LayerPtr Clone(IComposite* owner, ViewLink* viewLink, ILayer* parent) const override;

    // Draws the bound composite at the mapped time of the render frame; false when the frame
    // queries give nothing for t.
    bool Render(const int64_t& t) override;
    bool PrepareRender(const int64_t& t) override;
    // The key at t as the timeline and the renderer see it: the key's record (when one lies at
    // t), the mapped time and the interpolated transform; null without an owning or a bound
    // composite, a valid anchor, a mapped time inside the bound composite or an earlier key.
    FramePtr FrameAt(const int64_t& t) const override;
    // What t would show without a key at t; null only without an owning or a bound composite.
    FramePtr InterpolateFrameAt(const int64_t& t) const override;
    FramePtr CreateFrameAt(const int64_t& t) const override;

    bool SaveXml(ProjectXmlContext& context, Qel::XmlWriter& writer) const override;
    bool LoadXml(ProjectXmlContext& context, Qel::XmlReader& reader) override;
    // The parent layer, then the composite named by "bindCompositeIdentifier" (first match),
    // stored quietly unless it would make a composite draw itself.
    void ResolveIdentifiers() override;

    Qel::IntrusivePtr<IComposite> GetBindComposite() const override;
    // Rebinds as one undoable step (also to the same composite) and announces it with sender;
    // a composite that would come back to this layer's own composite is refused, recording and
    // announcing nothing.
    void SetBindComposite(const Qel::IntrusivePtr<IComposite>& composite, const void* sender) override;
    // Stores and announces (null sender) without recording: undo and redo.
    void ApplyBindComposite(const Qel::IntrusivePtr<IComposite>& composite);
    // Whether showing composite here would make this layer's composite draw itself.
    bool WouldRecurse(const IComposite* composite) const;

    Qel::String<char> GetBindCompositeIdentifier() const;
    // The frame the last preparation made (main thread).
    Qel::IntrusivePtr<CompositeFrame> GetRenderFrame() const { return renderFrame_; }

protected:
    // The layers' common announcement, not the mixin's empty hook.
    void OnPropertyChanged(const void* sender) override { ILayer::OnPropertyChanged(sender); }

private:
    // The record's frame address and both composites' rates and the bound length; false
    // without an owning or a bound composite.
    bool GatherMapping(CompositeTimeMapping& mapping) const;
    // The anchor that the keys give for t.
    void ScanAnchor(CompositeTimeMapping& mapping, int64_t t, bool skipKeyAtT) const;
    // The transform at t into frame's record; false when no key lies at or before t.
    bool Interpolate(CompositeFrame& frame, int64_t t, bool skipKeyAtT) const;

    Qel::String<char> bindCompositeIdentifier_;
    Qel::IntrusivePtr<IComposite> bound_;
    Qel::IntrusivePtr<CompositeFrame> renderFrame_;
};

} // namespace Ostrel::Projects
