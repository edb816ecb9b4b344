/*
 * Checks a fixed catalogue of languages that can be reached in three ways: grouped by continent,
 * as one flat list, and by code. The first test pins the order, size and end entries of the
 * groups, the second walks the flat list for unique codes and filled names, and the third compares
 * addresses to show that lookups and groups hand out the same objects.
 */
#include "services/ai/green_lang.h"
#include "support/qstring_print.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace zelvora;

TEST(GreenLangCatalogue, SixGroupsInOrderHoldingTheirLanguages) {
    struct Group {
        const char* key;
        int count;
        const char* first;
        const char* last;
    } groups[] = {
        {"greenContinentAsia", 37, "ko", "bo"},       {"greenContinentEurope", 41, "en", "az"},
        {"greenContinentMiddleEast", 6, "ar", "ku"},  {"greenContinentAfrica", 20, "sw", "bm"},
        {"greenContinentAmericas", 5, "qu", "es_419"}, {"greenContinentOceania", 17, "sm", "chk"},
    };
    const auto& catalogue = greenLangGroups();
    // The loop below indexes six groups, so a wrong size has to end the test here.
    ASSERT_EQ(catalogue.size(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(catalogue[i].key, QString::fromLatin1(groups[i].key));
        ASSERT_EQ(catalogue[i].langs.size(), groups[i].count) << groups[i].key;
        EXPECT_EQ(catalogue[i].langs.first()->code, QString::fromLatin1(groups[i].first));
        EXPECT_EQ(catalogue[i].langs.last()->code, QString::fromLatin1(groups[i].last));
        EXPECT_FALSE(catalogue[i].emoji.isEmpty());
    }
    QStringList leading;
    for (int i = 0; i < 4; ++i) leading << catalogue[0].langs[i]->code;
    EXPECT_EQ(leading, (QStringList{"ko", "ja", "zh", "zh_TW"}));
    // The flat list holds as many entries as the groups together: 37 + 41 + 6 + 20 + 5 + 17 = 126.
    EXPECT_EQ(greenLangs().size(), 126);
}

TEST(GreenLangCatalogue, EntriesAreUniqueNamedAndNineGoViaChinese) {
    QSet<QString> codes;
    QStringList via;
    for (const GreenLang* g : greenLangs()) {
        EXPECT_FALSE(codes.contains(g->code)) << g->code.toStdString();
        codes.insert(g->code);
        EXPECT_FALSE(g->name.isEmpty());
        EXPECT_FALSE(g->nativeName.isEmpty()) << g->code.toStdString();
        if (g->viaChinese) via << g->code;
    }
    // Order counts as well: via fills in the order of the flat list, so swapping two of these nine
    // entries breaks this check.
    EXPECT_EQ(via, (QStringList{"te", "or", "my", "ne", "sm", "to", "ty", "tpi", "ho"}));
    struct Named {
        const char* code;
        const char* name;
        const char* native;
    } named[] = {
        {"ko", "Korean", "한국어"},   {"zh_TW", "Chinese (Traditional)", "中文(繁)"},
        {"si", "Sinhala", "සිංහල"}, {"pt_BR", "Brazilian Portuguese", "Português (BR)"},
        {"tpi", "Tok Pisin", "Tok Pisin"},
    };
    for (const Named& n : named) {
        const GreenLang* g = greenLangFind(QString::fromLatin1(n.code));
        ASSERT_NE(g, nullptr) << n.code;
        EXPECT_EQ(g->name, QString::fromUtf8(n.name));
        EXPECT_EQ(g->nativeName, QString::fromUtf8(n.native));
    }
}

TEST(GreenLangCatalogue, LookupsAnswerTheOneEntry) {
    EXPECT_EQ(greenLangFind(QStringLiteral("ja")), &greenOf(QStringLiteral("ja")));
    EXPECT_EQ(greenLangFind(QStringLiteral("xx")), nullptr);
    // An unknown code gives null from greenLangFind but the ja entry from greenOf, which returns a
    // reference and so must name some entry.
    EXPECT_EQ(&greenOf(QStringLiteral("xx")), greenLangFind(QStringLiteral("ja")));
    EXPECT_EQ(&greenOf(QStringLiteral("de")), greenLangGroups()[1].langs[2]);
}
