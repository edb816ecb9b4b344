#pragma once

#include <QStyledItemDelegate>
#include <vector>

namespace zelvora {

class PickListModel;

// Paints a pick list's row as its two labels were laid out: a bold title line, and a grey second
// line wrapped to at most three lines, inside margins of 4 and 8 pixels. A title too wide for the
// row ends in an ellipsis, as does the last shown line of a longer second line.
class PickListDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    PickListDelegate(PickListModel* model, QObject* parent = nullptr);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  private:
    struct Metrics {
        QFont title, sub;
        int subMax = 0;  // three lines of the second line, and 2 pixels
        int spacing = 0; // between the two lines
    };
    Metrics _metrics(const QWidget* view) const;
    int _titleHeight(int row, const QFont& font) const;
    int _rowWidth(const QStyleOptionViewItem& option) const;

    PickListModel* _model;
    // Heights are laid out once per row: titles do not depend on the width, rows do.
    mutable std::vector<int> _titleHeights;
    mutable std::vector<int> _rowHeights;
    mutable int _heightsWidth = -1;
};

} // namespace zelvora
