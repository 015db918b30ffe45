#include "projects/model/IdentifierText.h"
#include "projects/model/IFootage.h"

#include <cstdio>
#include <string_view>

#include "base/XmlText.h"
#include "projects/model/ItemListXml.h"
#include "projects/model/Project.h"
#include "projects/model/ProjectXmlContext.h"

namespace Ostrel::Projects {

using Qel::Threading::ScopedLock;

using Detail::IsNullIdentifier;

namespace {

const char16_t kFootageWord[] = u"Footage";

// True when candidate is footage or has footage among its ancestors: making it footage's parent
// would close a cycle. The walk is bounded by the number of footages it may meet.
bool WouldCloseCycle(const IFootage* footage, const IFootage* candidate, uint32_t footageCount)
{
    const IFootage* node = candidate;
    for (uint32_t steps = 0; node != nullptr && steps <= footageCount; ++steps) {
        if (node == footage)
            return true;
        node = node->GetParent();
    }
    return node != nullptr; // a longer chain than there are footages is a cycle already
}

bool ReadAttributeText(const Qel::XmlReader& reader, Qel::String<char>& out)
{
    return Qel::DecodeXmlText(reader.Value(), out);
}

} // namespace

IFootage::IFootage(Project* owner, IFootage* parent, uint32_t kind) : kind_(kind), parent_(parent)
{
    SetOwner(owner);
}

IFootage::IFootage(const IFootage& source, Project* owner, ViewLink* viewLink, IFootage* parent)
    : viewLink_(viewLink), kind_(source.kind_), parent_(parent)
{
    SetOwner(owner);
    const Qel::String<char16_t> name = source.GetName();
    StoreName(name);
}

IFootage::~IFootage() = default;

bool IFootage::HitTest(const Qel::Vector3<double>&, const Qel::Vector3<double>&)
{
    return false;
}

void IFootage::Draw(bool)
{
    EnableProcess();
}

void IFootage::DrawOverlay(bool)
{
    EnableProcess();
}

bool IFootage::SaveXml(ProjectXmlContext&, Qel::XmlWriter&) const
{
    return true;
}

bool IFootage::LoadXml(ProjectXmlContext&, Qel::XmlReader& reader)
{
    return reader.SkipElement();
}

void IFootage::ResolveIdentifiers()
{
    const Qel::IntrusivePtr<Project> project = GetOwner();
    if (!project)
        return;
    const Qel::String<char> wanted = GetParentIdentifier();
    if (IsNullIdentifier(wanted))
        return;
    const auto footages = project->GetFootages().Snapshot();
    for (const FootagePtr& candidate : footages) {
        if (candidate->GetIdentifier() != wanted)
            continue;
        // The first match decides; one that is this footage or lies below it is refused.
        if (!WouldCloseCycle(this, candidate.Get(), footages.Count())) {
            ScopedLock lock(GetMutex());
            parent_ = candidate.Get();
        }
        return;
    }
}

void IFootage::NotifyChanged(const void* sender)
{
    if (ViewLink* link = GetViewLink(); link && link->IsKindOf(&Zorbel::Windows::Controls::TreeFolder::kTypeTag))
        static_cast<Zorbel::Windows::Controls::TreeFolder*>(link)->SetLabel(GetDisplayName());
    if (const Qel::IntrusivePtr<Project> project = GetOwner())
        project->OnFootageChanged.Fire(*project, FootagePtr(this), sender);
}

IFootage* IFootage::GetParent() const
{
    ScopedLock lock(GetMutex());
    return parent_;
}

IFootage* IFootage::SetParent(IFootage* parent)
{
    ScopedLock lock(GetMutex());
    IFootage* old = parent_;
    parent_ = parent;
    return old;
}

IFootage::ViewLink* IFootage::GetViewLink() const
{
    ScopedLock lock(GetMutex());
    return viewLink_;
}

void IFootage::SetViewLink(ViewLink* viewLink)
{
    ScopedLock lock(GetMutex());
    viewLink_ = viewLink;
}

Qel::String<char16_t> IFootage::GetDisplayName() const
{
    Qel::String<char16_t> name = GetName();
    if (!name.IsEmpty())
        return name;
    Qel::String<char16_t> inner = GetFileName();
    if (inner.IsEmpty())
        inner = Qel::ConstString<char16_t>(kFootageWord);
    Qel::String<char16_t> shown;
    shown.AppendUnit(u'(');
    shown.Append(inner);
    shown.AppendUnit(u')');
    return shown;
}

Qel::String<char16_t> IFootage::GetUniqueName() const
{
    Qel::String<char16_t> base = GetName();
    if (base.IsEmpty())
        base = GetFileName();
    if (base.IsEmpty())
        base = Qel::ConstString<char16_t>(kFootageWord);
    const Qel::IntrusivePtr<Project> project = GetOwner();
    if (!project)
        return base;
    uint32_t earlier = 0;
    for (const FootagePtr& footage : project->GetFootages().Snapshot()) {
        if (footage.Get() == this)
            break;
        if (footage->GetName() == base)
            ++earlier;
    }
    if (earlier == 0)
        return base;
    char digits[16];
    const int n = snprintf(digits, sizeof digits, "(%u)", earlier + 1);
    for (int i = 0; i < n; ++i)
        base.AppendUnit(char16_t(digits[i]));
    return base;
}

Qel::String<char> IFootage::GetIdentifier() const
{
    ScopedLock lock(GetMutex());
    return identifier_;
}

Qel::String<char> IFootage::GetParentIdentifier() const
{
    ScopedLock lock(GetMutex());
    return parentIdentifier_;
}

bool IFootage::WriteCommonAttributes(ProjectXmlContext& context, Qel::XmlWriter& writer) const
{
    Qel::String<char16_t> name;
    const IFootage* parent = nullptr;
    {
        ScopedLock lock(GetMutex());
        name = GetName();
        parent = parent_;
    }
    Qel::String<char> utf8;
    Qel::Utf16ToUtf8(utf8, name);
    bool ok = writer.WriteAttribute("name", utf8);
    ok = writer.WriteAttribute("identifier", context.IdentifierOf(this)) && ok;
    ok = writer.WriteAttribute("parentFootageIdentifier", context.IdentifierOf(parent)) && ok;
    return ok;
}

bool IFootage::ReadElement(Qel::XmlReader& reader)
{
    ReadCommonAttributes(reader);
    // The kinds' records are empty, so they are skipped whole like anything unknown.
    return Detail::SkipChildElementsXml(reader);
}

void IFootage::ReadCommonAttributes(Qel::XmlReader& reader)
{
    while (reader.NextAttribute()) {
        const Qel::ConstString<char> attribute = reader.Name();
        Qel::String<char> text;
        if (attribute.Equals("name")) {
            Qel::String<char16_t> name;
            if (!ReadAttributeText(reader, text) || !Qel::Utf8ToUtf16(name, text))
                name = Qel::String<char16_t>();
            StoreName(name);
        } else if (attribute.Equals("identifier")) {
            if (ReadAttributeText(reader, text)) {
                ScopedLock lock(GetMutex());
                identifier_ = text;
            }
        } else if (attribute.Equals("parentFootageIdentifier")) {
            if (ReadAttributeText(reader, text)) {
                ScopedLock lock(GetMutex());
                parentIdentifier_ = text;
            }
        }
    }
}

} // namespace Ostrel::Projects
