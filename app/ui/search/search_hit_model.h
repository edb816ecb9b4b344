#pragma once

#include "services/reading/scripture_search.h"

#include <QAbstractListModel>
#include <QList>
#include <QVector>

namespace zelvora {

// The result cards' rows: the shown hits and, per row, the height its tag chips and cross links
// take under the texts once they are built.
class SearchHitModel : public QAbstractListModel {
    Q_OBJECT
  public:
    using Hit = ScriptureSearch::Hit;

    static constexpr int HitRole = Qt::UserRole + 1;
    static constexpr int ExtraRole = Qt::UserRole + 3;

    using QAbstractListModel::QAbstractListModel;

    // Replaces every row at once: one reset, never one insertion per row.
    void setHits(QList<Hit> hits);
    const QList<Hit>& hits() const { return _hits; }
    const Hit& hitAt(int row) const { return _hits[row]; }
    // A change of a row's extra height tells the view that row alone.
    void setExtra(int row, int extra);
    int extra(int row) const { return _extra.value(row); }

    // "book · chapter · number": the chapter only where the book has more than one, by its title
    // when it has one, else by its place.
    static QString headOf(const Hit& hit);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  private:
    QList<Hit> _hits;
    QVector<int> _extra;
};

} // namespace zelvora
