#pragma once

#include <QStyledItemDelegate>

namespace zelvora {

// Draws a memo as a yellow note: selection box, link mark, source, text, extra line, done button
// and close mark; tells which of them a point falls on.
class MemoStripRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    enum class Part { none, select, content, done, remove };

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The part of the row drawn in `rowRect` that lies under `pos`.
    static Part partAt(const QRect& rowRect, const QPoint& pos);
    // Where each part is drawn in a row.
    static QRect partRect(const QRect& rowRect, Part part);
};

} // namespace zelvora
