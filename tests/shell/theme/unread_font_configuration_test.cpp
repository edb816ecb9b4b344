// A test program's end gives fontconfig an empty configuration only when no font was loaded.

#include "support/unread_font_configuration.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

int installedFaces() {
    const FcFontSet* set = FcConfigGetFonts(nullptr, FcSetSystem);
    return set ? set->nfont : 0;
}

// Taken for unread, the configuration the fonts came from would be swapped for one of no faces,
// and every later match would find none.
TEST(UnreadFontConfiguration, AProcessThatLoadedFontsKeepsEveryFace) {
    ASSERT_FALSE(QFontDatabase::families().isEmpty());
    const int faces = installedFaces();
    ASSERT_GT(faces, 0);
    EXPECT_TRUE(fontConfigurationLoaded());
    dropUnreadFontConfiguration();
    EXPECT_EQ(installedFaces(), faces);
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    EXPECT_NE(match, nullptr);
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
}

} // namespace
} // namespace zelvora::test
