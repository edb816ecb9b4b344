/*
 * Lists the folders shared with one partner in two groups, those received with a switch and those
 * sent with a stop button. The rows are built anew from XidView at each changed signal of the sync
 * service. A click therefore only asks the service, and the row shows the new state after the next
 * signal. showXidShares() puts the list into a dialog and waits until that is closed.
 */
#include "ui/sync/xid_shares_list.h"

#include "services/sync/sync_service.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/settings/settings_switch.h"
#include "ui/sync/xid_icons.h"
#include "ui/sync/xid_view.h"
#include "ui/sync/xid_widgets.h"
#include "ui/theme/palette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zelvora {

// The parameter is moved into _pid first, so the body and all later code have to read _pid.
XidSharesList::XidSharesList(QString pid, QWidget* parent) : QWidget(parent), _pid(std::move(pid)) {
    setObjectName(QStringLiteral("xid-shares"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The body follows the width of the scroll area, and with the height limit below a long list
    // scrolls instead of stretching the dialog.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setMaximumHeight(420);
    auto* body = new QWidget;
    _rows = new QVBoxLayout(body);
    _rows->setContentsMargins(0, 0, 0, 0);
    _rows->setSpacing(4);
    scroll->setWidget(body);
    column->addWidget(scroll);
    connect(&syncService(), &SyncService::changed, this, &XidSharesList::rebuild);
    rebuild();
}

void XidSharesList::rebuild() {
    // Spacing and stretch items have no widget, hence the test. Rows are hidden at once but
    // deleted later, because a rebuild may be set off from the click of a button inside one of
    // them.
    while (QLayoutItem* item = _rows->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const XidView v = XidView::current();
    QList<XidShare> received, sent;
    for (const XidShare& s : v.shares) {
        // An offer that its owner no longer holds in state "offered" vanishes from both groups,
        // whatever the receiver answered.
        if (s.partner != _pid || s.ownerState != u"offered") continue;
        (s.mine ? sent : received).append(s);
    }
    _rows->addWidget(xidHeading(xidTr("xid_received")));
    if (received.isEmpty()) {
        QLabel* none = xidText(xidTr("xid_none"), palette::kGrey600, 13);
        none->setObjectName(QStringLiteral("xid-none"));
        _rows->addWidget(none);
    }
    for (const XidShare& s : received) {
        // Any answer other than "accepted" or "declined" counts as still open. The switch is on
        // for "accepted" alone, so only the subtitle tells a declined folder from a waiting one.
        const char* sub = s.recvState == u"accepted" ? "xid_syncing"
                          : s.recvState == u"declined" ? "xid_notReceiving"
                                                       : "xid_waitYou";
        _rows->addWidget(_row(s.folderUid, s.title, xidTr(sub), true, s.recvState == u"accepted"));
    }
    _rows->addSpacing(14);
    _rows->addWidget(xidHeading(xidTr("xid_sent")));
    if (sent.isEmpty()) {
        QLabel* hint = xidText(xidTr("xid_sentHint"), palette::kGrey600, 13);
        hint->setObjectName(QStringLiteral("xid-sent-hint"));
        _rows->addWidget(hint);
    }
    for (const XidShare& s : sent) {
        // The same answers worded from the owner's side. The last argument of _row() has no effect
        // for sent rows, which have no switch.
        const char* sub = s.recvState == u"accepted" ? "xid_syncing"
                          : s.recvState == u"declined" ? "xid_theyDeclined"
                                                       : "xid_waitThem";
        _rows->addWidget(_row(s.folderUid, s.title, xidTr(sub), false, false));
    }
    _rows->addStretch(1);
    // The list's height may have changed, so an open overlay has to lay itself out again. The
    // first build runs in the constructor, before the dialog is opened, and finds no overlay.
    if (ModalOverlay* overlay = ModalOverlay::of(this)) overlay->relayout();
}

QWidget* XidSharesList::_row(const QString& uid, const QString& title, const QString& subtitle, bool received, bool on) {
    auto* row = new QWidget;
    row->setObjectName((received ? QStringLiteral("xid-in-") : QStringLiteral("xid-out-")) + uid);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 2, 0, 2);
    line->setSpacing(10);
    auto* icon = new QLabel(row);
    icon->setPixmap(xidIcon(QStringLiteral("folder"), palette::kLibraryMuted, 22));
    line->addWidget(icon, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    // A share without a title is shown by its uid, so the row is never nameless.
    QLabel* name = xidLine(title.isEmpty() ? uid : title, palette::kSheetInk, 14, false, row);
    name->setObjectName(QStringLiteral("xid-share-title"));
    texts->addWidget(name);
    QLabel* sub = xidText(subtitle, palette::kGrey600, 12, row);
    sub->setObjectName(QStringLiteral("xid-share-sub"));
    texts->addWidget(sub);
    line->addLayout(texts, 1);
    const QString pid = _pid;
    if (received) {
        auto* sw = new SettingsSwitch(row);
        sw->setObjectName(QStringLiteral("xid-switch"));
        sw->setChecked(on);
        // `on` is the state the row was built with, and its opposite is sent: an accepted folder
        // sends false. The signal is clicked, which setChecked() does not emit, so building a row
        // never sends an answer.
        connect(sw, &QAbstractButton::clicked, this,
                [this, pid, uid, on] { xidAct(this, [pid, uid, on] { return syncService().xidAnswer(pid, uid, !on); }); });
        line->addWidget(sw, 0, Qt::AlignVCenter);
    } else {
        QPushButton* stop = xidTextButton(xidTr("xid_stop"), QStringLiteral("xid-stop"), row);
        connect(stop, &QPushButton::clicked, this,
                [this, pid, uid] { xidAct(this, [pid, uid] { return syncService().xidStopOffer(pid, uid); }); });
        line->addWidget(stop, 0, Qt::AlignVCenter);
    }
    return row;
}

// The list is a child of the dialog's content, so it is destroyed with it, and its connection to
// the service ends there too.
QCoro::Task<> showXidShares(QWidget* context, QString pid) {
    QVBoxLayout* column = nullptr;
    QWidget* content = xidDialog(QStringLiteral("xid-shares-dialog"), u'@' + pid, column, 320, 520);
    column->addWidget(new XidSharesList(pid, content), 1);
    xidButtonRow(content, column, {{xidTr("commonClose"), QStringLiteral("xid-shares-close"), false, true}});
    auto opened = ModalOverlay::open(context, content);
    co_await std::move(opened);
}

} // namespace zelvora
