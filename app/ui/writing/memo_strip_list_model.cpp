#include "ui/writing/memo_strip_list_model.h"

#include "services/writing/memo_strip_service.h"

#include <QMimeData>

namespace zelvora {

MemoStripListModel::MemoStripListModel(MemoStripService& store, QObject* parent)
    : QAbstractListModel(parent), _store(store), _rows(int(store.items().size())) {}

int MemoStripListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : _rows;
}

QVariant MemoStripListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= _store.items().size()) return {};
    const MemoStrip& m = _store.items()[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return m.text;
    case DoneRole:
        return m.done;
    case SourceRole:
        return m.source.value_or(QString());
    case ExtraRole:
        return m.extra.value_or(QString());
    case HasParagraphRole:
        return m.paragraph.has_value();
    case SelectedRole:
        return _selection.contains(index.row());
    default:
        return {};
    }
}

Qt::ItemFlags MemoStripListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsDragEnabled;
}

QStringList MemoStripListModel::mimeTypes() const {
    return {QStringLiteral("text/plain")};
}

QMimeData* MemoStripListModel::mimeData(const QModelIndexList& indexes) const {
    if (indexes.isEmpty()) return nullptr;
    auto* mime = new QMimeData;
    mime->setText(data(indexes.first(), Qt::DisplayRole).toString());
    return mime;
}

void MemoStripListModel::setSelection(QSet<int> positions) {
    _selection = std::move(positions);
    if (_rows > 0) emit dataChanged(index(0), index(_rows - 1), {SelectedRole});
}

void MemoStripListModel::toggleSelected(int position) {
    if (!_selection.remove(position)) _selection.insert(position);
    if (position >= 0 && position < _rows) emit dataChanged(index(position), index(position), {SelectedRole});
}

void MemoStripListModel::refresh() {
    const int now = int(_store.items().size());
    if (now > _rows) {
        beginInsertRows({}, _rows, now - 1);
        _rows = now;
        endInsertRows();
    } else if (now < _rows) {
        beginRemoveRows({}, now, _rows - 1);
        _rows = now;
        endRemoveRows();
    }
    if (_rows > 0) emit dataChanged(index(0), index(_rows - 1));
}

} // namespace zelvora
