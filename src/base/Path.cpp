#include "base/Path.h"

#include "base/Array.h"
#include "platform/PathOps.h"

namespace Zorbel {

namespace {

using Text = Qel::ConstString<char16_t>;
using Owned = Qel::String<char16_t>;

constexpr char16_t kSeparator = u'/';

bool IsSeparator(char16_t unit)
{
    return unit == u'/' || unit == u'\\';
}

bool IsDot(Text segment)
{
    return segment.Length() == 1 && segment[0] == u'.';
}

bool IsDotDot(Text segment)
{
    return segment.Length() == 2 && segment[0] == u'.' && segment[1] == u'.';
}

// Calls visit(segment) for every non-empty segment of path, whichever separator it uses.
template <typename Visit>
bool ForEachSegment(Text path, Visit&& visit)
{
    const uint32_t n = path.Length();
    uint32_t start = 0;
    for (uint32_t i = 0; i <= n; ++i) {
        if (i < n && !IsSeparator(path[i]))
            continue;
        if (i > start && !visit(Text::Slice(path, start, i - start)))
            return false;
        start = i + 1;
    }
    return true;
}

// Appends the segments of path to the absolute, folded path out ("/" or "/a/b"), folding "."
// and ".." as it goes; ".." at the root stays at the root, as the system does.
bool AppendFolded(Owned& out, Text path)
{
    return ForEachSegment(path, [&out](Text segment) {
        if (IsDot(segment))
            return true;
        if (IsDotDot(segment)) {
            uint32_t cut = out.Length();
            while (cut > 0 && out[cut - 1] != kSeparator)
                --cut;
            // Keep the root's separator, drop the one before the removed segment otherwise.
            return out.Resize(cut > 1 ? cut - 1 : 1) != nullptr;
        }
        if (out.Length() > 1 && !out.AppendUnit(kSeparator))
            return false;
        return out.Append(segment);
    });
}

// The folded absolute form of folder followed by path (either may be empty).
Owned Fold(Text folder, Text path)
{
    Owned out;
    if (!out.Assign(Text(u"/")) || !AppendFolded(out, folder) || !AppendFolded(out, path))
        return Owned();
    return out;
}

Owned CurrentDirectory()
{
    const std::string bytes = Platform::CurrentDirectory();
    Owned folder;
    if (bytes.empty() || !Qel::Utf8ToUtf16(folder, Qel::ConstString<char>::From(bytes)))
        return Owned();
    return folder;
}

// The segments of a folded absolute path; false when memory ran out.
bool SplitSegments(Text path, Qel::Array<Text>& segments)
{
    return ForEachSegment(path, [&segments](Text segment) { return segments.PushBack(segment) != nullptr; });
}

} // namespace

bool IsRelativePath(Text path)
{
    return path.IsEmpty() || !IsSeparator(path[0]);
}

Owned GetAbsolutePath(Text path)
{
    if (path.IsEmpty())
        return Owned();
    if (!IsRelativePath(path))
        return Fold(Text(), path);
    const Owned current = CurrentDirectory();
    if (current.IsEmpty())
        return Owned();
    return Fold(current, path);
}

Owned CombinePath(Text base, Text path)
{
    if (path.IsEmpty())
        return Owned();
    if (!IsRelativePath(path))
        return Fold(Text(), path);
    Owned absoluteBase;
    Text folder;
    if (base.IsEmpty()) {
        absoluteBase = CurrentDirectory();
        folder = absoluteBase;
    } else if (IsRelativePath(base)) {
        absoluteBase = GetAbsolutePath(base);
        folder = Qel::Path::GetDirectory<char16_t>(absoluteBase);
    } else {
        folder = Qel::Path::GetDirectory(base);
    }
    if (folder.IsEmpty())
        return Owned();
    return Fold(folder, path);
}

Owned GetRelativePath(Text from, Text to)
{
    if (from.IsEmpty() || to.IsEmpty())
        return Owned();
    const Owned fromPath = GetAbsolutePath(from);
    const Owned toPath = GetAbsolutePath(to);
    if (fromPath.IsEmpty() || toPath.IsEmpty())
        return Owned();
    Qel::Array<Text> fromSegments, toSegments;
    if (!SplitSegments(fromPath, fromSegments) || !SplitSegments(toPath, toSegments))
        return Owned();
    // from names a file: its folder is every segment but the last. A from that ends with a
    // separator names the folder itself, as it does for CombinePath.
    const bool fromIsFolder = IsSeparator(from[from.Length() - 1]);
    const uint32_t folderCount =
        fromIsFolder ? fromSegments.Count() : fromSegments.Count() > 0 ? fromSegments.Count() - 1 : 0;
    const uint32_t toCount = toSegments.Count();
    uint32_t common = 0;
    while (common < folderCount && common < toCount && fromSegments[common].Equals(toSegments[common]))
        ++common;

    Owned out;
    bool ok = true;
    if (common == folderCount) {
        ok = out.AppendUnit(u'.');
    } else {
        for (uint32_t up = common; ok && up < folderCount; ++up) {
            if (up > common)
                ok = out.AppendUnit(kSeparator);
            ok = ok && out.Append(Text(u".."));
        }
    }
    for (uint32_t i = common; ok && i < toCount; ++i)
        ok = out.AppendUnit(kSeparator) && out.Append(toSegments[i]);
    return ok ? out : Owned();
}

} // namespace Zorbel
