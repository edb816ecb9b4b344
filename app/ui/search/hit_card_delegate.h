#pragma once

#include <QFont>
#include <QHash>
#include <QStyledItemDelegate>

namespace zelvora {

class SearchHitModel;

// Paints one result card: the head, then up to two lines of each text. A row's height is
// measured once per model reset and card width, so laying out the list costs one measurement
// per row, never one per row already shown.
class HitCardDelegate : public QStyledItemDelegate {
  public:
    HitCardDelegate(SearchHitModel* model, QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The width the texts of a card get in a list of `rowWidth`.
    static int textWidth(int rowWidth);

  private:
    int _textHeight(const QStyleOptionViewItem& option, const QModelIndex& index, int width) const;

    // Text heights by row for `_measuredWidth`.
    mutable QHash<int, int> _heights;
    mutable int _measuredWidth = -1;
    mutable QFont _measuredFont;
};

} // namespace zelvora
