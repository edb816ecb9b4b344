/*
 * Serves search hits to a list view, with a parallel list of extra heights that starts at zero for
 * each new set of hits and is filled in row by row through setExtra().
 */
#include "ui/search/search_hit_model.h"

#include "services/settings/l10n_service.h"

namespace zelvora {

void SearchHitModel::setHits(QList<Hit> hits) {
    beginResetModel();
    _hits = std::move(hits);
    // Sized inside the reset so both lists always have the same length; data() relies on that when
    // it indexes _extra.
    _extra = QVector<int>(_hits.size(), 0);
    endResetModel();
}

void SearchHitModel::setExtra(int row, int extra) {
    // Ignores a row outside the current list, and an unchanged height, so repeating a value causes
    // no further view update.
    if (row < 0 || row >= _extra.size() || _extra[row] == extra) return;
    _extra[row] = extra;
    const QModelIndex at = index(row);
    Q_EMIT dataChanged(at, at, {ExtraRole});
}

// Title "A", chapter "B" and number "7" give "A · B · 7", or "A · 7" for a single-chapter book. An
// untitled chapter numbered 0 is left out.
QString SearchHitModel::headOf(const Hit& hit) {
    QString head = hit.title;
    if (hit.bookHasManyChapters) {
        QString chapter = hit.chapterTitle.trimmed();
        if (chapter.isEmpty() && hit.chapterNumber > 0)
            chapter = l10n().tr(QStringLiteral("wqmChapterN")).replace(QStringLiteral("{n}"),
                                                                       QString::number(hit.chapterNumber));
        if (!chapter.isEmpty()) head += QStringLiteral(" · ") + chapter;
    }
    if (!hit.num.isEmpty()) head += QStringLiteral(" · ") + hit.num;
    return head;
}

int SearchHitModel::rowCount(const QModelIndex& parent) const {
    // A flat list: rows have no children.
    return parent.isValid() ? 0 : int(_hits.size());
}

QVariant SearchHitModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= _hits.size()) return {};
    const Hit& hit = _hits[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return headOf(hit);
    case HitRole:
        return QVariant::fromValue(hit);
    case ExtraRole:
        return _extra[index.row()];
    default:
        return {};
    }
}

} // namespace zelvora
