#include "framework/app/DroppedFiles.h"

namespace Zorbel::DroppedFiles {

List& GetList()
{
    static List list;
    return list;
}

void Append(const Qel::String<char16_t>& path)
{
    GetList().PushBack(path);
}

uint32_t GetCount() { return GetList().Count(); }

Qel::ConstString<char16_t> GetPath(uint32_t index)
{
    List& list = GetList();
    if (index >= list.Count())
        return Qel::ConstString<char16_t>();
    return list[index].AsConstString();
}

void Erase(uint32_t index, uint32_t n)
{
    List& list = GetList();
    if (index >= list.Count() || n == 0)
        return;
    const uint32_t available = list.Count() - index;
    list.Erase(index, n < available ? n : available);
}

void Clear()
{
    Erase(0, GetCount());
}

} // namespace Zorbel::DroppedFiles
