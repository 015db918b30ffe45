#pragma once
// The interface language and the lookups of every visible text. Windows ask for their labels,
// titles, hints, help paragraphs and enumeration names by number; each lookup reads the language
// at the call and returns a new text of the caller's own. An id outside a table, or an entry
// without text, gives the empty text.
//
// Label columns: GetUiText pads a label with spaces to a minimum width, so that the controls of
// a group start in one column. English counts one column per character; Japanese counts the
// columns the text takes on screen, two for a full-width and one for a half-width character, the
// proportion in which the text layout measures them.
#include <cstdint>

#include "base/ConstString.h"
#include "base/String.h"
#include "projects/file/Enumerations.h"

namespace Ostrel::Localization {

inline constexpr uint32_t kEnglish = 0;
inline constexpr uint32_t kJapanese = 1;

// kJapanese selects the Japanese texts, every other value the English ones. Written once by the
// program entry before the frame starts, read only afterwards.
extern uint32_t CurrentLanguage;

// The language a locale name selects: Japanese when its language part is "ja" ("ja",
// "ja_JP.UTF-8", "ja.eucJP", "ja@..."), English for everything else, null and "" included.
uint32_t LanguageOfLocale(const char* localeName);

// --- Lookups by number
// Main texts 0-131; minimumWidth 0 pads nothing, and an id out of range is never padded.
Qel::String<char16_t> GetUiText(int32_t id, uint32_t minimumWidth = 0);
// Status-bar hints 0-7.
Qel::String<char16_t> GetToolHintText(int32_t id);
// Tutorial titles, headings, paragraphs and captions 0-77.
Qel::String<char16_t> GetHelpText(int32_t id);
// The key list of the control help: id 0 only.
Qel::String<char16_t> GetControlHelpText(int32_t id);
// Function help: even ids 0-12 are topic titles, the following odd id the topic's body.
Qel::String<char16_t> GetSectionText(int32_t id);

// --- Display names of enumeration values (empty for a value without one)
Qel::String<char16_t> GetDepthBrushOperationText(Projects::DepthBrushOperation value);
Qel::String<char16_t> GetDepthTypeText(Projects::DepthType value);
Qel::String<char16_t> GetDepthMapInterpText(Projects::DepthMapInterp value);
Qel::String<char16_t> GetLayerPropertyText(Projects::PropertyListColumn value);
Qel::String<char16_t> GetExportPageText(Projects::ExportPage value);
Qel::String<char16_t> GetModelFileFormatText(Projects::ModelFileFormat value);
Qel::String<char16_t> GetModelTemplateText(Projects::ModelTemplate value);
Qel::String<char16_t> GetModelOriginText(Projects::ModelOrigin value);
Qel::String<char16_t> GetModelTextureFileFormatText(Projects::ModelTextureFileFormat value);
Qel::String<char16_t> GetModelTextureAlignText(Projects::ModelTextureAlign value);
Qel::String<char16_t> GetVertexAddRuleText(Projects::VertexAddRule value);

// --- The building blocks of the lookups
// A copy of text followed by spaces up to minimumWidth characters (a plain copy when it is
// already that long).
Qel::String<char16_t> PadToWidth(Qel::ConstString<char16_t> text, uint32_t minimumWidth);
// The same, with the width counted in screen columns (full-width 2, half-width 1).
Qel::String<char16_t> PadToAnsiWidth(Qel::ConstString<char16_t> text, uint32_t minimumWidth);
// An ASCII enumeration name as UTF-16.
Qel::String<char16_t> WidenName(Qel::ConstString<char> name);

namespace Detail {
// The lookups that own tables of their own.
enum class Lookup : uint32_t {
    UiText, ToolHint, Help, ControlHelp, Section,
    DepthBrushOperation, LayerProperty, ExportPage, ModelTemplate, ModelOrigin, ModelTextureAlign,
    VertexAddRule, ModelFileFormat, ModelTextureFileFormat,
};
// Whether a lookup has read its table of a language yet: lookups read only the tables of the
// language in use. (The two single-table lookups count their one table as English's.)
bool IsTableFilled(Lookup lookup, uint32_t language);
} // namespace Detail

} // namespace Ostrel::Localization
