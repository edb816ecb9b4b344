/*
 * Tests the store of term and rendering pairs, which keeps the same encoded text in the
 * preferences and in the synced list store. Some tests give text straight to the reader; the
 * others fill one or both copies, run ensureLoaded or setFrom to the end, and compare the pairs in
 * memory with what a fresh read of each copy gives. The fixture resets the store after each test,
 * because it loads once per process.
 */
#include "services/research/study/guardian_anthology_store.h"
#include "study_fixture.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace zelvora;
using zelvora::test::joined;

namespace {
// Stands between two pairs in the stored text, while F stands between the fields of one pair.
const QChar R(0x0001);
const QChar F(0x0002);
const QString kKey = QStringLiteral("sv949_guardian_anthology");

using Pairs = QList<GuardianPair>;

QString fields(std::initializer_list<QString> f) {
    return joined(f, F);
}

// Decodes with the store's own reader and an empty set of seen terms, so the result does not
// depend on what the store holds in memory.
Pairs reread(const QString& text) {
    Pairs pairs;
    QSet<QString> seen;
    GuardianAnthologyStore::readPairs(text, pairs, seen);
    return pairs;
}

class GuardianAnthologyTest : public test::StudyStoresTest {};
} // namespace

void PrintTo(const GuardianPair& p, std::ostream* os) {
    *os << '{' << p.term.toStdString() << '|' << p.rendering.toStdString() << '|' << p.id.toStdString()
        << '}';
}

TEST(GuardianPairReader, DropsMalformedPartsAndRepeatedTerms) {
    struct Case {
        const char* name;
        QString stored;
        Pairs expected;
    };
    // A pair needs at least two fields, and a term or rendering that is blank after trimming drops
    // it. Terms are compared without regard to case, so "GRACE" is a repeat of "Grace" and its
    // rendering is lost.
    const std::vector<Case> cases = {
        {"two fields give an empty id", fields({"Faith", "믿음"}), {{"Faith", "믿음", ""}}},
        {"one field is dropped", joined({"lonely", fields({"a", "b", "d1"})}, R), {{"a", "b", "d1"}}},
        {"blank term or rendering dropped",
         joined({fields({"  ", "x", "d"}), fields({"t", " ", "d"})}, R),
         {}},
        {"trimmed term and rendering, untrimmed id",
         fields({" Soul ", " 영혼\t", " d2 "}),
         {{"Soul", "영혼", " d2 "}}},
        {"only the first of a case-folded term",
         joined({fields({"Grace", "은총", "a"}), fields({"GRACE", "은혜", "b"})}, R),
         {{"Grace", "은총", "a"}}},
        {"fields after the third ignored", fields({"t", "r", "id", "extra"}), {{"t", "r", "id"}}},
        {"empty text", QString(), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(reread(c.stored), c.expected) << c.name;
}

TEST_F(GuardianAnthologyTest, MergesTheListStoreCopyAndWritesTheUnionBack) {
    prefs().setString(kKey, fields({"Faith", "믿음", "concepts"}));
    lists().put(kKey, joined({fields({"faith", "신앙", "x"}), fields({"Hope", "소망", "virtues"})}, R));

    run(guardianAnthology().ensureLoaded());

    // The preferences are read first, so their "Faith" wins over "faith" from the list store, and
    // only "Hope" is added. Both copies then receive this union.
    const Pairs expected = {{"Faith", "믿음", "concepts"}, {"Hope", "소망", "virtues"}};
    EXPECT_EQ(guardianAnthology().pairs(), expected);
    EXPECT_EQ(reread(prefs().getString(kKey).value_or(QString())), expected);
    EXPECT_EQ(reread(lists().get(kKey).value_or(QString())), expected);
}

TEST_F(GuardianAnthologyTest, AnEmptyListStoreValueWritesNothing) {
    prefs().setString(kKey, fields({"Faith", "믿음", "concepts"}));
    lists().put(kKey, QString());
    // An unchanged counter proves that no write took place, which comparing the value alone could
    // not show.
    const int counter = lists().changeCounter();
    run(guardianAnthology().ensureLoaded());
    EXPECT_EQ(guardianAnthology().pairs().size(), 1);
    EXPECT_EQ(lists().get(kKey), QString());
    EXPECT_EQ(lists().changeCounter(), counter);
}

TEST_F(GuardianAnthologyTest, SetFromReplacesOnlyThatDatasetsPairs) {
    prefs().setString(kKey, joined({fields({"a", "A", "concepts"}), fields({"b", "B", "people"}),
                                    fields({"c", "C", "concepts"}), fields({"d", "D", "places"})},
                                   R));

    // Nothing was loaded before this call, so setFrom has to read the stored pairs itself or b and
    // d would be lost. It drops a and c, keeps the others in order and appends the new pairs.
    run(guardianAnthology().setFrom(QStringLiteral("concepts"),
                                    {{"e", "E", "concepts"}, {"f", "F", "concepts"}}));

    const Pairs expected = {
        {"b", "B", "people"}, {"d", "D", "places"}, {"e", "E", "concepts"}, {"f", "F", "concepts"}};
    EXPECT_EQ(guardianAnthology().pairs(), expected);
    EXPECT_EQ(reread(prefs().getString(kKey).value_or(QString())), expected);
    EXPECT_EQ(reread(lists().get(kKey).value_or(QString())), expected);
}

TEST_F(GuardianAnthologyTest, TextsHoldingSeparatorsSurviveASaveAndAReload) {
    // Each field holds one of the separators. Unless they are escaped on saving, the term would be
    // cut into two pairs and the rendering into two fields.
    const Pairs sent = {{QStringLiteral("term") + R + QStringLiteral("tail"),
                         QStringLiteral("ren") + F + QStringLiteral("dering"), QStringLiteral("set") + F}};
    run(guardianAnthology().setFrom(QStringLiteral("set"), sent));
    EXPECT_EQ(reread(prefs().getString(kKey).value_or(QString())), sent);
    EXPECT_EQ(reread(lists().get(kKey).value_or(QString())), sent);
}

TEST_F(GuardianAnthologyTest, AFailingListStoreLeavesThePreferenceCopyWorking) {
    refuseListWrites();
    // The refused write to the list store must not come out of the task, as it would end the test
    // here.
    run(guardianAnthology().setFrom(QStringLiteral("d"), {{"t", "r", "d"}}));
    EXPECT_EQ(prefs().getString(kKey), fields({"t", "r", "d"}));
}

TEST(GuardianAnthologyUnbound, RaisesAFailureOfThePreferencesStore) {
    Preferences::setInstance(std::make_unique<test::RefusingPreferences>());
    const Pairs pairs = {{"t", "r", "d"}};
    bool raised = false;
    // The lambda refers to local variables, which is fine because waitFor blocks until the
    // coroutine has ended.
    QCoro::waitFor([&]() -> QCoro::Task<> {
        try {
            co_await guardianAnthology().setFrom(QStringLiteral("d"), pairs);
        } catch (const std::runtime_error&) {
            raised = true;
        }
    }());
    EXPECT_TRUE(raised);
    Preferences::setInstance(nullptr);
}
