/*
 * Pictures the reflection page from its top down to the insights title, and then the record editor
 * sheets over it. fill() puts sample records into two places: the fixture's data member, and the
 * service, book and meeting stores, which are saved at once. Both tests must have these set before
 * open(). The first test empties both places before each language and fill state; the second fills
 * them once and closes each sheet without saving, so the sheets of both languages show the same
 * records.
 */
#include "records/reflection/reflection_cards_fixture.h"
#include "services/records/reflection/reflection_figures.h"
#include "support/temp_home.h"
#include "util/iso_time.h"

#include <QAbstractButton>
#include <QDialog>
#include <QDir>
#include <QScrollArea>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

// Pictures of the dashboard's upper half, empty and full, and of the record editor sheets.
class ReflectionTopShots : public ReflectionCardsFixture {
  protected:
    // Appends to data but replaces the contents of the three stores, so calling it twice without
    // resetting data would double the readings, gems, writings and other lists. Most dates are
    // counted back from the present moment.
    void fill() {
        const QDateTime now = QDateTime::currentDateTime();
        const QDate today = now.date();
        // The step visits days 0, 1, 3, 4, 6, 7 and so on, leaving out each third day. The first
        // letter's code then drops some kinds: on day 1, o is 111 and 112 divides by 4, so
        // obligatory is missing while morning and evening stay. The result has full, partial and
        // empty days.
        for (int i = 0; i < 40; i += (i % 3 == 0 ? 1 : 2))
            for (const char* kind : {"obligatory", "morning", "evening"})
                if ((i + int(kind[0])) % 4 != 0) data.prayDone.insert(ReflectionFigures::prayMark(today.addDays(-i), QString::fromLatin1(kind)));
        for (int i = 0; i < 9; ++i) {
            ReflectionItem r;
            r.kind = QStringLiteral("dr");
            r.key = QStringLiteral("dr:HW|%1").arg(i);
            r.title = QStringLiteral("Hidden Words %1").arg(i + 1);
            r.text = QStringLiteral("O Son of Spirit! My first counsel is this: possess a pure, kindly and radiant heart.");
            r.at = now.addDays(-i * 23);
            r.eventId = QStringLiteral("ev%1").arg(i);
            data.readings << r;
            // The copy keeps the text and event id of r; kind, key, title and date are replaced.
            // The spacing differs by kind, so the oldest reading is 184 days back, the oldest gem
            // 248 and the oldest writing 136.
            ReflectionItem g = r;
            g.kind = QStringLiteral("gem");
            g.key = QStringLiteral("gem:%1").arg(i);
            g.title = QStringLiteral("Gleanings §%1").arg(i + 10);
            g.at = now.addDays(-i * 31);
            data.gems << g;
            ReflectionItem w = r;
            w.kind = QStringLiteral("w");
            w.key = QStringLiteral("w:%1").arg(i);
            w.title = QStringLiteral("On patience %1").arg(i + 1);
            w.at = now.addDays(-i * 17);
            data.writings << w;
        }
        ReflectionItem bm;
        bm.kind = QStringLiteral("bm");
        bm.key = QStringLiteral("bm:HW|3");
        bm.title = QStringLiteral("Hidden Words §3");
        bm.text = QStringLiteral("Thy heart is My home");
        // The same bookmark goes in twice, so the list holds two entries with equal keys.
        data.bookmarks << bm << bm;
        // Equals the sum of the colour counts below, 6 + 3 + 2 + 1; change them together.
        data.hlCount = 12;
        data.hlByColor = {{QStringLiteral("y"), 6}, {QStringLiteral("g"), 3}, {QStringLiteral("b"), 2}, {QStringLiteral("q"), 1}};
        data.marksByBook = {{QStringLiteral("Hidden Words"), 8}, {QStringLiteral("Gleanings"), 5}, {QStringLiteral("Prayers and Meditations"), 2}};
        data.currency = QStringLiteral("USD");
        // The last name contains markup, so the picture shows how a category with tags in its name
        // is drawn.
        const char* cats[] = {"huququllah", "fund", "feast_contribution", "charity_event", "<b>own</b>"};
        // Months with index 1, 4, 7 and 10 get no row, which leaves eight rows with gaps between
        // them. The amounts run from 50 to 457, and the five categories each occur. The dates
        // belong to the current calendar year, so some can lie after today.
        for (int m = 0; m < 12; ++m)
            if (m % 3 != 1)
                data.finRows << ContributionRow{qint64(50 + m * 37), QString::fromLatin1(cats[m % 5]),
                                                QDateTime(QDate(today.year(), m + 1, 5), QTime(9, 0))};
        data.placeCount = 25;
        data.journalCount = 4;
        for (int i = 0; i < 3; ++i)
            data.visits << PlaceVisit{now.addDays(-i * 40), HolyPlace(Json{{"id", QStringLiteral("p%1").arg(i).toStdString()},
                                                                          {"name_en", i == 0 ? "Shrine of the Báb" : "House of ʻAbbúd"},
                                                                          {"name_ko", i == 0 ? "바브의 성소" : "압부드의 집"}})};
        for (int i = 0; i < 6; ++i)
            data.journalDates << now.addDays(-i * 50);
        // One act still runs and has an empty end, the other has ended and has no content.
        serviceActs().items() = {Json{{"id", "s1"}, {"title", "Children's class teacher"}, {"content", "Sundays at ten\nwith the juniors"},
                                      {"start", "2025-09-01T00:00:00.000"}, {"end", ""}, {"active", true}},
                                 Json{{"id", "s2"}, {"title", "Devotional gathering host"}, {"content", ""},
                                      {"start", "2024-02-01T00:00:00.000"}, {"end", "2025-01-01T00:00:00.000"}, {"active", false}}};
        serviceActs().save();
        // The first book is read to its end, with a log that goes from 40 to 120; the second has a
        // total of 0, pages read and no log.
        studyBooks().items() = {Json{{"id", "b1"}, {"title", "Surel Book 1"}, {"total", 120}, {"read", 120},
                                     {"log", Json::array({Json{{"d", isoTime(now.addMonths(-2), 3).toStdString()}, {"p", 40}},
                                                          Json{{"d", isoTime(now, 3).toStdString()}, {"p", 120}}})}},
                                Json{{"id", "b2"}, {"title", "Surel Book 2"}, {"total", 0}, {"read", 33}}};
        studyBooks().save();
        studyMeets().items() = {Json{{"id", "m1"}, {"date", isoTime(now.addDays(-3), 3).toStdString()}, {"title", "Book 1 · unit 2"},
                                     {"place", "At Mina's, with four friends"}, {"content", "We shared what prayer means to each of us."}}};
        studyMeets().save();
    }
    QString shotPath(const QString& name) {
        const QString dir = screenshotFolder();
        QDir().mkpath(dir);
        return dir + QStringLiteral("/") + name + QStringLiteral(".png");
    }
    // Cuts the page just above the insights title. The title's y counts from its own parent, so
    // the title has to be a direct child of the page for the cut to fall in the right place.
    void savePage(const QString& name) {
        auto* scroll = screen->findChild<QScrollArea*>(QStringLiteral("reflectionList"));
        ASSERT_TRUE(scroll && scroll->widget());
        QWidget* page = scroll->widget();
        const QWidget* insights = page->findChild<QWidget*>(QStringLiteral("reflectionInsightsTitle"));
        ASSERT_NE(insights, nullptr);
        EXPECT_TRUE(page->grab(QRect(0, 0, page->width(), insights->y())).save(shotPath(name)));
    }
};

TEST_F(ReflectionTopShots, TheUpperHalfAtFourWidthsEmptyAndFull) {
    for (const char* lang : {"ko", "en"})
        for (const bool full : {false, true}) {
            // Without this the empty round of the second language would still show what fill()
            // left from the first. The three stores are not part of data and are emptied one by
            // one.
            data = ReflectionData{};
            for (JsonListStore* s : {&serviceActs(), &studyBooks(), &studyMeets()}) {
                s->items().clear();
                s->save();
            }
            if (full) fill();
            setLang(lang);
            // 859 and 860 differ by one pixel, so a layout that changes between them shows in two
            // neighbouring pictures.
            for (const int width : {600, 859, 860, 1200}) {
                open(width, 3200);
                savePage(QStringLiteral("reflection_top_%1_%2_%3").arg(QString::fromLatin1(lang), full ? QStringLiteral("full") : QStringLiteral("empty")).arg(width));
            }
        }
}

TEST_F(ReflectionTopShots, TheEditorSheetOfEachKindAndTheDeleteConfirmation) {
    fill();
    for (const char* lang : {"ko", "en"}) {
        setLang(lang);
        open(600, 900);
        // Holds the opening as a function, so that a sheet opens only when its turn in the loop
        // comes.
        struct Sheet {
            const char* name;
            std::function<QCoro::Task<>()> run;
        };
        // Copies of the first entries; the lambdas keep copies of their own, so the entry they
        // pass does not hang on the store's list.
        const std::optional<Json> service = serviceActs().items()[0];
        const std::optional<Json> book = studyBooks().items()[0];
        const std::optional<Json> meet = studyMeets().items()[0];
        const Sheet sheets[] = {
            {"service_new", [this] { return screen->_editService(std::nullopt); }},
            {"service", [this, service] { return screen->_editService(service); }},
            {"book", [this, book] { return screen->_editBook(book); }},
            {"meet", [this, meet] { return screen->_editMeet(meet); }},
        };
        for (const Sheet& s : sheets) {
            (void)s.run();
            ASSERT_TRUE(QTest::qWaitFor([&] { return sheet() && sheet()->isVisible(); }, 10000)) << s.name;
            QCoreApplication::processEvents();
            EXPECT_TRUE(screen->window()->grab().save(shotPath(QStringLiteral("reflection_form_%1_%2").arg(QString::fromLatin1(lang), QString::fromLatin1(s.name)))));
            // The meeting's sheet leaves by way of Delete to bring up the confirmation, and the
            // others leave by Cancel. Rejecting the confirmation has to end the editor sheet too,
            // since the wait below covers both ways.
            if (QString::fromLatin1(s.name) == QLatin1String("meet")) {
                QTest::mouseClick(sheet()->findChild<QAbstractButton*>(QStringLiteral("reflectFormDelete")), Qt::LeftButton);
                QDialog* d = nullptr;
                ASSERT_TRUE(QTest::qWaitFor([&] { return (d = screen->findChild<QDialog*>(QStringLiteral("reflectSure"))) && d->isVisible(); }, 10000));
                QCoreApplication::processEvents();
                EXPECT_TRUE(d->grab().save(shotPath(QStringLiteral("reflection_sure_%1").arg(QString::fromLatin1(lang)))));
                d->reject();
            } else {
                QTest::mouseClick(sheet()->findChild<QAbstractButton*>(QStringLiteral("reflectFormCancel")), Qt::LeftButton);
            }
            // Accepts a sheet that is deleted or only hidden. Without this wait the next round
            // could take the old, still visible sheet for its own.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet() || !sheet()->isVisible(); }, 10000));
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(studyMeets().items().size(), 1u); // the confirmation was cancelled
    }
}

} // namespace
} // namespace zelvora::test
