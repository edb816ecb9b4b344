/*
 * Saves pictures of the prayer screen as PNG files and checks that each one could be written; how
 * they look is not compared. One test makes a pass for each language and width: it opens the
 * screen on empty stores, pictures the tabs, deletes the screen, calls fill() and opens it again
 * for the full tabs, the editor and the confirmation. The stores and the database outlive the
 * screen, so a pass has to end by emptying them, or the next pass's "empty" pictures would show
 * records.
 */
#include "records/prayer/prayer_screen_fixture.h"
#include "support/temp_home.h"
#include "ui/prayer/prayer_intent_dialog.h"

#include <QDir>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

// Pictures of every tab, full and empty, of the intention editor and of a delete confirmation, at
// two widths and in both languages, for a look.
class PrayerShots : public PrayerScreenFixture {
  protected:
    static QString shot(const QString& name) {
        const QString dir = screenshotFolder();
        // Saving a pixmap does not create missing folders, so the path is made first; mkpath()
        // also succeeds when the folder already exists.
        QDir().mkpath(dir);
        return dir + QLatin1Char('/') + name + QStringLiteral(".png");
    }
    void fill() {
        const QDate today = QDate::currentDate();
        // Dates are relative to today so the pictures stay alike whenever they are taken: the
        // first intention is three days old, daily and done today, the second is dated today,
        // weekly and not done.
        prayerIntents().items() = {
            Json{{"id", "i1"}, {"who", "어머니의 건강 · Mother's health"}, {"note", "수술 회복"}, {"date", ymd(today.addDays(-3)).toStdString()},
                 {"repeat", "daily"}, {"done", {{ymd(today).toStdString(), true}}}},
            Json{{"id", "i2"}, {"who", "Study circle"}, {"date", ymd(today).toStdString()}, {"repeat", "weekly"}}};
        prayerIntents().save();
        gemLibrary().items() = {Json{{"id", "g1"}, {"text", "마음의 정원에는 사랑의 꽃만 심으라"}, {"textEn", "In the garden of thy heart plant naught but the rose of love"},
                                     {"source", "Hidden_Pearls §3"}, {"at", "2024-01-02T10:00:00"}},
                                Json{{"id", "g2"}, {"text", "인내는 모든 문을 연다"}, {"source", "Notebook"}, {"at", "2023-05-01T10:00:00"}}};
        gemLibrary().save();
        // The second bookmark has an empty number and no pid, label or English text, so a sparse
        // row is pictured beside a complete one.
        bookmarkLibrary().items() = {Json{{"id", "HP|3"}, {"code", "HP"}, {"book", "숨은_진주"}, {"bookEn", "Hidden_Pearls"}, {"num", "3"},
                                          {"pid", 1}, {"text", "마음의 정원"}, {"textEn", "The garden of the heart"}, {"label", "Morning"}},
                                     Json{{"id", "GONE|1"}, {"code", "GONE"}, {"book", "떠난 책"}, {"num", ""}, {"text", "남은 글"}}};
        bookmarkLibrary().save();
        addDoc(QStringLiteral("prayer"), QStringLiteral("Morning prayer"), QStringLiteral("Lord, guide my steps today"));
        addDoc(QStringLiteral("prayer"), QString(), QStringLiteral("For my family"));
        addDoc(QStringLiteral("meditation"), QStringLiteral("On patience"), QStringLiteral("Patience is the key to joy"));
    }
    void tabs(const QString& tag) {
        for (int t = 0; t < 5; ++t) {
            screen->setCurrentTab(t);
            QTRY_COMPARE_WITH_TIMEOUT(screen->currentTab(), t, 10000);
            QCoreApplication::processEvents();
            // The tag keeps passes from overwriting each other: tab 0 of the first pass becomes
            // prayer_tab0_empty_ko_600.png.
            EXPECT_TRUE(screen->grab().save(shot(QStringLiteral("prayer_tab%1_%2").arg(t).arg(tag))));
        }
    }
};

TEST_F(PrayerShots, EveryTabFullAndEmptyTheEditorAndAConfirmation) {
    for (const char* lang : {"ko", "en"}) {
        for (int width : {600, 1200}) {
            setLang(lang);
            const QString tag = QStringLiteral("%1_%2").arg(QString::fromLatin1(lang)).arg(width);
            open(0, width);
            tabs(QStringLiteral("empty_") + tag);
            // The screen goes before the data changes, so the full pictures come from one opened
            // on filled stores.
            delete screen;
            screen = nullptr;
            fill();
            open(0, width);
            tabs(QStringLiteral("full_") + tag);
            screen->setCurrentTab(0);
            QCoreApplication::processEvents();
            QTest::mouseClick(shown<QPushButton>(QStringLiteral("prayerIntentNew")).value(0), Qt::LeftButton);
            PrayerIntentDialog* d = nullptr;
            // The wait assigns d while it polls, so d is known to point at a dialog only once this
            // assertion has passed.
            ASSERT_TRUE(QTest::qWaitFor([&] { return (d = screen->findChild<PrayerIntentDialog*>()) && d->isVisible(); }, 10000));
            QCoreApplication::processEvents();
            EXPECT_TRUE(screen->grab().save(shot(QStringLiteral("prayer_intent_editor_") + tag)));
            QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("prayerIntentCancel")), Qt::LeftButton);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !d->isVisible(); }, 10000));
            screen->setCurrentTab(1);
            QCoreApplication::processEvents();
            QTest::mouseClick(shown<QPushButton>(QStringLiteral("prayerEntryDelete")).value(0), Qt::LeftButton);
            QDialog* sure = sureDialog();
            ASSERT_TRUE(sure);
            QCoreApplication::processEvents();
            EXPECT_TRUE(sure->grab().save(shot(QStringLiteral("prayer_sure_") + tag)));
            answerSure(false);
            // The confirmation was declined, so both gems from fill() must still be there.
            EXPECT_EQ(gemLibrary().items().size(), 2u);
            delete screen;
            screen = nullptr;
            for (JsonListStore* s : {&prayerIntents(), &gemLibrary(), &bookmarkLibrary()}) {
                s->items().clear();
                s->save();
            }
            // The documents added by fill() are rows of this table, not items of the three lists
            // above, and need their own clean-up.
            db->sql().exec(QStringLiteral("DELETE FROM agenda_docs"));
        }
    }
}

} // namespace
} // namespace zelvora::test
