/*
 * Adds server drafts, deletions, moves and compose requests to the page tests. The page opened by
 * openPage() works on `src`, not on the base fixture's `source`, and src notes what it was asked
 * in `calls`, `deletes` and `moves`. Compose requests go to a presenter that records them in
 * `shown` and answers with `presenterAnswer`, so no compose dialog opens for them. TearDown ends
 * held calls and open questions first, then drops the page, and only then puts the shared
 * presenter and draft server back.
 */
#pragma once

#include "mail/mail_page/mail_page_fixture.h"

#include "repositories/mail_template_repository.h"
#include "services/mail/email_service.h"
#include "support/await_task.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/mail/compose/mail_compose_dialog.h"
#include "ui/mail/compose/mail_templates_ui.h"
#include "ui/mail/keyboard_actions_dialog.h"
#include "ui/mail/mail_drafts_list.h"
#include "ui/mail/mail_folder_tree.h"

#include <QTimer>

namespace zelvora::test {

// The mail page's stand-in with the server's Drafts mailbox: its listing, a draft read back (held until
// the test lets it go when asked) and deletions.
class Ms2pSource : public FakeMailSource {
  public:
    MailServerDraftList serverDrafts;
    std::optional<QString> listError;
    QHash<qint64, MailServerDraft> serverBodies; // by UID; a missing one is "draft not found"
    std::optional<QString> deleteError;
    QList<qint64> deleted;
    bool holdDraftFetch = false;

    bool draftFetchWaiting() const { return _fetchWaiting; }
    // Draft fetches wait at a gate of their own, apart from the named ones, so release() and
    // releaseAll() do not free them.
    void releaseDraftFetch() { _fetchGate.start(0); }

    QCoro::Task<MailServerDraftList> listServerDrafts(EmailAccount account) override {
        calls << QStringLiteral("sdrafts:") + account.id;
        if (listError) throw std::runtime_error(listError->toStdString());
        // co_return would move the member out.
        const MailServerDraftList copy = serverDrafts;
        co_return copy;
    }
    QCoro::Task<MailServerDraft> fetchServerDraft(EmailAccount account, QString mailboxPath, qint64 uid) override {
        calls << QStringLiteral("sdraft:%1|%2|%3").arg(account.id, mailboxPath).arg(uid);
        if (holdDraftFetch) {
            _fetchGate.setSingleShot(true);
            // Set before the wait, so a test can see that the fetch has arrived and release it
            // then.
            _fetchWaiting = true;
            SignalWait wait;
            wait.endOn(&_fetchGate, &QTimer::timeout);
            co_await wait;
            _fetchWaiting = false;
        }
        // Looked up after the wait: a draft taken out of the table while the fetch was held comes
        // back as not found.
        if (!serverBodies.contains(uid)) throw std::runtime_error("draft not found");
        co_return serverBodies.value(uid);
    }
    QCoro::Task<> deleteServerDraft(EmailAccount account, QString mailboxPath, qint64 uid) override {
        calls << QStringLiteral("sdelete:%1|%2|%3").arg(account.id, mailboxPath).arg(uid);
        if (deleteError) throw std::runtime_error(deleteError->toStdString());
        // Reached only when no error is set, while `calls` notes a failed try as well. On success
        // the row also leaves the listing, so the next listServerDrafts no longer shows it.
        deleted << uid;
        serverDrafts.items.removeIf([uid](const MailHeaderItem& h) { return h.uid == uid; });
        co_return;
    }

    QStringList deletes; // "account|mailbox|uid,uid"
    // Records one line per request, such as "a1|INBOX|4,5", with -1 for a row without a UID. It
    // reports success but leaves the inbox and mailbox tables as they are, so a later fetch still
    // returns the rows.
    QCoro::Task<bool> deleteMessages(EmailAccount account, QList<MailHeaderItem> rows, std::optional<QString> path) override {
        QStringList uids;
        for (const MailHeaderItem& r : rows) uids << QString::number(r.uid.value_or(-1));
        deletes << QStringLiteral("%1|%2|%3").arg(account.id, path.value_or(QStringLiteral("-")), uids.join(u','));
        co_return true;
    }

    QStringList moves; // "account|from|to|uid"
    QCoro::Task<> moveImapMessage(EmailAccount account, QString source, QString target, std::optional<qint64> uid,
                                  std::optional<qint64>) override {
        // Noted as "a1|INBOX|Archive|7". The rows stay in the tables here too, and the last
        // argument is not recorded.
        moves << QStringLiteral("%1|%2|%3|%4").arg(account.id, source, target).arg(uid.value_or(-1));
        co_return;
    }

  private:
    QTimer _fetchGate;
    bool _fetchWaiting = false;
};

// One compose the screen asked to be shown outside its right pane.
struct Ms2pShown {
    QString account;
    ComposeMode mode;
    bool fullScreen;
    std::optional<MailLocalDraft> draft;
    std::optional<MailHeaderItem> source;
};

class Ms2pFixture : public MailPageFixture {
  protected:
    void SetUp() override {
        MailPageFixture::SetUp();
        // With no server set, the draft repository works on its local side alone; TearDown puts
        // the default one back for other tests.
        mailDraftRepository().setServer(nullptr);
        // The presenter is shared state and captures this fixture, so it must be cleared before
        // the fixture is gone. The answer is read at each request, so a test can change it between
        // two.
        MailComposeDialog::setPresenterForTests(
            [this](QWidget*, const EmailAccount& account, const MailComposeOptions& o) -> QCoro::Task<std::optional<bool>> {
                shown.append({account.id, o.mode, o.fullScreen, o.draft, o.source});
                co_return presenterAnswer;
            });
    }
    void TearDown() override {
        src.releaseDraftFetch();
        src.releaseAll();
        EXPECT_TRUE(QTest::qWaitFor([this] { return !src.anyHeld() && !src.draftFetchWaiting(); }, 10000));
        // A question left open may still have page code waiting for its answer. Rejecting it lets
        // that code end before the page is destroyed.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<KeyboardActionsDialog*>(w)) d->reject();
        // `src` belongs to this derived class and is destroyed before the base's `page`, so the
        // page has to go here at the latest.
        page.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        MailComposeDialog::setPresenterForTests({});
        mailDraftRepository().useDefaultServer();
        MailPageFixture::TearDown();
    }
    MailPage& openPage(int width = 1200, int height = 700) {
        page = std::make_unique<MailPage>([this] { ++backs; }, nullptr, &src);
        page->resize(width, height);
        page->show();
        return *page;
    }
    // Unlike settled(), this does not wait for the work after the first frame, so cache saves and
    // prefetches may still be to come.
    bool pageSettled() {
        return QTest::qWaitFor([this] { return page && !page->state()._loading && page->state()._account.has_value(); }, 10000);
    }
    MailLocalDraft saveDraft(const EmailAccount& account, const QString& to, const QString& subject,
                             const QString& mode = QStringLiteral("create")) {
        MailLocalDraft d;
        d.accountId = account.id;
        d.to = to;
        d.subject = subject;
        d.body = QStringLiteral("body of ") + subject;
        d.mode = mode;
        // Gives back the draft as the repository returned it, not the local one that was filled in
        // above.
        return awaitTask(mailDraftRepository().save(account, d, false)).draft;
    }
    static MailHeaderItem serverDraft(qint64 uid, const QString& to, const QString& subject, std::optional<QDateTime> d = {}) {
        MailHeaderItem h;
        h.uid = uid;
        // A draft row carries its recipient in the field that ms1Header fills with the sender's
        // address.
        h.fa = to;
        h.s = subject;
        h.d = d;
        return h;
    }
    // The confirmation dialog the screen asked, once it is up.
    KeyboardActionsDialog* waitForQuestion() {
        KeyboardActionsDialog* found = nullptr;
        (void)QTest::qWaitFor([&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<KeyboardActionsDialog*>(w); d && d->isVisible()) found = d;
            return found != nullptr;
        }, 10000);
        return found;
    }
    // Looks once, without running the event loop, so it suits a check that no question is up.
    // waitForQuestion() would spend ten seconds on that.
    static KeyboardActionsDialog* questionNow() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<KeyboardActionsDialog*>(w); d && d->isVisible()) return d;
        return nullptr;
    }
    QStringList snacks() const {
        QStringList out;
        if (!page) return out;
        // Searched from the window and not from the page, so bars placed outside the page are
        // found as well.
        for (TimedSnackBar* b : page->window()->findChildren<TimedSnackBar*>()) out << b->message();
        return out;
    }
    QStringList draftSubjects() const {
        QStringList out;
        // Needs an open page; unlike snacks() it does not check for one.
        for (const MailDraftListItem& d : page->state()._drafts) out << d.subject;
        return out;
    }

    Ms2pSource src;
    QList<Ms2pShown> shown;
    // Holds the value false, which is not the same as an empty optional; a test sets nullopt to
    // give no answer.
    std::optional<bool> presenterAnswer = false;
};

} // namespace zelvora::test
