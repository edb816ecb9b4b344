#pragma once

#include "services/records/life_link_analysis.h"
#include "ui/common/painted_rows_view.h"

#include <QAbstractListModel>
#include <QColor>
#include <functional>

namespace zelvora {

// One query as the list shows it, its texts made when the rows are set.
struct QueryRow {
    struct Area {
        QString name, value, icon;
        QColor colour;
    };
    QString key;
    QString q;
    QString mode;   // the mode's name
    QString cat;
    double fraction = 0; // of the largest count of all queries
    QString count;
    QString docs;   // "3 docs", or "unused"
    bool used = false;
    bool open = false;
    QList<Area> areas; // shown when open
    QString last;      // "Last 2024-03-05", shown when open (empty without a date)
};

class LifeInsightQueryModel : public QAbstractListModel {
  public:
    using QAbstractListModel::QAbstractListModel;
    void setRows(QList<QueryRow> rows);
    void setOpen(int row, bool open);
    const QList<QueryRow>& rows() const { return _rows; }
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(_rows.size()); }
    QVariant data(const QModelIndex& index, int role) const override;

  private:
    QList<QueryRow> _rows;
};

// The top queries as painted rows: a click, Enter or Space opens or closes a row; an open row
// shows the areas of the writings that hold the query and when it was last searched.
class LifeInsightQueryList : public PaintedRowsView {
    Q_OBJECT
  public:
    explicit LifeInsightQueryList(QWidget* parent = nullptr);
    void setRows(QList<QueryRow> rows);
    void setOpen(const QString& key, bool open);
    const QList<QueryRow>& rows() const { return _model->rows(); }

    std::function<void(const QString& key)> onToggle;

  private:
    LifeInsightQueryModel* _model;
};

// The row of a query with its texts, as the list shows it.
QueryRow lifeQueryRow(const SearchStat& e, qint64 maxCount, bool open);

} // namespace zelvora
