/*
 * Asks the user about one partner's incoming request and passes the decision to the sync service.
 * `showXidRequestPrompt` finds the request in the current view, reloading once if it is absent,
 * then waits on a three-button modal and accepts, declines or does nothing.
 */
#include "ui/sync/xid_request_prompt.h"

#include "services/settings/l10n_service.h"
#include "services/sync/sync_service.h"
#include "services/sync/xid/xid.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/settings/sync_prompts.h"
#include "ui/sync/xid_view.h"
#include "ui/sync/xid_widgets.h"
#include "ui/theme/palette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelvora {

namespace {

// Returns a copy, because the pointer leads into the local view, which ends with this function. A
// partner in any other status counts as not found.
std::optional<XidPartner> incomingPartner(const QString& pid) {
    const XidView v = XidView::current();
    const XidPartner* p = v.partner(pid);
    if (p && p->status == u"incoming") return *p;
    return std::nullopt;
}

} // namespace

QString xidRequestBody(const QString& pid, const QString& name, const QString& theirPub) {
    const L10nService& l10n = L10nService::instance();
    QString who = u'@' + pid;
    const QString shown = peerLine(name).trimmed();
    // The name is added only when it says more than the id. For pid "ann", a shown name "Ann B"
    // gives "@ann (Ann B)", while a blank one or "ann" gives just "@ann".
    if (!shown.isEmpty() && shown != pid) who += QStringLiteral(" (") + shown + u')';
    return l10n.t(QStringLiteral("xid_reqBody"), {{QStringLiteral("id"), who}}) + QStringLiteral("\n\n") +
           l10n.t(QStringLiteral("xid_code"), {{QStringLiteral("code"), Xid::codeOf(theirPub)}}) + QStringLiteral(" — ") +
           l10n.tr(QStringLiteral("xid_codeHint"));
}

QCoro::Task<> showXidRequestPrompt(QWidget* context, QString pid) {
    QPointer<QWidget> from(context);
    std::optional<XidPartner> row = incomingPartner(pid);
    if (!row) {
        // The picture may lag behind the engine: the request can have come in since.
        auto reloading = syncService().xidReload();
        co_await std::move(reloading);
        row = incomingPartner(pid);
    }
    // Checked after the possible reload, since the context widget may have been destroyed or
    // hidden during that wait.
    if (!row || !from || !from->isVisible()) co_return;

    QVBoxLayout* column = nullptr;
    QWidget* content = xidDialog(QStringLiteral("xid-request-prompt"), xidTr("xid_reqTitle"), column);
    QLabel* body = xidText(xidRequestBody(pid, row->name, row->theirPub), palette::kSheetInk, 14, content);
    body->setObjectName(QStringLiteral("xid-prompt-body"));
    column->addWidget(body);
    xidButtonRow(content, column,
                 {{xidTr("xid_later"), QStringLiteral("xid-prompt-later"), false, QVariant()},
                  {xidTr("xid_decline"), QStringLiteral("xid-prompt-decline"), false, false},
                  {xidTr("xid_accept"), QStringLiteral("xid-prompt-accept"), true, true}});
    auto opened = ModalOverlay::open(from, content, false);
    const QVariant answer = co_await std::move(opened);
    // Validity must be tested before `toBool()`. The later button's empty `QVariant` also converts
    // to false and would otherwise be sent as a decline.
    if (!answer.isValid()) co_return;
    if (answer.toBool()) {
        auto accepting = syncService().xidAccept(pid);
        co_await std::move(accepting);
    } else {
        auto declining = syncService().xidDecline(pid);
        co_await std::move(declining);
    }
}

} // namespace zelvora
