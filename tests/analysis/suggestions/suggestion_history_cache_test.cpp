#include "review_fixture.h"
#include "services/analysis/suggestion_history_cache.h"
#include "services/analysis/suggestion_overlay.h"
#include "support/held_pool.h"
#include "ui/reader/suggestions/suggestion_chips.h"
#include "ui/reader/suggestions/suggestion_history_list.h"

#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <gtest/gtest.h>

using namespace zelvora;
using test::ReviewFixture;

namespace {

constexpr int kWait = 20000;

class HistoryCache : public ReviewFixture {
  protected:
    void SetUp() override {
        ReviewFixture::SetUp();
        addFolder(QStringLiteral("root"), QString());
        addFolder(QStringLiteral("lib"), QStringLiteral("root"));
        book = addBook(QStringLiteral("A"), QStringLiteral("가"), QStringLiteral("A"));
        place(book, QStringLiteral("lib"));
        p1 = addParagraph(book, 0, QStringLiteral("e1"), QStringLiteral("k1"));
        p2 = addParagraph(book, 1, QStringLiteral("e2"), QStringLiteral("k2"));
        put(QStringLiteral("a1"), p1, QStringLiteral("k1 old"), QStringLiteral("rejected"), QStringLiteral("2025-01-01T00:00:00Z"));
        put(QStringLiteral("a2"), p1, QStringLiteral("k1 new"), QStringLiteral("open"), QStringLiteral("2025-02-01T00:00:00Z"));
        put(QStringLiteral("b1"), p2, QStringLiteral("k2 new"), QStringLiteral("open"), QStringLiteral("2025-02-01T00:00:00Z"));
        suggestionOverlay().reload();
        cache().drop();
    }
    static SuggestionHistoryCache& cache() { return SuggestionHistoryCache::instance(); }
    std::optional<QList<ParagraphSuggestion>> readAhead(qint64 pid) {
        cache().request(pid);
        [&] { QTRY_VERIFY_WITH_TIMEOUT(cache().held(pid).has_value(), kWait); }();
        return cache().held(pid);
    }
    static QStringList ids(const std::optional<QList<ParagraphSuggestion>>& rows) {
        QStringList out;
        for (const ParagraphSuggestion& r : rows.value_or(QList<ParagraphSuggestion>())) out << r.id + u':' + r.status;
        return out;
    }
    qint64 book = 0, p1 = 0, p2 = 0;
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
        ASSERT_TRUE(cache().held(p1)) << c.name;
        c.make();
        EXPECT_FALSE(cache().held(p1)) << c.name;
        EXPECT_EQ(ids(readAhead(p1)), c.after) << c.name;
    }
}

TEST_F(HistoryCache, AReadThatEndsAfterAWriteIsReadAgain) {
    QSignalSpy ready(&cache(), &SuggestionHistoryCache::ready);
    cache().request(p1);
    // The worker has read the open row; its answer waits for this thread.
    QThreadPool::globalInstance()->waitForDone();
    ASSERT_EQ(ready.count(), 0);
    ParagraphSuggestionStore::decide(*db, row(p1, QStringLiteral("a2")), QStringLiteral("kept"), {});
    ASSERT_TRUE(ready.wait(kWait));
    EXPECT_EQ(ids(cache().held(p1)), (QStringList{QStringLiteral("a2:kept"), QStringLiteral("a1:rejected")}));
}

TEST_F(HistoryCache, AListThatReadsAheadShowsNothingUntilItsRowsComeAndNoOtherParagraphsRows) {
    std::unique_ptr<SuggestionHistoryList> list;
    {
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
        list->setParagraph(p2, QStringLiteral("k2"), QStringLiteral("e2"), QStringLiteral("2"));
        EXPECT_TRUE(list->waiting());
        EXPECT_TRUE(list->rows().isEmpty());
        EXPECT_TRUE(list->texts().isEmpty());
        // A second list of a paragraph already read takes the rows at once.
        SuggestionHistoryList again(p1, QStringLiteral("k1"), QStringLiteral("e1"), QStringLiteral("1"), 13, nullptr,
                                    SuggestionHistoryList::Read::ahead);
        EXPECT_FALSE(again.waiting());
        EXPECT_EQ(again.rows(), ParagraphSuggestionStore::suggestionHistoryFor(*db, p1));
    }
    [&] { QTRY_VERIFY_WITH_TIMEOUT(!list->waiting(), kWait); }();
    EXPECT_EQ(list->rows(), ParagraphSuggestionStore::suggestionHistoryFor(*db, p2));
}

// A layout asks a list its height at several widths in turn; what it then draws at its own width
// is what a list asked at that width alone draws.
TEST_F(HistoryCache, AListAskedAtOtherWidthsDrawsAsOneLaidOutAtItsOwn) {
    const auto make = [&] {
        auto list = std::make_unique<SuggestionHistoryList>(p1, QStringLiteral("k1 긴 문장이 여러 줄로 접힌다"), QStringLiteral("e1"),
                                                            QStringLiteral("1"));
        EXPECT_EQ(list->rows().size(), 2);
        return list;
    };
    const auto fresh = make();
    const int wide = fresh->heightForWidth(416);
    const int narrow = make()->heightForWidth(90);
    ASSERT_GT(narrow, wide);
    const int middle = make()->heightForWidth(200);
    const auto asked = make();
    for (int w : {416, 200, 416, 90}) EXPECT_EQ(asked->heightForWidth(w), w == 416 ? wide : w == 90 ? narrow : middle) << w;
    fresh->resize(416, wide);
    asked->resize(416, wide);
    EXPECT_EQ(asked->grab().toImage(), fresh->grab().toImage());
}
