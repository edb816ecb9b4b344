#include "ui/mail/mail_list_view.h"
#include "ui/mail/mail_list_scroll_bar.h"
#include "ui/theme/scaled_font.h"

#include "services/settings/l10n_service.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QTimer>
#include <algorithm>
#include <utility>

namespace zelvora {

QColor mailFlagColor(int index) {
    static const QRgb colors[] = {0xFFE53935, 0xFFFB8C00, 0xFFFDD835, 0xFF43A047, 0xFF1E88E5, 0xFF8E24AA, 0xFF9E9E9E};
    if (index < 0 || index > 6) return {};
    return QColor::fromRgba(colors[index]);
}

MailListModel::MailListModel(QObject* parent) : QAbstractListModel(parent) {}

int MailListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(_rows.size()); }

QString MailListModel::partyOf(const MailHeaderItem& h, bool sentView) {
    if (sentView) {
        const QString to = !h.tn.isEmpty() ? h.tn : h.ta;
        if (!to.isEmpty()) return L10nService::instance().tr(QStringLiteral("mbox_to")) + u' ' + to;
    }
    if (!h.fn.isEmpty()) return h.fn;
    if (!h.fa.isEmpty()) return h.fa;
    return QStringLiteral("?");
}

QVariant MailListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= _rows.size()) return {};
    const MailHeaderItem& h = *_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return h.s;
    case HeaderRole:
        return QVariant::fromValue(static_cast<const void*>(&h));
    case PartyRole:
        return partyOf(h, _look.sentView);
    case DateTextRole:
        return h.d ? h.d->toLocalTime().toString(QStringLiteral("MM/dd HH:mm")) : QString();
    case UnreadRole:
        return !h.r;
    case CurrentRole:
        return _look.current == &h;
    case SelectedRole:
        return _look.selected.contains(&h);
    case AccountLabelRole:
        return (_look.accounts && _look.accountLabel) ? _look.accountLabel(h.acc.value_or(QString())) : QString();
    case AccountColorRole:
        return (_look.accounts && _look.accountColor) ? _look.accountColor(h.acc.value_or(QString())) : QColor();
    case FlagColorRole:
        return h.fl >= 0 ? mailFlagColor(std::min(h.fl, 6)) : QColor();
    default:
        return {};
    }
}

namespace {

// The longest run of new rows whose old rows keep their order: as (old row, new row) pairs, in
// order. `from` holds each new row's old row, or -1 for a new one.
QList<std::pair<int, int>> mlvKeptInOrder(const QList<int>& from) {
    QList<int> tails;            // per run length, the new row ending the run with the lowest old row
    QList<int> before(from.size(), -1); // per new row, the one before it in its run
    for (int j = 0; j < from.size(); ++j) {
        if (from[j] < 0) continue;
        const auto at = std::lower_bound(tails.begin(), tails.end(), from[j], [&](int t, int v) { return from[t] < v; });
        if (at != tails.begin()) before[j] = *(at - 1);
        if (at == tails.end()) tails << j;
        else *at = j;
    }
    QList<std::pair<int, int>> kept;
    for (int j = tails.isEmpty() ? -1 : tails.last(); j >= 0; j = before[j]) kept.prepend({from[j], j});
    return kept;
}

// Whether no header object is in `rows` twice.
bool mlvDistinct(const QList<MailHeaderRef>& rows) {
    std::vector<const MailHeaderItem*> objects;
    objects.reserve(size_t(rows.size()));
    for (const MailHeaderRef& h : rows) objects.push_back(h.get());
    std::sort(objects.begin(), objects.end());
    return std::adjacent_find(objects.begin(), objects.end()) == objects.end();
}

} // namespace

void MailListModel::setRows(const QList<MailHeaderRef>& rows) {
    // A longer list that begins with the shown one, as a fresh list does after its shorter cached
    // one, or a shorter one that the shown one begins with, as the cached list is of the fresh
    // one shown before it: the rows below go or come, told as the pairing below would tell them,
    // without its tables.
    if (!_rows.isEmpty() && rows.size() > _rows.size() && std::equal(_rows.begin(), _rows.end(), rows.begin()) &&
        mlvDistinct(rows)) {
        beginInsertRows({}, int(_rows.size()), int(rows.size()) - 1);
        _rows.append(rows.mid(_rows.size()));
        endInsertRows();
        return;
    }
    if (!rows.isEmpty() && rows.size() < _rows.size() && std::equal(rows.begin(), rows.end(), _rows.begin()) &&
        mlvDistinct(_rows)) {
        beginRemoveRows({}, int(rows.size()), int(_rows.size()) - 1);
        _rows.resize(rows.size());
        endRemoveRows();
        return;
    }
    // A row is its header object: the page hands over the same object for a message that did not
    // change, so the rows kept in order stay, and only the ones between them are told.
    QHash<const MailHeaderItem*, int> oldAt;
    oldAt.reserve(_rows.size());
    for (qsizetype i = 0; i < _rows.size(); ++i) oldAt.insert(_rows[i].get(), int(i));
    QList<int> from;
    from.reserve(rows.size());
    QSet<const MailHeaderItem*> taken;
    bool twins = oldAt.size() != _rows.size(), common = false;
    for (const MailHeaderRef& h : rows) {
        const int at = oldAt.value(h.get(), -1);
        from << at;
        if (at < 0) continue;
        common = true;
        if (taken.contains(h.get())) twins = true;
        taken.insert(h.get());
    }
    // A list that shares no row with the shown one is another list; one that holds an object twice
    // has no rows to pair.
    if (!common || twins) {
        beginResetModel();
        _rows = rows;
        endResetModel();
        return;
    }
    QList<std::pair<int, int>> kept = mlvKeptInOrder(from);
    kept << std::pair{int(_rows.size()), int(rows.size())};
    int oldNext = 0, newNext = 0, at = 0; // `at`: the model's row where the next gap starts
    for (const auto& [oldRow, newRow] : kept) {
        const int gone = oldRow - oldNext, come = newRow - newNext, swapped = std::min(gone, come);
        // One row at a time: a range would repaint the whole view.
        for (int k = 0; k < swapped; ++k) {
            _rows[at + k] = rows[newNext + k];
            emit dataChanged(index(at + k), index(at + k));
        }
        if (gone > swapped) {
            beginRemoveRows({}, at + swapped, at + gone - 1);
            _rows.remove(at + swapped, gone - swapped);
            endRemoveRows();
        } else if (come > swapped) {
            beginInsertRows({}, at + swapped, at + come - 1);
            _rows.insert(at + swapped, come - swapped, MailHeaderRef());
            std::copy(rows.begin() + newNext + swapped, rows.begin() + newRow, _rows.begin() + at + swapped);
            endInsertRows();
        }
        at += come + 1;
        oldNext = oldRow + 1;
        newNext = newRow + 1;
    }
}

void MailListModel::setLook(Look look) {
    const bool framing = look.accounts != _look.accounts || look.sentView != _look.sentView || look.wording != _look.wording;
    const Look before = std::exchange(_look, std::move(look));
    if (_rows.isEmpty()) return;
    if (framing) {
        emit dataChanged(index(0), index(int(_rows.size()) - 1));
        return;
    }
    for (qsizetype i = 0; i < _rows.size(); ++i) {
        const MailHeaderItem* h = _rows[i].get();
        if ((before.current == h) != (_look.current == h) || before.selected.contains(h) != _look.selected.contains(h))
            emit dataChanged(index(int(i)), index(int(i)), {CurrentRole, SelectedRole});
    }
}

QRect MailListDelegate::checkRect(const QRect& rowRect) {
    const int x = rowRect.left() + 8;
    return QRect(x, rowRect.top() + (rowRect.height() - 16) / 2, 16, 16);
}

QSize MailListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return QSize(option.rect.width(), kRowHeight);
}

namespace {

void mlvPaintClip(QPainter* p, const QRectF& r, const QColor& color) {
    QPainterPath path;
    const qreal w = r.width(), h = r.height();
    path.moveTo(r.left() + w * 0.65, r.top() + h * 0.25);
    path.lineTo(r.left() + w * 0.65, r.top() + h * 0.75);
    path.arcTo(QRectF(r.left() + w * 0.25, r.top() + h * 0.55, w * 0.4, h * 0.4), 0, -180);
    path.lineTo(r.left() + w * 0.25, r.top() + h * 0.2);
    path.arcTo(QRectF(r.left() + w * 0.25, r.top() + h * 0.02, w * 0.55, h * 0.36), 180, -180);
    path.lineTo(r.left() + w * 0.8, r.top() + h * 0.7);
    p->setPen(QPen(color, 1.4));
    p->setBrush(Qt::NoBrush);
    p->drawPath(path);
}

void mlvPaintFlag(QPainter* p, const QRectF& r, const QColor& color) {
    p->setPen(QPen(color, 1.5));
    p->drawLine(QPointF(r.left() + 2, r.top() + 1), QPointF(r.left() + 2, r.bottom()));
    QPainterPath flag;
    flag.moveTo(r.left() + 2.5, r.top() + 1);
    flag.lineTo(r.right(), r.top() + r.height() * 0.3);
    flag.lineTo(r.left() + 2.5, r.top() + r.height() * 0.6);
    flag.closeSubpath();
    p->setPen(Qt::NoPen);
    p->setBrush(color);
    p->drawPath(flag);
}

} // namespace

void MailListDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* h = static_cast<const MailHeaderItem*>(index.data(MailListModel::HeaderRole).value<const void*>());
    if (!h || option.rect.isEmpty()) return _draw(p, option, index);
    const QWidget* w = option.widget;
    RowLook look{*h,
                 option.rect.size(),
                 p->device() ? p->device()->devicePixelRatioF() : 1.0,
                 index.data(MailListModel::CurrentRole).toBool(),
                 index.data(MailListModel::SelectedRole).toBool(),
                 index.data(MailListModel::PartyRole).toString(),
                 index.data(MailListModel::DateTextRole).toString(),
                 index.data(MailListModel::AccountLabelRole).toString(),
                 index.data(MailListModel::AccountColorRole).value<QColor>(),
                 option.font,
                 option.palette.cacheKey(),
                 QGuiApplication::palette().cacheKey(),
                 w ? w->style() : QApplication::style(),
                 QColor()};
    // Over the view's own plain ground the picture is drawn on that ground: shown, it is copied
    // instead of blended, and looks as the row drawn in place does.
    if (const auto* view = qobject_cast<const QAbstractScrollArea*>(w); view && view->viewport()->autoFillBackground()) {
        const QBrush ground = view->viewport()->palette().brush(view->viewport()->backgroundRole());
        if (ground.style() == Qt::SolidPattern && ground.color().alpha() == 255) look.ground = ground.color();
    }
    auto it = _pictures.find(h);
    if (it == _pictures.end() || !(it->look == look)) {
        QPixmap pixmap(option.rect.size() * look.ratio);
        pixmap.setDevicePixelRatio(look.ratio);
        pixmap.fill(look.ground.isValid() ? look.ground : QColor(Qt::transparent));
        QPainter painter(&pixmap);
        painter.setRenderHints(p->renderHints());
        QStyleOptionViewItem at = option;
        at.rect = QRect(QPoint(0, 0), option.rect.size());
        _draw(&painter, at, index);
        painter.end();
        ++_drawn;
        const qint64 bytes = qint64(pixmap.width()) * pixmap.height() * 4;
        if (it != _pictures.end()) {
            _bytes -= qint64(it->pixmap.width()) * it->pixmap.height() * 4;
            _pictures.erase(it);
        }
        if (_bytes + bytes > kPictureBytes) {
            _pictures.clear();
            _bytes = 0;
        }
        _bytes += bytes;
        it = _pictures.insert(h, Picture{std::move(look), std::move(pixmap)});
    }
    p->drawPixmap(option.rect.topLeft(), it->pixmap);
}

void MailListDelegate::_draw(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    p->save();
    const QRect r = option.rect;
    const bool current = index.data(MailListModel::CurrentRole).toBool();
    const bool selected = index.data(MailListModel::SelectedRole).toBool();
    if (current) p->fillRect(r, QColor(0xD6, 0xE9, 0xFF));
    else if (selected) p->fillRect(r, QColor(0xEE, 0xF5, 0xFF));
    p->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), QColor(0xEE, 0xEE, 0xEE));

    const QString accountLabel = index.data(MailListModel::AccountLabelRole).toString();
    const QColor accountColor = index.data(MailListModel::AccountColorRole).value<QColor>();
    if (accountColor.isValid()) {
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(Qt::NoPen);
        p->setBrush(accountColor);
        p->drawRoundedRect(QRectF(r.left() + 1, r.top() + (r.height() - 34) / 2.0, 3, 34), 2, 2);
    }

    QStyleOptionButton box;
    box.rect = checkRect(r);
    box.state = QStyle::State_Enabled | (selected ? QStyle::State_On : QStyle::State_Off);
    QWidget* w = const_cast<QWidget*>(option.widget);
    QStyle* style = w ? w->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, p, w);

    const bool unread = index.data(MailListModel::UnreadRole).toBool();
    const auto* h = static_cast<const MailHeaderItem*>(index.data(MailListModel::HeaderRole).value<const void*>());
    const int left = r.left() + 32;
    int right = r.right() - 8;
    QFont base = option.font;
    QFont small = base;
    scaleFontSize(small, base, 1, -1.5);
    const QColor ink = option.palette.color(QPalette::Text);
    const QColor grey(0x75, 0x75, 0x75);

    // First line: party, clip, date.
    const QString date = index.data(MailListModel::DateTextRole).toString();
    p->setFont(small);
    const int dateW = p->fontMetrics().horizontalAdvance(date);
    const QRect line1(left, r.top() + 8, right - left, 18);
    p->setPen(grey);
    p->drawText(line1, Qt::AlignRight | Qt::AlignVCenter, date);
    int partyRight = right - dateW - (date.isEmpty() ? 0 : 8);
    if (h && h->att) {
        partyRight -= 14;
        mlvPaintClip(p, QRectF(partyRight + 1, line1.top() + 2, 12, 14), grey);
        partyRight -= 2;
    }
    QFont party = base;
    party.setWeight(unread ? QFont::Bold : QFont::Normal);
    p->setFont(party);
    p->setPen(ink);
    const QString partyText = index.data(MailListModel::PartyRole).toString();
    p->drawText(QRect(left, line1.top(), std::max(0, partyRight - left), 18), Qt::AlignLeft | Qt::AlignVCenter,
                p->fontMetrics().elidedText(partyText, Qt::ElideRight, std::max(0, partyRight - left)));

    // Second line: subject, flag, account label.
    const QRect line2(left, r.top() + 30, right - left, 18);
    if (!accountLabel.isEmpty()) {
        QFont label = small;
        scaleFontSize(label, base, 1, -2.5);
        label.setWeight(QFont::DemiBold);
        p->setFont(label);
        const QString shown = p->fontMetrics().elidedText(accountLabel, Qt::ElideRight, 120);
        const int labelW = p->fontMetrics().horizontalAdvance(shown);
        p->setPen(accountColor.isValid() ? accountColor : grey);
        p->drawText(QRect(right - labelW, line2.top(), labelW, 18), Qt::AlignRight | Qt::AlignVCenter, shown);
        right -= labelW + 6;
    }
    const QColor flag = index.data(MailListModel::FlagColorRole).value<QColor>();
    if (flag.isValid()) {
        right -= 14;
        p->setRenderHint(QPainter::Antialiasing);
        mlvPaintFlag(p, QRectF(right, line2.top() + 2, 12, 14), flag);
        right -= 4;
    }
    QFont subject = base;
    subject.setWeight(unread ? QFont::DemiBold : QFont::Normal);
    p->setFont(subject);
    p->setPen(ink);
    p->drawText(QRect(left, line2.top(), std::max(0, right - left), 18), Qt::AlignLeft | Qt::AlignVCenter,
                p->fontMetrics().elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, std::max(0, right - left)));
    p->restore();
}

MailListView::MailListView(QWidget* parent) : QListView(parent), _model(new MailListModel(this)) {
    setObjectName(QStringLiteral("mail-list"));
    setVerticalScrollBar(new MailListScrollBar(this));
    setModel(_model);
    setItemDelegate(new MailListDelegate(this));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::StrongFocus);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFrameShape(QFrame::NoFrame);
    // Qt paints no changed row while a layout is to come: it counts on the layout's whole repaint.
    connect(_model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& from, const QModelIndex& to) {
        for (int r = from.row(); r <= to.row(); ++r) _told.insert(_model->rows().value(r));
    });
    // On the viewport, where the presses land: tests find it there.
    _hold = new QTimer(viewport());
    _hold->setObjectName(QStringLiteral("longPressTimer"));
    _hold->setSingleShot(true);
    _hold->setInterval(kLongPressMs);
    connect(_hold, &QTimer::timeout, this, [this] {
        const int row = _pressRow;
        _pressRow = -1;
        if (row >= 0 && onMenu) onMenu(row, true);
    });
}

MailListView::Shown MailListView::_shownNow() const {
    Shown shown{{}, QPoint(horizontalOffset(), verticalOffset()), viewport()->size()};
    const QRect area = viewport()->rect();
    const QModelIndex first = indexAt(area.topLeft());
    if (!first.isValid()) return shown;
    // The rows are of one height and follow each other without a gap.
    const QRect top = visualRect(first);
    const QList<MailHeaderRef>& rows = _model->rows();
    for (int row = first.row(), k = 0; row < rows.size(); ++row, ++k) {
        const QRect r = top.translated(0, k * top.height());
        if (top.height() <= 0 || !r.intersects(area)) break;
        shown.rows << ShownRow{r, rows[row]};
    }
    return shown;
}

void MailListView::doItemsLayout() {
    // Qt repaints the whole viewport after every layout, which each insert or removal of rows
    // asks for, even when the rows on screen stay (a longer or shorter list below them). Laid out
    // with the viewport's updates held, only the places that show another row are painted again.
    QWidget* port = viewport();
    const Told told = std::exchange(_told, {});
    if (!_painted || !port->isVisible() || !port->updatesEnabled()) {
        QListView::doItemsLayout();
        return;
    }
    port->setAttribute(Qt::WA_UpdatesDisabled, true);
    QListView::doItemsLayout();
    port->setAttribute(Qt::WA_UpdatesDisabled, false);
    const Shown now = _shownNow();
    // Moved rows (a scroll held with the updates) or another size: all of it.
    if (now.offset != _painted->offset || now.size != _painted->size) {
        port->update();
        return;
    }
    QRegion stale;
    for (const ShownRow& row : now.rows)
        if (!_painted->rows.contains(row) || told.contains(row.header)) stale += row.rect;
    for (const ShownRow& row : _painted->rows)
        if (!now.rows.contains(row)) stale += row.rect;
    if (!stale.isEmpty()) port->update(stale);
}

void MailListView::paintEvent(QPaintEvent* event) {
    QListView::paintEvent(event);
    // A paint takes the viewport's whole dirty region: after it the screen shows the rows as they
    // are now, but where an update is still to come.
    _painted = _shownNow();
}

void MailListView::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    const QModelIndex index = indexAt(event->position().toPoint());
    _hold->stop();
    _pressRow = -1;
    if (!index.isValid()) return;
    if (event->button() == Qt::RightButton) {
        if (onMenu) onMenu(index.row(), false);
        return;
    }
    if (event->button() != Qt::LeftButton || !onPress) return;
    _pressRow = index.row();
    _pressAt = event->position().toPoint();
    _hold->start();
    const bool onCheck = MailListDelegate::checkRect(visualRect(index)).adjusted(-4, -4, 4, 4).contains(event->position().toPoint());
    onPress(index.row(), event->modifiers(), onCheck);
}

// The view's own selection and drag handling stay out: the page keeps the selection.
void MailListView::mouseReleaseEvent(QMouseEvent* event) {
    _hold->stop();
    _pressRow = -1;
    event->accept();
}

void MailListView::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    if (_pressRow < 0 || !(event->buttons() & Qt::LeftButton)) return;
    if ((event->position().toPoint() - _pressAt).manhattanLength() < QApplication::startDragDistance()) return;
    _hold->stop();
    const int row = _pressRow;
    _pressRow = -1;
    if (onDrag) onDrag(row);
}
void MailListView::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

void MailListView::keyPressEvent(QKeyEvent* event) {
    if (onKey && onKey(event)) {
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

} // namespace zelvora
