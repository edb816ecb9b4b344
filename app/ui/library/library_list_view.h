#pragma once

#include <QListView>
#include <QPoint>

class QTimer;

namespace zelvora {

class LibraryRowDelegate;
class LibraryRowModel;

// The file and book rows of a library folder over its row model, painted by the row delegate.
// It does not scroll itself: it is as tall as its rows and lies in the browser's scrolling body
// below the fixed entries and the folder rows; only the rows in sight are painted. Presses turn
// into taps and long presses as on every library card (a Ctrl-, Shift- or Meta-click is a long
// press); a right click asks for a book's menu.
class LibraryListView : public QListView {
    Q_OBJECT
  public:
    static constexpr int kLongPressMs = 500;

    LibraryListView(LibraryRowModel* model, LibraryRowDelegate* delegate, QWidget* parent = nullptr);

    LibraryRowModel* rowModel() const { return _model; }
    LibraryRowDelegate* rowDelegate() const { return _delegate; }
    // The row's box in this view's coordinates, without the gap below it; empty for a hidden row.
    QRect rowRect(int row) const;
    // The book icon's box of a book row, in this view's coordinates.
    QRect iconRect(int row) const;

  Q_SIGNALS:
    void tapped(int row);
    void longPressed(int row);
    // A tap on a book's icon outside selection mode.
    void iconTapped(int row);
    // A right click on a row; `at` in this view's coordinates.
    void menuRequested(int row, QPoint at);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void updateGeometries() override;

  private:
    int _rowAt(QPoint at) const;
    void _fitHeight();
    void _checkUniform();

    LibraryRowModel* _model;
    LibraryRowDelegate* _delegate;
    QTimer* _longTimer = nullptr;
    int _pressRow = -1;
    QPoint _pressAt;
    bool _longFired = false;
};

} // namespace zelvora
