#pragma once

#include "ui/research/tree/bt_tree_rows.h"

#include <QCoro/QCoroTask>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace zelvora {

class ElidedLabel;
class ParagraphListView;

using BtTitleOf = std::function<QString(const SrBook&)>;

// The popup's box over a screen of `screen` size for a button at `button` (both in the screen's
// coordinates) and a content that would like `wanted` pixels of height.
QRect btPickerGeometry(const QRect& button, const QSize& screen, int wanted);

// Tag filter chips: the types of `allTypes` that the books carry, each with its values sorted.
QList<std::pair<QString, QStringList>> btPickerFilterTypes(const BookTreeStore& store, const QList<SrBook>& books);

// The book picker: the books in the tree's folders, tag filters and counts. A tap on a book
// closes the popup that holds it with the book's uid.
class BtPicker : public QWidget {
    Q_OBJECT
  public:
    BtPicker(QList<SrBook> books, BtTitleOf titleOf, std::optional<QString> currentUid, QWidget* parent = nullptr);
    ~BtPicker() override;

    const QList<BtTreeRow>& rows() const { return _rows; }
    const BtFilter& filter() const { return _filter; }
    ParagraphListView* list() const { return _list; }
    QWidget* filterBar() const { return _bar; }
    QLabel* emptyLabel() const { return _empty; }
    QPushButton* organizeButton() const { return _organize; }
    QLabel* countLabel() const { return _count; }
    // The filter chips in the bar's order, and the clear button when shown.
    QList<QToolButton*> chips() const;
    QPushButton* clearButton() const { return _clear; }

    void toggleValue(const QString& type, const QString& value, bool on);
    void clearFilter();
    // A tap on the row: a folder opens or closes, a book is chosen.
    void tapRow(int row);
    // Rows, filter bar and counts afresh from the store.
    void rebuild();
    QSize sizeHint() const override;

    // Opens the editor over the picker; the picker follows the store's changes meanwhile.
    std::function<QCoro::Task<>(QWidget* context, QList<SrBook> books, BtTitleOf titleOf)> openEditor;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    class Cells;
    void _rebuildBar();

    QList<SrBook> _books;
    BtTitleOf _titleOf;
    std::optional<QString> _current;
    BtFilter _filter;
    QList<BtTreeRow> _rows;
    std::unique_ptr<BtTreeRowModel> _model;
    std::unique_ptr<Cells> _cells;
    QScrollArea* _barScroll = nullptr;
    QWidget* _bar = nullptr;
    QWidget* _barDivider = nullptr;
    QPushButton* _clear = nullptr;
    ParagraphListView* _list = nullptr;
    QLabel* _empty = nullptr;
    QPushButton* _organize = nullptr;
    QLabel* _count = nullptr;
};

// The current book's title as a button; a press opens the picker under it.
class BookTreeButton : public QWidget {
    Q_OBJECT
  public:
    BookTreeButton(QList<SrBook> books, BtTitleOf titleOf, std::optional<SrBook> current,
                   std::function<void(const QString&)> onSelect, QWidget* parent = nullptr);

    void setBooks(QList<SrBook> books);
    void setCurrent(std::optional<SrBook> current);
    QString text() const;

    // Opens the picker popup and hands a chosen book other than the current one to onSelect.
    // Does nothing while the button has no size.
    QCoro::Task<> _open();

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    QList<SrBook> _books;
    BtTitleOf _titleOf;
    std::optional<SrBook> _current;
    std::function<void(const QString&)> _onSelect;
    ElidedLabel* _title = nullptr;
    QLabel* _arrow = nullptr;
};

} // namespace zelvora
