#include "projects/model/CompositeLayer.h"

#include <cmath>
#include <vector>

#include "base/XmlText.h"
#include "projects/model/ChangeNotice.h"
#include "projects/model/Composite.h"
#include "projects/model/IdentifierText.h"
#include "projects/model/Project.h"
#include "projects/model/ProjectXmlContext.h"
#include "projects/model/TransformInterpolator.h"

namespace Ostrel::Projects {

using Qel::Threading::ScopedLock;

namespace {

// A signed 128-bit integer (sign and magnitude) for the exact time mapping: the 32-bit x86
// build has no built-in 128-bit type. Only what the mapping needs; results stay far inside the
// range, as the rates are held below 2^62 and times are 64-bit.
class Int128 {
public:
    Int128(int64_t v = 0) : negative_(v < 0), hi_(0), lo_(v < 0 ? 0 - uint64_t(v) : uint64_t(v)) {}

    friend Int128 operator-(Int128 a)
    {
        a.negative_ = !a.negative_;
        return a.Normalised();
    }
    friend Int128 operator+(const Int128& a, const Int128& b)
    {
        Int128 r;
        if (a.negative_ == b.negative_) {
            r = Magnitude(a.hi_ + b.hi_ + (a.lo_ + b.lo_ < a.lo_ ? 1 : 0), a.lo_ + b.lo_);
            r.negative_ = a.negative_;
        } else if (!LessMagnitude(a, b)) {
            r = Difference(a, b);
            r.negative_ = a.negative_;
        } else {
            r = Difference(b, a);
            r.negative_ = b.negative_;
        }
        return r.Normalised();
    }
    friend Int128 operator-(const Int128& a, const Int128& b) { return a + -b; }
    // The low 128 bits of the product's magnitude.
    friend Int128 operator*(const Int128& a, const Int128& b)
    {
        Int128 r = Product(a.lo_, b.lo_);
        r.hi_ += a.hi_ * b.lo_ + a.lo_ * b.hi_;
        r.negative_ = a.negative_ != b.negative_;
        return r.Normalised();
    }
    // Truncating toward zero; the remainder takes the dividend's sign. A zero divisor gives 0.
    friend Int128 operator/(const Int128& a, const Int128& b)
    {
        Int128 quotient, remainder;
        DivideMagnitudes(a, b, quotient, remainder);
        quotient.negative_ = a.negative_ != b.negative_;
        return quotient.Normalised();
    }
    friend Int128 operator%(const Int128& a, const Int128& b)
    {
        Int128 quotient, remainder;
        DivideMagnitudes(a, b, quotient, remainder);
        remainder.negative_ = a.negative_;
        return remainder.Normalised();
    }
    friend bool operator<(const Int128& a, const Int128& b)
    {
        if (a.negative_ != b.negative_)
            return a.negative_;
        return a.negative_ ? LessMagnitude(b, a) : LessMagnitude(a, b);
    }
    friend bool operator>(const Int128& a, const Int128& b) { return b < a; }
    friend bool operator>=(const Int128& a, const Int128& b) { return !(a < b); }

    // Clamped into the 64-bit range.
    int64_t ToInt64() const
    {
        constexpr uint64_t kLimit = uint64_t(1) << 63;
        if (!negative_)
            return hi_ != 0 || lo_ >= kLimit ? INT64_MAX : int64_t(lo_);
        if (hi_ != 0 || lo_ >= kLimit)
            return INT64_MIN;
        return -int64_t(lo_);
    }

private:
    static Int128 Magnitude(uint64_t hi, uint64_t lo)
    {
        Int128 r;
        r.hi_ = hi;
        r.lo_ = lo;
        return r;
    }
    static bool LessMagnitude(const Int128& a, const Int128& b)
    {
        return a.hi_ != b.hi_ ? a.hi_ < b.hi_ : a.lo_ < b.lo_;
    }
    // |a| - |b| for |a| >= |b|.
    static Int128 Difference(const Int128& a, const Int128& b)
    {
        return Magnitude(a.hi_ - b.hi_ - (a.lo_ < b.lo_ ? 1 : 0), a.lo_ - b.lo_);
    }
    static Int128 Product(uint64_t a, uint64_t b)
    {
        constexpr uint64_t kMask = 0xFFFFFFFFu;
        const uint64_t a0 = a & kMask, a1 = a >> 32, b0 = b & kMask, b1 = b >> 32;
        const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
        const uint64_t middle = (p00 >> 32) + (p01 & kMask) + (p10 & kMask);
        return Magnitude(p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), (p00 & kMask) | (middle << 32));
    }
    // Bit by bit long division of the magnitudes.
    static void DivideMagnitudes(const Int128& a, const Int128& b, Int128& quotient, Int128& remainder)
    {
        quotient = Int128();
        remainder = Int128();
        if (b.hi_ == 0 && b.lo_ == 0)
            return;
        for (int bit = 127; bit >= 0; --bit) {
            const uint64_t next = bit >= 64 ? (a.hi_ >> (bit - 64)) & 1 : (a.lo_ >> bit) & 1;
            remainder = Magnitude((remainder.hi_ << 1) | (remainder.lo_ >> 63), (remainder.lo_ << 1) | next);
            if (!LessMagnitude(remainder, b)) {
                remainder = Difference(remainder, b);
                if (bit >= 64)
                    quotient.hi_ |= uint64_t(1) << (bit - 64);
                else
                    quotient.lo_ |= uint64_t(1) << bit;
            }
        }
    }
    Int128 Normalised() const
    {
        Int128 r = *this;
        if (r.hi_ == 0 && r.lo_ == 0)
            r.negative_ = false;
        return r;
    }

    bool negative_;
    uint64_t hi_;
    uint64_t lo_;
};

// A rate as 16.16 fixed point (+ 0.5, truncated), held well inside the range so that the
// product with any time difference fits in 128 bits; NaN gives 0.
int64_t FixedRate(double rate)
{
    constexpr double kLimit = 4611686018427387904.0; // 2^62
    const double v = rate * 65536.0 + 0.5;
    if (std::isnan(v))
        return 0;
    if (v >= kLimit)
        return int64_t(1) << 62;
    if (v <= -kLimit)
        return -(int64_t(1) << 62);
    return int64_t(v);
}

int64_t Clamp64(const Int128& v)
{
    return v.ToInt64();
}

} // namespace

// --- The mapping ---

bool CompositeTimeMapping::Map(int64_t t, int64_t& m) const
{
    m = 0;
    if (!anchorValid)
        return false;
    const Int128 base = Int128(anchorOffset) * kFrameUnit;
    const Int128 length = Int128(childLength) * kFrameUnit;
    Int128 mapped = 0;
    if (frameAddress == kFrameAddressNormal || frameAddress == kFrameAddressWrap || frameAddress == kFrameAddressClamp) {
        const Int128 r = Int128(t) - Int128(anchorStart) * kFrameUnit;
        if (parentRate == childRate) {
            mapped = r + base;
        } else {
            const int64_t c = FixedRate(childRate);
            if (c <= 0) {
                mapped = base;
            } else {
                const int64_t p = FixedRate(parentRate);
                if (p <= 0)
                    return false; // no rate to scale by
                mapped = r * c / p + base;
            }
        }
    }
    switch (frameAddress) {
    case kFrameAddressNormal:
        m = Clamp64(mapped);
        return mapped < length;
    case kFrameAddressWrap:
        if (childLength <= 0)
            return false;
        m = Clamp64(mapped % length);
        return true;
    case kFrameAddressClamp:
        if (childLength <= 0)
            return false;
        m = Clamp64(mapped >= length ? length - 1 : mapped);
        return true;
    case kFrameAddressPause:
        m = Clamp64(base);
        return base < length;
    default:
        return false;
    }
}

// --- The rebinding command ---

class CompositeLayer::ChangeBindCompositeCommand final : public Detail::ICommand {
public:
    ChangeBindCompositeCommand(CompositeLayer* layer, const CompositePtr& oldComposite, const CompositePtr& newComposite)
        : layer_(layer), old_(oldComposite), new_(newComposite)
    {
    }
    void Undo() override { layer_->ApplyBindComposite(old_); }
    void Redo() override { layer_->ApplyBindComposite(new_); }

private:
    Qel::IntrusivePtr<CompositeLayer> layer_;
    CompositePtr old_;
    CompositePtr new_;
};

// --- Construction ---

CompositeLayer::CompositeLayer(IComposite* owner) : TransformDetailMixin(owner, nullptr)
{
    SetKind(kComposite);
}

CompositeLayer::CompositeLayer(const CompositeLayer& source, IComposite* owner, ViewLink* viewLink, ILayer* parent)
    : TransformDetailMixin(source, owner, viewLink, parent)
{
    SetKind(kComposite);
    StoreProperty(source.GetProperty());
    // The composite belongs to one project; a copy into another project starts unbound. So does
    // a copy into the bound composite or into one that it draws: the copy would draw its own
    // composite.
    const Qel::IntrusivePtr<Project> sourceProject = source.GetProject();
    const Qel::IntrusivePtr<Project> ownProject = owner ? owner->GetOwner() : Qel::IntrusivePtr<Project>();
    if (sourceProject && sourceProject == ownProject) {
        const CompositePtr composite = source.GetBindComposite();
        if (!WouldRecurse(composite.Get()))
            bound_ = composite;
    }
}

CompositeLayer::~CompositeLayer() = default;

ILayer::LayerPtr CompositeLayer::Clone(IComposite* owner, ViewLink* viewLink, ILayer* parent) const
{
    return Qel::MakeCounted<CompositeLayer>(*this, owner, viewLink, parent);
}

// --- Binding ---

Qel::IntrusivePtr<IComposite> CompositeLayer::GetBindComposite() const
{
    ScopedLock lock(GetMutex());
    return bound_;
}

bool CompositeLayer::WouldRecurse(const IComposite* composite) const
{
    const CompositePtr own = GetOwner();
    if (!composite || !own)
        return false;
    // Every composite that drawing composite would draw, each visited once.
    std::vector<const IComposite*> visited;
    std::vector<CompositePtr> pending{CompositePtr(const_cast<IComposite*>(composite))};
    while (!pending.empty()) {
        const CompositePtr node = pending.back();
        pending.pop_back();
        if (node == own)
            return true;
        bool seen = false;
        for (const IComposite* v : visited)
            seen = seen || v == node.Get();
        if (seen)
            continue;
        visited.push_back(node.Get());
        for (const LayerPtr& layer : node->GetLayers().Snapshot())
            if (CompositePtr next = layer->GetBindComposite())
                pending.push_back(next);
    }
    return false;
}

void CompositeLayer::SetBindComposite(const Qel::IntrusivePtr<IComposite>& composite, const void* sender)
{
    if (WouldRecurse(composite.Get()))
        return;
    if (const Qel::IntrusivePtr<Project> project = GetProject()) {
        CommandHistory::DroppedSteps dropped; // released after the lock below
        CompositePtr old;                     // likewise
        ScopedLock lock(GetMutex());
        Detail::RecordInHistory(project, Qel::MakeCounted<ChangeBindCompositeCommand>(this, bound_, composite), dropped);
        old = bound_;
        bound_ = composite;
    }
    PostPropertyChanged(sender);
}

void CompositeLayer::ApplyBindComposite(const Qel::IntrusivePtr<IComposite>& composite)
{
    {
        CompositePtr old; // released after the lock
        ScopedLock lock(GetMutex());
        old = bound_;
        bound_ = composite;
    }
    PostPropertyChanged(nullptr);
}

Qel::String<char> CompositeLayer::GetBindCompositeIdentifier() const
{
    ScopedLock lock(GetMutex());
    return bindCompositeIdentifier_;
}

// --- Frame queries ---

bool CompositeLayer::GatherMapping(CompositeTimeMapping& mapping) const
{
    mapping.frameAddress = GetProperty().frameAddress;
    const CompositePtr owner = GetOwner();
    const Composite* parent = Composite::Cast(owner.Get());
    if (!parent)
        return false;
    mapping.parentRate = parent->GetProperty().fps;
    // A folder has no rate and no layers: a layer bound to one shows nothing.
    const CompositePtr bound = GetBindComposite();
    const Composite* child = Composite::Cast(bound.Get());
    if (!child)
        return false;
    mapping.childRate = child->GetProperty().fps;
    mapping.childLength = child->GetFrameCount();
    return true;
}

void CompositeLayer::ScanAnchor(CompositeTimeMapping& mapping, int64_t t, bool skipKeyAtT) const
{
    mapping.anchorValid = false;
    ScopedLock lock(GetMutex());
    const FrameArray& frames = FramesLocked();
    for (uint32_t i = 0; i < frames.Count(); ++i) {
        const FramePtr& key = frames[i];
        if (skipKeyAtT && key->GetPosition() == t)
            continue;
        const int32_t f = key->GetFrameNo();
        const int64_t k = FramePositionOf(f);
        if (k > t)
            break;
        if ((key->GetFlags() & IFrame::kRunEnd) && k + kFrameUnit <= t) {
            mapping.anchorValid = false;
        } else if (key->GetTypeId() == &CompositeFrame::kTypeTag) {
            const CompositeFrameProperty& record = static_cast<const CompositeFrame&>(*key).GetRecord();
            if (record.isEnableBindFrameNo) {
                mapping.anchorStart = f;
                mapping.anchorOffset = record.bindFrameNo;
                mapping.anchorValid = true;
            } else if (!mapping.anchorValid) {
                mapping.anchorStart = f;
                mapping.anchorOffset = 0;
                mapping.anchorValid = true;
            }
        }
        if (k + kFrameUnit > t)
            break;
    }
}

bool CompositeLayer::Interpolate(CompositeFrame& frame, int64_t t, bool skipKeyAtT) const
{
    Detail::TransformInterpolator interpolator;
    interpolator.Begin(t);
    {
        ScopedLock lock(GetMutex());
        for (const FramePtr& key : FramesLocked()) {
            if (skipKeyAtT && key->GetPosition() == t)
                continue;
            const TransformParam* transform = key->GetTransformParam();
            if (!transform)
                continue;
            if (interpolator.Feed(key->GetFrameNo(), (key->GetFlags() & IFrame::kRunEnd) != 0, *transform))
                break;
        }
    }
    CompositeFrameProperty record = frame.GetRecord();
    const bool found = interpolator.Evaluate(record.transformParam);
    frame.SetRecord(record);
    return found;
}

FramePtr CompositeLayer::FrameAt(const int64_t& t) const
{
    const Qel::IntrusivePtr<CompositeFrame> frame = Qel::MakeCounted<CompositeFrame>(t);
    if (!frame)
        return FramePtr();
    if (const FramePtr key = FindFrameAtTime(t); key && key->GetTypeId() == &CompositeFrame::kTypeTag) {
        const CompositeFrame& source = static_cast<const CompositeFrame&>(*key);
        frame->SetRecord(source.GetRecord());
        frame->SetBoundTime(source.GetBoundTime());
    }
    CompositeTimeMapping mapping;
    if (!GatherMapping(mapping))
        return FramePtr();
    ScanAnchor(mapping, t, false);
    int64_t m = 0;
    if (!mapping.Map(t, m))
        return FramePtr();
    frame->SetBoundTime(m);
    CompositeFrameProperty record = frame->GetRecord();
    record.bindFrameNo = FrameNumberOf(m);
    frame->SetRecord(record);
    if (!Interpolate(*frame, t, false))
        return FramePtr();
    return frame;
}

FramePtr CompositeLayer::InterpolateFrameAt(const int64_t& t) const
{
    const Qel::IntrusivePtr<CompositeFrame> frame = Qel::MakeCounted<CompositeFrame>(t);
    if (!frame)
        return FramePtr();
    CompositeTimeMapping mapping;
    if (!GatherMapping(mapping))
        return FramePtr();
    ScanAnchor(mapping, t, true);
    int64_t m = 0;
    mapping.Map(t, m); // the time stands whatever the answer
    frame->SetBoundTime(m);
    CompositeFrameProperty record = frame->GetRecord();
    record.bindFrameNo = FrameNumberOf(m);
    frame->SetRecord(record);
    Interpolate(*frame, t, true);
    return frame;
}

FramePtr CompositeLayer::CreateFrameAt(const int64_t& t) const
{
    return Qel::MakeCounted<CompositeFrame>(t);
}

bool CompositeLayer::PrepareRender(const int64_t& t)
{
    const FramePtr frame = FrameAt(t);
    renderFrame_ = frame ? Qel::IntrusivePtr<CompositeFrame>(static_cast<CompositeFrame*>(frame.Get()))
                         : Qel::IntrusivePtr<CompositeFrame>();
    return renderFrame_ != nullptr;
}

bool CompositeLayer::Render(const int64_t& t)
{
    if (!ILayer::Render(t))
        return false;
    const Qel::IntrusivePtr<CompositeFrame> frame = renderFrame_;
    if (const CompositePtr bound = GetBindComposite(); bound && frame)
        bound->Render(frame->GetBoundTime());
    return true;
}

// --- File ---

bool CompositeLayer::SaveXml(ProjectXmlContext& context, Qel::XmlWriter& writer) const
{
    Qel::String<char> utf8;
    const ILayer* parent = nullptr;
    const IComposite* bound = nullptr;
    CompositeLayerProperty record;
    {
        ScopedLock lock(GetMutex());
        Qel::Utf16ToUtf8(utf8, GetName());
        parent = GetParent();
        bound = bound_.Get();
        record = GetProperty();
    }
    bool ok = writer.BeginElement(kElementName);
    ok = writer.WriteAttribute("name", utf8) && ok;
    ok = writer.WriteAttribute("identifier", context.IdentifierOf(static_cast<const ILayer*>(this))) && ok;
    ok = writer.WriteAttribute("parentLayerIdentifier", context.IdentifierOf(parent)) && ok;
    ok = writer.WriteAttribute("bindCompositeIdentifier", context.IdentifierOf(bound)) && ok;
    ok = record.WriteXml(writer) && ok;
    ok = WriteFramesXml(context, writer) && ok;
    return writer.EndElement() && ok;
}

bool CompositeLayer::LoadXml(ProjectXmlContext& context, Qel::XmlReader& reader)
{
    while (reader.NextAttribute()) {
        const Qel::ConstString<char> name = reader.Name();
        if (name.Equals("bindCompositeIdentifier")) {
            Qel::String<char> text;
            if (Qel::DecodeXmlText(reader.Value(), text)) {
                ScopedLock lock(GetMutex());
                bindCompositeIdentifier_ = text;
            }
        } else if (name.Equals("name") || name.Equals("identifier") || name.Equals("parentLayerIdentifier")) {
            ReadCommonAttribute(name, reader);
        }
    }
    return ReadRecordChildren(reader, "Frames", [&](Qel::XmlReader& list) { return ReadFramesXml(context, list); });
}

void CompositeLayer::ResolveIdentifiers()
{
    ILayer::ResolveIdentifiers();
    const Qel::IntrusivePtr<Project> project = GetProject();
    const Qel::String<char> wanted = GetBindCompositeIdentifier();
    if (!project || Detail::IsNullIdentifier(wanted))
        return;
    for (const CompositePtr& candidate : project->GetComposites().Snapshot()) {
        if (candidate->GetIdentifier() != wanted)
            continue;
        // The first match decides; one that would draw this layer's composite again is refused.
        if (!WouldRecurse(candidate.Get())) {
            CompositePtr old; // released after the lock
            ScopedLock lock(GetMutex());
            old = bound_;
            bound_ = candidate;
        }
        return;
    }
}

} // namespace Ostrel::Projects
