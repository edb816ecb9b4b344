#include "services/study/study_galaxy_data.h"
#include "ui/report/word_galaxy_page.h"

#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <cmath>

using namespace zelvora;

namespace {

QJsonObject galaxyDoc(std::initializer_list<std::pair<const char*, const char*>> enAndTerm) {
    QJsonArray paras;
    int n = 1;
    for (const auto& [en, term] : enAndTerm)
        paras.append(QJsonObject{{"num", QString::number(n++)}, {"en", QString::fromUtf8(en)}, {"term", QString::fromUtf8(term)}});
    return QJsonObject{{"title", "Galaxy"}, {"paragraphs", paras}};
}

QList<std::pair<QString, int>> galaxyTranslations(const GalaxyData& d, const QString& source) {
    for (const GalaxyTermPairs& p : d.termPairs)
        if (p.source == source) return QList<std::pair<QString, int>>(p.translations.begin(), p.translations.end());
    return {};
}

} // namespace

TEST(StudyGalaxyData, WordsAreCountedLowerCasedWithoutStopWordsShortWordsOrDigits) {
    struct Case {
        const char* en;
        QHash<QString, int> expected;
    };
    const Case cases[] = {
        {"Covenant covenant COVENANT", {{"covenant", 3}}},
        {"the of and which whose Upon every", {}},
        {"ox go at 123 4567", {}},
        {"abc123def", {{"abc", 1}, {"def", 1}}},
        {"The Lord's word, the Lord\u2019s word", {{"lord's", 1}, {"lord\u2019s", 1}, {"word", 2}}},
        {"well-known -dash 'quote' x-ray", {{"well-known", 1}, {"dash", 1}, {"quote'", 1}, {"x-ray", 1}}},
        {"Caf\u00e9 \u00c9COLE na\u00efve", {{"caf\u00e9", 1}, {"\u00e9cole", 1}, {"na\u00efve", 1}}},
        {"  spaced   out  ", {{"spaced", 1}, {"out", 1}}},
        {"", {}},
    };
    for (const Case& c : cases) {
        const GalaxyData d = _scriptureGalaxyData(galaxyDoc({{c.en, ""}}));
        EXPECT_EQ(d.wordCounts, c.expected) << c.en;
    }
}

TEST(StudyGalaxyData, TermLinesGivePairsWithTheNonKoreanSideAsSource) {
    const GalaxyData d = _scriptureGalaxyData(galaxyDoc({
        {"word", "Covenant \u2192 \uc5b8\uc57d\n\uc5b8\uc57d \u2192 Covenant\n\uc740\ud61c \u2192 \uc790\ube44\n"
                 "grace \u2192 mercy\n\u2192 starts with arrow\nno arrow here\nleft \u2192   \n   \u2192 right\n"
                 "first \u2192 second \u2192 third"},
        {"word", "Covenant \u2192 \uacc4\uc57d\nCovenant \u2192 \uc5b8\uc57d"},
    }));
    EXPECT_EQ(galaxyTranslations(d, "Covenant"),
              (QList<std::pair<QString, int>>{{"\uc5b8\uc57d", 3}, {"\uacc4\uc57d", 1}}));
    // Korean on both sides keeps its order.
    EXPECT_EQ(galaxyTranslations(d, "\uc740\ud61c"), (QList<std::pair<QString, int>>{{"\uc790\ube44", 1}}));
    EXPECT_EQ(galaxyTranslations(d, "grace"), (QList<std::pair<QString, int>>{{"mercy", 1}}));
    EXPECT_EQ(galaxyTranslations(d, "first"), (QList<std::pair<QString, int>>{{"second \u2192 third", 1}}));
    QStringList sources;
    for (const GalaxyTermPairs& p : d.termPairs) sources << p.source;
    EXPECT_EQ(sources, (QStringList{"Covenant", "\uc740\ud61c", "grace", "first"}));
    EXPECT_EQ(d.termPairs.first().total(), 4);
}

TEST(StudyGalaxyData, OddFilesGiveNothingOrOnlyWhatIsReadable) {
    EXPECT_TRUE(_scriptureGalaxyData(QJsonObject{}).wordCounts.isEmpty());
    EXPECT_TRUE(_scriptureGalaxyData(QJsonObject{{"paragraphs", "not a list"}}).wordCounts.isEmpty());
    // Texts under "cells" alone give no words.
    const QJsonObject cellsOnly{{"columns", QJsonArray{QJsonObject{{"id", "a"}}}},
                                {"paragraphs", QJsonArray{QJsonObject{{"num", "1"}, {"cells", QJsonObject{{"a", "covenant grace"}}}}}}};
    EXPECT_TRUE(_scriptureGalaxyData(cellsOnly).wordCounts.isEmpty());
    const QJsonObject odd{{"paragraphs", QJsonArray{7, "text", QJsonArray{}, QJsonObject{{"en", 42}, {"term", QJsonArray{"a \u2192 b"}}},
                                                    QJsonObject{{"en", QJsonObject{}}, {"term", 3}},
                                                    QJsonObject{{"en", "mercy endures"}, {"term", QJsonValue::Null}}}}};
    const GalaxyData d = _scriptureGalaxyData(odd);
    EXPECT_EQ(d.wordCounts, (QHash<QString, int>{{"mercy", 1}, {"endures", 1}}));
    EXPECT_TRUE(d.termPairs.isEmpty());
}

TEST(StudyGalaxyRandom, SameSeedSameDrawsAllInUnitRange) {
    GalaxyRandom a(7), b(7), c(3);
    bool differs = false;
    for (int i = 0; i < 1000; ++i) {
        const double x = a.next();
        EXPECT_EQ(x, b.next());
        EXPECT_GE(x, 0.0);
        EXPECT_LT(x, 1.0);
        if (x != c.next()) differs = true;
    }
    EXPECT_TRUE(differs);
}

// ---- the graph ----

namespace {

GalaxyData galaxyWords(int distinct) {
    GalaxyData d;
    for (int i = 0; i < distinct; ++i) d.wordCounts.insert(QStringLiteral("word%1").arg(QChar(u'a' + i % 26)) + QString(i / 26, u'z'), i + 1);
    return d;
}

} // namespace

TEST(StudyGalaxyGraph, TakesTheSeventyMostFrequentWordsWithTheirCounts) {
    _WordGalaxyDialogState s;
    s._buildGraph(galaxyWords(200));
    ASSERT_EQ(s._nodes.size(), 70);
    EXPECT_TRUE(s._edges.isEmpty());
    EXPECT_EQ(s._nodes.first().weight, 200);
    EXPECT_EQ(s._nodes.last().weight, 131);
    for (int i = 0; i < s._nodes.size(); ++i) {
        EXPECT_EQ(s._index.value("S|" + s._nodes.at(i).word, -1), i);
        if (i > 0) {
            EXPECT_GT(s._nodes.at(i - 1).weight, s._nodes.at(i).weight);
        }
    }
}

TEST(StudyGalaxyGraph, TermsJoinWordNodesAndShareTranslations) {
    GalaxyData d;
    d.wordCounts = {{"covenant", 9}, {"grace", 4}};
    d.addPair("covenant", "\uc5b8\uc57d");  // joins the word node
    d.addPair("Covenant", "\uc5b8\uc57d");  // a node of its own, shares the translation
    d.addPair("Covenant", "\uc5b8\uc57d");
    d.addPair("Covenant", "\uacc4\uc57d");
    d.addPair("mercy", "\uc790\ube44");
    _WordGalaxyDialogState s;
    s._buildGraph(d);
    const auto node = [&](const char* key) { return s._index.value(QString::fromUtf8(key), -1); };
    ASSERT_GE(node("S|covenant"), 0);
    ASSERT_GE(node("S|Covenant"), 0);
    ASSERT_GE(node("T|\uc5b8\uc57d"), 0);
    EXPECT_NE(node("S|covenant"), node("S|Covenant"));
    EXPECT_EQ(s._nodes.at(node("S|covenant")).weight, 9);
    // Sorted by total: "Covenant" (3) before "covenant" (1) and "mercy" (1); so the shared
    // translation is made under "Covenant" with three times its count there.
    EXPECT_EQ(s._nodes.at(node("S|Covenant")).weight, 3);
    EXPECT_EQ(s._nodes.at(node("T|\uc5b8\uc57d")).weight, 6);
    EXPECT_EQ(s._nodes.at(node("T|\uacc4\uc57d")).weight, 3);
    EXPECT_EQ(s._nodes.at(node("S|mercy")).weight, 2);
    EXPECT_TRUE(s._nodes.at(node("T|\uc5b8\uc57d")).isTarget);
    EXPECT_FALSE(s._nodes.at(node("S|mercy")).isTarget);
    const QList<std::pair<int, int>> expected{{node("S|Covenant"), node("T|\uc5b8\uc57d")},
                                              {node("S|Covenant"), node("T|\uacc4\uc57d")},
                                              {node("S|covenant"), node("T|\uc5b8\uc57d")},
                                              {node("S|mercy"), node("T|\uc790\ube44")}};
    EXPECT_EQ(s._edges, expected);
    EXPECT_EQ(s._nodes.size(), 7);
}

TEST(StudyGalaxyGraph, EdgeAndCrowdingLimits) {
    struct Case {
        int words;
        int terms;
        int perTerm;
        int countEach;
        int nodes;
        int edges;
    };
    // 70 words + single-count terms: each adds two nodes until more than 130 exist.
    // Terms counted twice are never crowded out; edges stop at 160 even inside one term.
    const Case cases[] = {
        {70, 100, 1, 1, 132, 31},
        {70, 200, 1, 2, 390, 160},
        {0, 3, 100, 1, 162, 160},
        {0, 10, 1, 1, 20, 10},
    };
    for (const Case& c : cases) {
        GalaxyData d = galaxyWords(c.words);
        for (int t = 0; t < c.terms; ++t)
            for (int k = 0; k < c.perTerm; ++k)
                for (int n = 0; n < c.countEach; ++n) d.addPair(QStringLiteral("Term%1").arg(t), QStringLiteral("\ubc88%1-%2").arg(t).arg(k));
        _WordGalaxyDialogState s;
        s._buildGraph(d);
        EXPECT_EQ(s._nodes.size(), c.nodes) << c.words << " " << c.terms << " " << c.perTerm << " " << c.countEach;
        EXPECT_EQ(s._edges.size(), c.edges) << c.words << " " << c.terms << " " << c.perTerm << " " << c.countEach;
    }
}

TEST(StudyGalaxyGraph, SameDataAlwaysGivesTheSameLayoutInsideTheDisc) {
    // Equal counts, inserted in opposite orders: the words picked and their places must not
    // depend on the order the counts were gathered in.
    GalaxyData a, b;
    for (int i = 0; i < 120; ++i) a.wordCounts.insert(QStringLiteral("w%1").arg(i, 3, 10, QChar(u'0')), 1 + i % 3);
    for (int i = 119; i >= 0; --i) b.wordCounts.insert(QStringLiteral("w%1").arg(i, 3, 10, QChar(u'0')), 1 + i % 3);
    a.addPair("Lamb", "\uc5b4\ub9b0 \uc591");
    b.addPair("Lamb", "\uc5b4\ub9b0 \uc591");
    _WordGalaxyDialogState sa, sb;
    sa._buildGraph(a);
    sb._buildGraph(b);
    ASSERT_EQ(sa._nodes.size(), sb._nodes.size());
    for (int i = 0; i < sa._nodes.size(); ++i) {
        const _GNode &p = sa._nodes.at(i), &q = sb._nodes.at(i);
        EXPECT_EQ(p.word, q.word);
        EXPECT_EQ(p.x, q.x);
        EXPECT_EQ(p.y, q.y);
        EXPECT_EQ(p.z, q.z);
        const double r = std::hypot(p.x, p.z);
        EXPECT_GE(r, 0.35 - 1e-9);
        EXPECT_LE(r, 1.30 + 1e-9);
        EXPECT_GE(p.y, -0.35);
        EXPECT_LE(p.y, 0.35);
    }
    // A second build of the same state starts over rather than adding to the first.
    sa._buildGraph(a);
    EXPECT_EQ(sa._nodes.size(), sb._nodes.size());
    EXPECT_EQ(sa._nodes.first().x, sb._nodes.first().x);
}
