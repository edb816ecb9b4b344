/*
 * Drives the calendar tab of the prayer screen as a user would: stepping months, selecting days,
 * ticking, adding, editing and deleting intentions. Actions go in through mouse and key events,
 * and results are read from the widgets on show and from the process-wide prayerIntents store. The
 * month on show and the selected day are separate values in the screen, and several cases check
 * that one can move without the other. Dialogs open and close through the event loop, so the
 * helpers wait for them.
 */
#include "records/prayer/prayer_screen_fixture.h"
#include "ui/prayer/prayer_intent_dialog.h"
#include "ui/prayer/prayer_intent_list.h"
#include "ui/prayer/prayer_month_grid.h"
#include "util/json_text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

class PrayerCalendar : public PrayerScreenFixture {
  protected:
    // The calendar tab must be open before a case starts, since the helpers look only for widgets
    // that are on show.
    void SetUp() override {
        PrayerScreenFixture::SetUp();
        open(PrayerMeditationScreen::calendarTab);
    }
    // Shows the month of `day` with `day` selected.
    void show(QDate day) {
        // The month is held as its first day. The two fields are set directly, and a step of zero
        // then refreshes the tab without moving the month.
        screen->_month = QDate(day.year(), day.month(), 1);
        screen->_selDay = day;
        screen->_stepMonth(0);
        QCoreApplication::processEvents();
    }
    // value(0) gives a null pointer when no grid is on show, so a case checks the result before
    // using it.
    PrayerMonthGrid* grid() const { return shown<PrayerMonthGrid>(QStringLiteral("prayerMonthGrid")).value(0); }
    // Gives null for a day outside the month on show.
    const PrayerMonthGrid::Day* cell(QDate d) const {
        for (const auto& day : grid()->days())
            if (day.date == d) return &day;
        return nullptr;
    }
    void click(const QString& name) {
        QTest::mouseClick(shown<QToolButton>(name).value(0), Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    // Takes a copy, because upsert writes a new id into the object it is given. The returned copy
    // carries that id.
    Json addIntent(Json intent) {
        prayerIntents().upsert(intent);
        QCoreApplication::processEvents();
        return intent;
    }
    // Closed dialogs may still be children of the screen, so only a visible one counts. After ten
    // seconds without one the test is marked as failed and null is returned, which callers have to
    // check.
    PrayerIntentDialog* editor() {
        PrayerIntentDialog* d = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] {
            for (PrayerIntentDialog* one : screen->findChildren<PrayerIntentDialog*>())
                if (one->isVisible()) d = one;
            return d != nullptr;
        }, 10000));
        return d;
    }
    // Closing may hide the dialog or delete it. The QPointer turns null on deletion, so both ends
    // are recognised without touching a deleted object.
    void press(PrayerIntentDialog* d, const char* name) {
        QPointer<PrayerIntentDialog> gone(d);
        QTest::mouseClick(d->findChild<QPushButton*>(QString::fromLatin1(name)), Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !gone || !gone->isVisible(); }, 10000));
    }
    // Returns without waiting for the dialog; editor() does that.
    void openNew() { QTest::mouseClick(shown<QPushButton>(QStringLiteral("prayerIntentNew")).value(0), Qt::LeftButton); }
    // The day's intention list on show, or none.
    PrayerIntentList* intents() const { return shown<PrayerIntentList>(QStringLiteral("prayerIntentList")).value(0); }
    QStringList whos() const {
        QStringList out;
        if (PrayerIntentList* l = intents())
            for (const PrayerIntentRow& r : l->rows()) out << r.who;
        return out;
    }
    // Rows without a second line are skipped, so positions here need not match those in whos().
    QStringList subs() const {
        QStringList out;
        if (PrayerIntentList* l = intents())
            for (const PrayerIntentRow& r : l->rows())
                if (!r.sub.isEmpty()) out << r.sub;
        return out;
    }
    // Also false when no list is on show, so cases assert intents() before they expect an unticked
    // row.
    bool done(int i) const { return intents() && intents()->model()->index(i, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked; }
    void clickBox(int i) {
        ASSERT_TRUE(intents());
        // Item views receive mouse events on their viewport, and the box's rectangle is in the
        // same coordinates.
        QTest::mouseClick(intents()->viewport(), Qt::LeftButton, {}, intents()->boxRect(i).center());
    }
    void openCard(int i) {
        ASSERT_TRUE(intents());
        const QRect card = intents()->visualRect(intents()->model()->index(i, 0));
        ASSERT_FALSE(card.isEmpty());
        // Clicks six pixels below the card's upper edge, in the middle of its width, to open the
        // card and not tick its box.
        QTest::mouseClick(intents()->viewport(), Qt::LeftButton, {}, QPoint(card.center().x(), card.top() + 6));
    }
};

TEST_F(PrayerCalendar, MonthsStartOnSundayWithTheirOwnLength) {
    // The leading count is the number of blank cells before the 1st in a week that starts on
    // Sunday. 1 June 2024 is a Saturday and needs six, 1 February 2024 a Thursday and needs four.
    const struct {
        QDate first;
        int leading;
        int days;
    } cases[] = {{QDate(2024, 9, 1), 0, 30},  // a Sunday
                 {QDate(2024, 6, 1), 6, 30},  // a Saturday
                 {QDate(2024, 2, 1), 4, 29},  // a leap February
                 {QDate(2023, 2, 1), 3, 28},
                 {QDate(2100, 2, 1), 1, 28}}; // no leap year
    for (const auto& c : cases) {
        show(c.first);
        ASSERT_TRUE(grid());
        EXPECT_EQ(grid()->leading(), c.leading) << c.first.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(grid()->days().size(), c.days);
        EXPECT_EQ(grid()->days().last().date, QDate(c.first.year(), c.first.month(), c.days));
    }
    EXPECT_EQ(texts(QStringLiteral("prayerWeekday")).join(QString()), QStringLiteral("SMTWTFS"));
    // After the language change the month is shown again, and all headings must follow the new
    // locale.
    setLang("ko");
    show(QDate(2024, 3, 5));
    EXPECT_EQ(texts(QStringLiteral("prayerMonthName")), QStringList{QStringLiteral("2024년 3월")});
    EXPECT_EQ(texts(QStringLiteral("prayerWeekday")).join(QString()), QStringLiteral("일월화수목금토"));
    EXPECT_EQ(texts(QStringLiteral("prayerDayHeading")), QStringList{QStringLiteral("3월 5일 기도 제목")});
    // A tap on a day selects it.
    const QRect twentieth = grid()->cellOf(QDate(2024, 3, 20));
    // An empty rectangle would mean that the day has no cell, and the click would land elsewhere.
    ASSERT_FALSE(twentieth.isEmpty());
    QTest::mouseClick(grid(), Qt::LeftButton, {}, twentieth.center());
    QTRY_COMPARE_WITH_TIMEOUT(texts(QStringLiteral("prayerDayHeading")), QStringList{QStringLiteral("3월 20일 기도 제목")}, 10000);
    EXPECT_TRUE(cell(QDate(2024, 3, 20))->selected);
}

TEST_F(PrayerCalendar, MonthStepsClampTheSelectedDay) {
    // A day that the new month does not have becomes that month's last day: 31 January goes to 29
    // February in 2024 but to 28 February in 2023. The last two cases cross a year in each
    // direction.
    const struct {
        QDate from;
        const char* button;
        QDate month;
        QDate day;
    } cases[] = {{QDate(2024, 1, 31), "prayerMonthNext", QDate(2024, 2, 1), QDate(2024, 2, 29)},
                 {QDate(2023, 1, 31), "prayerMonthNext", QDate(2023, 2, 1), QDate(2023, 2, 28)},
                 {QDate(2024, 3, 31), "prayerMonthPrev", QDate(2024, 2, 1), QDate(2024, 2, 29)},
                 {QDate(2024, 1, 1), "prayerMonthPrev", QDate(2023, 12, 1), QDate(2023, 12, 1)},
                 {QDate(2023, 12, 15), "prayerMonthNext", QDate(2024, 1, 1), QDate(2024, 1, 15)}};
    // A step changes the month in the tab that stands; the tab is not built again.
    const QPointer<PrayerMonthGrid> kept = grid();
    // QPointers become null when their widget is deleted, so comparing them after the loop shows
    // whether the tab was rebuilt on the way.
    const QPointer<QWidget> keptTab = screen->tabContent();
    ASSERT_TRUE(kept);
    for (const auto& c : cases) {
        show(c.from);
        click(QString::fromLatin1(c.button));
        EXPECT_EQ(screen->_month, c.month) << c.from.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(screen->_selDay, c.day);
        ASSERT_TRUE(cell(c.day));
        EXPECT_TRUE(cell(c.day)->selected);
    }
    // The headings belong to the last case, which ends in January 2024 with the 15th selected.
    EXPECT_EQ(texts(QStringLiteral("prayerMonthName")), QStringList{L10nService::instance().yearMonth(2024, 1)});
    EXPECT_EQ(texts(QStringLiteral("prayerDayHeading")), QStringList{QStringLiteral("Prayer intentions — 2024-01-15")});
    EXPECT_TRUE(kept && grid() == kept.data());
    EXPECT_TRUE(keptTab && screen->tabContent() == keptTab.data());
}

TEST_F(PrayerCalendar, DotsMarkDueDaysAndTurnGreenWhenAllAreDone) {
    // The daily intention starts on 10 May and is already marked for the 12th and 13th. Marks are
    // kept for each date under "done", so one day's mark says nothing about another.
    const Json daily = addIntent(Json{{"who", "Mother"}, {"date", "2024-05-10"}, {"repeat", "daily"},
                                      {"done", {{"2024-05-12", true}, {"2024-05-13", true}}}});
    addIntent(Json{{"who", "Travellers"}, {"date", "2024-05-13"}, {"repeat", "none"}});
    // A date that cannot be read makes the intention due on no day, even though its rule is daily.
    addIntent(Json{{"who", "Broken"}, {"date", "sometime"}, {"repeat", "daily"}});
    // The unknown rule is due on its own date only, and a "done" that is not an object holds no
    // marks.
    addIntent(Json{{"who", "Odd"}, {"date", "2024-05-11"}, {"repeat", "fortnightly"}, {"done", "yes"}});
    show(QDate(2024, 5, 1));
    for (int d = 1; d <= 9; ++d)
        EXPECT_FALSE(cell(QDate(2024, 5, d))->dot) << d;
    const QColor accent(0x6A, 0x5A, 0x8E), green(0x2E, 0x7D, 0x5B);
    EXPECT_EQ(cell(QDate(2024, 5, 10))->dot, accent);
    EXPECT_EQ(cell(QDate(2024, 5, 11))->dot, accent); // the unknown rule counts as once, not done
    EXPECT_EQ(cell(QDate(2024, 5, 12))->dot, green);
    EXPECT_EQ(cell(QDate(2024, 5, 13))->dot, accent); // the travellers are still open
    // A daily intention has no end, so the last day of the month has its dot as well.
    EXPECT_EQ(cell(QDate(2024, 5, 31))->dot, accent);
    // Ticking strikes the title through on that day only, and greens its dot.
    show(QDate(2024, 5, 14));
    EXPECT_EQ(whos(), QStringList{QStringLiteral("Mother")});
    EXPECT_EQ(subs(), QStringList{QStringLiteral("Daily")});
    ASSERT_TRUE(intents());
    EXPECT_FALSE(done(0));
    clickBox(0);
    // A done row paints its title struck through.
    QTRY_VERIFY_WITH_TIMEOUT(done(0), 10000);
    EXPECT_TRUE(intents()->rows()[0].done);
    EXPECT_EQ(cell(QDate(2024, 5, 14))->dot, green);
    // Ticking changes the stored intention in place and must not add another.
    EXPECT_EQ(prayerIntents().items().size(), 4u);
    EXPECT_TRUE(JsonText::member(prayerIntents().items()[0], "done")->contains("2024-05-14"));
    // The next day has the same daily intention, still open, because the tick was written under 14
    // May alone.
    show(QDate(2024, 5, 15));
    ASSERT_TRUE(intents());
    EXPECT_FALSE(done(0));
    (void)daily;
}

TEST_F(PrayerCalendar, TheEditorAddsEachRepeatAndASelectedDayFromAnotherMonth) {
    show(QDate(2024, 4, 10));
    // Each rule is checked on a day it reaches and on one it does not. From 10 April, weekly falls
    // on the 17th and not the 16th, monthly on 10 May and not the 11th, and daily does not reach
    // back to the 9th.
    const struct {
        const char* who;
        const char* repeat;
        QDate due;
        QDate notDue;
    } cases[] = {{"Daily one", "daily", QDate(2024, 4, 11), QDate(2024, 4, 9)},
                 {"Weekly one", "weekly", QDate(2024, 4, 17), QDate(2024, 4, 16)},
                 {"Monthly one", "monthly", QDate(2024, 5, 10), QDate(2024, 5, 11)}};
    for (const auto& c : cases) {
        openNew();
        PrayerIntentDialog* d = editor();
        ASSERT_TRUE(d);
        EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("prayerIntentTitle"))->text(), QStringLiteral("Add a prayer intention"));
        // A new intention has nothing to delete yet, so the button does not exist.
        EXPECT_FALSE(d->findChild<QPushButton*>(QStringLiteral("prayerIntentDelete")));
        EXPECT_EQ(d->dateButton()->text(), QStringLiteral("2024-04-10"));
        // The spaces around the name must be gone in the saved record.
        d->whoField()->setText(QStringLiteral("  %1  ").arg(QString::fromLatin1(c.who)));
        // Relies on the choices standing in the same order as repeats().
        d->repeatChoice()->setCurrentIndex(int(PrayerIntentDialog::repeats().indexOf(QString::fromLatin1(c.repeat))));
        const size_t before = prayerIntents().items().size();
        press(d, "prayerIntentSave");
        // The entry is waited for, since the closing of the dialog does not prove that the save is
        // finished.
        QTRY_COMPARE_WITH_TIMEOUT(prayerIntents().items().size(), before + 1, 10000);
        const Json& saved = prayerIntents().items().back();
        EXPECT_EQ(JsonText::field(saved, "who"), QString::fromLatin1(c.who));
        EXPECT_EQ(JsonText::field(saved, "date"), QStringLiteral("2024-04-10"));
        EXPECT_EQ(JsonText::field(saved, "repeat"), QString::fromLatin1(c.repeat));
        EXPECT_EQ(*JsonText::member(saved, "done"), Json::object());
        EXPECT_TRUE(JsonText::field(saved, "id").startsWith(QLatin1Char('i')));
        // Asks intentsOn directly, so days outside the month on show can be checked too.
        auto whoOn = [](QDate day) {
            QStringList out;
            for (const Json& i : intentsOn(QDateTime(day, QTime(0, 0))))
                out << JsonText::field(i, "who");
            return out;
        };
        EXPECT_TRUE(whoOn(c.due).contains(QString::fromLatin1(c.who)));
        EXPECT_FALSE(whoOn(c.notDue).contains(QString::fromLatin1(c.who)));
    }
    // All three start on 10 April, the selected day, so all are listed there.
    QTRY_COMPARE_WITH_TIMEOUT(whos().size(), 3, 10000);
    // A blank name saves nothing; a date in another month is selected under this month's grid.
    openNew();
    PrayerIntentDialog* d = editor();
    d->whoField()->setText(QStringLiteral("   "));
    press(d, "prayerIntentSave");
    QCoreApplication::processEvents();
    EXPECT_EQ(prayerIntents().items().size(), 3u);
    openNew();
    d = editor();
    d->whoField()->setText(QStringLiteral("June guest"));
    d->setDate(QDate(2024, 6, 2));
    press(d, "prayerIntentSave");
    // On 2 June the daily intention is due beside the new one. The weekly one falls on Wednesdays
    // and 2 June is a Sunday, and the monthly one waits for the 10th.
    QTRY_COMPARE_WITH_TIMEOUT(whos(), (QStringList{QStringLiteral("Daily one"), QStringLiteral("June guest")}), 10000);
    EXPECT_EQ(screen->_selDay, QDate(2024, 6, 2));
    // The selection moved to June while the grid stays on April, so no cell may be marked as
    // selected.
    EXPECT_EQ(screen->_month, QDate(2024, 4, 1));
    for (const auto& day : grid()->days())
        EXPECT_FALSE(day.selected);
    for (JsonListStore* s : {&prayerIntents()}) {
        // The synced text must match the list in memory after all these saves.
        const QString stored = shared().get(s->key()).value_or(QString());
        EXPECT_EQ(JsonText::parse(stored), Json(s->items()));
    }
}

TEST_F(PrayerCalendar, IntentionRowsMarkWithSpaceOpenWithEnterAndNameThemselves) {
    // The name looks like markup, to show that it is treated as plain text in the row, the tool
    // tip and the editor.
    addIntent(Json{{"id", "k1"}, {"who", "<b>Friend</b>"}, {"note", "exam"}, {"date", "2024-03-08"}, {"repeat", "none"}});
    show(QDate(2024, 3, 8));
    ASSERT_TRUE(intents());
    const QModelIndex row = intents()->model()->index(0, 0);
    EXPECT_EQ(row.data(Qt::AccessibleTextRole).toString(), QStringLiteral("<b>Friend</b>, exam"));
    EXPECT_FALSE(row.data(Qt::ToolTipRole).toString().contains(QStringLiteral("<b>"))) << "the title is never read as markup";
    intents()->setFocus();
    // Key presses act on the current row, so it is set along with the focus.
    intents()->setCurrentIndex(row);
    QTest::keyClick(intents(), Qt::Key_Space);
    QTRY_VERIFY_WITH_TIMEOUT(done(0), 10000);
    EXPECT_TRUE(JsonText::member(prayerIntents().items()[0], "done")->contains("2024-03-08"));
    bool dialogShown = false;
    for (PrayerIntentDialog* one : screen->findChildren<PrayerIntentDialog*>()) dialogShown |= one->isVisible(); // Space only marks
    EXPECT_FALSE(dialogShown);
    intents()->setFocus();
    // The index is fetched again, because the change after the tick may have refilled the list and
    // made the older index invalid.
    intents()->setCurrentIndex(intents()->model()->index(0, 0));
    QTest::keyClick(intents(), Qt::Key_Return);
    PrayerIntentDialog* d = editor();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->whoField()->text(), QStringLiteral("<b>Friend</b>"));
}

TEST_F(PrayerCalendar, EditingKeepsIdDoneMarksAndUnknownKeys) {
    // "colour" is a key the editor knows nothing about, and it has to survive the save.
    addIntent(Json{{"id", "i1"}, {"who", "Neighbour"}, {"note", "health"}, {"date", "2024-03-01"}, {"repeat", "weekly"},
                   {"done", {{"2024-03-08", true}}}, {"colour", "blue"}});
    addIntent(Json{{"id", "i2"}, {"who", "Old"}, {"date", "not a date"}, {"repeat", 7}});
    // 8 March is one week after the start, so the weekly intention is listed.
    show(QDate(2024, 3, 8));
    EXPECT_EQ(subs(), QStringList{QStringLiteral("health · Weekly")});
    openCard(0);
    PrayerIntentDialog* d = editor();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("prayerIntentTitle"))->text(), QStringLiteral("Prayer intention"));
    EXPECT_EQ(d->whoField()->text(), QStringLiteral("Neighbour"));
    EXPECT_EQ(d->noteField()->toPlainText(), QStringLiteral("health"));
    // The editor shows the date the intention starts on, not the day whose card was opened.
    EXPECT_EQ(d->date(), QDate(2024, 3, 1));
    EXPECT_EQ(d->repeatChoice()->currentData().toString(), QStringLiteral("weekly"));
    d->whoField()->setText(QStringLiteral("Neighbours"));
    // A note of spaces only is saved as an empty text.
    d->noteField()->setPlainText(QStringLiteral("  "));
    press(d, "prayerIntentSave");
    QTRY_COMPARE_WITH_TIMEOUT(JsonText::field(prayerIntents().items()[0], "who"), QStringLiteral("Neighbours"), 10000);
    ASSERT_EQ(prayerIntents().items().size(), 2u);
    const Json& saved = prayerIntents().items()[0];
    // Compares the whole record, so a lost mark, a changed id or a dropped key would fail here.
    EXPECT_EQ(saved, (Json{{"id", "i1"}, {"who", "Neighbours"}, {"note", ""}, {"date", "2024-03-01"}, {"repeat", "weekly"},
                           {"done", {{"2024-03-08", true}}}, {"colour", "blue"}}));
    // A record whose date does not parse starts from the selected day; its rule is no choice.
    EXPECT_EQ(screen->_selDay, QDate(2024, 3, 1)); // the saved date is selected
    // The second record is due on no day and has no card to click, so the editor is called for it
    // directly. Selecting the 20th first makes the fallback date recognisable.
    show(QDate(2024, 3, 20));
    (void)screen->_editIntent(prayerIntents().items()[1]);
    d = editor();
    EXPECT_EQ(d->date(), QDate(2024, 3, 20));
    // The stored rule is the number 7, which matches no choice, so nothing is selected.
    EXPECT_EQ(d->repeatChoice()->currentIndex(), -1);
    press(d, "prayerIntentCancel");
    // Cancelling leaves the unreadable date as it was; the fallback date is not written into the
    // record.
    EXPECT_EQ(JsonText::field(prayerIntents().items()[1], "date"), QStringLiteral("not a date"));
}

TEST_F(PrayerCalendar, DeletingAsksWithTheIntentionsText) {
    addIntent(Json{{"id", "i1"}, {"who", "Grandfather"}, {"date", "2024-03-01"}, {"repeat", "none"}});
    show(QDate(2024, 3, 1));
    // The refusal comes first: the intention must still be there for its card to be opened again
    // and deleted in the second round.
    for (bool yes : {false, true}) {
        openCard(0);
        PrayerIntentDialog* d = editor();
        ASSERT_TRUE(d);
        press(d, "prayerIntentDelete");
        EXPECT_TRUE(sureSays(QStringLiteral("Delete “Grandfather”?")));
        answerSure(yes);
        QTRY_COMPARE_WITH_TIMEOUT(prayerIntents().items().size(), yes ? 0u : 1u, 10000);
    }
    // With its only intention gone, the day shows the label for an empty day.
    QTRY_VERIFY_WITH_TIMEOUT(shown<QLabel>(QStringLiteral("prayerDayEmpty")).size() == 1, 10000);
}

} // namespace
} // namespace zelvora::test
