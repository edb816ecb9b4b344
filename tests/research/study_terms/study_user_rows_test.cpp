/*
 * Tests the rows a user adds to a study table, saved per table id as one text in the preferences
 * and again in the synced list store. Loading joins both copies, adding and removing write them,
 * and a codec keeps separator characters inside a cell from splitting it. Most tests prepare
 * stored text, run one operation to its end and compare memory with both copies. Failures are
 * treated differently: one in the list store is swallowed, one in the preferences reaches the
 * caller.
 */
#include "services/research/study/study_user_rows.h"
#include "study_fixture.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace zelvora;
using zelvora::test::joined;

namespace {
// Stands between rows in the stored text, while C stands between the cells of a row.
const QChar kRowSep(0x0001);
const QChar C(0x0002);
const QString kId = QStringLiteral("concepts");
// The table id is the last part of the key, so each table has its own text, under the same key in
// both places.
const QString kRowsKey = QStringLiteral("sv949_study_user_rows_concepts");

using Rows = QList<QStringList>;

QString cells(std::initializer_list<QString> c) {
    return joined(c, C);
}

// What a fresh process would read from one stored text.
Rows rereadRows(const QString& text) {
    Rows rows;
    QSet<QString> seen;
    StudyUserRows::readRows(text, rows, seen);
    return rows;
}

class StudyUserRowsTest : public test::StudyStoresTest {};
} // namespace

TEST_F(StudyUserRowsTest, MergesBothCopiesAndWritesTheUnionBack) {
    const QString a = cells({"a1", "a2"}), b = cells({"b1", "b2"}), c = cells({"c1", "c2"});
    prefs().setString(kRowsKey, joined({a, b}, kRowSep));
    lists().put(kRowsKey, joined({b, c}, kRowSep));

    run(studyUserRows().ensureLoaded(kId));

    // Rows of the preferences come first, then those that only the list store has: a, b joined
    // with b, c gives a, b, c.
    const Rows expected = {{"a1", "a2"}, {"b1", "b2"}, {"c1", "c2"}};
    EXPECT_EQ(studyUserRows().of(kId), expected);
    EXPECT_EQ(prefs().getString(kRowsKey), joined({a, b, c}, kRowSep));
    EXPECT_EQ(lists().get(kRowsKey), joined({a, b, c}, kRowSep));
}

TEST_F(StudyUserRowsTest, WritesNothingWhenTheListStoreAddsNoRow) {
    const QString a = cells({"a"}), b = cells({"b"}), c = cells({"c"});
    prefs().setString(kRowsKey, joined({a, b, c}, kRowSep));
    // The list store holds fewer rows than the preferences here. Loading asks only whether it
    // brings something new, so its shorter copy stays as it is and the counter does not move.
    lists().put(kRowsKey, a);
    const int counter = lists().changeCounter();

    run(studyUserRows().ensureLoaded(kId));

    EXPECT_EQ(studyUserRows().of(kId).size(), 3);
    EXPECT_EQ(lists().get(kRowsKey), a);
    EXPECT_EQ(lists().changeCounter(), counter);
}

TEST_F(StudyUserRowsTest, ReaderKeepsWhiteSpaceVariantsAndDropsBlankAndRepeatedParts) {
    struct Case {
        const char* name;
        QString stored;
        Rows expected;
    };
    // Rows are compared exactly, unlike a blank check: "x" and " x " are two rows, but a part of
    // spaces and a tab is dropped. A row with empty cells stays, since "z" gives it content.
    const std::vector<Case> cases = {
        {"empty text", QString(), {}},
        {"white space differs", joined({"x", " x "}, kRowSep), {{"x"}, {" x "}}},
        {"blank part dropped", joined({"x", " \t ", "", "y"}, kRowSep), {{"x"}, {"y"}}},
        {"exact repeat dropped",
         joined({cells({"x", "1"}), cells({"x", "1"}), cells({"x", "2"})}, kRowSep),
         {{"x", "1"}, {"x", "2"}}},
        {"empty cells kept", cells({"", "z", ""}), {{"", "z", ""}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rereadRows(c.stored), c.expected) << c.name;
}

TEST_F(StudyUserRowsTest, CellsHoldingSeparatorsSurviveASaveAndAReload) {
    // The third cell already looks like an escape sequence, U+0003 and a digit. The escape
    // character must itself be escaped, or the cell would come back as something else.
    const QStringList tricky = {QStringLiteral("one") + kRowSep + QStringLiteral("two"),
                                QStringLiteral("left") + C + QStringLiteral("right"),
                                QString(QChar(0x0003)) + QStringLiteral("1 typed escape"),
                                QStringLiteral("plain")};
    run(studyUserRows().add(kId, tricky));
    run(studyUserRows().add(kId, {QStringLiteral("second")}));

    const Rows expected = {tricky, {QStringLiteral("second")}};
    EXPECT_EQ(studyUserRows().of(kId), expected);
    EXPECT_EQ(rereadRows(prefs().getString(kRowsKey).value_or(QString())), expected);
    EXPECT_EQ(rereadRows(lists().get(kRowsKey).value_or(QString())), expected);
}

TEST(StudyCellCodec, RoundTripsAndReadsOlderValuesAsTheyWere) {
    const QChar E(0x0003);
    for (const QString& cell : {QString(), QStringLiteral("plain 텍스트"), QString(kRowSep), QString(C), QString(E),
                                QString(E) + QStringLiteral("2"), QString(kRowSep) + C + E + kRowSep}) {
        const QString stored = StudyCellCodec::encode(cell);
        // Rows and cells are found by splitting at these two characters, so an encoded cell must
        // contain neither.
        EXPECT_FALSE(stored.contains(kRowSep) || stored.contains(C));
        EXPECT_EQ(StudyCellCodec::decode(stored), cell);
    }
    // A value written before the escape existed: a lone U+0003 is not followed by a digit.
    const QString old = QStringLiteral("a") + E + QStringLiteral("x") + E;
    // Both places matter: U+0003 before a letter and U+0003 as the last character, where nothing
    // follows that could be looked at. Each must be left as it is.
    EXPECT_EQ(StudyCellCodec::decode(old), old);
}

TEST_F(StudyUserRowsTest, AddBeforeAnyLoadKeepsTheStoredRows) {
    prefs().setString(kRowsKey, cells({"stored"}));
    lists().put(kRowsKey, joined({cells({"stored"}), cells({"remote"})}, kRowSep));

    run(studyUserRows().add(kId, {QStringLiteral("new")}));

    // The add has to load and join the stored copies before it appends, or it would replace them
    // with the single new row. The shared row "stored" appears once.
    const Rows expected = {{"stored"}, {"remote"}, {"new"}};
    EXPECT_EQ(studyUserRows().of(kId), expected);
    EXPECT_EQ(rereadRows(prefs().getString(kRowsKey).value_or(QString())), expected);
    EXPECT_EQ(rereadRows(lists().get(kRowsKey).value_or(QString())), expected);
}

TEST_F(StudyUserRowsTest, RemoveAtOutsideTheRowsWritesNothing) {
    run(studyUserRows().add(kId, {QStringLiteral("a")}));
    run(studyUserRows().add(kId, {QStringLiteral("b")}));
    const QString before = prefs().getString(kRowsKey).value_or(QString());
    const int counter = lists().changeCounter();

    // With two rows the valid positions are 0 and 1, so 2 is just past the end. A wrong position
    // is ignored without an error.
    studyUserRows().removeAt(kId, 2);
    studyUserRows().removeAt(kId, -1);
    // An id that was never loaded has no rows to remove, and trying must not create a key for it
    // either.
    studyUserRows().removeAt(QStringLiteral("never-loaded"), 0);
    EXPECT_EQ(prefs().getString(kRowsKey), before);
    EXPECT_EQ(lists().changeCounter(), counter);
    EXPECT_FALSE(prefs().contains(QStringLiteral("sv949_study_user_rows_never-loaded")));

    studyUserRows().removeAt(kId, 0);
    EXPECT_EQ(studyUserRows().of(kId), Rows{{"b"}});
    // There is no task to wait for after removeAt, so both copies have to be up to date when it
    // returns.
    EXPECT_EQ(prefs().getString(kRowsKey), QStringLiteral("b"));
    EXPECT_EQ(lists().get(kRowsKey), QStringLiteral("b"));

    studyUserRows().removeAt(kId, 0);
    EXPECT_EQ(prefs().getString(kRowsKey), QString());
    // Removing the last row leaves an empty text under the key and does not delete the key.
    EXPECT_TRUE(prefs().contains(kRowsKey));
}

TEST_F(StudyUserRowsTest, LoadsOncePerProcess) {
    prefs().setString(kRowsKey, cells({"first"}));
    run(studyUserRows().ensureLoaded(kId));
    prefs().setString(kRowsKey, cells({"changed elsewhere"}));
    // The second call must return without reading, so the text written in between stays unseen and
    // memory keeps "first".
    run(studyUserRows().ensureLoaded(kId));
    EXPECT_EQ(studyUserRows().of(kId), Rows{{"first"}});
    EXPECT_TRUE(studyUserRows().of(QStringLiteral("other")).isEmpty());
}

TEST_F(StudyUserRowsTest, AFailingListStoreLeavesThePreferenceCopyWorking) {
    prefs().setString(kRowsKey, cells({"kept"}));
    refuseListWrites();
    run(studyUserRows().add(kId, {QStringLiteral("added")}));
    EXPECT_EQ(rereadRows(prefs().getString(kRowsKey).value_or(QString())), (Rows{{"kept"}, {"added"}}));
    // The trigger refused the insert, so no value may be reported for the key, not even from
    // memory.
    EXPECT_EQ(lists().get(kRowsKey), std::nullopt);
}

// Without the fixture, this test has to install its own preferences and take them away again at
// the end.
TEST(StudyUserRowsUnbound, WorksOnThePreferencesAloneWhenNoListStoreIsBound) {
    Preferences::setInstance(std::make_unique<MemoryPreferences>());
    Preferences::instance().setString(kRowsKey, cells({"local"}));
    QCoro::waitFor(studyUserRows().add(kId, {QStringLiteral("more")}));
    EXPECT_EQ(Preferences::instance().getString(kRowsKey), joined({cells({"local"}), cells({"more"})}, kRowSep));
    Preferences::setInstance(nullptr);
}

TEST(StudyUserRowsUnbound, RaisesAFailureOfThePreferencesStore) {
    Preferences::setInstance(std::make_unique<test::RefusingPreferences>());
    // Declared outside the coroutine, which refers to it; waitFor returns only when the coroutine
    // is done, so the row lives long enough.
    const QStringList row = {QStringLiteral("x")};
    bool raised = false;
    QCoro::waitFor([&]() -> QCoro::Task<> {
        try {
            co_await studyUserRows().add(kId, row);
        } catch (const std::runtime_error&) {
            raised = true;
        }
    }());
    EXPECT_TRUE(raised);
    Preferences::setInstance(nullptr);
}
