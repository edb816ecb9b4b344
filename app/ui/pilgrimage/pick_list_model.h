#pragma once

#include "ui/pilgrimage/pick_row.h"

#include <QAbstractListModel>
#include <QList>

namespace zelvora {

// The rows a pick list shows: its title line and second line, and what a screen reader says.
class PickListModel : public QAbstractListModel {
    Q_OBJECT
  public:
    using QAbstractListModel::QAbstractListModel;

    void setRows(QList<PickRow> rows);
    const PickRow& row(int index) const { return _rows.at(index); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  private:
    QList<PickRow> _rows;
};

} // namespace zelvora
