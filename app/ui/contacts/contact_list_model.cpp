/*
 * Feeds a list view with contacts and draws each as a row with a tick box. The model holds copies
 * of the contacts plus three pieces of view state keyed by contact id: ticked, open and dragging.
 * The delegate reads these through the roles and changes nothing itself; a click goes out as a row
 * number through one of two callbacks. New ticks or a newly opened contact show after the next
 * setContacts.
 */
#include "ui/contacts/contact_list_model.h"
#include "ui/theme/scaled_font.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

namespace zelvora {

// Contacts, ticks and open id change inside one reset, so the view never pairs new rows with old
// marks. The dragged ids are left alone and stay faint over a refresh.
void ContactListModel::setContacts(QList<Contact> contacts, QSet<QString> ticked, QString openId) {
    beginResetModel();
    _contacts = std::move(contacts);
    _ticked = std::move(ticked);
    _openId = std::move(openId);
    endResetModel();
}

int ContactListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(_contacts.size());
}

QVariant ContactListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= _contacts.size()) return {};
    const Contact& c = _contacts.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return c.effectiveName();
    case IdRole:
        return c.id;
    case EmailRole:
        return c.emails.isEmpty() ? QString() : c.emails.first().value;
    case TickedRole:
        return _ticked.contains(c.id);
    case OpenRole:
        // An empty open id means that no contact is open, so it must not match a contact whose own
        // id is empty.
        return !_openId.isEmpty() && c.id == _openId;
    case DraggingRole:
        return _dragging.contains(c.id);
    default:
        return {};
    }
}

void ContactListModel::setDragging(QSet<QString> ids) {
    _dragging = std::move(ids);
    // One signal spans all rows because both the old and the new ids need a repaint. An empty list
    // has no first or last index to name.
    if (!_contacts.isEmpty()) Q_EMIT dataChanged(index(0), index(int(_contacts.size()) - 1), {DraggingRole});
}

ContactRowDelegate::ContactRowDelegate(std::function<void(int)> onTick, std::function<void(int)> onOpen, QObject* parent)
    : QStyledItemDelegate(parent), _onTick(std::move(onTick)), _onOpen(std::move(onOpen)) {}

void ContactRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const bool open = index.data(ContactListModel::OpenRole).toBool();
    const bool ticked = index.data(ContactListModel::TickedRole).toBool();
    // The view uses the same painter for the next row, so opacity, font and pen must be put back
    // at the end.
    painter->save();
    if (index.data(ContactListModel::DraggingRole).toBool()) painter->setOpacity(0.4);
    if (open) painter->fillRect(option.rect, QColor(0xEA, 0xF4, 0xFB));
    else if (ticked) painter->fillRect(option.rect, QColor(0xF5, 0xF9, 0xFE));

    QStyleOptionButton box;
    const int side = 16;
    // Centres the box in its strip: (32 - 16) / 2 leaves 8 px on either side.
    box.rect = QRect(option.rect.left() + (kBoxWidth - side) / 2, option.rect.center().y() - side / 2, side, side);
    box.state = QStyle::State_Enabled | (ticked ? QStyle::State_On : QStyle::State_Off);
    QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, option.widget);

    const QString email = index.data(ContactListModel::EmailRole).toString();
    QRect text = option.rect.adjusted(kBoxWidth, 4, -8, -4);
    QFont nameFont = option.font;
    nameFont.setBold(open);
    // Measured with the bold setting already applied, since bold text is wider and would otherwise
    // be elided too late.
    const QFontMetrics nameMetrics(nameFont);
    QRect nameRect = text;
    // Without an address the name keeps the full height and sits in the middle of the row.
    if (!email.isEmpty()) nameRect.setHeight(nameMetrics.height() + 2);
    painter->setFont(nameFont);
    painter->setPen(option.palette.color(QPalette::Text));
    painter->drawText(nameRect, Qt::AlignVCenter | Qt::AlignLeft,
                      nameMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, nameRect.width()));
    if (!email.isEmpty()) {
        QFont small = option.font;
        scaleFontSize(small, small, 0.85);
        const QFontMetrics smallMetrics(small);
        painter->setFont(small);
        painter->setPen(QColor(0x75, 0x75, 0x75));
        const QRect mailRect(text.left(), nameRect.bottom() + 2, text.width(), smallMetrics.height());
        painter->drawText(mailRect, Qt::AlignLeft, smallMetrics.elidedText(email, Qt::ElideRight, mailRect.width()));
    }
    painter->restore();
}

QSize ContactRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    // One height for every row, so the view lays out 10,000 rows without asking each one.
    const QFontMetrics m(option.font);
    // With a font height of 16 this gives 42 px. The 4 px margins leave 34, the name line takes 18
    // of them and the address starts 2 px below its last pixel.
    return {200, 10 + 2 * m.height()};
}

bool ContactRowDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) {
    // Presses and moves are left to the view, which needs them for selecting and dragging.
    if (event->type() != QEvent::MouseButtonRelease) return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton || !option.rect.contains(mouse->position().toPoint())) return false;
    // Modifiers do not widen the pick: every click is a plain one.
    if (mouse->position().x() < option.rect.left() + kBoxWidth) {
        // Offsets 0 to 31 from the left edge count as the box, 32 and beyond open the contact. The
        // callback gets a row, which is valid only until the next setContacts.
        if (_onTick) _onTick(index.row());
    } else if (_onOpen) {
        _onOpen(index.row());
    }
    return true;
}

} // namespace zelvora
