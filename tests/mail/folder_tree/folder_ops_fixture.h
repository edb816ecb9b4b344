/*
 * Gives tests of the mail folder operations a mail source and a host screen whose answers the test
 * decides. The operations run against FakeOpsHost, which hands them its window as dialog parent,
 * its page state and the source it was built on, and logs many of their requests in `calls`.
 * OpsMailSource logs mailbox commands the same way and can make them fail. The free helpers read
 * back what a user would see: the open dialog, the menu entries and the snack bar texts.
 */
#pragma once

#include "mail/mail_page/mail_page_fixture.h"
#include "mail/folder_tree/folder_tree_fixture.h"

#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/mail/keyboard_actions_dialog.h"
#include "ui/mail/mail_folder_ops.h"

#include <QLineEdit>
#include <QPushButton>

namespace zelvora::test {

// The engine's mailbox operations as a test decides them: each call is written down and
// answers with `error` when one is set.
class OpsMailSource : public FakeMailSource {
  public:
    std::optional<QString> error;
    qint64 marked = 0;
    // The call is logged before the error check, so a failed attempt shows up in `calls` too. The
    // exception is thrown inside the coroutine and reaches the caller at its co_await; the other
    // three operations work alike.
    QCoro::Task<qint64> markImapMailboxRead(EmailAccount account, QString path) override {
        calls << QStringLiteral("markRead:%1|%2").arg(account.id, path);
        if (error) throw std::runtime_error(error->toStdString());
        co_return marked;
    }
    QCoro::Task<> createImapMailbox(EmailAccount account, QString path) override {
        calls << QStringLiteral("create:%1|%2").arg(account.id, path);
        if (error) throw std::runtime_error(error->toStdString());
        co_return;
    }
    QCoro::Task<> renameImapMailbox(EmailAccount account, QString path, QString newPath) override {
        calls << QStringLiteral("rename:%1|%2|%3").arg(account.id, path, newPath);
        if (error) throw std::runtime_error(error->toStdString());
        co_return;
    }
    QCoro::Task<> deleteImapMailbox(EmailAccount account, QString path) override {
        calls << QStringLiteral("delete:%1|%2").arg(account.id, path);
        if (error) throw std::runtime_error(error->toStdString());
        co_return;
    }
};

// The mail screen as the folder operations see it, writing down what they ask of it.
class FakeOpsHost : public MailFolderOpsHost {
  public:
    explicit FakeOpsHost(MailPageSource& source) : _source(source) {
        window.resize(900, 700);
        window.show();
    }
    MailPageState& pageState() override { return state; }
    void pageChanged() override { calls << QStringLiteral("changed"); }
    int session() const override { return sessionValue; }
    QWidget* dialogParent() override { return &window; }
    MailPageSource& source() override { return _source; }
    // No menu opens: the entries are kept for the test to inspect and the answer set beforehand
    // goes back at once. With `menuAnswer` unset the operation gets nullopt.
    QCoro::Task<std::optional<QString>> showActions(QList<MailMenuEntry> entries) override {
        menus << entries;
        const std::optional<QString> answer = menuAnswer;
        co_return answer;
    }
    QCoro::Task<> loadBoxes(EmailAccount account) override {
        calls << QStringLiteral("loadBoxes:") + account.id;
        if (!realBoxes) co_return;
        try {
            auto task = _source.listBoxes(account);
            const MailAccountBoxes boxes = co_await std::move(task);
            state._boxesByAccount.insert(account.id, boxes);
        } catch (const std::exception&) {
            // The old list stays.
        }
    }
    QCoro::Task<> refreshCurrentList() override {
        calls << QStringLiteral("refresh");
        co_return;
    }
    void fetchInbox() override { calls << QStringLiteral("fetchInbox"); }
    QCoro::Task<> emptyTrash(EmailAccount account, QString path, bool junk) override {
        calls << QStringLiteral("empty:%1|%2|%3").arg(account.id, path, junk ? QStringLiteral("junk") : QStringLiteral("trash"));
        co_return;
    }
    QCoro::Task<> openAccountManager() override {
        calls << QStringLiteral("accounts");
        co_return;
    }
    void replaceInList(const QList<std::pair<MailHeaderRef, MailHeaderRef>>& changes) override {
        calls << QStringLiteral("replace:%1").arg(changes.size());
        // Pairs apply in order over the whole list, so a pair whose old header is not listed
        // changes nothing, though the logged count still includes it.
        for (const auto& [old, fresh] : changes)
            for (MailHeaderRef& h : state._messages)
                if (h == old) h = fresh;
    }
    std::optional<QString> mailboxFor(const MailHeaderItem& h) const override {
        // A header without a box of its own belongs to the open server folder, if one is open. The
        // inbox gives nullopt in any letter case, while "INBOX.Work" comes back whole.
        if (!h.box) return state._view == u"IMAP_FOLDER" ? state._imapPath : std::nullopt;
        if (h.box->compare(QStringLiteral("INBOX"), Qt::CaseInsensitive) == 0) return std::nullopt;
        return h.box;
    }

    MailPageState state;
    int sessionValue = 1;
    QWidget window;
    std::optional<QString> menuAnswer;
    QList<QList<MailMenuEntry>> menus;
    QStringList calls;
    bool realBoxes = false;

  private:
    // Held by reference, so the source must outlive the host.
    MailPageSource& _source;
};

// Finds the open dialog of a type under `root` once it shows.
template <typename D> D* ms2tOpenDialog(QWidget* root, const QString& name = {}) {
    // The event loop runs for up to 10 seconds while the predicate looks again, so a dialog that
    // opens later is still found. An empty name accepts any visible D, the last match wins, and a
    // timeout leaves null for the caller to check.
    D* found = nullptr;
    (void)QTest::qWaitFor([&] {
        for (D* d : root->findChildren<D*>())
            if (d->isVisible() && (name.isEmpty() || d->objectName() == name)) found = d;
        return found != nullptr;
    }, 10000);
    return found;
}

inline QStringList ms2tValues(const QList<MailMenuEntry>& entries) {
    QStringList out;
    for (const MailMenuEntry& e : entries) out << (e.kind == MailMenuEntry::Kind::divider ? QStringLiteral("-") : e.value);
    return out;
}

// The texts of the snack bars shown in `window`.
inline QStringList ms2tSnacks(QWidget* window) {
    QStringList out;
    for (TimedSnackBar* bar : window->findChildren<TimedSnackBar*>()) out << bar->message();
    return out;
}

} // namespace zelvora::test
