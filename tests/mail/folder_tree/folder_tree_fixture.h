/*
 * Drives a real MailFolderTree in widget tests and records what it asks of the page around it. A
 * test fills `state`, calls makeTree, then clicks or drops on rows by their key and compares
 * `calls`. The click, drop and row helpers need the tree that makeTree creates, so it has to come
 * first. The free functions build mailbox lists without a server.
 */
#pragma once

#include "mail/mail_page/mail_page_fixture.h"

#include "ui/mail/mail_folder_tree.h"

#include <QMimeData>
#include <QTest>

namespace zelvora::test {

inline MailboxInfo ms2tBox(const QString& path, MailboxRole role = MailboxRole::other, bool selectable = true,
                           const QString& delimiter = QStringLiteral("/")) {
    MailboxInfo b;
    b.path = path;
    // The name is the part after the last delimiter: "INBOX.Work" with "." gives "Work". An empty
    // delimiter splits at "/" here, yet `b.delimiter` stays empty.
    b.name = path.section(delimiter.isEmpty() ? QStringLiteral("/") : delimiter, -1);
    b.delimiter = delimiter;
    b.selectable = selectable;
    b.role = role;
    return b;
}

// The role mailboxes of a usual IMAP account, and its inbox.
inline QList<MailboxInfo> ms2tRoleBoxes() {
    return {ms2tBox(QStringLiteral("INBOX"), MailboxRole::inbox), ms2tBox(QStringLiteral("Drafts"), MailboxRole::drafts),
            ms2tBox(QStringLiteral("Sent"), MailboxRole::sent), ms2tBox(QStringLiteral("Junk"), MailboxRole::junk),
            ms2tBox(QStringLiteral("Trash"), MailboxRole::trash), ms2tBox(QStringLiteral("Archive"), MailboxRole::archive)};
}

// A tree on a page state of its own, every hook writing what it was asked into `calls`.
class Ms2tTreeFixture : public MailPageFixture {
  protected:
    void makeTree(bool hooks = true) {
        // Accounts are reloaded before the tree exists, and the hooks go in before the build, so
        // requests made while building land in `calls` as well. Passing false leaves the hooks
        // unset.
        EmailAccountRepository::instance().reload();
        tree = std::make_unique<MailFolderTree>(state);
        tree->resize(260, 900);
        tree->show();
        if (hooks) setHooks();
        tree->_buildFolderTree();
    }
    void setHooks() {
        MailFolderTree& t = *tree;
        t.folderPicked = [this] { calls << QStringLiteral("picked"); };
        t.openCompose = [this] { calls << QStringLiteral("compose"); };
        t.fetchInbox = [this] { calls << QStringLiteral("fetchInbox"); };
        t.selectImapMailbox = [this](const QString& p) { calls << QStringLiteral("selectBox:") + p; };
        t.loadDrafts = [this] { calls << QStringLiteral("loadDrafts"); };
        t.openUnified = [this](const QString& k) { calls << QStringLiteral("unified:") + k; };
        t.loadBoxes = [this](const EmailAccount& a) { calls << QStringLiteral("loadBoxes:") + a.id; };
        t.refreshDraftCount = [this] { calls << QStringLiteral("draftCount"); };
        // Reads the flag at call time, so a test can switch `pinch` after the hooks are set.
        t.pinching = [this] { return pinch; };
        t.accountMenu = [this](const EmailAccount& a) { calls << QStringLiteral("accountMenu:") + a.id; };
        t.mailboxMenu = [this](const EmailAccount& a, const QString& p, MailboxRole r) {
            calls << QStringLiteral("boxMenu:%1|%2|%3").arg(a.id, p, mailboxRoleText(r));
        };
        t.imapMailboxMenu = [this](const EmailAccount& a, const MailboxInfo& b) { calls << QStringLiteral("folderMenu:") + a.id + u'|' + b.path; };
        t.userFolderMenu = [this](const MailFolder& f) { calls << QStringLiteral("userMenu:") + f.name; };
        t.addImapMailbox = [this](const EmailAccount& a) { calls << QStringLiteral("addImap:") + a.id; };
        t.addUserFolder = [this](const EmailAccount& a) { calls << QStringLiteral("addUser:") + a.id; };
        t.dropToImapMailbox = [this](const QStringList& k, const EmailAccount& a, const QString& p) {
            calls << QStringLiteral("dropBox:%1|%2|%3").arg(a.id, p, k.join(u','));
        };
        t.dropToInbox = [this](const QStringList& k, const EmailAccount& a) { calls << QStringLiteral("dropInbox:%1|%2").arg(a.id, k.join(u',')); };
        t.dropToUserFolder = [this](const QStringList& k, const QString& id) { calls << QStringLiteral("dropUser:%1|%2").arg(id, k.join(u',')); };
    }
    void TearDown() override {
        // The tree goes before the base fixture tears down what it set up.
        tree.reset();
        MailPageFixture::TearDown();
    }

    QStringList keys() const {
        QStringList out;
        for (const MailTreeRow& r : tree->rows()) out << r.key;
        return out;
    }
    const MailTreeRow& at(const QString& key) const {
        const MailTreeRow* r = tree->row(key);
        // A missing row throws, which fails the test with the key in the message; a reference has
        // no null to return.
        if (!r) throw std::runtime_error("no row " + key.toStdString());
        return *r;
    }
    void click(const QString& key, Qt::MouseButton button = Qt::LeftButton) {
        const QRect rect = tree->rowRect(key);
        // ASSERT_TRUE leaves just this helper: the test is marked failed, but its next lines still
        // run.
        ASSERT_TRUE(rect.isValid()) << key.toStdString();
        QTest::mouseClick(tree->rowsWidget(), button, {}, rect.center() + QPoint(30, 0));
    }
    // Sends a drag of `data` onto the row and drops it there; whether the drop was taken.
    bool drop(const QString& key, const QByteArray& data, const QString& format = MailFolderTree::kKeysMime) {
        // The events keep a pointer to this object, so it has to live until the last one is sent.
        QMimeData mime;
        mime.setData(format, data);
        const QPoint at = tree->rowRect(key).center();
        QWidget* w = tree->rowsWidget();
        QDragEnterEvent enter(at, Qt::MoveAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(w, &enter);
        if (!enter.isAccepted()) return false;
        QDragMoveEvent move(at, Qt::MoveAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(w, &move);
        // Read between move and drop, while the hover is current. A refused enter returns earlier
        // and leaves the value of the previous drag.
        hoverSeen = tree->dropHoverKey();
        if (!move.isAccepted()) {
            QDragLeaveEvent leave;
            QApplication::sendEvent(w, &leave);
            return false;
        }
        QDropEvent dropped(QPointF(at), Qt::MoveAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(w, &dropped);
        return dropped.isAccepted();
    }

    MailPageState state;
    std::unique_ptr<MailFolderTree> tree;
    QStringList calls;
    QString hoverSeen;
    bool pinch = false;
};

} // namespace zelvora::test
