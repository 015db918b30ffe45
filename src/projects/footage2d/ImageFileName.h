#pragma once
// The "fileName" element of a draw or mask image: the name is stored relative to the folder of
// the project file, in UTF-8, and resolved against that folder when read. Names stored on
// Windows ("images\shot.png") read like their '/' forms.
#include "base/ConstString.h"
#include "base/String.h"
#include "base/XmlReader.h"
#include "base/XmlWriter.h"

namespace Ostrel::Projects::Detail {

// name (absolute) relative to the folder of the project file projectPath, in UTF-8; empty for an
// empty name. A project without a path yet keeps the name absolute.
Qel::String<char> MakeProjectRelativePath(Qel::ConstString<char16_t> projectPath, Qel::ConstString<char16_t> name);
// A UTF-8 name from the file made absolute against the folder of projectPath; empty stays empty.
Qel::String<char16_t> ResolveProjectPath(Qel::ConstString<char16_t> projectPath, Qel::ConstString<char> name);

// Writes <element fileName="..." />.
bool WriteFileNameElement(Qel::XmlWriter& writer, Qel::ConstString<char> element,
                          Qel::ConstString<char16_t> projectPath, Qel::ConstString<char16_t> name);
// With the reader on the element's start: the last "fileName" attribute resolved against
// projectPath into name (found true), children skipped, the reader left on the element's end.
// False when no "fileName" attribute was there.
bool ReadFileNameElement(Qel::XmlReader& reader, Qel::ConstString<char16_t> projectPath, Qel::String<char16_t>& name);

} // namespace Ostrel::Projects::Detail
