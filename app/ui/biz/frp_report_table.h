#pragma once

#include "services/finance/frp_records.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QStyledItemDelegate>
#include <QTableView>
#include <functional>
#include <optional>

namespace zelvora {

QColor frpGroupColor(const FrpReport& report, const QString& groupKey);
// The dot of a column in the header and the settings panel's column chips; none for most.
std::optional<QColor> frpColumnColor(const QString& column);
int frpColumnWidth(const QString& column);

// The rows of a report's table as a model: group bands, lines, edge rows, subtotals and the grand
// total. Cells are worked out when the view asks for them, so a long report costs only its shown rows.
class FrpTableModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum class RowKind { band, line, edge, subtotal, grand };
    enum Role {
        KeyRole = Qt::UserRole + 1, // "frp-row-3", "frp-group-0", "frp-subtotal-0", "frp-edge-opening", "frp-grand-total"
        KindRole,                   // RowKind as an int
        BoldRole,
        DotRole,   // QColor of the cell's dot
        GroundRole // QColor of the row's ground
    };
    struct Row {
        RowKind kind = RowKind::line;
        int group = 0;
        int line = -1;
        int number = -1; // lines counted across the table
    };

    FrpTableModel(FrpReport report, QString currency, QObject* parent = nullptr);

    const FrpReport& report() const { return _report; }
    const Row& row(int r) const { return _rows[r]; }
    const FrpLine* lineAt(int r) const;
    // The first figure column, -1 when there is none.
    int firstFigureColumn() const { return _firstFigure; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    QString _spanText(const Row& row, int column) const;
    bool _spanNegative(const Row& row, int column) const;

    FrpReport _report;
    QString _currency;
    QList<Row> _rows;
    int _firstFigure = -1;
};

class FrpTableDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Cells painted since the view was made: a long report paints only what is shown.
    int paintedCells() const { return _painted; }

  private:
    mutable int _painted = 0;
};

// A built report as a table: the header scrolls sideways with the body; a tap on an entry line
// hands the entry on.
class FrpReportTable : public QTableView {
    Q_OBJECT
  public:
    FrpReportTable(const FrpReport& report, const QString& currency, std::function<void(const FinanceEntry&)> onOpen,
                   QWidget* parent = nullptr);

    // The widths of the chosen columns at an offered width: the surplus goes to the first of memo,
    // category, fund account and period that is shown.
    static QList<int> columnWidths(const QStringList& columns, int offered);
    // The text colour of a line's cell, none for the default.
    static std::optional<QColor> cellColor(const FrpLine& line, const QString& column);

    FrpTableModel* reportModel() const { return _model; }
    FrpTableDelegate* reportDelegate() const { return _delegate; }
    // The table's own width at the width it is given.
    int tableWidth() const;
    // The row of a key, -1 when there is none.
    int rowOfKey(const QString& key) const;

    QSize sizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void _applyWidths();
    void _tapped(const QModelIndex& index);

    FrpTableModel* _model;
    FrpTableDelegate* _delegate;
    std::function<void(const FinanceEntry&)> _onOpen;
};

} // namespace zelvora
