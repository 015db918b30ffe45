#pragma once
// For tests of the program's windows without a display: the glyph cache on the pinned test font,
// so that labels measure and the pointer finds titles, rows and fields, and the interface
// language set for the test's lifetime (the windows read it when they are built).
#include "support/GlyphCacheTesting.h"
#include "support/TestFonts.h"
#include "windows/shell/Localization.h"

#include <gtest/gtest.h>

namespace TestSupport {

class InterfaceFont {
public:
    explicit InterfaceFont(uint32_t language = Ostrel::Localization::kEnglish)
        : fonts_({GothicFontFile()}), savedLanguage_(Ostrel::Localization::CurrentLanguage)
    {
        // Fails, not skips: the setup script installs the font.
        EXPECT_FALSE(GothicFontFile().empty()) << "the setup script installs a Japanese font";
        Zorbel::GlyphCache::Global().Configure(TableSettings(fonts_));
        Ostrel::Localization::CurrentLanguage = language;
    }
    ~InterfaceFont()
    {
        Ostrel::Localization::CurrentLanguage = savedLanguage_;
        Zorbel::GlyphCache::Global().Stop();
        Zorbel::GlyphCache::Global().Configure(Zorbel::GlyphCacheSettings{});
    }
    InterfaceFont(const InterfaceFont&) = delete;
    InterfaceFont& operator=(const InterfaceFont&) = delete;

private:
    TestFontConfig fonts_;
    uint32_t savedLanguage_;
};

} // namespace TestSupport
