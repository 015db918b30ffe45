#pragma once
// The simple footage kinds: the folder (FootageSet) and the three media kinds (3D, movie and
// sound). They exist because a project file names them or as copies of such footages: they keep
// their name, folder and identifiers, are written back when the project is saved, and do
// nothing when drawn, exported or processed. The media kinds carry an empty settings record.
#include "projects/model/IFootage.h"
#include "projects/model/PropertyMixin.h"

namespace Ostrel::Projects {

struct _3DFootageProperty {
    bool operator==(const _3DFootageProperty&) const = default;
};
struct MovieFootageProperty {
    bool operator==(const MovieFootageProperty&) const = default;
};
struct SoundFootageProperty {
    bool operator==(const SoundFootageProperty&) const = default;
};

class FootageSet final : public IFootage {
public:
    static inline const char kTypeTag = 0;

    explicit FootageSet(Project* owner = nullptr, IFootage* parent = nullptr) : IFootage(owner, parent, kFolder) {}
    FootageSet(const FootageSet& source, Project* owner, ViewLink* viewLink, IFootage* parent)
        : IFootage(source, owner, viewLink, parent)
    {
    }

    const void* GetTypeId() const override { return &kTypeTag; }
    bool IsKindOf(const void* tag) const override { return tag == &kTypeTag || IFootage::IsKindOf(tag); }
    Qel::ConstString<char> GetTypeName() const override { return "FootageSet"; }
    Qel::IntrusivePtr<IFootage> Clone(Project* owner, ViewLink* viewLink, IFootage* parent) const override;
    bool SaveXml(ProjectXmlContext& context, Qel::XmlWriter& writer) const override;
    bool LoadXml(ProjectXmlContext& context, Qel::XmlReader& reader) override;
};

namespace Detail {

// What the three media kinds share; Self names its element, its record's element and its kind.
template <typename Self, typename Record>
class MediaFootage : public DerivedPropertyMixin<Self, Record, IFootage> {
    using Base = DerivedPropertyMixin<Self, Record, IFootage>;

public:
    static inline const char kTypeTag = 0;

    const void* GetTypeId() const override { return &kTypeTag; }
    bool IsKindOf(const void* tag) const override { return tag == &kTypeTag || IFootage::IsKindOf(tag); }
    Qel::ConstString<char> GetTypeName() const override { return Self::kElementName; }

    Qel::IntrusivePtr<IFootage> Clone(Project* owner, IFootage::ViewLink* viewLink, IFootage* parent) const override
    {
        return Qel::MakeCounted<Self>(static_cast<const Self&>(*this), owner, viewLink, parent);
    }

    // The element with the three common attributes and one empty child named by the record.
    bool SaveXml(ProjectXmlContext& context, Qel::XmlWriter& writer) const override
    {
        bool ok = writer.BeginElement(Self::kElementName);
        ok = this->WriteCommonAttributes(context, writer) && ok;
        ok = writer.BeginElement(Self::kRecordElementName) && ok;
        ok = writer.EndElement() && ok;
        return writer.EndElement() && ok;
    }
    bool LoadXml(ProjectXmlContext&, Qel::XmlReader& reader) override { return this->ReadElement(reader); }

protected:
    MediaFootage(Project* owner, IFootage* parent) : Base(owner, parent, Self::kKind) {}
    MediaFootage(const Self& source, Project* owner, IFootage::ViewLink* viewLink, IFootage* parent)
        : Base(source, owner, viewLink, parent)
    {
    }
};

} // namespace Detail

class _3DFootage final : public Detail::MediaFootage<_3DFootage, _3DFootageProperty> {
public:
    static constexpr uint32_t kKind = k3D;
    static constexpr const char* kElementName = "3DFootage";
    static constexpr const char* kRecordElementName = "3DFootageProperty";

    explicit _3DFootage(Project* owner = nullptr, IFootage* parent = nullptr) : MediaFootage(owner, parent) {}
    _3DFootage(const _3DFootage& source, Project* owner, ViewLink* viewLink, IFootage* parent)
        : MediaFootage(source, owner, viewLink, parent)
    {
    }
};

class MovieFootage final : public Detail::MediaFootage<MovieFootage, MovieFootageProperty> {
public:
    static constexpr uint32_t kKind = kMovie;
    static constexpr const char* kElementName = "MovieFootage";
    static constexpr const char* kRecordElementName = "MovieFootageProperty";

    explicit MovieFootage(Project* owner = nullptr, IFootage* parent = nullptr) : MediaFootage(owner, parent) {}
    MovieFootage(const MovieFootage& source, Project* owner, ViewLink* viewLink, IFootage* parent)
        : MediaFootage(source, owner, viewLink, parent)
    {
    }
};

class SoundFootage final : public Detail::MediaFootage<SoundFootage, SoundFootageProperty> {
public:
    static constexpr uint32_t kKind = kSound;
    static constexpr const char* kElementName = "SoundFootage";
    static constexpr const char* kRecordElementName = "SoundFootageProperty";

    explicit SoundFootage(Project* owner = nullptr, IFootage* parent = nullptr) : MediaFootage(owner, parent) {}
    SoundFootage(const SoundFootage& source, Project* owner, ViewLink* viewLink, IFootage* parent)
        : MediaFootage(source, owner, viewLink, parent)
    {
    }
};

// A new footage of the kind whose element is named elementName ("2DFootage", "3DFootage",
// "FootageSet", "MovieFootage", "SoundFootage"), owned by owner, at the top level; null for any
// other name or when memory ran out.
Qel::IntrusivePtr<IFootage> CreateFootageOfType(Qel::ConstString<char> elementName, Project* owner);

} // namespace Ostrel::Projects
