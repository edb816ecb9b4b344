/*
 * Checks the cache that reads a paragraph's suggestion history on a worker thread, and the list
 * widget that draws from it. request() starts a read, its answer is delivered through the event
 * loop of the main thread, and held() gives the rows only while they still match the database. The
 * tests therefore write in many ways, before, during and after a read, and compare the result with
 * a direct read through ParagraphSuggestionStore. The cache, the overlay, the text filter and the
 * locale are shared by the process, so SetUp() puts the rows in first and empties the cache last.
 */
#include "review_fixture.h"
#include "services/analysis/suggestion_history_cache.h"
#include "services/analysis/suggestion_overlay.h"
#include "services/sync/store/sync_store.h"
#include "support/await_task.h"
#include "support/held_pool.h"
#include "ui/reader/suggestions/suggestion_chips.h"
#include "ui/reader/suggestions/suggestion_history_list.h"

#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace zelvora;

namespace {

// An upper limit in milliseconds; the waits end as soon as their condition holds.
constexpr int kWait = 20000;

class HistoryCache : public test::TwoParagraphBook {
  protected:
    // Paragraph p1 gets an older rejected row and a newer open one. Histories come newest first,
    // so its untouched history reads a2:open, a1:rejected in the tests below. The drop comes after
    // the reload so that each test starts with nothing held.
    void SetUp() override {
        TwoParagraphBook::SetUp();
        put(QStringLiteral("a1"), p1, QStringLiteral("k1 old"), QStringLiteral("rejected"), QStringLiteral("2025-01-01T00:00:00Z"));
        put(QStringLiteral("a2"), p1, QStringLiteral("k1 new"), QStringLiteral("open"), QStringLiteral("2025-02-01T00:00:00Z"));
        put(QStringLiteral("b1"), p2, QStringLiteral("k2 new"), QStringLiteral("open"), QStringLiteral("2025-02-01T00:00:00Z"));
        suggestionOverlay().reload();
        cache().drop();
    }
    static SuggestionHistoryCache& cache() { return SuggestionHistoryCache::instance(); }
    // Asks for a history and runs the event loop until it is held; without the loop the worker's
    // answer would never be delivered. If the time runs out the result is empty.
    std::optional<QList<ParagraphSuggestion>> readAhead(qint64 pid) {
        cache().request(pid);
        // The Qt macro leaves its function with a bare return when it fails, which does not
        // compile in a function that returns a value, hence the lambda around it.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(cache().held(pid).has_value(), kWait); }();
        return cache().held(pid);
    }
    // Writes each row as "id:status". No history and an empty history both give an empty list, so
    // tests that must tell them apart ask held() itself.
    static QStringList ids(const std::optional<QList<ParagraphSuggestion>>& rows) {
        QStringList out;
        for (const ParagraphSuggestion& r : rows.value_or(QList<ParagraphSuggestion>())) out << r.id + u':' + r.status;
        return out;
    }
};

} // namespace

TEST_F(HistoryCache, AReadOnAWorkerGivesTheFilteredHistoryAndIsLetGoAtAChange) {
    // The filter is applied as the direct read applies it.
    setSuggestionTextFilter([](const QString& text) { return !text.endsWith(u"old"); });
    EXPECT_FALSE(cache().held(p1));
    const auto first = readAhead(p1);
    EXPECT_EQ(ids(first), QStringList{QStringLiteral("a2:open")});
    EXPECT_EQ(*first, ParagraphSuggestionStore::suggestionHistoryFor(*db, p1));

    struct Change {
        const char* name;
        std::function<void()> make;
        QStringList after;
    };
    // The order counts, because each change builds on the one before: a2 stays rejected when a3 is
    // added. The last one alters no row at all, yet the history must be let go, since the language
    // may change what the filter lets through.
    const Change changes[] = {
        {"a decision through the store",
         [&] { ParagraphSuggestionStore::decide(*db, row(p1, QStringLiteral("a2")), QStringLiteral("rejected"), {}); },
         {QStringLiteral("a2:rejected")}},
        {"a row the overlay announces",
         [&] {
             put(QStringLiteral("a3"), p1, QStringLiteral("k1 newer"), QStringLiteral("open"), QStringLiteral("2025-03-01T00:00:00Z"));
             suggestionOverlay().reload();
         },
         {QStringLiteral("a3:open"), QStringLiteral("a2:rejected")}},
        {"another filter's language",
         [&] { L10nService::instance().setLocaleByCode(QStringLiteral("en")); },
         {QStringLiteral("a3:open"), QStringLiteral("a2:rejected")}},
    };
    for (const Change& c : changes) {
        // Held from the read at the end of the round before; without this the check after the
        // change would prove nothing.
        ASSERT_TRUE(cache().held(p1)) << c.name;
        c.make();
        EXPECT_FALSE(cache().held(p1)) << c.name;
        EXPECT_EQ(ids(readAhead(p1)), c.after) << c.name;
    }
}

TEST_F(HistoryCache, AReadThatEndsAfterAWriteIsReadAgain) {
    struct Write {
        const char* name;
        std::function<void()> make;
    };
    const Write writes[] = {
        {"a decision through the store",
         [&] { ParagraphSuggestionStore::decide(*db, row(p1, QStringLiteral("a2")), QStringLiteral("kept"), {}); }},
        {"plain SQL on a worker", [&] {
             QtConcurrent::run([db = db] {
                 db->sql().exec(QStringLiteral("UPDATE kqz_suggestions SET status = 'kept' WHERE sid = 'a2'"));
             }).waitForFinished();
         }},
    };
    for (const Write& w : writes) {
        // Puts a2 back to open, so that the second write starts from the same rows as the first.
        sql().exec(QStringLiteral("UPDATE kqz_suggestions SET status = 'open' WHERE sid = 'a2'"));
        QSignalSpy ready(&cache(), &SuggestionHistoryCache::ready);
        cache().request(p1);
        // The worker has read the open row; its answer waits for this thread.
        QThreadPool::globalInstance()->waitForDone();
        // Waiting for the pool runs no events here, so the finished read has not been announced
        // yet and the write below falls between the read and its delivery.
        ASSERT_EQ(ready.count(), 0) << w.name;
        w.make();
        // Only now do events run. The first ready signal must already stand for the second read:
        // had the stale answer been announced, the rows below would show a2:open.
        ASSERT_TRUE(ready.wait(kWait)) << w.name;
        EXPECT_EQ(ids(cache().held(p1)), (QStringList{QStringLiteral("a2:kept"), QStringLiteral("a1:rejected")})) << w.name;
    }
}

namespace {

// One way to write to the tables, with the history of p1 expected after it as "id:status" texts.
struct DirectWrite {
    const char* name;
    std::function<void(const std::shared_ptr<AppDatabase>& db, qint64 p1)> make;
    QStringList after;
};

// GoogleTest finds this by its name and the argument's type, and prints the case name in place of
// the raw bytes of the struct.
void PrintTo(const DirectWrite& w, std::ostream* os) {
    *os << w.name;
}

class HistoryCacheWriters : public HistoryCache, public testing::WithParamInterface<DirectWrite> {};

} // namespace

// Writers of the table that go round the store and tell no overlay: a history held before one is
// not given after it, and a grid row made anew shows what is stored.
TEST_P(HistoryCacheWriters, AHistoryHeldBeforeAWriteIsReadAgain) {
    const DirectWrite& w = GetParam();
    ASSERT_EQ(ids(readAhead(p1)), (QStringList{QStringLiteral("a2:open"), QStringLiteral("a1:rejected")}));
    w.make(db, p1);
    // No event has run since the write, so held() must find out by itself that the rows are out of
    // date and cannot wait for a signal.
    EXPECT_FALSE(cache().held(p1));
    SuggestionHistoryList shown(p1, QStringLiteral("k1"), QStringLiteral("e1"), QStringLiteral("1"), 13, nullptr,
                                SuggestionHistoryList::Read::ahead);
    [&] { QTRY_VERIFY_WITH_TIMEOUT(!shown.waiting(), kWait); }();
    EXPECT_EQ(ids(shown.rows()), w.after);
    EXPECT_EQ(shown.rows(), ParagraphSuggestionStore::suggestionHistoryFor(*db, p1));
}

// Each case starts from the rows of SetUp(), a2 open and a1 rejected, and lists what must be left
// of them.
INSTANTIATE_TEST_SUITE_P(
    DirectWriters, HistoryCacheWriters,
    testing::Values(
        DirectWrite{"plain SQL",
                    [](const std::shared_ptr<AppDatabase>& db, qint64) {
                        db->sql().exec(QStringLiteral("UPDATE kqz_suggestions SET status = 'kept' WHERE sid = 'a2'"));
                    },
                    {QStringLiteral("a2:kept"), QStringLiteral("a1:rejected")}},
        DirectWrite{"every row deleted at once",
                    [](const std::shared_ptr<AppDatabase>& db, qint64) { db->sql().exec(QStringLiteral("DELETE FROM kqz_suggestions")); },
                    {}},
        DirectWrite{"a row replaced",
                    [](const std::shared_ptr<AppDatabase>& db, qint64 p1) {
                        // The replaced row keeps its created_at, so it still comes second although
                        // it was written last.
                        db->sql().exec(QStringLiteral("INSERT OR REPLACE INTO kqz_suggestions (sid, uid, text, created_at, status) "
                                                        "VALUES ('a1', ?, 'k1 again', '2025-01-01T00:00:00Z', 'accepted')"),
                                         {QStringLiteral("p%1").arg(p1)});
                    },
                    {QStringLiteral("a2:open"), QStringLiteral("a1:accepted")}},
        DirectWrite{"a write on a worker thread",
                    [](const std::shared_ptr<AppDatabase>& db, qint64) {
                        QtConcurrent::run([db] {
                            db->sql().exec(QStringLiteral("UPDATE kqz_suggestions SET status = 'rejected' WHERE sid = 'a2'"));
                        }).waitForFinished();
                    },
                    {QStringLiteral("a2:rejected"), QStringLiteral("a1:rejected")}},
        DirectWrite{"a peer's decision applied by sync on a worker",
                    [](const std::shared_ptr<AppDatabase>& db, qint64 p1) {
                        SyncStore store(db->connection(), [](const QString&) { return std::optional<QString>(); });
                        store.install(QStringLiteral("dHEREHEREHERE"));
                        SyncChange c;
                        c.table = QStringLiteral("kqz_suggestions");
                        c.rid = QStringLiteral("a2");
                        c.op = QStringLiteral("u");
                        c.ts = 4'000'000'000'000;
                        c.origin = QStringLiteral("dPEERPEERPEER");
                        // The peer sends the whole row under its uid, not the local paragraph id.
                        // Against the stored row the history should show one difference, the
                        // status.
                        c.row = nlohmann::ordered_json{{"sid", "a2"},
                                                       {"uid", QStringLiteral("p%1").arg(p1).toStdString()},
                                                       {"text", "k1 new"},
                                                       {"base", "base"},
                                                       {"author", "u1"},
                                                       {"author_name", "Ann"},
                                                       {"created_at", "2025-02-01T00:00:00Z"},
                                                       {"status", "accepted"}};
                        // Makes sure that the change was really taken; if it had been turned down,
                        // the history would have had no reason to change.
                        EXPECT_EQ(test::awaitTask(store.apply({c}), kWait).applied, 1);
                    },
                    {QStringLiteral("a2:accepted"), QStringLiteral("a1:rejected")}},
        DirectWrite{"the paragraph's uid let go",
                    [](const std::shared_ptr<AppDatabase>& db, qint64 p1) {
                        // The suggestion rows stay as they are and only the link from the
                        // paragraph to its uid goes. The history becomes empty all the same, so
                        // watching the suggestion table alone would not be enough.
                        db->sql().exec(QStringLiteral("DELETE FROM kqz_ids WHERE kind = 'para' AND local = ?"),
                                         {QString::number(p1)});
                    },
                    {}}));

// A worker may read rows of a transaction still open on the connection; once they are rolled
// back, the history is what is stored. A write undone by a failed transaction leaves it as it was.
TEST_F(HistoryCache, ARolledBackWriteLeavesTheStoredHistory) {
    const QStringList stored{QStringLiteral("a2:open"), QStringLiteral("a1:rejected")};
    ASSERT_EQ(ids(readAhead(p1)), stored);
    // The exception makes transaction() roll back and then comes out again, which is what the test
    // expects to catch.
    EXPECT_THROW(sql().transaction([&] {
        sql().exec(QStringLiteral("UPDATE kqz_suggestions SET status = 'kept' WHERE sid = 'a2'"));
        throw std::runtime_error("undone");
    }),
                 std::runtime_error);
    EXPECT_EQ(ids(readAhead(p1)), stored);

    // A plain BEGIN keeps the transaction open across the read, which a transaction() call could
    // not do without reading inside its callback.
    sql().exec(QStringLiteral("BEGIN"));
    sql().exec(QStringLiteral("UPDATE kqz_suggestions SET status = 'kept' WHERE sid = 'a2'"));
    EXPECT_EQ(ids(readAhead(p1)), (QStringList{QStringLiteral("a2:kept"), QStringLiteral("a1:rejected")}));
    sql().exec(QStringLiteral("ROLLBACK"));
    // The rollback changes what is stored without any new UPDATE, and the rows held from inside
    // the transaction must go with it.
    EXPECT_FALSE(cache().held(p1));
    EXPECT_EQ(ids(readAhead(p1)), stored);
}

// A read that fails leaves the list as it was and is not started again, by the list woken by its
// end or by anyone, until the suggestions change.
TEST_F(HistoryCache, AFailedReadIsNotRepeatedUntilTheSuggestionsChange) {
    // With the table renamed away, the read fails on a missing table.
    sql().exec(QStringLiteral("ALTER TABLE kqz_suggestions RENAME TO kqz_away"));
    SuggestionHistoryList shown(p1, QStringLiteral("k1"), QStringLiteral("e1"), QStringLiteral("1"), 13, nullptr,
                                SuggestionHistoryList::Read::ahead);
    EXPECT_TRUE(shown.waiting());
    // A failed read must end the waiting as well, or the list would stay in its loading state for
    // good.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(!shown.waiting(), kWait); }();
    EXPECT_TRUE(shown.rows().isEmpty());
    // The failure is remembered, so this request starts nothing and reading() is false at once,
    // not merely after a wait.
    cache().request(p1);
    EXPECT_FALSE(cache().reading(p1));

    // Renaming the table back counts as a change and clears the remembered failure, so the next
    // request reads again.
    sql().exec(QStringLiteral("ALTER TABLE kqz_away RENAME TO kqz_suggestions"));
    EXPECT_EQ(ids(readAhead(p1)), (QStringList{QStringLiteral("a2:open"), QStringLiteral("a1:rejected")}));
}

// Rows a caller read at once are not held when the table was written since the cache last
// looked: the write may have come between the read and the hold.
TEST_F(HistoryCache, RowsReadBeforeAWriteTheCacheHasNotSeenAreNotHeld) {
    // This look is the point from which the cache counts later writes.
    EXPECT_FALSE(cache().held(p1));
    const QList<ParagraphSuggestion> before = ParagraphSuggestionStore::suggestionHistoryFor(*db, p1);
    QtConcurrent::run([db = db] {
        db->sql().exec(QStringLiteral("UPDATE kqz_suggestions SET status = 'kept' WHERE sid = 'a2'"));
    }).waitForFinished();
    cache().hold(p1, before);
    // The rows were refused. This call also brings the cache up to date with the write, so the
    // fresh rows handed over below are accepted.
    EXPECT_FALSE(cache().held(p1));

    const QList<ParagraphSuggestion> now = ParagraphSuggestionStore::suggestionHistoryFor(*db, p1);
    cache().hold(p1, now);
    EXPECT_EQ(cache().held(p1), now);
    EXPECT_EQ(ids(now), (QStringList{QStringLiteral("a2:kept"), QStringLiteral("a1:rejected")}));
}

TEST_F(HistoryCache, AListThatReadsAheadShowsNothingUntilItsRowsComeAndNoOtherParagraphsRows) {
    std::unique_ptr<SuggestionHistoryList> list;
    {
        // While this object lives the read cannot finish, so the waiting state can be checked
        // without a race. The block ends before the wait that needs the answer.
        test::HeldPool held;
        list = std::make_unique<SuggestionHistoryList>(p1, QStringLiteral("k1"), QStringLiteral("e1"), QStringLiteral("1"), 13,
                                                       nullptr, SuggestionHistoryList::Read::ahead);
        EXPECT_TRUE(list->waiting());
        EXPECT_TRUE(list->rows().isEmpty());
        EXPECT_TRUE(list->texts().isEmpty());
        EXPECT_EQ(list->heightForWidth(300), 0);
    }
    [&] { QTRY_VERIFY_WITH_TIMEOUT(!list->waiting(), kWait); }();
    ASSERT_EQ(list->rows().size(), 2);
    EXPECT_EQ(list->texts().value(0), suggestionStatusLabel(QStringLiteral("open")));
    EXPECT_GT(list->heightForWidth(300), 0);

    {
        test::HeldPool held;
        // The rows of p1 must go at the switch and not when those of p2 arrive, or they would be
        // shown under the wrong paragraph in between.
        list->setParagraph(p2, QStringLiteral("k2"), QStringLiteral("e2"), QStringLiteral("2"));
        EXPECT_TRUE(list->waiting());
        EXPECT_TRUE(list->rows().isEmpty());
        EXPECT_TRUE(list->texts().isEmpty());
        // A second list of a paragraph already read takes the rows at once.
        SuggestionHistoryList again(p1, QStringLiteral("k1"), QStringLiteral("e1"), QStringLiteral("1"), 13, nullptr,
                                    SuggestionHistoryList::Read::ahead);
        // The rows of p1 are still in the cache from the first read, so no worker is needed even
        // though the pool is held.
        EXPECT_FALSE(again.waiting());
        EXPECT_EQ(again.rows(), ParagraphSuggestionStore::suggestionHistoryFor(*db, p1));
    }
    [&] { QTRY_VERIFY_WITH_TIMEOUT(!list->waiting(), kWait); }();
    EXPECT_EQ(list->rows(), ParagraphSuggestionStore::suggestionHistoryFor(*db, p2));
}

// A layout asks a list its height at several widths in turn; what it then draws at its own width
// is what a list asked at that width alone draws.
TEST_F(HistoryCache, AListAskedAtOtherWidthsDrawsAsOneLaidOutAtItsOwn) {
    // Without Read::ahead the rows are there as soon as the list is built, so their number can be
    // checked with no wait.
    const auto make = [&] {
        auto list = std::make_unique<SuggestionHistoryList>(p1, QStringLiteral("k1 긴 문장이 여러 줄로 접힌다"), QStringLiteral("e1"),
                                                            QStringLiteral("1"));
        EXPECT_EQ(list->rows().size(), 2);
        return list;
    };
    const auto fresh = make();
    const int wide = fresh->heightForWidth(416);
    // Each reference height comes from a list of its own, asked once, so no earlier width can have
    // touched it.
    const int narrow = make()->heightForWidth(90);
    // If the text did not wrap differently at the two widths, the comparison below would show
    // nothing.
    ASSERT_GT(narrow, wide);
    const int middle = make()->heightForWidth(200);
    const auto asked = make();
    // 416 comes twice with 200 in between, to catch a height kept from another width. 90 comes
    // last, so the latest layout asked for is not the one drawn.
    for (int w : {416, 200, 416, 90}) EXPECT_EQ(asked->heightForWidth(w), w == 416 ? wide : w == 90 ? narrow : middle) << w;
    fresh->resize(416, wide);
    asked->resize(416, wide);
    // Pixel for pixel, the list must draw for the width it has and not for the 90 it was last
    // asked about.
    EXPECT_EQ(asked->grab().toImage(), fresh->grab().toImage());
}
