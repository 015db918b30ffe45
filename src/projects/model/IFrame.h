#pragma once
// Key frames: the entries of a layer's animation, each on one whole frame of the timeline and
// carrying the settings record of its layer's kind.
//
// Time is a frame position: a signed 64-bit value equal to the frame number times 65536 (the low
// 16 bits are a fraction of a frame). Key frames always lie on whole frames.
//
//   IFrame                         position, flags, the virtual slots of every kind
//   FrameBase<F, P>                a kind with record P, its XML element and its copy
//   TransformFrameBase<F, P>       a kind whose record holds a TransformParam (P::transformParam)
//
// Frames are shared by counted pointer between a layer's list, history steps, clipboard rows and
// layer copies on several threads, so their count is atomic. They have no mutex of their own:
// the owning layer's data mutex guards every list and every in-place shift of a position.
#include <cstdint>

#include "base/Array.h"
#include "base/ConstString.h"
#include "base/Counted.h"
#include "base/ValueParsing.h"
#include "base/XmlReader.h"
#include "base/XmlWriter.h"
#include "projects/file/TransformParam.h"

namespace Ostrel::Projects {

class ProjectXmlContext;

// Frame positions per frame.
constexpr int64_t kFrameUnit = 65536;

// The position of a frame number.
constexpr int64_t FramePositionOf(int32_t frameNo)
{
    return int64_t(frameNo) * kFrameUnit;
}

// A frame number computed in 64 bits, held to the 32-bit range.
constexpr int32_t SaturateFrameNumber(int64_t frameNo)
{
    return frameNo > INT32_MAX ? INT32_MAX : frameNo < INT32_MIN ? INT32_MIN : int32_t(frameNo);
}

// The frame number of a position: the quotient truncated toward zero, held to the 32-bit range.
constexpr int32_t FrameNumberOf(int64_t position)
{
    return SaturateFrameNumber(position / kFrameUnit);
}

class IFrame : public Qel::CountedBase<IFrame, Qel::Allocator, Qel::Threading::SafePolicy> {
public:
    static inline const char kTypeTag = 0;
    // Flag bit: the key ends a run of keys; nothing is carried past it.
    static constexpr uint32_t kRunEnd = 1;

    virtual ~IFrame() = default;

    virtual const void* GetTypeId() const { return &kTypeTag; }
    virtual bool IsKindOf(const void* tag) const { return tag == &kTypeTag; }
    // The element name in the project file ("2DFrame" ...).
    virtual Qel::ConstString<char> GetTypeName() const = 0;
    // 2D 1, 3D 2, movie 3, sound 4, composite 5: the kind of the layer the frame belongs to.
    virtual uint32_t GetKind() const = 0;
    // A new frame of the same class with the same position, flags and record; null when memory
    // ran out.
    virtual Qel::IntrusivePtr<IFrame> Clone() const = 0;
    // The kind's record (null in the base); SetProperty copies a whole record of the kind in.
    virtual const void* GetProperty() const { return nullptr; }
    virtual void* GetProperty() { return nullptr; }
    virtual void SetProperty(const void* record) { (void)record; }
    // The transform the frame carries, or null for kinds without one.
    virtual const TransformParam* GetTransformParam() const { return nullptr; }
    // The key's element; false when the writer failed.
    virtual bool SaveXml(ProjectXmlContext& context, Qel::XmlWriter& writer) const;
    // Reads the key's element, the reader on its start; false when the document ended first.
    virtual bool LoadXml(ProjectXmlContext& context, Qel::XmlReader& reader);

    int64_t GetPosition() const { return position_; }
    void SetPosition(int64_t position) { position_ = position; }
    int32_t GetFrameNo() const { return FrameNumberOf(position_); }
    uint32_t GetFlags() const { return flags_; }
    void SetFlags(uint32_t flags) { flags_ = flags; }

protected:
    explicit IFrame(int64_t position) : position_(position) {}
    IFrame(const IFrame& other) : CountedBase(other), position_(other.position_), flags_(other.flags_) {}
    IFrame& operator=(const IFrame&) = delete;

private:
    int64_t position_ = 0;
    uint32_t flags_ = 0;
};

using FramePtr = Qel::IntrusivePtr<IFrame>;
using FrameArray = Qel::Array<FramePtr>;

template <typename F, typename P>
class FrameBase : public IFrame {
public:
    using Record = P;
    static inline const char kTypeTag = 0;

    const void* GetTypeId() const override { return &F::kTypeTag; }
    bool IsKindOf(const void* tag) const override
    {
        return tag == &F::kTypeTag || tag == &kTypeTag || IFrame::IsKindOf(tag);
    }
    Qel::IntrusivePtr<IFrame> Clone() const override
    {
        return Qel::MakeCounted<F>(static_cast<const F&>(*this));
    }
    const void* GetProperty() const override { return &record_; }
    void* GetProperty() override { return &record_; }
    void SetProperty(const void* record) override
    {
        if (record)
            record_ = *static_cast<const P*>(record);
    }

    const P& GetRecord() const { return record_; }
    void SetRecord(const P& record) { record_ = record; }

    // The key's element: its name, "frameNo", then the record's element.
    bool SaveXml(ProjectXmlContext&, Qel::XmlWriter& writer) const override
    {
        bool ok = writer.BeginElement(GetTypeName());
        ok = writer.WriteIntAttribute("frameNo", GetFrameNo()) && ok;
        ok = record_.WriteXml(writer) && ok;
        return writer.EndElement() && ok;
    }
    // "frameNo" by the file's integer rule (32-bit wrap-around, 0 when absent), the record's
    // element from the kind's defaults; everything else is skipped.
    bool LoadXml(ProjectXmlContext&, Qel::XmlReader& reader) override
    {
        while (reader.NextAttribute()) {
            if (reader.Name().Equals("frameNo")) {
                int32_t frameNo = 0;
                Qel::ToInt(reader.Value(), frameNo);
                SetPosition(FramePositionOf(frameNo));
            }
        }
        while (reader.Next()) {
            if (reader.IsEnd())
                return true;
            if (!reader.IsStart())
                continue;
            if (reader.Name().Equals(P::ElementName())) {
                P record{};
                record.ReadXml(reader);
                record_ = record;
            } else if (!reader.SkipElement()) {
                return false;
            }
        }
        return false;
    }

protected:
    explicit FrameBase(int64_t position) : IFrame(position) {}
    FrameBase(const FrameBase& other) : IFrame(other), record_(other.record_) {}

    P record_{};
};

template <typename F, typename P>
class TransformFrameBase : public FrameBase<F, P> {
public:
    static inline const char kTypeTag = 0;

    bool IsKindOf(const void* tag) const override { return tag == &kTypeTag || FrameBase<F, P>::IsKindOf(tag); }
    const TransformParam* GetTransformParam() const override { return &this->record_.transformParam; }

protected:
    using FrameBase<F, P>::FrameBase;
};

} // namespace Ostrel::Projects
