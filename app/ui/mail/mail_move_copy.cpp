/*
 * Moves and copies mail messages, picks library folders for imports, and packs message keys for
 * drag and drop. The account's incomingType chooses the route: an IMAP account asks the server
 * through the host's source(), while other accounts only change the folder assignment kept in
 * MailFolderRepository. The move dialogs end in the same steps as the drops, so a server move goes
 * through _dropToImapMailbox either way. Methods that still touch the page after a wait take the
 * session number first and compare it with _still afterwards. Page state belongs to the host,
 * which has to be told through pageChanged() after a change.
 */
#include "ui/mail/mail_move_copy.h"

#include "repositories/library_tree_repository.h"
#include "repositories/mail_folder_repository.h"
#include "services/settings/l10n_service.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/icons/icon_painter.h"
#include "ui/mail/mail_move_dialog.h"
#include "ui/mail/mail_page_source.h"
#include "ui/mail/mail_role_look.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeData>
#include <QWidget>
#include <algorithm>

namespace zelvora {

namespace {

QString mmcTr(const char* key) { return L10nService::instance().tr(QString::fromLatin1(key)); }

QString mmcErrorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

// Searches the folders of every account by id alone, so a hit may belong to another account and
// callers have to compare accountId themselves. The folder is returned as a copy.
std::optional<MailFolder> mmcDeviceFolder(const QString& id) {
    for (const MailFolder& f : MailFolderRepository::instance().folders())
        if (f.id == id) return f;
    return std::nullopt;
}

} // namespace

// Two keys a and b become ["a","b"]. An empty list becomes [], which decodes to an empty list and
// not to nullopt.
QByteArray mailEncodeDragKeys(const QStringList& keys) {
    return QJsonDocument(QJsonArray::fromStringList(keys)).toJson(QJsonDocument::Compact);
}

std::optional<QStringList> mailDecodeDragKeys(const QByteArray& bytes) {
    // Checked before parsing, so an oversized payload costs no JSON work. Exactly 1048576 bytes
    // still pass.
    if (bytes.size() > kMailDragMaxBytes) return std::nullopt;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) return std::nullopt;
    QStringList keys;
    for (const QJsonValue& v : doc.array()) {
        // One bad entry rejects the whole payload: ["a",3] gives nullopt, not a list with just
        // "a", so a drop never acts on part of a selection.
        if (!v.isString() || v.toString().isEmpty()) return std::nullopt;
        keys << v.toString();
    }
    return keys;
}

QMimeData* mailDragMimeData(const QStringList& keys) {
    auto* mime = new QMimeData();
    mime->setData(kMailKeysMime, mailEncodeDragKeys(keys));
    return mime;
}

std::optional<QStringList> mailDragKeysOf(const QMimeData* mime) {
    if (!mime || !mime->hasFormat(kMailKeysMime)) return std::nullopt;
    return mailDecodeDragKeys(mime->data(kMailKeysMime));
}

// The host is called during construction, so its hostWidget() has to work by then. It is kept by
// reference and must outlive this object.
MailMoveCopy::MailMoveCopy(MailMoveCopyHost& host) : QObject(host.hostWidget()), _host(host) {}

void MailMoveCopy::_snack(const QString& text, int seconds) {
    TimedSnackBarOptions options;
    // Zero, the default argument, leaves the duration that TimedSnackBarOptions starts with.
    if (seconds > 0) options.duration = std::chrono::seconds(seconds);
    TimedSnackBar::showIn(_host.hostWidget(), text, options);
}

// A session taken as 3 before a wait and read as 4 after it gives false, so the caller stops
// before an old answer changes the new screen.
bool MailMoveCopy::_still(const QPointer<MailMoveCopy>& self, int session) const {
    return self && _host.session() == session;
}

// The arguments are taken by value because the coroutine goes on after its caller's expressions
// are gone. All refusals come before the first change of the page state, so a refused drop leaves
// the list as it was.
QCoro::Task<> MailMoveCopy::_dropToImapMailbox(MailHeaderRef message, EmailAccount account, QString path) {
    if (!message) co_return;
    const QPointer<MailMoveCopy> self(this);
    const int session = _host.session();
    const std::optional<EmailAccount> own = _host.accountFor(*message);
    if (!own) co_return;
    if (own->id != account.id) {
        _snack(mmcTr("mbox_crossAccount"));
        co_return;
    }
    if (own->incomingType != u"imap") {
        _snack(mmcTr("mailServerFolderError"));
        co_return;
    }
    // Tests whether either optional holds a value, not whether the number is zero. One of the two
    // is needed to name the message to the server. This path ends silently; _moveMessageToFolder
    // reports the same case before it opens its dialog.
    if (!message->uid && !message->seq) co_return;
    // A message without a known mailbox counts as lying in INBOX. The comparison ignores letter
    // case, so a drop from "INBOX" on "Inbox" asks nothing of the server.
    const QString source = _host.mailboxFor(*message).value_or(QStringLiteral("INBOX"));
    if (source.compare(path, Qt::CaseInsensitive) == 0) co_return;
    // The label is worked out as a string of its own before the wait, so the message at the end
    // needs no iterator into a map that may have changed. A null tree is passed when the account's
    // boxes are not loaded.
    const auto boxes = _host.pageState()._boxesByAccount.constFind(account.id);
    const QString label = mailBoxLabel(boxes == _host.pageState()._boxesByAccount.cend() ? nullptr : &*boxes, path);

    // Off the screen before the server is asked: the user goes on at once.
    MailPageState& s = _host.pageState();
    s._messages.removeAll(message);
    s._selected.removeAll(message);
    // The open message has to go along with its row, or the reading pane would keep showing a
    // message that is no longer in the list.
    if (s._current == message) {
        s._current = nullptr;
        s._currentBody.reset();
    }
    _host.pageChanged();

    // These copies live in the coroutine frame, so they last through the whole wait, whatever
    // happens to the page's own data.
    const EmailAccount mover = *own;
    const std::optional<qint64> uid = message->uid;
    const std::optional<qint64> seq = message->seq;
    std::optional<QString> failure;
    try {
        auto move = _host.source().moveImapMessage(mover, source, path, uid, seq);
        co_await std::move(move);
    } catch (const std::exception& e) {
        // The error is only stored here, so success and failure both pass the _still check below
        // before anything is shown.
        failure = mmcErrorText(e);
    }
    if (!_still(self, session)) co_return;
    if (failure) {
        _snack(mmcTr("mailServerFolderError") + QStringLiteral(": ") + *failure);
        // The row left the list before the server answered. After a failure the list is asked for
        // again, which avoids guessing where the row belonged.
        _host.refreshCurrentList();
        co_return;
    }
    _snack(mmcTr("mailMovedHint").replace(QStringLiteral("{name}"), label), 2);
    _host.loadBoxes(account);
}

QCoro::Task<> MailMoveCopy::_dropToInbox(MailHeaderRef message) {
    if (!message) co_return;
    const std::optional<EmailAccount> own = _host.accountFor(*message);
    if (!own) co_return;
    if (own->incomingType == u"imap") {
        auto move = _dropToImapMailbox(message, *own, QStringLiteral("INBOX"));
        co_await std::move(move);
        co_return;
    }
    const std::optional<QString> key = _host.effectiveId(*message);
    if (!key) co_return;
    // An assignment without a folder id is how a message goes back to the inbox here; the inbox
    // row of the local move dialog does the same.
    MailFolderRepository::instance().assignMessage(own->id, std::nullopt, *key);
    _host.pageChanged();
}

void MailMoveCopy::_dropToUserFolder(const MailHeaderRef& message, const QString& folderId) {
    if (!message) return;
    const std::optional<EmailAccount> own = _host.accountFor(*message);
    if (!own) return;
    const std::optional<MailFolder> folder = mmcDeviceFolder(folderId);
    // Needed because mmcDeviceFolder looks through all accounts. Without it a message could be
    // filed under a folder its own account doesn't have.
    if (folder && folder->accountId != own->id) {
        _snack(mmcTr("mbox_crossAccount"));
        return;
    }
    const std::optional<QString> key = _host.effectiveId(*message);
    if (!key) return;
    if (!folder) {
        // Filing into a folder that is gone would hide the message from every view.
        _snack(mmcTr("mailFolderGone"));
        _host.pageChanged();
        return;
    }
    MailFolderRepository::instance().assignMessage(own->id, folderId, *key);
    _snack(mmcTr("mailMovedHint").replace(QStringLiteral("{name}"), folder->name), 2);
    _host.pageChanged();
}

QList<MailboxInfo> MailMoveCopy::_boxChoices(const EmailAccount& account, const QString& current) const {
    const MailPageState& s = _host.pageState();
    // Keeps "not loaded" apart from a loaded list before value() is used, which would otherwise
    // build a default tree.
    if (!s._boxesByAccount.contains(account.id)) return {};
    QList<MailboxInfo> out;
    QSet<QString> seen;
    for (const MailboxInfo& b : s._boxesByAccount.value(account.id).selectable()) {
        // The current mailbox is matched in any letter case, since callers pass it in upper case,
        // but duplicates are matched exactly. "Work" and "work" are both offered, unless current
        // is "WORK", which drops both.
        if (b.path.compare(current, Qt::CaseInsensitive) == 0 || seen.contains(b.path)) continue;
        seen.insert(b.path);
        out << b;
    }
    return out;
}

namespace {

const QColor kMmcRoleInk(0x1D, 0x60, 0x73);

// Mailboxes with a known role show the translated role name and the others their path. The value
// is the path in both cases, so the answer can be used directly as the move or copy target.
QList<MailDialogOption> mmcBoxOptions(const QList<MailboxInfo>& boxes) {
    QList<MailDialogOption> options;
    for (const MailboxInfo& b : boxes)
        options << MailDialogOption{mailRoleIcon(b.role, kMmcRoleInk, 20), b.role == MailboxRole::other ? b.path : mailRoleLabel(b.role),
                                    {}, b.path};
    return options;
}

} // namespace

QCoro::Task<> MailMoveCopy::_moveMessageToFolder(MailHeaderRef message) {
    if (!message) co_return;
    const QPointer<MailMoveCopy> self(this);
    const int session = _host.session();
    const std::optional<EmailAccount> own = _host.accountFor(*message);
    if (!own) co_return;
    // Accounts without server folders get the device folder dialog. It runs its own checks and
    // takes its own session number, so nothing is left to do here after it.
    if (own->incomingType != u"imap") {
        auto local = _moveMessageToLocalFolder(message);
        co_await std::move(local);
        co_return;
    }
    if (!message->uid && !message->seq) {
        _snack(mmcTr("mailMoveNoMessageId"));
        co_return;
    }
    const QString current = _host.mailboxFor(*message).value_or(QStringLiteral("INBOX")).toUpper();
    const QList<MailDialogOption> options = mmcBoxOptions(_boxChoices(*own, current));
    const QString empty = options.isEmpty() ? mmcTr("mailNoUserFolders") : QString();
    const QString name = QStringLiteral("mailMoveDialog");
    const QString title = mmcTr("mailMoveToFolder");
    auto ask = MailOptionDialog::choose(_host.hostWidget(), name, title, options, empty);
    const std::optional<QString> chosen = co_await std::move(ask);
    if (!_still(self, session) || !chosen) co_return;
    const EmailAccount account = *own;
    const QString path = *chosen;
    // The drop path looks up the account and the source mailbox again and takes a new session
    // number, so changes made while the dialog was open are seen.
    auto move = _dropToImapMailbox(message, account, path);
    co_await std::move(move);
}

QCoro::Task<> MailMoveCopy::_copyMessageToFolder(MailHeaderRef message, EmailAccount account) {
    // A sequence number isn't enough here, unlike in a move, because copyImapMessages takes a list
    // of UIDs.
    if (!message || !message->uid) co_return;
    const QPointer<MailMoveCopy> self(this);
    const int session = _host.session();
    const std::optional<QString> box = _host.mailboxFor(*message);
    // Upper case serves only to filter the choices. The copy below gets `box` as the host gave it,
    // empty or in its own spelling.
    const QString current = box.value_or(QStringLiteral("INBOX")).toUpper();
    if (!_host.pageState()._boxesByAccount.contains(account.id)) co_return;
    const QList<MailDialogOption> options = mmcBoxOptions(_boxChoices(account, current));
    const QString name = QStringLiteral("mailCopyDialog");
    const QString title = mmcTr("mctx_copyTo");
    auto ask = MailOptionDialog::choose(_host.hostWidget(), name, title, options);
    const std::optional<QString> chosen = co_await std::move(ask);
    if (!_still(self, session) || !chosen) co_return;
    const QList<qint64> uids{*message->uid};
    const QString target = *chosen;
    // There is no catch around this wait: a throw leaves the coroutine at once, so the success
    // message and the reload of the boxes are skipped.
    auto copy = _host.source().copyImapMessages(account, box, uids, target);
    co_await std::move(copy);
    if (!_still(self, session)) co_return;
    _snack(mmcTr("mctx_copied"));
    _host.loadBoxes(account);
}

QCoro::Task<> MailMoveCopy::_moveMessageToLocalFolder(MailHeaderRef message) {
    if (!message) co_return;
    const QPointer<MailMoveCopy> self(this);
    const int session = _host.session();
    const std::optional<EmailAccount> own = _host.accountFor(*message);
    if (!own) co_return;
    const std::optional<QString> key = _host.effectiveId(*message);
    if (!key) {
        _snack(mmcTr("mailMoveNoMessageId"));
        co_return;
    }
    const QColor ink = _host.hostWidget()->palette().color(QPalette::WindowText);
    // The inbox row carries no folder id. Its empty value therefore means "inbox" after the
    // dialog, while a missing value means the dialog was dismissed.
    QList<MailDialogOption> options{{mailRoleIcon(MailboxRole::inbox, kMmcRoleInk, 20), mailRoleLabel(MailboxRole::inbox), {}, {}}};
    const QList<MailFolder> folders = MailFolderRepository::instance().foldersForAccount(own->id);
    for (const MailFolder& f : folders)
        options << MailDialogOption{IconPainter::icon(IconFamily::compact, QStringLiteral("folder"), ink, 20), f.name, {}, f.id};
    const QString empty = folders.isEmpty() ? mmcTr("mailNoUserFolders") : QString();
    const QString name = QStringLiteral("mailLocalMoveDialog");
    const QString title = mmcTr("mailMoveToFolder");
    auto ask = MailOptionDialog::choose(_host.hostWidget(), name, title, options, empty);
    const std::optional<QString> chosen = co_await std::move(ask);
    if (!_still(self, session) || !chosen) co_return;
    if (chosen->isEmpty()) {
        MailFolderRepository::instance().assignMessage(own->id, std::nullopt, *key);
    } else if (const std::optional<MailFolder> folder = mmcDeviceFolder(*chosen); folder && folder->accountId == own->id) {
        MailFolderRepository::instance().assignMessage(own->id, *chosen, *key);
    } else {
        // Deleted while the dialog was open.
        _snack(mmcTr("mailFolderGone"));
    }
    _host.pageChanged();
}

QList<MailLibraryFolderChoice> MailMoveCopy::_libraryFolderChoices() {
    const LibraryTreeRepository& tree = LibraryTreeRepository::instance();
    QList<MailLibraryFolderChoice> out;
    // The root counts as seen from the start, so a node that claims it as a child can't list it or
    // walk it again.
    QSet<QString> seen{LibraryTreeRepository::rootId};
    // Bounded by the folders seen: a broken parent chain cannot loop.
    const std::function<void(const QString&, int)> walk = [&](const QString& parent, int depth) {
        for (const LibraryNode& n : tree.childrenOf(parent)) {
            // Skipping the trash before the recursion leaves out its whole subtree. With A holding
            // B, and C next to A, the result is A at depth 0, B at 1, C at 0.
            if (n.id == LibraryTreeRepository::trashId || seen.contains(n.id)) continue;
            seen.insert(n.id);
            out << MailLibraryFolderChoice{depth, n.id, n.titleKo};
            walk(n.id, depth + 1);
        }
    };
    walk(LibraryTreeRepository::rootId, 0);
    return out;
}

QCoro::Task<std::optional<QString>> MailMoveCopy::_pickImportFolder(QWidget* parent, QSet<QString> kinds,
                                                                   MailImportFolderKeys keys) {
    const QList<MailLibraryFolderChoice> choices = _libraryFolderChoices();
    const bool inbox = kinds.contains(QStringLiteral("agenda")) || kinds.contains(QStringLiteral("minutes"));
    // With agenda or minutes among the kinds the inbox row is always on offer, so the alert
    // appears only when the picker would have no row at all.
    if (choices.isEmpty() && !inbox) {
        const QString name = QStringLiteral("mailNoMatchingFolders");
        const QString title = mmcTr("mailNoMatchingFoldersTitle");
        const QString text = mmcTr("mailNoMatchingFoldersHint");
        const QString ok = mmcTr("commonConfirm");
        auto alert = mailAlert(parent, name, title, text, ok);
        co_await std::move(alert);
        co_return std::nullopt;
    }
    QList<MailPickItem> items;
    if (inbox) items << MailPickItem{mmcTr("mailTminInboxOption"), kInboxChoice};
    for (const MailLibraryFolderChoice& c : choices)
        items << MailPickItem{QString(c.depth, QChar(0x3000)) + c.label, c.id};
    // Prefers the first library folder. With the inbox row at index 0 that folder is at 1, without
    // the row it is at 0. When there are no folders, 0 is the inbox row itself.
    const int selected = choices.isEmpty() ? 0 : (inbox ? 1 : 0);
    const QString title = mmcTr("mailTminPickFolderTitle");
    const QString hint = L10nService::instance().tr(keys.hintKey);
    const QString field = mmcTr("mailTminTargetFolder");
    const QString cancel = mmcTr("commonCancel");
    const QString confirm = L10nService::instance().tr(keys.confirmKey);
    const QString fallback = kInboxChoice;
    auto pick = MailFolderPickerDialog::pick(parent, title, hint, field, items, selected, cancel, confirm, fallback);
    const std::optional<QString> chosen = co_await std::move(pick);
    co_return chosen;
}

} // namespace zelvora
