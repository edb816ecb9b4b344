/*
 * Drives the calendar page's list of a month's events and its event editor through real widgets,
 * then checks what is shown against what the repository holds. Test events go into the store
 * before open(), and the page starts on the month of the test clock: June 2026 unless a test pins
 * another date first. monthCards flattens the visible lists into plain structs, so a test can
 * compare titles and badges without looking at painted pixels. An editing session starts with
 * waitEditor and ends with saveAndWait, and storedById then reads the repository rather than the
 * page's own copy. The language, the clock and the session database are shared state, so they are
 * set before the page that depends on them is opened.
 */
#include "calendar_screen_fixture.h"

#include "ui/calendar/calendar_month_events_view.h"
#include "ui/calendar/community_event_editor.h"
#include "ui/common/text/elided_label.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace zelvora;
using namespace zelvora::test;

namespace {

// One shape for both sources of rows. For a holy day, name is the card's own name; for a row of
// the events view it is made up here from the reading flag, so tests can filter on it.
struct MonthCard {
    QString name, badge, title, subtitle;
};

// Holy-day cards and the month's own events are rows of their list views.
QList<MonthCard> monthCards(QWidget& s) {
    // Within a list the holy-day cards come first and the event rows after them, so the result is
    // not in date order across the two kinds.
    QList<MonthCard> out;
    // Lists hidden relative to the page are passed over, so their rows do not reach the counts.
    for (QWidget* list : s.findChildren<QWidget*>(QStringLiteral("monthList")))
        if (list->isVisibleTo(&s)) {
            for (const auto& c : CalendarScreenTest::cardsNamed(*list, QStringLiteral("holyCard")))
                out << MonthCard{c.card().name, c.card().badge, c.card().title, c.card().subtitle};
            // The rows come from the model and not from the screen, so an event scrolled out of
            // sight still counts.
            if (auto* view = list->findChild<CalendarMonthEventsView*>())
                for (const CalendarMonthRow& r : view->rowsModel()->rows())
                    out << MonthCard{r.reading ? QStringLiteral("monthReading") : QStringLiteral("eventCard"), r.badge, r.title, r.subtitle};
        }
    return out;
}

// Comparing the names as one list makes a failure print the whole sequence instead of a single
// index.
QStringList namesOf(const QList<MonthCard>& cards) {
    QStringList out;
    for (const MonthCard& c : cards) out << c.name;
    return out;
}

// The text is looked up when called, so an expected value follows the language set at that moment.
QString tr(const char* key) {
    return L10nService::instance().tr(QString::fromLatin1(key));
}

// Uses EXPECT because a fatal gtest assertion cannot be used in a function that returns a value.
// After a timeout the result may be null, so callers assert on it before going on.
CommunityEventEditor* waitEditor(TavirCalendarMobileScreen& s) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return s.editor() && s.editor()->isVisible(); }, 15000));
    return s.editor();
}

// Saves the open editor and waits for the screen's reload.
void saveAndWait(TavirCalendarMobileScreen& s, const char* button = "cal-ev-save") {
    // A failed ASSERT here leaves only this helper; the calling test carries on with its next
    // line.
    CommunityEventEditor* ed = s.editor();
    ASSERT_TRUE(ed);
    // The QPointer turns null when the editor is destroyed, which a raw pointer could not show.
    QPointer<CommunityEventEditor> guard(ed);
    ed->findChild<QAbstractButton*>(QString::fromLatin1(button))->click();
    // Both conditions are needed before the next step: the old editor object is gone and the page
    // no longer hands one out. Otherwise a following waitEditor could pick up the editor that is
    // just closing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !guard && !s.editor(); }, 15000));
}

// An empty result means that no row has this id, which is how the deletion test knows the event is
// gone.
std::optional<CommunityEvent> storedById(const QString& id) {
    for (const CommunityEvent& e : TavirCalendarRepository::instance().allEvents())
        if (e.id == id) return e;
    return std::nullopt;
}

} // namespace

TEST_F(CalendarScreenTest, MarchListsItsHolyDaysInDateOrderWithTheirBadges) {
    auto s = open();
    // Three months back from June 2026 is March 2026, the month asked of forMonth below.
    s->_shiftMonth(-3);
    const QList<MonthCard> cards = monthCards(*s);
    QList<TavirEvent> holy = TavirHolyDays::forMonth(2026, 3);
    // Fatal because the loop below indexes cards by the holy days' positions. With no events
    // added, equal sizes also show that no other row slipped in.
    ASSERT_EQ(cards.size(), holy.size());
    QStringList badges;
    for (const MonthCard& c : cards) badges << c.badge;
    EXPECT_TRUE(badges.contains(tr("wqmNawRuz")));
    EXPECT_TRUE(badges.contains(tr("wqmFeast")));
    // Comparing position by position checks the order as well as the texts; sorting the cards
    // another way would fail here.
    for (int i = 0; i < holy.size(); ++i) EXPECT_EQ(cards[i].title, holy[i].label());
    // The two kinds, observed and work suspended, share one badge text, so the badge does not tell
    // them apart.
    EXPECT_EQ(TavirCalendarMobileScreen::_badgeOf(TavirEventKind::holyDayObserved), tr("wqmHolyDay"));
    EXPECT_EQ(TavirCalendarMobileScreen::_badgeOf(TavirEventKind::holyDayWorkSuspended), tr("wqmHolyDay"));
    shoot(*s, QStringLiteral("month_list_march_en"));
}

TEST_F(CalendarScreenTest, EventCardsShowTimeBellAndJoinedSubtitle) {
    pinClock(QDateTime(QDate(2025, 8, 20), QTime(9, 0))); // a month without holy days
    // One holy day is still tolerated: the loop below drops holy cards, so the indexes of the
    // event rows do not shift.
    ASSERT_TRUE(TavirHolyDays::forMonth(2025, 8).size() <= 1);
    addEvent(QDate(2025, 8, 2), QStringLiteral("with time"), QStringLiteral("note"), QStringLiteral("09:30"), QStringLiteral("300"));
    // Has a reminder but no time, the pair that must not give a bell. The location is added
    // afterwards and the event is upserted under the same id, so it stays a single row.
    CommunityEvent noTime = addEvent(QDate(2025, 8, 3), QStringLiteral("no time"), {}, {}, QStringLiteral("300"));
    noTime.location = QStringLiteral("hall");
    TavirCalendarRepository::instance().upsertEvent(noTime);
    // A title that Qt would take for markup if it were shown as rich text; it has to appear letter
    // for letter.
    addEvent(QDate(2025, 8, 4), QStringLiteral("<img src=x>"));
    addReading(QDate(2025, 8, 20), QStringLiteral("today's reading"));
    const CommunityEvent other = addReading(QDate(2025, 8, 21), QStringLiteral("another day's reading"));
    auto s = open();
    QList<MonthCard> events;
    for (const MonthCard& c : monthCards(*s))
        if (c.name != QLatin1String("holyCard")) events << c;
    // Two readings were stored but one is listed. The page opens with 20 August selected, and the
    // selected day's reading belongs to the day panel, so the reading of the 21st is the one left
    // here.
    ASSERT_EQ(namesOf(events), (QStringList{"eventCard", "eventCard", "eventCard", "monthReading"}));
    EXPECT_EQ(events[0].title, QStringLiteral("09:30  with time  🔔"));
    EXPECT_EQ(events[0].subtitle, QStringLiteral("note"));
    EXPECT_EQ(events[1].title, QStringLiteral("no time")) << "no bell without a time";
    EXPECT_EQ(events[1].subtitle, QStringLiteral("hall"));
    EXPECT_EQ(events[2].title, QStringLiteral("<img src=x>"));
    EXPECT_TRUE(events[2].subtitle.isEmpty());
    // No label takes a title from the rows as markup (the rows paint theirs as plain text).
    for (QLabel* l : s->findChildren<QLabel*>()) {
        // A QLabel left on its default format guesses from the text whether it is rich text, and
        // this title would pass for it. Labels without the tag are not held to the rule.
        if (l->text().contains(QStringLiteral("<img"))) { EXPECT_EQ(l->textFormat(), Qt::PlainText) << l->objectName().toStdString(); }
    }
    EXPECT_EQ(events[0].badge, tr("wqmEvent"));
    s->resize(420, 1800);
    shoot(*s, QStringLiteral("month_list_badges_en"));
    // A tap on an event row opens the editor on it; the reading row's box marks it read.
    auto* view = s->findChild<CalendarMonthEventsView*>();
    ASSERT_TRUE(view);
    // visualRect is in viewport coordinates, so the click has to go to the viewport and not to the
    // view. Row 0 is the event of 2 August.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->rowsModel()->index(0)).center());
    CommunityEventEditor* ed = waitEditor(*s);
    ASSERT_TRUE(ed);
    EXPECT_EQ(ed->values().title, QStringLiteral("with time"));
    saveAndWait(*s, "cal-ev-close");
    // Selecting the other reading's day moves it to the day panel; today's comes back here.
    s->_selectDay(QDate(2025, 8, 21));
    // The rows depend on the selected day, so the list gathered before the selection is thrown
    // away and read again.
    events.clear();
    for (const MonthCard& c : monthCards(*s))
        if (c.name == QLatin1String("monthReading")) events << c;
    // The count is one as before, but the reading has changed: with the 21st selected, the one of
    // the 20th is listed.
    EXPECT_EQ(events.size(), 1);
    // The box of the reading row marks it read; read, it is shown in neither.
    s->_selectDay(QDate(2025, 8, 1));
    // Looked up again after the change of day, so the code does not lean on the pointer taken
    // before it.
    view = s->findChild<CalendarMonthEventsView*>();
    // With 1 August selected both readings are in the list, so the right row is found by the
    // event's id. The -1 stays if there is none, and the assertion below stops the test before it
    // is used as a row number.
    int otherRow = -1;
    for (int i = 0; i < view->rowsModel()->rows().size(); ++i)
        if (view->rowsModel()->rows()[i].event.id == other.id) otherRow = i;
    ASSERT_GE(otherRow, 0);
    // Aims at the box and not at the middle of the row, where the earlier click on an event opened
    // the editor.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->boxRect(otherRow).center());
    EXPECT_TRUE(DailyReadingService::instance().drRead().contains(other.id));
    s->_selectDay(QDate(2025, 8, 1));
    int readings = 0;
    // The comparison adds 1 for a reading and 0 otherwise. Two readings are listed with this day
    // selected, and marking one as read leaves one.
    for (const MonthCard& c : monthCards(*s)) readings += c.name == QLatin1String("monthReading");
    EXPECT_EQ(readings, 1) << "only the unread one of 20 August";
}

TEST_F(CalendarScreenTest, AMonthWithoutAnyEventSaysSo) {
    // Every month of the calendar's years has a feast; past its last year the faith's events
    // cannot be computed and the month is empty, which the page must bear.
    pinClock(QDateTime(QDate(10000, 1, 10), QTime(9, 0)));
    auto s = open();
    EXPECT_EQ(visible(*s, QStringLiteral("monthEmpty")).size(), 1);
    // The notice stands in for the list: neither a holy card nor an event row may appear beside
    // it.
    EXPECT_TRUE(monthCards(*s).isEmpty());
    shoot(*s, QStringLiteral("month_empty_en"));
}

// In a third language the title is the English label passed through tE. A holy day whose English
// label is empty or blank falls back to its Korean label, which is shown untranslated.
TEST_F(CalendarScreenTest, NonKoreanNonEnglishUiTakesEnglishLabelsElseKorean) {
    L10nService::instance().setLocaleByCode(QStringLiteral("ja"));
    auto s = open();
    s->_shiftMonth(-3);
    const QList<TavirEvent> holy = TavirHolyDays::forMonth(2026, 3);
    const QList<MonthCard> cards = monthCards(*s);
    ASSERT_EQ(cards.size(), holy.size());
    for (int i = 0; i < holy.size(); ++i)
        EXPECT_EQ(cards[i].title, holy[i].labelEn.trimmed().isEmpty() ? holy[i].labelKo : L10nService::instance().tE(holy[i].labelEn));
}

// Adopting copies a holy day into the user's own events. Nothing looks for an earlier copy, so the
// same day adopted twice gives two separate records.
TEST_F(CalendarScreenTest, AdoptingTwiceMakesTwoEventsWithOwnIds) {
    auto s = open();
    s->_shiftMonth(-3);
    const TavirEvent nawRuz = TavirHolyDays::forMonth(2026, 3).last();
    // The first task is awaited before the second starts, so the two writes follow each other.
    awaitTask(s->_adoptTavirEvent(nawRuz, nawRuz.dateIn(2026)));
    awaitTask(s->_adoptTavirEvent(nawRuz, nawRuz.dateIn(2026)));
    const QList<CommunityEvent> all = TavirCalendarRepository::instance().allEvents();
    ASSERT_EQ(all.size(), 2);
    EXPECT_NE(all[0].id, all[1].id);
    for (const CommunityEvent& e : all) {
        EXPECT_EQ(e.title, nawRuz.label());
        // The date carries midnight as its time. An adopted day has no time of its own, which the
        // next check confirms together with the other optional fields.
        EXPECT_EQ(e.date, QDateTime(nawRuz.dateIn(2026), QTime(0, 0)));
        EXPECT_FALSE(e.time || e.remind || e.location || e.note);
    }
    EXPECT_EQ(s->events().size(), 2) << "the list reloaded";
}

TEST_F(CalendarScreenTest, AHolyDayCardAddsItselfFromItsMarkOrTheKeyboardOnly) {
    auto s = open();
    s->_shiftMonth(-3);
    QCoreApplication::sendPostedEvents(); // the layout gives the rows their width
    const TavirEvent nawRuz = TavirHolyDays::forMonth(2026, 3).last();
    ASSERT_FALSE(cardsNamed(*s, QStringLiteral("holyCard")).isEmpty());
    // The cards keep the order of forMonth, so the last card belongs to the last holy day; the
    // title check below confirms the pairing before anything is clicked.
    const ShownCard card = cardsNamed(*s, QStringLiteral("holyCard")).last();
    ASSERT_EQ(card.card().title, nawRuz.label());
    EXPECT_EQ(card.card().trailing, CalendarCard::add);
    const QModelIndex index = card.view->model()->index(card.row, 0);
    // Tooltip and accessible text are read from the model, where the view and assistive tools get
    // them.
    EXPECT_TRUE(index.data(Qt::ToolTipRole).toString().contains(tr("wqmAddToMyEvents")));
    EXPECT_TRUE(index.data(Qt::AccessibleTextRole).toString().contains(nawRuz.label()));
    // The card's body has no action of its own; its mark adds the day once.
    QTest::mouseClick(card.view->viewport(), Qt::LeftButton, {}, card.view->visualRect(index).topLeft() + QPoint(70, 14));
    // Checked before the mark is clicked, so an event added by the click on the body cannot be
    // mistaken for the mark's.
    EXPECT_TRUE(TavirCalendarRepository::instance().allEvents().isEmpty());
    clickMark(card);
    ASSERT_EQ(TavirCalendarRepository::instance().allEvents().size(), 1);
    EXPECT_EQ(TavirCalendarRepository::instance().allEvents().first().title, nawRuz.label());
    // Enter on the focused card does what its mark does.
    QTRY_VERIFY_WITH_TIMEOUT(s->events().size() == 1, 15000);
    const ShownCard again = cardsNamed(*s, QStringLiteral("holyCard")).last();
    again.view->setFocus();
    // The key acts on the current row, so focus alone is not enough: the holy day's index has to
    // be made current too.
    again.view->setCurrentIndex(again.view->model()->index(again.row, 0));
    QTest::keyClick(again.view, Qt::Key_Return);
    // Two events, because the keyboard adds a further copy just as a second adoption does.
    EXPECT_EQ(TavirCalendarRepository::instance().allEvents().size(), 2);
}

// Runs toEvent over a table of editor values. The reminder text is 300 when the alarm is on and a
// time is set, followed by a comma and the second reminder's minutes if there is one: 18:00 with
// second 0 gives 300,0. Without a time, or with the alarm off, no reminder text is stored, even if
// a second reminder was chosen.
TEST(EventEditorRules, SavedRecordsFromTheValues) {
    const QDate d(2026, 3, 21);
    struct Case {
        const char* what;
        std::optional<QTime> time;
        bool alarm;
        // Zero and absent differ: 0 is a second reminder at the start, nullopt is none. Testing
        // this value for zero instead of for presence would lose the reminder at the start.
        std::optional<int> second;
        const char* location;
        std::optional<QString> timeText, remind, loc;
    } cases[] = {
        {"time, switch untouched", QTime(9, 5), true, std::nullopt, "", QStringLiteral("09:05"), QStringLiteral("300"), std::nullopt},
        {"second at start", QTime(18, 0), true, 0, "  hall ", QStringLiteral("18:00"), QStringLiteral("300,0"), QStringLiteral("hall")},
        {"alarm off", QTime(18, 0), false, 60, "   ", QStringLiteral("18:00"), std::nullopt, std::nullopt},
        {"no time drops reminders", std::nullopt, true, 60, "", std::nullopt, std::nullopt, std::nullopt},
        {"odd stored second", QTime(7, 0), true, 45, "", QStringLiteral("07:00"), QStringLiteral("300,45"), std::nullopt},
    };
    for (const Case& c : cases) {
        CommunityEventEditor::Values v;
        v.date = d;
        v.title = QStringLiteral("  Feast ");
        v.location = QString::fromUtf8(c.location);
        v.note = QStringLiteral("  ");
        v.time = c.time;
        v.alarm = c.alarm;
        v.second = c.second;
        // Passing no existing event asks for a new record, hence the fresh id checked at the end
        // of the loop.
        const auto e = CommunityEventEditor::toEvent(v, std::nullopt);
        ASSERT_TRUE(e) << c.what;
        EXPECT_EQ(e->title, QStringLiteral("Feast")) << c.what;
        EXPECT_EQ(e->time, c.timeText) << c.what;
        EXPECT_EQ(e->remind, c.remind) << c.what;
        EXPECT_EQ(e->location, c.loc) << c.what;
        EXPECT_EQ(e->note, std::nullopt) << c.what << ": blanks are absent, not empty";
        EXPECT_EQ(e->date, QDateTime(d, QTime(0, 0))) << c.what << ": no time of day in the date";
        EXPECT_TRUE(e->id.startsWith(QStringLiteral("ev-")));
    }
    CommunityEventEditor::Values blank;
    blank.date = d;
    blank.title = QStringLiteral("   ");
    // A title of blanks yields no event, which is what lets the editor close on a blank title
    // without writing.
    EXPECT_FALSE(CommunityEventEditor::toEvent(blank, std::nullopt));
}

// Minutes turn into hours from 60 on, and a remainder is dropped: 59 stays 59 min, 60 becomes 1 h
// and 150 becomes 2 h. The second half checks how a stored event, or none, fills the editor's
// opening values.
TEST(EventEditorRules, AgainLabelsAndOpeningValues) {
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    struct Case {
        std::optional<int> m;
        const char *en, *ko;
    } cases[] = {{std::nullopt, "No second reminder", "다시 알림 없음"},
                 {0, "Again at start", "정시에 다시 알림"},
                 {10, "Again 10 min before", "10분 전 다시 알림"},
                 {59, "Again 59 min before", "59분 전 다시 알림"},
                 {60, "Again 1 h before", "1시간 전 다시 알림"},
                 {150, "Again 2 h before", "2시간 전 다시 알림"}};
    for (const Case& c : cases) {
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        EXPECT_EQ(CommunityEventEditor::againLabel(c.m), QString::fromUtf8(c.en));
        L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
        EXPECT_EQ(CommunityEventEditor::againLabel(c.m), QString::fromUtf8(c.ko));
    }
    CommunityEvent e = CommunityEvent::make(QDateTime(QDate(2026, 1, 2), QTime(0, 0)), QStringLiteral("x"));
    // The second argument is the day for a new event. An existing event keeps its own date, so 2
    // January wins over 5 May here.
    auto v = CommunityEventEditor::initialValues(e, QDate(2026, 5, 5));
    EXPECT_FALSE(v.alarm) << "an existing event without reminders";
    EXPECT_FALSE(v.time);
    EXPECT_EQ(v.date, QDate(2026, 1, 2));
    e.time = QStringLiteral("9:7");
    // Parts that are not numbers are skipped, and 300 is not taken for the second reminder
    // wherever it stands: of x, 45 and 300, the 45 remains.
    e.remind = QStringLiteral("x,45,300");
    v = CommunityEventEditor::initialValues(e, QDate(2026, 5, 5));
    EXPECT_EQ(v.time, QTime(9, 7));
    EXPECT_TRUE(v.alarm);
    EXPECT_EQ(v.second, 45);
    e.time = QStringLiteral("noon");
    EXPECT_FALSE(CommunityEventEditor::initialValues(e, QDate()).time) << "an odd time text is no time";
    v = CommunityEventEditor::initialValues(std::nullopt, QDate(2026, 5, 5));
    // The default differs from that of an existing event without reminders: the switch starts on
    // for a new event, off for the stored one.
    EXPECT_TRUE(v.alarm) << "a new event";
    EXPECT_EQ(v.date, QDate(2026, 5, 5));
    // The service is shared by the whole test process, so the language set last outlives this
    // test.
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
}

TEST_F(CalendarScreenTest, AddEditAndDeleteThroughTheEditor) {
    auto s = open();
    visible<QAbstractButton>(*s, QStringLiteral("calendarAdd")).value(0)->click();
    CommunityEventEditor* ed = waitEditor(*s);
    ASSERT_TRUE(ed);
    EXPECT_EQ(ed->values().date, QDate(2026, 6, 10));
    // Reminders hang on a time, so the box with the switch stays hidden until one is set.
    EXPECT_FALSE(ed->findChild<QWidget*>(QStringLiteral("cal-ev-alarm-box"))->isVisibleTo(ed)) << "no time yet";
    ed->findChild<QLineEdit*>(QStringLiteral("cal-ev-title"))->setText(QStringLiteral("  Study circle "));
    ed->findChild<QLineEdit*>(QStringLiteral("cal-ev-location"))->setText(QStringLiteral("   "));
    ed->setTime(QTime(19, 30));
    EXPECT_TRUE(ed->findChild<QCheckBox*>(QStringLiteral("cal-ev-alarm"))->isChecked());
    auto* again = ed->findChild<QComboBox*>(QStringLiteral("cal-ev-again"));
    // Selects by position, so the index depends on the order of the choices; the check for a
    // second of 0 further down confirms that it hit the right one.
    again->setCurrentIndex(4); // at start
    // Clearing and setting the time again keeps the switch and the second reminder.
    ed->findChild<QAbstractButton*>(QStringLiteral("cal-ev-clear-time"))->click();
    EXPECT_FALSE(ed->findChild<QWidget*>(QStringLiteral("cal-ev-alarm-box"))->isVisibleTo(ed));
    ed->setTime(QTime(19, 30));
    EXPECT_EQ(ed->values().second, 0);
    shoot(*ed, QStringLiteral("editor_time_alarm_en"));
    saveAndWait(*s);
    ASSERT_EQ(s->events().size(), 1);
    // A copy, not a reference: the page's list is reloaded several times below while this record
    // is still compared against.
    const CommunityEvent saved = s->events().first();
    EXPECT_EQ(saved.title, QStringLiteral("Study circle"));
    EXPECT_EQ(saved.time, QStringLiteral("19:30"));
    EXPECT_EQ(saved.remind, QStringLiteral("300,0"));
    EXPECT_EQ(saved.location, std::nullopt);

    // Editing: clear the time, save: the reminders go.
    (void)s->_editEvent(saved);
    // The result of _editEvent is dropped and the editor awaited instead, because the test has to
    // act in the editor while it is open.
    ed = waitEditor(*s);
    ASSERT_TRUE(ed);
    ed->findChild<QAbstractButton*>(QStringLiteral("cal-ev-clear-time"))->click();
    saveAndWait(*s);
    const auto edited = storedById(saved.id);
    ASSERT_TRUE(edited);
    EXPECT_EQ(edited->time, std::nullopt);
    EXPECT_EQ(edited->remind, std::nullopt);
    // An edit keeps the id and the creation time, so it changes the stored record instead of
    // replacing it with a new one.
    EXPECT_EQ(edited->createdAt, saved.createdAt);

    // A blank title writes nothing.
    (void)s->_editEvent(*edited);
    ed = waitEditor(*s);
    ed->findChild<QLineEdit*>(QStringLiteral("cal-ev-title"))->setText(QStringLiteral("  "));
    // Saving a blank title still closes the editor; otherwise this wait would run out.
    saveAndWait(*s);
    EXPECT_EQ(storedById(saved.id)->title, QStringLiteral("Study circle"));

    // Closing writes nothing; deleting writes at once and does not ask.
    (void)s->_editEvent(*edited);
    ed = waitEditor(*s);
    ed->findChild<QLineEdit*>(QStringLiteral("cal-ev-title"))->setText(QStringLiteral("changed"));
    saveAndWait(*s, "cal-ev-close");
    EXPECT_EQ(storedById(saved.id)->title, QStringLiteral("Study circle"));
    (void)s->_editEvent(*edited);
    ASSERT_TRUE(waitEditor(*s));
    // One click is enough for the editor to go away, so a confirmation step added in between would
    // make this wait fail.
    saveAndWait(*s, "cal-ev-delete");
    EXPECT_FALSE(storedById(saved.id));
    EXPECT_TRUE(s->events().isEmpty());
}

// A second reminder of 45 minutes has to show up in the box as it is stored. If the box fell back
// to another choice, saving without a change would overwrite the user's value.
TEST_F(CalendarScreenTest, AStoredOddReminderIsKeptWhenSavedUntouched) {
    const CommunityEvent e = addEvent(QDate(2026, 6, 12), QStringLiteral("odd"), {}, QStringLiteral("08:00"), QStringLiteral("300,45"));
    auto s = open();
    (void)s->_editEvent(e);
    CommunityEventEditor* ed = waitEditor(*s);
    ASSERT_TRUE(ed);
    EXPECT_EQ(ed->findChild<QComboBox*>(QStringLiteral("cal-ev-again"))->currentText(), QStringLiteral("Again 45 min before"));
    saveAndWait(*s);
    EXPECT_EQ(storedById(e.id)->remind, QStringLiteral("300,45"));
}

TEST_F(CalendarScreenTest, OddRowsFromOtherDevicesAreShownPlainOrSkipped) {
    pinClock(QDateTime(QDate(2025, 8, 20), QTime(9, 0)));
    // Each row pairs stored texts with the title they must give. Time, title and bell are joined
    // by two spaces, and the time is the stored text, not a reformatted one: 7:5 stays 7:5.
    struct Row {
        const char* time;
        const char* remind;
        const char* title;
        const char* shown;
    } rows[] = {
        {"25:99", "x,y", "odd time", "25:99  odd time"},      // no whole reminder: no bell
        {"", "300", "empty time", "empty time"},               // no time: no bell
        {"7:5", ",,300,", "short time", "7:5  short time  🔔"}, // shown as stored
    };
    // One day per row, counting up, keeps the page's order equal to the table's, so the titles can
    // be compared as a list.
    int day = 1;
    for (const Row& r : rows)
        addEvent(QDate(2025, 8, day++), QString::fromUtf8(r.title), {}, QString::fromUtf8(r.time), QString::fromUtf8(r.remind));
    // A row whose date does not parse is passed over; the others still load.
    sessionDatabase()->sql().exec(QStringLiteral("INSERT INTO community_events (id, date, title, created_at) VALUES (?, ?, ?, ?)"),
                                  {QStringLiteral("bad"), QStringLiteral("not a date"), QStringLiteral("<b>x</b>"), QStringLiteral("?")});
    auto s = open();
    QStringList titles;
    for (const MonthCard& c : monthCards(*s))
        if (c.name == QLatin1String("eventCard")) titles << c.title;
    QStringList expected;
    for (const Row& r : rows) expected << QString::fromUtf8(r.shown);
    EXPECT_EQ(titles, expected);
    // Three and not four: the row with the unreadable date is left out of the page's events too,
    // not merely out of the list.
    EXPECT_EQ(s->events().size(), 3);
    EXPECT_EQ(sessionDatabase()->sql().query(QStringLiteral("SELECT id FROM community_events WHERE id = 'bad'")).size(), 1)
        << "the stored row stays as it was";
}

TEST_F(CalendarScreenTest, ClosingThePageWithTheEditorOpenWritesNothing) {
    const CommunityEvent e = addEvent(QDate(2026, 6, 12), QStringLiteral("kept"));
    auto s = open();
    (void)s->_editEvent(e);
    CommunityEventEditor* ed = waitEditor(*s);
    ASSERT_TRUE(ed);
    ed->findChild<QLineEdit*>(QStringLiteral("cal-ev-title"))->setText(QStringLiteral("changed"));
    s.reset();
    // Runs the deletions that Qt has put off, so whatever the editor does while being destroyed
    // has happened before the store is read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(storedById(e.id)->title, QStringLiteral("kept"));
}

TEST_F(CalendarScreenTest, KoreanEditorMonthListAndLoadError) {
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    const CommunityEvent e = addEvent(QDate(2026, 6, 12), QStringLiteral("공부 모임"), QStringLiteral("메모"), QStringLiteral("19:00"),
                                      QStringLiteral("300,60"));
    auto s = open({420, 1600});
    QStringList titles;
    for (const MonthCard& c : monthCards(*s)) titles << c.title;
    EXPECT_TRUE(titles.contains(QStringLiteral("19:00  공부 모임  🔔")));
    EXPECT_EQ(visible<QLabel>(*s, QStringLiteral("monthListTitle")).value(0)->text(), QStringLiteral("2026년 6월 행사·성일"));
    shoot(*s, QStringLiteral("month_list_ko"));
    (void)s->_editEvent(e);
    CommunityEventEditor* ed = waitEditor(*s);
    ASSERT_TRUE(ed);
    EXPECT_EQ(ed->findChild<QComboBox*>(QStringLiteral("cal-ev-again"))->currentText(), QStringLiteral("1시간 전 다시 알림"));
    // The button shows the ISO date with the weekday in the UI language; 12 June 2026 is a Friday.
    EXPECT_EQ(ed->findChild<QPushButton*>(QStringLiteral("cal-ev-date"))->text(), QStringLiteral("2026-06-12 (금)  ▾"));
    shoot(*ed, QStringLiteral("editor_time_alarm_ko"));
    saveAndWait(*s, "cal-ev-close");
    const auto db = sessionDatabase();
    // Without a session database the reload fails, which brings up the error text. The handle is
    // kept in db and put back at the end, as the database is shared beyond this page.
    setSessionDatabase(nullptr);
    awaitTask(s->_load());
    EXPECT_EQ(visible<QLabel>(*s, QStringLiteral("calendarLoadErrorText")).value(0)->text(), QStringLiteral("일정을 읽지 못했습니다"));
    EXPECT_EQ(s->events().size(), 1) << "a failed reload keeps what was read";
    shoot(*s, QStringLiteral("load_error_ko"));
    setSessionDatabase(db);
}
