/*
 * Drives the signature manager through its own widgets, found by object name, and checks what each
 * action leaves in the template store, the account defaults and the preview. A test opens the
 * dialog with `open()`, acts with clicks, key presses or direct text changes, and answers the
 * confirm dialog where one appears. The editor shows placeholders in the language of the
 * signature, while the store keeps their English keys, so many checks compare the two forms.
 * Results that arrive through the event loop are awaited with the QTRY macros. The last test saves
 * a picture of the dialog in Korean and in English.
 */
#include "mail_template_store_fixture.h"

#include "repositories/email_account_repository.h"
#include "support/qstring_print.h"
#include "support/qtry.h"
#include "ui/mail/compose/mail_signature_dialog.h"
#include "ui/mail/keyboard_actions_dialog.h"

#include <QCheckBox>
#include <QDir>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QToolButton>

namespace zelvora::test {
namespace {

// Each test starts with the signatures that `ensureSignatures()` puts in the store, and with no
// accounts loaded. A test that needs accounts calls `reload()` and `upsert()` itself, before
// `open()`.
class MailSignatures : public MailTemplateWidgetFixture {
  protected:
    // The account repository is one instance for the whole process, so it is unloaded here and
    // again in TearDown to keep one test's accounts out of the next. The base SetUp runs first
    // because `store()` is used right after it.
    void SetUp() override {
        MailTemplateWidgetFixture::SetUp();
        EmailAccountRepository::instance().unload();
        store().ensureSignatures();
    }
    // The dialog goes first, while the base fixture it was opened on is still up. If it has
    // already been destroyed, the QPointer is null and the delete does nothing.
    void TearDown() override {
        delete manager;
        EmailAccountRepository::instance().unload();
        MailTemplateWidgetFixture::TearDown();
    }
    static EmailAccount account(const char* id, const char* name, const char* address) {
        EmailAccount a;
        a.id = QString::fromLatin1(id);
        a.displayName = QString::fromUtf8(name);
        a.emailAddress = QString::fromLatin1(address);
        a.username = a.emailAddress;
        a.incomingHost = QStringLiteral("imap.example.org");
        a.outgoingHost = QStringLiteral("smtp.example.org");
        return a;
    }
    // Without an argument the manager opens with no sender account. The pointer is overwritten
    // without deleting an earlier dialog, so call this once per test.
    MailSignatureManager* open(std::optional<EmailAccount> a = {}) {
        manager = new MailSignatureManager(root.get(), std::move(a));
        manager->show();
        return manager;
    }
    QPushButton* button(const char* name) const { return manager->findChild<QPushButton*>(QLatin1String(name)); }
    QPlainTextEdit* body() const { return manager->findChild<QPlainTextEdit*>(QStringLiteral("msig-body")); }
    QLineEdit* name() const { return manager->findChild<QLineEdit*>(QStringLiteral("msig-name")); }
    // Several buttons can carry the same name while a replaced row waits for its deferred
    // deletion, so the visible one is taken. The result is null when no such row is visible.
    QPushButton* row(const QString& id) const {
        for (QPushButton* b : manager->findChildren<QPushButton*>(QStringLiteral("msig-row-") + id))
            if (b->isVisible()) return b;
        return nullptr;
    }
    // QComboBox sends `activated` for a choice by the user but not for `setCurrentIndex`, so the
    // signal is sent by hand after the index is set.
    void chooseLang(const char* lang) {
        auto* drop = manager->findChild<QComboBox*>(QStringLiteral("msig-lang"));
        const int index = drop->findData(QString::fromLatin1(lang));
        drop->setCurrentIndex(index);
        emit drop->activated(index);
    }
    // Return takes the confirming answer and Escape the other one. A failed ASSERT in here leaves
    // just this helper, and the test that called it goes on.
    static void answer(Qt::Key key) {
        auto* ask = openDialog<KeyboardActionsDialog>("mtpl-confirm");
        ASSERT_NE(ask, nullptr);
        QTest::keyClick(ask, key);
    }
    QPointer<MailSignatureManager> manager;
};

TEST_F(MailSignatures, AKoreanSignatureIsEditedWithAliasesAndSavedWithKeys) {
    open();
    EXPECT_EQ(manager->selectedId(), std::optional<QString>(QStringLiteral("sig_ko_formal")));
    EXPECT_TRUE(body()->toPlainText().startsWith(QStringLiteral("{내이름}\n{내직함}")));
    EXPECT_FALSE(manager->dirty());
    EXPECT_FALSE(button("msig-save")->isEnabled());
    // Changing the language rewrites the placeholders in the editor, {내이름} to {my_name}, and
    // counts as an edit by itself.
    chooseLang("en");
    EXPECT_TRUE(body()->toPlainText().startsWith(QStringLiteral("{my_name}\n{my_title}")));
    EXPECT_TRUE(manager->dirty());
    chooseLang("ko");
    // A name of blanks is stored as the translated "unnamed" text, and the alias in the body is
    // stored as its key.
    name()->setText(QStringLiteral("   "));
    body()->setPlainText(QStringLiteral("  {내이름}\n\n  \n"));
    button("msig-save")->click();
    const MailSignature saved = *store().signatureById(QStringLiteral("sig_ko_formal"));
    EXPECT_EQ(saved.name, l10n().tr(QStringLiteral("msig_unnamed")));
    EXPECT_EQ(saved.body, QStringLiteral("  {my_name}")) << "trailing blanks go, leading ones stay";
    EXPECT_TRUE(saved.modified);
    EXPECT_FALSE(manager->dirty());
    // What the database file holds, read by another program.
    if (!QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty()) {
        QProcess cli;
        cli.start(QStringLiteral("sqlite3"), {database().path(), QStringLiteral("SELECT name, body, modified FROM mail_signatures "
                                                                               "WHERE id = 'sig_ko_formal';")});
        ASSERT_TRUE(cli.waitForFinished(60000));
        // The sqlite3 tool joins columns with a bar and prints the flag as 1. Trimming cuts the
        // final line break, while the two blanks that start the body survive because they stand in
        // the middle of the line.
        EXPECT_EQ(QString::fromUtf8(cli.readAllStandardOutput()).trimmed(),
                  l10n().tr(QStringLiteral("msig_unnamed")) + QStringLiteral("|  {my_name}|1"));
    }

    // Reset is offered while the signature differs from its built-in form. Using it brings back
    // the name, clears the modified flag, hides the button and refreshes the editor.
    ASSERT_TRUE(button("msig-reset")->isVisible());
    button("msig-reset")->click();
    const MailSignature reset = *store().signatureById(QStringLiteral("sig_ko_formal"));
    EXPECT_EQ(reset.name, QStringLiteral("한국어 정식"));
    EXPECT_FALSE(reset.modified);
    EXPECT_FALSE(button("msig-reset")->isVisible());
    EXPECT_EQ(name()->text(), QStringLiteral("한국어 정식"));
}

// A keystroke turns Save on and leaves the list as it was: the row under the pointer is the same
// row, and Save goes on again after a save when the next edit comes.
TEST_F(MailSignatures, TypingTurnsSaveOnWithoutRemakingTheList) {
    open();
    // Held by a QPointer, which turns null if the row is destroyed, so the comparison below fails
    // if the list was made again.
    const QPointer<QPushButton> other = row(QStringLiteral("sig_en_formal"));
    ASSERT_NE(other, nullptr);
    ASSERT_FALSE(button("msig-save")->isEnabled());
    // The cursor goes to the end first so that the typed x becomes the last character, which the
    // check on the saved body relies on.
    body()->moveCursor(QTextCursor::End);
    QTest::keyClicks(body(), QStringLiteral("x"));
    EXPECT_TRUE(manager->dirty());
    EXPECT_TRUE(button("msig-save")->isEnabled());
    // Rows given to `deleteLater` would live on until the event loop deletes them. Forcing that
    // now makes a rebuilt list show up in the next check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(row(QStringLiteral("sig_en_formal")), other.data());
    button("msig-save")->click();
    EXPECT_FALSE(button("msig-save")->isEnabled());
    EXPECT_TRUE(store().signatureById(QStringLiteral("sig_ko_formal"))->body.endsWith(QLatin1Char('x')));
    QTest::keyClicks(name(), QStringLiteral("y"));
    EXPECT_TRUE(button("msig-save")->isEnabled());
}

TEST_F(MailSignatures, APlaceholderReplacesTheSelectionOrGoesAtTheEnd) {
    open();
    QMenu* menu = manager->findChild<QToolButton*>(QStringLiteral("msig-placeholders"))->menu();
    // The entries are read after `aboutToShow`, the signal a real popup sends before it opens, so
    // the test sends it without showing the menu.
    emit menu->aboutToShow();
    ASSERT_EQ(menu->actions().size(), 6);
    EXPECT_EQ(menu->actions().first()->data().toString(), QStringLiteral("my_name"));
    auto choose = [&](const char* key) {
        emit menu->aboutToShow();
        for (QAction* a : menu->actions())
            if (a->data().toString() == QLatin1String(key)) a->trigger();
    };
    body()->setPlainText(QStringLiteral("abc"));
    // `setPlainText` puts the cursor at position 0. That the token still lands after "abc" shows
    // that, with no focus and no selection, the insertion goes to the end of the text.
    body()->clearFocus();
    choose("website");
    EXPECT_EQ(body()->toPlainText(), QStringLiteral("abc{웹사이트}"));
    QTextCursor select = body()->textCursor();
    select.setPosition(0);
    select.setPosition(3, QTextCursor::KeepAnchor);
    body()->setTextCursor(select);
    choose("my_email");
    EXPECT_EQ(body()->toPlainText(), QStringLiteral("{내이메일}{웹사이트}"));
    // {내이메일} is four letters and two braces, so a cursor placed just after the inserted token
    // stands at 6.
    EXPECT_EQ(body()->textCursor().position(), 6);
}

// Choosing another row and closing the dialog both ask first when there are unsaved edits. Return
// saves them and goes on, Escape drops them and goes on. The selection moves after the answer has
// been handled, hence the waits.
TEST_F(MailSignatures, UnsavedEditsAreAskedAboutBeforeTheEditorChanges) {
    open();
    name()->setText(QStringLiteral("Edited name"));
    ASSERT_TRUE(manager->dirty());
    row(QStringLiteral("sig_en_formal"))->click();
    answer(Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(manager->selectedId(), std::optional<QString>(QStringLiteral("sig_en_formal")), 5000);
    EXPECT_EQ(store().signatureById(QStringLiteral("sig_ko_formal"))->name, QStringLiteral("Edited name")) << "Enter saved it";

    name()->setText(QStringLiteral("dropped"));
    row(QStringLiteral("sig_ko_short"))->click();
    // The answer that drops the edits says so.
    auto* ask = openDialog<KeyboardActionsDialog>("mtpl-confirm");
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(ask->cancelButton()->text(), l10n().tr(QStringLiteral("msig_discard")));
    answer(Qt::Key_Escape);
    QTRY_COMPARE_WITH_TIMEOUT(manager->selectedId(), std::optional<QString>(QStringLiteral("sig_ko_short")), 5000);
    EXPECT_EQ(store().signatureById(QStringLiteral("sig_en_formal"))->name, QStringLiteral("English formal")) << "Escape dropped it";

    body()->setPlainText(QStringLiteral("closing text"));
    manager->findChild<QToolButton*>(QStringLiteral("msig-close"))->click();
    answer(Qt::Key_Return);
    // The dialog may be hidden or already destroyed once it closes, so the null pointer is tested
    // before `isVisible()`.
    QTRY_VERIFY_WITH_TIMEOUT(!manager || !manager->isVisible(), 5000);
    EXPECT_EQ(store().signatureById(QStringLiteral("sig_ko_short"))->body, QStringLiteral("closing text"));
}

TEST_F(MailSignatures, DeletingEverySignatureLeavesTheEmptyText) {
    open();
    // The fixture starts with four signatures, so the count goes 3, 2, 1, 0. The check at the top
    // of each pass needs another signature to be selected after every deletion but the last.
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(manager->selectedId().has_value());
        button("msig-delete")->click();
        answer(Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(int(store().signatures().size()), 3 - i, 5000);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!manager->selectedId(), 5000);
    EXPECT_TRUE(manager->findChild<QLabel*>(QStringLiteral("msig-editor-empty"))->isVisible());
    bool listSaysEmpty = false;
    // Labels from an earlier state of the list may still exist, so the empty text has to be found
    // on a visible one.
    for (QLabel* l : manager->findChild<QWidget*>(QStringLiteral("msig-list"))->findChildren<QLabel*>())
        listSaysEmpty = listSaysEmpty || (l->isVisible() && l->text() == l10n().tr(QStringLiteral("msig_empty")));
    EXPECT_TRUE(listSaysEmpty);
    button("msig-new")->click();
    QTRY_VERIFY_WITH_TIMEOUT(manager->selectedId().has_value(), 5000);
    const MailSignature made = *store().signatureById(*manager->selectedId());
    EXPECT_EQ(made.name, l10n().tr(QStringLiteral("msig_new")));
    EXPECT_EQ(made.body, QStringLiteral("{my_name}\n{my_company}\n{my_email}"));
    EXPECT_EQ(made.lang, QStringLiteral("en")) << "the UI is English";
}

TEST_F(MailSignatures, AccountDefaultsAndTheDelimiterAreWrittenAtOnce) {
    EmailAccountRepository::instance().reload();
    // The account has to exist before the dialog opens, because its drop-downs are looked up by
    // account id right after that.
    EmailAccountRepository::instance().upsert(account("mail-1", "Ann", "ann@example.org"));
    open();
    auto* newDrop = manager->findChild<QComboBox*>(QStringLiteral("msig-default-new-mail-1"));
    auto* replyDrop = manager->findChild<QComboBox*>(QStringLiteral("msig-default-reply-mail-1"));
    ASSERT_NE(newDrop, nullptr);
    EXPECT_EQ(newDrop->currentData().toString(), QStringLiteral("sig_ko_formal"));
    EXPECT_EQ(replyDrop->currentData().toString(), QStringLiteral("sig_ko_formal"));
    // Index 0 is the entry for no signature. The store gives no default for new mail straight
    // after the choice, with no click on Save.
    newDrop->setCurrentIndex(0);
    emit newDrop->activated(0);
    EXPECT_EQ(store().defaultSignatureId(QStringLiteral("mail-1"), false), std::nullopt);
    EXPECT_EQ(meta(QStringLiteral("sig_new:mail-1")), QString());
    // The reply default still points at this signature. Its deletion makes the dialog build new
    // drop-downs, and the one for replies then shows "none".
    store().deleteSignature(QStringLiteral("sig_ko_formal"));
    // The old pointer is just compared here and not dereferenced, since its widget may already be
    // gone.
    QTRY_VERIFY_WITH_TIMEOUT(manager->findChild<QComboBox*>(QStringLiteral("msig-default-reply-mail-1")) != replyDrop, 5000);
    for (QComboBox* d : manager->findChildren<QComboBox*>(QStringLiteral("msig-default-reply-mail-1"))) {
        if (d->isVisible()) {
            EXPECT_EQ(d->currentText(), l10n().tr(QStringLiteral("msig_none")));
        }
    }
    // Looked up after the rebuild and filtered by visibility, so that the click does not go to a
    // check box that has been replaced.
    QCheckBox* delimiter = nullptr;
    for (QCheckBox* c : manager->findChildren<QCheckBox*>(QStringLiteral("msig-delimiter")))
        if (c->isVisible()) delimiter = c;
    ASSERT_NE(delimiter, nullptr);
    delimiter->click();
    QTRY_VERIFY_WITH_TIMEOUT(store().signatureDelimiter(), 5000);
}

TEST_F(MailSignatures, WithoutAccountsTheDefaultsSaySo) {
    EmailAccountRepository::instance().reload();
    open();
    auto* none = manager->findChild<QLabel*>(QStringLiteral("msig-no-accounts"));
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->text(), l10n().tr(QStringLiteral("msig_noAccounts")));
}

TEST_F(MailSignatures, ThePreviewRendersWithTheSendersValues) {
    open(account("mail-2", "Kim", "kim@example.org"));
    // The sender's values arrive after the dialog has opened, and the preview is filled from them.
    QTRY_VERIFY_WITH_TIMEOUT(!manager->previewValues().isEmpty(), 5000);
    row(QStringLiteral("sig_ko_short"))->click();
    QTRY_COMPARE_WITH_TIMEOUT(manager->selectedId(), std::optional<QString>(QStringLiteral("sig_ko_short")), 5000);
    auto* preview = manager->findChild<QLabel*>(QStringLiteral("msig-preview"));
    // The preview label holds HTML. Reading it through a text document gives plain text, so the
    // checks do not depend on the markup.
    QTextDocument shown;
    shown.setHtml(preview->text());
    EXPECT_EQ(shown.toPlainText(), QStringLiteral("Kim 드림")) << "the company line is left out";
    EXPECT_TRUE(manager->findChild<QLabel*>(QStringLiteral("msig-preview-caption"))->text().endsWith(QStringLiteral("kim@example.org")));
    // The preview follows the editor without a save. A known placeholder takes the sender's value
    // and an unknown one stays as typed.
    body()->setPlainText(QStringLiteral("{내이름} / {unknown}"));
    shown.setHtml(preview->text());
    EXPECT_EQ(shown.toPlainText(), QStringLiteral("Kim / {unknown}"));
}

TEST_F(MailSignatures, TheManagerOpensForAShownCallerOnly) {
    auto* gone = new QWidget(root.get());
    delete gone;
    // A null caller gives a task that is already finished. With a visible caller the task stays
    // open until the dialog is closed.
    auto none = showMailSignatureManager(nullptr, std::nullopt);
    EXPECT_TRUE(none.isReady());
    auto opening = showMailSignatureManager(root.get(), std::nullopt);
    auto* shown = openDialog<MailSignatureManager>("msig-manager");
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->selectedId(), std::optional<QString>(QStringLiteral("sig_ko_formal")));
    shown->findChild<QToolButton*>(QStringLiteral("msig-close"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(opening.isReady(), 5000);
}

TEST_F(MailSignatures, CopyWithKeepsTheIdentity) {
    const MailSignature s = *store().signatureById(QStringLiteral("sig_en_short"));
    // The arguments are body, language and name, in that order. An empty language is taken as
    // given and does not keep the old one.
    const MailSignature c = s.copyWith(QStringLiteral("b"), QString(), QStringLiteral("n"));
    EXPECT_EQ(c.id, s.id);
    EXPECT_EQ(c.builtin, s.builtin);
    EXPECT_EQ(c.sortOrder, s.sortOrder);
    EXPECT_EQ(c.body, QStringLiteral("b"));
    EXPECT_EQ(c.lang, QString());
    EXPECT_EQ(c.name, QStringLiteral("n"));
}

// The parameter is the locale code. `WithParamInterface` adds it to a fixture that is already a
// gtest Test.
class MailSignatureShots : public MailSignatures, public ::testing::WithParamInterface<const char*> {};

TEST_P(MailSignatureShots, TheManagerWithPreviewAndDefaults) {
    // The locale is set before the dialog is built, so its texts are made in that language.
    L10nService::instance().setLocaleByCode(QString::fromLatin1(GetParam()));
    EmailAccountRepository::instance().reload();
    EmailAccountRepository::instance().upsert(account("mail-1", "Ann Lee", "ann@example.org"));
    EmailAccountRepository::instance().upsert(account("mail-2", "김하늘", "sky@example.kr"));
    root->resize(1200, 800);
    open(account("mail-1", "Ann Lee", "ann@example.org"));
    QTRY_VERIFY_WITH_TIMEOUT(!manager->previewValues().isEmpty(), 5000);
    // The preview values are in by now. One more round of events lets pending layout and paint
    // work run before the picture is taken.
    QCoreApplication::processEvents();
    // The locale is part of the file name, such as msig_manager_ko.png, so the two runs do not
    // overwrite each other.
    const QString file = QDir(screenshotFolder()).filePath(QStringLiteral("msig_manager_%1.png").arg(QLatin1String(GetParam())));
    ASSERT_TRUE(manager->grab().save(file));
}

INSTANTIATE_TEST_SUITE_P(Languages, MailSignatureShots, ::testing::Values("ko", "en"));

} // namespace
} // namespace zelvora::test
