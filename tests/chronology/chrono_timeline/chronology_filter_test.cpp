/*
 * Checks how a timeline picks, orders and counts its events, and how years map to eras. A small
 * fixture fills the filter's public fields by hand, with no screen and no load, and the tests then
 * ask it for event ids, chip names and counts. Choices go in as a struct that the filter may
 * rewrite, so a test reads the struct back as well as the result. The locale lives in a
 * process-wide service, which is why the fixture and the era test set it before they compare
 * texts.
 */
#include "services/records/chrono_era.h"
#include "services/records/chronology_filter.h"
#include "services/settings/l10n_service.h"
#include "support/qstring_print.h"
#include "util/json_text.h"

#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

EvPtr filterEv(const char* json) { return std::make_shared<const Ev>(JsonText::parse(QString::fromUtf8(json))); }

// Keeps the order of the events, so a comparison with a list of ids checks the sorting as well as
// the selection.
QStringList filterIds(const QList<EvPtr>& events) {
    QStringList out;
    for (const EvPtr& e : events)
        out << e->id();
    return out;
}

// Events of several tracks and eras, in date order as a load publishes them, a journey of a built-in group and one of its own.
class ChronoFilterTest : public ::testing::Test {
  protected:
    // The locale is set again for each test because another test here switches the shared service
    // to English.
    void SetUp() override {
        L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
        QList<EvPtr> events = {
            filterEv(R"({"id":"okeb","track":"오케브 생애","year":1843,"title":"탄생","people":["오케브"]})"),
            filterEv(R"({"id":"solv","track":"솔바르 생애","year":1853,"titleEn":"Exile of Solvard"})"),
            filterEv(R"({"id":"rvs_1","track":"세계 타비르 역사","year":1860})"),
            filterEv(R"({"id":"kor","track":"한국 타비르 역사","year":1921})"),
            filterEv(R"({"id":"w","track":"세계 타비르 역사","year":1990,"rvs":true})"),
            filterEv(R"({"id":"mine","track":"내 분류","year":2021})"),
            filterEv(R"({"id":"gpb_1","track":"신앙의 영웅","year":"c. 1850"})"),
        };
        f.events = std::make_shared<const QList<EvPtr>>(events);
        // The two stops of the first journey stand in reverse date order, 1854 before 1852, so a
        // result in date order shows that the filter sorted them itself.
        f.journeyEvents = std::make_shared<const QList<EvPtr>>(QList<EvPtr>{
            filterEv(R"({"id":"jr_ex_1","track":"솔바르의 유배","year":1854})"),
            filterEv(R"({"id":"jr_ex_2","track":"솔바르의 유배","year":1852})"),
            filterEv(R"({"id":"jr_d_1","track":"단노르 여정","year":1930})"),
        });
        f.journeyGroups = {QStringLiteral("솔바르의 유배"), QStringLiteral("단노르 여정")};
        f.userCats = {QStringLiteral("내 분류")};
        f.koreaOn = true;
    }
    ChronologyFilter f;
};

TEST_F(ChronoFilterTest, ShownForChoices) {
    struct Case {
        const char* what;
        QString single;
        bool multi;
        QSet<QString> groups;
        int era;
        QString query;
        QStringList ids;
    };
    // Era 1 runs from 1844 up to 1853. The event of 1843 belongs to era 0 and the one of 1853
    // already to era 2, so era 1 is empty. The journey stop of 1852 would fall in it, but the
    // choice of all events brings in no stops. The event dated "c. 1850" has no usable year: no
    // era lists it, and a search finds it under 99999.
    const Case cases[] = {
        {"all shows every event, no stop", "전체", false, {}, -1, "", {"okeb", "solv", "rvs_1", "kor", "w", "mine", "gpb_1"}},
        {"multiple with nothing chosen is all", "전체", true, {}, -1, "", {"okeb", "solv", "rvs_1", "kor", "w", "mine", "gpb_1"}},
        {"only a journey: its stops by date", "단노르 여정", false, {}, -1, "", {"jr_d_1"}},
        {"group with a journey merges by date", "솔바르의 생애", false, {}, -1, "", {"jr_ex_2", "solv", "jr_ex_1"}},
        {"the revelation group by book", "솔바르의 계시", false, {}, -1, "", {"rvs_1", "w"}},
        {"a category", "내 분류", false, {}, -1, "", {"mine"}},
        {"multiple groups", "", true, {"세계 타비르", "단노르 여정"}, -1, "", {"rvs_1", "jr_d_1", "w"}},
        {"era 1 leaves out 1843", "전체", false, {}, 1, "", {}},
        {"era 2", "전체", false, {}, 2, "", {"solv", "rvs_1"}},
        {"era 0 holds 1843, not the undated", "전체", false, {}, 0, "", {"okeb"}},
        {"search 99999 finds the undated", "전체", false, {}, -1, "99999", {"gpb_1"}},
        {"search is case-blind on Latin letters", "전체", false, {}, -1, "  EXILE ", {"solv"}},
        {"search people", "전체", false, {}, -1, "오케브", {"okeb"}},
        {"search by year", "전체", false, {}, -1, "1990", {"w"}},
    };
    for (const Case& c : cases) {
        // Built anew for each case, since the call may change the choices it is given.
        ChronoChoices ch;
        ch.singleGroup = c.single;
        ch.multiMode = c.multi;
        ch.multiGroups = c.groups;
        ch.eraIndex = c.era;
        ch.query = c.query;
        EXPECT_EQ(filterIds(f._shown(ch)), c.ids) << c.what;
    }
}

TEST_F(ChronoFilterTest, EnglishUiDropsKoreanHistoryEverywhere) {
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    // The filter has a language flag of its own, set here together with the service's locale.
    f.ko = false;
    EXPECT_FALSE(f._groupKeys().contains(ChronologyFilter::koreaGroup));
    ChronoChoices single;
    single.singleGroup = ChronologyFilter::koreaGroup;
    EXPECT_FALSE(filterIds(f._shown(single)).contains(QStringLiteral("kor")));
    // The filter put the choice back to all, so the caller's state no longer names a group that
    // has no chip.
    EXPECT_EQ(single.singleGroup, ChronologyFilter::all);
    ChronoChoices multi;
    multi.multiMode = true;
    multi.multiGroups = {ChronologyFilter::koreaGroup, QStringLiteral("세계 타비르")};
    // Only the effect on the choices matters here: the hidden group leaves the set and the other
    // one stays.
    f._shown(multi);
    EXPECT_EQ(multi.multiGroups, QSet<QString>{QStringLiteral("세계 타비르")});
    // Seven loaded events less the one of Korean history; journey stops are not counted.
    EXPECT_EQ(f._chipCnt(ChronologyFilter::all), 6);
}

TEST_F(ChronoFilterTest, ChipsInOrderAndDrags) {
    const QStringList natural = f._groupKeys();
    ASSERT_EQ(natural.first(), ChronologyFilter::all);
    EXPECT_TRUE(natural.contains(ChronologyFilter::koreaGroup));
    EXPECT_TRUE(natural.contains(QStringLiteral("단노르 여정")));
    // This journey is shown inside a built-in group, merged with that group's events, so it gets
    // no chip of its own.
    EXPECT_FALSE(natural.contains(QStringLiteral("솔바르의 유배")));
    EXPECT_EQ(natural.last(), QStringLiteral("내 분류"));

    const QString a = QStringLiteral("세계 타비르"), b = QStringLiteral("솔바르의 계시"), c = QStringLiteral("내 분류");
    // The saved order holds a name that no group has any more and one name twice.
    f.chipOrder = {a, b, c, QStringLiteral("gone"), a};
    QStringList ordered = f._groupKeys();
    EXPECT_EQ(ordered.mid(0, 4), (QStringList{ChronologyFilter::all, a, b, c}));
    struct Drag {
        QString dragged, target;
        std::optional<QStringList> head;
    };
    // The dragged chip is taken out and put back just before its target. From a, b, c, moving c
    // onto a gives c, a, b, and moving a onto c gives b, a, c. A drop on itself, or one that
    // involves the fixed first chip, yields no order at all.
    const Drag drags[] = {
        {c, a, QStringList{c, a, b}},
        {a, c, QStringList{b, a, c}},
        {a, a, std::nullopt},
        {ChronologyFilter::all, a, std::nullopt},
        {a, ChronologyFilter::all, std::nullopt},
    };
    for (const Drag& d : drags) {
        const std::optional<QStringList> moved = f._moveChip(d.dragged, d.target);
        // An assertion, not an expectation: the expected head is dereferenced below and must exist
        // whenever a result does.
        ASSERT_EQ(moved.has_value(), d.head.has_value()) << d.dragged.toStdString() << d.target.toStdString();
        if (moved) {
            EXPECT_EQ(moved->mid(0, 3), *d.head);
            EXPECT_FALSE(moved->contains(ChronologyFilter::all));
            EXPECT_FALSE(moved->contains(QStringLiteral("gone")));
        }
    }
    // A category made after the order was saved comes after every saved chip.
    f.userCats << QStringLiteral("새 분류");
    EXPECT_EQ(f._groupKeys().last(), QStringLiteral("새 분류"));
}

TEST_F(ChronoFilterTest, ChipCountsAndTheirCache) {
    struct Case {
        QString group;
        int count;
    };
    // The group with 3 is one loaded event plus two journey stops, while the count for all leaves
    // the stops out.
    const Case cases[] = {
        {"전체", 7}, {"솔바르의 생애", 3}, {"솔바르의 계시", 2}, {"내 분류", 1}, {"단노르 여정", 1}, {"한국 타비르", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(f._chipCnt(c.group), c.count) << c.group.toStdString();
    // A new list from a load empties the cache.
    QList<EvPtr> more = *f.events;
    // The loop above has already asked for this category and got 1, so a count kept from the old
    // list would show up below as 1 instead of 2.
    more << filterEv(R"({"id":"mine2","track":"내 분류","year":2022})");
    f.events = std::make_shared<const QList<EvPtr>>(more);
    EXPECT_EQ(f._chipCnt(QStringLiteral("내 분류")), 2);
    EXPECT_EQ(f._chipCnt(ChronologyFilter::all), 8);
}

TEST(ChronoEras, YearsKeysLabelsAndColours) {
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    struct Case {
        qint64 year;
        int key;
    };
    // A year on a border belongs to the later era: 1853 gives 2, although the label of era 1 also
    // ends in 1853. The first and last eras are open, so -500 gives 0 and 3000 gives 9. The year
    // 99999 stands for an unknown date and has a key of its own.
    const Case cases[] = {{1843, 0}, {1844, 1}, {1853, 2}, {1892, 3}, {1921, 4}, {2020, 8}, {2021, 9},
                          {3000, 9}, {-500, 0}, {99999, kUndatedEraKey}};
    for (const Case& c : cases)
        EXPECT_EQ(_eraKey(c.year), c.key) << c.year;
    EXPECT_EQ(_eraLong(1), QStringLiteral("Heroic Age, 1st epoch · Okeb (1844–1853)"));
    EXPECT_EQ(_eraLong(2), QStringLiteral("Heroic Age, 2nd epoch · Solvard (1853–1892)"));
    EXPECT_EQ(_eraLong(3), QStringLiteral("Heroic Age, 3rd epoch · Meronel (1892–1921)"));
    EXPECT_EQ(eraUndatedLabel(), QStringLiteral("Year unknown"));
    EXPECT_EQ(_eraColor(kUndatedEraKey), QColor(0x78909C));
    EXPECT_EQ(_eraColor(9), QColor(0x00695C));
    // The labels follow the locale at the time of the call, so the same functions now answer in
    // Korean.
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    EXPECT_EQ(_eraLong(0), QStringLiteral("1844 이전 · 예언 주기"));
    EXPECT_EQ(eraUndatedLabel(), QStringLiteral("연도 미상"));
}

} // namespace
} // namespace zelvora::test
