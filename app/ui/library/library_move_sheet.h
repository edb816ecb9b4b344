#pragma once

#include "models/library_tree_records.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

class QVBoxLayout;

namespace zelvora {

// The content of the move sheet: the folders a selection can move to, as an indented tree whose
// rows open and close, with chips that choose how many levels start open. Tapping a row closes the
// sheet with that folder's id.
class LibraryMoveSheet : public QWidget {
    Q_OBJECT
  public:
    // 1 to 3 levels, or 0 for all; kept for the whole process.
    static int& depth();

    LibraryMoveSheet(QList<LibraryFolderChoice> choices, std::function<QString(const LibraryNode&)> title,
                     QWidget* parent = nullptr);

    void setDepth(int value);
    void toggle(const QString& folderId);
    bool isOpen(int index) const;
    // Ids of the rows shown now, in list order.
    QStringList visibleIds() const;
    // Whether the row of the folder has a toggle (the next choice lies deeper).
    bool hasToggle(const QString& folderId) const;

  private:
    void _redraw();
    int _indexOf(const QString& id) const;

    QList<LibraryFolderChoice> _choices;
    std::function<QString(const LibraryNode&)> _title;
    QHash<QString, bool> _byHand;
    QWidget* _chips = nullptr;
    QVBoxLayout* _rows = nullptr;
};

} // namespace zelvora
