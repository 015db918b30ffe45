#include "windows/shell/Localization.h"

#include "framework/app/CharWidth.h"
#include "windows/shell/UiTextTables.h"

namespace Ostrel::Localization {

uint32_t CurrentLanguage = kEnglish;

namespace {

using Detail::Lookup;
using Tables::TextTable;

// One bit per lookup and language, set by the lookup's first read of that table. Main thread
// only, like every lookup.
uint32_t g_filled = 0;

uint32_t FilledBit(Lookup lookup, uint32_t language)
{
    return 1u << (uint32_t(lookup) * 2 + (language == kJapanese ? 1 : 0));
}

bool IsJapanese() { return CurrentLanguage == kJapanese; }

// The entry of id, or the empty view outside the table (a negative id compares as a large
// unsigned number).
Qel::ConstString<char16_t> Entry(Lookup lookup, const TextTable& english, const TextTable& japanese, int32_t id)
{
    const uint32_t language = IsJapanese() ? kJapanese : kEnglish;
    const TextTable& table = language == kJapanese ? japanese : english;
    g_filled |= FilledBit(lookup, language);
    return uint32_t(id) < table.count ? table.entries[uint32_t(id)] : Qel::ConstString<char16_t>();
}

// Each language through its own padding rule; ids out of range are never padded.
Qel::String<char16_t> Look(Lookup lookup, const TextTable& english, const TextTable& japanese, int32_t id,
                           uint32_t minimumWidth = 0)
{
    const Qel::ConstString<char16_t> text = Entry(lookup, english, japanese, id);
    if (text.IsEmpty())
        return Qel::String<char16_t>();
    return IsJapanese() ? PadToAnsiWidth(text, minimumWidth) : PadToWidth(text, minimumWidth);
}

// English: the project file's name of the value; Japanese: the table's text.
Qel::String<char16_t> EnumText(Lookup lookup, Qel::ConstString<char> englishName, const TextTable& japanese,
                               uint32_t value)
{
    if (IsJapanese()) {
        g_filled |= FilledBit(lookup, kJapanese);
        if (value >= japanese.count || japanese.entries[value].IsEmpty())
            return Qel::String<char16_t>();
        return PadToAnsiWidth(japanese.entries[value], 0);
    }
    return WidenName(englishName);
}

// A table that serves both languages.
Qel::String<char16_t> SharedText(Lookup lookup, const TextTable& table, uint32_t value)
{
    g_filled |= FilledBit(lookup, kEnglish);
    if (value >= table.count)
        return Qel::String<char16_t>();
    return PadToWidth(table.entries[value], 0);
}

Qel::String<char16_t> PadWith(Qel::ConstString<char16_t> text, uint32_t width, uint32_t minimumWidth)
{
    Qel::String<char16_t> result(text);
    if (minimumWidth > width)
        result.AppendRepeated(minimumWidth - width, u' ');
    return result;
}

} // namespace

uint32_t LanguageOfLocale(const char* localeName)
{
    // language[_territory][.codeset][@modifier]: only the language part counts, so every
    // Japanese territory and code set selects Japanese.
    if (!localeName || localeName[0] != 'j' || localeName[1] != 'a')
        return kEnglish;
    const char next = localeName[2];
    return (next == '\0' || next == '_' || next == '.' || next == '@') ? kJapanese : kEnglish;
}

Qel::String<char16_t> PadToWidth(Qel::ConstString<char16_t> text, uint32_t minimumWidth)
{
    return PadWith(text, text.Length(), minimumWidth);
}

Qel::String<char16_t> PadToAnsiWidth(Qel::ConstString<char16_t> text, uint32_t minimumWidth)
{
    const uint32_t n = text.Length();
    if (minimumWidth <= n)
        return Qel::String<char16_t>(text);
    // The columns the text takes, as the text layout measures it: a full-width character two, a
    // half-width one. (Counting the bytes of our UTF-8 "ANSI" text would give three for a kana.)
    uint64_t columns = 0;
    for (uint32_t i = 0; i < n; ++i)
        columns += Zorbel::IsHalfWidthChar(text[i]) ? 1 : 2;
    return PadWith(text, columns > minimumWidth ? minimumWidth : uint32_t(columns), minimumWidth);
}

Qel::String<char16_t> WidenName(Qel::ConstString<char> name)
{
    return Qel::String<char16_t>(name);
}

Qel::String<char16_t> GetUiText(int32_t id, uint32_t minimumWidth)
{
    return Look(Lookup::UiText, Tables::kUiEnglish, Tables::kUiJapanese, id, minimumWidth);
}

Qel::String<char16_t> GetToolHintText(int32_t id)
{
    return Look(Lookup::ToolHint, Tables::kToolHintEnglish, Tables::kToolHintJapanese, id);
}

Qel::String<char16_t> GetHelpText(int32_t id)
{
    return Look(Lookup::Help, Tables::kTutorialEnglish, Tables::kTutorialJapanese, id);
}

Qel::String<char16_t> GetControlHelpText(int32_t id)
{
    return Look(Lookup::ControlHelp, Tables::kControlHelpEnglish, Tables::kControlHelpJapanese, id);
}

Qel::String<char16_t> GetSectionText(int32_t id)
{
    return Look(Lookup::Section, Tables::kSectionEnglish, Tables::kSectionJapanese, id);
}

Qel::String<char16_t> GetDepthBrushOperationText(Projects::DepthBrushOperation value)
{
    return EnumText(Lookup::DepthBrushOperation, Projects::GetDepthBrushOperationName(value),
                    Tables::kDepthBrushOperationJapanese, value);
}

Qel::String<char16_t> GetDepthTypeText(Projects::DepthType value)
{
    return WidenName(Projects::GetDepthTypeName(value));
}

Qel::String<char16_t> GetDepthMapInterpText(Projects::DepthMapInterp value)
{
    return WidenName(Projects::GetDepthMapInterpName(value));
}

Qel::String<char16_t> GetLayerPropertyText(Projects::PropertyListColumn value)
{
    return EnumText(Lookup::LayerProperty, Projects::GetPropertyListColumnName(value), Tables::kLayerPropertyJapanese,
                    value);
}

Qel::String<char16_t> GetExportPageText(Projects::ExportPage value)
{
    return EnumText(Lookup::ExportPage, Projects::GetExportPageName(value), Tables::kExportPageJapanese, value);
}

Qel::String<char16_t> GetModelFileFormatText(Projects::ModelFileFormat value)
{
    return SharedText(Lookup::ModelFileFormat, Tables::kModelFileFormat, value);
}

Qel::String<char16_t> GetModelTemplateText(Projects::ModelTemplate value)
{
    return EnumText(Lookup::ModelTemplate, Projects::GetModelTemplateName(value), Tables::kModelTemplateJapanese,
                    value);
}

Qel::String<char16_t> GetModelOriginText(Projects::ModelOrigin value)
{
    return EnumText(Lookup::ModelOrigin, Projects::GetModelOriginName(value), Tables::kModelOriginJapanese, value);
}

Qel::String<char16_t> GetModelTextureFileFormatText(Projects::ModelTextureFileFormat value)
{
    return SharedText(Lookup::ModelTextureFileFormat, Tables::kModelTextureFileFormat, value);
}

Qel::String<char16_t> GetModelTextureAlignText(Projects::ModelTextureAlign value)
{
    return EnumText(Lookup::ModelTextureAlign, Projects::GetModelTextureAlignName(value),
                    Tables::kModelTextureAlignJapanese, value);
}

Qel::String<char16_t> GetVertexAddRuleText(Projects::VertexAddRule value)
{
    return EnumText(Lookup::VertexAddRule, Projects::GetVertexAddRuleName(value), Tables::kVertexAddRuleJapanese,
                    value);
}

bool Detail::IsTableFilled(Lookup lookup, uint32_t language)
{
    return (g_filled & FilledBit(lookup, language)) != 0;
}

} // namespace Ostrel::Localization
