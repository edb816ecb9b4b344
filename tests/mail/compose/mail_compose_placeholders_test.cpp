/*
 * Checks how placeholders in the subject and body are collected, shown as chips in a bar and
 * replaced by values. The cases set both texts through one helper, drain events so that the bar is
 * rebuilt, then fill by direct calls, the chip menu or the dialogs. Results are read from the
 * texts, the list of unfilled keys and the recent values stored for a key. Menus and dialogs come
 * up under the shared window while events run, so they are awaited by object name.
 */
#include "mail/compose/compose_signatures_fixture.h"

#include "services/mail/mail_placeholder_suggest.h"
#include "services/mail/mail_template_fill.h"
#include "support/qtry.h"
#include "ui/mail/compose/mail_placeholder_menu.h"
#include "ui/mail/compose/mail_templates_ui.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QFocusEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

namespace zelvora::test {
namespace {

// The compose without signatures, its body and subject set by each case.
class ComposePlaceholders : public ComposeFixture {
  protected:
    // Gives null when no compose opened, which is why the cases assert the pointer first. Events
    // are drained after both texts are set, so the bar has caught up when a case reads it.
    MailComposeDialog* with(const QString& subject, const QString& body) {
        MailComposeDialog* c = open();
        if (!c) return nullptr;
        c->state()._subject->setText(subject);
        c->state()._body->setPlainText(body);
        drainEvents();
        return c;
    }
    // The bar as shown once its rebuilt content came up.
    static QStringList chips(MailComposeDialog* c) {
        drainEvents();
        QStringList out;
        // A hidden bar counts as having no chips, whatever buttons it still holds.
        if (!c->placeholderBar()->isVisible()) return out;
        // The name prefix separates the chips from other tool buttons in the bar, such as the one
        // that hides it. isHidden leaves out buttons that were themselves hidden.
        for (QToolButton* b : c->placeholderBar()->findChildren<QToolButton*>())
            if (b->objectName().startsWith(QStringLiteral("mtpl-chip-")) && !b->isHidden()) out << b->text();
        return out;
    }
    static QString countText(MailComposeDialog* c) {
        drainEvents();
        // Takes the first count label that is not hidden. An empty string means that no count is
        // shown.
        for (QLabel* l : c->placeholderBar()->findChildren<QLabel*>(QStringLiteral("mtpl-unfilledCount")))
            if (!l->isHidden()) return l->text();
        return {};
    }
    static QString body(MailComposeDialog* c) { return c->state()._body->toPlainText(); }
    static void caretAt(MailComposeDialog* c, int at) {
        // textCursor() hands out a copy, so the new position has no effect until the cursor is set
        // back on the editor.
        QTextCursor cur = c->state()._body->textCursor();
        cur.setPosition(at);
        c->state()._body->setTextCursor(cur);
    }
    // Looks the widget up anew on each poll for up to five seconds. The outcome of the wait is
    // dropped because callers assert the pointer, which is null when no widget of that name and
    // type was found.
    template <typename D> D* dialogNamed(const char* name) {
        D* d = nullptr;
        (void)QTest::qWaitFor([&] { return (d = window->findChild<D*>(QString::fromLatin1(name))) && d->isVisible(); }, 5000);
        return d;
    }
    // A read that yields no value becomes "?", so it cannot pass for the empty list that some
    // cases expect.
    static QStringList recent(const QString& key) { return settle(mtplRecentValues(key)).value_or(QStringList{QStringLiteral("?")}); }
    static QString ko(const char* key) { return mtplTokenFor(QString::fromLatin1(key), QStringLiteral("ko")); }
};

TEST_F(ComposePlaceholders, OneChipForAKeyInBothFormsAndFillingReplacesBoth) {
    // The subject has the plain form of recipient_name and the body its Korean form, yet the key
    // is listed once. Double braces count as a placeholder too, while the unknown {foo} is left
    // alone.
    MailComposeDialog* c = with(QStringLiteral("For {recipient_name}"), QStringLiteral("Dear ") + ko("recipient_name") + QStringLiteral(", {foo} {{date}}"));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->state()._unfilled, (QStringList{QStringLiteral("recipient_name"), QStringLiteral("date")}));
    EXPECT_EQ(chips(c).size(), 2) << "{foo} never gets a chip";
    EXPECT_EQ(countText(c), L10nService::instance().t(QStringLiteral("mtpl_unfilled"), {{QStringLiteral("n"), 2}}));
    // The value is trimmed before use: "  Kim  " arrives as "Kim" in the subject, in the body and
    // in the recent values. The single call replaces both spellings of the key.
    c->_fillToken(QStringLiteral("recipient_name"), QStringLiteral("  Kim  "));
    EXPECT_EQ(c->state()._subject->text(), QStringLiteral("For Kim"));
    EXPECT_EQ(body(c), QStringLiteral("Dear Kim, {foo} {{date}}"));
    EXPECT_EQ(c->state()._unfilled, QStringList{QStringLiteral("date")});
    EXPECT_EQ(countText(c), L10nService::instance().t(QStringLiteral("mtpl_unfilled"), {{QStringLiteral("n"), 1}}));
    EXPECT_EQ(recent(QStringLiteral("recipient_name")), QStringList{QStringLiteral("Kim")});
    // Three spaces are nothing once trimmed, so the key has to stay in the unfilled list.
    c->_fillToken(QStringLiteral("date"), QStringLiteral("   "));
    EXPECT_EQ(c->state()._unfilled, QStringList{QStringLiteral("date")}) << "a blank value fills nothing";
    c->_fillToken(QStringLiteral("date"), QStringLiteral("today"));
    EXPECT_TRUE(c->state()._unfilled.isEmpty());
    EXPECT_FALSE(c->placeholderBar()->isVisible()) << "the bar goes with the last placeholder";
}

TEST_F(ComposePlaceholders, AFillMovesTheCursorAfterItAndLeavesOneBefore) {
    MailComposeDialog* c = with(QString(), QStringLiteral("ab {date} cd"));
    ASSERT_TRUE(c);
    // The token covers positions 3 to 9, so 11 lies behind it, between "c" and "d". The 6
    // characters of "{date}" become the 12 of "7 March 2025", and the caret must move on by the
    // difference of 6, to 17, to stay between the same letters.
    caretAt(c, 11);
    c->_applyValues({{QStringLiteral("date"), QStringLiteral("7 March 2025")}});
    EXPECT_EQ(body(c), QStringLiteral("ab 7 March 2025 cd"));
    EXPECT_EQ(c->state()._body->textCursor().position(), 11 + 6);
    c->state()._body->setPlainText(QStringLiteral("ab {date} cd"));
    // Position 1 is before the token, so the longer text must not push the caret along.
    caretAt(c, 1);
    c->_applyValues({{QStringLiteral("date"), QStringLiteral("7 March 2025")}});
    EXPECT_EQ(c->state()._body->textCursor().position(), 1);
}

TEST_F(ComposePlaceholders, AKoreanTokenMakesTheFillLanguageKoreanAndAutoFillPutsTodaysDate) {
    // One token in Korean form is enough to set the language, although {my_email} is written in
    // the English form. The chips then show both keys in Korean.
    MailComposeDialog* c = with(QString(), QStringLiteral("오늘은 ") + ko("date") + QStringLiteral(" {my_email}"));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->_fillLang(), QStringLiteral("ko"));
    EXPECT_TRUE(chips(c).contains(ko("date") + QStringLiteral(" ▾")));
    EXPECT_TRUE(chips(c).contains(ko("my_email") + QStringLiteral(" ▾")));
    c->placeholderBar()->findChild<QPushButton*>(QStringLiteral("mtpl_autoFill"))->click();
    const QDate today = QDate::currentDate();
    // The numbers are not padded with zeros: 7 March 2025 reads 2025년 3월 7일.
    const QString date = QStringLiteral("%1년 %2월 %3일").arg(today.year()).arg(today.month()).arg(today.day());
    QTRY_COMPARE_WITH_TIMEOUT(body(c), QStringLiteral("오늘은 ") + date + QStringLiteral(" me1@example.org"), 5000);
    EXPECT_TRUE(recent(QStringLiteral("date")).isEmpty()) << "auto-filled values are not remembered";
    // With only an English token left in the text the language goes back, so the earlier Korean
    // token leaves no trace.
    c->state()._body->setPlainText(QStringLiteral("{date}"));
    EXPECT_EQ(c->_fillLang(), QStringLiteral("en"));
}

TEST_F(ComposePlaceholders, AHiddenBarStaysHiddenUntilATemplateComes) {
    MailComposeDialog* c = with(QString(), QStringLiteral("{date}"));
    ASSERT_TRUE(c);
    ASSERT_TRUE(c->placeholderBar()->isVisible());
    c->placeholderBar()->findChild<QToolButton*>(QStringLiteral("mtpl_hideBar"))->click();
    EXPECT_FALSE(c->placeholderBar()->isVisible());
    // Hiding affects only the display. The unfilled list still grows from one key to two, and the
    // new key must not bring the bar back.
    c->state()._body->appendPlainText(QStringLiteral("{company}"));
    EXPECT_EQ(c->state()._unfilled.size(), 2);
    EXPECT_FALSE(c->placeholderBar()->isVisible());
    MailTemplate t;
    t.lang = QStringLiteral("en");
    t.body = QStringLiteral("{project}");
    // The coroutine holds its own share of the flag, so the flag stays valid even if the test
    // function returns while the step is still pending.
    auto done = std::make_shared<bool>(false);
    // The lambda captures nothing and takes what it needs as parameters. Parameters are kept in
    // the coroutine's frame across a suspension, whereas captures would live in the lambda object.
    auto run = [](QCoro::Task<> step, std::shared_ptr<bool> into) -> QCoro::Task<> {
        co_await std::move(step);
        *into = true;
    };
    auto runner = run(c->_insertTemplate(t, false), done);
    // Waiting runs the event loop, which lets the insertion go on. The flag turns true only after
    // the awaited step has finished.
    ASSERT_TRUE(QTest::qWaitFor([&] { return *done; }, 5000));
    EXPECT_TRUE(c->placeholderBar()->isVisible());
    EXPECT_EQ(c->_fillLang(), QStringLiteral("en")) << "the template fixes the fill language";
}

TEST_F(ComposePlaceholders, FindStepsThroughTheBodyAndFallsBackToTheSubject) {
    MailComposeDialog* c = with(QStringLiteral("Re {po_no}"), QStringLiteral("{date} and {date}"));
    ASSERT_TRUE(c);
    // The occurrences start at 0 and 11. The search goes on from the end of the selection: the
    // first call selects 0 to 6, the second finds 11, and the third finds nothing after 17 and
    // starts again at 0.
    c->_selectToken(QStringLiteral("date"));
    QTRY_VERIFY_WITH_TIMEOUT(c->state()._body->hasFocus(), 5000);
    EXPECT_EQ(c->state()._body->textCursor().selectionStart(), 0);
    EXPECT_EQ(c->state()._body->textCursor().selectedText(), QStringLiteral("{date}"));
    c->_selectToken(QStringLiteral("date"));
    EXPECT_EQ(c->state()._body->textCursor().selectionStart(), 11) << "the next one after the selection";
    c->_selectToken(QStringLiteral("date"));
    EXPECT_EQ(c->state()._body->textCursor().selectionStart(), 0) << "and round again";
    // The body has no po_no, so the subject is searched. The second round shows that a key with a
    // single occurrence is selected again rather than lost.
    for (int i = 0; i < 2; ++i) {
        c->_selectToken(QStringLiteral("po_no"));
        EXPECT_EQ(c->state()._subject->selectedText(), QStringLiteral("{po_no}"));
        EXPECT_EQ(c->state()._subject->selectionStart(), 3);
    }
}

TEST_F(ComposePlaceholders, FillAllFillsAndRemembersTheFilledFieldsOnly) {
    MailComposeDialog* c = with(QStringLiteral("{project}"), QStringLiteral("{company} {amount}"));
    ASSERT_TRUE(c);
    c->placeholderBar()->findChild<QPushButton*>(QStringLiteral("mtpl_fillAll"))->click();
    auto* d = dialogNamed<QDialog>("mtpl-fillAll");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->width(), 420);
    // Each field is named after its key. The key from the subject comes first and takes the focus
    // when the dialog opens.
    auto* first = d->findChild<QLineEdit*>(QStringLiteral("mtpl-fill-project"));
    ASSERT_TRUE(first);
    QTRY_VERIFY_WITH_TIMEOUT(first->hasFocus(), 5000);
    first->setText(QStringLiteral("Zelvora"));
    // The spaces are trimmed, so "300" goes into the text and the recent values. The company field
    // is left empty on purpose: its token must survive and nothing may be remembered for it.
    d->findChild<QLineEdit*>(QStringLiteral("mtpl-fill-amount"))->setText(QStringLiteral(" 300 "));
    d->findChild<QPushButton*>(QStringLiteral("mtpl_apply"))->click();
    QTRY_COMPARE_WITH_TIMEOUT(body(c), QStringLiteral("{company} 300"), 5000);
    EXPECT_EQ(c->state()._subject->text(), QStringLiteral("Zelvora"));
    EXPECT_EQ(c->state()._unfilled, QStringList{QStringLiteral("company")});
    EXPECT_EQ(recent(QStringLiteral("amount")), QStringList{QStringLiteral("300")});
    EXPECT_EQ(recent(QStringLiteral("project")), QStringList{QStringLiteral("Zelvora")});
    EXPECT_TRUE(recent(QStringLiteral("company")).isEmpty());
    // Cancelled: nothing changes.
    c->placeholderBar()->findChild<QPushButton*>(QStringLiteral("mtpl_fillAll"))->click();
    d = dialogNamed<QDialog>("mtpl-fillAll");
    ASSERT_TRUE(d);
    d->findChild<QLineEdit*>(QStringLiteral("mtpl-fill-company"))->setText(QStringLiteral("Acme"));
    d->findChild<QPushButton*>(QStringLiteral("commonCancel"))->click();
    // Draining gives a late write the chance to happen, so an unchanged body means that the typed
    // "Acme" was really dropped.
    drainEvents();
    EXPECT_EQ(body(c), QStringLiteral("{company} 300"));
}

TEST_F(ComposePlaceholders, TheMenuFillsFromAQuickDateATypedValueAndThePicker) {
    MailComposeDialog* c = with(QString(), QStringLiteral("{due_date} {po_no} {meeting_time}"));
    ASSERT_TRUE(c);
    // The chip is looked up on each call because the bar's content is rebuilt after a fill, and a
    // button kept from before could be gone.
    const auto menuOf = [&](const char* key) {
        c->placeholderBar()->findChild<QToolButton*>(QStringLiteral("mtpl-chip-") + QLatin1String(key))->click();
        return dialogNamed<PlaceholderMenu>("mtpl-ph-menu");
    };
    PlaceholderMenu* menu = menuOf("due_date");
    ASSERT_TRUE(menu);
    // The number at the end of the name is the distance in days, so this button stands for today
    // plus one.
    auto* tomorrow = menu->findChild<QPushButton*>(QStringLiteral("mtpl-ph-date-1"));
    ASSERT_TRUE(tomorrow);
    tomorrow->click();
    const QString next = mtplDateFor(QStringLiteral("en"), QDate::currentDate().addDays(1));
    // The three checks follow the order of the tokens: the first fill must start the body, the
    // second stand between two spaces and the third end it. A value put in the wrong place
    // therefore fails.
    QTRY_VERIFY_WITH_TIMEOUT(body(c).startsWith(next), 5000);

    menu = menuOf("po_no");
    ASSERT_TRUE(menu);
    menu->findChild<QPushButton*>(QStringLiteral("mtpl-ph-type"))->click();
    auto* ask = dialogNamed<QDialog>("mtpl-askValue");
    ASSERT_TRUE(ask);
    EXPECT_EQ(ask->windowTitle(), mtplPlaceholderLabel(QStringLiteral("po_no")) + QStringLiteral("  {po_no}"));
    auto* field = ask->findChild<QLineEdit*>(QStringLiteral("mtpl-askValue-field"));
    EXPECT_EQ(field->width(), 380);
    field->setText(QStringLiteral("PO-7"));
    // Return in the field accepts the value; no button is pressed here.
    QTest::keyClick(field, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(body(c).contains(QStringLiteral(" PO-7 ")), 5000);

    menu = menuOf("meeting_time");
    ASSERT_TRUE(menu);
    menu->findChild<QPushButton*>(QStringLiteral("mtpl-ph-pick-date"))->click();
    auto* picker = dialogNamed<QDialog>("mtpl-datePicker");
    ASSERT_TRUE(picker);
    auto* calendar = picker->findChild<QCalendarWidget*>(QStringLiteral("mtpl-calendar"));
    const QDate today = QDate::currentDate();
    EXPECT_EQ(calendar->selectedDate(), today);
    // The range runs from 1 January five years back to 1 January ten years ahead. In 2025 that is
    // 1 January 2020 to 1 January 2035.
    EXPECT_EQ(calendar->minimumDate(), QDate(today.year() - 5, 1, 1));
    EXPECT_EQ(calendar->maximumDate(), QDate(today.year() + 10, 1, 1));
    // A date beyond the range is pulled back to its end: in 2025, 1 June 2045 becomes 1 January
    // 2035.
    calendar->setSelectedDate(QDate(today.year() + 20, 6, 1));
    EXPECT_EQ(calendar->selectedDate(), QDate(today.year() + 10, 1, 1)) << "nothing past the range";
    // Christmas Eve of the current year is within the range in any year, and it replaces the
    // clamped selection before the dialog is accepted.
    calendar->setSelectedDate(QDate(today.year(), 12, 24));
    picker->findChild<QPushButton*>(QStringLiteral("commonOk"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(body(c).endsWith(mtplDateFor(QStringLiteral("en"), QDate(today.year(), 12, 24))), 5000);
    EXPECT_TRUE(c->state()._unfilled.isEmpty());
}

TEST_F(ComposePlaceholders, ADismissedMenuOrDialogChangesNothing) {
    MailComposeDialog* c = with(QString(), QStringLiteral("{po_no}"));
    ASSERT_TRUE(c);
    c->placeholderBar()->findChild<QToolButton*>(QStringLiteral("mtpl-chip-po_no"))->click();
    auto* menu = dialogNamed<PlaceholderMenu>("mtpl-ph-menu");
    ASSERT_TRUE(menu);
    menu->findChild<QPushButton*>(QStringLiteral("mtpl-ph-type"))->click();
    auto* ask = dialogNamed<QDialog>("mtpl-askValue");
    ASSERT_TRUE(ask);
    // Text is typed before cancelling, so there is a value that could wrongly reach the body.
    ask->findChild<QLineEdit*>()->setText(QStringLiteral("typed"));
    ask->findChild<QPushButton*>(QStringLiteral("commonCancel"))->click();
    drainEvents();
    EXPECT_EQ(body(c), QStringLiteral("{po_no}"));
}

TEST_F(ComposePlaceholders, ANarrowBarPutsTheChipsOnASecondLine) {
    for (const int width : {500, 760}) {
        openWindow(1280, 800);
        MailComposeDialog* c = mccInlineCompose(window.get(), account(), width, 640);
        c->state()._body->setPlainText(QStringLiteral("{date} {company}"));
        drainEvents();
        QWidget* bar = c->placeholderBar();
        ASSERT_TRUE(bar->isVisible());
        auto* strip = bar->findChild<QScrollArea*>(QStringLiteral("mtpl-chips"));
        auto* fill = bar->findChild<QPushButton*>(QStringLiteral("mtpl_fillAll"));
        ASSERT_TRUE(strip && fill);
        // Both positions are mapped into the bar's coordinates, because y() alone is relative to
        // each widget's own parent. The strip counts as below once its top passes the middle of
        // the button, so small offsets within one row do not matter. For a button at y 8 and 28
        // high, the limit is 22.
        const bool below = strip->mapTo(bar, QPoint(0, 0)).y() > fill->mapTo(bar, QPoint(0, 0)).y() + fill->height() / 2;
        // The expectation follows the bar's real width and not the width asked for the compose,
        // since the two need not be equal.
        EXPECT_EQ(below, bar->width() < 560) << width;
        // The compose is deleted before its window. A Qt parent deletes its children, so with the
        // order reversed c could point to freed memory.
        delete c;
        window.reset();
        drainEvents();
    }
}

TEST_F(ComposePlaceholders, PicturesOfTheBarTheFillAllDialogAndTheDatePicker) {
    for (const char* lang : {"en", "ko"}) {
        setLanguage(lang);
        const QString suffix = QStringLiteral("-") + QString::fromLatin1(lang);
        openWindow(1280, 800);
        MailComposeDialog* c = mccInlineCompose(window.get(), account(), 760);
        const QString l = QString::fromLatin1(lang);
        // mtplDisplay puts the tokens into the form of the given language, so both rounds start
        // from the same source text.
        c->state()._subject->setText(mtplDisplay(QStringLiteral("{project} — {meeting_time}"), l));
        c->state()._body->setPlainText(mtplDisplay(QStringLiteral("Dear {recipient_name},\n\nThe meeting on {meeting_time} is about {project}.\n\n{my_name}"), l));
        drainEvents();
        ASSERT_TRUE(c->placeholderBar()->isVisible());
        EXPECT_TRUE(mccShot(c, QStringLiteral("placeholder-bar") + suffix));
        c->placeholderBar()->findChild<QPushButton*>(QStringLiteral("mtpl_fillAll"))->click();
        auto* d = dialogNamed<QDialog>("mtpl-fillAll");
        ASSERT_TRUE(d);
        d->findChild<QLineEdit*>(QStringLiteral("mtpl-fill-project"))->setText(QStringLiteral("Zelvora"));
        EXPECT_TRUE(mccShot(d, QStringLiteral("fill-all") + suffix));
        // Rejecting drops the typed project name, and the dialog is gone before the next one
        // opens.
        d->reject();
        drainEvents();
        // The date picker is started directly instead of through a chip's menu. Its task is kept
        // in a variable while the dialog is photographed, and the outcome is not used because the
        // picker is rejected.
        auto picking = c->_pickDate();
        auto* picker = dialogNamed<QDialog>("mtpl-datePicker");
        ASSERT_TRUE(picker);
        EXPECT_TRUE(mccShot(picker, QStringLiteral("date-picker") + suffix));
        picker->reject();
        drainEvents();
        delete c;
        window.reset();
        drainEvents();
    }
}

} // namespace
} // namespace zelvora::test
