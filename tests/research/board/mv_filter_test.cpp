/*
 * Checks how one filter turns a store's events and stories into the lists a view shows. The
 * fixture fills a store with five events of differing track, grade and kind; the tests apply
 * conditions to it and compare the ids that come back. Pointer equality shows whether a result
 * came from the cache, and computed() counts the results that had to be worked out. Store, books
 * and filter are fixture members, so no cached list crosses from one test to another.
 */
#include "services/research/board/research_cells.h"
#include "services/research/board/research_store.h"
#include "services/research/board/rs_master_filter.h"

#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

// Writes grade and kind only when given: grade 0 leaves out the importance key and an empty kind
// leaves out the kind key. The tests rely on both gaps, since "a" then counts as an event and "c"
// as grade 0.
std::shared_ptr<ResearchEvent> mvEv(const QString& id, const QString& track, const QString& title, int grade = 0,
                                    const QString& kind = {}) {
    auto e = std::make_shared<ResearchEvent>(id, QString(), track);
    e->title = title;
    e->year = QStringLiteral("1850");
    if (grade) e->extra["importance"] = grade;
    if (!kind.isEmpty()) e->extra["kind"] = kind.toStdString();
    return e;
}

const QSet<QString> kMvAllKinds = {QStringLiteral("event"), QStringLiteral("story"), QStringLiteral("insight"),
                                   QStringLiteral("person"), QStringLiteral("photo")};

class MvFilter : public ::testing::Test {
  protected:
    void SetUp() override {
        store._reset();
        auto list = std::make_shared<RsEventList>();
        list->append(mvEv("a", "T1", "Alpha", 2));
        list->append(mvEv("b", "T2", "Beta", 1, "insight"));
        list->append(mvEv("c", "T1", "Gamma", 0, "story"));
        list->append(mvEv("d", "T3", "Delta", 1));
        list->append(mvEv("e", "T1", "Odd kind", 3, "rumour"));
        store.events = list;
    }
    static QStringList ids(const std::shared_ptr<const RsEventList>& list) {
        QStringList out;
        for (const auto& e : *list) out.append(e->id);
        return out;
    }
    // Filled by position: query, tracks switched off, kinds switched on, grades wanted, sort by
    // grade. An empty grade set sets no limit, while an event's kind must be in the kind set.
    RsMvCondition all(const QString& q = {}) const { return {q, {}, kMvAllKinds, {}, false}; }

    ResearchStore store;
    QList<Book> books;
    RsMasterFilter filter;
};

TEST_F(MvFilter, TracksKindsAndGradesNarrowTheListInStoreOrder) {
    struct Case {
        RsMvCondition cond;
        QStringList want;
    };
    // Tracks exclude, but kinds and grades include: T1 in the second field removes a, c and e,
    // while grade 1 keeps b and d. Grade 0 finds c, which has no importance recorded.
    const Case cases[] = {
        {all(), {"a", "b", "c", "d"}},
        {{{}, {QStringLiteral("T1")}, kMvAllKinds, {}, false}, {"b", "d"}},
        {{{}, {}, {QStringLiteral("event")}, {}, false}, {"a", "d"}},
        {{{}, {}, kMvAllKinds, {1}, false}, {"b", "d"}},
        {{{}, {}, kMvAllKinds, {0}, false}, {"c"}},
        // A kind outside the five never passes, whatever the other switches say.
        {{{}, {}, kMvAllKinds | QSet<QString>{QStringLiteral("x")}, {3}, false}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(ids(filter.events(store, books, c.cond)), c.want);
}

TEST_F(MvFilter, AnUnchangedConditionHandsBackTheSameListAndTheThirteenthEvictsTheOldest) {
    const auto first = filter.events(store, books, all());
    EXPECT_EQ(filter.events(store, books, all()).get(), first.get());
    // The query is taken trimmed and lower-cased: the same condition.
    EXPECT_EQ(filter.events(store, books, all(QStringLiteral("  "))).get(), first.get());
    EXPECT_EQ(filter.computed(), 1);
    for (int i = 1; i < 12; ++i) filter.events(store, books, all(QStringLiteral("q%1").arg(i)));
    EXPECT_EQ(filter.computed(), 12);
    // This hit does not renew the entry. The q12 call below is computation 13 and still pushes out
    // the unfiltered result, although that was read last, so eviction goes by insertion order and
    // the next all() is computation 14.
    EXPECT_EQ(filter.events(store, books, all()).get(), first.get()) << "twelve conditions are all kept";
    filter.events(store, books, all(QStringLiteral("q12")));
    EXPECT_EQ(filter.cacheKeys().size(), RsMasterFilter::kCacheSize);
    const auto again = filter.events(store, books, all());
    EXPECT_EQ(filter.computed(), 14) << "the oldest result was dropped and is computed again";
    EXPECT_NE(again.get(), first.get());
    EXPECT_EQ(ids(again), ids(first));
}

TEST_F(MvFilter, ANewListOrASaveComputesAgain) {
    const auto first = filter.events(store, books, all());
    // Copies the list but shares its events; the two removals drop e and d. The condition stays
    // the same, so only the new list object can tell the filter to compute again. Holding first
    // keeps its address from being reused, which the pointer comparison needs.
    auto list = std::make_shared<RsEventList>(*store.events);
    list->removeLast();
    list->removeLast();
    store.events = list;
    const auto after = filter.events(store, books, all());
    EXPECT_NE(after.get(), first.get());
    EXPECT_EQ(ids(after), (QStringList{"a", "b", "c"}));
}

TEST_F(MvFilter, SortByGradeOrdersGradedFirstAndKeepsStoreOrderWithinAGrade) {
    filter.setGradeSorter(&rsSortByGrade);
    RsMvCondition c = all();
    c.sortByGrade = true;
    // Grade 1 leads (b, d), then grade 2 (a), and the ungraded c comes last. The call after it
    // shows that the sort switch is part of the cached condition, or the sorted list would come
    // back.
    EXPECT_EQ(ids(filter.events(store, books, c)), (QStringList{"b", "d", "a", "c"}));
    c.sortByGrade = false;
    EXPECT_EQ(ids(filter.events(store, books, c)), (QStringList{"a", "b", "c", "d"}));
}

TEST_F(MvFilter, TheQueryMatchesEveryTextFieldButNotPictures) {
    auto& e = *(*store.events)[0];
    e.setTitleEn(QStringLiteral("English Title"));
    e.note = QStringLiteral("노트 본문");
    e.sources = {QStringLiteral("Source Book p.3")};
    e.links = {QStringLiteral("https://example.org/x")};
    e.people = {QStringLiteral("Hwang Sarah")};
    e.places = {QStringLiteral("Seoul")};
    e.images = {QStringLiteral("picture-only.png")};
    // The event holds only the book's id, so the query 계시록 can match only by looking up 77 in
    // books.
    e.bookIds = {77};
    e.track = QStringLiteral("Own Track");
    e.year = QStringLiteral("1777");
    Book b;
    b.id = 77;
    b.titleKo = QStringLiteral("계시록 해설");
    books = {b};
    for (const char* q : {"english title", "노트", "SOURCE BOOK", "example.org", "hwang", "seoul", "계시록", "own track", "1777"})
        EXPECT_EQ(ids(filter.events(store, books, all(QString::fromUtf8(q)))), QStringList{"a"}) << q;
    EXPECT_TRUE(filter.events(store, books, all(QStringLiteral("picture-only")))->isEmpty());
}

TEST_F(MvFilter, BadSearchTextFindsNothingAndBreaksNothing) {
    (*store.events)[1]->title = QStringLiteral("Cafe\u0301 [a-z]+ (x)");
    const QString paste(100 * 1024, QLatin1Char('x'));
    EXPECT_TRUE(filter.events(store, books, all(paste))->isEmpty());
    // Pattern characters are plain text.
    EXPECT_EQ(ids(filter.events(store, books, all(QStringLiteral("[a-z]+")))), QStringList{"b"});
    // Read as a pattern, this would match any title, so an empty result shows a plain text search.
    EXPECT_TRUE(filter.events(store, books, all(QStringLiteral(".*")))->isEmpty());
    // A combining mark stays with its letter.
    EXPECT_EQ(ids(filter.events(store, books, all(QStringLiteral("cafe\u0301")))), QStringList{"b"});
    EXPECT_EQ(store.events->size(), 5);
}

TEST_F(MvFilter, ResearchDbCardsWaitForTheirColumnsToBeSwitchedOff) {
    EXPECT_TRUE(filter.events(store, books, all(), true)->isEmpty());
    EXPECT_EQ(filter.events(store, books, all(), false)->size(), 4);
}

TEST_F(MvFilter, StoriesFollowTheSwitchAndTheQueryAndKindCountsIgnoreEveryFilter) {
    auto stories = std::make_shared<RsStoryList>();
    auto s1 = std::make_shared<ResearchStory>(QStringLiteral("s1"));
    s1->title = QStringLiteral("A walk");
    s1->people = {QStringLiteral("Solvard")};
    auto s2 = std::make_shared<ResearchStory>(QStringLiteral("s2"));
    s2->body = QStringLiteral("other");
    stories->append(s1);
    stories->append(s2);
    store.stories = stories;
    EXPECT_EQ(filter.stories(store, books, QStringLiteral(" SOLVARD "), true)->size(), 1);
    const auto both = filter.stories(store, books, {}, true);
    EXPECT_EQ(both->size(), 2);
    EXPECT_EQ(filter.stories(store, books, {}, true).get(), both.get());
    EXPECT_TRUE(filter.stories(store, books, {}, false)->isEmpty());
    // Counts come from the store alone: a and d have no kind and count as event, and e counts as
    // rumour though the filter drops it.
    const QHash<QString, int> counts = filter.kindCounts(store);
    EXPECT_EQ(counts.value("event"), 2);
    EXPECT_EQ(counts.value("insight"), 1);
    EXPECT_EQ(counts.value("story"), 1);
    EXPECT_EQ(counts.value("rumour"), 1);
}

} // namespace
} // namespace zelvora::test
