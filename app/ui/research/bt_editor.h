#pragma once

#include "ui/research/tree/bt_tree_rows.h"

#include <QCoro/QCoroTask>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace zelvora {

class ParagraphListView;

using BtTitleOf = std::function<QString(const SrBook&)>;

// What the editor hands to the screen around it. Empty members fall back to the application's
// own: the add-a-library-book dialog, the export of the user's books and the user store's rename.
struct BtEditorHooks {
    // Runs after the panel has closed, on the screen that opened it.
    std::function<QCoro::Task<>(QWidget* context)> addFromLibrary;
    // The paths written.
    std::function<QCoro::Task<QStringList>()> exportBooks;
    // Also called when a user book's title is saved.
    std::function<QCoro::Task<>(const SrBook& book, QString ko, QString en)> renameUserBook;
};

// What a drag carries.
struct _BtDrag {
    bool isFolder = false;
    QString id;
};

// Whether a drop of `drag` on `target` is taken, and what it does.
bool btDropAccepted(const BookTreeStore& store, const _BtDrag& drag, const BtTreeRow& target);
// Carries out an accepted drop; the folder to open afterwards, or none (also when refused).
std::optional<QString> btDrop(BookTreeStore& store, const _BtDrag& drag, const BtTreeRow& target,
                              const QList<SrBook>& books);

// The new-type entry of the type list.
inline const QString kBtNewTypeEntry = QString(QChar(0)) + QStringLiteral("new");

// The book tree editor panel with its tag panel: folders, book places, titles and tags.
class BtEditor : public QWidget {
    Q_OBJECT
  public:
    BtEditor(QList<SrBook> books, BtTitleOf titleOf, BtEditorHooks hooks = {}, QWidget* parent = nullptr);
    ~BtEditor() override;

    const QList<SrBook>& _books() const { return _list; }
    const QList<BtTreeRow>& rows() const { return _rows; }
    ParagraphListView* list() const { return _view; }
    QWidget* toolbar() const { return _toolbar; }
    QWidget* tagPanel() const { return _tags; }
    QLineEdit* valueField() const { return _value; }
    const QSet<QString>& collapsedFolders() const { return _collapsed; }
    std::optional<QString> selectedFolder() const { return _selFolder; }
    std::optional<QString> selectedBook() const { return _selBook; }
    std::optional<QString> selectedType() const { return _selType; }
    // The row a running drag hovers with an accepted drop, or -1.
    int hoverRow() const { return _hover; }
    bool dragging() const { return _drag.has_value(); }
    QWidget* dragCard() const { return _card; }
    // Set when "Add from library" closed the panel.
    bool addRequested() const { return _addRequested; }

    void selectFolder(const QString& id);
    void selectBook(const QString& uid);
    void toggleFolder(const QString& id);
    void rebuild();

    // The toolbar's and rows' actions.
    QCoro::Task<> _newFolder(QString parentId);
    QCoro::Task<> _rename(QString folderId);
    QCoro::Task<> _delete(QString folderId);
    QCoro::Task<> _editTitle(QString uid);
    QCoro::Task<> _export();
    void _addFromLibrary();
    void _moveBy(int step);
    // The tag panel's.
    QCoro::Task<> _pickType(QString choice);
    void _addTag(const QString& uid, const QString& type, std::optional<QString> value = std::nullopt);
    QCoro::Task<> _renameType(QString type);
    void _snack(const QString& text);

    // Drags, driven by the rows' mouse events (in global coordinates).
    void _press(int row, QPoint global, QPoint inRow);
    void _moveTo(QPoint global);
    void _release(QPoint global);

    void close();

  private:
    class Cells;
    void _buildToolbar();
    void _buildTagPanel();
    int _rowAtGlobal(QPoint global) const;
    void _endDrag();
    void _onStore();

    QList<SrBook> _list;
    BtTitleOf _titleOf;
    BtEditorHooks _hooks;
    QList<BtTreeRow> _rows;
    QSet<QString> _collapsed;
    std::optional<QString> _selFolder;
    std::optional<QString> _selBook;
    std::optional<QString> _selType;
    std::unique_ptr<BtTreeRowModel> _model;
    std::unique_ptr<Cells> _cells;
    ParagraphListView* _view = nullptr;
    QWidget* _toolbar = nullptr;
    QWidget* _toolbarBox = nullptr;
    QScrollArea* _tagScroll = nullptr;
    QWidget* _tags = nullptr;
    QPointer<QLineEdit> _value;
    // A press that may become a drag.
    int _pressRow = -1;
    QPoint _pressGlobal;
    QPoint _grab;
    std::optional<_BtDrag> _drag;
    int _hover = -1;
    QPointer<QWidget> _card;
    QPointer<QWidget> _faded;
    bool _addRequested = false;
    bool _closed = false;

    friend class BtEditorCell;
};

// Opens the editor as a drawer at the right of `context`'s window, waits until it closes and
// then until the tree is written. "Add from library" runs after the panel has closed.
QCoro::Task<> showBookTreeEditor(QWidget* context, QList<SrBook> books, BtTitleOf titleOf, BtEditorHooks hooks = {});

} // namespace zelvora
