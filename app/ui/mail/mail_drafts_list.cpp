/*
 * Shows a list of mail drafts with a loading bar and an error line above it. showDrafts hands the
 * rows to the model, which works out the texts and flags of each row once; the delegate then
 * paints from those prepared looks. The view turns mouse events into a tap or a hold on a row
 * number, and the pane turns that number back into a draft for its open and delete callbacks. An
 * empty list swaps the view for a label.
 */
#include "ui/mail/mail_drafts_list.h"

#include "services/settings/l10n_service.h"
#include "ui/icons/icon_painter.h"
#include "ui/mail/mail_fitted_text.h"
#include "ui/theme/scaled_font.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace zelvora {

namespace {

const QColor kMdrfAmber(0x8D, 0x5A, 0x00);
const QColor kMdrfPurple(0x6A, 0x1B, 0x9A);
const QColor kMdrfPurpleBack(0xF3, 0xE5, 0xF5);
const QColor kMdrfGrey(0x75, 0x75, 0x75);

QString mdrfTr(const char* key) { return L10nService::instance().tr(QString::fromLatin1(key)); }

} // namespace

int MailDraftsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(_items.size()); }

QVariant MailDraftsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= _looks.size()) return {};
    const MailDraftRowLook& look = _looks[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return look.subject;
    case Qt::ToolTipRole:
        return look.recipients;
    case LookRole:
        // A pointer into _looks, so painting copies no strings. It holds until the next setItems
        // and must be used at once, not kept. The delegate reads it back as the same const void*
        // type.
        return QVariant::fromValue(static_cast<const void*>(&look));
    default:
        return {};
    }
}

// Keeps _looks parallel to _items: row n of one describes row n of the other. Both change inside
// the reset, so the view drops its old indexes with them. Placeholder texts are translated here
// and stay as they are until the next call.
void MailDraftsModel::setItems(const QList<MailDraftListItem>& items) {
    beginResetModel();
    _items = items;
    _looks.clear();
    _looks.reserve(items.size());
    for (const MailDraftListItem& item : items) _looks << MailDraftsList::_draftItem(item);
    endResetModel();
}

QSize MailDraftsDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {option.rect.width(), kRowHeight};
}

// Two text lines of 18 pixels start 7 and 29 below the row's top, so the content ends at 47 and
// kRowHeight has to leave room for it. On the first line the date and badge take their space from
// the right, and the recipients get what remains.
void MailDraftsDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* look = static_cast<const MailDraftRowLook*>(index.data(MailDraftsModel::LookRole).value<const void*>());
    if (!look) return;
    // The painter is shared between rows: font, pen, brush and antialiasing set below must not
    // reach the next one.
    p->save();
    const QRect r = option.rect;
    if (option.state & QStyle::State_MouseOver) p->fillRect(r, QColor(0xF5, 0xF5, 0xF5));
    p->setPen(QColor(0xE0, 0xE0, 0xE0));
    p->drawLine(r.bottomLeft(), r.bottomRight());
    const int left = r.left() + 10;
    int right = r.right() - 10;
    const QFont base = option.font;
    QFont small = base;
    scaleFontSize(small, base, 1, -1.5);

    const QRect line1(left, r.top() + 7, right - left, 18);
    p->drawPixmap(line1.left(), line1.top() + 1,
                  IconPainter::pixmap(IconFamily::glyph, QStringLiteral("edit_note"), kMdrfAmber, 16, p->device()->devicePixelRatioF()));
    p->setFont(small);
    p->setPen(kMdrfGrey);
    // Measured after setFont, since the metrics follow the painter's current font.
    const int dateW = p->fontMetrics().horizontalAdvance(look->date);
    p->drawText(line1, Qt::AlignRight | Qt::AlignVCenter, look->date);
    // In a row 300 wide starting at 0, right begins at 289. A date 60 wide brings it to 221, a
    // badge box of 60 to 155, and the recipients, starting at 32, keep 123. An empty date takes no
    // gap either.
    right -= dateW + (look->date.isEmpty() ? 0 : 8);
    if (look->deviceOnly) {
        const QString badge = mdrfTr("mdrf_deviceOnly");
        const int w = p->fontMetrics().horizontalAdvance(badge) + 10;
        const QRect box(right - w, line1.top() + 1, w, 16);
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(Qt::NoPen);
        p->setBrush(kMdrfPurpleBack);
        p->drawRoundedRect(box, 4, 4);
        p->setPen(kMdrfPurple);
        p->drawText(box, Qt::AlignCenter, badge);
        right -= w + 6;
    }
    p->setFont(base);
    p->setPen(kMdrfAmber);
    const int textLeft = left + 22;
    // In a narrow row the date and badge can leave less than nothing, hence the floor at zero.
    const int w1 = std::max(0, right - textLeft);
    p->drawText(QRect(textLeft, line1.top(), w1, 18), Qt::AlignLeft | Qt::AlignVCenter,
                p->fontMetrics().elidedText(look->recipients, Qt::ElideRight, w1));

    // Measured from the row's edge again, not from the reduced right: nothing shares this line
    // with the subject.
    const QRect line2(left, r.top() + 29, r.right() - 10 - left, 18);
    p->setPen(look->noSubject ? kMdrfGrey : option.palette.color(QPalette::Text));
    p->drawText(line2, Qt::AlignLeft | Qt::AlignVCenter, p->fontMetrics().elidedText(look->subject, Qt::ElideRight, line2.width()));
    p->restore();
}

MailDraftsView::MailDraftsView(QWidget* parent) : QListView(parent), _model(new MailDraftsModel(this)) {
    setObjectName(QStringLiteral("mail-drafts"));
    setModel(_model);
    setItemDelegate(new MailDraftsDelegate(this));
    // Lets the view measure one row for all of them, which holds because sizeHint gives a fixed
    // height.
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    // On the viewport, where the presses land: tests find it there.
    _hold = new QTimer(viewport());
    _hold->setObjectName(QStringLiteral("longPressTimer"));
    _hold->setSingleShot(true);
    _hold->setInterval(kLongPressMs);
    connect(_hold, &QTimer::timeout, this, [this] {
        // Set before the callback, so that the release ending this hold is not taken for a tap,
        // even if it arrives while onHold runs.
        _held = true;
        const int row = _pressRow;
        if (row >= 0 && onHold) onHold(row);
    });
}

// The press is not passed to QListView; taps and holds are told apart here and in the release
// alone. A press on empty space leaves _pressRow at -1, which the other handlers read as no press.
void MailDraftsView::mousePressEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    _held = false;
    _pressRow = index.isValid() ? index.row() : -1;
    _pressAt = event->position().toPoint();
    if (_pressRow < 0) return;
    if (event->button() == Qt::RightButton) {
        // A right press acts as a hold at once. Clearing the row first also disarms a left-button
        // timer still running, whose handler ignores -1.
        _pressRow = -1;
        if (onHold) onHold(index.row());
        return;
    }
    if (event->button() == Qt::LeftButton) _hold->start();
}

// Distance is the sum of both axes: with a drag distance of 10, a move of 6 across and 5 down
// counts 11 and ends the press, while exactly 10 keeps it.
void MailDraftsView::mouseMoveEvent(QMouseEvent* event) {
    // A drag that starts is a scroll, never a press.
    if (_hold->isActive() && (event->position().toPoint() - _pressAt).manhattanLength() > QApplication::startDragDistance()) {
        _hold->stop();
        _pressRow = -1;
    }
    QListView::mouseMoveEvent(event);
}

// The press state is copied and cleared before onTap runs, so the handler starts with no press
// pending.
void MailDraftsView::mouseReleaseEvent(QMouseEvent* event) {
    const bool wasHeld = _held;
    _hold->stop();
    _held = false;
    const int row = _pressRow;
    _pressRow = -1;
    if (wasHeld || event->button() != Qt::LeftButton || row < 0) return;
    // Letting go on another row cancels the tap; off the rows, indexAt gives -1, which never
    // equals row here.
    if (indexAt(event->position().toPoint()).row() != row) return;
    if (onTap) onTap(row);
}

// Qt sends this in place of the second press. As it records no row, the second release finds -1
// and a double click opens the draft once.
void MailDraftsView::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

MailDraftsList::MailDraftsList(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("mail-drafts-pane"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _busy = new QProgressBar(this);
    _busy->setObjectName(QStringLiteral("mail-drafts-server-loading"));
    // An empty range makes the bar run without showing progress.
    _busy->setRange(0, 0);
    _busy->setTextVisible(false);
    _busy->setFixedHeight(2);
    column->addWidget(_busy);
    _error = new MailFittedText(this, Qt::AlignLeft);
    _error->setObjectName(QStringLiteral("mail-drafts-error"));
    _error->setContentsMargins(8, 4, 8, 4);
    // Set here rather than by a style sheet, so that the height below is that of this font.
    QFont small = _error->font();
    small.setPixelSize(11);
    _error->setFont(small);
    QPalette grey = _error->palette();
    grey.setColor(QPalette::WindowText, QColor(0x75, 0x75, 0x75));
    _error->setPalette(grey);
    // At most two lines.
    _error->setMaximumHeight(_error->fontMetrics().lineSpacing() * 2 + 8);
    column->addWidget(_error);
    _stack = new QStackedWidget(this);
    _empty = new QLabel(_stack);
    _empty->setObjectName(QStringLiteral("mail-drafts-empty"));
    _empty->setAlignment(Qt::AlignCenter);
    _empty->setStyleSheet(QStringLiteral("color: #9E9E9E;"));
    _stack->addWidget(_empty);
    _view = new MailDraftsView(_stack);
    _view->onTap = [this](int row) {
        const auto& items = _view->draftsModel()->items();
        // The list may have been refilled since the press; a row now past its end is ignored.
        if (row >= 0 && row < items.size() && onOpen) onOpen(items[row]);
    };
    _view->onHold = [this](int row) {
        const auto& items = _view->draftsModel()->items();
        if (row >= 0 && row < items.size() && onDelete) onDelete(items[row]);
    };
    _stack->addWidget(_view);
    column->addWidget(_stack, 1);
}

// Keeps, in order, the drafts whose subject or recipient contains at least one term, ignoring
// case: "BOB" and "invoice" together also keep a draft to bob about something else. No terms means
// no filtering, and an empty term matches every draft.
QList<MailDraftListItem> MailDraftsList::filtered(const QList<MailDraftListItem>& drafts, const QStringList& terms) {
    if (terms.isEmpty()) return drafts;
    QStringList lower;
    for (const QString& t : terms) lower << t.toLower();
    QList<MailDraftListItem> out;
    for (const MailDraftListItem& d : drafts) {
        const QString subject = d.subject.toLower(), to = d.to.toLower();
        if (std::any_of(lower.begin(), lower.end(), [&](const QString& t) { return subject.contains(t) || to.contains(t); }))
            out << d;
    }
    return out;
}

// Text made only of spaces counts as missing and gets a translated placeholder. The flag records
// that separately, so painting need not compare texts.
MailDraftRowLook MailDraftsList::_draftItem(const MailDraftListItem& item) {
    MailDraftRowLook look;
    const QString to = item.to.trimmed();
    look.noRecipient = to.isEmpty();
    look.recipients = look.noRecipient ? mdrfTr("mdrf_noRecipient") : to;
    look.deviceOnly = item.deviceOnly();
    // Shown in local time: 23:30 UTC on March 4 reads 03/05 01:30 at two hours ahead. A missing or
    // invalid date stays empty.
    if (item.date && item.date->isValid()) look.date = item.date->toLocalTime().toString(QStringLiteral("MM/dd HH:mm"));
    const QString subject = item.subject.trimmed();
    look.noSubject = subject.isEmpty();
    look.subject = look.noSubject ? mdrfTr("mdrf_noSubject") : subject;
    return look;
}

// Replaces the whole state of the pane on each call; rows already known can be shown while the
// server is still loading.
void MailDraftsList::showDrafts(const QList<MailDraftListItem>& rows, bool serverLoading, const std::optional<QString>& error) {
    _busy->setVisible(serverLoading);
    _error->setVisible(error.has_value());
    if (error) {
        const QString text = mdrfTr("mdrf_serverListFail") + QStringLiteral(" · ") + *error;
        _error->setText(text);
        _error->setToolTip(text);
    }
    _view->draftsModel()->setItems(rows);
    if (rows.isEmpty()) {
        // Blank while loading, since the server may still add drafts; the empty message waits for
        // a call with loading off.
        _empty->setText(serverLoading ? QString() : mdrfTr("mdrf_empty"));
        _stack->setCurrentWidget(_empty);
    } else {
        _stack->setCurrentWidget(_view);
    }
}

} // namespace zelvora
