/*
 * Tests the logic under the timeline without opening a view: column order, column moves, decoding
 * of a stored order, the cells by period and track, and the grade counts. Small events made by
 * ev() go into a shared list, the list and a filter go into RsCellCache::refresh, and ids() turns
 * what sortedIn returns into names that can be compared. The cache and the counts carry state
 * between calls, so several tests call them twice on one object to see what makes them build
 * again.
 */
#include "board_fixture.h"

#include "services/research/board/research_cells.h"
#include "services/research/board/research_periods.h"
#include "services/research/board/research_tracks.h"

namespace zelvora::test {
namespace {

class TlCells : public BoardTest {
  protected:
    static std::shared_ptr<ResearchEvent> ev(const char* id, const char* track, const char* year, int grade = 0,
                                             const char* mon = "", const char* kind = "") {
        auto e = std::make_shared<ResearchEvent>(QString::fromUtf8(id), QString(), QString::fromUtf8(track));
        e->year = QString::fromUtf8(year);
        e->mon = QString::fromUtf8(mon);
        rsSetGrade(*e, grade);
        // The key is written only when a kind is given; the tests below rely on an event without
        // it passing the "event" filter.
        if (*kind) e->extra["kind"] = kind;
        return e;
    }
    static QStringList ids(const RsEventList& list) {
        QStringList out;
        for (const auto& e : list) out.append(e->id);
        return out;
    }
};

TEST_F(TlCells, ColumnsAreEveryTrackWithTheFaithTracksFirst) {
    // Five events give only three new names: the repeated track counts once and the blank one not
    // at all, while the padded one keeps its spaces. With the user's column that makes the four
    // extra ones.
    const RsEventList events = {ev("a", "낯선 칸", "1850"), ev("b", " 세계 정치 ", "1850"), ev("c", "   ", "1850"),
                                ev("d", "낯선 칸", "1860"), ev("e", "Second", "1870")};
    const QStringList cols = rsTlColumns(events, {u8("내 칸")}, {});
    ASSERT_EQ(cols.size(), kRsTracks().size() + 4);
    EXPECT_EQ(cols.mid(0, 4), kRsLifeTracks());
    EXPECT_EQ(cols.mid(0, kRsTracks().size()), kRsTracks());
    // After the built-in tracks: the user's column, then the others as the events name them.
    EXPECT_EQ(cols.mid(kRsTracks().size()), (QStringList{u8("내 칸"), u8("낯선 칸"), u8(" 세계 정치 "), u8("Second")}));

    // The saved order moves the names it knows; a faith track saved late still comes first.
    const QStringList saved = {u8("Second"), u8("메로넬 생애"), u8("없는 칸"), u8("내 칸"), u8("솔바르 생애")};
    const QStringList ordered = rsTlColumns(events, {u8("내 칸")}, saved);
    // The two saved faith tracks lead in their saved order and the two unsaved ones follow. The
    // saved name that no column has adds nothing, so the size stays the same.
    EXPECT_EQ(ordered.mid(0, 4), (QStringList{u8("메로넬 생애"), u8("솔바르 생애"), u8("오케브 생애"), u8("솔바르의 저작")}));
    EXPECT_EQ(ordered.mid(4, 2), (QStringList{u8("Second"), u8("내 칸")}));
    EXPECT_EQ(ordered.size(), cols.size());
}

TEST_F(TlCells, ADroppedColumnTakesThePlaceOfTheOneItLandsOn) {
    const QStringList base = {"A", "B", "C", "D"};
    struct Case {
        const char* dragged;
        const char* target;
        bool moved;
        QStringList after;
    };
    // In each accepted move the dragged name ends at the index its target held: A leaves 0 and
    // lands at 2, D leaves 3 and lands at 1.
    const Case cases[] = {
        {"A", "C", true, {"B", "C", "A", "D"}},  // from the left: after the target
        {"D", "B", true, {"A", "D", "B", "C"}},  // from the right: before it
        {"A", "D", true, {"B", "C", "D", "A"}},  // onto the last: to the end
        {"B", "B", false, base},
        {"X", "B", false, base},
        {"B", "X", false, base},
    };
    for (const Case& c : cases) {
        QStringList cols = base;
        EXPECT_EQ(rsTlMove(cols, QString::fromLatin1(c.dragged), QString::fromLatin1(c.target)), c.moved) << c.dragged << c.target;
        // The list is edited in place, so a refused move must also leave it as it was.
        EXPECT_EQ(cols, c.after) << c.dragged << c.target;
    }
}

TEST_F(TlCells, AStoredOrderThatIsNoArrayIsRefused) {
    struct Case {
        const char* text;
        std::optional<QStringList> want;
    };
    // Elements that are not strings come back as their JSON text, and an empty array is a valid
    // order, distinct from a refusal.
    const Case cases[] = {
        {R"(["b","a"])", QStringList{"b", "a"}},
        {R"([3, true, null, "x", {"k":1}])", QStringList{"3", "true", "null", "x", R"({"k":1})"}},
        {"[]", QStringList{}},
        {R"({"a":1})", std::nullopt},
        {"\"a\"", std::nullopt},
        {"[\"a\",", std::nullopt},
        {"not json", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(rsTlDecode(QByteArray(c.text)), c.want) << c.text;
    // Nested past any sane depth: refused, not a crash.
    EXPECT_EQ(rsTlDecode(QByteArray(100000, '[')), std::nullopt);
}

TEST_F(TlCells, CellsAreByPeriodAndTrackInDateOrder) {
    const QString faith = kRsLifeTracks()[0];
    auto list = std::make_shared<RsEventList>(RsEventList{ev("late", "솔바르 생애", "1850", 0, "9"), ev("nomon", "솔바르 생애", "1850"),
                                                          ev("early", "솔바르 생애", "1846", 0, "2"),
                                                          ev("undated", "솔바르 생애", "1850년"), ev("other", " 솔바르 생애", "1850")});
    RsCellCache cache;
    // The filter's parts are the grade sort, the grades and the kinds; an empty grade set lets
    // every grade through.
    ASSERT_TRUE(cache.refresh(list, {false, {}, {u8("event")}}));
    const QString p1 = kRsPhases()[1];
    // A missing month before any given one; the 1850 suffix text has no year of its own but its period.
    EXPECT_EQ(ids(cache.sortedIn(p1, faith)), (QStringList{"early", "nomon", "late", "undated"}));
    // The track as stored: padded is another cell.
    EXPECT_EQ(ids(cache.sortedIn(p1, u8(" 솔바르 생애"))), QStringList{"other"});
    // A cell without events answers with an empty list.
    EXPECT_TRUE(cache.sortedIn(kRsPhases()[0], faith).isEmpty());
}

TEST_F(TlCells, TheGradeSortPutsGradeBeforeDateAndUngradedLast) {
    auto list = std::make_shared<RsEventList>(RsEventList{ev("none", "T", "1860"), ev("g2", "T", "1855", 2), ev("g1", "T", "1890", 1),
                                                          ev("g1early", "T", "1860", 1), ev("g3", "T", "1854", 3)});
    RsCellCache cache;
    cache.refresh(list, {true, {}, {u8("event")}});
    const QString p = kRsPhases()[2];
    // Grade 0 means ungraded and goes last, although its date is earlier than that of g1: 1860
    // against 1890.
    EXPECT_EQ(ids(cache.sortedIn(p, "T")), (QStringList{"g1early", "g1", "g2", "g3", "none"}));
    cache.refresh(list, {false, {}, {u8("event")}});
    // By date alone, none and g1early tie at 1860 and stay in list order.
    EXPECT_EQ(ids(cache.sortedIn(p, "T")), (QStringList{"g3", "g2", "none", "g1early", "g1"}));

    // The board sorts with it too: equal grade and date keep the order they had.
    RsEventList same = {ev("x", "T", "1860", 2), ev("y", "T", "1860", 2), ev("z", "T", "1860", 1)};
    rsSortByGrade(same);
    EXPECT_EQ(ids(same), (QStringList{"z", "x", "y"}));
}

TEST_F(TlCells, TheGradeAndKindFiltersChooseTheCards) {
    auto list = std::make_shared<RsEventList>(RsEventList{ev("none", "T", "1860"), ev("g1", "T", "1860", 1),
                                                          ev("ins", "T", "1860", 2, "", "insight")});
    RsCellCache cache;
    const QString p = kRsPhases()[2];
    // A 0 in the set asks for the ungraded events; that is not the same as an empty set, which
    // filters nothing.
    cache.refresh(list, {false, {0}, {u8("event"), u8("insight")}});
    EXPECT_EQ(ids(cache.sortedIn(p, "T")), QStringList{"none"});
    cache.refresh(list, {false, {}, {u8("insight")}});
    EXPECT_EQ(ids(cache.sortedIn(p, "T")), QStringList{"ins"});
    cache.refresh(list, {false, {1, 2}, {u8("event"), u8("insight")}});
    EXPECT_EQ(ids(cache.sortedIn(p, "T")), (QStringList{"g1", "ins"}));
}

TEST_F(TlCells, TheCellsAreBuiltAgainOnlyWhenTheirKeyMoves) {
    auto list = std::make_shared<RsEventList>(RsEventList{ev("a", "T", "1860")});
    RsCellCache cache;
    const RsCellFilter f{false, {2, 1}, {u8("event"), u8("story")}};
    EXPECT_TRUE(cache.refresh(list, f));
    // The same sets in another order are the same filter.
    EXPECT_FALSE(cache.refresh(list, {false, {1, 2}, {u8("story"), u8("event")}}));
    // The list object stays the same here, so its length has to be part of the key.
    list->append(ev("b", "T", "1861"));
    EXPECT_TRUE(cache.refresh(list, f)) << "a longer list";
    // The copy holds the same events, but the key goes by the list object and not by its contents.
    auto copy = std::make_shared<RsEventList>(*list);
    EXPECT_TRUE(cache.refresh(copy, f)) << "another list object";
    EXPECT_TRUE(cache.refresh(copy, {true, {2, 1}, {u8("event"), u8("story")}})) << "the grade sort";
    EXPECT_TRUE(cache.refresh(copy, {true, {2}, {u8("event"), u8("story")}})) << "the grades";
    EXPECT_TRUE(cache.refresh(copy, {true, {2}, {u8("event")}})) << "the kinds";
    EXPECT_FALSE(cache.refresh(copy, {true, {2}, {u8("event")}}));
}

TEST_F(TlCells, GradeCountsCoverTheWholeListAndFollowItsKey) {
    auto list = std::make_shared<RsEventList>(RsEventList{ev("a", "T", "1", 1), ev("b", "T", "1", 1), ev("c", "T", "1", 3), ev("d", "T", "1")});
    RsGradeCounts counts;
    // The index is the grade, with ungraded events at 0: one without, two of grade 1, none of 2,
    // one of 3.
    EXPECT_EQ(counts.of(list), (std::array<int, 4>{1, 2, 0, 1}));
    list->append(ev("e", "T", "1", 2));
    EXPECT_EQ(counts.of(list), (std::array<int, 4>{1, 2, 1, 1}));
}

} // namespace
} // namespace zelvora::test
