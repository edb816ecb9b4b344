/*
 * Pins down the locale table and the lookups built around it: row order, text direction, names,
 * flags and the mapping from system tags to app codes. The tests only read the table, so they can
 * run in any order. Unknown codes are tried as well, and the fallback differs by lookup: false for
 * direction, the code itself for names, a globe for flags and "ko" for system tags.
 */
#include "util/locale_table.h"

#include "support/qstring_print.h"
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

using namespace zelvora;

namespace {
// Takes code points as numbers, so emoji and invisible characters stay readable in the source.
// Points above 0xFFFF become two UTF-16 units in the QString.
QString cp(std::initializer_list<char32_t> points) {
    return QString::fromUcs4(points.begin(), qsizetype(points.size()));
}
const QString kGlobe = cp({0x1F310});
} // namespace

TEST(LocaleTable, IteratesInTableOrderFirstClassFirst) {
    QStringList codes;
    for (const LocaleInfo& row : kLocaleByCode())
        codes << row.code;
    const QStringList head{"en", "ko", "ja", "zh", "zh_TW", "zh_HK", "th", "mn", "fa", "ar", "af"};
    // Only the first eleven codes and the last one are fixed, so a row added between them leaves
    // these two checks alone.
    EXPECT_EQ(codes.mid(0, head.size()), head);
    EXPECT_EQ(codes.last(), "sd");
    EXPECT_EQ(QSet<QString>(codes.cbegin(), codes.cend()).size(), codes.size()) << "duplicate code";

    // Two or three lower-case letters, then at most one part after an underscore: "es_419" and
    // "zh_TW" match, "zh-TW" does not.
    static const QRegularExpression wellFormed(QStringLiteral("^[a-z]{2,3}(_[A-Za-z0-9]+)?$"));
    for (const LocaleInfo& row : kLocaleByCode()) {
        EXPECT_TRUE(wellFormed.match(row.code).hasMatch()) << row.code.toStdString();
        EXPECT_FALSE(row.nativeName.isEmpty()) << row.code.toStdString();
        EXPECT_FALSE(row.englishName.isEmpty()) << row.code.toStdString();
    }
}

TEST(LocaleTable, RightToLeftRows) {
    QStringList rtl;
    for (const LocaleInfo& row : kLocaleByCode())
        if (row.rtl) rtl << row.code;
    // Lists compare in order, so this fixes both which rows are right-to-left and their sequence
    // in the table.
    EXPECT_EQ(rtl, (QStringList{"fa", "ar", "ckb", "ps", "ur", "dv", "ks", "pa_PK", "sd"}));
    EXPECT_TRUE(localeIsRtl("pa_PK"));
    EXPECT_FALSE(localeIsRtl("en"));
    EXPECT_FALSE(localeIsRtl("xx"));
}

TEST(LocaleTable, Names) {
    struct Case {
        const char* code;
        QString native;
        QString english;
        QString display;
    };
    // The display name is the English name with the native one in brackets, or a single name when
    // both are equal, as for "Afrikaans". An unknown code stands for its own names, so "xx" also
    // appears once.
    const Case cases[] = {
        {"en", "English", "English", "English"},
        {"ko", "한국어", "Korean", "Korean (한국어)"},
        {"af", "Afrikaans", "Afrikaans", "Afrikaans"},
        {"zh_TW", "繁體中文（台灣）", "Chinese (Traditional, Taiwan)",
         "Chinese (Traditional, Taiwan) (繁體中文（台灣）)"},
        {"es_419", "Español (Latinoamérica)", "Spanish (Latin America)",
         "Spanish (Latin America) (Español (Latinoamérica))"},
        {"sat", "ᱥᱟᱱᱛᱟᱲᱤ", "Santali", "Santali (ᱥᱟᱱᱛᱟᱲᱤ)"},
        {"xx", "xx", "xx", "xx"},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(localeNativeName(c.code), c.native);
        EXPECT_EQ(localeEnglishName(c.code), c.english);
        EXPECT_EQ(localeDisplayName(c.code), c.display);
    }
    // Must stop the test on failure, because the next line dereferences the result. The "MN" check
    // shows that lookup is case-sensitive.
    ASSERT_NE(kLocaleByCode().find("mn"), nullptr);
    EXPECT_EQ(kLocaleByCode().find("mn")->nativeName, "Монгол");
    EXPECT_EQ(kLocaleByCode().find("MN"), nullptr);
}

TEST(LocaleTable, Flags) {
    // Builds a flag from two regional indicator symbols, counted from 0x1F1E6 for A. K is 10
    // further, giving 0x1F1F0. Both letters must be upper-case A to Z.
    auto region = [](char a, char b) {
        return cp({char32_t(0x1F1E6 + (a - 'A')), char32_t(0x1F1E6 + (b - 'A'))});
    };
    struct Case {
        const char* code;
        QString flag;
    };
    // The region cannot be derived from the code: "en" gives GB and "es_419" gives MX. "cy"
    // expects a sequence of seven code points instead of a letter pair.
    const Case cases[] = {
        {"ko", region('K', 'R')},
        {"en", region('G', 'B')},
        {"es_419", region('M', 'X')},
        {"zh_HK", region('H', 'K')},
        {"gu", region('I', 'N')}, // a flag without a row in the table
        {"tl", region('P', 'H')},
        {"cy", cp({0x1F3F4, 0xE0067, 0xE0062, 0xE0077, 0xE006C, 0xE0073, 0xE007F})},
        {"eo", cp({0x1F30D})},
        {"bo", kGlobe}, // a row without a flag
        {"ks", kGlobe},
        {"xx", kGlobe},
    };
    for (const Case& c : cases)
        EXPECT_EQ(localeFlag(c.code), c.flag) << c.code;
}

TEST(LocaleTable, SystemLocaleToAppCode) {
    struct Case {
        const char* tag;
        const char* code;
    };
    // Case and the choice of hyphen or underscore do not matter, as "ZH_hant" shows. For Chinese
    // the region outweighs the script, so "zh-Hans-MO" gives "zh_HK". A row in the table is not
    // enough to be chosen: "fa" has one, yet "fa-IR" gives "ko". The language part must match
    // whole, so "english" is not read as "en".
    const Case cases[] = {
        {"en-US", "en"},    {"en-GB", "en"},         {"en", "en"},         {"ko-KR", "ko"},
        {"ja_JP", "ja"},    {"th-TH", "th"},         {"zh-CN", "zh"},      {"zh-Hans", "zh"},
        {"zh-TW", "zh_TW"}, {"zh-Hant", "zh_TW"},    {"ZH_hant", "zh_TW"}, {"zh-Hant-HK", "zh_HK"},
        {"zh-MO", "zh_HK"}, {"zh-Hans-MO", "zh_HK"}, {"de-DE", "ko"},      {"fr", "ko"},
        {"fa-IR", "ko"},    {"mn-MN", "ko"},         {"", "ko"},           {"-", "ko"},
        {"english", "ko"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(systemLocaleToAppCode(c.tag), c.code) << c.tag;
}
