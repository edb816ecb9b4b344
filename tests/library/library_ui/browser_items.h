#pragma once

#include "shell/ui_common/await_helpers.h"
#include "ui/library/book_browser.h"
#include "ui/library/library_list_view.h"
#include "ui/library/library_row_delegate.h"
#include "ui/library/library_row_model.h"
#include "ui/library/library_view_state.h"

#include <QList>
#include <QPair>
#include <QRect>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <optional>

namespace zelvora::test {

// Books and files of the library browser, named as their rows are: "libBook-<id>" and
// "libFile-<id>". In the list they are rows of the list view, in the tiles cards of their own.
namespace browser_items {

inline QString bookName(qint64 id) { return QStringLiteral("libBook-") + QString::number(id); }
inline QString fileName(const QString& id) { return QStringLiteral("libFile-") + id; }

// The list view's rows with their boxes in the browser's coordinates, top to bottom.
inline QList<QPair<QRect, QString>> listRows(BookBrowser* browser) {
    QList<QPair<QRect, QString>> out;
    LibraryListView* list = browser->listView();
    if (!list || !list->isVisible()) return out;
    const LibraryRowModel* model = list->rowModel();
    for (int i = 0; i < model->rowCount(); ++i) {
        const QRect r = list->rowRect(i);
        if (r.isNull()) continue;
        const LibraryRow& row = model->row(i);
        const QString name = row.kind == LibraryRow::Kind::book ? bookName(row.book.id) : fileName(row.file.id);
        out.append({QRect(list->viewport()->mapTo(browser, r.topLeft()), r.size()), name});
    }
    return out;
}

// The row of the list view by its name, or -1.
inline int listRow(BookBrowser* browser, const QString& name) {
    LibraryListView* list = browser->listView();
    if (!list) return -1;
    const LibraryRowModel* model = list->rowModel();
    for (int i = 0; i < model->rowCount(); ++i) {
        const LibraryRow& row = model->row(i);
        if (row.kind == LibraryRow::Kind::folder) continue;
        if ((row.kind == LibraryRow::Kind::book ? bookName(row.book.id) : fileName(row.file.id)) == name) return i;
    }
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
