/*
 * Lets the user choose which of a partner's pending offers to accept and where each one goes, then
 * sends the answers. `XidOfferPicker` holds the ticks and places in hashes keyed by share uid,
 * which its rows update as the user clicks. `showXidOfferPicker` puts it in a modal, copies those
 * hashes out when the modal finishes, and answers the offers one after another. `_pickPlace` is a
 * second modal, opened from a row, that returns a folder.
 */
#include "ui/sync/xid_offer_picker.h"

#include "repositories/library_tree_repository.h"
#include "services/settings/l10n_service.h"
#include "services/sync/sync_service.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/sync/xid_icons.h"
#include "ui/sync/xid_widgets.h"
#include "ui/theme/palette.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvora {

namespace {

// The Korean title wins, and the English one is used only when it is empty.
QString xidFolderTitle(const LibraryNode& node) {
    return node.titleKo.isEmpty() ? node.titleEn : node.titleKo;
}

} // namespace

// The kind comes from the uid prefix alone and the match is case-sensitive: "ce:7" is an event,
// "ad:7" a document, "b7" a book. Anything else, an empty uid included, is `other`.
XidOfferKind XidOfferPicker::kindOf(const QString& uid) {
    if (uid.startsWith(u"ce:")) return XidOfferKind::event;
    if (uid.startsWith(u"ad:")) return XidOfferKind::document;
    if (uid.startsWith(u'b')) return XidOfferKind::book;
    return XidOfferKind::other;
}

QString XidOfferPicker::destLabel(const std::optional<QString>& place, bool isBook) {
    if (place) {
        // The folder is looked up on each call, so an id that no longer resolves falls through to
        // the default label.
        if (const std::optional<LibraryNode> node = LibraryTreeRepository::instance().nodeById(*place))
            return xidFolderTitle(*node);
    }
    return xidTr(isBook ? "xid_placeInbox" : "xid_placeDefault");
}

XidOfferPicker::XidOfferPicker(QString pid, QList<XidShare> offers, QWidget* parent)
    : QWidget(parent), _pid(std::move(pid)), _offers(std::move(offers)) {
    setObjectName(QStringLiteral("xid-offer-list"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    for (const XidShare& offer : _offers) {
        // Each offer starts ticked, matching the checkbox set in `_row`, and with no place, which
        // stands for the default one.
        _chosen.insert(offer.folderUid, true);
        _place.insert(offer.folderUid, std::nullopt);
        column->addWidget(_row(offer));
    }
}

QWidget* XidOfferPicker::_row(const XidShare& offer) {
    const QString uid = offer.folderUid;
    const XidOfferKind kind = kindOf(uid);
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("xid-pick-") + uid);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 2, 0, 2);
    line->setSpacing(8);
    auto* box = new QCheckBox(row);
    box->setObjectName(QStringLiteral("xid-pick-box"));
    box->setChecked(true);
    // `uid` is captured by value because the handler runs long after `_row` has returned.
    connect(box, &QCheckBox::toggled, this, [this, uid](bool on) { _chosen.insert(uid, on); });
    line->addWidget(box, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    QLabel* title = xidLine(offer.title.isEmpty() ? uid : offer.title, palette::kSheetInk, 14, false, row);
    title->setObjectName(QStringLiteral("xid-pick-title"));
    texts->addWidget(title);
    QString subtitle;
    if (kind == XidOfferKind::event)
        subtitle = xidTr("xid_recEvent");
    else if (kind == XidOfferKind::document)
        subtitle = xidTr("xid_recDoc");
    else
        subtitle = xidTr("xid_placeTo") + u' ' + destLabel(std::nullopt, kind == XidOfferKind::book);
    QLabel* sub = xidLine(subtitle, palette::kBrand, 12, false, row);
    sub->setObjectName(QStringLiteral("xid-pick-sub"));
    // Kept so that `_choosePlace` can rewrite this line once a folder is picked.
    _subtitles.insert(uid, sub);
    texts->addWidget(sub);
    line->addLayout(texts, 1);
    // Events and documents get a plain icon instead of a folder button, so their place stays at
    // the default.
    if (kind == XidOfferKind::event || kind == XidOfferKind::document) {
        auto* icon = new QLabel(row);
        icon->setObjectName(QStringLiteral("xid-pick-kind"));
        icon->setPixmap(xidIcon(kind == XidOfferKind::event ? QStringLiteral("event") : QStringLiteral("note"),
                                palette::kGrey600, 22));
        line->addWidget(icon, 0, Qt::AlignVCenter);
    } else {
        QToolButton* place = xidIconButton(QStringLiteral("xid-place-") + uid, xidTr("xid_placePick"), row);
        place->setIcon(xidQIcon(QStringLiteral("folder"), palette::kBrand, 22));
        place->setIconSize(QSize(22, 22));
        connect(place, &QToolButton::clicked, this, [this, uid] {
            // The task is dropped on purpose. A QCoro coroutine starts at once and keeps running
            // after its `Task` object is destroyed.
            auto choosing = _choosePlace(uid);
            Q_UNUSED(choosing);
        });
        line->addWidget(place, 0, Qt::AlignVCenter);
    }
    return row;
}

QCoro::Task<> XidOfferPicker::_choosePlace(QString uid) {
    // The picker can be destroyed while the place dialog is open, so this pointer is checked after
    // the await before any member is touched. `uid` is a by-value parameter and lives in the
    // coroutine itself.
    QPointer<XidOfferPicker> self(this);
    const bool isBook = kindOf(uid) == XidOfferKind::book;
    auto picking = _pickPlace(this, isBook);
    const std::optional<QString> picked = co_await std::move(picking);
    if (!self || !picked) co_return;
    // No value means the dialog was dismissed, and the earlier choice has already been left alone
    // above. An empty string means the default was picked, and it is stored as `nullopt`, so it
    // also clears a folder chosen before.
    _place.insert(uid, picked->isEmpty() ? std::nullopt : picked);
    xidSetLine(_subtitles.value(uid), xidTr("xid_placeTo") + u' ' + destLabel(_place.value(uid), isBook));
}

QCoro::Task<> showXidOfferPicker(QWidget* context, QString pid) {
    QPointer<QWidget> from(context);
    // This list is a snapshot: offers that arrive while the dialog is open are neither shown nor
    // answered.
    const QList<XidShare> offers = syncService().xidPendingOffers(pid);
    if (offers.isEmpty() || !from || !from->isVisible()) co_return;

    const L10nService& l10n = L10nService::instance();
    QVBoxLayout* column = nullptr;
    QWidget* content = xidDialog(QStringLiteral("xid-offer-picker"),
                                 l10n.t(QStringLiteral("xid_offerTitle"), {{QStringLiteral("id"), u'@' + pid}}), column, 320, 520);
    column->addWidget(xidText(xidTr("xid_offerBody"), palette::kGrey600, 12, content));
    auto* picker = new XidOfferPicker(pid, offers);
    column->addWidget(xidScroller(picker, 380, content));
    // Read as the picker closes: the choices go with its widgets.
    struct Answer {
        QString uid;
        bool chosen;
        std::optional<QString> place;
    };
    // Shared between the handler and this coroutine, so the list outlives the picker that fills
    // it.
    auto answers = std::make_shared<QList<Answer>>();
    xidButtonRow(content, column,
                 {{xidTr("xid_later"), QStringLiteral("xid-pick-later"), false, QVariant()},
                  {xidTr("xid_accept"), QStringLiteral("xid-pick-accept"), true, true}});
    auto opened = ModalOverlay::open(from, content, false);
    // The overlay is looked up after `open` and connected before the await, so the handler is in
    // place before this coroutine waits for the result. With `picker` as context object, the
    // handler cannot run on a destroyed picker.
    if (ModalOverlay* overlay = ModalOverlay::of(content))
        QObject::connect(overlay, &ModalOverlay::finished, picker, [picker, answers] {
            for (const XidShare& offer : picker->offers())
                answers->append({offer.folderUid, picker->chosen(offer.folderUid), picker->place(offer.folderUid)});
        });
    const QVariant answer = co_await std::move(opened);
    // The later button carries an invalid `QVariant`, so it ends here and the offers stay
    // unanswered.
    if (!answer.isValid()) co_return;
    for (const Answer& a : *answers) {
        // The place is set before the acceptance is sent. An offer ticked for folder "f1" gives
        // `xidSetPlace(uid, "f1")` and then `xidAnswer(pid, uid, true)`. An unticked one only gets
        // the answer with false. No place is passed on as an empty string.
        if (a.chosen) syncService().xidSetPlace(a.uid, a.place.value_or(QString()));
        auto answering = syncService().xidAnswer(pid, a.uid, a.chosen);
        co_await std::move(answering);
    }
}

QCoro::Task<std::optional<QString>> _pickPlace(QWidget* context, bool isBook) {
    QVBoxLayout* column = nullptr;
    QWidget* content = xidDialog(QStringLiteral("xid-place-picker"), xidTr("xid_placePick"), column, 280, 460);
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    // The default row carries an empty string as its value. That is still a valid `QVariant`,
    // which is how the check after the await tells it from a dismissed dialog.
    rows->addWidget(xidChoice(content, list, QStringLiteral("xid-place-default"),
                              isBook ? QStringLiteral("inbox") : QStringLiteral("home"),
                              xidTr(isBook ? "xid_placeInbox" : "xid_placeDefault"), QString(), QString(), 0, true));
    for (const LibraryFolderChoice& c : LibraryTreeRepository::instance().folderChoicesForMoveDialog()) {
        // The trash is not offered as a destination.
        if (c.node.id == LibraryTreeRepository::trashId) continue;
        rows->addWidget(xidChoice(content, list, QStringLiteral("xid-place-to-") + c.node.id, QStringLiteral("folder"),
                                  xidFolderTitle(c.node), QString(), c.node.id, c.depth));
    }
    column->addWidget(xidScroller(list, 420, content));
    auto opened = ModalOverlay::open(context, content);
    const QVariant picked = co_await std::move(opened);
    if (!picked.isValid()) co_return std::nullopt;
    const QString value = picked.toString();
    co_return value;
}

} // namespace zelvora
