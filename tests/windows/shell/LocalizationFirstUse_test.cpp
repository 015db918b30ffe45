// The lookups read only the tables of the language in use: a program running in English never
// touches a Japanese table. Its own program, since which tables were read is process-wide.
#include "windows/shell/Localization.h"

#include <gtest/gtest.h>

namespace {

namespace L = Ostrel::Localization;
namespace P = Ostrel::Projects;
using L::Detail::Lookup;

// Every lookup with a table of its own, once.
void LookUpEverything()
{
    for (int id = 0; id < 3; ++id) {
        L::GetUiText(id, 20);
        L::GetToolHintText(id);
        L::GetHelpText(id);
        L::GetControlHelpText(id);
        L::GetSectionText(id);
        L::GetDepthBrushOperationText(P::DepthBrushOperation(id));
        L::GetLayerPropertyText(P::PropertyListColumn(id));
        L::GetExportPageText(P::ExportPage(id));
        L::GetModelTemplateText(P::ModelTemplate(id));
        L::GetModelOriginText(P::ModelOrigin(id));
        L::GetModelTextureAlignText(P::ModelTextureAlign(id));
        L::GetVertexAddRuleText(P::VertexAddRule(id));
    }
}

TEST(LocalizationFirstUse, EachLanguageReadsOnlyItsOwnTables)
{
    // Lookups with a table in each language (the English enumeration names come from the
    // project file's name tables).
    const Lookup twoTables[] = {Lookup::UiText, Lookup::ToolHint, Lookup::Help, Lookup::ControlHelp, Lookup::Section};
    const Lookup japaneseOnly[] = {Lookup::DepthBrushOperation, Lookup::LayerProperty, Lookup::ExportPage,
                                   Lookup::ModelTemplate, Lookup::ModelOrigin, Lookup::ModelTextureAlign,
                                   Lookup::VertexAddRule};

    L::CurrentLanguage = L::kEnglish;
    for (Lookup lookup : twoTables)
        ASSERT_FALSE(L::Detail::IsTableFilled(lookup, L::kEnglish)) << "nothing looked up yet";
    LookUpEverything();
    for (Lookup lookup : twoTables) {
        EXPECT_TRUE(L::Detail::IsTableFilled(lookup, L::kEnglish)) << int(lookup) << ": the lookups arrived";
        EXPECT_FALSE(L::Detail::IsTableFilled(lookup, L::kJapanese)) << int(lookup);
    }
    for (Lookup lookup : japaneseOnly)
        EXPECT_FALSE(L::Detail::IsTableFilled(lookup, L::kJapanese)) << int(lookup);

    L::CurrentLanguage = L::kJapanese;
    LookUpEverything();
    for (Lookup lookup : twoTables)
        EXPECT_TRUE(L::Detail::IsTableFilled(lookup, L::kJapanese)) << int(lookup);
    for (Lookup lookup : japaneseOnly)
        EXPECT_TRUE(L::Detail::IsTableFilled(lookup, L::kJapanese)) << int(lookup);
    L::CurrentLanguage = L::kEnglish;
}

} // namespace
