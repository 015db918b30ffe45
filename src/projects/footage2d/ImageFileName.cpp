#include "projects/footage2d/ImageFileName.h"

#include "base/Path.h"
#include "projects/file/RecordReading.h"

namespace Ostrel::Projects::Detail {

Qel::String<char> MakeProjectRelativePath(Qel::ConstString<char16_t> projectPath, Qel::ConstString<char16_t> name)
{
    Qel::String<char> out;
    if (name.Length() == 0)
        return out;
    Qel::String<char16_t> relative;
    if (projectPath.Length() != 0)
        relative = Zorbel::GetRelativePath(projectPath, name);
    if (relative.IsEmpty())
        relative = name;
    if (!Qel::Utf16ToUtf8(out, relative))
        out = Qel::String<char>();
    return out;
}

Qel::String<char16_t> ResolveProjectPath(Qel::ConstString<char16_t> projectPath, Qel::ConstString<char> name)
{
    Qel::String<char16_t> wide;
    if (name.Length() == 0 || !Qel::Utf8ToUtf16(wide, name))
        return Qel::String<char16_t>();
    return Zorbel::CombinePath(projectPath, wide);
}

bool WriteFileNameElement(Qel::XmlWriter& writer, Qel::ConstString<char> element,
                          Qel::ConstString<char16_t> projectPath, Qel::ConstString<char16_t> name)
{
    const Qel::String<char> stored = MakeProjectRelativePath(projectPath, name);
    bool ok = writer.BeginElement(element);
    ok = writer.WriteAttribute("fileName", stored) && ok;
    return writer.EndElement() && ok;
}

bool ReadFileNameElement(Qel::XmlReader& reader, Qel::ConstString<char16_t> projectPath, Qel::String<char16_t>& name)
{
    bool found = false;
    ReadRecordElement(reader, [&](Qel::ConstString<char> attribute, Qel::ConstString<char>) {
        if (!attribute.Equals("fileName"))
            return;
        Qel::String<char> storage;
        Qel::ConstString<char> text;
        if (!reader.TextValue(storage, text))
            return;
        name = ResolveProjectPath(projectPath, text);
        found = true;
    });
    return found;
}

} // namespace Ostrel::Projects::Detail
