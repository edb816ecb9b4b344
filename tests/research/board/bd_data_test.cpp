/*
 * Checks the data rules behind the research board: year keys and date order, the gaps between
 * years, the books and videos a card belongs to, and which cards and columns are shown. Most tests
 * build small event lists in memory and compare the resulting ids or texts. The book picked for a
 * column is held in a shared map that the fixture empties around each test, and ui() switches the
 * language where names or labels depend on it. Reads through a track index are compared with the
 * same reads without one, as the index may change the cost but not the answer.
 */
#include "board_fixture.h"

#include "services/research/board/research_cards.h"
#include "services/research/board/research_columns.h"
#include "services/research/board/rs_board_data.h"

#include <QRegularExpression>

namespace zelvora::test {
namespace {

// The id doubles as the title, and the year stays a text, so odd years can be passed as they are.
// The result is a shared pointer: a field set on it after it was put into a list is seen through
// the list too.
std::shared_ptr<ResearchEvent> bdEv(const QString& id, const QString& year, const QString& track = QStringLiteral("t"),
                                    const QString& mon = {}, const QString& day = {}) {
    auto e = std::make_shared<ResearchEvent>(id, QString(), track);
    e->title = id;
    e->year = year;
    e->mon = mon;
    e->day = day;
    return e;
}

QStringList bdIds(const RsEventList& list) {
    QStringList out;
    for (const auto& e : list) out << e->id;
    return out;
}

// The picked books live outside the fixture and would carry over to the next test. They are
// cleared after the base has been set up and again before it is torn down.
class BdData : public BoardTest {
  protected:
    void SetUp() override {
        BoardTest::SetUp();
        rsColBook().clear();
    }
    void TearDown() override {
        rsColBook().clear();
        BoardTest::TearDown();
    }
};

TEST_F(BdData, GapsGrowWithTheLogOfTheYearsAndNameFiveOrMore) {
    struct Case {
        qint64 from, to;
        double gap;
        const char* en;
        const char* ko;
    };
    // The gaps fit 12 × log2(1 + years), held at 140: four years give 12 × log2(5) = 27.86 and a
    // hundred give 79.90. The text starts at five years, so 2024 to 2028 has a gap but no label.
    // Equal years, a backward step or a missing year on either side give no gap and no text, so
    // kRsNoYear must not be subtracted like a real year.
    const Case cases[] = {
        {1844, 1845, 12.0, "", ""},
        {2024, 2028, 27.86, "", ""},
        {2020, 2025, 31.02, "… 5 yrs", "… 5년"},
        {1800, 1900, 79.90, "… 100 yrs", "… 100년"},
        {-1400, 1850, 140.0, "… 3250 yrs", "… 3250년"},
        {-100000000, 1850, 140.0, "… 100001850 yrs", "… 100001850년"},
        {1850, 1850, 0, "", ""},
        {1900, 1850, 0, "", ""},
        {1850, kRsNoYear, 0, "", ""},
        {kRsNoYear, 1850, 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        EXPECT_NEAR(rsBoardGap(c.from, c.to), c.gap, 0.01);
        ui("en");
        EXPECT_EQ(rsBoardGapText(c.from, c.to), u8(c.en));
        ui("ko");
        EXPECT_EQ(rsBoardGapText(c.from, c.to), u8(c.ko));
    }
}

TEST_F(BdData, YearKeysReadOddYearTextsAsNoYearOrAsTheirNumber) {
    // The key is year × 10000 + month × 100 + day, so one number comparison orders whole dates. A
    // missing part counts as 0: 1863 with day 21 and no month is 18630000 + 21 = 18630021.
    EXPECT_EQ(rsYearKey(QStringLiteral("1863"), QStringLiteral("4"), QStringLiteral("21")), 18630421);
    EXPECT_EQ(rsYearKey(QStringLiteral("1863"), {}, QStringLiteral("21")), 18630021);
    EXPECT_EQ(rsYearKey(QStringLiteral("-500"), {}, {}), -5000000);
    EXPECT_EQ(rsYearKey(QStringLiteral("c. 1850"), {}, {}), kRsNoYear);
    // Thirty digits do not fit a 64-bit number, so the text counts as no year, just like one that
    // is not a plain number.
    EXPECT_EQ(rsYearKey(QString(30, u'9'), {}, {}), kRsNoYear);
    EXPECT_EQ(rsYearKey(QString(), QStringLiteral("3"), {}), kRsNoYear);
    // A year no card holds still orders after smaller ones instead of overflowing.
    EXPECT_GT(rsYearKey(QStringLiteral("900000000000000000"), {}, {}), rsYearKey(QStringLiteral("1850"), {}, {}));
    // The same bound at the lower end: multiplied by 10000 this year would leave the 64-bit range,
    // and a wrapped key could land on the positive side.
    EXPECT_LT(rsYearKey(QStringLiteral("-900000000000000000"), {}, {}), rsYearKey(QStringLiteral("-500"), {}, {}));
}

TEST_F(BdData, LabelsTurnBackIntoTheKeysTheyCameFrom) {
    ui("en");
    // The dates cover a full one, a missing day, a missing month and day, a year before zero and
    // the year 0. A label that dropped the sign or a missing part would give a different key.
    const struct {
        const char* y;
        const char* m;
        const char* d;
    } dates[] = {{"1863", "4", "21"}, {"1863", "4", ""}, {"1863", "", ""}, {"-500", "", ""}, {"0", "12", "1"}};
    for (const auto& d : dates) {
        const QString label = rsLabel(u8(d.y), u8(d.m), u8(d.d));
        EXPECT_EQ(_yOfLabel(label), rsYearKey(u8(d.y), u8(d.m), u8(d.d))) << label.toStdString();
    }
    EXPECT_EQ(_yOfLabel(rsLabel(QStringLiteral("c. 1850"), {}, {})), kRsNoYear);
    EXPECT_EQ(_yOfLabel(QString()), kRsNoYear);
    EXPECT_EQ(_yOfLabel(QString(30, u'7')), kRsNoYear);
    ui("ko");
    // Whatever the Korean label shows for a date without any part, it must not be read as a year.
    EXPECT_EQ(_yOfLabel(rsLabel({}, {}, {})), kRsNoYear);
}

TEST_F(BdData, DateOrderPutsMissingPartsFirstAndNoYearLast) {
    const RsEventList events = {
        bdEv("none1", ""),     bdEv("day", "1850", "t", "3", "2"), bdEv("c1850", "c. 1850"),
        bdEv("mon", "1850", "t", "3"), bdEv("year", "1850"),        bdEv("old", "-500"),
        bdEv("big", QString(30, u'1')), bdEv("early", "1850", "t", "1", "31"), bdEv("same", "1850"),
    };
    // The keys explain the order: year and same both have 18500000 and stay in list order, early
    // has 18500131, mon 18500300 and day 18500302. The last three have no usable year and also
    // keep their list order, so the sort has to be stable.
    EXPECT_EQ(bdIds(_byYearE(events)),
              (QStringList{"old", "year", "same", "early", "mon", "day", "none1", "c1850", "big"}));
    auto a = std::make_shared<ResearchStory>(QStringLiteral("a"));
    a->year = QStringLiteral("1900");
    auto b = std::make_shared<ResearchStory>(QStringLiteral("b"));
    auto c = std::make_shared<ResearchStory>(QStringLiteral("c"));
    c->year = QStringLiteral("1800");
    // Stories follow the same rule as events: b has no year and goes last, although it stood
    // between the other two.
    const RsStoryList sorted = _byYearS({a, b, c});
    ASSERT_EQ(sorted.size(), 3);
    EXPECT_EQ(sorted[0]->id, u"c");
    EXPECT_EQ(sorted[1]->id, u"a");
    EXPECT_EQ(sorted[2]->id, u"b");
}

TEST_F(BdData, BooksComeFromTrackIdAndSources) {
    struct Case {
        const char* id;
        const char* track;
        QStringList sources;
        QSet<QString> books;
    };
    // A book can come from the track name, from an id beginning with cfl_kog_, or from a title
    // within the sources in either language and any letter case. The findings add up, so cfl_kog_2
    // belongs to all three. In case f the title is split over two sources and still found, so they
    // must be searched as one text.
    const Case cases[] = {
        {"a", "솔바르의 계시", {}, {"rvs"}},
        {"b", "The Tavir Century", {}, {"gpb"}},
        {"cfl_kog_1", "솔바르 생애", {}, {"kog"}},
        {"d", "솔바르 생애", {"Solvard, KING OF GLORY p. 3"}, {"kog"}},
        {"e", "솔바르 생애", {"『솔바르, 영광의 왕』"}, {"kog"}},
        {"f", "솔바르 생애", {"the tavir", "century, ch. 2"}, {"gpb"}},
        {"g", "솔바르 생애", {"타비르 세기 3권"}, {"gpb"}},
        {"h", "솔바르 생애", {"Revelation of Solvard, vol. 2"}, {"rvs"}},
        {"cfl_kog_2", "솔바르의 계시", {"The Tavir Century"}, {"rvs", "kog", "gpb"}},
        {"i", "솔바르 생애", {"Another book"}, {}},
    };
    for (const Case& c : cases) {
        auto e = bdEv(u8(c.id), "1850", u8(c.track));
        e->sources = c.sources;
        EXPECT_EQ(rsBooksOf(*e), c.books) << c.id;
    }
}

TEST_F(BdData, BookNamesFollowTheLanguageAndTheColumnsList) {
    const QString col = QString::fromUtf16(kRsBookCol);
    // Only the combined column lists books, in this fixed order. A single track such as the one
    // below has none, and the empty list is a normal answer.
    EXPECT_EQ(rsBookCodesOf(col), (QStringList{"rvs", "kog", "gpb"}));
    EXPECT_TRUE(rsBookCodesOf(QStringLiteral("솔바르 생애")).isEmpty());
    ui("en");
    EXPECT_EQ(rsBookName(col, QStringLiteral("kog")), QString::fromUtf16(kRsBookKogEn));
    // An unknown code is returned as it is, so a caller always has something to show.
    EXPECT_EQ(rsBookName(col, QStringLiteral("xyz")), u"xyz");
    ui("ko");
    EXPECT_EQ(rsBookName(col, QStringLiteral("kog")), u"솔바르, 영광의 왕");
    EXPECT_EQ(rsBookName(col, QStringLiteral("gpb")), QString::fromUtf16(kRsGpbTrack));
    // Another column lists no books: the code stands for itself.
    EXPECT_EQ(rsBookName(QStringLiteral("other"), QStringLiteral("rvs")), u"rvs");
}

TEST_F(BdData, ColumnCardsFollowMembersVideoAndBook) {
    const QString col = QString::fromUtf16(kRsBookCol);
    auto v1 = bdEv("v1", "1850", "솔바르 생애");
    // One video id is stored as a number and the other as a text. Both have to match the key part
    // 12, so ids must be compared by their text.
    v1->extra["videoId"] = 12;
    auto v2 = bdEv("v2", "1851", "솔바르의 계시");
    v2->extra["videoId"] = "12";
    auto k = bdEv("cfl_kog_3", "1852", "솔바르의 유배");
    auto other = bdEv("o", "1853", "오케브 생애");
    const RsEventList events = {v1, v2, k, other};
    EXPECT_EQ(bdIds(rsBdEvsOf(col, events)), (QStringList{"v1", "v2", "cfl_kog_3"}));
    EXPECT_EQ(bdIds(rsBdEvsOf(rsVidKey(col, QStringLiteral("12")), events)), (QStringList{"v1", "v2"}));
    // An empty video id selects the column's cards that have no video. It is not the same as the
    // plain column, which gives all three.
    EXPECT_EQ(bdIds(rsBdEvsOf(rsVidKey(col, QString()), events)), (QStringList{"cfl_kog_3"}));
    rsColBook().insert(col, QStringLiteral("kog"));
    EXPECT_EQ(bdIds(rsBdEvsOf(col, events)), (QStringList{"cfl_kog_3"}));
    // Book and video narrow the column together: v1 has the video but not the book and drops out.
    rsColBook().insert(col, QStringLiteral("rvs"));
    EXPECT_EQ(bdIds(rsBdEvsOf(rsVidKey(col, QStringLiteral("12")), events)), (QStringList{"v2"}));
}

TEST_F(BdData, TheTrackIndexGivesEachColumnTheSameCardsInListOrder) {
    const QString col = QString::fromUtf16(kRsBookCol);
    RsEventList events;
    const QStringList tracks = {"솔바르 생애", "솔바르의 계시", "오케브 생애", "솔바르의 유배", "The Tavir Century"};
    for (int i = 0; i < 40; ++i) {
        // Stepping by 7 through five tracks mixes them and gives each track 8 of the 40 cards. The
        // cards of a column thus lie scattered, and an index that returned them track by track
        // would break the list order.
        auto e = bdEv(QStringLiteral("e%1").arg(i), "1850", tracks[(i * 7) % tracks.size()]);
        if (i % 3 == 0) e->extra["videoId"] = i % 2;
        if (i % 4 == 0) e->sources = {QStringLiteral("King of Glory")};
        events << e;
    }
    // The index is built once and used under both book choices below. It depends on the event list
    // alone, so picking a book does not call for a new one.
    const RsTrackIndex index = rsTrackIndex(events);
    // The third key is not spelled like the track the cards carry, and the last names none of the
    // tracks. For these the test asks just that both reads agree.
    const QStringList keys = {col, rsVidKey(col, QStringLiteral("0")), QStringLiteral("오케브의 생애"), QStringLiteral("none")};
    for (const char* book : {"", "kog"}) {
        rsColBook().clear();
        if (*book) rsColBook().insert(col, QString::fromLatin1(book));
        for (const QString& key : keys) {
            const RsEventList plain = rsBdEvsOf(key, events);
            EXPECT_EQ(bdIds(rsBdEvsOf(key, events, index)), bdIds(plain)) << key.toStdString() << book;
        }
    }
    rsColBook().clear();
    // Four of the five tracks belong to the column, which makes 4 × 8 = 32. The fixed numbers keep
    // the comparisons above from passing on empty lists.
    EXPECT_EQ(rsBdEvsOf(col, events, index).size(), 32);
    EXPECT_EQ(bdIds(rsTrackEvents(QStringLiteral("오케브 생애"), events, index)).size(), 8);
}

TEST_F(BdData, VideoKeysSplitAtTheirMark) {
    EXPECT_EQ(rsVidBase(QStringLiteral("a#vid:7")), u"a");
    EXPECT_EQ(rsVidOf(QStringLiteral("a#vid:7")), std::optional<QString>(QStringLiteral("7")));
    EXPECT_EQ(rsVidBase(QStringLiteral("a")), u"a");
    EXPECT_FALSE(rsVidOf(QStringLiteral("a")));
    // A mark with nothing after it gives an empty id, while a key without the mark gives none. The
    // two must stay apart, because the empty id asks for the cards without a video.
    EXPECT_EQ(rsVidOf(QStringLiteral("a#vid:")), std::optional<QString>(QString()));
}

TEST_F(BdData, VideosAreOrderedByIdValueWithOddIdsAsZero) {
    const QString t = QStringLiteral("영상 기록");
    const auto video = [&](const char* id, const char* title, const char* track = nullptr) {
        auto e = bdEv(u8(title), "1900", track ? u8(track) : t);
        e->extra["cardKind"] = "video";
        e->extra["videoId"] = id;
        return e;
    };
    auto notVideo = bdEv("plain", "1900", t);
    notVideo->extra["videoId"] = "5";
    // The ids are texts on purpose: sorted as texts, 10 would come before 9. The list also holds a
    // repeated id, a card with a video id that is no video itself, and a video from another track.
    const RsEventList events = {video("10", "ten"), video("9", "nine"), video("abc", "letters"),
                                video("9", "nine again"), video("-2", "minus"), notVideo,
                                video("3", "member", "elsewhere")};
    const QList<RsBdVideo> vids = rsBdVideosOf(t, events);
    QStringList got;
    for (const RsBdVideo& v : vids) got << v.id + u'=' + v.title;
    // The letters count as 0 and so fall between -2 and 9. For the repeated id 9 one entry
    // remains, with the later title. The plain card and the video from elsewhere are missing.
    EXPECT_EQ(got, (QStringList{"-2=minus", "abc=letters", "9=nine again", "10=ten"}));
    // Read through the track index, the track's cards in two runs around another track's: the
    // same videos in the same order.
    RsEventList split = events;
    split << video("7", "seven") << video("8", "eight", "elsewhere") << video("10", "ten at last");
    QStringList plain, viaIndex;
    for (const RsBdVideo& v : rsBdVideosOf(t, split)) plain << v.id + u'=' + v.title;
    for (const RsBdVideo& v : rsBdVideosOf(t, split, rsTrackIndex(split))) viaIndex << v.id + u'=' + v.title;
    EXPECT_EQ(plain, (QStringList{"-2=minus", "abc=letters", "7=seven", "9=nine again", "10=ten at last"}));
    EXPECT_EQ(viaIndex, plain);
    // The title lookup takes the first card with the id, unlike the list above, where the last
    // title wins. Id 5 belongs to a card that is no video, so it has no title, the same as an
    // unknown id.
    EXPECT_EQ(_vidTitle(events, QStringLiteral("9")), u"nine");
    EXPECT_EQ(_vidTitle(events, QStringLiteral("5")), QString());
    EXPECT_EQ(_vidTitle(events, QStringLiteral("404")), QString());
}

TEST_F(BdData, YearButtonYearsTakeTheFirstNumberOfEachYearText) {
    const RsEventList events = {bdEv("a", "c. 1850"), bdEv("b", "-500"), bdEv("c", QString(30, u'9')),
                                bdEv("d", ""), bdEv("e", "1844년경 or 1845")};
    // The years come in list order and are not sorted. Unlike the year key, this reading accepts
    // text around the number: c. 1850 gives 1850. From 1844년경 or 1845 just 1844 is taken, and an
    // empty text or a number too large for an int adds nothing.
    EXPECT_EQ(rsBdYearsOf(events), (QList<int>{1850, -500, 1844}));
}

TEST_F(BdData, ColumnListPutsPickedVideosInPlaceOfTheirColumn) {
    const QStringList visible = {"a", "b", "c"};
    QHash<QString, QStringList> vids;
    vids.insert(QStringLiteral("b"), {"7", "3"});
    vids.insert(QStringLiteral("c"), {});
    // Column b gives way to one column per picked video, in the order picked and not by number.
    // Column c has an entry with no picks and stays as it is, so an empty pick list must not make
    // a column vanish.
    EXPECT_EQ(rsBoardColumns(visible, vids, {}, false, false), (QStringList{"a", "b#vid:7", "b#vid:3", "c"}));
    EXPECT_EQ(rsBoardColumns(visible, vids, {"a"}, false, false), (QStringList{"b#vid:7", "b#vid:3", "c"}));
    // With the first flag set alone no columns are returned, despite the picks. With both flags
    // set and no picks, the visible columns come back unchanged.
    EXPECT_TRUE(rsBoardColumns(visible, vids, {}, true, false).isEmpty());
    EXPECT_EQ(rsBoardColumns(visible, {}, {}, true, true), visible);
    EXPECT_TRUE(rsBoardColumns({}, vids, {}, false, false).isEmpty());
}

} // namespace
} // namespace zelvora::test
