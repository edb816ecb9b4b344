/*
 * Hands a view the rows as a flat list and replaces them whole, inside a model reset, on which
 * PickListDelegate sizes its caches anew.
 */
#include "ui/pilgrimage/pick_list_model.h"

namespace zelvora {

void PickListModel::setRows(QList<PickRow> rows) {
    beginResetModel();
    _rows = std::move(rows);
    endResetModel();
}

int PickListModel::rowCount(const QModelIndex& parent) const {
    // A row has no children, so a valid parent counts none.
    return parent.isValid() ? 0 : int(_rows.size());
}

QVariant PickListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= _rows.size()) return {};
    const PickRow& r = _rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return r.title;
    case Qt::AccessibleDescriptionRole:
        return r.subtitle;
    default:
        return {};
    }
}

} // namespace zelvora
