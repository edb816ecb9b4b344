#pragma once

#include "models/library_tables.h"
#include "models/library_tree_records.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace zelvora {

// Lets the user tick books of the library, browsing the folder tree or searching by title, and
// gives back the ticked books in the order they were ticked; none when cancelled or dismissed, or
// when `context` is gone by the time the books are read. Only reads the library.
QCoro::Task<std::optional<QList<Book>>> showLibraryDocPicker(QWidget* context, const QString& title);

// The picker's dialog. A book is ticked by its id: a book placed in two folders is listed under
// both and ticked in both. The trash and everything in it are never listed or counted.
class LibraryDocPicker : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kContentWidth = 560;
    static constexpr int kContentHeight = 540;

    LibraryDocPicker(QHash<qint64, Book> books, const QString& title, QWidget* parent = nullptr);

    // Ticked book ids in ticking order, and the books they stand for.
    const QList<qint64>& selection() const { return _selection; }
    QList<Book> selectedBooks() const;
    const QSet<QString>& expanded() const { return _expanded; }

    QLineEdit* searchField() const { return _search; }
    QPushButton* attachButton() const { return _attach; }
    QPushButton* cancelButton() const { return _cancel; }
    QLabel* countLabel() const { return _count; }
    QLabel* emptyLabel() const { return _empty; }
    // The rows shown now: folder rows are named "pickFolder-<id>", book rows "pickBook-<link id>".
    QWidget* rowsWidget() const;

    // What the rows do when pressed.
    void toggleBook(qint64 bookId);
    void pressFolderTick(const QString& folderId);
    void toggleExpanded(const QString& folderId);

    // Ids of the known books in or below the folder, the trash left out at every level; each once.
    QList<qint64> docsUnder(const QString& folderId) const;
    QSize sizeHint() const override;

  private:
    void _rebuild();
    QList<LibraryNode> _kids(const QString& folderId) const;
    QString _title(const LibraryNode& node) const;
    QString _bookTitle(const LibraryBookLink& link) const;
    void _folder(QVBoxLayout* into, const LibraryNode& node, int indent, QSet<QString>& onPath);
    void _docRow(QVBoxLayout* into, const LibraryBookLink& link, int indent, const std::optional<QString>& path);
    int _searchRows(QVBoxLayout* into, const QString& query);
    void _finishWithSelection();

    QHash<qint64, Book> _books;
    QList<qint64> _selection;
    QSet<QString> _expanded;
    QLineEdit* _search = nullptr;
    QScrollArea* _scroll = nullptr;
    QLabel* _empty = nullptr;
    QLabel* _count = nullptr;
    QPushButton* _attach = nullptr;
    QPushButton* _cancel = nullptr;
};

} // namespace zelvora
