/*
 * Answers requests to share library items with partners. Both entry points end in one coroutine,
 * which looks for a partner in state "ok", then either shows a note and waits for it to close or
 * pushes a plain page; the result is 0 on each path. Two replaceable function slots hold the entry
 * points; they start out on the defaults and can be put back.
 */
#include "ui/library/xid_share_dialogs.h"

#include "models/app_database.h"
#include "services/settings/l10n_service.h"
#include "services/sync/xid/xid.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/common/plain_screen_page.h"
#include "util/debug_log.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelvora {

namespace {

// Partners with whom sharing is set up; none when the tables cannot be read.
bool anyReadyPartner() {
    // A std::exception from opening, installing or reading the tables is logged and counts as no
    // partner, so the share action shows the note instead of failing.
    try {
        AppDatabase& db = database();
        Xid::install(db);
        for (const XidPartner& p : Xid::partners(db))
            if (p.status == u"ok") return true;
    } catch (const std::exception& e) {
        debugLog(QStringLiteral("[XID] partners: ") + QString::fromUtf8(e.what()));
    }
    return false;
}

// Builds the note without a parent; the caller hands it to the overlay, and the button closes that
// overlay with an empty QVariant.
QWidget* noPartnersDialog() {
    auto& l10n = L10nService::instance();
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("xidNoPartners"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(18, 16, 18, 14);
    auto* heading = new QLabel(l10n.tr(QStringLiteral("xid_shareMenu")), content);
    QFont f = heading->font();
    f.setPixelSize(17);
    f.setBold(true);
    heading->setFont(f);
    column->addWidget(heading);
    auto* body = new QLabel(l10n.tr(QStringLiteral("xid_noPartners")), content);
    body->setWordWrap(true);
    body->setMinimumWidth(280);
    column->addWidget(body);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* ok = new QPushButton(l10n.tr(QStringLiteral("commonConfirm")), content);
    ok->setObjectName(QStringLiteral("xidNoPartnersOk"));
    buttons->addWidget(ok);
    column->addLayout(buttons);
    QObject::connect(ok, &QPushButton::clicked, content,
                     [content] { ModalOverlay::finishFrom(content, QVariant()); });
    return content;
}

// Without partners: the note and 0. With partners the offer picker is not built yet: the plain
// page of cross-ID sharing, and no offer made.
QCoro::Task<int> shareOrTell(QWidget* screen) {
    if (!screen) co_return 0;
    if (!anyReadyPartner()) {
        const QVariant closed = co_await ModalOverlay::open(screen, noPartnersDialog());
        Q_UNUSED(closed);
        co_return 0;
    }
    // The push is not awaited, so the task finishes while the page may still be open.
    auto page = PlainScreenPage::push(screen, QStringLiteral("xid_shareMenu"));
    Q_UNUSED(page);
    co_return 0;
}

} // namespace

QCoro::Task<int> showXidFolderShare(QWidget* screen, QString folderId, QString title,
                                    std::optional<QString> itemKind, QStringList itemIds) {
    Q_UNUSED(folderId);
    Q_UNUSED(title);
    Q_UNUSED(itemKind);
    Q_UNUSED(itemIds);
    return shareOrTell(screen);
}

QCoro::Task<int> showXidMultiShare(QWidget* screen, QList<qint64> bookIds,
                                   QList<std::pair<QString, QString>> folders) {
    Q_UNUSED(bookIds);
    Q_UNUSED(folders);
    return shareOrTell(screen);
}

// The returned reference is to the static itself, so assigning through it replaces the dialog for
// later calls. The std::function carries no default arguments: all five must be passed.
XidShareDialogs::FolderShare& XidShareDialogs::folderShare() {
    static FolderShare fn = showXidFolderShare;
    return fn;
}

XidShareDialogs::MultiShare& XidShareDialogs::multiShare() {
    static MultiShare fn = showXidMultiShare;
    return fn;
}

void XidShareDialogs::reset() {
    folderShare() = showXidFolderShare;
    multiShare() = showXidMultiShare;
}

} // namespace zelvora
