#pragma once

#include "ui/common/gestures/folder_reorder_drag.h"

#include <QListView>
#include <QPoint>
#include <QPointer>
#include <memory>
#include <optional>

class QAbstractScrollArea;
class QMimeData;
class QTimer;

namespace zelvora {

class LibraryRowDelegate;
class LibraryRowModel;

// The folder, file and book rows of a library folder over its row model, painted by the row
// delegate. It does not scroll itself: it is as tall as its rows and lies in the browser's
// scrolling body below the fixed entries; only the rows in sight are painted. Presses turn into
// taps and long presses as on every library card (a Ctrl-, Shift- or Meta-click is a long press);
// a right click asks for a book's menu. The fixed entries lead the rows; the gems row is a
// panel of its own over its row. Outside selection mode a folder row can be dragged onto
// another folder row: before or after it (reordering) or into it. The dragged row fades, a label
// with its title follows the pointer, the body scrolls near its edges and the row under the
// pointer shows where the folder would land.
class LibraryListView : public QListView {
    Q_OBJECT
  public:
    static constexpr int kLongPressMs = 500;

    // The buttons of a row: a folder's sync and people buttons, the book list's update and view.
    enum class Button { sync, people, update, view };
    // Where a dragged folder would land now.
    struct DropAt {
        int row = -1;
        FolderDropZone zone = FolderDropZone::into;
    };

    LibraryListView(LibraryRowModel* model, LibraryRowDelegate* delegate, QWidget* parent = nullptr);
    ~LibraryListView() override;

    LibraryRowModel* rowModel() const { return _model; }
    LibraryRowDelegate* rowDelegate() const { return _delegate; }
    // The row's box in this view's coordinates, without the gap below it; empty for a hidden row.
    QRect rowRect(int row) const;
    // The tappable icon's box of a book or folder row, in this view's coordinates.
    QRect iconRect(int row) const;
    // A panel that stands over its row and takes its own presses; the row is as tall as the panel.
    void setRowWidget(int row, QWidget* panel);
    // Lays the rows out as tiles, left to right and wrapping at the view's width, with `spacing`
    // on each side of every tile; the delegate sizes them.
    void layOutAsTiles(int spacing);
    bool tiles() const { return _tiles; }
    // The folder row under a point of the screen that shows, or -1.
    int folderRowAt(QPoint global) const;

    // --- a folder drag ---
    bool draggingFolder() const { return bool(_drag); }
    std::optional<DropAt> dropAt() const;
    // The label that follows the pointer.
    QWidget* dragLabel() const;
    // Ends a running drag without dropping.
    void cancelDrag();

  Q_SIGNALS:
    void tapped(int row);
    void longPressed(int row);
    // A tap on a book's or folder's icon outside selection mode.
    void iconTapped(int row);
    // A tap on a row's button outside selection mode.
    void buttonTapped(int row, LibraryListView::Button button);
    // A right click on a row; `at` in this view's coordinates.
    void menuRequested(int row, QPoint at);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void updateGeometries() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    int _rowAt(QPoint at) const;
    void _fitHeight();
    void _checkUniform();
    void _startDrag(QPoint global);
    void _dragTo(QPoint global);
    void _finishDrag(QPoint global, bool dropIt);
    std::optional<DropAt> _dropFor(const QString& dragged, QPoint global) const;

    struct Drag;
    std::unique_ptr<Drag> _drag;

    LibraryRowModel* _model;
    LibraryRowDelegate* _delegate;
    QTimer* _longTimer = nullptr;
    int _pressRow = -1;
    QPoint _pressAt;
    bool _longFired = false;
    bool _tiles = false;
};

} // namespace zelvora
