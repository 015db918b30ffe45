#include "base/SaveFileSet.h"

#include <utility>

#include "base/String.h"
#include "base/WorkAbandon.h"
#include "platform/FailureCause.h"
#include "platform/PathOps.h"

namespace Qel {

bool SaveFileSet::MakeFolder(ConstString<char16_t> path)
{
    String<char> utf8;
    if (!Utf16ToUtf8(utf8, path)) {
        m_failed = true;
        return false;
    }
    return MakeFolder(std::string(utf8.View()));
}

bool SaveFileSet::MakeFolder(const std::string& path)
{
    if (Platform::IsDirectory(path))
        return true;
    if (!Platform::MakeDirectory(path)) {
        m_failed = true;
        return false;
    }
    // One the set cannot remember would stay behind a failed export: it goes at once.
    if (!m_madeFolders.PushBack(path)) {
        Platform::RemoveEmptyDirectory(path);
        m_failed = true;
        return false;
    }
    return true;
}

bool SaveFileSet::Add(Platform::AtomicFileWriter& save)
{
    if (m_failed || ShouldAbandonWork() || !save.Finish()) {
        save.Abandon();
        m_failed = true;
        return false;
    }
    if (!m_saves.PushBack(std::move(save))) {
        save.Abandon();
        m_failed = true;
        return false;
    }
    return true;
}

bool SaveFileSet::Commit()
{
    if (m_failed || ShouldAbandonWork()) {
        Abandon();
        return false;
    }
    // Once the first file is in place the rest follow whatever comes, the program's end
    // included: a set half in place is the one thing this class exists to prevent.
    bool ok = true;
    for (Platform::AtomicFileWriter& save : m_saves) {
        ok = ok && save.Commit();
        if (!ok)
            save.Abandon();
    }
    m_saves.RemoveAll();
    if (!ok) {
        m_failed = true;
        Abandon();
        return false;
    }
    m_madeFolders.RemoveAll();
    return true;
}

void SaveFileSet::Abandon()
{
    for (Platform::AtomicFileWriter& save : m_saves)
        save.Abandon();
    m_saves.RemoveAll();
    for (uint32_t i = m_madeFolders.Count(); i-- > 0;)
        Platform::RemoveEmptyDirectory(m_madeFolders[i]);
    m_madeFolders.RemoveAll();
    m_failed = false;
}

} // namespace Qel
