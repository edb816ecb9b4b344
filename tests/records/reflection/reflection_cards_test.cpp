/*
 * Checks what the dashboard shows for data set by hand: figure tiles, empty states, charts, bars,
 * and what a click opens. Each test fills `data` before open(), because a load takes a copy, and
 * then reads widgets back by name and property. Expected values that hang on the calendar are
 * worked out from today's date, so they also hold early in January. The screen's load counter
 * tells a redraw of data already held from a new load.
 */
#include "records/reflection/reflection_cards_fixture.h"
#include "services/records/reflection/reflection_figures.h"
#include "ui/records/my_records_sheet.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

// Lit cells of the prayer strip are recognised by this colour alone, so it has to match what the
// strip paints.
const QColor kPrayerColour(0x3F, 0x6E, 0x8C);

HolyPlace cardsPlace(const char* id, const char* en, const char* ko) {
    return HolyPlace(Json{{"id", id}, {"name_en", en}, {"name_ko", ko}});
}

// The key joins kind and id, so "gem" and "a" give "gem:a". The id doubles as the title, and `at`
// may be empty to stand for a record without a date.
ReflectionItem cardsItem(const char* kind, const char* id, std::optional<QDateTime> at) {
    ReflectionItem item;
    item.kind = QString::fromLatin1(kind);
    item.key = item.kind + QLatin1Char(':') + QString::fromLatin1(id);
    item.title = QString::fromLatin1(id);
    item.at = at;
    return item;
}

class ReflectionCards : public ReflectionCardsFixture {};

TEST_F(ReflectionCards, WithNoDataEveryFigureIsZeroAndEveryCardShowsItsEmptyState) {
    open(1200);
    const auto k = kpis();
    // The map is keyed by label, so this also shows that the eleven labels differ. It is an
    // assertion because the values below are looked up by label.
    ASSERT_EQ(k.size(), 11);
    EXPECT_EQ(k.value(QStringLiteral("Prayer days")), QStringLiteral("0"));
    EXPECT_EQ(k.value(QStringLiteral("Readings read · chosen")), QStringLiteral("0 · 0"));
    EXPECT_EQ(k.value(QStringLiteral("Bookmarks · Highlights")), QStringLiteral("0 · 0"));
    EXPECT_EQ(k.value(QStringLiteral("Reading time")), QStringLiteral("0m"));
    // A contribution with no entries reads as a dash, not as zero, unlike the counts around it.
    EXPECT_EQ(k.value(QStringLiteral("Contribution")), QStringLiteral("—"));
    EXPECT_EQ(k.value(QStringLiteral("Active service")), QStringLiteral("0"));
    for (const char* name : {"prayer", "study", "service", "reading", "daily", "gems", "fin", "writings"})
        EXPECT_EQ(shown(card(name), QStringLiteral("reflectEmpty")).size(), 1) << name;
    // The holy places card has figures only, no progress bar without places.
    EXPECT_EQ(stats(card("pilgrim")), (QStringList{"0", "0"}));
    EXPECT_TRUE(shown(card("pilgrim"), QStringLiteral("reflectVisitBar")).isEmpty());
    EXPECT_TRUE(shown(card("reading"), QStringLiteral("reflectHlBar")).isEmpty());
    EXPECT_EQ(textOf(shown(card("fin"), QStringLiteral("reflectFinTotal")).value(0)), QStringLiteral("—"));
    // Ten cards in the order of the page, two side by side at this width.
    QStringList order;
    for (QWidget* c : shown(screen, QStringLiteral("reflectCard")))
        order << c->property("card").toString();
    EXPECT_EQ(order, (QStringList{"prayer", "activity", "study", "service", "reading", "daily", "gems", "pilgrim", "fin", "writings"}));
    // Equal y means the two cards share a row; the third card starting lower shows that the row
    // holds no more than two.
    EXPECT_EQ(card("prayer")->y(), card("activity")->y());
    EXPECT_GT(card("study")->y(), card("prayer")->y());
}

TEST_F(ReflectionCards, ThePeriodSwitchChangesTheFiguresAtOnceWithoutALoad) {
    const QDateTime now = QDateTime::currentDateTime();
    // The gems sit around the edges of what counts: a and d count within 30 days, b joins them for
    // all time, while the one from 1899, the one 500 days ahead and the one without a date count
    // in no period.
    data.gems << cardsItem("gem", "a", now.addDays(-3)) << cardsItem("gem", "b", now.addDays(-200))
              << cardsItem("gem", "c", QDateTime(QDate(1899, 12, 31), QTime(12, 0))) << cardsItem("gem", "d", now.addDays(300))
              << cardsItem("gem", "e", now.addDays(500)) << cardsItem("gem", "f", std::nullopt);
    data.prayDone = {ReflectionFigures::prayMark(now.date().addDays(10), QStringLiteral("morning"))};
    data.currency = QStringLiteral("USD");
    data.finRows << ContributionRow{1000, QStringLiteral("fund"), now.addDays(-2)}
                 << ContributionRow{-3000, QStringLiteral("fund"), now.addDays(-100)};
    open(900);
    // Taken after open() has finished its load, so any later increase would come from the period
    // switch.
    const int runs = screen->_loadRuns();
    struct Step {
        ReflectionPeriod period;
        int gems;
        const char* contribution;
    };
    // This year's records are those since the first of January: early in January the last days
    // belong to the year before.
    const auto thisYear = [&](int back) { return now.addDays(-back).date().year() == now.date().year(); };
    // Worked example for the year on 20 March: the gem of 3 days ago is in this year and the one
    // of 200 days ago is not, so 1 + 1 + 0 = 2 gems. The entry of 100 days ago falls in last year
    // too, which leaves USD 1,000. For all time it is 1,000 - 3,000 = -2,000.
    const Step steps[] = {
        {ReflectionPeriod::d30, 2, "USD 1,000"},
        {ReflectionPeriod::all, 3, "USD -2,000"},
        {ReflectionPeriod::year, 1 + int(thisYear(3)) + int(thisYear(200)),
         thisYear(100) ? "USD -2,000" : thisYear(2) ? "USD 1,000" : "—"},
    };
    for (const Step& s : steps) {
        QAbstractButton* button = nullptr;
        // Buttons are matched by their period value rather than by text, so the test does not
        // depend on the wording.
        for (QAbstractButton* b : shown<QAbstractButton>(screen, QStringLiteral("reflectPeriod")))
            if (b->property("period").toInt() == int(s.period)) button = b;
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(screen->_period, s.period);
        const auto k = kpis();
        EXPECT_EQ(k.value(QStringLiteral("Gems")), QString::number(s.gems)) << int(s.period);
        EXPECT_EQ(k.value(QStringLiteral("Contribution")), QString::fromUtf8(s.contribution)) << int(s.period);
        // A future prayer day within 400 days counts in every period.
        EXPECT_EQ(k.value(QStringLiteral("Prayer days")), QStringLiteral("1"));
        for (QAbstractButton* b : shown<QAbstractButton>(screen, QStringLiteral("reflectPeriod")))
            EXPECT_EQ(b->isChecked(), b->property("period").toInt() == int(s.period));
    }
    // Three switches and still the same count: the figures were worked out again from the data
    // already loaded.
    EXPECT_EQ(screen->_loadRuns(), runs);
}

TEST_F(ReflectionCards, FiguresFlowFiveFromA860WideContentAndTheSwitchJoinsTheRowFrom600) {
    open(600);
    struct Case {
        int width;
        int columns;
    };
    // Each pair straddles a threshold: 859 and 860 for three against five columns, 559 and 560 for
    // two against three.
    for (const Case c : {Case{859, 3}, Case{860, 5}, Case{560, 3}, Case{559, 2}}) {
        // The tile grid is built straight from a content width, so page margins play no part in
        // where the thresholds fall. The test owns the returned widget and frees it at the end of
        // each case.
        std::unique_ptr<QWidget> k(screen->_kpis(c.width));
        EXPECT_EQ(k->property("columns").toInt(), c.columns) << c.width;
        k->resize(c.width, 400);
        k->show();
        QCoreApplication::processEvents();
        const QList<QWidget*> tiles = k->findChildren<QWidget*>(QStringLiteral("reflectKpi"));
        ASSERT_EQ(tiles.size(), 11);
        int firstLine = 0;
        // Tiles level with the first one make up the first line, so their number is the column
        // count really laid out, not just the one stored in the property.
        for (QWidget* t : tiles)
            firstLine += t->y() == tiles[0]->y();
        EXPECT_EQ(firstLine, c.columns) << c.width;
        // Ten pixels lie between columns and the division drops the remainder: (860 - 40) / 5 =
        // 164 and (559 - 10) / 2 = 274.
        EXPECT_EQ(tiles[0]->width(), (c.width - (c.columns - 1) * 10) / c.columns);
    }
    for (const int w : {599, 600}) {
        std::unique_ptr<QWidget> h(screen->_header(w));
        // findChild() looks only below a widget, so the header itself is checked first in case it
        // is the row.
        QWidget* row = h->objectName() == QLatin1String("reflectHeaderRow") ? h.get() : h->findChild<QWidget*>(QStringLiteral("reflectHeaderRow"));
        ASSERT_NE(row, nullptr);
        // At 599 the switch must be outside the row yet still in the header, which the next
        // expectation covers; at 600 it is inside the row.
        EXPECT_EQ(row->findChild<QWidget*>(QStringLiteral("reflectPeriodSwitch")) != nullptr, w >= 600) << w;
        EXPECT_NE(h->findChild<QWidget*>(QStringLiteral("reflectPeriodSwitch")), nullptr);
    }
}

TEST_F(ReflectionCards, ThePrayerStripLightsEachMarkAndCountsDaysAndTheStreak) {
    const QDate today = QDate::currentDate();
    for (const char* kind : {"obligatory", "morning", "evening"})
        data.prayDone.insert(ReflectionFigures::prayMark(today, QString::fromLatin1(kind)));
    // Together with today these make five days in a row; day 5 back has no mark, which ends the
    // streak there.
    for (int i = 1; i <= 4; ++i)
        data.prayDone.insert(ReflectionFigures::prayMark(today.addDays(-i), QStringLiteral("morning")));
    data.prayDone.insert(ReflectionFigures::prayMark(today.addDays(-20), QStringLiteral("evening")));
    // Leading zeros and impossible days light nothing; the first still counts as a prayer day.
    const QDate padded = today.addDays(-25);
    // The pattern puts a zero in front of every month and day, so even 12 becomes 012 and the mark
    // has leading zeros whatever the date is.
    data.prayDone.insert(QStringLiteral("%1-0%2-0%3|morning").arg(padded.year()).arg(padded.month()).arg(padded.day()));
    // The thirty-first of February and month 13 exist in no year, so these two marks must not
    // count anywhere.
    data.prayDone.insert(QStringLiteral("%1-2-31|morning").arg(today.year()));
    data.prayDone.insert(QStringLiteral("%1-13-1|morning").arg(today.year()));
    open(600);
    ReflectBlocks* strip = blocks(card("prayer"), QStringLiteral("reflectPrayerStrip"));
    ASSERT_NE(strip, nullptr);
    // Three rows of 35 days, stored row after row: the cell of row r and column c is at r * 35 +
    // c.
    ASSERT_EQ(strip->blocks().size(), 3 * 35);
    int lit = 0;
    for (const auto& b : strip->blocks())
        lit += b.c == kPrayerColour;
    // Three marks today, four mornings before it and one evening 20 days ago; the padded mark adds
    // nothing here.
    EXPECT_EQ(lit, 3 + 4 + 1);
    // Today's three cells close each row.
    EXPECT_EQ(strip->blocks()[34].c, kPrayerColour);
    EXPECT_EQ(strip->blocks()[69].c, kPrayerColour);
    EXPECT_EQ(strip->blocks()[104].c, kPrayerColour);
    // Seven days are today, the four before it, and those 20 and 25 days ago. The padded mark
    // counts here although its cell stays dark.
    EXPECT_EQ(textOf(shown(card("prayer"), QStringLiteral("reflectPrayerSummary")).value(0)),
              QStringLiteral("7 of the last 30 days · 5-day streak"));
    // The figure counts this year's days (the dashboard opens on the year): early in January
    // some of the last days belong to the year before.
    int thisYear = 0;
    // These are the seven days above. On 10 January only the first five fall in the current year,
    // so the tile would read 5.
    for (const int back : {0, 1, 2, 3, 4, 20, 25})
        thisYear += today.addDays(-back).year() == today.year();
    EXPECT_EQ(kpis().value(QStringLiteral("Prayer days")), QString::number(thisYear));
    EXPECT_TRUE(shown(card("prayer"), QStringLiteral("reflectEmpty")).isEmpty());
}

TEST_F(ReflectionCards, TheChartsScaleToTheirLargestColumn) {
    const QDate today = QDate::currentDate();
    // One contribution of 1 this year, others only in earlier years.
    data.finRows << ContributionRow{1, QStringLiteral("fund"), QDateTime(QDate(today.year(), 1, 15), QTime(9, 0))}
                 << ContributionRow{500, QStringLiteral("fund"), QDateTime(QDate(today.year() - 1, 5, 1), QTime(9, 0))};
    // One record in the whole year of activity.
    data.gems << cardsItem("gem", "g", QDateTime(today, QTime(8, 0)));
    open(600);
    ReflectBlocks* fin = blocks(card("fin"), QStringLiteral("reflectFinChart"));
    ASSERT_NE(fin, nullptr);
    ASSERT_EQ(fin->blocks().size(), 12);
    // January holds the largest amount of the year and takes the full 56 pixels; months without an
    // entry keep a 2-pixel stub, so there are always twelve blocks here.
    EXPECT_DOUBLE_EQ(fin->blocks()[0].r.height(), 56);
    for (int m = 1; m < 12; ++m)
        EXPECT_DOUBLE_EQ(fin->blocks()[m].r.height(), 2) << m;
    // The test sets no currency, so USD is the one the data starts with. The 500 of last year is
    // not in the total.
    EXPECT_EQ(textOf(shown(card("fin"), QStringLiteral("reflectFinTotal")).value(0)), QStringLiteral("USD 1"));
    EXPECT_EQ(textOf(shown(card("fin"), QStringLiteral("reflectCardTitle")).value(0)),
              QStringLiteral("My contribution · %1").arg(today.year()));
    ReflectBlocks* act = blocks(card("activity"), QStringLiteral("reflectActivityChart"));
    ASSERT_NE(act, nullptr);
    // Unlike the finance chart, this one draws no stub for an empty month, so one record gives a
    // single block at full height.
    ASSERT_EQ(act->blocks().size(), 1);
    EXPECT_DOUBLE_EQ(act->blocks()[0].r.height(), 96);
    EXPECT_EQ(act->blocks()[0].c, QColor(0x3B, 0x6F, 0xD8));
    // Eleven empty months show no total: one total text and twelve month numbers.
    EXPECT_EQ(act->texts().size(), 13);
}

TEST_F(ReflectionCards, ContributionsOfEarlierYearsOnlyShowTheYearEmpty) {
    data.finRows << ContributionRow{500, QStringLiteral("fund"), QDateTime(QDate(2001, 5, 1), QTime(9, 0))};
    open(600);
    QWidget* fin = card("fin");
    // Entries exist, only not in this year, so the total is a dash but the card's empty state
    // stays away; that one is for having no entries at all.
    EXPECT_EQ(textOf(shown(fin, QStringLiteral("reflectFinTotal")).value(0)), QStringLiteral("—"));
    EXPECT_TRUE(shown(fin, QStringLiteral("reflectFinCat")).isEmpty());
    EXPECT_TRUE(shown(fin, QStringLiteral("reflectEmpty")).isEmpty());
    ReflectBlocks* chart = blocks(fin, QStringLiteral("reflectFinChart"));
    // With nothing in the year there is no largest column to divide by, and each month falls back
    // to the 2-pixel stub.
    for (const auto& b : chart->blocks())
        EXPECT_DOUBLE_EQ(b.r.height(), 2);
}

TEST_F(ReflectionCards, CategoriesAndAmountsFromElsewhereAreLabelledAndSummedSafely) {
    const int y = QDate::currentDate().year();
    data.currency = QString(100, QLatin1Char('X'));
    // A qint64 ends a little above 9.22e18, so one such amount fits and two added together do not.
    const qint64 big = 9'000'000'000'000'000'000;
    for (const auto& [amount, cat] : std::initializer_list<std::pair<qint64, const char*>>{
             {big, "huququllah"}, {big, "<b>mine</b>"}, {1000, "__add_cat__"}, {-big, "fund"}})
        data.finRows << ContributionRow{amount, QString::fromLatin1(cat), QDateTime(QDate(y, 1, 2), QTime(9, 0))};
    open(600);
    QStringList names;
    for (QWidget* row : shown(card("fin"), QStringLiteral("reflectFinCat")))
        names << textOf(row->findChild<QWidget*>(QStringLiteral("reflectFinCatName")));
    // The second 9e18 is left out; the known key is localised, an unknown id shows as written.
    ASSERT_EQ(names.size(), 3);
    EXPECT_FALSE(names.contains(QStringLiteral("<b>mine</b>")));
    EXPECT_EQ(names[1], QStringLiteral("+ ") + L10nService::instance().tr(QStringLiteral("finAddCategory")));
    EXPECT_NE(names[0], QStringLiteral("huququllah"));
    // The amounts that count are 9e18 + 1,000 - 9e18 = 1,000. The currency of 100 characters must
    // come back whole in the text.
    EXPECT_EQ(textOf(shown(card("fin"), QStringLiteral("reflectFinTotal")).value(0)), QString(100, QLatin1Char('X')) + QStringLiteral(" 1,000"));
}

TEST_F(ReflectionCards, ReadingVisitsAndDailyCardsShowTheirCountsAndBars) {
    data.hlCount = 4;
    // The colour key "zz" is not a known one; it must still get its share of the bar, in a neutral
    // grey.
    data.hlByColor = {{QStringLiteral("y"), 2}, {QStringLiteral("zz"), 1}, {QStringLiteral("b"), 1}};
    data.marksByBook = {{QStringLiteral("Hidden Words"), 3}};
    data.placeCount = 25;
    data.journalCount = 2;
    const QDateTime now = QDateTime::currentDateTime();
    data.visits << PlaceVisit{now, cardsPlace("p1", "Haifa", "하이파")} << PlaceVisit{now.addDays(-1), cardsPlace("p2", "Akka", "아카")}
                << PlaceVisit{now.addDays(-2), cardsPlace("p3", "<i>Tehran</i>", "테헤란")};
    open(600);
    QWidget* reading = card("reading");
    EXPECT_EQ(stats(reading).mid(0, 3), (QStringList{"0", "4", "1"}));
    ReflectBlocks* hl = blocks(reading, QStringLiteral("reflectHlBar"));
    ASSERT_NE(hl, nullptr);
    QList<QColor> colours;
    for (const auto& b : hl->blocks())
        colours << b.c;
    EXPECT_EQ(colours, (QList<QColor>{QColor(0x56, 0xCC, 0xF2), QColor(0xF2, 0xC9, 0x4C), QColor(0xBD, 0xBD, 0xBD)}));
    // The middle block is "y" with 2 of the 4 highlights, so it takes half of the bar.
    EXPECT_DOUBLE_EQ(hl->blocks()[1].r.width(), hl->width() / 2.0);
    const auto books = shown(reading, QStringLiteral("reflectBookRow"));
    ASSERT_EQ(books.size(), 1);
    // This is the only book with marks, so its bar is full.
    EXPECT_DOUBLE_EQ(books[0]->property("fraction").toDouble(), 1.0);

    QWidget* pilgrim = card("pilgrim");
    EXPECT_EQ(stats(pilgrim), (QStringList{"3/25", "2"}));
    // 3 visited places of 25 give 3 / 25 = 0.12.
    EXPECT_DOUBLE_EQ(shown(pilgrim, QStringLiteral("reflectVisitBar")).value(0)->property("fraction").toDouble(), 0.12);
    const auto rows = shown(pilgrim, QStringLiteral("reflectVisitRow"));
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(textOf(rows[2]->findChild<QWidget*>(QStringLiteral("reflectVisitName"))), QStringLiteral("<i>Tehran</i>"));
    // A name that looks like markup must appear letter for letter, so the label may not interpret
    // it as rich text.
    EXPECT_EQ(rows[2]->findChild<QLabel*>(QStringLiteral("reflectVisitName"))->textFormat(), Qt::PlainText);
    // A visit row opens its place and does not reload the dashboard.
    const int runs = screen->_loadRuns();
    QTest::mouseClick(rows[1], Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(calls, QStringList{QStringLiteral("pilgrimage:p2")});
    // Gives a reload that was merely queued the chance to start before the counter is compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(screen->_loadRuns(), runs);
}

TEST_F(ReflectionCards, EachCardActionOpensItsScreenAndReloadsQuietlyAfter) {
    open(600);
    struct Case {
        const char* card;
        const char* opened;
    };
    const Case cases[] = {{"prayer", "calendar"}, {"daily", "daily"}, {"gems", "gems"}, {"writings", "writings"},
                          {"fin", "finance"},     {"pilgrim", "pilgrimage:-"}};
    for (const Case& c : cases) {
        // Cleared for each card so that the comparison below also fails when one click opens two
        // things.
        calls.clear();
        const int runs = screen->_loadRuns();
        clickAction(card(c.card));
        EXPECT_EQ(calls, QStringList{QString::fromLatin1(c.opened)}) << c.card;
        // Waiting for the count to rise as well as for the load to end matters: before the reload
        // starts, the screen is not busy either.
        QTRY_VERIFY_WITH_TIMEOUT(screen->_loadRuns() > runs && !screen->_loadBusy(), 10000);
        EXPECT_FALSE(screen->_loading);
    }
    EXPECT_EQ(card("activity")->findChild<QAbstractButton*>(QStringLiteral("reflectCardAction")), nullptr);
    EXPECT_EQ(card("reading")->findChild<QAbstractButton*>(QStringLiteral("reflectCardAction")), nullptr);
}

TEST_F(ReflectionCards, TheRecordsBackupButtonOpensMyRecordsAndReloadsAfter) {
    open(600);
    const int runs = screen->_loadRuns();
    auto* backup = screen->findChild<QAbstractButton*>(QStringLiteral("reflectBackup"));
    ASSERT_NE(backup, nullptr);
    QTest::mouseClick(backup, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->window()->findChild<MyRecordsSheet*>() != nullptr; }, 15000));
    // The sheet is still open here; the reload has to wait until it closes, since records may
    // change while it is up.
    EXPECT_EQ(screen->_loadRuns(), runs);
    // Closing the overlays from code ends the sheet, and that is what lets the reload begin.
    for (auto* o : screen->window()->findChildren<ModalOverlay*>())
        o->finish();
    QTRY_VERIFY_WITH_TIMEOUT(screen->_loadRuns() > runs && !screen->_loadBusy(), 15000);
    EXPECT_FALSE(screen->_loading);
}

} // namespace
} // namespace zelvora::test
