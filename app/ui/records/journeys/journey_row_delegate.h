#pragma once

#include "ui/records/journeys/journey_stop_model.h"

#include <QStyledItemDelegate>

namespace zelvora {

// A stop row's layout.
inline constexpr int kJsHeadingH = 30;
// The name, the dates and place, the event, and under them the line of actions.
inline constexpr int kJsRowH = 114;
inline constexpr int kJsTailSpace = 30;
// The name, the dates and place and the event above a row's references.
inline constexpr int kJsTextH = 62;
inline constexpr int kJsRefLineH = 16;

// Draws a stop row: the period heading when it has one, the numbered circle on the timeline and
// the card with the name, the dates and place, and the event.
class JourneyRowDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static int photoHeight(const QModelIndex& index) {
        const auto* model = qobject_cast<const JourneyStopModel*>(index.model());
        return model ? model->photoHeight() : 0;
    }
    // Where the visit toggle of a row stands: the card's lower right.
    static QRect visitRect(const QRect& row, const QModelIndex& index) {
        const bool last = index.row() == index.model()->rowCount() - 1;
        const int bottom = row.bottom() - 8 - (last ? kJsTailSpace : 0);
        return QRect(row.right() - 12 - 150, bottom - 24, 150, 22);
    }
    static QRect sourceRect(const QRect& row, const QModelIndex& index) {
        const QRect visit = visitRect(row, index);
        return QRect(visit.left() - 90, visit.top(), 84, visit.height());
    }
    // The map search and the editor stand at the left of the card's action line.
    static QRect googleRect(const QRect& row, const QModelIndex& index) {
        const QRect visit = visitRect(row, index);
        return QRect(row.left() + 62, visit.top(), 26, visit.height());
    }
    static QRect editRect(const QRect& row, const QModelIndex& index) {
        const QRect google = googleRect(row, index);
        return QRect(google.right() + 8, google.top(), 26, google.height());
    }
    static int refsHeight(const QModelIndex& index) {
        const int n = index.data(JourneyStopModel::RefLineCountRole).toInt();
        return n == 0 ? 0 : (n + 1) * kJsRefLineH + 4;
    }
    static int refsTop(const QRect& row, const QModelIndex& index) {
        const bool heading = !index.data(JourneyStopModel::HeadingRole).toString().isEmpty();
        const int photo = index.data(JourneyStopModel::HasPhotoRole).toBool() ? photoHeight(index) : 0;
        return row.top() + (heading ? kJsHeadingH : 0) + 4 + photo + 8 + kJsTextH;
    }
    static QRect refLineRect(const QRect& row, const QModelIndex& index, int line) {
        return QRect(row.left() + 62, refsTop(row, index) + (line + 1) * kJsRefLineH, row.width() - 86, kJsRefLineH);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace zelvora
