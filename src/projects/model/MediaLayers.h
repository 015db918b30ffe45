#pragma once
// The 3D, movie and sound layers and their key frames. They bind the media footages of their
// kind and are carried through the project without media behaviour: they keep a name, a parent
// layer, a bound footage, a small settings record and their key frames; they are loaded, saved,
// copied, renamed, moved, rebound and erased like every layer, but draw nothing, export nothing
// and make no key frames of their own (their frame queries answer null).
//
//   _3DFrame, MovieFrame       key frames with one transform
//   SoundFrame                 key frame with a position and a volume, reachable only through
//                              loading, saving and copying
//   Detail::MediaLayer<S, R>   what the three layers share: identity, copy and file form
//   _3DLayer, MovieLayer       with undoable settings (their transform switches)
//   SoundLayer                 with a record that only loading and copying change
#include <cstdint>

#include "projects/file/MediaLayerProperty.h"
#include "projects/model/IFrame.h"
#include "projects/model/ILayer.h"
#include "projects/model/Project.h" // the change path of the shared templates below
#include "projects/model/PropertyMixin.h"
#include "projects/model/TransformDetailMixin.h"

namespace Ostrel::Projects {

class _3DFrame final : public TransformFrameBase<_3DFrame, _3DFrameProperty> {
public:
    static inline const char kTypeTag = 0;
    static constexpr const char* kElementName = "3DFrame";

    explicit _3DFrame(int64_t position = 0) : TransformFrameBase(position) {}
    _3DFrame(const _3DFrame& other) = default;

    Qel::ConstString<char> GetTypeName() const override { return kElementName; }
    uint32_t GetKind() const override { return ILayer::k3D; }
};

class MovieFrame final : public TransformFrameBase<MovieFrame, MovieFrameProperty> {
public:
    static inline const char kTypeTag = 0;
    static constexpr const char* kElementName = "MovieFrame";

    explicit MovieFrame(int64_t position = 0) : TransformFrameBase(position) {}
    MovieFrame(const MovieFrame& other) = default;

    Qel::ConstString<char> GetTypeName() const override { return kElementName; }
    uint32_t GetKind() const override { return ILayer::kMovie; }
};

class SoundFrame final : public FrameBase<SoundFrame, SoundFrameProperty> {
public:
    static inline const char kTypeTag = 0;
    static constexpr const char* kElementName = "SoundFrame";

    explicit SoundFrame(int64_t position = 0) : FrameBase(position) {}
    SoundFrame(const SoundFrame& other) = default;

    Qel::ConstString<char> GetTypeName() const override { return kElementName; }
    uint32_t GetKind() const override { return ILayer::kSound; }
    // No settings page edits a sound key: its record is not offered.
    const void* GetProperty() const override { return nullptr; }
    void* GetProperty() override { return nullptr; }
    void SetProperty(const void*) override {}
};

namespace Detail {

// Self gives kTypeTag, kElementName, kKind, its Frame class and WriteRecordXml(record, writer).
template <typename Self, typename Record>
class MediaLayer : public DerivedPropertyMixin<Self, Record, ILayer> {
    using Base = DerivedPropertyMixin<Self, Record, ILayer>;

public:
    const void* GetTypeId() const override { return &Self::kTypeTag; }
    bool IsKindOf(const void* tag) const override { return tag == &Self::kTypeTag || ILayer::IsKindOf(tag); }
    Qel::ConstString<char> GetTypeName() const override { return Self::kElementName; }
    const void* GetFrameTypeId() const override { return &Self::Frame::kTypeTag; }
    ILayer::LayerPtr Clone(IComposite* owner, ILayer::ViewLink* viewLink, ILayer* parent) const override
    {
        return Qel::MakeCounted<Self>(static_cast<const Self&>(*this), owner, viewLink, parent);
    }

    // The kind's element: the four common attributes, the record, then "Frames".
    bool SaveXml(ProjectXmlContext& context, Qel::XmlWriter& writer) const override
    {
        bool ok = writer.BeginElement(Self::kElementName);
        ok = this->WriteCommonAttributes(context, writer) && ok;
        ok = Self::WriteRecordXml(this->GetProperty(), writer) && ok;
        ok = this->WriteFramesXml(context, writer) && ok;
        return writer.EndElement() && ok;
    }
    // The record starts from its defaults, so attributes the file leaves out take them.
    bool LoadXml(ProjectXmlContext& context, Qel::XmlReader& reader) override
    {
        while (reader.NextAttribute())
            this->ReadCommonAttribute(reader.Name(), reader);
        return this->ReadRecordChildren(reader, "Frames",
                                        [&](Qel::XmlReader& list) { return this->ReadFramesXml(context, list); });
    }

protected:
    explicit MediaLayer(IComposite* owner) : Base(owner, nullptr) { this->SetKind(Self::kKind); }
    MediaLayer(const Self& source, IComposite* owner, ILayer::ViewLink* viewLink, ILayer* parent)
        : Base(source, owner, viewLink, parent)
    {
        this->SetKind(Self::kKind);
        this->StoreProperty(source.GetProperty());
    }

    // The layers' common announcement, not the mixin's empty hook.
    void OnPropertyChanged(const void* sender) override { ILayer::OnPropertyChanged(sender); }
};

// The transform switches of a layer whose record holds them as transformDetail.
template <typename Self, typename Record>
class MediaTransformLayer : public TransformDetailMixin<Record, MediaLayer<Self, Record>> {
protected:
    using TransformDetailMixin<Record, MediaLayer<Self, Record>>::TransformDetailMixin;
};

} // namespace Detail

class _3DLayer final : public Detail::MediaTransformLayer<_3DLayer, _3DLayerProperty> {
public:
    using Frame = _3DFrame;
    static inline const char kTypeTag = 0;
    static constexpr const char* kElementName = "3DLayer";
    static constexpr uint32_t kKind = k3D;

    explicit _3DLayer(IComposite* owner = nullptr) : MediaTransformLayer(owner) {}
    _3DLayer(const _3DLayer& source, IComposite* owner, ViewLink* viewLink, ILayer* parent)
        : MediaTransformLayer(source, owner, viewLink, parent)
    {
    }

    // "3DLayerProperty" holding its one "TransformDetail".
    static bool WriteRecordXml(const _3DLayerProperty& record, Qel::XmlWriter& writer);
};

class MovieLayer final : public Detail::MediaTransformLayer<MovieLayer, MovieLayerProperty> {
public:
    using Frame = MovieFrame;
    static inline const char kTypeTag = 0;
    static constexpr const char* kElementName = "MovieLayer";
    static constexpr uint32_t kKind = kMovie;

    explicit MovieLayer(IComposite* owner = nullptr) : MediaTransformLayer(owner) {}
    MovieLayer(const MovieLayer& source, IComposite* owner, ViewLink* viewLink, ILayer* parent)
        : MediaTransformLayer(source, owner, viewLink, parent)
    {
    }

    static bool WriteRecordXml(const MovieLayerProperty& record, Qel::XmlWriter& writer)
    {
        return record.WriteXml(writer);
    }
};

// Its transform switches are the base's fixed ones: its record has none.
class SoundLayer final : public Detail::MediaLayer<SoundLayer, SoundLayerProperty> {
public:
    using Frame = SoundFrame;
    static inline const char kTypeTag = 0;
    static constexpr const char* kElementName = "SoundLayer";
    static constexpr uint32_t kKind = kSound;

    explicit SoundLayer(IComposite* owner = nullptr) : MediaLayer(owner) {}
    SoundLayer(const SoundLayer& source, IComposite* owner, ViewLink* viewLink, ILayer* parent)
        : MediaLayer(source, owner, viewLink, parent)
    {
    }

    static bool WriteRecordXml(const SoundLayerProperty& record, Qel::XmlWriter& writer)
    {
        return record.WriteXml(writer);
    }
};

} // namespace Ostrel::Projects
