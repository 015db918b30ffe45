#pragma once
// Full paths of the files dropped onto the window, in drop order, until a window takes them.
#include "base/Array.h"
#include "base/ConstString.h"
#include "base/String.h"

namespace Zorbel::DroppedFiles {

using List = Qel::Array<Qel::String<char16_t>>;

List& GetList();
void Append(const Qel::String<char16_t>& path);
uint32_t GetCount();
// A view of the stored path (zero-terminated); empty when the index is out of range.
Qel::ConstString<char16_t> GetPath(uint32_t index);
// Removes min(n, count - index) paths from index on; nothing when index >= count or n == 0.
void Erase(uint32_t index, uint32_t n);
void Clear();

} // namespace Zorbel::DroppedFiles
