/*
 * Builds files, links and pipes on disk and drives a documents screen in a shown window over a
 * temporary home. The free helpers need no window, so tests of plain file operations can use them
 * alone. In the fixture, SetUp makes the home and its paths, open() pushes a screen and stores its
 * state, and the row, button and message helpers work through what open() stored, so it has to run
 * first. Waits and drained events let listings arrive before a test reads them.
 */
#pragma once

#include "platform/standard_folders.h"
#include "shell/ui_common/await_helpers.h"
#include "support/await_task.h"
#include "support/desk_frame.h"
#include "support/qstring_print.h"
#include "support/temp_home.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/desk/desk_navigator.h"
#include "ui/docs/docs_folder_screen.h"

#include <QAbstractItemModel>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListView>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvora::test {

// A negative age leaves the modification time alone. A failed assertion returns from this helper
// but not from the test that called it.
inline void docsWrite(const QString& path, const QByteArray& bytes = QByteArray("x"), qint64 ageSeconds = -1) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath())) << path.toStdString();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
    // Flushed before the time is set, since bytes still buffered would be written at close and
    // stamp the file with the present time again.
    f.flush();
    if (ageSeconds >= 0) {
        const QDateTime when = QDateTime::currentDateTime().addSecs(-ageSeconds);
        ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
    }
}

// The target need not exist, which is how tests make dangling links. The link's own name must be
// free, or symlink fails.
inline void docsLink(const QString& target, const QString& link) {
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0)
        << link.toStdString();
}

inline void docsFifo(const QString& path) {
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0) << path.toStdString();
}

// A file that cannot be opened and an empty file both give empty bytes, so compare against
// non-empty content to prove that a file is there.
inline QByteArray docsRead(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Names directly inside a folder, hidden ones included, sorted.
inline QStringList docsNamesIn(const QString& folder) {
    // The System filter is what brings in pipes and dangling links, so leftovers of those kinds
    // show up too.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A temporary home with the documents folder's roots, and screens pushed on a navigator in a
// window with a message area.
class DocsFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Reached through the class and not through a screen, so a mode set by one test would
        // otherwise carry into the next.
        DocsFolderScreenState::_gridMode() = false;
        home = std::make_unique<TempHome>();
        docs = StandardFolders::documents();
        ASSERT_FALSE(docs.isEmpty());
        root = docs + QStringLiteral("/Documents");
    }
    void TearDown() override {
        // The window goes while the temporary home still exists, and the drain lets pending events
        // finish before the home is removed.
        window.reset();
        drainEvents();
    }

    // The size counts on the first call alone. Later calls push onto the same navigator, and
    // screen and state then point to the newest screen.
    DocsFolderScreenState* open(DocsFolderScreen::Config config = {}, QSize size = QSize(800, 700)) {
        if (!window) {
            navHome = new QWidget;
            nav = new DeskNavigator(navHome);
            window = showWindowed(nav, size, true);
            EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        }
        screen = new DocsFolderScreen(std::move(config));
        (void)nav->push(screen);
        state = screen->state();
        // No pending refresh is not enough by itself: it could also hold before the first listing
        // has begun, so a current folder is required as well.
        EXPECT_TRUE(QTest::qWaitFor([&] { return state->current().has_value() && state->refreshesPending() == 0; }, 20000));
        drainEvents();
        return state;
    }

    // Runs a refresh to its end.
    void refresh() {
        awaitTask(state->_refresh(), 20000);
        drainEvents();
    }
    // Waits until the state's operations and listings have come back.
    void settleOps() {
        EXPECT_TRUE(QTest::qWaitFor([&] { return state->busyOps() == 0 && state->refreshesPending() == 0; }, 30000));
        drainEvents();
    }

    QStringList rowNames() const {
        QStringList out;
        auto* m = state->view()->model();
        for (int r = 0; r < m->rowCount(); ++r) out << m->index(r, 0).data().toString();
        return out;
    }
    void tapRow(int row) {
        QListView* v = state->view();
        // A row outside the viewport has no clickable position, so it is scrolled in before its
        // rectangle is taken.
        v->scrollTo(v->model()->index(row, 0));
        drainEvents();
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(v->model()->index(row, 0)).center());
        drainEvents();
    }
    // Holds the press until the long press has fired.
    void longPressRow(int row) {
        QListView* v = state->view();
        v->scrollTo(v->model()->index(row, 0));
        drainEvents();
        const QPoint at = v->visualRect(v->model()->index(row, 0)).center();
        const bool before = state->selMode();
        const int selected = int(state->sel().size());
        QTest::mousePress(v->viewport(), Qt::LeftButton, {}, at);
        // The press may switch selection mode or, within that mode, change the count, say from 2
        // to 3. Either one ends the wait.
        EXPECT_TRUE(QTest::qWaitFor([&] { return state->selMode() != before || int(state->sel().size()) != selected; }, 10000));
        QTest::mouseRelease(v->viewport(), Qt::LeftButton, {}, at);
        drainEvents();
    }
    QToolButton* button(const char* name) const {
        return state->findChild<QToolButton*>(QString::fromLatin1(name), Qt::FindChildrenRecursively);
    }
    // The visible header's button of that name (an old header may wait for its deletion).
    QToolButton* headerButton(const char* name) const {
        // A header made by the last rebuild is shown on the next turn of the event loop.
        drainEvents();
        // Null when no visible button has the name, which lets a test check that one is absent.
        for (QToolButton* b : state->findChildren<QToolButton*>(QString::fromLatin1(name)))
            if (b->isVisibleTo(state)) return b;
        return nullptr;
    }
    QString labelText(const char* name) const {
        drainEvents();
        for (QLabel* l : state->findChildren<QLabel*>(QString::fromLatin1(name)))
            if (l->isVisibleTo(state)) return l->text();
        return {};
    }
    QStringList snackTexts() const {
        QStringList out;
        // Searches the whole window, not just the screen, and does not filter by visibility.
        for (TimedSnackBar* bar : window->findChildren<TimedSnackBar*>())
            for (QLabel* l : bar->findChildren<QLabel*>())
                if (!l->text().isEmpty()) out << l->text();
        return out;
    }

    std::unique_ptr<TempHome> home;
    QString docs;
    QString root;
    std::unique_ptr<QWidget> window;
    QWidget* navHome = nullptr;
    DeskNavigator* nav = nullptr;
    DocsFolderScreen* screen = nullptr;
    DocsFolderScreenState* state = nullptr;
};

} // namespace zelvora::test
