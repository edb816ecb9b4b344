/*
 * Shared ground for the tests of the tree editor and the picker: a visible 1200 by 800 page on
 * which popups open, plus helpers that act on it as a user would. Most helpers go through waitFor,
 * which polls until a visible widget turns up, so click and answer can follow directly on the
 * action that opens a dialog. SetUp fixes the locale and empties the collapsed set, and TearDown
 * removes what is left on the page.
 */
#pragma once

#include "research/book_tree/book_tree_fixture.h"

#include "ui/common/paragraph_list_view.h"
#include "ui/research/tree/bt_tree_rows.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLineEdit>
#include <QTest>
#include "support/qtry.h"
#include "support/temp_home.h"

namespace zelvora::test {

// Rows in a short form: "[name]@depth:count" for folders, "uid@depth" for books.
inline QStringList rowShape(const QList<BtTreeRow>& rows) {
    QStringList out;
    for (const BtTreeRow& r : rows)
        out.append(r.isFolder ? QStringLiteral("[%1]@%2:%3").arg(r.name).arg(r.depth).arg(r.count)
                              : QStringLiteral("%1@%2").arg(r.id).arg(r.depth));
    return out;
}

// A page over which the popups and panels open.
class BtScreenTest : public BookTreeTest {
  protected:
    void SetUp() override {
        BookTreeTest::SetUp();
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        store().collapsed().clear();
        page.resize(1200, 800);
        page.show();
    }
    void TearDown() override {
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        for (QWidget* w : page.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete w;
        // Handling one event may post another, hence several rounds. Deferred deletes need the
        // call by type, because outside an event loop a plain sendPostedEvents() leaves them
        // queued.
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // A null name matches a W of whatever name. On a timeout this records a failure and returns
    // null, so callers must check the result before using it.
    template <typename W> W* waitFor(const QString& name = {}) {
        W* found = nullptr;
        const bool shown = QTest::qWaitFor([&] {
            for (W* w : page.findChildren<W*>(name))
                if (w->isVisible()) return (found = w) != nullptr;
            return false;
        }, 10000);
        EXPECT_TRUE(shown) << "no visible " << name.toStdString();
        return found;
    }
    // ASSERT leaves only this helper; the calling test runs on after a failure here.
    void click(const QString& name) {
        auto* b = waitFor<QAbstractButton>(name);
        ASSERT_TRUE(b);
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // Answers the open one-line question.
    void answer(const QString& text) {
        auto* field = waitFor<QLineEdit>(QStringLiteral("btAskField"));
        ASSERT_TRUE(field);
        field->setText(text);
        click(QStringLiteral("btAskOk"));
    }
    void shoot(const QString& name) {
        QCoreApplication::processEvents();
        ASSERT_TRUE(page.grab().save(screenshotFolder() + QLatin1Char('/') + name));
    }
    // Taps row `row` of a list at its middle.
    static void tapRow(ParagraphListView* list, int row) {
        list->scrollToRow(row, 0.5);
        QWidget* cell = list->cellWidget(row);
        ASSERT_TRUE(cell) << row;
        QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(cell->width() / 2, cell->height() / 2));
    }
    QWidget page;
};

} // namespace zelvora::test
