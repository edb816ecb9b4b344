/*
 * Rows flow one way: setRows stores them in the model, and the delegate reads them back through
 * the roles to paint and to answer clicks. The delegate changes no row itself; it reports the
 * click through a callback, and the row looks different only after setRows brings the new state.
 * Painting and hit testing share tickRect and crossRect, so what is drawn and what reacts stay
 * aligned.
 */
#include "ui/chat/chat_session_list.h"

#include "services/chat/ai_chat_service.h"
#include "services/settings/l10n_service.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

namespace zelvora {

QVariant ChatSessionModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= _rows.size()) return {};
    const ChatSessionRow& r = _rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        // Only an untouched chat: a first message "New chat" is the user's own title.
        if (r.messages == 0 && r.title == AiChatService::kNewChatTitle) return L10nService::instance().tr(QStringLiteral("aiChatNewChat"));
        return r.title;
    case IdRole: return r.id;
    case CountRole: return r.messages;
    case ActiveRole: return r.active;
    case TickedRole: return r.ticked;
    default: return {};
    }
}

// With the same ids in the same order only the changed rows are announced, so the view keeps its
// scroll position and current row. An added, removed or moved chat resets the model instead: going
// from a, b to b, a has equal sizes but fails at the first id.
void ChatSessionModel::setRows(const QList<ChatSessionRow>& rows) {
    bool sameIds = rows.size() == _rows.size();
    // Equal sizes are a condition of entering the loop, so the index is valid in both lists.
    for (int i = 0; sameIds && i < rows.size(); ++i)
        sameIds = rows[i].id == _rows[i].id;
    if (!sameIds) {
        beginResetModel();
        _rows = rows;
        endResetModel();
        return;
    }
    for (int i = 0; i < rows.size(); ++i) {
        // The comparison covers all fields of the row, so ticking one chat repaints that row
        // alone.
        if (rows[i] == _rows[i]) continue;
        _rows[i] = rows[i];
        emit dataChanged(index(i), index(i));
    }
}

ChatSessionDelegate::ChatSessionDelegate(Actions actions, std::function<double()> fontSize, QObject* parent)
    : QStyledItemDelegate(parent), _actions(std::move(actions)), _fontSize(std::move(fontSize)) {}

// For a row at 0, 0 of 300 by 48 pixels the centre line is 23, so the box covers x 6 to 21 and y
// 15 to 30.
QRect ChatSessionDelegate::tickRect(const QRect& row) {
    return QRect(row.left() + 6, row.center().y() - 8, 16, 16);
}

QRect ChatSessionDelegate::crossRect(const QRect& row) {
    return QRect(row.right() - 26, row.center().y() - 10, 20, 20);
}

QSize ChatSessionDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return QSize(option.rect.width(), kRowHeight);
}

void ChatSessionDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // One pixel off the top and the bottom separates the fills of neighbouring rows. The centre
    // line and the sides stay the same, so the boxes drawn from this rectangle match those
    // editorEvent computes from the full one.
    const QRect row = option.rect.adjusted(0, 1, 0, -1);
    const bool active = index.data(ChatSessionModel::ActiveRole).toBool();
    // The view paints its rows with one painter, so the font, pen and render hint must not leak
    // into the next row.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (active) {
        QPainterPath fill;
        fill.addRoundedRect(row, 8, 8);
        p->fillPath(fill, QColor(0x0D, 0x47, 0xA1, 31));
    }
    QStyleOptionButton tick;
    tick.rect = tickRect(row);
    tick.state = QStyle::State_Enabled |
                 (index.data(ChatSessionModel::TickedRole).toBool() ? QStyle::State_On : QStyle::State_Off);
    QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &tick, p, option.widget);

    // In a row 300 pixels wide the box ends at 21 and the cross starts at 273, so the text starts
    // at 29 and is 240 wide, four pixels short of the cross.
    const QRect text(tick.rect.right() + 8, row.top() + 4, crossRect(row).left() - tick.rect.right() - 12, row.height() - 8);
    QFont title = option.font;
    // The font size is asked for at each paint, so a new setting needs only a repaint. The floor
    // of 1 is there because Qt accepts only point sizes above zero.
    title.setPointSizeF(std::max(1.0, _fontSize() - 1));
    title.setWeight(active ? QFont::Bold : QFont::Medium);
    p->setFont(title);
    p->setPen(active ? QColor(0x0D, 0x47, 0xA1) : QColor(0x37, 0x41, 0x51));
    const QFontMetrics tm(title);
    p->drawText(QRect(text.left(), text.top(), text.width(), tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                tm.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, text.width()));
    QFont small = option.font;
    small.setPointSizeF(10);
    p->setFont(small);
    p->setPen(QColor(0x9C, 0xA3, 0xAF));
    p->drawText(QRect(text.left(), text.top() + tm.height(), text.width(), text.height() - tm.height()), Qt::AlignLeft | Qt::AlignTop,
                QString::number(index.data(ChatSessionModel::CountRole).toInt()) + QLatin1Char(' ') +
                    L10nService::instance().tr(QStringLiteral("aiChatMessagesCount")));
    p->setPen(QColor(0x6B, 0x72, 0x80));
    p->drawText(crossRect(row), Qt::AlignCenter, QStringLiteral("✕"));
    p->restore();
}

// Only a left release acts; other events return false and stay with the view. The tick box is
// tested first, with four extra pixels on each side, then the cross, and the rest of the row
// selects the chat.
bool ChatSessionDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() != QEvent::MouseButtonRelease) return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton) return false;
    // Copied before a callback runs: one that leads to setRows may reset the model and leave the
    // index stale.
    const QString id = index.data(ChatSessionModel::IdRole).toString();
    const QPoint at = mouse->position().toPoint();
    if (tickRect(option.rect).adjusted(-4, -4, 4, 4).contains(at)) {
        // Passes the state wanted, the opposite of the one shown.
        if (_actions.tick) _actions.tick(id, !index.data(ChatSessionModel::TickedRole).toBool());
    } else if (crossRect(option.rect).contains(at)) {
        if (_actions.remove) _actions.remove(id);
    } else if (_actions.select) {
        _actions.select(id);
    }
    return true;
}

} // namespace zelvora
