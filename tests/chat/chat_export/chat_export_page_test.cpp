/*
 * Drives the chat page's exports from the menu choice to the written file, the mail composer or
 * the PDF preview. A test opens a page, adds an answer to the active session and runs the export
 * coroutine to its end with awaitTask. Fake file dialogs supply the target path, test hooks stand
 * in for the composer, the preview presenter and the PDF opener, and results are read back from
 * files and snack bars. Services, hooks and snack bars outlive a single page, so the fixture
 * resets them around each test.
 */
#include "support/animations_settled.h"
#include "chat/chat_fixture.h"
#include "chat_export_fixture.h"
#include "repositories/email_account_repository.h"
#include "services/chat/ai_message_export_service.h"
#include "services/export/notes_export_service.h"
#include "support/temp_home.h"
#include "ui/chat/ai_chat_export_actions.h"
#include "ui/chat/ai_chat_page.h"
#include "ui/chat/pdf_preview_dialog.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/mail/compose/mail_compose_dialog.h"
#include "ui/pdf/pdf_page_view.h"
#include "util/private_temp.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QPushButton>
#include <QPointer>
#include <QSignalSpy>
#include <QToolButton>

namespace zelvora::test {
namespace {

// Looks through all widgets of the application, hidden ones included, so a message counts until
// its bar is deleted. Call clearSnacks() before comparing the full list, or messages from earlier
// steps are counted too. The widget list has no order to rely on, so tests look for one text or
// expect exactly one.
QStringList snackTexts() {
    QStringList out;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* s = qobject_cast<TimedSnackBar*>(w)) out << s->message();
    return out;
}

// Deleting a bar inside the loop could leave dangling pointers in the list being walked, because
// child widgets go with their parent. deleteLater() only queues the deletion, and
// sendPostedEvents() then carries it out at once, so the next snackTexts() starts from an empty
// list.
void clearSnacks() {
    for (QWidget* w : QApplication::allWidgets())
        if (auto* s = qobject_cast<TimedSnackBar*>(w)) s->deleteLater();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Turns a menu into comparable strings: an action becomes its data, an equals sign and its label,
// such as "txt=" and the label, and a separator becomes "|". Order is kept, so a moved row shows
// up as a difference.
QStringList menuRows(QMenu* menu) {
    QStringList out;
    for (QAction* a : menu->actions()) out << (a->isSeparator() ? QStringLiteral("|") : a->data().toString() + QLatin1Char('=') + a->text());
    return out;
}

// Holds one page and the fake dialogs for a test. Call open() first: addAnswer() needs the active
// session that open() waits for, and the export calls go through the page.
class ChatExportPage : public ChatTest {
  protected:
    void SetUp() override {
        ChatTest::SetUp();
        dialogs = &FakeFileDialogs::install();
        // Bars left by an earlier test would otherwise appear in this test's snackTexts().
        clearSnacks();
    }
    void TearDown() override {
        // The page was created last and goes first, while the hooks and the base fixture it works
        // with are still in place. The hooks must be cleared too: their lambdas capture locals of
        // a test body that has already ended.
        page.reset();
        AiChatExportActions::setPreviewPresenterForTests({});
        MailComposeDialog::setPresenterForTests({});
        AiMessageExportService::setOpenerForTests({});
        PluginRegistry::instance().clear();
        clearSnacks();
        ChatTest::TearDown();
    }
    AiChatPage& open() {
        page = std::make_unique<AiChatPage>([] {});
        page->resize(1000, 700);
        page->show();
        // The session appears asynchronously, so events are processed for up to 15 seconds until
        // it is there. A timeout marks the test as failed but does not stop it, since a function
        // returning a reference cannot use ASSERT.
        EXPECT_TRUE(QTest::qWaitFor([] { return aiChatService().activeSession() != nullptr; }, 15000));
        return *page;
    }
    // Appends straight to the active session, without any request to a model. The time is always
    // marchFourth(), which is why the tests can expect the fixed name ai-chat-2025-03-04T10-20-30.
    // The returned pointer is shared with the session.
    std::shared_ptr<AiChatMessage> addAnswer(const QString& content, bool isError = false) {
        auto m = chatMessage(QStringLiteral("assistant"), content, marchFourth(), isError);
        aiChatService().activeSession()->messages.append(m);
        return m;
    }
    void shot(QWidget* w, const QString& name) {
        // A grab during an animation would catch a half-drawn state.
        EXPECT_TRUE(waitAnimationsSettled(w));
        w->grab().save(QDir(screenshotFolder()).filePath(QStringLiteral("chat_export_") + name + QStringLiteral(".png")));
    }
    void seedAccounts(const QList<std::pair<QString, QString>>& idAndCreated) {
        Database& sql = database().sql();
        EmailAccountRepository::ensureTable(sql);
        sql.exec(QStringLiteral("DELETE FROM email_accounts"));
        for (const auto& [id, created] : idAndCreated)
            sql.exec(QStringLiteral("INSERT INTO email_accounts (id, display_name, email_address, username, password, "
                                    "incoming_host, incoming_port, outgoing_host, outgoing_port, created_at) "
                                    "VALUES (?, 'A', ?, 'u', '', 'h', 993, 'h', 587, ?)"),
                     {id, id + QStringLiteral("@example.org"), created});
        // The rows were written past the repository, so it has to read the table again to see
        // them.
        EmailAccountRepository::instance().reload();
    }

    std::unique_ptr<AiChatPage> page;
    // Not owned: points to the object that install() returned by reference.
    FakeFileDialogs* dialogs = nullptr;
    QTemporaryDir dir;
};

TEST_F(ChatExportPage, ToolbarMenuHasTheFourChoicesAndWritesTheActiveChat) {
    AiChatPage& p = open();
    QToolButton* button = p.exports()->exportButton();
    ASSERT_TRUE(button);
    EXPECT_EQ(button->toolTip(), L10nService::instance().tr(QStringLiteral("aiChatExport")));
    const QString cur = L10nService::instance().tr(QStringLiteral("aiChatExportCurrent"));
    const QString all = L10nService::instance().tr(QStringLiteral("aiChatExportAll"));
    EXPECT_EQ(menuRows(button->menu()),
              (QStringList{QStringLiteral("current_md=") + cur + " (.md)", QStringLiteral("current_json=") + cur + " (.json)",
                           QStringLiteral("|"), QStringLiteral("all_md=") + all + " (.md)", QStringLiteral("all_json=") + all + " (.json)"}));
    addAnswer(QStringLiteral("답 **bold**"));
    const QString id = aiChatService().activeSession()->id;
    // The names carry today's date, not the date of the message: on 4 March 2025 this gives
    // 20250304.
    const QString date = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    struct Case {
        QString choice;
        QString name;
        QString mustHold;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("current_md"), QStringLiteral("ai_chat_") + date + "_" + id + ".md", QStringLiteral("## 🤖 Assistant\n\n답 **bold**")},
        {QStringLiteral("current_json"), QStringLiteral("ai_chat_") + date + "_" + id + ".json", QStringLiteral("\"content\": \"답 **bold**\"")},
        {QStringLiteral("all_md"), QStringLiteral("ai_chat_all_") + date + ".md", QStringLiteral("1 session(s)_")},
        {QStringLiteral("all_json"), QStringLiteral("ai_chat_all_") + date + ".json", QStringLiteral("\"count\": 1")},
    };
    for (const Case& c : cases) {
        // The target is named after the choice and so differs from the suggested name. That shows
        // the file and the message follow the path picked in the dialog, not the suggestion.
        const QString target = QDir(dir.path()).filePath(c.choice);
        dialogs->saveAnswer = target;
        awaitTask(p.exports()->_onExport(c.choice));
        EXPECT_EQ(dialogs->saveSuggested, c.name);
        EXPECT_TRUE(QString::fromUtf8(readFileBytes(target)).contains(c.mustHold)) << c.choice.toStdString();
        // contains() and not equality, because bars from earlier rounds of the loop may still
        // exist.
        EXPECT_TRUE(snackTexts().contains(L10nService::instance().tr(QStringLiteral("aiChatExportedTo")) + ": " + target));
    }
    // An unknown choice must end before the save dialog; an unchanged count proves that it was not
    // asked.
    const int asked = dialogs->saveAsked;
    awaitTask(p.exports()->_onExport(QStringLiteral("other")));
    EXPECT_EQ(dialogs->saveAsked, asked);
}

TEST_F(ChatExportPage, NoActiveChatDoesNothingAndAFailedWriteIsNoSuccess) {
    AiChatPage& p = open();
    // Opening a folder for writing fails, so the export gets past the dialog and breaks at the
    // write.
    dialogs->saveAnswer = dir.path(); // a folder
    clearSnacks();
    awaitTask(p.exports()->_onExport(QStringLiteral("current_md")));
    const QStringList texts = snackTexts();
    // Exactly one message: a success text beside the failure would make it two.
    ASSERT_EQ(texts.size(), 1);
    EXPECT_TRUE(texts.first().startsWith(QStringLiteral("Export failed: "))) << texts.first().toStdString();

    // After the reset there is no chat to export, so all four choices, the "all" ones included,
    // must return without asking for a file.
    aiChatService().resetForTests();
    const int asked = dialogs->saveAsked;
    for (const char* choice : {"current_md", "current_json", "all_md", "all_json"}) awaitTask(p.exports()->_onExport(QString::fromLatin1(choice)));
    EXPECT_EQ(dialogs->saveAsked, asked);
}

TEST_F(ChatExportPage, BaseFileNameAndAnswerMenu) {
    // Colons of the time become hyphens and the milliseconds are dropped: 10:20:30.123 gives
    // 10-20-30.
    EXPECT_EQ(messageBaseFileName(*chatMessage(QStringLiteral("assistant"), QString(), marchFourth())),
              QStringLiteral("ai-chat-2025-03-04T10-20-30"));
    AiChatPage& p = open();
    auto answer = addAnswer(QStringLiteral("x"), true);
    auto menu = p.exports()->_buildMessageExportMenu(answer);
    const QStringList rows = menuRows(menu.get());
    QStringList choices;
    // Keeps the part before the first equals sign, so the check covers keys and order but not the
    // translated labels.
    for (const QString& r : rows) choices << r.section(QLatin1Char('='), 0, 0);
    EXPECT_EQ(choices, (QStringList{QStringLiteral("txt"), QStringLiteral("pdf"), QStringLiteral("docx"), QStringLiteral("|"),
                                    QStringLiteral("email"), QStringLiteral("share")}));
    EXPECT_TRUE(rows[0].endsWith(L10nService::instance().tr(QStringLiteral("aiChatSaveAsTxt"))));
    menu->popup(p.mapToGlobal(QPoint(300, 200)));
    shot(menu.get(), QStringLiteral("answer_menu"));
    menu->hide();
    p.exports()->exportButton()->menu()->popup(p.mapToGlobal(QPoint(600, 50)));
    shot(p.exports()->exportButton()->menu(), QStringLiteral("toolbar_menu"));
    p.exports()->exportButton()->menu()->hide();

    // An error reply exports its text as it is, marked as an error and not as an answer.
    const QString target = QDir(dir.path()).filePath(QStringLiteral("a.txt"));
    dialogs->saveAnswer = target;
    awaitTask(p.exports()->_handleExportAction(QStringLiteral("txt"), answer));
    EXPECT_EQ(dialogs->saveSuggested, QStringLiteral("ai-chat-2025-03-04T10-20-30.txt"));
    // Unlike the file name, the stamp in the text keeps its colons and milliseconds.
    EXPECT_EQ(QString::fromUtf8(readFileBytes(target)), QStringLiteral("[Error] 2025-03-04T10:20:30.123\n\nx\n"));
    dialogs->saveAnswer = QDir(dir.path()).filePath(QStringLiteral("a.docx"));
    awaitTask(p.exports()->_handleExportAction(QStringLiteral("docx"), answer));
    // A DOCX file is a ZIP archive, and those begin with the letters PK.
    EXPECT_TRUE(readFileBytes(dialogs->saveAnswer).startsWith("PK"));
}

TEST_F(ChatExportPage, MailNeedsAnAccountAndUsesTheOldest) {
    AiChatPage& p = open();
    auto answer = addAnswer(QStringLiteral("메일 본문"));
    struct ComposeCall {
        EmailAccount account;
        MailComposeOptions options;
    };
    QList<ComposeCall> calls;
    // Records the call in place of opening a composer. The lambda holds calls by reference, which
    // works because awaitTask() finishes each export before this test body ends.
    MailComposeDialog::setPresenterForTests(
        [&](QWidget*, const EmailAccount& account, const MailComposeOptions& options) -> QCoro::Task<std::optional<bool>> {
            calls.append({account, options});
            co_return std::nullopt;
        });
    // The path is predictable because the answer's time is fixed. A file left from an earlier run
    // is removed, or the check that no PDF was built would fail for the wrong reason.
    const QString pdfPath = QDir(privateTempFolder()).filePath(QStringLiteral("ai-chat-2025-03-04T10-20-30.pdf"));
    QFile::remove(pdfPath);
    seedAccounts({});
    awaitTask(p.exports()->_handleExportAction(QStringLiteral("email"), answer));
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(snackTexts(), QStringList{L10nService::instance().tr(QStringLiteral("aiChatNoEmailAccount"))});
    EXPECT_FALSE(QFile::exists(pdfPath)) << "no PDF is built without an account";

    // The newer account is inserted first, so taking the first row would pick the wrong one; only
    // the creation time leads to "older".
    seedAccounts({{QStringLiteral("newer"), QStringLiteral("2026-01-01T00:00:00.000")},
                  {QStringLiteral("older"), QStringLiteral("2024-01-01T00:00:00.000")}});
    awaitTask(p.exports()->_handleExportAction(QStringLiteral("email"), answer), 60000);
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].account.id, QStringLiteral("older"));
    // The mail carries the answer twice: as plain text in the body and as the attached PDF.
    EXPECT_EQ(calls[0].options.initialBody.value_or(QString()), aiMessageExportService().toTxt(*answer));
    EXPECT_EQ(calls[0].options.initialSubject.value_or(QString()), L10nService::instance().tr(QStringLiteral("aiChatShareSubject")));
    EXPECT_FALSE(calls[0].options.fullScreen);
    EXPECT_EQ(calls[0].options.initialAttachments, QStringList{pdfPath});
    EXPECT_TRUE(readFileBytes(pdfPath).startsWith("%PDF-"));
    seedAccounts({});
}

TEST_F(ChatExportPage, AnUnreadableAccountTableIsReportedAndBuildsNoPdf) {
    AiChatPage& p = open();
    auto answer = addAnswer(QStringLiteral("메일 본문"));
    int composed = 0;
    MailComposeDialog::setPresenterForTests([&](QWidget*, const EmailAccount&, const MailComposeOptions&) -> QCoro::Task<std::optional<bool>> {
        ++composed;
        co_return std::nullopt;
    });
    const QString pdfPath = QDir(privateTempFolder()).filePath(QStringLiteral("ai-chat-2025-03-04T10-20-30.pdf"));
    QFile::remove(pdfPath);
    Database& sql = database().sql();
    sql.exec(QStringLiteral("DROP TABLE IF EXISTS email_accounts"));
    // The table exists but lacks the columns of an account, so reading it fails, which is a
    // different case from an empty table.
    sql.exec(QStringLiteral("CREATE TABLE email_accounts (id TEXT PRIMARY KEY, note TEXT)"));
    sql.exec(QStringLiteral("INSERT INTO email_accounts VALUES ('a', 'b')"));
    // Drops what the repository has in memory. Without this the export could go on with accounts
    // loaded earlier and never touch the broken table.
    EmailAccountRepository::instance().unload();
    clearSnacks();
    awaitTask(p.exports()->_handleExportAction(QStringLiteral("email"), answer), 60000);
    EXPECT_EQ(composed, 0);
    EXPECT_FALSE(QFile::exists(pdfPath));
    const QStringList texts = snackTexts();
    ASSERT_EQ(texts.size(), 1);
    // Filled with an empty error, the translation gives only its fixed part. The message must
    // start with that and be longer, which shows a reason was added without tying the test to the
    // database's wording.
    const QString unreadable = L10nService::instance().t(QStringLiteral("aiChatMailAccountsUnreadable"), {{QStringLiteral("error"), QString()}});
    EXPECT_TRUE(texts.first().startsWith(QStringLiteral("Export failed: ") + unreadable)) << texts.first().toStdString();
    EXPECT_GT(texts.first().size(), QStringLiteral("Export failed: ").size() + unreadable.size()) << "the reason follows";
    // A failed read must not be kept as a loaded, empty account list.
    EXPECT_FALSE(EmailAccountRepository::instance().loaded());
    // The table is left as it was, and the page still exports.
    EXPECT_EQ(sql.scalar(QStringLiteral("SELECT note FROM email_accounts WHERE id = 'a'")).toString(), QStringLiteral("b"));
    dialogs->saveAnswer = QDir(dir.path()).filePath(QStringLiteral("after.txt"));
    awaitTask(p.exports()->_handleExportAction(QStringLiteral("txt"), answer));
    EXPECT_TRUE(QFile::exists(dialogs->saveAnswer));
}

TEST_F(ChatExportPage, PreviewShowsThePdfAndKeepsWorkingAfterFailures) {
    AiChatPage& p = open();
    QString content;
    // Thirty headed sections of 160 repeats each make the document long enough for several pages
    // and a scroll bar.
    for (int i = 0; i < 30; ++i) content += QStringLiteral("## 쪽 %1\n").arg(i) + repeated(QStringLiteral("Tavir line 본문. "), 160) + "\n";
    auto answer = addAnswer(content);
    bool shown = false;
    // This coroutine takes the place of the normal presentation and operates the dialog itself.
    // Its checks are EXPECT, since the plain return inside ASSERT is not allowed in a coroutine.
    // The captured locals stay alive because awaitTask() below waits until it has finished.
    AiChatExportActions::setPreviewPresenterForTests([&](PdfPreviewDialog* d) -> QCoro::Task<> {
        shown = true;
        d->show();
        EXPECT_TRUE(QTest::qWaitFor([d] { return d->view()->isReady(); }, 15000));
        EXPECT_GE(d->view()->pages().size(), 2);
        EXPECT_EQ(d->windowTitle(), QStringLiteral("ai-chat-2025-03-04T10-20-30.pdf"));
        // The light overlay lies over the page view: track, thumb with the page number, sideways thumb.
        const QList<QWidget*>& overlay = d->scrollOverlay();
        EXPECT_EQ(overlay.size(), 3);
        // value() gives a null pointer for a missing index, so a wrong overlay count fails the
        // checks instead of crashing.
        EXPECT_TRUE(overlay.value(0) && overlay.value(0)->isVisible());
        EXPECT_TRUE(overlay.value(1) && overlay.value(1)->isVisible());
        const int thumbTop = overlay.value(1) ? overlay.value(1)->y() : 0;
        const QRectF vis = d->view()->visibleRect();
        // Scrolls to the middle of the scrollable range: with a document height of 4000 and a
        // visible height of 1000, the top lands at 1500. The thumb's old position was read before
        // this, so the check below sees it move down.
        d->controller()->setPosition(QPointF(vis.left(), (d->view()->documentSize().height() - vis.height()) / 2));
        EXPECT_GT(d->view()->currentPage().value_or(0), 1);
        EXPECT_GT(overlay.value(1) ? overlay.value(1)->y() : 0, thumbTop);
        // Pages render later than the scroll, so the picture waits for the ones in view.
        EXPECT_TRUE(QTest::qWaitFor([d] { return d->view()->visiblePagesRendered(); }, 15000));
        shot(d, QStringLiteral("preview"));

        // No application for PDF files: the message, and the buttons come back.
        AiMessageExportService::setOpenerForTests([](const QString&) { return false; });
        clearSnacks();
        auto print = d->_print();
        co_await std::move(print);
        EXPECT_EQ(snackTexts(), QStringList{L10nService::instance().tr(QStringLiteral("aiChatPdfPrintFailed"))});
        EXPECT_FALSE(d->busy());
        EXPECT_TRUE(d->printButton()->isEnabled());

        // A save to a folder fails with its message; the dialog stays usable.
        dialogs->saveAnswer = dir.path();
        // Removes the print message, so that the count below covers the save alone.
        clearSnacks();
        auto save = d->_save();
        co_await std::move(save);
        const QStringList texts = snackTexts();
        EXPECT_EQ(texts.size(), 1);
        // A failed EXPECT does not stop the coroutine, and first() on an empty list would be
        // invalid.
        if (!texts.isEmpty()) {
            EXPECT_TRUE(texts.first().startsWith(QStringLiteral("Save failed: "))) << texts.first().toStdString();
        }
        EXPECT_TRUE(d->saveButton()->isEnabled());
        dialogs->saveAnswer = QDir(dir.path()).filePath(QStringLiteral("kept.pdf"));
        auto saveAgain = d->_save();
        co_await std::move(saveAgain);
        EXPECT_TRUE(readFileBytes(dialogs->saveAnswer).startsWith("%PDF-"));
        d->close();
    });
    awaitTask(p.exports()->_handleExportAction(QStringLiteral("pdf"), answer), 120000);
    // Without this check the test would pass even if the presenter, and every check inside it,
    // never ran.
    EXPECT_TRUE(shown);
}

TEST_F(ChatExportPage, APressOutsideThePreviewClosesItAndReachesNothingBehind) {
    open();
    auto answer = addAnswer(QStringLiteral("미리보기 본문"));
    // The PDF comes straight from the service, so the dialog can be tested over a plain window
    // with a button to press.
    auto build = aiMessageExportService().toPdfBytes(*answer);
    const QByteArray bytes = awaitTask(std::move(build), 60000);
    QWidget window;
    window.resize(800, 600);
    auto* behind = new QPushButton(QStringLiteral("behind"), &window);
    behind->setGeometry(10, 10, 100, 30);
    int clicks = 0;
    QObject::connect(behind, &QPushButton::clicked, [&clicks] { ++clicks; });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The QPointer becomes null if the dialog is deleted on closing, and the delete at the end
    // then does nothing.
    QPointer<PdfPreviewDialog> dialog = new PdfPreviewDialog(bytes, QStringLiteral("x.pdf"), &window);
    QSignalSpy finished(dialog.data(), &QDialog::finished);
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    // Presses on the page view and on the widget that holds the save button are inside the dialog
    // and must not close it.
    QTest::mouseClick(dialog->view()->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseClick(dialog->saveButton()->parentWidget(), Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(finished.count(), 0);

    // The same press that closes the dialog must be swallowed: finished fires once and the button
    // behind counts no click.
    QTest::mouseClick(behind, Qt::LeftButton);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(clicks, 0);
    // Once it is gone the window behind answers again.
    QTest::mouseClick(behind, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    delete dialog;
}

TEST_F(ChatExportPage, ClosedPageOpensNoPreview) {
    AiChatPage& p = open();
    auto answer = addAnswer(QStringLiteral("x"));
    bool shown = false;
    AiChatExportActions::setPreviewPresenterForTests([&](PdfPreviewDialog*) -> QCoro::Task<> {
        shown = true;
        co_return;
    });
    // The first PDF loads its fonts in the background: the page closes meanwhile.
    NotesExportService::instance().resetPdfFontsForTests();
    auto task = p.exports()->_handleExportAction(QStringLiteral("pdf"), answer);
    // The order matters: the export has started but is not done, so the page is hidden while the
    // PDF is still being built. Hiding it before the call or after awaitTask() would test
    // something else.
    p.hide();
    awaitTask(std::move(task), 60000);
    EXPECT_FALSE(shown);
    // Leaving the page is no failure, so no message may appear either.
    EXPECT_TRUE(snackTexts().isEmpty());
}

} // namespace
} // namespace zelvora::test
