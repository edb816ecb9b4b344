/*
 * Drives the record cards of the reflection screen (service, study books and study meetings)
 * through their edit sheets and checks what ends up stored. A typical test opens a sheet from a
 * card or row, types into fields found by key, presses a button and then reads the store behind
 * the card. Stores are filled before open() where a test needs given records. Rows are built again
 * after a change, so tests wait for them and look them up afresh instead of keeping pointers.
 */
#include "records/reflection/reflection_cards_fixture.h"
#include "services/records/reflection/reflection_figures.h"
#include "util/iso_time.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

// The helpers ask for sheet() each time they need it, because the sheet goes away after a press
// and the next tap brings up another. Failed ASSERT checks inside the void helpers leave just the
// helper, so the calling test runs on with the failure recorded.
class ReflectionRecordsUi : public ReflectionCardsFixture {
  protected:
    // Gives false after ten seconds without a visible sheet, which callers turn into a fatal
    // failure before they touch its fields.
    bool waitSheet() {
        return QTest::qWaitFor([&] { return sheet() && sheet()->isVisible(); }, 10000);
    }
    // Fields are named reflectField_ plus the key. Single line and multi line fields need
    // different setters, and a field of another kind, such as a tick box, counts as a failure
    // here.
    void type(const char* key, const QString& text) {
        QWidget* f = sheet()->findChild<QWidget*>(QStringLiteral("reflectField_") + QString::fromLatin1(key));
        ASSERT_NE(f, nullptr) << key;
        if (auto* line = qobject_cast<QLineEdit*>(f)) {
            line->setText(text);
        } else if (auto* edit = qobject_cast<QPlainTextEdit*>(f)) {
            edit->setPlainText(text);
        } else {
            FAIL() << key;
        }
    }
    // The marker for a missing field differs from an empty string, so a field that is not there
    // cannot pass for a blank one.
    QString field(const char* key) {
        QWidget* f = sheet()->findChild<QWidget*>(QStringLiteral("reflectField_") + QString::fromLatin1(key));
        if (auto* line = qobject_cast<QLineEdit*>(f)) return line->text();
        if (auto* edit = qobject_cast<QPlainTextEdit*>(f)) return edit->toPlainText();
        return QStringLiteral("<none>");
    }
    // Waits until the sheet is gone or hidden, which holds for saving, cancelling and deleting
    // alike. After Delete the form has therefore closed before the confirmation is answered.
    void press(const char* name) {
        auto* b = sheet()->findChild<QAbstractButton*>(QString::fromLatin1(name));
        ASSERT_NE(b, nullptr) << name;
        QTest::mouseClick(b, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet() || !sheet()->isVisible(); }, 10000));
        QCoreApplication::processEvents();
    }
    // Clicks 4 pixels in from the right and top edges of the row and returns with its sheet open.
    // The size check comes first because the row is then indexed directly.
    void tapRow(const char* name, int index = 0) {
        const auto rows = shown(screen, QString::fromLatin1(name));
        ASSERT_GT(rows.size(), index) << name;
        QTest::mouseClick(rows[index], Qt::LeftButton, {}, QPoint(rows[index]->width() - 4, 4));
        ASSERT_TRUE(waitSheet()) << name;
    }
    // Answers the delete confirmation.
    void answerSure(bool yes) {
        QDialog* d = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (d = screen->findChild<QDialog*>(QStringLiteral("reflectSure"))) && d->isVisible(); }, 10000));
        yes ? d->accept() : d->reject();
        // Waits for the dialog to be destroyed, not just hidden. A second confirmation in the same
        // test looks it up by name and could otherwise find the old one.
        EXPECT_TRUE(QTest::qWaitFor([&] { return screen->findChild<QDialog*>(QStringLiteral("reflectSure")) == nullptr; }, 10000));
        QCoreApplication::processEvents();
    }
    // Both stored copies parse and are the store's list.
    void storedIsJson(JsonListStore& store) {
        // The local preference and the shared copy are compared as parsed values, so spacing plays
        // no part. jq then reads the raw strings as a second, independent parser.
        const QString pref = Preferences::instance().getString(store.key()).value_or(QString());
        const QString synced = shared().get(store.key()).value_or(QString());
        EXPECT_EQ(parse(pref), Json(store.items()));
        EXPECT_EQ(parse(synced), Json(store.items()));
        jqAccepts(pref);
        jqAccepts(synced);
    }
    static QString s(const Json& j, const char* key) { return JsonText::field(j, key); }
};

TEST_F(ReflectionRecordsUi, AServiceIsAddedEditedAndDeletedOnlyAfterTheConfirmation) {
    open(600);
    clickAction(card("service"));
    ASSERT_TRUE(waitSheet());
    // A new record has nothing to delete, so its form lacks that button, and it starts out as
    // active.
    EXPECT_EQ(sheet()->findChild<QAbstractButton*>(QStringLiteral("reflectFormDelete")), nullptr);
    EXPECT_TRUE(sheet()->findChild<QCheckBox*>(QStringLiteral("reflectField_active"))->isChecked());
    // Saving without a title stores nothing.
    press("reflectFormSave");
    EXPECT_TRUE(serviceActs().items().empty());

    clickAction(card("service"));
    ASSERT_TRUE(waitSheet());
    type("title", QStringLiteral("  <b>Children's class</b> "));
    type("content", QStringLiteral("Sundays\nat ten"));
    press("reflectFormSave");
    ASSERT_EQ(serviceActs().items().size(), 1u);
    Json first = serviceActs().items()[0];
    // Outer spaces are trimmed while the markup stays as typed. The title label below must use
    // plain text, or the tags would be rendered instead of shown.
    EXPECT_EQ(s(first, "title"), QStringLiteral("<b>Children's class</b>"));
    EXPECT_EQ(first["active"], true);
    // A service without an end keeps an empty string under the key, not null.
    EXPECT_TRUE(first["end"] == "");
    EXPECT_EQ(parseIsoTime(s(first, "start")).date(), QDate::currentDate());
    storedIsJson(serviceActs());
    QTRY_VERIFY_WITH_TIMEOUT(!shown(screen, QStringLiteral("reflectServiceRow")).isEmpty(), 10000);
    auto* title = shown<QLabel>(screen, QStringLiteral("reflectServiceTitle")).value(0);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
    EXPECT_EQ(textOf(title), QStringLiteral("<b>Children's class</b>"));
    EXPECT_EQ(textOf(shown(screen, QStringLiteral("reflectServiceSummary")).value(0)), QStringLiteral("Active 1 · Total 1"));

    // Another device's key stays through an edit.
    first["fromElsewhere"] = 7;
    // The record goes in again under its own id and so replaces the stored one, which the size
    // check after the edit confirms.
    serviceActs().upsert(first);
    QTRY_VERIFY_WITH_TIMEOUT(!shown(screen, QStringLiteral("reflectServiceRow")).isEmpty(), 10000);
    tapRow("reflectServiceRow");
    EXPECT_EQ(field("title"), QStringLiteral("<b>Children's class</b>"));
    type("title", QStringLiteral("Teacher"));
    sheet()->findChild<QCheckBox*>(QStringLiteral("reflectField_active"))->setChecked(false);
    press("reflectFormSave");
    ASSERT_EQ(serviceActs().items().size(), 1u);
    const Json edited = serviceActs().items()[0];
    // The same id and a list of one show that the edit changed the record in place rather than
    // adding another.
    EXPECT_EQ(edited["id"], first["id"]);
    EXPECT_EQ(edited["fromElsewhere"], 7);
    EXPECT_EQ(edited["active"], false);
    EXPECT_EQ(s(edited, "title"), QStringLiteral("Teacher"));
    storedIsJson(serviceActs());

    // Delete asks; a cancelled confirmation keeps the record as it was.
    QTRY_VERIFY_WITH_TIMEOUT(!shown(screen, QStringLiteral("reflectServiceRow")).isEmpty(), 10000);
    tapRow("reflectServiceRow");
    press("reflectFormDelete");
    answerSure(false);
    ASSERT_EQ(serviceActs().items().size(), 1u);
    EXPECT_EQ(serviceActs().items()[0], edited);
    QTRY_VERIFY_WITH_TIMEOUT(!shown(screen, QStringLiteral("reflectServiceRow")).isEmpty(), 10000);
    tapRow("reflectServiceRow");
    press("reflectFormDelete");
    answerSure(true);
    EXPECT_TRUE(serviceActs().items().empty());
    storedIsJson(serviceActs());
}

TEST_F(ReflectionRecordsUi, UntickingAServiceMovesItBehindTheActiveOnes) {
    // Both are active, so the later start comes first. Unticking "late" puts it last despite its
    // date, since being active weighs more than the start.
    serviceActs().items() = {Json{{"id", "late"}, {"title", "Late"}, {"active", true}, {"start", "2026-05-01T00:00:00.000"}},
                             Json{{"id", "early"}, {"title", "Early"}, {"active", true}, {"start", "2020-01-01T00:00:00.000"}}};
    serviceActs().save();
    open(600);
    // Reads the ids from the rows shown at the moment of the call, so the wait below can run it
    // repeatedly while the list is being rebuilt.
    const auto order = [&] {
        QStringList ids;
        for (QWidget* r : shown(screen, QStringLiteral("reflectServiceRow")))
            ids << r->property("recordId").toString();
        return ids;
    };
    EXPECT_EQ(order(), (QStringList{"late", "early"}));
    auto* check = shown<QCheckBox>(shown(screen, QStringLiteral("reflectServiceRow"))[0], QStringLiteral("reflectServiceActive")).value(0);
    ASSERT_NE(check, nullptr);
    check->click();
    // The tick is stored at once, without a wait, and the record keeps its place in the store. The
    // new order concerns the rows alone.
    EXPECT_EQ(serviceActs().items()[0]["active"], false);
    QTRY_COMPARE_WITH_TIMEOUT(order(), (QStringList{"early", "late"}), 10000);
    EXPECT_EQ(kpis().value(QStringLiteral("Active service")), QStringLiteral("1"));
}

TEST_F(ReflectionRecordsUi, ABooksPagesGoUpAndDownAndOnlyChangesAreLogged) {
    open(600);
    clickAction(card("study"));
    ASSERT_TRUE(waitSheet());
    EXPECT_EQ(field("read"), QStringLiteral("0"));
    type("title", QStringLiteral("Book 1"));
    type("total", QStringLiteral("200"));
    type("read", QStringLiteral("50"));
    press("reflectFormSave");
    ASSERT_EQ(studyBooks().items().size(), 1u);

    struct Step {
        const char* read;
        size_t logSize;
        qint64 stored;
    };
    // The first save has already logged 50, so 40 makes two entries and 60 three. Typing 60 again
    // adds none. A number too long for the integer type is stored as 0 and logged as a change, and
    // 999 is cut to the total of 200.
    const Step steps[] = {{"40", 2, 40}, {"60", 3, 60}, {"60", 3, 60}, {"1234567890123456789012345678901234567890", 4, 0}, {"999", 5, 200}};
    for (const Step& st : steps) {
        QTRY_VERIFY_WITH_TIMEOUT(!shown(screen, QStringLiteral("reflectBookProgress")).isEmpty(), 10000);
        tapRow("reflectBookProgress");
        EXPECT_EQ(field("total"), QStringLiteral("200"));
        type("read", QString::fromLatin1(st.read));
        press("reflectFormSave");
        // Copied anew after each save, so every step is checked against the store as it stands
        // then.
        const Json book = studyBooks().items()[0];
        EXPECT_EQ(book["log"].size(), st.logSize) << st.read;
        EXPECT_EQ(book["read"], st.stored) << st.read;
        EXPECT_EQ(book["total"], 200);
        storedIsJson(studyBooks());
    }
    // 50, then 40 (nothing), then 60 (20 more), then 0, then 200: this month's bucket.
    const auto study = ReflectionFigures::study(studyBooks().items(), QDate::currentDate());
    // A fall adds nothing and takes nothing away, so the sum is 270. The climb from 0 back to 200
    // counts in full, although 60 pages had been read before.
    EXPECT_EQ(study.pages[5], 50 + 20 + 200);
    QTRY_VERIFY_WITH_TIMEOUT(!shown(screen, QStringLiteral("reflectStudyChart")).isEmpty(), 10000);
    EXPECT_EQ(textOf(shown(screen, QStringLiteral("reflectBookPages")).value(0)), QStringLiteral("200 / 200p · 100%"));
    ReflectBlocks* bar = shown<ReflectBlocks>(screen, QStringLiteral("reflectBookBar")).value(0);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->property("fill").toString(), QColor(0x55, 0x70, 0x5F).name());
}

TEST_F(ReflectionRecordsUi, BookRowsShowPagesAloneWithoutATotal) {
    // A total of 0 gives neither a percentage nor progress. With 120 of 300 the bar stands at 0.4.
    // The third record holds values of the wrong kind: a total that is text, a negative page count
    // and a log that is no list, and it must still show as "0p".
    studyBooks().items() = {Json{{"id", "a"}, {"title", "No total"}, {"total", 0}, {"read", 120}},
                            Json{{"id", "b"}, {"title", "Part"}, {"total", 300}, {"read", 120}},
                            Json{{"id", "c"}, {"title", "Odd"}, {"total", "many"}, {"read", -4}, {"log", "x"}}};
    studyBooks().save();
    open(600);
    QStringList texts;
    QStringList fills;
    for (QWidget* row : shown(screen, QStringLiteral("reflectBookProgress"))) {
        texts << textOf(row->findChild<QWidget*>(QStringLiteral("reflectBookPages")));
        fills << QString::number(row->findChild<QWidget*>(QStringLiteral("reflectBookBar"))->property("progress").toDouble());
    }
    EXPECT_EQ(texts, (QStringList{"120p", "120 / 300p · 40%", "0p"}));
    EXPECT_EQ(fills, (QStringList{"0", "0.4", "0"}));
    EXPECT_EQ(studyBooks().items()[2]["log"], "x"); // shown, not rewritten
}

TEST_F(ReflectionRecordsUi, AMeetingWithAnEmptiedDateIsStoredWithTheTimeOfSaving) {
    open(600);
    auto* record = shown<QAbstractButton>(screen, QStringLiteral("reflectMeetAdd")).value(0);
    ASSERT_NE(record, nullptr);
    QTest::mouseClick(record, Qt::LeftButton);
    ASSERT_TRUE(waitSheet());
    auto* clear = sheet()->findChild<QAbstractButton*>(QStringLiteral("reflectDateClear"));
    ASSERT_NE(clear, nullptr);
    EXPECT_TRUE(clear->isVisibleTo(sheet())); // today to start with
    clear->click();
    // The clear button goes away with the date, so its visibility tells whether a date is set.
    EXPECT_FALSE(clear->isVisibleTo(sheet()));
    type("content", QStringLiteral("We read chapter 2"));
    // The stored time must fall between the start of the save and its end. A second of slack on
    // both sides keeps rounding from failing the test.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    press("reflectFormSave");
    ASSERT_EQ(studyMeets().items().size(), 1u);
    const QDateTime at = parseIsoTime(s(studyMeets().items()[0], "date"));
    EXPECT_GE(at, before);
    EXPECT_LE(at, QDateTime::currentDateTime().addSecs(1));
    storedIsJson(studyMeets());
    QTRY_COMPARE_WITH_TIMEOUT(textOf(shown(screen, QStringLiteral("reflectMeetCount")).value(0)), QStringLiteral("Meetings attended: 1"), 10000);
    EXPECT_EQ(kpis().value(QStringLiteral("Study meetings")), QStringLiteral("1"));

    // Cancelling an edit changes nothing.
    const Json kept = studyMeets().items()[0];
    tapRow("reflectMeetRow");
    type("title", QStringLiteral("changed"));
    press("reflectFormCancel");
    EXPECT_EQ(studyMeets().items()[0], kept);
}

} // namespace
} // namespace zelvora::test
