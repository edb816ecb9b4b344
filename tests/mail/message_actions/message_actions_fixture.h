/*
 * Lets MailMessageActions run in a test without a mail server or the real screen. An action calls
 * ActionsSource, which writes the call down as text such as "seen:a1|INBOX|5|1", may park it on a
 * timer, and then throws or returns what the test prepared. ActionsHost answers questions about
 * accounts, mailboxes and the open view from a plain MailPageState and records what is asked of
 * it. ActionsFixture joins the two: a test fills the state and `hold` before it starts an action,
 * and TearDown lets parked calls finish while the host still lives.
 */
#pragma once

#include "mail/mail_page/mail_page_fixture.h"

#include "ui/mail/keyboard_actions_dialog.h"
#include "ui/mail/mail_message_actions.h"

#include <QLabel>
#include <QWidget>
#include <map>

namespace zelvora::test {

// The screen's engine seam with the action calls recorded; a call listed in `hold` waits until
// the test releases it, one named in `fail` throws its text.
class ActionsSource : public FakeMailSource {
  public:
    QStringList actions;
    // Looked at once, as the call comes in: taking a prefix out later frees nothing, open() does
    // that. Matching is by prefix alone, so "seen:a1" also catches an account a10.
    QSet<QString> hold;                 // call prefixes ("seen:a1") that wait
    // Looked up after the wait, so a test can park a call first and then decide that it fails.
    QHash<QString, QString> fail;       // call prefix → error text
    QHash<QString, bool> movedToTrash;  // account id → deleteMessages' answer
    qint64 emptied = 0;

    bool waiting(const QString& prefix) const {
        for (const QString& c : _held)
            if (c.startsWith(prefix)) return true;
        return false;
    }
    // Starts the timers and returns; the parked coroutines go on only when the event loop runs, so
    // a test has to spin it before it looks at results.
    void open(const QString& prefix) {
        for (auto& [call, timer] : _doors)
            if (call.startsWith(prefix)) timer->start(0);
    }
    void openAll() { open(QString()); }
    bool anyWaiting() const { return !_held.isEmpty(); }

    QCoro::Task<> setImapSeen(EmailAccount account, QString path, QList<qint64> uids, bool seen) override {
        const QString call = QStringLiteral("seen:%1|%2|%3|%4").arg(account.id, path, uidText(uids)).arg(seen ? 1 : 0);
        // A QCoro task starts running when it is called, so the call is already in `actions`, and
        // in `_held` if it has to wait, before the co_await.
        auto door = _door(call);
        co_await std::move(door);
        _throwIfFailing(call);
    }
    QCoro::Task<> setImapFlag(EmailAccount account, QString path, QList<qint64> uids, int colour) override {
        const QString call = QStringLiteral("flag:%1|%2|%3|%4").arg(account.id, path, uidText(uids)).arg(colour);
        auto door = _door(call);
        co_await std::move(door);
        _throwIfFailing(call);
    }
    QCoro::Task<bool> deleteMessages(EmailAccount account, QList<MailHeaderItem> rows, std::optional<QString> path) override {
        QList<qint64> uids;
        // A row without a UID is written as its negated sequence number, so seq 4 shows as -4 and
        // can't be mistaken for UID 4; with neither it is 0.
        for (const MailHeaderItem& r : rows) uids << r.uid.value_or(-r.seq.value_or(0));
        const QString call = QStringLiteral("delete:%1|%2|%3").arg(account.id, path.value_or(QStringLiteral("-")), uidText(uids));
        auto door = _door(call);
        co_await std::move(door);
        _throwIfFailing(call);
        // Read after the wait, so the answer can still be changed while the call is parked; an
        // account with no entry answers true.
        co_return movedToTrash.value(account.id, true);
    }
    QCoro::Task<qint64> emptyImapMailbox(EmailAccount account, QString path) override {
        const QString call = QStringLiteral("empty:%1|%2").arg(account.id, path);
        auto door = _door(call);
        co_await std::move(door);
        _throwIfFailing(call);
        co_return emptied;
    }

    static QString uidText(const QList<qint64>& uids) {
        QStringList parts;
        for (qint64 u : uids) parts << QString::number(u);
        return parts.join(u',');
    }

  private:
    void _throwIfFailing(const QString& call) {
        for (auto it = fail.constBegin(); it != fail.constEnd(); ++it)
            if (call.startsWith(it.key())) throw std::runtime_error(it.value().toStdString());
    }
    // Recorded as it is asked; waits while a held prefix matches.
    QCoro::Task<> _door(QString call) {
        actions << call;
        const bool held = std::any_of(hold.begin(), hold.end(), [&](const QString& p) { return call.startsWith(p); });
        if (!held) co_return;
        // Calls with the same text share one timer, so a single open() starts it for both. The
        // timer stays in the map after use and serves the next such call.
        auto& timer = _doors[call];
        if (!timer) {
            timer = std::make_unique<QTimer>();
            timer->setSingleShot(true);
        }
        // Entered before the wait so that waiting() is true as soon as the call has come in, and
        // removed after it, which is what TearDown watches for.
        _held.insert(call);
        SignalWait wait;
        wait.endOn(timer.get(), &QTimer::timeout);
        co_await wait;
        _held.remove(call);
    }
    std::map<QString, std::unique_ptr<QTimer>> _doors;
    QSet<QString> _held;
};

// The mail screen as the actions see it: the page state and a record of what was asked of it.
class ActionsHost : public QWidget, public MailMessageActionsHost {
  public:
    MailPageState state;
    int session = 0;
    int changes = 0;
    int refreshes = 0;
    int focused = 0;
    int replies = 0;
    int forwards = 0;
    QStringList snacks;
    QStringList boxLoads;
    QList<MailHeaderRef> opened;

    MailPageState& pageState() override { return state; }
    void pageChanged() override { ++changes; }
    // Headers are const and shared, so a changed row is a new object. List, selection and current
    // message must all move to it, or one of them would keep the old values.
    void replaceInList(const QList<std::pair<MailHeaderRef, MailHeaderRef>>& swaps) override {
        for (const auto& [old, changed] : swaps) {
            std::replace(state._messages.begin(), state._messages.end(), old, changed);
            std::replace(state._selected.begin(), state._selected.end(), old, changed);
            if (state._current == old) state._current = changed;
        }
        ++changes;
    }
    std::optional<EmailAccount> accountFor(const MailHeaderItem& h) const override {
        if (h.acc)
            if (const EmailAccount* a = EmailAccountRepository::instance().byId(*h.acc)) return *a;
        return state._account;
    }
    // "inbox" in any letter case gives nullopt, "Archive" gives "Archive". A row without a box
    // takes the open IMAP path as it stands, and outside that view it also yields nullopt.
    std::optional<QString> mailboxFor(const MailHeaderItem& h) const override {
        if (!h.box) return state._view == u"IMAP_FOLDER" ? state._imapPath : std::nullopt;
        if (h.box->compare(QLatin1String("INBOX"), Qt::CaseInsensitive) == 0) return std::nullopt;
        return h.box;
    }
    std::optional<QString> rolePath(MailboxRole role) const {
        if (!state._account) return std::nullopt;
        return state._boxesByAccount.value(state._account->id).pathOf(role);
    }
    bool sentView() const override {
        if (state._unifiedKind) return *state._unifiedKind == u"sent";
        // The path is tested first because two empty optionals compare equal: with no path and no
        // sent box, the comparison alone would say yes.
        return state._view == u"IMAP_FOLDER" && state._imapPath && state._imapPath == rolePath(MailboxRole::sent);
    }
    std::optional<QString> trashViewPath() const override {
        if (state._unifiedKind || state._view != u"IMAP_FOLDER" || !state._imapPath) return std::nullopt;
        return state._imapPath == rolePath(MailboxRole::trash) ? state._imapPath : std::nullopt;
    }
    bool draftsSelected() const override {
        return state._view == u"DRAFTS" && !state._userFolderId && !state._imapPath && !state._templateFolderId;
    }
    std::function<bool()> viewTest() const override {
        // The mark is taken now and compared when the function is called, so an action can tell
        // after a wait whether the view has changed. The lambda keeps `this` and must not be
        // called once the host is gone.
        const QString mark = viewMark();
        return [this, mark] { return viewMark() == mark; };
    }
    QString viewMark() const {
        // After threeAccounts() this is "0|a1|UNIFIED||inbox". Selection and current message are
        // left out, so changing them does not count as leaving the view.
        return QStringLiteral("%1|%2|%3|%4|%5")
            .arg(session)
            .arg(state._account ? state._account->id : QString(), state._view, state._imapPath.value_or(QString()),
                 state._unifiedKind.value_or(QString()));
    }
    QCoro::Task<> selectMessage(MailHeaderRef header) override {
        state._current = header;
        opened << header;
        co_return;
    }
    QCoro::Task<> refreshCurrentList() override {
        ++refreshes;
        co_return;
    }
    void loadBoxes(const EmailAccount& account) override { boxLoads << account.id; }
    QCoro::Task<> openReply() override {
        ++replies;
        co_return;
    }
    QCoro::Task<> openForward() override {
        ++forwards;
        co_return;
    }
    void focusList() override { ++focused; }
    void showSnack(const QString& text) override { snacks << text; }
    QWidget* hostWidget() override { return this; }
};

inline MailHeaderRef ms2aRow(qint64 uid, const QString& acc, const QString& box = QStringLiteral("INBOX"), bool read = false,
                             int flag = -1) {
    // The day number stays within 1 to 27: UID 5 gives 6, UID 30 gives 4.
    MailHeaderItem h = ms1Header(uid, QStringLiteral("mail %1").arg(uid), QStringLiteral("Ann Lee"), ms1Day(1 + int(uid % 27)), read);
    h.acc = acc;
    h.box = box;
    h.fl = flag;
    return std::make_shared<const MailHeaderItem>(h);
}

class ActionsFixture : public MailPageFixture {
  protected:
    void SetUp() override {
        MailPageFixture::SetUp();
        host = std::make_unique<ActionsHost>();
        host->resize(1000, 640);
        actions = new MailMessageActions(*host, actionSource, host.get());
    }
    void TearDown() override {
        // Parked coroutines may still use the host, so they must end before it is destroyed. The
        // wait below runs the event loop that fires the timers, and as an EXPECT it lets the
        // clean-up go on if ten seconds pass.
        actionSource.openAll();
        EXPECT_TRUE(QTest::qWaitFor([this] { return !actionSource.anyWaiting(); }, 10000));
        closeQuestions();
        host.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        MailPageFixture::TearDown();
    }
    // Hooks of the moves, recording what they were given.
    void withMoves() {
        // The captured `this` lives in the std::function, not in the coroutine frame. That is
        // enough because these hooks never suspend; one that did would need its std::function kept
        // in place until it ends.
        actions->dropToImapMailbox = [this](MailHeaderRef h, EmailAccount a, QString path) -> QCoro::Task<> {
            moves << QStringLiteral("drop:%1|%2|%3").arg(a.id, path).arg(*h->uid);
            co_return;
        };
        actions->moveMessageToFolder = [this](MailHeaderRef h) -> QCoro::Task<> {
            moves << QStringLiteral("move:%1").arg(h->uid.value_or(-1));
            co_return;
        };
        actions->copyMessageToFolder = [this](MailHeaderRef h, EmailAccount a) -> QCoro::Task<> {
            moves << QStringLiteral("copy:%1|%2").arg(a.id).arg(h->uid.value_or(-1));
            co_return;
        };
    }
    static MailAccountBoxes roleBoxes() {
        MailAccountBoxes b;
        const auto box = [](const QString& path, MailboxRole role) {
            MailboxInfo i;
            i.path = path;
            i.name = path;
            i.role = role;
            return i;
        };
        b.boxes = {box(QStringLiteral("INBOX"), MailboxRole::inbox), box(QStringLiteral("Sent"), MailboxRole::sent),
                   box(QStringLiteral("Junk"), MailboxRole::junk), box(QStringLiteral("Archive"), MailboxRole::archive),
                   box(QStringLiteral("Trash"), MailboxRole::trash)};
        return b;
    }
    // Two IMAP accounts and a POP3 one; the first is current, the unified inbox is open.
    void threeAccounts() {
        a1 = addAccount(QStringLiteral("a1"), QStringLiteral("ann@example.org"));
        a2 = addAccount(QStringLiteral("a2"), QStringLiteral("bob@example.org"));
        p3 = addAccount(QStringLiteral("p3"), QStringLiteral("cy@example.org"), QStringLiteral("pop3"));
        EmailAccountRepository::instance().reload();
        host->state._account = *EmailAccountRepository::instance().byId(QStringLiteral("a1"));
        host->state._view = QStringLiteral("UNIFIED");
        host->state._unifiedKind = QStringLiteral("inbox");
        host->state._boxesByAccount.insert(QStringLiteral("a1"), roleBoxes());
        host->state._boxesByAccount.insert(QStringLiteral("a2"), roleBoxes());
    }
    void openImapBox(const QString& path) {
        // Has to be cleared, as sentView() and trashViewPath() look at the unified kind before the
        // path.
        host->state._unifiedKind.reset();
        host->state._view = QStringLiteral("IMAP_FOLDER");
        host->state._imapPath = path;
    }
    // The open question, once it shows.
    KeyboardActionsDialog* question() {
        KeyboardActionsDialog* d = nullptr;
        (void)QTest::qWaitFor([&] {
            // Searched anew on each try, since the dialog may be made only after an awaited step.
            // If ten seconds pass, the caller gets what was found last: null, or a dialog that is
            // not visible.
            d = host->findChild<KeyboardActionsDialog*>(QStringLiteral("mail-empty-trash-dialog"));
            return d && d->isVisible();
        }, 10000);
        return d;
    }
    static QString questionText(KeyboardActionsDialog* d) {
        QStringList texts;
        for (QLabel* l : d->findChildren<QLabel*>()) texts << l->text();
        return texts.join(u'\n');
    }
    void closeQuestions() {
        if (!host) return;
        for (auto* d : host->findChildren<KeyboardActionsDialog*>()) d->reject();
    }
    // The entries as text: values, "|" for a divider, "flag:<current>" for the flag row.
    static QStringList shape(const QList<MailMenuEntry>& entries) {
        QStringList out;
        for (const MailMenuEntry& e : entries) {
            if (e.kind == MailMenuEntry::Kind::divider) out << QStringLiteral("|");
            else if (e.kind == MailMenuEntry::Kind::flagRow) out << QStringLiteral("flag:%1").arg(e.flagIndex);
            else out << e.value;
        }
        return out;
    }
    QStringList rowSubjects() const {
        QStringList out;
        // Gives UIDs, not subjects, in list order; each row must have a UID, as it is
        // dereferenced.
        for (const MailHeaderRef& h : host->state._messages) out << QString::number(*h->uid);
        return out;
    }

    ActionsSource actionSource;
    std::unique_ptr<ActionsHost> host;
    MailMessageActions* actions = nullptr;
    QStringList moves;
    EmailAccount a1, a2, p3;
};

} // namespace zelvora::test
