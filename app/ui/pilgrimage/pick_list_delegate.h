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
    const Metrics& _metrics(const QWidget* view) const;
    struct Laid {
        int title = -1;             // the title line's height
        int subWidth = -1, subHeight = -1; // the second line unwrapped: its width and height
    };
    const Laid& _laid(int row, const Metrics& m) const;
    int _subHeight(int row, const Metrics& m, int inner) const;
    int _rowWidth(const QStyleOptionViewItem& option) const;

    PickListModel* _model;
    // The fonts and spacing of the view's font and style, made again when either changes.
    mutable Metrics _kept;
    mutable QFont _metricsFont;
    mutable const QStyle* _metricsStyle = nullptr;
    mutable bool _metricsKept = false;
    // Text is laid out once per row: what does not depend on the width once, rows once per width.
    mutable std::vector<Laid> _laidRows;
    mutable std::vector<int> _rowHeights;
    mutable int _heightsWidth = -1;
};

} // namespace zelvora
