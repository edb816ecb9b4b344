/*
 * Runs the mail page on a fresh session database, recorded preferences and a fake mail source, so
 * that a test scripts both the answers and their timing. A fetch on the fake notes its name in
 * `calls`, waits at a gate of that name if it is held, and reads its table only afterwards. A test
 * can thus change an answer while the call waits, then let it go by the same name. Waits end
 * through timers, so the event loop has to run after a release. TearDown lets held calls finish
 * before the page goes, and drops the page before the database and preferences.
 */
#pragma once

#include "models/app_database.h"
#include "platform/preferences.h"
#include "repositories/email_account_repository.h"
#include "repositories/mail_attachment_file_repository.h"
#include "repositories/mail_draft_repository.h"
#include "repositories/mail_folder_repository.h"
#include "repositories/mail_translation_repository.h"
#include "repositories/mail_template_repository.h"
#include "services/mail/mail_account_colors.h"
#include "services/settings/l10n_service.h"
#include "services/shell/signal_wait.h"
#include "support/qstring_print.h"
#include "support/recording_preferences.h"
#include "support/session_workspace.h"
#include "ui/mail/email_accounts_list_dialog.h"
#include "ui/mail/mail_body_view.h"
#include "ui/mail/mail_page.h"
#include "ui/mail/mail_page_source.h"

#include <QApplication>
#include <any>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <QHash>
#include <QTimeZone>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <stdexcept>

namespace zelvora::test {

// The mail engine as the screen sees it, answering from tables; an answer marked `hold` waits
// until the test releases its call, so a test decides which answer comes first.
class FakeMailSource : public MailPageSource {
  public:
    // An error wins over rows. An account or mailbox with no entry gets a default Answer, which is
    // an empty list without error or hold, not a failure.
    struct Answer {
        QList<MailHeaderItem> rows;
        std::optional<QString> error;
        bool hold = false;
    };
    QHash<QString, Answer> inbox;            // by account id
    QHash<QString, Answer> boxes;            // by account id + "|" + path
    QHash<QString, MailAccountBoxes> mailboxes; // by account id; missing: fails
    QSet<QString> holdMailboxes;             // account ids whose mailbox list waits
    QSet<QString> holdCaches;                // list keys whose cache read waits
    QHash<QString, QList<MailHeaderItem>> cache;
    QHash<QString, QList<MailHeaderItem>> saved;
    // Told of each cache save and body prefetch as it is asked for.
    std::function<void(const QString&)> onSaveOrPrefetch;
    QHash<qint64, MailBody> bodies; // by UID, or by sequence number when there is none
    QHash<qint64, MailBody> cachedBodies;
    std::optional<QString> bodyError;
    bool holdBodies = false;
    QStringList calls;

    // The call waits for its release; false again once it went on.
    bool held(const QString& call) const { return _waiting.contains(call); }
    // Also while a step is being made on its worker: its answer is still to come.
    bool anyHeld() const { return !_waiting.isEmpty() || _making > 0; }
    // Walking `_waiting` here is fine because release() only starts timers; the set shrinks later,
    // when the event loop resumes the calls. The step gate is opened as well, since a step blocked
    // on its worker is not in `_waiting`.
    void releaseAll() {
        for (const QString& call : _waiting) release(call);
        stepGate->letThrough();
    }
    // Takes the exact text noted in `calls`, such as "inbox:a1". The zero timer resumes the call
    // on a later turn of the event loop, not inside this function. With no gate made yet no timer
    // starts, so a call that comes later still needs its own release.
    void release(const QString& call) {
        _released.insert(call);
        auto it = _gates.find(call);
        if (it != _gates.end()) it->second->start(0);
    }

    QCoro::Task<QList<MailHeaderItem>> fetchInbox(EmailAccount account) override {
        const QString call = QStringLiteral("inbox:") + account.id;
        calls << call;
        // The hold is read once, at the start. Clearing it in the table later does not free a call
        // that already waits; release() does.
        const bool hold = inbox.value(account.id).hold;
        auto gate = _gate(call, hold);
        co_await std::move(gate);
        // Read again after the gate, so rows or an error set while the call was held are what it
        // answers.
        const Answer a = inbox.value(account.id);
        if (a.error) throw std::runtime_error(a.error->toStdString());
        co_return a.rows;
    }
    // Where the step of an account in `slowSteps` waits on its worker, its rows already come: an
    // answer that is still being made ready. Open once, it lets every step through.
    struct StepGate {
        std::mutex lock;
        std::condition_variable opened;
        bool open = false;
        std::atomic<int> waiting = 0;
        // Blocks the worker thread that makes the step, so it must not run on the thread that is
        // to call letThrough(). The condition is checked under the lock, so a gate that is already
        // open lets the step pass at once and a chance wake-up does not.
        void pass() {
            std::unique_lock held(lock);
            ++waiting;
            opened.wait(held, [this] { return open; });
            --waiting;
        }
        void letThrough() {
            {
                // `open` changes under the lock. Otherwise a worker that had just seen it false
                // could miss the notification and sleep on.
                std::lock_guard held(lock);
                open = true;
            }
            opened.notify_all();
        }
    };
    QSet<QString> slowSteps;
    // Shared because the wrapped step keeps a copy of the pointer, so the gate stays alive for as
    // long as a worker may be waiting in it.
    std::shared_ptr<StepGate> stepGate = std::make_shared<StepGate>();
    // Hands the base class a wrapped step that first passes the gate when the account is in
    // `slowSteps`. On success "made:" plus the id is noted once the result is ready and before the
    // caller gets it; a failure leaves no such entry.
    QCoro::Task<std::any> fetchInboxThen(EmailAccount account, const EmailService::RowsStep& step) override {
        const QString id = account.id;
        const std::shared_ptr<StepGate> gate = slowSteps.contains(id) ? stepGate : nullptr;
        const EmailService::RowsStep slowed = [step, gate](QList<MailHeaderItem> rows) {
            if (gate) gate->pass();
            return step(std::move(rows));
        };
        // Raised before the base call starts and lowered on both ways out. This keeps anyHeld()
        // true while a step blocks on its worker; a path that missed the decrement would make
        // TearDown wait out its ten seconds.
        ++_making;
        auto task = MailPageSource::fetchInboxThen(account, slowed);
        std::any made;
        try {
            made = co_await std::move(task);
        } catch (...) {
            --_making;
            throw;
        }
        calls << QStringLiteral("made:") + id;
        --_making;
        co_return made;
    }
    QCoro::Task<QList<MailHeaderItem>> fetchBox(EmailAccount account, QString path, bool withTo) override {
        const QString key = account.id + u'|' + path;
        // The call name ends in "|to" when withTo is set, but the table key does not. For path
        // Sent of account a1 the answer is under "a1|Sent", while the call to release is
        // "box:a1|Sent|to".
        const QString call = QStringLiteral("box:") + key + (withTo ? QStringLiteral("|to") : QString());
        calls << call;
        auto gate = _gate(call, boxes.value(key).hold);
        co_await std::move(gate);
        const Answer a = boxes.value(key);
        if (a.error) throw std::runtime_error(a.error->toStdString());
        co_return a.rows;
    }
    QCoro::Task<MailAccountBoxes> listBoxes(EmailAccount account) override {
        const QString call = QStringLiteral("boxes:") + account.id;
        calls << call;
        auto gate = _gate(call, holdMailboxes.contains(account.id));
        co_await std::move(gate);
        if (!mailboxes.contains(account.id)) throw std::runtime_error("LIST failed");
        co_return mailboxes.value(account.id);
    }
    QCoro::Task<std::optional<QList<MailHeaderItem>>> loadListCache(QString key) override {
        const QString call = QStringLiteral("cache:") + key;
        calls << call;
        auto gate = _gate(call, holdCaches.contains(key));
        co_await std::move(gate);
        // A missing key gives nullopt, no cache at all, while a stored empty list comes back as a
        // list with no rows.
        if (!cache.contains(key)) co_return std::nullopt;
        co_return cache.value(key);
    }
    void saveListCache(const QString& key, QList<MailHeaderItem> rows) override {
        calls << QStringLiteral("save:") + key;
        // Goes into `saved` and not into `cache`, so a later loadListCache does not see it unless
        // the test puts it there. The hook runs after both records are made and can read them.
        saved.insert(key, rows);
        if (onSaveOrPrefetch) onSaveOrPrefetch(calls.last());
    }
    void prefetchBodies(const EmailAccount& account, const QList<MailHeaderItem>&, const std::optional<QString>& box,
                        int max) override {
        // Notes for example "prefetch:a1|INBOX|20", with "-" when there is no mailbox. No bodies
        // are fetched and the rows are not recorded.
        calls << QStringLiteral("prefetch:%1|%2|%3").arg(account.id, box.value_or(QStringLiteral("-"))).arg(max);
        if (onSaveOrPrefetch) onSaveOrPrefetch(calls.last());
    }
    void syncPendingDrafts(const EmailAccount& account) override { calls << QStringLiteral("drafts:") + account.id; }
    // Answers at once, without a gate or an entry in `calls`. A message without a UID is never
    // found here, even when its sequence number is in the table.
    std::optional<MailBody> cachedBody(const EmailAccount&, const std::optional<QString>&, std::optional<qint64> uid) override {
        if (!uid || !cachedBodies.contains(*uid)) return std::nullopt;
        return cachedBodies.value(*uid);
    }
    QCoro::Task<MailBody> fetchMessage(EmailAccount account, std::optional<QString> box, std::optional<qint64> seq,
                                       std::optional<qint64> uid) override {
        // The UID comes first, then the sequence number, then -1. UID 7 with sequence 2 asks for
        // bodies[7] and is noted as "body:a1|INBOX|7". A number missing from the table gives a
        // default MailBody, not an error.
        const qint64 n = uid.value_or(seq.value_or(-1));
        const QString call = QStringLiteral("body:%1|%2|%3").arg(account.id, box.value_or(QStringLiteral("-"))).arg(n);
        calls << call;
        auto gate = _gate(call, holdBodies);
        co_await std::move(gate);
        if (bodyError) throw std::runtime_error(bodyError->toStdString());
        co_return bodies.value(n);
    }

  private:
    // Without a hold it ends at once and the fetch goes straight on. Otherwise it waits on the
    // timer kept for this call name, which is made at first use and reused later. The name is
    // taken by value because the coroutine still needs it after the wait.
    QCoro::Task<> _gate(QString call, bool hold) {
        if (!hold) co_return;
        auto& timer = _gates[call];
        if (!timer) {
            timer = std::make_unique<QTimer>();
            timer->setSingleShot(true);
        }
        // Each call waits for a release of its own.
        _released.remove(call);
        // Entered before the wait begins, so held() already tells a test that the call can be
        // released.
        _waiting.insert(call);
        SignalWait wait;
        wait.endOn(timer.get(), &QTimer::timeout);
        co_await wait;
        _waiting.remove(call);
    }
    // Each timer has its own heap object, so its address stays the same for a running wait while
    // other gates are added.
    std::map<QString, std::unique_ptr<QTimer>> _gates;
    int _making = 0;
    QSet<QString> _released;
    QSet<QString> _waiting;
};

inline MailHeaderItem ms1Header(qint64 uid, const QString& subject, const QString& from, std::optional<QDateTime> date = {},
                                bool read = false) {
    MailHeaderItem h;
    h.uid = uid;
    h.s = subject;
    h.fn = from;
    h.fa = from.toLower().remove(u' ') + QStringLiteral("@example.org");
    h.d = date;
    h.r = read;
    h.mid = QStringLiteral("<m%1@example.org>").arg(uid);
    return h;
}

// A day in March 2026, in UTC so that the machine's time zone has no say: ms1Day(5) is 5 March,
// 09:00.
inline QDateTime ms1Day(int day, int hour = 9) {
    return QDateTime(QDate(2026, 3, day), QTime(hour, 0), QTimeZone::utc());
}

class MailPageFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        auto recording = std::make_unique<RecordingPreferences>();
        // A borrowed pointer, taken before the ownership moves on. It is for use until TearDown
        // replaces the instance.
        prefs = recording.get();
        Preferences::setInstance(std::move(recording));
        db = openFreshSessionDatabase();
        MailTemplateRepository::ensureTable(database().sql());
        EmailAccountRepository::ensureTable(database().sql());
        // The repositories are single instances that outlive a test, so what they loaded from an
        // earlier database is dropped before the page reads them.
        EmailAccountRepository::instance().unload();
        unloadDeviceStores();
        mailAccountColors().resetForTests();
        MailBodyView::_rememberedPlain.reset();
        L10nService::instance().ensureLoaded();
        // Fixes the language, so texts can be compared whatever the machine is set to.
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    }
    void TearDown() override {
        // No answer may come after its source is gone.
        source.releaseAll();
        // The wait also runs the event loop, which the released timers need in order to fire. It
        // is an EXPECT, so the cleanup below still runs when a call hangs.
        EXPECT_TRUE(QTest::qWaitFor([this] { return !source.anyHeld(); }, 10000));
        page.reset();
        // Objects the page left to deleteLater go now, while the database and preferences they may
        // use are still there.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EmailAccountRepository::instance().unload();
        unloadDeviceStores();
        mailAccountColors().resetForTests();
        setSessionDatabase(nullptr);
        Preferences::setInstance(nullptr);
        MailBodyView::_rememberedPlain.reset();
    }
    EmailAccount addAccount(const QString& id, const QString& address, const QString& type = QStringLiteral("imap")) {
        EmailAccount a;
        a.id = id;
        a.displayName = id.toUpper();
        a.emailAddress = address;
        a.username = QStringLiteral("u");
        a.incomingType = type;
        a.incomingHost = QStringLiteral("127.0.0.1");
        a.outgoingHost = QStringLiteral("127.0.0.1");
        EmailAccountRepository::instance().upsert(a);
        // Creation order is the account order: one second apart.
        database().sql().exec(QStringLiteral("UPDATE email_accounts SET created_at = ? WHERE id = ?"),
                              {QStringLiteral("2026-01-01 00:00:%1").arg(++_created, 2, 10, QChar(u'0')), id});
        // The time was changed behind the repository's back, so it has to load again to see the
        // new order.
        EmailAccountRepository::instance().unload();
        return a;
    }
    // Opens the page on the fake source. Tables and holds for its first fetches should be set
    // before this call, as the page may start asking at once.
    MailPage& open(int width = 1200, int height = 700) {
        page = std::make_unique<MailPage>([this] { ++backs; }, nullptr, &source);
        page->resize(width, height);
        page->show();
        return *page;
    }
    // The screen's first steps run on later turns: wait until the list left its loading state and
    // the fresh list's save and prefetches, begun on the turn after its frame, have started.
    bool settled() {
        // Gives false after ten seconds, which is also what a page that never gets an account
        // leads to.
        return QTest::qWaitFor([this] {
            return page && !page->state()._loading && page->state()._account.has_value() && page->_afterFrameWork == 0;
        }, 10000);
    }

    static void unloadDeviceStores() {
        MailFolderRepository::instance().unload();
        MailTranslationRepository::instance().unload();
        MailAttachmentFileRepository::instance().unload();
        MailDraftRepository::instance().unload();
    }
    // Closes the accounts dialog the screen opened, as the user's Close would.
    bool closeAccountsDialog() {
        EmailAccountsListDialog* dialog = nullptr;
        const bool shown = QTest::qWaitFor([&] {
            dialog = page ? page->findChild<EmailAccountsListDialog*>() : nullptr;
            return dialog && dialog->isVisible();
        }, 10000);
        if (!shown) return false;
        dialog->reject();
        return true;
    }

    RecordingPreferences* prefs = nullptr;
    std::shared_ptr<AppDatabase> db;
    FakeMailSource source;
    // Declared after `source`, so it is destroyed first and never outlives the source it points
    // to.
    std::unique_ptr<MailPage> page;
    int backs = 0;
    // Counts the accounts of one test, as each test has a fixture object of its own. The first
    // gets second 01, the second 02; two digits keep the times in order as text too.
    int _created = 0;
};

} // namespace zelvora::test
