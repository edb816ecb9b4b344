/*
 * Builds the reader's import tiles and runs the imports behind their buttons. Both imports first
 * check for an IMAP account and a message number, then fetch the attachment into a temporary
 * folder and pass the path to an importer. A package goes to the importer that recognises the
 * file; a minutes box first waits for a folder answer, which can still cancel it. The import
 * coroutine owns the temporary folder, so the folder has to stay in scope until the importer is
 * done. After a wait, a guard on the page is asked before the page is touched.
 */
#include "ui/mail/mail_attachment_imports.h"

#include "repositories/library_tree_repository.h"
#include "services/agenda/minutes_clone_service.h"
#include "services/contacts/mgt_packs.h"
#include "services/packages/book_package_service.h"
#include "services/packages/wqm_box_service.h"
#include "services/settings/l10n_service.h"
#include "ui/backup/mgt_pack_import.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/still_shown_guard.h"
#include "ui/icons/icon_painter.h"
#include "util/debug_log.h"
#include "util/state_error.h"

#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <chrono>

namespace zelvora {

namespace {

QString maiTr(const char* key) { return L10nService::instance().tr(QString::fromLatin1(key)); }

QString maiErrorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

// Lower-cased first, so "IMAP" and "imap" both pass.
bool maiIsImap(const EmailAccount& account) { return account.incomingType.toLower() == u"imap"; }

// A private folder of its own in the system temporary folder; removed with its content when the
// import that made it ends.
std::unique_ptr<QTemporaryDir> maiTempFolder(const QString& prefix) {
    // QTemporaryDir replaces the six X with random characters, so two imports running at once get
    // separate folders.
    auto dir = std::make_unique<QTemporaryDir>(QDir(QDir::tempPath()).filePath(prefix + QStringLiteral("XXXXXX")));
    if (!dir->isValid()) throw StateError(dir->errorString());
    return dir;
}

QLabel* maiPlainLabel(const QString& text, QWidget* parent, int pixelSize, bool bold, const QColor& color) {
    auto* label = new QLabel(text, parent);
    // The text may be an attachment name from a mail. A QLabel left to itself detects rich text
    // and would render markup in the name instead of showing it.
    label->setTextFormat(Qt::PlainText);
    QFont f = label->font();
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    label->setFont(f);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name()));
    // The labels lie on top of the name button; without this they could keep clicks from reaching
    // it.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// The row both tiles share: an icon, the name with a second line under it, and one filled button.
struct MaiTile {
    QFrame* frame = nullptr;
    QPushButton* name = nullptr;
    QPushButton* action = nullptr;
};

// Lays out the row but connects nothing: the caller gets both buttons back and decides what a
// click does. The frame owns everything in the row, so deleting it removes the whole tile.
MaiTile maiTile(const char* objectName, const QColor& background, const QColor& border, const QIcon& icon,
                const MailAttachmentInfo& attachment, const QString& hint, const QString& buttonText,
                const QIcon& buttonIcon, const QColor& buttonColor, bool narrow, QWidget* parent) {
    MaiTile tile;
    tile.frame = new QFrame(parent);
    tile.frame->setObjectName(QString::fromLatin1(objectName));
    // The rule is bound to the object name because QLabel is itself a QFrame: a plain QFrame rule
    // would draw the border around the labels too.
    tile.frame->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 6px; }")
                                  .arg(QString::fromLatin1(objectName), background.name(), border.name()));
    auto* row = new QHBoxLayout(tile.frame);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(8);
    auto* iconLabel = new QLabel(tile.frame);
    iconLabel->setPixmap(icon.pixmap(20, 20));
    iconLabel->setStyleSheet(QStringLiteral("background: transparent;"));
    row->addWidget(iconLabel, 0, Qt::AlignVCenter);

    tile.name = new QPushButton(tile.frame);
    tile.name->setObjectName(QString::fromLatin1(objectName) + QStringLiteral("-name"));
    tile.name->setFlat(true);
    tile.name->setCursor(Qt::PointingHandCursor);
    tile.name->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; text-align: left; }"));
    auto* lines = new QVBoxLayout(tile.name);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(1);
    QLabel* title = maiPlainLabel(attachment.name, tile.name, 13, true, QColor(0x21, 0x21, 0x21));
    title->setObjectName(QStringLiteral("mail-tile-title"));
    const QString size = MailAttachmentImports::_sizeText(attachment.size);
    // With a known size the second line reads like "12.3 KB · hint"; otherwise the separator goes
    // too and the hint stands alone.
    QLabel* sub = maiPlainLabel(size.isEmpty() ? hint : size + QStringLiteral(" · ") + hint, tile.name,
                                11, false, QColor(0x61, 0x61, 0x61));
    sub->setObjectName(QStringLiteral("mail-tile-hint"));
    lines->addWidget(title);
    lines->addWidget(sub);
    // The button has no text of its own, so its size hint knows nothing of the labels laid out in
    // it, and the minimum is taken from them.
    tile.name->setMinimumHeight(title->sizeHint().height() + sub->sizeHint().height() + 4);
    // The cap keeps a long name from forcing the row wide: labels of 400 and 180 pixels give 260,
    // labels of 120 and 180 give 180.
    tile.name->setMinimumWidth(std::min(260, std::max(title->sizeHint().width(), sub->sizeHint().width())));
    tile.name->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addWidget(tile.name, 1);

    tile.action = new QPushButton(buttonIcon, buttonText, tile.frame);
    tile.action->setObjectName(QString::fromLatin1(objectName) + QStringLiteral("-button"));
    tile.action->setCursor(Qt::PointingHandCursor);
    tile.action->setFixedHeight(narrow ? 40 : 28);
    tile.action->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 6px; padding: 0 12px; }")
            .arg(buttonColor.name()));
    row->addWidget(tile.action, 0, Qt::AlignVCenter);
    return tile;
}

} // namespace

MailAttachmentImportsHost::~MailAttachmentImportsHost() = default;

bool MailAttachmentImports::_isTminAttachment(const MailAttachmentInfo& attachment) {
    return attachment.name.toLower().endsWith(QLatin1String(".tmin"));
}

// Decides by name alone, as nothing has been fetched when the tiles are built. A zip needs "_pkg"
// somewhere in its name: "notes_pkg.zip" passes at once, while "notes.zip" is left to the MgtPacks
// name rule.
bool MailAttachmentImports::_isPackAttachment(const MailAttachmentInfo& attachment) {
    const QString n = attachment.name.toLower();
    if (n.endsWith(QLatin1String(".qrvpkg")) || n.endsWith(QLatin1String(".xrpkg"))) return true;
    if (n.endsWith(QLatin1String(".zip")) && n.contains(QLatin1String("_pkg"))) return true;
    return MgtPacks::kindByName(attachment.name).has_value();
}

QString MailAttachmentImports::_tempFileName(const QString& name) {
    // The importers know a file by its ending, which the attachment name rule keeps.
    return mailSafeAttachmentName(name);
}

QString MailAttachmentImports::_sizeText(qint64 bytes) {
    // An unknown size says nothing rather than "0.0 KB".
    if (bytes <= 0) return {};
    // 12595 bytes give "12.3 KB". There is no larger unit, so 5 MB reads "5120.0 KB".
    return QString::number(double(bytes) / 1024.0, 'f', 1) + QStringLiteral(" KB");
}

void MailAttachmentImports::_snack(const QString& text, int seconds) {
    TimedSnackBarOptions options;
    if (seconds > 0) options.duration = std::chrono::seconds(seconds);
    SnackBarHost::showMessage(_host.pageWidget(), text, options);
}

QWidget* MailAttachmentImports::_packImportTile(const MailAttachmentInfo& attachment, QWidget* parent) {
    // True for a contacts pack only; every other package, including other MgtPacks kinds, gets the
    // general icon and texts.
    const bool pack = MgtPacks::kindByName(attachment.name) == MgtPackKind::contacts;
    const QColor blue(0x15, 0x65, 0xC0);
    const MaiTile tile = maiTile(
        "mail-pack-tile", QColor(0xE3, 0xF2, 0xFD), QColor(0x90, 0xCA, 0xF9),
        IconPainter::icon(IconFamily::glyph, pack ? QStringLiteral("groups_rounded") : QStringLiteral("folder"), blue, 20),
        attachment, maiTr(pack ? "mgp_tileContacts" : "pkinTileHint"), maiTr(pack ? "mgp_import" : "pkinUnpackButton"),
        IconPainter::icon(IconFamily::glyph, QStringLiteral("cloud_download"), Qt::white, 16), blue,
        _host.pageState()._narrow, parent);
    // The frame is the connection's context, so the connection ends with the tile. The attachment
    // is captured by value, because the reference passed in may not last until a click.
    QObject::connect(tile.name, &QPushButton::clicked, tile.frame, [this, attachment] { _host.downloadAttachment(attachment); });
    // A QCoro task starts at once and runs on after its Task object is dropped, so the result can
    // be discarded here.
    QObject::connect(tile.action, &QPushButton::clicked, tile.frame, [this, attachment] { (void)_unpackPackAttachment(attachment); });
    return tile.frame;
}

QWidget* MailAttachmentImports::_tminImportTile(const MailAttachmentInfo& attachment, QWidget* parent) {
    const QColor amber(0xEF, 0x8F, 0x00);
    const MaiTile tile =
        maiTile("mail-tmin-tile", QColor(0xFF, 0xF8, 0xE1), QColor(0xFF, 0xE0, 0x82),
                IconPainter::icon(IconFamily::glyph, QStringLiteral("edit_note"), QColor(0xE6, 0x51, 0x00), 20), attachment,
                maiTr("mailTminTileHint"), maiTr("mailTminImportButton"),
                IconPainter::icon(IconFamily::glyph, QStringLiteral("download"), Qt::white, 16), amber,
                _host.pageState()._narrow, parent);
    // Nothing is connected to the name of this tile, so the hand cursor set by maiTile is taken
    // back.
    tile.name->setCursor(Qt::ArrowCursor);
    QObject::connect(tile.action, &QPushButton::clicked, tile.frame, [this, attachment] { (void)_importTminAttachment(attachment); });
    return tile.frame;
}

QCoro::Task<std::optional<QString>> MailAttachmentImports::_fetchIntoTemp(QString prefix, MailAttachmentInfo attachment,
                                                                         std::unique_ptr<QTemporaryDir>* temp) {
    // Account and header are dereferenced without a test, so the callers' checks must come first.
    // Both are read before the first wait, while the page state still describes the message that
    // was clicked.
    const EmailAccount account = *_host.pageState()._account;
    const MailHeaderRef header = _host.pageState()._current;
    const std::optional<QString> box = _host.mailboxFor(*header);
    *temp = maiTempFolder(prefix);
    const QString target = QDir((*temp)->path()).filePath(_tempFileName(attachment.name));
    // The download is asked for by the original attachment name, while only the target path uses
    // the safe one. Sequence number and UID are both optional numbers, so swapping them would
    // compile unnoticed.
    auto downloading = _host.downloadImapAttachment(account, attachment.name, box, target, header->seq, header->uid);
    co_return co_await std::move(downloading);
}

QCoro::Task<> MailAttachmentImports::_unpackPackAttachment(MailAttachmentInfo attachment) {
    const MailPageState& s = _host.pageState();
    // Without an open account and message there is nothing to fetch, and the click ends without a
    // message.
    if (!s._account || !s._current) co_return;
    if (!maiIsImap(*s._account) || (!s._current->uid && !s._current->seq)) {
        _snack(maiTr("mailPopLimit"));
        co_return;
    }
    // Everything after an await goes through the guard: the screen, and this object with it, may
    // be gone by then.
    QWidget* page = _host.pageWidget();
    // Page and guard are locals of the coroutine, so they can still be used after a wait when
    // `this` may no longer be.
    StillShownGuard alive(page);
    _snack(maiTr("mailTminDownloading"), 2);
    // Declared outside the try block so that the folder lasts until the coroutine ends, through
    // the download and the import. Its destructor deletes the files, so it must not go before the
    // importer has read them.
    std::unique_ptr<QTemporaryDir> temp;
    try {
        auto downloading = _fetchIntoTemp(kPackFolderPrefix, attachment, &temp);
        const std::optional<QString> saved = co_await std::move(downloading);
        if (!alive.alive()) co_return;
        if (!saved) {
            _snack(maiTr("mailAttachmentSaveError"));
            co_return;
        }
        // Closes whatever message is showing, normally the download notice, before the import puts
        // up its own.
        if (SnackBarHost* host = SnackBarHost::of(page); host && host->current()) host->current()->close();
        const QString path = *saved;
        if (MgtPacks::kindOf(path)) {
            auto importing = importMgtPackWithUi(page, path);
            co_await std::move(importing);
        } else {
            auto importing = _importQrvPackage(path);
            co_await std::move(importing);
        }
    } catch (const std::exception& e) {
        // Logged even when the screen has gone; the message on the page needs it to be alive.
        debugLog("MAI", QStringLiteral("pack import failed: %1").arg(maiErrorText(e)));
        if (alive.alive())
            SnackBarHost::showMessage(page, L10nService::instance().t(QStringLiteral("xchPackError"),
                                                                      {{QStringLiteral("error"), maiErrorText(e)}}));
    }
}

QCoro::Task<> MailAttachmentImports::_importQrvPackage(QString path) {
    QWidget* page = _host.pageWidget();
    StillShownGuard alive(page);
    int count = 0;
    // The box test comes first, and the package name rule is tried only when it fails. A file that
    // neither accepts leaves the count at 0 and ends in the same message as a package that brought
    // nothing in.
    if (WqmBoxService::looksLikeBox(path)) {
        auto importing = WqmBoxService::instance().import(path);
        const WqmBoxCounts counts = co_await std::move(importing);
        // The total over all six counts is what the user sees: 2 in `bm` and 1 in `doc` end in
        // "(3)".
        count = counts.bm + counts.hl + counts.ct + counts.ev + counts.tk + counts.doc;
    } else if (isPkgFileName(path)) {
        auto probing = bookPackageService().looksLikePackage(path);
        const bool package = co_await std::move(probing);
        if (package) {
            auto importing = bookPackageService().importPackages(path);
            count = co_await std::move(importing);
            // Done before the guard is asked, so the shared library tree is refreshed even if the
            // screen closed during the import.
            LibraryTreeRepository::instance().reload();
        }
    }
    if (!alive.alive()) co_return;
    SnackBarHost::showMessage(page, count < 1 ? maiTr("wqmNotAPackage")
                                              : maiTr("mailPackImported") + QStringLiteral(" (%1)").arg(count));
}

QCoro::Task<> MailAttachmentImports::_importTminAttachment(MailAttachmentInfo attachment) {
    const MailPageState& s = _host.pageState();
    if (!s._account || !s._current) co_return;
    // The two refusals are kept apart because each has its own text: one for the account type, one
    // for a message without any number.
    if (!maiIsImap(*s._account)) {
        _snack(maiTr("mailTminImapOnly"));
        co_return;
    }
    if (!s._current->uid && !s._current->seq) {
        _snack(maiTr("mailMoveNoMessageId"));
        co_return;
    }
    QWidget* page = _host.pageWidget();
    StillShownGuard alive(page);
    // Uses only the page pointer and the guard, not `this`, so it can be called after any wait.
    // The reference to `alive` holds because both live in the same coroutine frame.
    auto fail = [page, &alive](const QString& text) {
        if (alive.alive()) SnackBarHost::showMessage(page, maiTr("mailTminImportFail") + QStringLiteral(": ") + text);
    };
    _snack(maiTr("mailTminDownloading"), 2);
    std::unique_ptr<QTemporaryDir> temp;
    // Kept outside the try block, which covers only the fetch, because the import further down
    // needs the path.
    QString path;
    try {
        auto downloading = _fetchIntoTemp(kTminFolderPrefix, attachment, &temp);
        const std::optional<QString> saved = co_await std::move(downloading);
        if (!alive.alive()) co_return;
        if (!saved) {
            fail(maiTr("mailAttachmentSaveError"));
            co_return;
        }
        path = *saved;
    } catch (const std::exception& e) {
        fail(maiErrorText(e));
        co_return;
    }
    auto picking = _host.pickImportFolder({QStringLiteral("agenda"), QStringLiteral("minutes")},
                                          QStringLiteral("mailTminPickFolderHint"), QStringLiteral("mailTminImportButton"));
    const std::optional<QString> folder = co_await std::move(picking);
    // No answer means the picker was cancelled: the import ends without a message, and the fetched
    // file goes with its temporary folder.
    if (!alive.alive() || !folder) co_return;
    try {
        // No co_await lies between the guard's check and the messages below, so the page is used
        // without asking again. The done message follows only when the importer has not thrown.
        minutesCloneService().importClone(path);
        SnackBarHost::showMessage(page, maiTr("mailTminImportDone"));
    } catch (const UnimplementedOperationError& e) {
        // Caught apart from the general case because its text comes from message() rather than
        // what().
        fail(e.message());
    } catch (const std::exception& e) {
        fail(maiErrorText(e));
    }
}

} // namespace zelvora
