/*
 * Runs the dialogs that offer folders and library items to partners. Both share functions take the
 * same path: partnersOrNotice() gives the partners or shows the notice, askPartners() gives the
 * ticked pids, and the sync service is then asked for one thing and one partner after another. The
 * folder share compares the ticks with the offers that stood before and can withdraw, while the
 * multi share only adds. askShareMode() is the choice that comes before an export, and
 * XidShareDialogs keeps the replaceable entry points to the two share functions.
 */
#include "ui/sync/xid_share_dialogs.h"

#include "services/settings/l10n_service.h"
#include "services/sync/sync_service.h"
#include "ui/common/sheets/bottom_sheet.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/settings/sync_prompts.h"
#include "ui/sync/xid_icons.h"
#include "ui/sync/xid_section.h"
#include "ui/sync/xid_view.h"
#include "ui/sync/xid_widgets.h"
#include "ui/theme/palette.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>
#include <memory>

namespace zelvora {

namespace {

// Limits the box text in pixels; the tooltip and the accessible name carry the whole label.
constexpr int kXidShareLabelWidth = 360;

// Returns copies from the view of the moment, so the list stays usable while a dialog is open and
// the view has changed.
QList<XidPartner> readyPartners() {
    QList<XidPartner> ready;
    for (const XidPartner& p : XidView::current().partners)
        if (p.status == u"ok") ready.append(p);
    return ready;
}

QCoro::Task<> showNoPartners(QWidget* from) {
    QVBoxLayout* column = nullptr;
    QWidget* content = xidDialog(QStringLiteral("xid-no-partners"), xidTr("xid_shareMenu"), column);
    column->addWidget(xidText(xidTr("xid_noPartners"), palette::kSheetInk, 14, content));
    xidButtonRow(content, column, {{xidTr("commonClose"), QStringLiteral("xid-no-partners-close"), false, true}});
    auto opened = ModalOverlay::open(from, content);
    co_await std::move(opened);
}

// The partners to share with; none, after the notice that there are none, when no partner is
// in state "ok".
QCoro::Task<std::optional<QList<XidPartner>>> partnersOrNotice(QPointer<QWidget> from) {
    QList<XidPartner> ready = readyPartners();
    if (!ready.isEmpty()) co_return ready;
    auto telling = showNoPartners(from);
    co_await std::move(telling);
    co_return std::nullopt;
}

// The share dialog: one box per partner, ticked as `ticked` says. The ticked pids on "xid_send",
// none otherwise.
QCoro::Task<std::optional<QSet<QString>>> askPartners(QWidget* from, QString name, QList<XidPartner> partners,
                                                      QSet<QString> ticked) {
    const L10nService& l10n = L10nService::instance();
    QVBoxLayout* column = nullptr;
    QWidget* content = xidDialog(QStringLiteral("xid-share-dialog"),
                                 l10n.t(QStringLiteral("xid_shareTitle"), {{QStringLiteral("name"), peerLine(name)}}), column);
    column->addWidget(xidText(xidTr("xid_shareBody"), palette::kGrey600, 12, content));
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);
    // Shared between the box handlers and this coroutine, so the set can still be read if the
    // boxes are gone once the dialog has closed. It starts as a copy of `ticked`: a box the user
    // never touches sends no signal, yet counts as it was shown.
    auto state = std::make_shared<QSet<QString>>(ticked);
    for (const XidPartner& p : partners) {
        const QString label = _xidLabel(p);
        auto* box = new QCheckBox(list);
        box->setObjectName(QStringLiteral("xid-share-") + p.pid);
        // A box's text takes "&" as a shortcut mark; a partner's name is shown as it stands.
        box->setText(box->fontMetrics().elidedText(label, Qt::ElideRight, kXidShareLabelWidth).replace(u'&', QStringLiteral("&&")));
        // Rich text around the escaped label, so that markup in a name is shown, not applied.
        box->setToolTip(QStringLiteral("<p>%1</p>").arg(label.toHtmlEscaped()));
        box->setAccessibleName(label);
        // Set before the handler is connected; the shared set already holds this pid, so no signal
        // is needed.
        box->setChecked(ticked.contains(p.pid));
        const QString pid = p.pid;
        QObject::connect(box, &QCheckBox::toggled, list, [state, pid](bool on) {
            if (on)
                state->insert(pid);
            else
                state->remove(pid);
        });
        rows->addWidget(box);
    }
    column->addWidget(xidScroller(list, 320, content));
    // Cancel carries an invalid QVariant and send a valid one, which is all that the test of the
    // answer below looks at.
    xidButtonRow(content, column,
                 {{xidTr("commonCancel"), QStringLiteral("xid-share-cancel"), false, QVariant()},
                  {xidTr("xid_send"), QStringLiteral("xid-share-ok"), true, true}});
    auto opened = ModalOverlay::open(from, content);
    const QVariant answer = co_await std::move(opened);
    if (!answer.isValid()) co_return std::nullopt;
    // The set may be empty, and that differs from no answer: sending with every box unticked lets
    // the caller withdraw standing offers, while cancelling changes nothing.
    const QSet<QString> chosen = *state;
    co_return chosen;
}

} // namespace

// A count of zero leaves its part out: 2 and 0 give the folder part alone without a separator, 0
// and 0 an empty string.
QString xidShareSummary(qsizetype folders, qsizetype books) {
    const L10nService& l10n = L10nService::instance();
    const bool ko = l10n.uiLanguage() == u"ko";
    QStringList parts;
    if (folders > 0)
        parts << (ko ? QStringLiteral("폴더 %1개").arg(folders) : l10n.tF(QStringLiteral("{0} folder(s)"), {folders}));
    if (books > 0) parts << (ko ? QStringLiteral("책 %1권").arg(books) : l10n.tF(QStringLiteral("{0} book(s)"), {books}));
    return parts.join(QStringLiteral(" · "));
}

// Without `itemKind` the folder itself is shared and `itemIds` is not used. The parameters are
// values because the coroutine runs on after the caller's own variables may have ended.
QCoro::Task<int> showXidFolderShare(QWidget* screen, QString folderId, QString title, std::optional<QString> itemKind,
                                    QStringList itemIds) {
    QPointer<QWidget> from(screen);
    if (!from) co_return 0;
    auto reading = partnersOrNotice(from);
    const std::optional<QList<XidPartner>> ready = co_await std::move(reading);
    if (!ready) co_return 0;
    const QList<XidPartner>& partners = *ready;
    SyncService& sync = syncService();
    const bool folder = !itemKind.has_value();
    const QString kind = itemKind.value_or(QString());
    // Standing offers are looked up for a folder or a single item only. With several items the set
    // stays empty, so the dialog opens without ticks and the withdrawing branch below is never
    // entered.
    QSet<QString> offered;
    if (folder)
        offered = sync.xidOfferedTo(folderId);
    else if (itemIds.size() == 1)
        offered = sync.xidItemOfferedTo(kind, itemIds.first());
    // A screen that is gone or hidden by now gets no dialog. Once the dialog is answered the
    // screen is not used again, so the offers go on without it.
    if (!from || !from->isVisible()) co_return 0;

    auto asking = askPartners(from, title, partners, offered);
    const std::optional<QSet<QString>> ticked = co_await std::move(asking);
    if (!ticked) co_return 0;
    // An empty result of an offer call counts as success; one with a value adds nothing. Say
    // partner A is ticked, B was offered the folder and is now unticked, and C is unticked without
    // an offer: A is offered it, B's offer is stopped, C is skipped, and the count is 2 if A's
    // offer succeeds.
    int count = 0;
    for (const XidPartner& p : partners) {
        if (ticked->contains(p.pid)) {
            if (folder) {
                auto offering = sync.xidOfferFolder(folderId, title, p.pid);
                if (!co_await std::move(offering)) ++count;
                continue;
            }
            for (const QString& item : itemIds) {
                // `title` names the one thing shared; with several items each needs its own title
                // from the service.
                const QString itemTitle = itemIds.size() == 1 ? title : sync.xidItemTitle(kind, item);
                auto offering = sync.xidOfferItem(kind, item, itemTitle, p.pid);
                if (!co_await std::move(offering)) ++count;
            }
        } else if (offered.contains(p.pid)) {
            // Reached only for partners that had the offer when the dialog opened, so an unticked
            // box without one causes no call.
            const QStringList things = folder ? QStringList{folderId} : itemIds;
            for (const QString& thing : things) {
                const std::optional<QString> uid = folder ? sync.xidFolderUid(thing) : sync.xidItemUid(kind, thing);
                // Without a uid there is no offer to name to the service, so this thing is passed
                // over.
                if (!uid) continue;
                auto stopping = sync.xidStopOffer(p.pid, *uid);
                co_await std::move(stopping);
            }
            // Outside the loop, so a withdrawal counts once per partner.
            ++count;
        }
    }
    co_return count;
}

QCoro::Task<int> showXidMultiShare(QWidget* screen, QList<qint64> bookIds, QList<std::pair<QString, QString>> folders) {
    QPointer<QWidget> from(screen);
    if (!from) co_return 0;
    auto reading = partnersOrNotice(from);
    const std::optional<QList<XidPartner>> ready = co_await std::move(reading);
    if (!ready) co_return 0;
    const QList<XidPartner>& partners = *ready;
    // The empty set opens the dialog with no box ticked, since standing offers are not looked up
    // here.
    auto asking = askPartners(from, xidShareSummary(folders.size(), bookIds.size()), partners, {});
    const std::optional<QSet<QString>> ticked = co_await std::move(asking);
    if (!ticked) co_return 0;
    SyncService& sync = syncService();
    // Counts single offers, not partners: 2 ticked partners, 2 folders and 3 books give 10 when
    // all succeed.
    int count = 0;
    for (const XidPartner& p : partners) {
        if (!ticked->contains(p.pid)) continue;
        for (const auto& [id, folderTitle] : folders) {
            auto offering = sync.xidOfferFolder(id, folderTitle, p.pid);
            if (!co_await std::move(offering)) ++count;
        }
        for (const qint64 book : bookIds) {
            // The item calls take ids as strings, so the book's number is passed in decimal form.
            const QString id = QString::number(book);
            auto offering = sync.xidOfferItem(QStringLiteral("book"), id, sync.xidItemTitle(QStringLiteral("book"), id), p.pid);
            if (!co_await std::move(offering)) ++count;
        }
    }
    co_return count;
}

// The last argument of each choice is the value the sheet gives back, "file" or "xid". An invalid
// answer means nothing was picked, and the caller must tell that apart from "file".
QCoro::Task<std::optional<QString>> askShareMode(QWidget* screen) {
    if (readyPartners().isEmpty()) co_return QStringLiteral("file");
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("share-mode-sheet"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(8, 10, 8, 14);
    column->setSpacing(0);
    column->addWidget(xidChoice(content, content, QStringLiteral("share-mode-file"), QStringLiteral("share"),
                                xidTr("shareModeFile"), QString(), QStringLiteral("file")));
    column->addWidget(xidChoice(content, content, QStringLiteral("share-mode-xid"), QStringLiteral("person_add"),
                                xidTr("itemXid"), xidTr("shareModeXidHint"), QStringLiteral("xid")));
    auto opened = BottomSheet::open(screen, content);
    const QVariant picked = co_await std::move(opened);
    if (!picked.isValid()) co_return std::nullopt;
    const QString value = picked.toString();
    co_return value;
}

// The function-local static is set up at the first call and returned by reference, so assigning to
// the result replaces the dialog for all later callers.
XidShareDialogs::FolderShare& XidShareDialogs::folderShare() {
    static FolderShare fn = showXidFolderShare;
    return fn;
}

XidShareDialogs::MultiShare& XidShareDialogs::multiShare() {
    static MultiShare fn = showXidMultiShare;
    return fn;
}

// Assigns through the same references, so a replacement made earlier through either accessor is
// gone afterwards.
void XidShareDialogs::reset() {
    folderShare() = showXidFolderShare;
    multiShare() = showXidMultiShare;
}

} // namespace zelvora
