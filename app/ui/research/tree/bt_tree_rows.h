#pragma once

#include "services/research/tree/book_tree_store.h"

#include <QAbstractListModel>
#include <QList>
#include <QSet>
#include <optional>

namespace zelvora {

// The id of the unsorted group in the collapsed set: a NUL first, so no folder id equals it.
inline const QString kBtUnsortedId = QString(QChar(0)) + QStringLiteral("unsorted");

// One row of a book tree list: a folder (or the unsorted group) with its count, or a book.
struct BtTreeRow {
    bool isFolder = false;
    bool unsorted = false;
    // The folder's id; for a book its uid.
    QString id;
    QString name;
    int depth = 0;
    // Listed books in the folder's whole subtree that pass the filter.
    int count = 0;
    std::optional<SrBook> book;
    // A book's folder when the row was built; empty when unsorted.
    QString folder;
};

enum class BtTreeStyle {
    // Folders without a book that passes an active filter are left out; the unsorted books get
    // a collapsible group only when some folder row was added, else they stand alone.
    picker,
    // Every folder; the unsorted row always, its books after it at the top level.
    editor,
};

// A name cut to what one line can ever show: eliding a name of 100,000 characters on every
// layout would stall the list. The stored name stays whole.
QString btShownName(const QString& name);

// The tree's rows for the listed books, walked once: counts and folder contents are gathered in
// one pass, so a rebuild costs folders + books, not folders × books. The walk goes no deeper than
// the number of folders + 1.
QList<BtTreeRow> btTreeRows(const BookTreeStore& store, const QList<SrBook>& books, const BtFilter& filter,
                            const QSet<QString>& collapsed, BtTreeStyle style, const QString& unsortedName);

// A list model over rows held by the view's owner; a rebuild resets it.
class BtTreeRowModel : public QAbstractListModel {
  public:
    explicit BtTreeRowModel(const QList<BtTreeRow>& rows) : _rows(rows) {}
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : int(_rows.size()); }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || index.row() < 0 || index.row() >= _rows.size()) return {};
        return _rows[index.row()].id;
    }
    void reset() {
        beginResetModel();
        endResetModel();
    }

  private:
    const QList<BtTreeRow>& _rows;
};

} // namespace zelvora
