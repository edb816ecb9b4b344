/*
 * Builds the partner section: an ID field with a request button, an error line below it, and a
 * column of partner tiles. The constructor creates the fixed widgets without texts and then calls
 * rebuild(), which fills in the texts, takes a fresh XidView and replaces those tiles whose inputs
 * differ. Accepting, declining and removing only call the sync service; its changed signal is what
 * brings the new state into the tiles. _request() and _remove() hold a QPointer to the section,
 * because the widget can be destroyed while they are suspended.
 */
#include "ui/sync/xid_section.h"

#include "services/settings/l10n_service.h"
#include "services/sync/sync_service.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/settings/sync_page_icons.h"
#include "ui/settings/sync_prompts.h"
#include "ui/sync/xid_icons.h"
#include "ui/sync/xid_shares_list.h"
#include "ui/sync/xid_widgets.h"
#include "ui/theme/palette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvora {

namespace {

const QColor kXidReachable(0x2E, 0x7D, 0x32);
// The fourth argument is alpha out of 255: 97 is about 38 % black, and 66 below is about 26 %.
const QColor kXidDimmed(0, 0, 0, 97);
const QColor kXidUnreachable(0, 0, 0, 66);

// Starts a coroutine from a plain slot. Dropping a QCoro task does not cancel it: the body runs on
// by itself, and nobody waits for its end.
void startXid(QCoro::Task<>&& task) {
    Q_UNUSED(task);
}

} // namespace

// With pid "ab12" and a name line "Ann" this gives "@ab12 · Ann"; a blank name, or one equal to
// the pid, gives "@ab12" alone.
QString _xidLabel(const XidPartner& partner) {
    QString label = u'@' + partner.pid;
    const QString name = peerLine(partner.name).trimmed();
    if (!name.isEmpty() && name != partner.pid) label += QStringLiteral(" · ") + name;
    return label;
}

// The code is that of the requester's key on both ends: myPub for a request sent, theirPub for one
// received, so that two people can compare it. A status that matches none of the tests reads as
// removed.
QString _xidStatusText(const XidPartner& partner) {
    const L10nService& l10n = L10nService::instance();
    const auto withCode = [&](const char* key, const QString& pub) {
        return l10n.tr(QString::fromLatin1(key)) + QStringLiteral(" · ") +
               l10n.t(QStringLiteral("xid_code"), {{QStringLiteral("code"), Xid::codeOf(pub)}});
    };
    if (partner.status == u"requested") return withCode("xid_stRequested", partner.myPub);
    if (partner.status == u"incoming") return withCode("xid_stIncoming", partner.theirPub);
    if (partner.status == u"ok") return xidTr("xid_stOk");
    if (partner.status == u"declined") return xidTr("xid_stDeclined");
    return xidTr("xid_stRemoved");
}

// A non-empty myPub is what tells a declined request as this user's own. Any status not named here
// gets no tile.
bool XidSection::listed(const XidPartner& partner) {
    const QString& s = partner.status;
    if (s == u"requested" || s == u"incoming" || s == u"ok") return true;
    return s == u"declined" && !partner.myPub.isEmpty();
}

XidSection::XidSection(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("xid-section"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    // Texts stay empty here because _body() sets them at each rebuild, which also lets a changed
    // UI language through.
    _help = xidText(QString(), palette::kGrey600, 12, this);
    _help->setObjectName(QStringLiteral("xid-help"));
    column->addWidget(_help);

    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    _idController = new QLineEdit(this);
    _idController->setObjectName(QStringLiteral("xid-id"));
    _idController->setMaxLength(256);
    _idController->setClearButtonEnabled(false);
    // Hints for on-screen keyboards, so that an ID is not capitalised or replaced by a suggestion.
    // They do not restrict what can be typed.
    _idController->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText | Qt::ImhPreferLowercase);
    _idController->addAction(syncPageQIcon(QStringLiteral("at"), palette::kGrey600, 18), QLineEdit::LeadingPosition);
    // Return still arrives while the request button is disabled, so the guard against a second
    // request is the _busy test inside _request().
    connect(_idController, &QLineEdit::returnPressed, this, [this] { startXid(_request()); });
    line->addWidget(_idController, 1);
    _requestButton = xidFilledButton(QString(), QStringLiteral("xid-request"), this);
    connect(_requestButton, &QPushButton::clicked, this, [this] { startXid(_request()); });
    line->addWidget(_requestButton);
    column->addLayout(line);

    _errorLabel = xidText(QString(), palette::kFieldError, 12, this);
    _errorLabel->setObjectName(QStringLiteral("xid-error"));
    column->addWidget(_errorLabel);

    _tiles = new QWidget(this);
    _tiles->setObjectName(QStringLiteral("xid-tiles"));
    _tileColumn = new QVBoxLayout(_tiles);
    _tileColumn->setContentsMargins(0, 0, 0, 0);
    _tileColumn->setSpacing(2);
    column->addWidget(_tiles);
    column->addStretch(1);

    connect(&syncService(), &SyncService::changed, this, &XidSection::rebuild);
    rebuild();
}

// _error holds a localisation key, not a text, so the message is translated anew here each time.
// It stays through rebuilds until the next request resets it.
void XidSection::_body() {
    _help->setText(xidTr("xid_help"));
    _idController->setPlaceholderText(xidTr("xid_idHint"));
    _idController->setAccessibleName(xidTr("xid_idHint"));
    _requestButton->setText(xidTr("xid_request"));
    _requestButton->setEnabled(!_busy);
    _errorLabel->setText(_error ? L10nService::instance().tr(*_error) : QString());
    _errorLabel->setVisible(_error.has_value());
}

void XidSection::rebuild() {
    _body();
    const XidView v = XidView::current();
    // A notification mostly changes one partner: tiles whose texts and marks are the same stay.
    const QString lang = L10nService::instance().uiLanguage();
    QHash<QString, KeptTile> next;
    QList<QWidget*> order;
    for (const XidPartner& p : v.partners) {
        // The first entry for a pid wins; a repeated one would otherwise put a second tile under
        // the same key and object name.
        if (!listed(p) || next.contains(p.pid)) continue;
        // Whatever _tile() shows has to be part of this string, or a tile would be kept with
        // outdated content. The language stands for the button texts, which appear in no other
        // field, and the control character 0x1F keeps neighbouring fields from running together.
        const QString inputs = lang + QChar(0x1F) + p.status + QChar(0x1F) + _xidLabel(p) + QChar(0x1F) + _subtitle(v, p) +
                               QChar(0x1F) + QString::number(v.waitingOffers(p.pid)) + QChar(0x1F) +
                               QString::number(v.reachable(p.pid));
        const KeptTile kept = _kept.value(p.pid);
        // An unknown pid gives a default entry with a null tile, and the QPointer is also null
        // when a tile was destroyed elsewhere; both cases build a new one.
        QWidget* tile = kept.tile && kept.inputs == inputs ? kept.tile.data() : _tile(v, p);
        next.insert(p.pid, {inputs, tile});
        order << tile;
    }
    // takeAt() hands over the layout item but not its widget, so deleting the item leaves a kept
    // tile alive. Dropped tiles are hidden at once, and deleteLater() spares a button whose click
    // may still be on the call stack.
    while (QLayoutItem* item = _tileColumn->takeAt(0)) {
        QWidget* w = item->widget();
        if (w && !order.contains(w)) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // The column was emptied completely, so adding kept and new tiles alike restores the order of
    // the view's partners. New tiles have no parent until addWidget() places them under _tiles.
    for (QWidget* tile : order) {
        _tileColumn->addWidget(tile);
        tile->show();
    }
    // Replaced only now, since the loop above looks tiles up in the old map. Partners no longer
    // listed drop out with it.
    _kept = next;
    ++_rebuilds;
}

// Only an "ok" partner gets more than its status. Reachable, with 2 active shares and 1 waiting
// offer, it reads: status, online, folder count 2, new folders 1. The folder count appears even at
// 0, the waiting offers only above 0.
QString XidSection::_subtitle(const XidView& v, const XidPartner& p) {
    QString subtitle = _xidStatusText(p);
    if (p.status != u"ok") return subtitle;
    const L10nService& l10n = L10nService::instance();
    const QString dot = QStringLiteral(" · ");
    subtitle += dot + xidTr(v.reachable(p.pid) ? "lsy_online" : "lsy_offline");
    if (v.viaBt.contains(p.pid)) subtitle += dot + xidTr("lsy_viaBt");
    subtitle += dot + l10n.t(QStringLiteral("xid_folderCount"), {{QStringLiteral("n"), v.activeShares(p.pid)}});
    const int waiting = v.waitingOffers(p.pid);
    if (waiting > 0) subtitle += dot + l10n.t(QStringLiteral("xid_newFolders"), {{QStringLiteral("n"), waiting}});
    return subtitle;
}

// The status decides the buttons: "incoming" gets decline and accept and returns early, "ok" gets
// folders and remove, the others just remove.
QWidget* XidSection::_tile(const XidView& v, const XidPartner& p) {
    const bool ok = p.status == u"ok";
    const bool reachable = v.reachable(p.pid);
    const int waiting = v.waitingOffers(p.pid);

    auto* tile = new QWidget;
    tile->setObjectName(QStringLiteral("xid-partner-") + p.pid);
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(10);
    auto* lead = new QLabel(tile);
    lead->setObjectName(QStringLiteral("xid-lead"));
    lead->setPixmap(xidIcon(QStringLiteral("person"), ok ? palette::kSheetInk : kXidDimmed, 26,
                            reachable ? kXidReachable : kXidUnreachable));
    // Makes state that is otherwise only painted into the pixmap readable through property().
    lead->setProperty("reachable", reachable);
    lead->setProperty("dimmed", !ok);
    row->addWidget(lead, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    QLabel* title = xidLine(_xidLabel(p), palette::kSheetInk, 14, false, tile);
    title->setObjectName(QStringLiteral("xid-title"));
    texts->addWidget(title);
    QLabel* sub = xidLine(_subtitle(v, p), palette::kGrey600, 12, false, tile);
    sub->setObjectName(QStringLiteral("xid-subtitle"));
    texts->addWidget(sub);
    row->addLayout(texts, 1);

    const QString pid = p.pid;
    if (p.status == u"incoming") {
        QPushButton* decline = xidTextButton(xidTr("xid_decline"), QStringLiteral("xid-decline-") + pid, tile);
        connect(decline, &QPushButton::clicked, this,
                [this, pid] { xidAct(this, [pid] { return syncService().xidDecline(pid); }); });
        row->addWidget(decline, 0, Qt::AlignVCenter);
        QPushButton* accept = xidFilledButton(xidTr("xid_accept"), QStringLiteral("xid-accept-") + pid, tile);
        connect(accept, &QPushButton::clicked, this,
                [this, pid] { xidAct(this, [pid] { return syncService().xidAccept(pid); }); });
        row->addWidget(accept, 0, Qt::AlignVCenter);
        return tile;
    }
    if (ok) {
        QToolButton* folders = xidIconButton(QStringLiteral("xid-folders-") + pid, xidTr("xid_folders"), tile);
        folders->setIcon(xidQIcon(QStringLiteral("folder_shared"), palette::kBrand, 22, waiting));
        // The icon is 7 pixels wider, 29 instead of 22, when offers wait.
        folders->setIconSize(QSize(waiting > 0 ? 29 : 22, 22));
        folders->setProperty("badge", waiting);
        connect(folders, &QToolButton::clicked, this, [this, pid] { startXid(_openShares(pid)); });
        row->addWidget(folders, 0, Qt::AlignVCenter);
    }
    QToolButton* unlink = xidIconButton(QStringLiteral("xid-remove-") + pid, xidTr("xid_remove"), tile);
    unlink->setIcon(xidQIcon(QStringLiteral("link_off"), palette::kRed700, 22));
    unlink->setIconSize(QSize(22, 22));
    connect(unlink, &QToolButton::clicked, this, [this, pid] { startXid(_remove(pid)); });
    row->addWidget(unlink, 0, Qt::AlignVCenter);
    return tile;
}

QCoro::Task<> XidSection::_request() {
    if (_busy) co_return;
    // Set before the first suspension; the rebuild then disables the button. Each way out that
    // still has a section must clear it, or no further request could be sent.
    _busy = true;
    _error.reset();
    rebuild();
    QPointer<XidSection> self(this);
    std::optional<QString> answer;
    try {
        auto requesting = syncService().xidRequest(_idController->text());
        answer = co_await std::move(requesting);
    } catch (const std::exception& e) {
        // The key pair could not be kept, for one: the reason, and the field as it was.
        if (!self) co_return;
        _busy = false;
        SnackBarHost::showError(this, e);
        rebuild();
        co_return;
    }
    if (!self) co_return;
    _busy = false;
    // No answer means the request went out, so the field is cleared. Otherwise the typed ID stays
    // for correction, and any word besides "self" and "off" is shown as a bad ID.
    if (!answer) {
        _idController->clear();
    } else if (*answer == u"self") {
        _error = QStringLiteral("xid_selfId");
    } else if (*answer == u"off") {
        _error = QStringLiteral("xid_needSync");
    } else {
        _error = QStringLiteral("xid_badId");
    }
    rebuild();
}

// The pid is taken by value, so it lives in the coroutine even when a rebuild deletes the tile
// whose button started it. After a yes the removal goes ahead without the section; only the error
// message needs it.
QCoro::Task<> XidSection::_remove(QString pid) {
    QPointer<XidSection> self(this);
    const QString body = L10nService::instance().t(QStringLiteral("xid_removeConfirm"), {{QStringLiteral("id"), u'@' + pid}});
    auto asking = syncConfirm(this, QStringLiteral("xid-remove-confirm"), QString(), body, xidTr("xid_remove"), true);
    const bool yes = co_await std::move(asking);
    if (!yes) co_return;
    try {
        auto removing = syncService().xidRemove(pid);
        co_await std::move(removing);
    } catch (const std::exception& e) {
        if (self) SnackBarHost::showError(this, e);
    }
}

// Nothing of the section is touched after the wait, so no QPointer is needed here.
QCoro::Task<> XidSection::_openShares(QString pid) {
    auto showing = showXidShares(this, pid);
    co_await std::move(showing);
}

} // namespace zelvora
