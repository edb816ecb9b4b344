#pragma once

#include "shell/ui_common/await_helpers.h"
#include "ui/library/book_browser.h"
#include "ui/library/library_card.h"
#include "ui/library/library_list_view.h"
#include "ui/library/library_row_delegate.h"
#include "ui/library/library_row_model.h"
#include "ui/library/library_view_state.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QList>
#include <QMimeData>
#include <QUrl>
#include <QPointer>
#include <QPair>
#include <QRect>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <optional>

namespace zelvora::test {

// Folders, books and files of the library browser, named as their rows are: "libFolder-<id>",
// "libBook-<id>" and "libFile-<id>"; the fixed entries "libRow-<name>" in the list and
// "libTile-<name>" among the tiles. In the list and the tiles they are rows of the view over the
// browser's model; a row with a panel of its own (the gems) is found as that panel.
namespace browser_items {

inline QString bookName(qint64 id) { return QStringLiteral("libBook-") + QString::number(id); }
inline QString fileName(const QString& id) { return QStringLiteral("libFile-") + id; }
inline QString folderName(const QString& id) { return QStringLiteral("libFolder-") + id; }

inline QString rowName(const LibraryRow& row, bool tiles = false) {
    switch (row.kind) {
    case LibraryRow::Kind::folder:
        return folderName(row.node.id);
    case LibraryRow::Kind::file:
        return fileName(row.file.id);
    case LibraryRow::Kind::book:
        return bookName(row.book.id);
    case LibraryRow::Kind::entry:
        return (tiles ? QStringLiteral("libTile-") : QStringLiteral("libRow-")) + row.key();
    }
    return {};
}

// What a list shows of the folder.
enum class Rows { items, withEntries };

// The list view's rows with their boxes in the browser's coordinates, top to bottom: the folder's
// items, or the fixed entries before them as well.
inline QList<QPair<QRect, QString>> listRows(BookBrowser* browser, Rows rows = Rows::items) {
    QList<QPair<QRect, QString>> out;
    LibraryListView* list = browser->listView();
    if (!list || !list->isVisible()) return out;
    const LibraryRowModel* model = list->rowModel();
    for (int i = 0; i < model->rowCount(); ++i) {
        const QRect r = list->rowRect(i);
        // A row with a panel of its own is found as that panel's widgets.
        if (r.isNull() || list->indexWidget(model->index(i))) continue;
        if (rows == Rows::items && model->row(i).kind == LibraryRow::Kind::entry) continue;
        out.append({QRect(list->viewport()->mapTo(browser, r.topLeft()), r.size()), rowName(model->row(i), list->tiles())});
    }
    return out;
}

// The row of the list view by its name, or -1.
inline int listRow(BookBrowser* browser, const QString& name) {
    LibraryListView* list = browser->listView();
    if (!list) return -1;
    const LibraryRowModel* model = list->rowModel();
    for (int i = 0; i < model->rowCount(); ++i)
        if (rowName(model->row(i), list->tiles()) == name) return i;
    return -1;
}

// Where the item shows now: the widget that takes its presses and the point at `offset` from its
// box's top left corner (the box's middle by default), in that widget's coordinates. Null when it
// does not show.
inline std::pair<QWidget*, QPoint> itemAt(BookBrowser* browser, const QString& name,
                                          std::optional<QPoint> offset = std::nullopt) {
    drainEvents();
    if (LibraryListView* list = browser->listView(); list && list->isVisible()) {
        const QRect r = list->rowRect(listRow(browser, name));
        if (!r.isNull()) return {list->viewport(), r.topLeft() + offset.value_or(QPoint(r.width() / 2, r.height() / 2))};
    }
    for (QWidget* w : browser->findChildren<QWidget*>(name))
        if (w->isVisible()) return {w, offset.value_or(QPoint(w->width() / 2, w->height() / 2))};
    return {nullptr, {}};
}

inline bool shows(BookBrowser* browser, const QString& name) { return itemAt(browser, name).first != nullptr; }

// The list row's or tile's box in the browser's coordinates; empty when it does not show.
inline QRect rowBox(BookBrowser* browser, const QString& name) {
    for (const auto& [box, rowName] : listRows(browser, Rows::withEntries))
        if (rowName == name) return box;
    return {};
}

// The middle of a list row or of a tile, in the browser's coordinates.
inline QPoint centre(BookBrowser* browser, const QString& name) {
    const auto [widget, at] = itemAt(browser, name);
    EXPECT_TRUE(widget) << name.toStdString();
    return widget ? widget->mapTo(browser, at) : QPoint();
}

// A row's button: where to press it and what it tells a resting pointer. None when the row
// shows no such button.
struct RowButton {
    QWidget* widget = nullptr;
    QPoint at;
    QString toolTip;
};
inline std::optional<RowButton> rowButton(BookBrowser* browser, const QString& name, LibraryListView::Button which) {
    drainEvents();
    LibraryListView* list = browser->listView();
    const int row = listRow(browser, name);
    if (!list || !list->isVisible() || row < 0) return std::nullopt;
    const QRect r = list->rowRect(row);
    const LibraryRowDelegate::Parts parts = list->rowDelegate()->parts(list->rowModel()->row(row), list->font(), r.width());
    QRect box;
    switch (which) {
    case LibraryListView::Button::sync:
        box = parts.sync;
        break;
    case LibraryListView::Button::people:
        box = parts.people;
        break;
    case LibraryListView::Button::update:
        box = parts.update;
        break;
    case LibraryListView::Button::view:
        box = parts.view;
        break;
    }
    if (box.isNull()) return std::nullopt;
    return RowButton{list->viewport(), r.topLeft() + box.center(),
                     list->rowDelegate()->toolTipAt(list->rowModel()->row(row), list->font(), r.width(), box.center())};
}
inline std::optional<RowButton> folderButton(BookBrowser* browser, const QString& folderId, LibraryListView::Button which) {
    return rowButton(browser, folderName(folderId), which);
}

// The list row by its name as the list shows it now.
inline std::optional<LibraryRow> listed(BookBrowser* browser, const QString& name) {
    drainEvents();
    const int row = listRow(browser, name);
    if (row < 0 || !browser->listView()->isVisible()) return std::nullopt;
    return browser->listView()->rowModel()->row(row);
}

// A folder row or tile drawn as under files dragged in from the desktop.
inline bool hovered(BookBrowser* browser, const QString& folderId) {
    drainEvents();
    if (LibraryListView* list = browser->listView(); list && list->isVisible()) {
        const int row = listRow(browser, folderName(folderId));
        return row >= 0 && list->rowDelegate()->hovered(list->rowModel()->row(row));
    }
    return false;
}

// A folder drag with the mouse in the list, as a user makes it: a press on the row, a move past
// the drag distance, moves over other rows, a release.
class FolderDrag {
  public:
    // Presses the folder's row at `offset` from its top left corner and moves the pointer down.
    FolderDrag(BookBrowser* browser, const QString& folderId, QPoint offset = QPoint(20, 10)) : _browser(browser) {
        const auto [widget, at] = itemAt(browser, folderName(folderId), offset);
        _port = widget;
        if (!_port) return;
        QTest::mousePress(_port, Qt::LeftButton, {}, at);
        QTest::mouseMove(_port, at + QPoint(0, 30));
    }
    ~FolderDrag() {
        if (LibraryListView* list = _browser->listView(); list && list->draggingFolder()) list->cancelDrag();
        if (_port) QTest::mouseRelease(_port, Qt::LeftButton, {}, _last);
        drainEvents();
    }
    bool started() const {
        LibraryListView* list = _browser->listView();
        return _port && list && list->draggingFolder();
    }
    // Moves over the row at `offset` from its top left corner; the zone the row shows, if any.
    std::optional<FolderDropZone> over(const QString& name, QPoint offset) {
        const auto [widget, at] = itemAt(_browser, name, offset);
        if (!_port || !widget) return std::nullopt;
        _last = _port->mapFromGlobal(widget->mapToGlobal(at));
        QTest::mouseMove(_port, _last);
        const std::optional<LibraryListView::DropAt> drop = _browser->listView()->dropAt();
        if (!drop || listRow(_browser, name) != drop->row) return std::nullopt;
        return drop->zone;
    }
    void drop() {
        if (!_port) return;
        QPointer<QWidget> port = _port;
        _port = nullptr;
        QTest::mouseRelease(port, Qt::LeftButton, {}, _last);
        drainEvents();
    }

  private:
    BookBrowser* _browser;
    QPointer<QWidget> _port;
    QPoint _last;
};

// Desktop files dragged over the browser, as the platform's drag session would deliver them.
class DesktopDrag {
  public:
    explicit DesktopDrag(QWidget* target) : _target(target) {
        _mime.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.pdf"))});
    }
    bool enter() {
        QDragEnterEvent e(QPoint(5, 5), Qt::CopyAction, &_mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(_target, &e);
        return e.isAccepted();
    }
    // Over a point in the target's coordinates.
    void over(QPoint at) {
        QDragMoveEvent e(at, Qt::CopyAction, &_mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(_target, &e);
    }
    void leave() {
        QDragLeaveEvent e;
        QApplication::sendEvent(_target, &e);
    }
    void drop(QPoint at = QPoint(5, 5)) {
        QDropEvent e(at, Qt::CopyAction, &_mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(_target, &e);
    }

  private:
    QWidget* _target;
    QMimeData _mime;
};

inline void click(BookBrowser* browser, const QString& name, Qt::KeyboardModifiers mods = {},
                  std::optional<QPoint> offset = std::nullopt) {
    const auto [widget, at] = itemAt(browser, name, offset);
    ASSERT_TRUE(widget) << name.toStdString();
    QTest::mouseClick(widget, Qt::LeftButton, mods, at);
    drainEvents();
}

// The list row's parts as the delegate lays them out, in the row's coordinates.
inline LibraryRowDelegate::Parts parts(BookBrowser* browser, const QString& name) {
    LibraryListView* list = browser->listView();
    const int row = listRow(browser, name);
    if (!list || row < 0) return {};
    return list->rowDelegate()->parts(list->rowModel()->row(row), list->font(), list->rowRect(row).width());
}

} // namespace browser_items

} // namespace zelvora::test
