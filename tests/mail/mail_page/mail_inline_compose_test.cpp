/*
 * Checks what MailPage puts into its panes: the inline compose form, the template list and
 * preview, and the attachments of an opened message. The compose tests follow one decision,
 * whether the form fits into the right pane or goes to a window, which the fixture records in
 * shown. Page state changes first and widgets follow, so tests wait for a widget or flush deferred
 * deletions before they look one up. The last test replaces the session database under an open
 * page.
 */
#include "mail/mail_page/mail_page_panes_fixture.h"

#include "support/qtry.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace zelvora::test {
namespace {

class MailInlineCompose : public Ms2pFixture {
  protected:
    // Leaves the page with one listed but unopened message, which matters to the tests that need
    // reply and forward to be unavailable at first. The source is filled before the page opens,
    // because opening reads it.
    MailPage& openWithMessage(int width = 1200) {
        const EmailAccount a = addAccount(QStringLiteral("a1"), QStringLiteral("ann@example.org"));
        src.inbox[a.id].rows = {ms1Header(3, QStringLiteral("Question"), QStringLiteral("Bo Kim"), ms1Day(3))};
        src.bodies[3] = MailBody{};
        MailPage& p = openPage(width);
        EXPECT_TRUE(pageSettled());
        EXPECT_TRUE(QTest::qWaitFor([&] { return p.state()._messages.size() == 1; }, 5000));
        return p;
    }
};

// The choice depends on the width left beside the two other panes; on a narrow page the compose
// takes a full-screen window instead.
TEST_F(MailInlineCompose, TheRightPaneTakesTheFormOnlyWhenItHasRoomForIt) {
    // 1200 wide, panes 200 and 360: 640 remain.
    const struct {
        // The cases meet at 520 pixels: 1080 - 200 - 360 = 520 is inlined, while 1079 gives 519
        // and goes to a window. A list pane of 481 in 1200 also leaves 519. At 899 the page is
        // narrow, so the list width plays no part.
        int width;
        double listPane;
        bool inlined;
        bool fullScreen;
    } cases[] = {{1200, 360, true, false}, {1200, 481, false, false}, {1080, 360, true, false},
                 {1079, 360, false, false}, {899, 100, false, true}};
    addAccount(QStringLiteral("a1"), QStringLiteral("ann@example.org"));
    for (const auto& c : cases) {
        MailPage& p = openPage(c.width);
        ASSERT_TRUE(pageSettled());
        // The drag takes a distance and not a target, hence the difference from the present width.
        if (!p.state()._narrow) p._dragListDivider(c.listPane - p._listWidth());
        // Makes sure that the drag was not limited on its way; otherwise the case would test
        // another width than its row says.
        if (!p.state()._narrow) { ASSERT_DOUBLE_EQ(p.state()._listPaneW, c.listPane); }
        shown.clear();
        awaitTask(p._openCompose());
        EXPECT_EQ(p.state()._inlineCompose.has_value(), c.inlined) << c.width << " " << c.listPane;
        EXPECT_EQ(shown.size(), c.inlined ? 0 : 1) << c.width << " " << c.listPane;
        if (!shown.isEmpty()) { EXPECT_EQ(shown.first().fullScreen, c.fullScreen) << c.width; }
    }
}

// A plain new mail while one is open changes nothing, but a reply needs the pane, so the open mail
// moves to a window together with what was typed.
TEST_F(MailInlineCompose, ASecondNewMailKeepsTheOpenOneAndAReplyPopsItOut) {
    MailPage& p = openWithMessage();
    awaitTask(p._openCompose());
    ASSERT_TRUE(p.state()._inlineCompose.has_value());
    QTRY_VERIFY_WITH_TIMEOUT(p.inlineCompose() != nullptr, 5000);
    // A QPointer turns null when the form is destroyed, which the last check of this test relies
    // on.
    QPointer<MailComposeDialog> first = p.inlineCompose();
    EXPECT_TRUE(first->options().inlinePane);
    // The number rises with a newly opened form, so an unchanged value proves that the second call
    // did not rebuild it.
    const int seq = p.state()._composeSeq;
    QTest::keyClicks(first->state()._subject, QStringLiteral("Notes"));
    // A plain new mail again: nothing changes.
    awaitTask(p._openCompose());
    EXPECT_EQ(p.state()._composeSeq, seq);
    EXPECT_EQ(p.inlineCompose(), first.data());
    EXPECT_TRUE(shown.isEmpty());
    // A reply: the open mail goes to a window with its draft, the reply takes the pane.
    p._onMessageTap(0, p.state()._messages.first(), p.state()._messages, {});
    // A reply needs the loaded body, so it has to be there before _openReply() is called.
    QTRY_VERIFY_WITH_TIMEOUT(p.state()._currentBody.has_value(), 5000);
    awaitTask(p._openReply());
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first().mode, ComposeMode::create);
    ASSERT_TRUE(shown.first().draft.has_value());
    EXPECT_EQ(shown.first().draft->subject, QStringLiteral("Notes"));
    // The typed subject must be in the store as well as in the handed-over draft, so the text was
    // saved before the form moved.
    EXPECT_EQ(mailDraftRepository().byId(shown.first().draft->id)->subject, QStringLiteral("Notes"));
    ASSERT_TRUE(p.state()._inlineCompose.has_value());
    EXPECT_EQ(p.state()._inlineCompose->mode, QStringLiteral("reply"));
    EXPECT_EQ(p.state()._composeSeq, seq + 1);
    // For a while the old form may still be the current one, so the wait asks for a different
    // pointer and not just for a form.
    QTRY_VERIFY_WITH_TIMEOUT(p.inlineCompose() && p.inlineCompose() != first.data(), 5000);
    EXPECT_EQ(p.inlineCompose()->state()._subject->text(), QStringLiteral("Re: Question"));
    QTRY_VERIFY_WITH_TIMEOUT(!first, 5000);
}

// The buttons are disabled until a body is open, and _openReply() called directly must refuse as
// well, for callers that don't go through the button.
TEST_F(MailInlineCompose, ReplyAndForwardWaitForAnOpenedMessage) {
    MailPage& p = openWithMessage();
    auto* reply = p.findChild<QToolButton*>(QStringLiteral("mail-reply"));
    auto* forward = p.findChild<QToolButton*>(QStringLiteral("mail-forward"));
    ASSERT_TRUE(reply && forward);
    EXPECT_FALSE(reply->isEnabled());
    EXPECT_FALSE(forward->isEnabled());
    awaitTask(p._openReply());
    EXPECT_FALSE(p.state()._inlineCompose.has_value());
    p._onMessageTap(0, p.state()._messages.first(), p.state()._messages, {});
    QTRY_VERIFY_WITH_TIMEOUT(forward->isEnabled(), 5000);
    EXPECT_TRUE(reply->isEnabled());
    forward->click();
    QTRY_VERIFY_WITH_TIMEOUT(p.state()._inlineCompose.has_value(), 5000);
    EXPECT_EQ(p.state()._inlineCompose->mode, QStringLiteral("forward"));
    // ASSERT, because the next line reads through the pointer.
    ASSERT_NE(p.state()._inlineCompose->source, nullptr);
    EXPECT_EQ(p.state()._inlineCompose->source->s, QStringLiteral("Question"));
}

// Finishing as sent clears the state, destroys the form, brings the hint back into the reader's
// place and reports the send.
TEST_F(MailInlineCompose, ClosingThePaneShowsTheReaderAgainAndASendSaysSo) {
    MailPage& p = openWithMessage();
    awaitTask(p._openCompose());
    QTRY_VERIFY_WITH_TIMEOUT(p.inlineCompose() != nullptr, 5000);
    QPointer<MailComposeDialog> form = p.inlineCompose();
    form->_finish(true);
    QTRY_VERIFY_WITH_TIMEOUT(!p.state()._inlineCompose.has_value(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!form, 5000);
    EXPECT_NE(p.findChild<QWidget*>(QStringLiteral("mail-select-hint")), nullptr);
    EXPECT_TRUE(snacks().contains(QStringLiteral("Mail sent")));
}

// A send may create the Sent mailbox on the server, so an account without a known one gets its
// mailboxes read again after a delay.
TEST_F(MailInlineCompose, ASendFromAnAccountWithoutASentMailboxReadsItsMailboxesAgainLater) {
    const EmailAccount a = addAccount(QStringLiteral("a1"), QStringLiteral("ann@example.org"));
    MailAccountBoxes withSent;
    MailboxInfo sent;
    sent.path = QStringLiteral("Sent");
    sent.role = MailboxRole::sent;
    withSent.boxes = {sent};
    const struct {
        // Unknown mailboxes and a known but empty list both start the timer. A known Sent mailbox
        // doesn't need it, and neither does a form closed without sending.
        bool sent;
        std::optional<MailAccountBoxes> boxes;
        bool reloads;
    } cases[] = {{true, std::nullopt, true}, {true, MailAccountBoxes{}, true}, {true, withSent, false}, {false, std::nullopt, false}};
    for (const auto& c : cases) {
        MailPage& p = openPage(1200);
        ASSERT_TRUE(pageSettled());
        // A mailbox load still running could overwrite the state staged below, so it has to end
        // first.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !p.state()._boxesLoading.contains(a.id); }, 5000));
        if (c.boxes) p.pageState()._boxesByAccount.insert(a.id, *c.boxes);
        else p.pageState()._boxesByAccount.remove(a.id);
        p._afterComposeClosed(c.sent);
        auto* later = p.findChild<QTimer*>(QStringLiteral("mail-sent-boxes-reload"));
        // No timer and a stopped timer both count as no reload.
        EXPECT_EQ(later != nullptr && later->isActive(), c.reloads) << c.sent << " " << c.boxes.has_value();
        // remainingTime() is -1 for a stopped timer, so one that exists must be running. Half of
        // the delay allows for the time spent since the start while still ruling out an immediate
        // reload.
        if (later) { EXPECT_GT(later->remainingTime(), MailPage::kSentBoxesReloadMs / 2); }
        EXPECT_EQ(snacks().contains(QStringLiteral("Mail sent")), c.sent);
    }
}

// A compose in a window has no pane to close, so its end must refresh the drafts view by itself:
// one listing from opening the view, one more after the window closes.
TEST_F(MailInlineCompose, AClosedWindowComposeReloadsTheDraftsView) {
    const EmailAccount a = addAccount(QStringLiteral("a1"), QStringLiteral("ann@example.org"));
    MailPage& p = openPage(800);
    ASSERT_TRUE(pageSettled());
    p.folderTree()->_openAccountFolder(a, MailboxRole::drafts);
    QTRY_COMPARE_WITH_TIMEOUT(int(src.calls.count(QStringLiteral("sdrafts:a1"))), 1, 5000);
    const int listings = int(src.calls.count(QStringLiteral("sdrafts:a1")));
    // The answer that the fixture gives for the window: true stands for a sent mail, as the snack
    // below shows.
    presenterAnswer = true;
    awaitTask(p._openCompose());
    EXPECT_TRUE(snacks().contains(QStringLiteral("Mail sent")));
    QTRY_COMPARE_WITH_TIMEOUT(int(src.calls.count(QStringLiteral("sdrafts:a1"))), listings + 1, 5000);
}

} // namespace
} // namespace zelvora::test

namespace zelvora::test {
namespace {

// The template store is a singleton that outlives a test, so it is unloaded before and after, and
// nothing loaded by one test reaches the next.
class MailPageTemplates : public Ms2pFixture {
  protected:
    void SetUp() override {
        Ms2pFixture::SetUp();
        MailTemplateRepository::instance().unload();
        // With no language filter the pane lists the same templates that aFolder() finds, since
        // that one asks without a language too.
        MailTemplateListPane::setLangFilterForTests(std::nullopt);
    }
    void TearDown() override {
        Ms2pFixture::TearDown();
        MailTemplateRepository::instance().unload();
    }
    // A folder of the shipped templates with one template at least, and that template.
    std::pair<QString, MailTemplate> aFolder() {
        auto& store = MailTemplateRepository::instance();
        store.ensureLoaded();
        for (const MailTemplateFolder& f : store.folders()) {
            const QList<MailTemplate> in = store.templatesIn(f.id, std::nullopt);
            if (!in.isEmpty()) return {f.id, in.first()};
        }
        ADD_FAILURE() << "no shipped template";
        return {};
    }
};

// Follows a template from its folder through the preview into a new mail, then inserts one into
// the open form, and at last leaves the view.
TEST_F(MailPageTemplates, AFolderShowsItsListAndPreviewAndUseStartsAMailInThePane) {
    addAccount(QStringLiteral("a1"), QStringLiteral("ann@example.org"));
    MailPage& p = openPage(1200);
    ASSERT_TRUE(pageSettled());
    const auto [folderId, templ] = aFolder();
    p.folderTree()->_selectTemplateFolder(folderId);
    EXPECT_EQ(p.state()._templateFolderId, folderId);
    auto* list = p.findChild<MailTemplateListPane*>(QStringLiteral("mail-template-list"));
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->isVisible());
    EXPECT_FALSE(p.listView()->isVisible());
    EXPECT_GT(list->model()->rowCount(), 0);
    // An outgoing preview may still exist until its deferred deletion, so the visible one is
    // searched. The cast gives both returns the same type, which the lambda's deduced return type
    // needs.
    const auto previewShown = [&p] {
        for (auto* pane : p.findChildren<MailTemplatePreviewPane*>(QStringLiteral("mail-template-preview")))
            if (pane->isVisible()) return pane;
        return static_cast<MailTemplatePreviewPane*>(nullptr);
    };
    ASSERT_NE(previewShown(), nullptr);
    // A pick in the list shows it in the right pane; "use" opens it as a new mail in the pane.
    QTest::mouseClick(list->listView()->viewport(), Qt::LeftButton, {},
                      list->listView()->visualRect(list->model()->index(0, 0)).center());
    ASSERT_TRUE(p.state()._template.has_value());
    const MailTemplate picked = *p.state()._template;
    awaitTask(p._startCompose(ComposeMode::create, std::nullopt, nullptr, std::nullopt, picked));
    ASSERT_TRUE(p.state()._inlineCompose.has_value());
    ASSERT_TRUE(p.state()._inlineCompose->templ.has_value());
    EXPECT_EQ(p.state()._inlineCompose->templ->id, picked.id);
    QTRY_VERIFY_WITH_TIMEOUT(p.inlineCompose() != nullptr, 5000);
    ASSERT_TRUE(p.inlineCompose()->options().initialTemplate.has_value());
    EXPECT_EQ(p.inlineCompose()->options().initialTemplate->id, picked.id);
    EXPECT_TRUE(shown.isEmpty());
    // "insert" puts a template into the open form.
    QPlainTextEdit* body = p.inlineCompose()->state()._body;
    QTRY_VERIFY_WITH_TIMEOUT(!body->toPlainText().isEmpty(), 5000);
    // Emptied so that the text found after the insert can't come from the template the form
    // started with.
    body->setPlainText(QString());
    awaitTask(p._insertTemplate(templ), 10000);
    EXPECT_FALSE(body->toPlainText().trimmed().isEmpty());
    // A view switch leaves the templates.
    (void)p._openUnified(QStringLiteral("inbox"));
    EXPECT_FALSE(p.state()._templateFolderId.has_value());
    // Widgets passed to deleteLater() can still be found until this event is delivered, so the
    // check below would see the old list.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(p.findChildren<MailTemplateListPane*>(QStringLiteral("mail-template-list")).isEmpty());
}

// On a narrow page there is one pane for everything, so list and preview replace each other inside
// it.
TEST_F(MailPageTemplates, NarrowTheListAndThePreviewTakeTheListsPlace) {
    addAccount(QStringLiteral("a1"), QStringLiteral("ann@example.org"));
    MailPage& p = openPage(700);
    ASSERT_TRUE(pageSettled());
    const auto [folderId, templ] = aFolder();
    p.folderTree()->_selectTemplateFolder(folderId);
    auto* list = p.findChild<MailTemplateListPane*>(QStringLiteral("mail-template-list"));
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->isVisible());
    QTest::mouseClick(list->listView()->viewport(), Qt::LeftButton, {},
                      list->listView()->visualRect(list->model()->index(0, 0)).center());
    ASSERT_TRUE(p.state()._template.has_value());
    EXPECT_TRUE(p.state()._narrowOpen);
    // A template preview is an inner level that back can leave, but it does not count as reading a
    // message.
    EXPECT_TRUE(p.state()._narrowInner());
    EXPECT_FALSE(p.state()._narrowReading());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto* preview = p.findChild<MailTemplatePreviewPane*>(QStringLiteral("mail-template-preview"));
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(p.findChild<QWidget*>(QStringLiteral("mail-list-pane"))->isAncestorOf(preview));
    EXPECT_TRUE(preview->isVisible());
    // Back returns to the list; the template stays selected.
    QTest::keyClick(&p, Qt::Key_Escape);
    EXPECT_FALSE(p.state()._narrowOpen);
    EXPECT_TRUE(p.state()._template.has_value());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_NE(p.findChild<MailTemplateListPane*>(QStringLiteral("mail-template-list")), nullptr);
    // Escape was used up inside the page: it closed the preview and did not leave the page through
    // the back callback.
    EXPECT_EQ(backs, 0);
}

} // namespace
} // namespace zelvora::test

namespace zelvora::test {
namespace {

class MailReaderAttachments : public Ms2pFixture {};

// Sorts attachments by name and not by the declared type: "Board.TMIN" comes as a generic stream
// and in capitals, "book.qrvpkg" as a zip, and both get tiles. The pdf is left as the one save
// row.
TEST_F(MailReaderAttachments, PackagesAndMinutesBoxesGetTilesAndOtherFilesASaveRow) {
    const EmailAccount a = addAccount(QStringLiteral("a1"), QStringLiteral("ann@example.org"));
    src.inbox[a.id].rows = {ms1Header(3, QStringLiteral("Files"), QStringLiteral("Bo Kim"), ms1Day(3))};
    MailBody body;
    body.plain = QStringLiteral("three files");
    body.attachments = {{QStringLiteral("notes.pdf"), QStringLiteral("application/pdf"), 2048},
                        {QStringLiteral("Board.TMIN"), QStringLiteral("application/octet-stream"), 100},
                        {QStringLiteral("book.qrvpkg"), QStringLiteral("application/zip"), 4096}};
    src.bodies[3] = body;
    MailPage& p = openPage(1200);
    ASSERT_TRUE(pageSettled());
    QTRY_COMPARE_WITH_TIMEOUT(p.state()._messages.size(), 1, 5000);
    p._onMessageTap(0, p.state()._messages.first(), p.state()._messages, {});
    QTRY_VERIFY_WITH_TIMEOUT(p.bodyView() != nullptr && p.state()._currentBody.has_value(), 5000);
    // Removes replaced widgets first, so the lookup by name can't return an outgoing strip.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QWidget* strip = p.findChild<QWidget*>(QStringLiteral("mail-attachments"));
    ASSERT_NE(strip, nullptr);
    const auto rows = strip->findChildren<QPushButton*>(QStringLiteral("mail-attachment-row"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_TRUE(rows.first()->text().startsWith(QStringLiteral("notes.pdf")));
    EXPECT_NE(strip->findChild<QWidget*>(QStringLiteral("mail-tmin-tile")), nullptr);
    EXPECT_NE(strip->findChild<QWidget*>(QStringLiteral("mail-pack-tile")), nullptr);
    // The translation's toolbar stands above the body; its box shows once there is a translation.
    EXPECT_NE(p.findChild<QWidget*>(QStringLiteral("mvtr-toolbar")), nullptr);
    EXPECT_EQ(p.findChild<QWidget*>(QStringLiteral("mvtr-box")), nullptr);
    // Sets the translated text directly and announces the change, which stands in for a finished
    // translation.
    p.pageState()._vtrText = QStringLiteral("세 개의 파일");
    p.pageChanged();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QWidget* box = p.findChild<QWidget*>(QStringLiteral("mvtr-box"));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    // Toolbar, box and files scroll with the body, in that order above it.
    MailBodyView* view = p.bodyView();
    ASSERT_NE(view, nullptr);
    QWidget* content = view->scroller()->widget();
    QWidget* toolbar = p.findChild<QWidget*>(QStringLiteral("mvtr-toolbar"));
    // Looked up again, because pageChanged() may have rebuilt the strip and the earlier pointer
    // can't be relied on.
    strip = p.findChild<QWidget*>(QStringLiteral("mail-attachments"));
    ASSERT_TRUE(toolbar && strip);
    QTRY_VERIFY_WITH_TIMEOUT(view->body()->isVisible() && toolbar->isVisible(), 5000);
    // A shared parent makes them scroll together, and it also puts the geometries compared below
    // into the same coordinates.
    for (QWidget* w : {toolbar, box, strip, static_cast<QWidget*>(view->body())}) EXPECT_EQ(w->parentWidget(), content);
    EXPECT_LT(toolbar->geometry().bottom(), box->geometry().top());
    EXPECT_LT(box->geometry().bottom(), strip->geometry().top());
    EXPECT_LT(strip->geometry().bottom(), view->body()->geometry().top());
    // A toolbar without height would pass the order checks above while showing nothing.
    EXPECT_GT(toolbar->height(), 0);
}

} // namespace
} // namespace zelvora::test

namespace zelvora::test {
namespace {

class MailPageSwitch : public Ms2pFixture {};

// The page outlives the change of database: it starts a new session and drops the open form, but
// keeps its compose handle and goes on counting forms.
TEST_F(MailPageSwitch, AWorkspaceSwitchKeepsTheComposeHandleAndCountsFormsOn) {
    addAccount(QStringLiteral("old"), QStringLiteral("old@example.org"));
    MailPage& p = openPage(1200);
    ASSERT_TRUE(pageSettled());
    awaitTask(p._openCompose());
    const int seq = p.state()._composeSeq;
    ASSERT_GT(seq, 0);
    // Kept to notice the switch: the page has taken over the new database once its session number
    // has grown.
    const int before = p.session();
    setSessionDatabase(nullptr);
    db = openFreshSessionDatabase();
    // The fresh database has to have the template table before the page works with it.
    MailTemplateRepository::ensureTable(database().sql());
    addAccount(QStringLiteral("new"), QStringLiteral("new@example.org"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.session() > before && p.state()._account && p.state()._account->id == u"new"; }, 5000));
    EXPECT_EQ(p.state()._composeHandle, p.composeHandle());
    EXPECT_FALSE(p.state()._inlineCompose.has_value());
    awaitTask(p._openCompose());
    // Counting goes on instead of starting over: after form 1 in the old session the next one is
    // 2, so a number is not used twice.
    EXPECT_EQ(p.state()._composeSeq, seq + 1);
}

} // namespace
} // namespace zelvora::test
