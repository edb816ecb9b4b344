#pragma once

#include <QAbstractListModel>
#include <QSet>

namespace zelvora {

class MemoStripService;

// The memos of one list as rows, with the panel's selection of positions.
class MemoStripListModel : public QAbstractListModel {
    Q_OBJECT
  public:
    enum Role { DoneRole = Qt::UserRole + 1, SourceRole, ExtraRole, HasParagraphRole, SelectedRole };

    explicit MemoStripListModel(MemoStripService& store, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;

    const QSet<int>& selection() const { return _selection; }
    void setSelection(QSet<int> positions);
    void toggleSelected(int position);
    // Takes the list as it is now; rows whose memo stayed where it was keep their place.
    void refresh();

  private:
    MemoStripService& _store;
    QSet<int> _selection;
    int _rows = 0;
};

} // namespace zelvora
