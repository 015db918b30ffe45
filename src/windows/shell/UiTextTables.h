#pragma once
// The interface text tables by language, as the lookups (Localization.cpp) read them: each entry
// is a view of a literal of the program's constant data, so the tables allocate nothing. An entry
// without text is the empty view.
#include <cstdint>

#include "base/ConstString.h"

namespace Ostrel::Localization::Tables {

struct TextTable {
    const Qel::ConstString<char16_t>* entries;
    uint32_t count;
};

// The main texts (132 ids), the status-bar hints (8), the tutorial texts (78), the control help
// (1) and the function help's titles and bodies (14), one table per language.
extern const TextTable kUiEnglish, kUiJapanese;
extern const TextTable kToolHintEnglish, kToolHintJapanese;
extern const TextTable kTutorialEnglish, kTutorialJapanese;
extern const TextTable kControlHelpEnglish, kControlHelpJapanese;
extern const TextTable kSectionEnglish, kSectionJapanese;

// Japanese display names of enumerations whose English names are the project file's names.
extern const TextTable kDepthBrushOperationJapanese;
extern const TextTable kLayerPropertyJapanese;
extern const TextTable kExportPageJapanese;
extern const TextTable kModelTemplateJapanese;
extern const TextTable kModelOriginJapanese;
extern const TextTable kModelTextureAlignJapanese;
extern const TextTable kVertexAddRuleJapanese;

// Display names that are the same in both languages (and differ from the file's names).
extern const TextTable kModelFileFormat;
extern const TextTable kModelTextureFileFormat;

} // namespace Ostrel::Localization::Tables
