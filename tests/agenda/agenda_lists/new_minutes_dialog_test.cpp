/*
 * Drives the new minutes dialog the way a user does and checks the map it answers with. open()
 * starts the dialog's task and waits for the widget; the test then types, clicks and picks dates,
 * and the task ends with a map on confirm or with no value on cancel. The tests cover proposed and
 * stored values, the number composed from institution and date, and the institutions editor opened
 * from inside the dialog. The store is shared with the dialog, so institutions and entries are put
 * there before opening.
 */
#include "minutes_kit_fixture.h"

#include "platform/preferences.h"
#include "services/calendar/tavir_calendar.h"
#include "util/iso_time.h"
#include "ui/agenda/minutes_kit/new_minutes_dialog.h"
#include "ui/agenda/minutes_kit/service_bodies_editor.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QLabel>
#include <QTimeEdit>

namespace zelvora::test {
namespace {

using Answer = std::optional<QMap<QString, QString>>;

class NewMinutes : public MinutesKitFixture {
  protected:
    // A plain function that hands on the task, not a coroutine. The caller has to keep the task
    // until it awaits the answer.
    QCoro::Task<Answer> open(NewMinutesArgs args = {}) {
        // Removes a dialog closed earlier, which findChild in dialog() could otherwise return in
        // place of the new one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        auto task = showNewMinutesDialog(window.get(), std::move(args));
        // ASSERT macros return void and cannot stand in a function that returns a task, so the
        // check sits in a lambda called on the spot. A failure is recorded there, and the task is
        // still returned.
        [&] { ASSERT_TRUE(QTest::qWaitFor([&] { return dialog() != nullptr; }, 5000)); }();
        return task;
    }
    NewMinutesDialog* dialog() const { return window->findChild<NewMinutesDialog*>(); }
    QString number() const { return window->findChild<QLineEdit*>(QStringLiteral("newMinutesNumber"))->text(); }
    // Row 0 is "(none)"; stored institutions start at row 1.
    void chooseInstitution(int row) {
        auto* box = child<QComboBox>(QStringLiteral("newMinutesInstitution"));
        box->setCurrentIndex(row);
        // setCurrentIndex does not emit activated, the signal for a choice made by the user, so it
        // is emitted by hand. This also reports a choice when the row was already current.
        Q_EMIT box->activated(row);
    }
    // Through both pickers; a null time cancels the time picker.
    void pick(const QDate& date, const std::optional<QTime>& time) {
        click(QStringLiteral("newMinutesWhen"));
        auto* calendar = child<QCalendarWidget>(QStringLiteral("minutesDatePicker"));
        ASSERT_NE(calendar, nullptr);
        calendar->setSelectedDate(date);
        // Both pickers use the same object names for their buttons, so the button is looked up
        // next to its own picker and not in the whole window.
        QTest::mouseClick(calendar->parentWidget()->findChild<QAbstractButton*>(QStringLiteral("minutesPickerOk")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(window->findChild<QTimeEdit*>(QStringLiteral("minutesTimePicker")) != nullptr, 5000);
        auto* clock = window->findChild<QTimeEdit*>(QStringLiteral("minutesTimePicker"));
        if (time) clock->setTime(*time);
        QTest::mouseClick(clock->parentWidget()->findChild<QAbstractButton*>(time ? QStringLiteral("minutesPickerOk")
                                                                                  : QStringLiteral("minutesPickerCancel")),
                          Qt::LeftButton);
        // The choice arrives through the event loop, so wait until the dialog's state has the new
        // date. This holds for a cancelled time too: the date is taken and the earlier time stays.
        QTRY_VERIFY_WITH_TIMEOUT(dialog()->state().at && dialog()->state().at->date() == date, 5000);
        // Drops the closed pickers, so that the next pick() finds its own calendar and clock.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    Answer confirm(QCoro::Task<Answer>&& task) {
        // The task is awaited right after the click, so the form must be valid here; with a blank
        // title the dialog stays open and gives no answer.
        click(QStringLiteral("newMinutesConfirm"));
        return awaitTask(std::move(task));
    }
};

TEST_F(NewMinutes, ANewDocumentProposesTheTitleAndTakesTheAuthorFromThePreference) {
    Preferences::instance().setString(u8("minutes_author"), u8("Kim"));
    auto task = open();
    // The dialog uses today's date, so the expected year is computed from it too. The store is
    // empty, hence number 01.
    const QString year = QString::number(TavirCalendar::fromGregorian(QDate::currentDate()).year);
    EXPECT_EQ(child<QLineEdit>(QStringLiteral("newMinutesTitle"))->text(), u8("T.E.-") + year + u8("-01"));
    QTRY_VERIFY_WITH_TIMEOUT(window->focusWidget() == child<QLineEdit>(QStringLiteral("newMinutesTitle")), 5000);
    EXPECT_EQ(child<QLineEdit>(QStringLiteral("newMinutesAuthor"))->text(), u8("Kim"));
    EXPECT_EQ(child<QLabel>(QStringLiteral("newMinutesNumberHint"))->text(), u8("Format: T.E._000-Institution_00-yyyy-mm-dd"));
    const Answer a = confirm(std::move(task));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->value(u8("author")), u8("Kim"));
    EXPECT_TRUE(parseIsoTime(a->value(u8("at"))).isValid()) << "now, for a new document";
    EXPECT_EQ(a->value(u8("inst")), QString());
    // value() gives an empty string for a missing key as well, so the inst check alone would not
    // show that the key is there; the count covers that.
    EXPECT_EQ(a->keys().size(), 6);
}

TEST_F(NewMinutes, AnExistingDocumentKeepsItsTitleAndDetails) {
    putBodies(R"([{"id":"b1","name":"LSA","m":[]}])");
    NewMinutesArgs args;
    args.init = Json{{"titleEn", "Feast"}, {"author", "Lee"}, {"no", "7"}, {"inst", "b1"}, {"at", "2026-04-01T10:30:00"}};
    args.initDocId = u8("d1");
    args.initTitle = u8("Spring meeting");
    auto task = open(args);
    EXPECT_EQ(child<QLabel>(QStringLiteral("newMinutesHeading"))->text(), u8("Meeting details"));
    EXPECT_EQ(child<QComboBox>(QStringLiteral("newMinutesInstitution"))->currentText(), u8("LSA"));
    EXPECT_EQ(child<QAbstractButton>(QStringLiteral("newMinutesWhen"))->text(), u8("2026-04-01 10:30"));
    // The blanks are added to the stored title, and the answer below comes back without them.
    type(QStringLiteral("newMinutesTitle"), u8("  "));
    const Answer a = confirm(std::move(task));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->value(u8("title")), u8("Spring meeting"));
    EXPECT_EQ(a->value(u8("titleEn")), u8("Feast"));
    EXPECT_EQ(a->value(u8("no")), u8("7"));
    EXPECT_EQ(parseIsoTime(a->value(u8("at"))), QDateTime(QDate(2026, 4, 1), QTime(10, 30)));
}

TEST_F(NewMinutes, ABlankTitleCannotBeConfirmedAndCancelGivesNothing) {
    auto task = open();
    auto* title = child<QLineEdit>(QStringLiteral("newMinutesTitle"));
    // A new document opens with a proposed title, so it has to be cleared before blanks alone can
    // be tried.
    title->clear();
    type(QStringLiteral("newMinutesTitle"), u8("   "));
    click(QStringLiteral("newMinutesConfirm"));
    EXPECT_NE(dialog(), nullptr) << "still open";
    click(QStringLiteral("newMinutesCancel"));
    EXPECT_FALSE(awaitTask(std::move(task)).has_value());
}

TEST_F(NewMinutes, AnEditedNumberSurvivesADateAndChoosingTheInstitutionAgainReplacesIt) {
    putBodies(R"([{"id":"b1","name":"LSA","m":[]}])");
    // One meeting on 1 April makes later numbers of LSA in year 183 start at 02, while a date
    // before it gives 01. That shows whether a number was composed again.
    ms().set(u8("old"), Json{{"inst", "b1"}, {"at", "2026-04-01T10:00:00"}});
    NewMinutesArgs args;
    args.init = Json::object();
    args.init.value()["at"] = "2026-05-01T09:00:00";
    args.initDocId = u8("mine");
    args.initTitle = u8("x");
    auto task = open(args);
    EXPECT_EQ(number(), QString());
    pick(QDate(2026, 6, 2), QTime(8, 15));
    EXPECT_EQ(number(), QString()) << "no institution: the date leaves the number alone";
    chooseInstitution(1);
    EXPECT_EQ(number(), u8("T.E._183-LSA_02-2026-06-02"));
    pick(QDate(2026, 3, 20), std::nullopt);
    EXPECT_EQ(number(), u8("T.E._183-LSA_01-2026-03-20")) << "still the composed number: composed again";
    EXPECT_EQ(dialog()->state().at->time(), QTime(8, 15)) << "a cancelled time keeps the hour and minute";
    auto* field = child<QLineEdit>(QStringLiteral("newMinutesNumber"));
    // Once the text differs from the composed number it belongs to the user: a new date no longer
    // changes it, only choosing an institution does.
    field->setText(u8("My number"));
    pick(QDate(2026, 7, 1), QTime(9, 0));
    EXPECT_EQ(number(), u8("My number"));
    chooseInstitution(0);
    EXPECT_EQ(number(), u8("My number")) << "(none) leaves the number";
    chooseInstitution(1);
    // Choosing an institution discards the typed text and composes from the current date, 1 July,
    // with the April meeting before it.
    EXPECT_EQ(number(), u8("T.E._183-LSA_02-2026-07-01"));
    const Answer a = confirm(std::move(task));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->value(u8("inst")), u8("b1"));
    EXPECT_EQ(a->value(u8("no")), u8("T.E._183-LSA_02-2026-07-01"));
}

TEST_F(NewMinutes, AnInstitutionThatIsGoneShowsNoneAndKeepsItsId) {
    putBodies(R"([{"id":"b1","name":"","m":[]}])");
    NewMinutesArgs args;
    // Neither value can be shown, but they end differently: the unknown institution id is handed
    // back unchanged, while the unreadable time comes back empty.
    args.init = Json{{"inst", "gone"}, {"at", "not a date"}};
    args.initTitle = u8("Old");
    auto task = open(args);
    auto* box = child<QComboBox>(QStringLiteral("newMinutesInstitution"));
    EXPECT_EQ(box->currentIndex(), 0);
    EXPECT_EQ(box->itemText(1), u8("(unnamed institution)"));
    EXPECT_EQ(child<QAbstractButton>(QStringLiteral("newMinutesWhen"))->text(), u8("Pick date & time"))
        << "a date that does not parse is no date for an existing document";
    const Answer a = confirm(std::move(task));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->value(u8("inst")), u8("gone"));
    EXPECT_EQ(a->value(u8("at")), QString());
}

TEST_F(NewMinutes, EditingTheInstitutionsRefillsTheList) {
    auto task = open();
    // The single row is "(none)", as the store has no institutions yet.
    EXPECT_EQ(child<QComboBox>(QStringLiteral("newMinutesInstitution"))->count(), 1);
    click(QStringLiteral("newMinutesEditInstitutions"));
    QTRY_VERIFY_WITH_TIMEOUT(window->findChild<ServiceBodiesEditor*>() != nullptr, 5000);
    click(QStringLiteral("serviceBodyAdd"));
    type(QStringLiteral("serviceBodyName_0"), u8("Assembly"));
    click(QStringLiteral("serviceBodiesSave"));
    // The editor saves and closes while the dialog stays open beneath it, so the list is refilled
    // some time after the click; wait for the second row.
    QTRY_COMPARE_WITH_TIMEOUT(child<QComboBox>(QStringLiteral("newMinutesInstitution"))->count(), 2, 5000);
    EXPECT_EQ(child<QComboBox>(QStringLiteral("newMinutesInstitution"))->itemText(1), u8("Assembly"));
    click(QStringLiteral("newMinutesCancel"));
    EXPECT_FALSE(awaitTask(std::move(task)).has_value());
}

TEST_F(NewMinutes, KoreanTexts) {
    // Set before opening, so the test covers texts built in Korean and not a language switch in an
    // open dialog.
    L10nService::instance().setLocaleByCode(u8("ko"));
    auto task = open();
    EXPECT_EQ(child<QLabel>(QStringLiteral("newMinutesHeading"))->text(), u8("새 회의록"));
    EXPECT_TRUE(child<QLineEdit>(QStringLiteral("newMinutesTitle"))->text().startsWith(u8("성력-")));
    EXPECT_EQ(child<QLabel>(QStringLiteral("newMinutesNumberHint"))->text(), u8("형식: 성력_000-기구명_00-yyyy-mm-dd"));
    click(QStringLiteral("newMinutesCancel"));
    awaitTask(std::move(task));
}

} // namespace
} // namespace zelvora::test
