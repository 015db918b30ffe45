// The interface language and text lookups: the language a locale selects, every fixed text of
// every table in both languages against the program's written list (VerbatimTexts.h), the
// ranges, the label padding of both languages, the control help's key list and the form of the
// texts that are our own wording (tutorial paragraphs and function-help bodies).
#include "platform/UserLocale.h"
#include "support/Utf16Text.h"
#include "windows/shell/Localization.h"
#include "windows/shell/ProgramEntry.h"

#include <gtest/gtest.h>

#include "VerbatimTexts.h"

#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace L = Ostrel::Localization;
namespace P = Ostrel::Projects;
using TestSupport::Utf16;
using TestSupport::Utf8;

std::u16string Of(const Qel::String<char16_t>& text) { return std::u16string(text.View()); }

// Sets the language for one scope.
struct Language {
    explicit Language(uint32_t language) : saved(L::CurrentLanguage) { L::CurrentLanguage = language; }
    ~Language() { L::CurrentLanguage = saved; }
    uint32_t saved;
};

constexpr uint32_t kBoth[] = {L::kEnglish, L::kJapanese};

const char* NameOf(uint32_t language) { return language == L::kJapanese ? "Japanese" : "English"; }

// The row's text in a language, or nothing when the row gives none literally.
std::optional<std::u16string> Expected(const TestData::TextRow& row, uint32_t language)
{
    const char* text = language == L::kJapanese ? row.japanese : row.english;
    if (!text)
        return std::nullopt;
    return Utf16(text);
}

std::vector<std::u16string> Lines(const std::u16string& text)
{
    std::vector<std::u16string> lines;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(u'\n', start);
        lines.push_back(text.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start));
        if (end == std::u16string::npos)
            return lines;
        start = end + 1;
    }
}

// ---------------------------------------------------------------------------------------------
// Language choice

struct Environment {
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
};

void Put(const char* name, const char* value)
{
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

TEST(Localization, LocaleSelectsTheLanguage)
{
    struct Case {
        Environment env;
        uint32_t language;
    };
    const Case cases[] = {
        {{nullptr, nullptr, "ja_JP.UTF-8"}, L::kJapanese},
        {{nullptr, nullptr, "ja"}, L::kJapanese},
        {{nullptr, nullptr, "ja_JP.eucJP"}, L::kJapanese},
        {{nullptr, nullptr, "en_US.UTF-8"}, L::kEnglish},
        {{nullptr, nullptr, "de_DE.UTF-8"}, L::kEnglish},
        {{nullptr, nullptr, "C"}, L::kEnglish},
        {{nullptr, nullptr, "C.UTF-8"}, L::kEnglish},
        {{nullptr, nullptr, "POSIX"}, L::kEnglish},
        {{nullptr, nullptr, ""}, L::kEnglish},
        {{nullptr, nullptr, nullptr}, L::kEnglish},
        // Only the language part counts: not a language merely beginning with "ja".
        {{nullptr, nullptr, "jam_JM"}, L::kEnglish},
        {{"C", nullptr, "ja_JP.UTF-8"}, L::kEnglish},
        {{"", "ja_JP", nullptr}, L::kJapanese},
        {{"", "", "ja_JP.UTF-8"}, L::kJapanese},
        {{nullptr, "en_GB.UTF-8", "ja_JP.UTF-8"}, L::kEnglish},
    };
    const Environment saved = {std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG")};
    const std::string keep[3] = {saved.lcAll ? saved.lcAll : "", saved.lcMessages ? saved.lcMessages : "",
                                 saved.lang ? saved.lang : ""};
    Language restore(L::CurrentLanguage);
    for (const Case& c : cases) {
        Put("LC_ALL", c.env.lcAll);
        Put("LC_MESSAGES", c.env.lcMessages);
        Put("LANG", c.env.lang);
        // Start from the other language, so that a choice that is never made shows.
        L::CurrentLanguage = c.language == L::kJapanese ? L::kEnglish : L::kJapanese;
        Ostrel::ProgramEntry::ChooseLanguage();
        EXPECT_EQ(L::CurrentLanguage, c.language) << "LC_ALL=" << (c.env.lcAll ? c.env.lcAll : "(unset)")
                                                  << " LC_MESSAGES=" << (c.env.lcMessages ? c.env.lcMessages : "(unset)")
                                                  << " LANG=" << (c.env.lang ? c.env.lang : "(unset)");
    }
    Put("LC_ALL", saved.lcAll ? keep[0].c_str() : nullptr);
    Put("LC_MESSAGES", saved.lcMessages ? keep[1].c_str() : nullptr);
    Put("LANG", saved.lang ? keep[2].c_str() : nullptr);
}

// ---------------------------------------------------------------------------------------------
// Fixed texts

template <typename Lookup>
void CheckRows(const char* table, const std::vector<TestData::TextRow>& rows, Lookup lookup)
{
    for (uint32_t language : kBoth) {
        Language scope(language);
        int checked = 0;
        for (const TestData::TextRow& row : rows) {
            const std::optional<std::u16string> expected = Expected(row, language);
            if (!expected)
                continue;
            EXPECT_EQ(Of(lookup(row.id)), *expected) << table << " " << row.id << " " << NameOf(language);
            ++checked;
        }
        EXPECT_GT(checked, 0) << table;
    }
}

TEST(Localization, EveryFixedTextInBothLanguages)
{
    ASSERT_EQ(TestData::kUiTexts.size(), 132u);
    CheckRows("main", TestData::kUiTexts, [](int id) { return L::GetUiText(id); });
    ASSERT_EQ(TestData::kToolHints.size(), 8u);
    CheckRows("hint", TestData::kToolHints, [](int id) { return L::GetToolHintText(id); });
    ASSERT_EQ(TestData::kTutorialTexts.size(), 78u);
    CheckRows("tutorial", TestData::kTutorialTexts, [](int id) { return L::GetHelpText(id); });
    ASSERT_EQ(TestData::kSectionTitles.size(), 7u);
    CheckRows("help title", TestData::kSectionTitles, [](int id) { return L::GetSectionText(id * 2); });

    CheckRows("brush", TestData::kDepthBrushOperationNames,
              [](int v) { return L::GetDepthBrushOperationText(P::DepthBrushOperation(v)); });
    CheckRows("depth type", TestData::kDepthTypeNames, [](int v) { return L::GetDepthTypeText(P::DepthType(v)); });
    CheckRows("interpolation", TestData::kDepthMapInterpNames,
              [](int v) { return L::GetDepthMapInterpText(P::DepthMapInterp(v)); });
    CheckRows("layer property", TestData::kLayerPropertyNames,
              [](int v) { return L::GetLayerPropertyText(P::PropertyListColumn(v)); });
    CheckRows("export page", TestData::kExportPageNames, [](int v) { return L::GetExportPageText(P::ExportPage(v)); });
    CheckRows("model format", TestData::kModelFileFormatNames,
              [](int v) { return L::GetModelFileFormatText(P::ModelFileFormat(v)); });
    CheckRows("template", TestData::kModelTemplateNames,
              [](int v) { return L::GetModelTemplateText(P::ModelTemplate(v)); });
    CheckRows("origin", TestData::kModelOriginNames, [](int v) { return L::GetModelOriginText(P::ModelOrigin(v)); });
    CheckRows("texture format", TestData::kModelTextureFileFormatNames,
              [](int v) { return L::GetModelTextureFileFormatText(P::ModelTextureFileFormat(v)); });
    CheckRows("texture align", TestData::kModelTextureAlignNames,
              [](int v) { return L::GetModelTextureAlignText(P::ModelTextureAlign(v)); });
    CheckRows("vertex rule", TestData::kVertexAddRuleNames,
              [](int v) { return L::GetVertexAddRuleText(P::VertexAddRule(v)); });
}

TEST(Localization, TheWrittenQuirksSurvive)
{
    // Spot checks that do not go through the generated rows: the texts keep their spelling.
    Language english(L::kEnglish);
    EXPECT_EQ(Of(L::GetUiText(107)), u"This project is changed.\u000ASave this ?");
    EXPECT_EQ(Of(L::GetToolHintText(4)), u"Set the depth value of the vertex in L click");
    EXPECT_EQ(Of(L::GetHelpText(22)).substr(0, 6), u"Regist");
    EXPECT_EQ(Of(L::GetHelpText(65)), u"\u25A0Spoit");
    L::CurrentLanguage = L::kJapanese;
    EXPECT_EQ(Of(L::GetUiText(118)), u"アンカーポイト調整");
    EXPECT_EQ(Of(L::GetUiText(75)), u"張り付け");
    EXPECT_EQ(Of(L::GetUiText(94)), Of(L::GetUiText(39)));
}

TEST(Localization, EnglishEnumerationNamesAreTheProjectFilesNames)
{
    Language english(L::kEnglish);
    for (uint32_t v = 0; v < 7; ++v) {
        EXPECT_EQ(Utf8(Of(L::GetDepthBrushOperationText(P::DepthBrushOperation(v)))),
                  std::string(P::GetDepthBrushOperationName(v).View()));
        EXPECT_EQ(Utf8(Of(L::GetLayerPropertyText(P::PropertyListColumn(v)))),
                  std::string(P::GetPropertyListColumnName(v).View()));
        EXPECT_EQ(Utf8(Of(L::GetExportPageText(P::ExportPage(v)))), std::string(P::GetExportPageName(v).View()));
        EXPECT_EQ(Utf8(Of(L::GetModelTemplateText(P::ModelTemplate(v)))), std::string(P::GetModelTemplateName(v).View()));
        EXPECT_EQ(Utf8(Of(L::GetModelOriginText(P::ModelOrigin(v)))), std::string(P::GetModelOriginName(v).View()));
        EXPECT_EQ(Utf8(Of(L::GetModelTextureAlignText(P::ModelTextureAlign(v)))),
                  std::string(P::GetModelTextureAlignName(v).View()));
        EXPECT_EQ(Utf8(Of(L::GetVertexAddRuleText(P::VertexAddRule(v)))), std::string(P::GetVertexAddRuleName(v).View()));
    }
}

TEST(Localization, OutOfRangeGivesEmptyTextWithoutPadding)
{
    for (uint32_t language : kBoth) {
        Language scope(language);
        const std::vector<std::pair<const char*, Qel::String<char16_t>>> cases = {
            {"main -1", L::GetUiText(-1, 20)},
            {"main 132", L::GetUiText(132, 20)},
            {"main min int", L::GetUiText(INT32_MIN, 5)},
            {"hint 8", L::GetToolHintText(8)},
            {"hint -1", L::GetToolHintText(-1)},
            {"tutorial 78", L::GetHelpText(78)},
            {"control help 1", L::GetControlHelpText(1)},
            {"control help -1", L::GetControlHelpText(-1)},
            {"section 14", L::GetSectionText(14)},
            {"brush 6", L::GetDepthBrushOperationText(P::DepthBrushOperation(6))},
            {"depth type 2", L::GetDepthTypeText(P::DepthType(2))},
            {"layer property 9", L::GetLayerPropertyText(P::PropertyListColumn(9))},
            {"export page 2", L::GetExportPageText(P::ExportPage(2))},
            {"model format 1", L::GetModelFileFormatText(P::ModelFileFormat(1))},
            {"texture format 2", L::GetModelTextureFileFormatText(P::ModelTextureFileFormat(2))},
            {"vertex rule 4", L::GetVertexAddRuleText(P::VertexAddRule(4))},
        };
        for (const auto& [name, text] : cases) {
            EXPECT_EQ(text.Length(), 0u) << name << " " << NameOf(language);
            EXPECT_EQ(text.CStr()[0], u'\0') << name;
        }
        // The last ids of each table are there (the range is not one short).
        EXPECT_FALSE(L::GetUiText(131).IsEmpty());
        EXPECT_FALSE(L::GetToolHintText(7).IsEmpty());
        EXPECT_FALSE(L::GetHelpText(77).IsEmpty());
        EXPECT_FALSE(L::GetSectionText(13).IsEmpty());
    }
    Language japanese(L::kJapanese);
    EXPECT_TRUE(L::GetHelpText(73).IsEmpty());
    EXPECT_TRUE(L::GetHelpText(74).IsEmpty());
    EXPECT_EQ(Of(L::GetExportPageText(P::kExportPageSimpleMovie)), u"Simple movie");
    L::CurrentLanguage = L::kEnglish;
    EXPECT_EQ(Of(L::GetHelpText(73)), u"\u25A0VertexInsert(Prim)");
    EXPECT_EQ(Of(L::GetExportPageText(P::kExportPageSimpleMovie)), u"SimpleMovie");
}

TEST(Localization, LookingUpTwiceGivesEqualOwnedTexts)
{
    for (uint32_t language : kBoth) {
        Language scope(language);
        Qel::String<char16_t> first = L::GetUiText(37);
        const Qel::String<char16_t> second = L::GetUiText(37);
        EXPECT_EQ(Of(first), Of(second));
        // Each lookup is the caller's own copy.
        EXPECT_NE(first.CStr(), second.CStr());
        first[0] = u'#';
        EXPECT_NE(Of(L::GetUiText(37)).front(), u'#');
    }
}

// ---------------------------------------------------------------------------------------------
// Padding

TEST(Localization, LabelsArePaddedToColumns)
{
    struct Case {
        uint32_t language;
        int id;
        uint32_t width;
        std::u16string expected;
    };
    const Case cases[] = {
        {L::kEnglish, 37, 15, u"Screen size    "},
        {L::kJapanese, 37, 15, u"画面サイズ     "},
        {L::kEnglish, 37, 0, u"Screen size"},
        {L::kJapanese, 37, 0, u"画面サイズ"},
        {L::kEnglish, 37, 5, u"Screen size"},
        {L::kJapanese, 37, 5, u"画面サイズ"},
        // Exactly as wide as the text: nothing added.
        {L::kEnglish, 37, 11, u"Screen size"},
        {L::kJapanese, 37, 10, u"画面サイズ"},
        {L::kEnglish, 56, 16, u"Prim Scale      "},
        {L::kJapanese, 56, 16, u"Primスケール    "},
        // Japanese entries that keep the English text pad as English does.
        {L::kJapanese, 38, 11, u"FOV        "},
    };
    for (const Case& c : cases) {
        Language scope(c.language);
        EXPECT_EQ(Of(L::GetUiText(c.id, c.width)), c.expected)
            << "text " << c.id << " width " << c.width << " " << NameOf(c.language);
    }
}

TEST(Localization, ColumnWidthCountsHalfWidthCharactersOnce)
{
    struct Case {
        std::u16string text;
        uint32_t width;
        std::u16string expected;
    };
    const Case cases[] = {
        {u"ｶﾀｶﾅ", 6, u"ｶﾀｶﾅ  "},       // half-width katakana: one column each
        {u"カタカナ", 10, u"カタカナ  "}, // full-width: two each
        {u"ｱイ", 5, u"ｱイ  "},
        {u"Zテスト", 4, u"Zテスト"},     // already wider than asked
        {u"", 3, u"   "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Of(L::PadToAnsiWidth(TestSupport::View(c.text), c.width)), c.expected) << Utf8(c.text);
    EXPECT_EQ(Of(L::PadToWidth(TestSupport::View(u"ｶﾀｶﾅ"), 6)), u"ｶﾀｶﾅ  ");
    EXPECT_EQ(Of(L::PadToWidth(TestSupport::View(u"カタカナ"), 6)), u"カタカナ  ");
}

// ---------------------------------------------------------------------------------------------
// Control help

struct ParsedGroup {
    std::u16string name;
    std::vector<std::pair<std::u16string, std::u16string>> entries;
};

// Reads the key list back: groups separated by one empty line, each a bracketed name followed
// by entries of two lines, "- " and the keys, then two spaces and the action.
std::vector<ParsedGroup> ParseControlHelp(const std::u16string& text)
{
    std::vector<ParsedGroup> groups;
    const std::vector<std::u16string> lines = Lines(text);
    size_t i = 0;
    while (i < lines.size()) {
        ParsedGroup group;
        group.name = lines[i++];
        EXPECT_TRUE(group.name.size() > 2 && group.name.front() == u'[' && group.name.back() == u']') << Utf8(group.name);
        while (i < lines.size() && !lines[i].empty()) {
            const std::u16string& keys = lines[i];
            EXPECT_EQ(keys.substr(0, 2), u"- ") << Utf8(keys);
            EXPECT_LT(i + 1, lines.size()) << "an entry without its action";
            if (i + 1 >= lines.size())
                return groups;
            const std::u16string& action = lines[i + 1];
            EXPECT_EQ(action.substr(0, 2), u"  ") << Utf8(action);
            EXPECT_NE(action.substr(2, 1), u" ") << Utf8(action);
            group.entries.emplace_back(keys.substr(2), action.substr(2));
            i += 2;
        }
        groups.push_back(group);
        if (i < lines.size()) {
            ++i; // the one empty line between groups
            EXPECT_LT(i, lines.size()) << "the text ends with an empty line";
            if (i < lines.size()) {
                EXPECT_FALSE(lines[i].empty()) << "two empty lines between groups";
            }
        }
    }
    return groups;
}

TEST(Localization, ControlHelpListsEachLanguagesKeysInItsOwnOrder)
{
    const std::pair<uint32_t, const std::vector<TestData::ControlGroup>*> languages[] = {
        {L::kEnglish, &TestData::kControlHelpEnglish}, {L::kJapanese, &TestData::kControlHelpJapanese}};
    for (const auto& [language, expected] : languages) {
        Language scope(language);
        const std::u16string text = Of(L::GetControlHelpText(0));
        const std::vector<ParsedGroup> groups = ParseControlHelp(text);
        ASSERT_EQ(groups.size(), expected->size()) << Utf8(text);
        for (size_t g = 0; g < groups.size(); ++g) {
            EXPECT_EQ(Utf8(groups[g].name), (*expected)[g].name);
            ASSERT_EQ(groups[g].entries.size(), (*expected)[g].entries.size()) << (*expected)[g].name;
            for (size_t e = 0; e < groups[g].entries.size(); ++e) {
                EXPECT_EQ(Utf8(groups[g].entries[e].first), (*expected)[g].entries[e].keys) << NameOf(language);
                EXPECT_EQ(Utf8(groups[g].entries[e].second), (*expected)[g].entries[e].action) << NameOf(language);
            }
        }
    }
    Language english(L::kEnglish);
    const std::u16string start = Utf16(TestData::kControlHelpEnglishStart);
    EXPECT_EQ(Of(L::GetControlHelpText(0)).substr(0, start.size()), start);
    EXPECT_EQ(start.substr(0, 22), u"[Camera]\n- Shift + Mou");
}

// ---------------------------------------------------------------------------------------------
// Our own wording

bool HasNonAscii(const std::u16string& text)
{
    for (char16_t c : text)
        if (c > 0x7F)
            return true;
    return false;
}

TEST(Localization, TutorialParagraphsHaveTheirLineCounts)
{
    struct Case {
        int id;
        size_t lines;
    };
    // Paragraphs worded by us; 2, 6 and 44 are ours only in Japanese, their English being fixed.
    const Case cases[] = {{2, 1},  {6, 2},  {9, 3},  {13, 3}, {17, 2}, {20, 2}, {26, 2}, {42, 2},
                          {44, 1}, {46, 2}, {49, 2}, {51, 2}, {55, 2}, {58, 3}, {62, 2}, {64, 2}};
    for (uint32_t language : kBoth) {
        Language scope(language);
        for (const Case& c : cases) {
            const std::u16string text = Of(L::GetHelpText(c.id));
            const std::vector<std::u16string> lines = Lines(text);
            EXPECT_EQ(lines.size(), c.lines) << "paragraph " << c.id << " " << NameOf(language) << ": " << Utf8(text);
            for (const std::u16string& line : lines) {
                EXPECT_GE(line.size(), 8u) << "paragraph " << c.id << " " << NameOf(language) << ": " << Utf8(text);
                EXPECT_NE(line.back(), u' ') << Utf8(line);
            }
            EXPECT_EQ(HasNonAscii(text), language == L::kJapanese) << "paragraph " << c.id << " " << Utf8(text);
        }
    }
}

struct Section {
    std::u16string name; // empty: items outside any section
    std::vector<std::u16string> items;
};

// The outline a help body shows, with the first error in its form. Form: optional introduction
// lines and an empty line; then blocks between separators (an empty line, 70 "-", an empty
// line); a block is a section ("■" and its name, then up to two lines of explanation) and its
// items, or items alone; an item is "□" and its name and one or two lines, items separated by
// one empty line.
struct Outline {
    size_t introduction = 0;
    std::vector<Section> sections;
    std::vector<std::u16string> explanations; // every explanation line, in order
    std::vector<std::pair<std::u16string, std::u16string>> itemTexts; // item name, its lines
    std::string error;
};

Outline ParseHelpBody(const std::u16string& body)
{
    Outline out;
    const std::vector<std::u16string> lines = Lines(body);
    const std::u16string rule(70, u'-');
    auto fail = [&](size_t i, const std::string& what) {
        if (out.error.empty())
            out.error = what + " at line " + std::to_string(i + 1) + ": " + (i < lines.size() ? Utf8(lines[i]) : "(end)");
    };
    auto isHead = [](const std::u16string& line, char16_t mark) { return line.size() > 1 && line[0] == mark; };
    auto isText = [&](const std::u16string& line) {
        return !line.empty() && line != rule && !isHead(line, u'■') && !isHead(line, u'□') && line.front() != u' ';
    };
    size_t i = 0;
    if (!lines.empty() && isText(lines[0])) {
        while (i < lines.size() && isText(lines[i]))
            ++i;
        out.introduction = i;
        if (i >= lines.size() || !lines[i].empty())
            fail(i, "introduction not followed by an empty line");
        ++i;
    }
    bool first = true;
    while (i < lines.size() && out.error.empty()) {
        if (!first) {
            if (!(i + 2 < lines.size() && lines[i].empty() && lines[i + 1] == rule && lines[i + 2].empty())) {
                fail(i, "expected an empty line, 70 \"-\" and an empty line");
                break;
            }
            i += 3;
        }
        first = false;
        Section section;
        size_t sectionLines = 0;
        if (i < lines.size() && isHead(lines[i], u'■')) {
            section.name = lines[i].substr(1);
            ++i;
            while (i < lines.size() && isText(lines[i])) {
                out.explanations.push_back(lines[i]);
                ++i;
                ++sectionLines;
            }
            if (sectionLines > 2)
                fail(i, "more than two lines under a section");
        }
        while (i < lines.size() && isHead(lines[i], u'□')) {
            const std::u16string name = lines[i].substr(1);
            section.items.push_back(name);
            ++i;
            size_t n = 0;
            std::u16string text;
            while (i < lines.size() && isText(lines[i])) {
                out.explanations.push_back(lines[i]);
                text += lines[i] + u"\n";
                ++i;
                ++n;
            }
            if (n < 1 || n > 2)
                fail(i, "an item needs one or two lines");
            out.itemTexts.emplace_back(name, text);
            if (i + 1 < lines.size() && lines[i].empty() && isHead(lines[i + 1], u'□'))
                ++i; // the one empty line between items
        }
        if (section.name.empty() && section.items.empty())
            fail(i, "neither a section nor an item");
        else if (!section.name.empty() && section.items.empty() && sectionLines == 0)
            fail(i, "a section with neither lines nor items");
        out.sections.push_back(section);
        if (i < lines.size() && !lines[i].empty())
            fail(i, "unexpected line");
    }
    return out;
}

struct BodyOutline {
    int id;
    size_t introduction;
    std::vector<Section> sections;
};

const std::vector<BodyOutline>& EnglishOutlines()
{
    static const std::vector<BodyOutline> outlines = {
        {1, 0, {{u"Projection", {u"Screen size", u"FOV", u"Banishing distance", u"Banishing point"}}}},
        {3, 0, {{u"Basic", {u"Clear color"}},
                {u"Projection", {u"Screen size", u"FOV", u"Banishing distance", u"Banishing point", u"Z near", u"Z far"}}}},
        {5, 0, {{u"Image", {}}, {u"Unprojection", {u"Screen size", u"FOV", u"Banishing point", u"Anchor point", u"Position"}}}},
        {7, 2, {{u"Depth type", {}}, {u"Mask", {}}, {u"Unprojection plane", {}},
                {u"Depth map", {u"Resolution", u"Resolution is pow 2", u"Interpolation", u"Offset"}}}},
        {9, 0, {{u"Depth brush", {u"Tool", u"Size", u"Fix pow 2", u"Power", u"Fix doubled", u"Value"}},
                {u"Depth map", {u"Cut/Copy/Paste"}}, {u"UnProjectionPlane", {u"Cut/Copy/Paste"}},
                {u"Renderer", {u"Z test"}}}},
        {11, 0, {{u"", {u"Position", u"Translation", u"Time", u"Easing", u"Gaze", u"Pingpong", u"x2 Sampling"}}}},
        {13, 0, {{u"", {u"Format", u"Origin", u"Texture", u"Size", u"Scale", u"Divide", u"Triangle primitive",
                        u"Enable alpha channel", u"Output MapD", u"Enable UTF8 encode", u"Use double slash path",
                        u"Enable absolute path", u"Enable optimize"}}}},
    };
    return outlines;
}

// The same outlines named as the Japanese pages label them.
const std::vector<BodyOutline>& JapaneseOutlines()
{
    static const std::vector<BodyOutline> outlines = {
        {1, 0, {{u"投影(Projection)", {u"画面サイズ", u"FOV", u"焦点距離", u"焦点"}}}},
        {3, 0, {{u"基本情報", {u"背景色"}},
                {u"投影(Projection)", {u"画面サイズ", u"FOV", u"焦点距離", u"焦点", u"Z near", u"Z far"}}}},
        {5, 0, {{u"イメージ", {}}, {u"逆投影", {u"画面サイズ", u"FOV", u"焦点", u"アンカー", u"位置"}}}},
        {7, 2, {{u"深度タイプ", {}}, {u"マスク", {}}, {u"逆投影面", {}},
                {u"深度マップ", {u"解像度", u"解像度を二乗数に固定", u"補間", u"オフセット"}}}},
        {9, 0, {{u"深度ブラシ", {u"操作", u"サイズ", u"二乗数に固定", u"強さ", u"倍数に固定", u"設定値"}},
                {u"深度マップ", {u"Cut/Copy/Paste"}}, {u"逆投影面", {u"Cut/Copy/Paste"}}, {u"レンダラー", {u"Ｚテスト"}}}},
        {11, 0, {{u"", {u"位置", u"移動", u"時間", u"Easing", u"Gaze", u"往復移動", u"倍サンプリング"}}}},
        {13, 0, {{u"", {u"フォーマット", u"原点", u"テクスチャ形式", u"サイズ", u"スケール", u"分母", u"三角形ポリゴンで出力",
                        u"アルファチャンネルを有効", u"MapDを出力", u"UTF8エンコードを使用", u"パスにダブルスラッシュを使用",
                        u"絶対パスを使用", u"最適化を有効"}}}},
    };
    return outlines;
}

TEST(Localization, HelpBodiesFollowTheirOutline)
{
    for (uint32_t language : kBoth) {
        Language scope(language);
        const std::vector<BodyOutline>& outlines = language == L::kJapanese ? JapaneseOutlines() : EnglishOutlines();
        for (const BodyOutline& expected : outlines) {
            const std::u16string body = Of(L::GetSectionText(expected.id));
            const Outline got = ParseHelpBody(body);
            const std::string where = "body " + std::to_string(expected.id) + " " + NameOf(language);
            EXPECT_EQ(got.error, "") << where;
            EXPECT_EQ(got.introduction, expected.introduction) << where;
            ASSERT_EQ(got.sections.size(), expected.sections.size()) << where << "\n" << Utf8(body);
            for (size_t s = 0; s < got.sections.size(); ++s) {
                EXPECT_EQ(Utf8(got.sections[s].name), Utf8(expected.sections[s].name)) << where;
                ASSERT_EQ(got.sections[s].items.size(), expected.sections[s].items.size()) << where;
                for (size_t k = 0; k < got.sections[s].items.size(); ++k)
                    EXPECT_EQ(Utf8(got.sections[s].items[k]), Utf8(expected.sections[s].items[k])) << where;
            }
            // Written in the body's language.
            for (const std::u16string& line : got.explanations) {
                if (language == L::kJapanese) {
                    EXPECT_TRUE(HasNonAscii(line)) << where << ": " << Utf8(line);
                }
            }
        }
    }
}

TEST(Localization, HelpBodiesNameTheChoicesTheyList)
{
    struct Case {
        uint32_t language;
        int id;
        std::u16string item;
        std::vector<std::u16string> words;
    };
    const Case cases[] = {
        {L::kEnglish, 7, u"Interpolation", {u"Linear", u"CubicSpline"}},
        {L::kEnglish, 9, u"Tool", {u"Pen", u"Eraser", u"Spoit", u"Setter", u"VertexAdd", u"VertexMove"}},
        {L::kEnglish, 11, u"Easing", {u"-1.0", u"1.0"}},
        {L::kEnglish, 11, u"Gaze", {u"0.0", u"1.0"}},
        {L::kEnglish, 13, u"Origin", {u"Camera", u"BanishingPoint"}},
        {L::kEnglish, 13, u"Texture", {u"PNG", u"Targa"}},
        {L::kEnglish, 13, u"Size", {u"NPOT", u"Pow2", u"Square"}},
        {L::kJapanese, 9, u"操作", {u"ペン", u"消しゴム", u"スポイト", u"セッター", u"頂点追加", u"頂点移動"}},
        // The Japanese composite body warns about too small and too large clip distances.
        {L::kJapanese, 3, u"Z near", {u"小さすぎる", u"誤差"}},
        {L::kJapanese, 3, u"Z far", {u"大きすぎる", u"誤差"}},
    };
    for (const Case& c : cases) {
        Language scope(c.language);
        const Outline got = ParseHelpBody(Of(L::GetSectionText(c.id)));
        bool found = false;
        for (const auto& [name, text] : got.itemTexts) {
            if (name != c.item)
                continue;
            found = true;
            for (const std::u16string& word : c.words)
                EXPECT_NE(text.find(word), std::u16string::npos) << Utf8(c.item) << " lacks " << Utf8(word);
        }
        EXPECT_TRUE(found) << "body " << c.id << " has no item " << Utf8(c.item);
    }
    // Sections without items explain themselves in their lines.
    Language english(L::kEnglish);
    const std::u16string body7 = Of(L::GetSectionText(7));
    for (const char16_t* word : {u"Map", u"Prim", u"Trn", u"Rot", u"Facing front"})
        EXPECT_NE(body7.find(word), std::u16string::npos) << Utf8(word);
    const std::u16string body5 = Of(L::GetSectionText(5));
    for (const char16_t* word : {u"Targa", u"JPG", u"PNG", u"BMP"})
        EXPECT_NE(body5.find(word), std::u16string::npos) << Utf8(word);
}

} // namespace
