#pragma once
// File names of the program: made absolute, combined with a project file's folder and made
// relative to it. Project files keep the names of their images relative to themselves, and
// files written on Windows store them with backslashes, so every input accepts '\' as well as
// '/'; every result uses '/'. Results are folded lexically ("." and ".." segments and doubled
// separators removed, ".." stopping at the root) and have no length limit.
#include "base/ConstString.h"
#include "base/String.h"

namespace Zorbel {

// True for an empty path and any path that does not start with a separator.
bool IsRelativePath(Qel::ConstString<char16_t> path);

// A relative path resolved against the current directory; an absolute path folded. An empty
// path stays empty; the result is empty when the current directory cannot be had.
Qel::String<char16_t> GetAbsolutePath(Qel::ConstString<char16_t> path);

// path resolved against the folder of the file base: an empty or absolute path ignores base;
// an empty base means the current directory, a relative base is first made absolute.
Qel::String<char16_t> CombinePath(Qel::ConstString<char16_t> base, Qel::ConstString<char16_t> path);

// The path of the file to relative to the folder of the file from (from itself when it ends
// with a separator, as for CombinePath), in the form "./img/a.png"
// for names at or below that folder and "../q/x.png" for others. Relative inputs are resolved
// against the current directory first; empty when either input is empty. Names compare
// exactly, as the file system does. CombinePath(from, GetRelativePath(from, to)) gives to
// (folded) back.
Qel::String<char16_t> GetRelativePath(Qel::ConstString<char16_t> from, Qel::ConstString<char16_t> to);

} // namespace Zorbel

namespace Qel::Path {

// The path up to and including its last separator ('/' or '\'); empty when it has none.
// C:\a/b\c.png gives C:\a/b\ and c.png gives an empty view.
template <typename T>
ConstString<T> GetDirectory(ConstString<T> path)
{
    for (uint32_t i = path.Length(); i-- > 0;) {
        if (path[i] == T('/') || path[i] == T('\\'))
            return ConstString<T>::Slice(path, 0, i + 1);
    }
    return ConstString<T>();
}

// The part after the last separator; the whole path when it has none. Keeps the input's
// terminator mark. a/b\c gives c; a path ending in a separator gives an empty name.
template <typename T>
ConstString<T> GetFileName(ConstString<T> path)
{
    for (uint32_t i = path.Length(); i-- > 0;) {
        if (path[i] == T('/') || path[i] == T('\\'))
            return ConstString<T>::Slice(path, i + 1);
    }
    return path;
}

// The part before the last '.', searched over the whole text (a dot in a folder name counts
// when the file name has none); empty when there is no '.'. Never marked terminated.
// Callers that derive file names from it look at the file name alone first.
template <typename T>
ConstString<T> GetWithoutExtension(ConstString<T> path)
{
    for (uint32_t i = path.Length(); i-- > 0;) {
        if (path[i] == T('.'))
            return ConstString<T>::Units(path.Text(), i);
    }
    return ConstString<T>();
}

// The part from the last '.' to the end, dot included; empty when there is no '.'.
template <typename T>
ConstString<T> GetExtension(ConstString<T> path)
{
    for (uint32_t i = path.Length(); i-- > 0;) {
        if (path[i] == T('.'))
            return ConstString<T>::Slice(path, i);
    }
    return ConstString<T>();
}

template <typename T>
ConstString<T> GetFileName(const String<T>& path)
{
    return GetFileName(path.AsConstString());
}
template <typename T>
ConstString<T> GetWithoutExtension(const String<T>& path)
{
    return GetWithoutExtension(path.AsConstString());
}
template <typename T>
ConstString<T> GetExtension(const String<T>& path)
{
    return GetExtension(path.AsConstString());
}

// A relative path joined to the current directory, an absolute one folded.
inline String<char16_t> GetAbsolutePathOf(const String<char16_t>& path)
{
    return Zorbel::GetAbsolutePath(path.AsConstString());
}

} // namespace Qel::Path
