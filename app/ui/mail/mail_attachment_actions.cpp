/*
 * Saves one attachment of the open message: a coroutine asks for the place, settles the target
 * path, downloads to it and reports in a snack bar. An in-app save reserves its name on disk
 * before the download and registers the written file afterwards; an external save takes its path
 * from a save dialog. The screen can restart or go away during a wait, so the account and header
 * are held from the start and the session is checked before the host is used again.
 */
#include "ui/mail/mail_attachment_actions.h"

#include "platform/file_dialog_plugin.h"
#include "platform/plugin_registry.h"
#include "repositories/library_tree_repository.h"
#include "repositories/mail_attachment_file_repository.h"
#include "services/mail/mail_attachment_names.h"
#include "services/settings/l10n_service.h"
#include "services/shell/shell_opener.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/icons/icon_painter.h"
#include "ui/mail/mail_move_copy.h"
#include "ui/mail/mail_move_dialog.h"
#include "ui/mail/mail_page_source.h"
#include "util/state_error.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QScopeGuard>
#include <QWidget>

namespace zelvora {

namespace {

QString maaTr(const char* key) { return L10nService::instance().tr(QString::fromLatin1(key)); }

const QColor kMailSavedGreen(0x2E, 0x7D, 0x32);

} // namespace

MailAttachmentActions::MailAttachmentActions(MailAttachmentActionsHost& host) : QObject(host.hostWidget()), _host(host) {}

void MailAttachmentActions::_snack(const QString& text, int seconds, bool success) {
    TimedSnackBarOptions options;
    // Zero leaves the duration the options come with.
    if (seconds > 0) options.duration = std::chrono::seconds(seconds);
    if (success) options.backgroundColor = kMailSavedGreen;
    TimedSnackBar::showIn(_host.hostWidget(), text, options);
}

// The underscore belongs to the match: "안건_3.pdf" gives "agenda", while "안건.pdf" falls through to
// "book".
QString MailAttachmentActions::_folderKind(const QString& fileName) {
    if (fileName.startsWith(QStringLiteral("안건_"))) return QStringLiteral("agenda");
    if (fileName.startsWith(QStringLiteral("회의록_"))) return QStringLiteral("minutes");
    return QStringLiteral("book");
}

QString MailAttachmentActions::_attachmentsRoot() {
    return QDir(ShellOpener::documentsFolderOrPlatform()).filePath(kFolderName);
}

QString MailAttachmentActions::_inAppFolder(const QString& choice) {
    QString segment = kRootSegment;
    if (choice != MailMoveCopy::kInboxChoice)
        if (const std::optional<LibraryNode> node = LibraryTreeRepository::instance().nodeById(choice)) {
            const QString title = node->titleKo.trimmed();
            segment = title.isEmpty() ? node->id : title;
        }
    // A folder title is free text, so it goes through the same name rule as a file name before it
    // becomes a folder below the root.
    return QDir(_attachmentsRoot()).filePath(mailSafeAttachmentName(segment));
}

QString MailAttachmentActions::_inAppTarget(const QString& choice, const QString& fileName) {
    const QString root = _attachmentsRoot();
    const QString folder = _inAppFolder(choice);
    // Makes the root along with the folder and also succeeds when both exist. It has to come
    // before the canonical paths are read, as canonicalFilePath gives an empty string for a path
    // that does not exist.
    if (!QDir().mkpath(folder)) throw StateError(folder);
    // The folder as it lies on disk must still be inside the attachment folder: a link put in
    // its place would lead the file elsewhere.
    const QString realRoot = QFileInfo(root).canonicalFilePath();
    const QString realFolder = QFileInfo(folder).canonicalFilePath();
    if (realRoot.isEmpty() || !mailPathInFolder(realRoot, realFolder)) throw StateError(folder);
    const QDir dir(folder);
    // The name is taken on disk at once, as an empty file the download then replaces: a second save
    // of the same name that starts before this download ends gets the next number instead of
    // writing over this one.
    for (;;) {
        const QString name = mailUniqueAttachmentName(fileName, [&dir](const QString& n) {
            const QFileInfo f(dir.filePath(n));
            // exists() follows a link, so a link to a missing file reports false; isSymLink()
            // keeps such a name from counting as free.
            return f.exists() || f.isSymLink();
        });
        const QString target = dir.filePath(name);
        if (!mailPathInFolder(folder, target)) throw StateError(target);
        QFile reserved(target);
        // NewOnly makes the open fail if the file exists, so testing and taking the name are one
        // step. On return the destructor closes the file and leaves it empty.
        if (reserved.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return target;
        // Taken between the look and the open: look again. Anything else is a failure.
        const QFileInfo now(target);
        // Nothing holds the name and still the open failed, for instance for lack of write
        // permission. Looking again would offer the same name without end, so this throws.
        if (!now.exists() && !now.isSymLink()) throw StateError(target + QStringLiteral(": ") + reserved.errorString());
    }
}

QCoro::Task<std::optional<QString>> MailAttachmentActions::_pickDownloadLocation() {
    QWidget* host = _host.hostWidget();
    const QColor ink = host->palette().color(QPalette::WindowText);
    // The last field of each option is the answer handed back; _downloadAttachment compares it
    // with "inapp" and treats any other answer as an external save.
    const QList<MailDialogOption> options{
        {IconPainter::icon(IconFamily::glyph, QStringLiteral("folder_rounded"), ink, 22), maaTr("mailDlLocationInApp"),
         maaTr("mailDlLocationInAppHint"), QStringLiteral("inapp")},
        {IconPainter::icon(IconFamily::line, QStringLiteral("save"), ink, 22), maaTr("mailDlLocationExternal"),
         maaTr("mailDlLocationExternalHint"), QStringLiteral("external")},
    };
    const QString name = QStringLiteral("mailDownloadLocation");
    const QString title = maaTr("mailDlLocationTitle");
    const QString cancel = maaTr("commonCancel");
    const QIcon icon = IconPainter::icon(IconFamily::glyph, QStringLiteral("download"), ink, 20);
    auto ask = MailOptionDialog::choose(host, name, title, options, QString(), cancel, icon);
    const std::optional<QString> chosen = co_await std::move(ask);
    co_return chosen;
}

QCoro::Task<> MailAttachmentActions::_downloadAttachment(MailAttachmentInfo attachment) {
    const QPointer<MailAttachmentActions> self(this);
    const int session = _host.session();
    // `self` is tested first because `_host` is a member and cannot be read once this object is
    // deleted. The session number covers the other case, a screen that lives on but has started
    // afresh.
    const auto still = [&] { return self && _host.session() == session; };
    const MailPageState& s = _host.pageState();
    if (!s._account || !s._current) co_return;
    // Account and header are kept in the coroutine's own variables, since the page state may point
    // to another message by the time the dialogs and the download are done.
    const EmailAccount account = *s._account;
    const MailHeaderRef current = s._current;
    // Either number is enough to find the message again; only a header with neither is refused.
    if (account.incomingType != u"imap" || (!current->uid && !current->seq)) {
        _snack(maaTr("mailPopLimit"));
        co_return;
    }
    auto pickLocation = _pickDownloadLocation();
    const std::optional<QString> location = co_await std::move(pickLocation);
    if (!still() || !location) co_return;
    const bool inApp = *location == u"inapp";
    if (inApp && _host.isPackAttachment(attachment)) {
        auto unpack = _host.unpackPackAttachment(attachment);
        co_await std::move(unpack);
        co_return;
    }
    // The empty file that holds the in-app name goes again when nothing was saved into it.
    QString reserved;
    bool saved = false;
    // Runs on every way out, also after this object is gone, so it uses only locals. `reserved`
    // stays empty for an external save, so a file the user picked is never removed here, and the
    // size test spares a file that already has content.
    const auto release = qScopeGuard([&] {
        if (!saved && !reserved.isEmpty() && QFileInfo(reserved).size() == 0) QFile::remove(reserved);
    });
    try {
        std::optional<QString> choice;
        QString target;
        if (inApp) {
            const QSet<QString> kinds{_folderKind(attachment.name)};
            const MailImportFolderKeys keys{QStringLiteral("mailDlPickFolderHint"), QStringLiteral("mailDlPickFolderConfirm")};
            auto pick = MailMoveCopy::_pickImportFolder(_host.hostWidget(), kinds, keys);
            choice = co_await std::move(pick);
            if (!still() || !choice) co_return;
            target = _inAppTarget(*choice, attachment.name);
            reserved = target;
        } else {
            // The dialog proposes a name that is one plain component, whatever the sender wrote.
            const QString suggested = mailSafeAttachmentName(attachment.name);
            const QString title = maaTr("mailDownloadAttachment");
            // Without a registered dialog plugin the Qt one answers instead. An empty path from
            // either ends the save without a message.
            if (auto* dialogs = PluginRegistry::instance().get<FileDialogPlugin>(PluginId::FileDialogs))
                target = dialogs->pickSaveFile(suggested, title);
            else target = QtFileDialogPlugin().pickSaveFile(suggested, title);
            if (!still() || target.isEmpty()) co_return;
        }
        // Worked out from the header held since the start, not from the message now open.
        const std::optional<QString> box = _host.mailboxFor(*current);
        const QString fileName = attachment.name;
        const std::optional<qint64> seq = current->seq;
        const std::optional<qint64> uid = current->uid;
        auto download = _host.source().downloadImapAttachment(account, fileName, box, target, seq, uid);
        const std::optional<QString> written = co_await std::move(download);
        // Set before the session check, so that a file that did arrive is kept even when the
        // screen has moved on.
        saved = written.has_value();
        if (!still()) co_return;
        if (!written) {
            _snack(maaTr("mailAttachmentSaveError"));
            co_return;
        }
        if (inApp) {
            // The file is already on disk here, so a failed registration is only logged and the
            // save is still reported as done.
            try {
                MailAttachmentFileRepository::instance().registerAttachment(*written, attachment.name, *choice,
                                                                            attachment.mediaType, attachment.size);
            } catch (const std::exception& e) {
                qDebug().noquote() << "[MAIL] attachment not registered: error=" << e.what();
            }
            if (!still()) co_return;
        }
        _snack(maaTr("mailAttachmentSaved").replace(QStringLiteral("{path}"), *written), 3, true);
    } catch (const StateError& e) {
        // StateError has its own handler because its text comes from message() rather than what().
        if (still()) _snack(maaTr("mailAttachmentSaveError") + QStringLiteral(": ") + e.message());
    } catch (const std::exception& e) {
        if (still()) _snack(maaTr("mailAttachmentSaveError") + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    }
}

} // namespace zelvora
