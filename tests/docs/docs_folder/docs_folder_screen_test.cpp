/*
 * Exercises a document folder screen from the outside: clicks, long presses, keys, swipes and
 * drops go in, and the tests compare the rows, header buttons and messages shown with what is
 * really on disk. Files are mostly laid out under root first; open() then brings up the screen,
 * after which state, nav and window give access to its state, the page stack and the top-level
 * widget. File operations end asynchronously, so a test either sets a spy on operationDone before
 * the triggering click or drop, or waits on the returned task. Grid mode is static and outlives a
 * single screen, so tests that depend on it set it or toggle it themselves.
 */
#include "docs_folder_fixture.h"

#include "platform/plugin_registry.h"
#include "services/library/media_file_kinds.h"
#include "support/fake_file_dialogs.h"
#include "support/fake_plugins.h"
#include "ui/docs/photo_pager.h"
#include "ui/pdf/pdf_floating_viewer.h"
#include "ui/preview/mobile_doc_page.h"
#include "services/settings/l10n_service.h"
#include "support/qtry.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QSignalSpy>
#include <QUrl>
#include <QWindow>
#include <gtest/gtest.h>

using namespace zelvora;
using namespace zelvora::test;

namespace {

// Skips hidden fields, so null means that no question is on show. Tests poll it both ways: until
// it is non-null after a button opens the question, and until it is null again once the question
// has closed.
QLineEdit* docsAskField(QWidget* window) {
    for (QLineEdit* e : window->findChildren<QLineEdit*>(QStringLiteral("agendaAskField")))
        if (e->isVisible()) return e;
    return nullptr;
}
// Same rule as docsAskField: a button that exists but is hidden doesn't count. The delete test
// relies on this to see that Escape has closed the question.
QPushButton* docsAskYes(QWidget* window) {
    for (QPushButton* b : window->findChildren<QPushButton*>(QStringLiteral("agendaAskYes")))
        if (b->isVisible()) return b;
    return nullptr;
}

// Sends a drag over the target and drops `urls` on it, as another application would.
void docsDrop(QWidget* target, const QList<QUrl>& urls) {
    // The events only borrow this object. It can live on the stack because sendEvent() delivers
    // synchronously, so both handlers have returned before it goes out of scope; a handler that
    // needs the URLs later has to copy them.
    QMimeData mime;
    mime.setUrls(urls);
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
}

// A BMP whose header claims 20,000 by 20,000 pixels and whose pixels are missing.
QByteArray docsHugeBmpHeader() {
    // 54 bytes are the two standard BMP headers, 14 for the file and 40 for the picture. At 24
    // bits a pixel the claimed size comes to 20,000 x 20,000 x 3 = 1.2 GB, while just 16 bytes of
    // pixel data follow.
    QByteArray b(54, '\0');
    // BMP numbers are little-endian, so the low byte goes first: 20000 is 0x4E20 and is stored as
    // 20 4E 00 00.
    auto put32 = [&](int at, qint32 v) {
        for (int i = 0; i < 4; ++i) b[at + i] = char((v >> (8 * i)) & 0xff);
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, 54 + 16);
    put32(10, 54);
    put32(14, 40);
    put32(18, 20000);
    put32(22, 20000);
    b[26] = 1;
    b[28] = 24;
    return b + QByteArray(16, '\x7f');
}

// The painter is declared after the writer and so is destroyed first, which ends the painting. The
// PDF is therefore complete on disk when the function returns, and callers can open it or change
// its time stamp at once.
void docsPdf(const QString& path) {
    QPdfWriter writer(path);
    QPainter p(&writer);
    p.fillRect(QRect(0, 0, 2000, 2000), Qt::blue);
    p.drawText(QPoint(300, 300), QStringLiteral("first page"));
}

} // namespace

// No folder is made here before open(), so the check for a directory right after it covers the
// creation of the root. An empty folder must show a count of 0 as well as the empty notice.
TEST_F(DocsFolderTest, AnEmptyRootSaysSo) {
    open();
    EXPECT_TRUE(QFileInfo(root).isDir());
    // Expected texts are fetched from the same translation service as the screen's, by key, so the
    // checks don't depend on the language in use.
    EXPECT_EQ(labelText("docsCount"), L10nService::instance().t(QStringLiteral("wqmNItems"), {{QStringLiteral("n"), 0}}));
    auto* empty = state->findChild<QLabel*>(QStringLiteral("docsEmpty"));
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->text(), L10nService::instance().tr(QStringLiteral("wqmDocsEmpty")));
    EXPECT_TRUE(state->_atRoot());
    EXPECT_EQ(labelText("docsTitle"), L10nService::instance().tr(QStringLiteral("wqmDocsFolder")));
}

// Seed folders belong to the creation of the root. Once the root exists, a seed folder that the
// user has deleted must stay deleted, or it would come back at every visit.
TEST_F(DocsFolderTest, SeedFoldersAreMadeWithTheRootOnly) {
    DocsFolderScreen::Config pilgrim;
    pilgrim.folderName = QStringLiteral("Pilgrim");
    pilgrim.heading = QStringLiteral("Travel documents");
    pilgrim.seedFolders = {QStringLiteral("Letters"), QStringLiteral("Registration"), QStringLiteral("Flight tickets")};
    open(pilgrim);
    const QString folder = docs + QStringLiteral("/Pilgrim");
    EXPECT_EQ(docsNamesIn(folder), (QStringList{"Flight tickets", "Letters", "Registration"}));
    EXPECT_EQ(rowNames(), (QStringList{"Flight tickets", "Letters", "Registration"}));
    EXPECT_EQ(labelText("docsTitle"), QStringLiteral("Travel documents"));
    // Deleting one seed and opening the same config again tells the two cases apart: the root is
    // still there, so Letters must not reappear while the other two remain.
    ASSERT_TRUE(QDir(folder + QStringLiteral("/Letters")).removeRecursively());
    nav->pop();
    drainEvents();
    open(pilgrim);
    EXPECT_EQ(docsNamesIn(folder), (QStringList{"Flight tickets", "Registration"}));
}

// Covers the sort order and the absence of any filter. Folders come first by name, then files from
// newest to oldest: the ages 5, 50 and 500 give new.pdf, .hidden.txt, old.md, an order that
// sorting by name would not give. The count of 6 takes in folders and dot names alike.
TEST_F(DocsFolderTest, EverythingIsListedHiddenNamesToo) {
    docsWrite(root + QStringLiteral("/.hidden.txt"), "h", 50);
    docsWrite(root + QStringLiteral("/new.pdf"), "p", 5);
    docsWrite(root + QStringLiteral("/old.md"), "m", 500);
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/zeta")));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/.cache")));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/Alpha")));
    open();
    EXPECT_EQ(rowNames(), (QStringList{".cache", "Alpha", "zeta", "new.pdf", ".hidden.txt", "old.md"}));
    EXPECT_EQ(labelText("docsCount"), L10nService::instance().t(QStringLiteral("wqmNItems"), {{QStringLiteral("n"), 6}}));
}

// Whatever the way back, one request undoes one thing: a selection first, then one folder level,
// and the page closes only at the root with nothing selected. For example, Escape in /Sub with a
// row selected clears the selection and stays in /Sub; a second one would go up to the root.
TEST_F(DocsFolderTest, BackRules) {
    // Deeper is there to give Sub a row of its own, since the selecting cases long-press row 0
    // inside Sub.
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/Sub/Deeper")));
    struct Case {
        const char* how;
        bool inSub;
        bool selecting;
        bool closes;
        const char* shownAfter; // relative to the root
    } cases[] = {
        {"esc", false, false, true, ""},      {"esc", true, false, false, ""},   {"esc", true, true, false, "/Sub"},
        {"button", false, false, true, ""},   {"button", true, false, false, ""}, {"swipe-request", true, false, false, ""},
        {"swipe-request", false, true, false, ""}, {"swipe-request", false, false, true, ""},
        {"edge-swipe", false, false, true, ""},   {"edge-swipe", true, false, false, ""},
        {"edge-swipe", true, true, false, "/Sub"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.how) + (c.inSub ? " in sub" : " at root") + (c.selecting ? " selecting" : ""));
        open();
        // Taken after open(), so it includes the folder page itself; closing the page must give
        // exactly one less.
        const int depth = nav->depth();
        if (c.inSub) {
            tapRow(0);
            ASSERT_TRUE(QTest::qWaitFor([&] { return state->current() == root + QStringLiteral("/Sub"); }, 10000));
            settleOps();
        }
        if (c.selecting) {
            longPressRow(0);
            ASSERT_TRUE(state->selMode());
        }
        // Becomes null if the state object is destroyed. In the cases that must not close, it is
        // checked before state is used again, so a page closed by mistake fails the assertion
        // instead of leading to a dangling pointer.
        QPointer<DocsFolderScreenState> alive(state);
        if (QLatin1String(c.how) == QLatin1String("esc")) {
            QTest::keyClick(state, Qt::Key_Escape);
        } else if (QLatin1String(c.how) == QLatin1String("button")) {
            QTest::mouseClick(headerButton("docsBack"), Qt::LeftButton);
        } else if (QLatin1String(c.how) == QLatin1String("edge-swipe")) {
            // A quick swipe to the right from the left edge, over the header.
            QWindow* w = window->windowHandle();
            // These events go to the native window and not to a widget, so the start point has to
            // be in window coordinates. It lies 3 pixels from the left edge, and the moves carry
            // it 200 pixels to the right.
            const QPoint from = state->mapTo(window.get(), QPoint(3, 20));
            QTest::mousePress(w, Qt::LeftButton, {}, from);
            QTest::mouseMove(w, from + QPoint(100, 0));
            QTest::mouseMove(w, from + QPoint(200, 0));
            QTest::mouseRelease(w, Qt::LeftButton, {}, from + QPoint(200, 0));
        } else {
            // The system back request goes through the page's guard.
            settle(nav->maybePop(), 5000);
        }
        drainEvents();
        // When the page closes, state may no longer be used, so the case ends here; shownAfter has
        // no meaning for such rows.
        if (c.closes) {
            EXPECT_EQ(nav->depth(), depth - 1);
            continue;
        }
        ASSERT_TRUE(alive);
        EXPECT_EQ(nav->depth(), depth);
        EXPECT_FALSE(state->selMode());
        // Going up to the parent may take a while, hence the wait. An empty shownAfter stands for
        // the root itself, and "/Sub" for the folder in which the selection was made.
        ASSERT_TRUE(QTest::qWaitFor([&] { return state->current() == root + QString::fromLatin1(c.shownAfter); }, 10000));
        settleOps();
        // Takes away the page that stayed open, so that the next case doesn't open on top of it.
        nav->popToFirst();
        drainEvents();
    }
}

// Rows are F, b.txt, a.txt: the folder first, then the files by age, 20 before 30. Long-pressing
// row 1 therefore selects b.txt, and tapping row 2 adds a.txt.
TEST_F(DocsFolderTest, SelectAllAndButtonStates) {
    docsWrite(root + QStringLiteral("/a.txt"), "a", 30);
    docsWrite(root + QStringLiteral("/b.txt"), "b", 20);
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/F")));
    open();
    longPressRow(1);
    // Rename needs exactly one selected path, while move, share and delete work with one or more.
    // That is why rename turns off at the second selection and the others stay on.
    struct Expect {
        int selected;
        bool rename;
        bool others;
    };
    const auto check = [&](const Expect& e) {
        SCOPED_TRACE(e.selected);
        EXPECT_EQ(int(state->sel().size()), e.selected);
        EXPECT_EQ(headerButton("docsRename")->isEnabled(), e.rename);
        for (const char* b : {"docsMove", "docsShare", "docsDelete"}) EXPECT_EQ(headerButton(b)->isEnabled(), e.others) << b;
    };
    check({1, true, true});
    tapRow(2);
    check({2, false, true});
    EXPECT_FALSE(headerButton("docsSelectAll")->property("allSelected").toBool());
    QTest::mouseClick(headerButton("docsSelectAll"), Qt::LeftButton);
    drainEvents();
    check({3, false, true});
    EXPECT_TRUE(headerButton("docsSelectAll")->property("allSelected").toBool());
    // Kept in the order of selection: the two picked, then the rest.
    EXPECT_EQ(state->sel(), (QStringList{root + "/b.txt", root + "/a.txt", root + "/F"}));
    // Select all on a fully selected folder empties it and ends selection mode.
    QTest::mouseClick(headerButton("docsSelectAll"), Qt::LeftButton);
    drainEvents();
    EXPECT_FALSE(state->selMode());
    EXPECT_TRUE(state->sel().isEmpty());
    // This button belongs to the normal header, so finding it again shows that the header has
    // changed back along with the mode.
    ASSERT_NE(headerButton("docsNewFolder"), nullptr);
    // Deselecting the last path ends it too.
    longPressRow(0);
    tapRow(0);
    EXPECT_FALSE(state->selMode());
}

// A refresh must drop selected paths that no longer exist, or a later delete or move would work on
// a missing file. When that leaves nothing selected, selection mode has to end too.
TEST_F(DocsFolderTest, AFileDeletedFromOutsideLeavesTheSelection) {
    docsWrite(root + QStringLiteral("/gone.txt"));
    open();
    longPressRow(0);
    ASSERT_EQ(state->sel(), QStringList{root + QStringLiteral("/gone.txt")});
    ASSERT_TRUE(QFile::remove(root + QStringLiteral("/gone.txt")));
    refresh();
    EXPECT_TRUE(state->sel().isEmpty());
    EXPECT_FALSE(state->selMode());
    EXPECT_TRUE(rowNames().isEmpty());
}

// A folder that can't be read is not the same as an empty one: the old rows stay and a message
// names the folder. Showing an empty list would suggest that the files were read and found
// missing.
TEST_F(DocsFolderTest, AFolderRemovedFromOutsideKeepsTheLastListing) {
    docsWrite(root + QStringLiteral("/Sub/in.txt"));
    open();
    tapRow(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowNames() == QStringList{"in.txt"}; }, 10000));
    ASSERT_TRUE(QDir(root + QStringLiteral("/Sub")).removeRecursively());
    refresh();
    EXPECT_EQ(rowNames(), QStringList{"in.txt"});
    EXPECT_TRUE(snackTexts().contains(
        L10nService::instance().t(QStringLiteral("wqmFolderUnreadable"), {{QStringLiteral("name"), QStringLiteral("Sub")}})));
    // Back up still works.
    QTest::keyClick(state, Qt::Key_Escape);
    // Both conditions matter. Sub was the only entry of the root, so an empty list here shows that
    // the root was really read and that in.txt isn't just being kept from the failed refresh.
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->_atRoot() && rowNames().isEmpty(); }, 10000));
}

// The mode is held in a static, reached without an object, so it survives the pop of the first
// page and applies to a screen with another root. The first check needs the mode to be off when
// the test starts.
TEST_F(DocsFolderTest, GridModeIsSharedByEveryScreenOfTheRun) {
    open();
    EXPECT_EQ(state->view()->viewMode(), QListView::ListMode);
    QTest::mouseClick(headerButton("docsViewToggle"), Qt::LeftButton);
    drainEvents();
    EXPECT_TRUE(DocsFolderScreenState::_gridMode());
    EXPECT_EQ(state->view()->viewMode(), QListView::IconMode);
    nav->pop();
    drainEvents();
    // With photoAlbum set and no name or heading given, the screen picks its own title and uses
    // PhotoAlbums as its root, which the last two checks confirm.
    DocsFolderScreen::Config album;
    album.photoAlbum = true;
    open(album);
    EXPECT_EQ(state->view()->viewMode(), QListView::IconMode);
    EXPECT_EQ(labelText("docsTitle"), L10nService::instance().tr(QStringLiteral("wqmPhotoAlbum")));
    EXPECT_TRUE(QFileInfo(docs + QStringLiteral("/PhotoAlbums")).isDir());
}

// Eight files are more than the widest case can put in a row, so the first row is full at every
// width and its length equals the number of columns. With six files or fewer, a layout with too
// many columns could pass.
TEST_F(DocsFolderTest, GridColumnsFollowTheWindowWidth) {
    for (int i = 0; i < 8; ++i) docsWrite(root + QStringLiteral("/f%1.txt").arg(i));
    // Set before open(), so each screen starts out as a grid without a click on the toggle.
    DocsFolderScreenState::_gridMode() = true;
    struct Case {
        int width;
        int columns;
    } cases[] = {{500, 3}, {700, 4}, {950, 5}, {1200, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        // The old window has to go first, so that open() builds one of the wanted width.
        window.reset();
        drainEvents();
        open({}, QSize(c.width, 700));
        const QListView* v = state->view();
        // Columns are counted by position: items whose top equals that of item 0 are in the first
        // row. At a width of 700, items 0 to 3 share it and item 4 starts the next row, which
        // gives 4.
        const int top = v->visualRect(v->model()->index(0, 0)).top();
        int inFirstRow = 0;
        for (int r = 0; r < 8; ++r)
            if (v->visualRect(v->model()->index(r, 0)).top() == top) ++inFirstRow;
        EXPECT_EQ(inFirstRow, c.columns);
    }
}

// There is no call to refresh() here. Bumping the arrival counter has to be enough for the open
// screen to read its folder again.
TEST_F(DocsFolderTest, ArrivalsFromOtherDevicesAppear) {
    open();
    EXPECT_TRUE(rowNames().isEmpty());
    docsWrite(root + QStringLiteral("/arrived.pdf"));
    MediaSync::arrived().bump();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowNames() == QStringList{"arrived.pdf"}; }, 10000));
}

TEST_F(DocsFolderTest, DropsCopyLocalFilesAndShowTheOverlay) {
    const QString outside = home->path() + QStringLiteral("/from");
    docsWrite(outside + QStringLiteral("/photo.jpg"), "jpg");
    open();
    auto* wrap = state->findChild<DocsDropWrap*>();
    ASSERT_NE(wrap, nullptr);

    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(outside + QStringLiteral("/photo.jpg"))});
    QDragEnterEvent enter(wrap->rect().center(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(wrap, &enter);
    EXPECT_TRUE(state->dragOver());
    EXPECT_TRUE(wrap->overlay()->isVisible());
    // The overlay covers the list while a drag is on, so it must let mouse events through to what
    // lies under it.
    EXPECT_TRUE(wrap->overlay()->testAttribute(Qt::WA_TransparentForMouseEvents));
    // A drag that leaves without a drop must undo the whole effect of entering, or the overlay
    // would stay over the list.
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(wrap, &leave);
    EXPECT_FALSE(state->dragOver());
    EXPECT_FALSE(wrap->overlay()->isVisible());

    // The drop below carries two URLs, but the remote one is skipped without being counted, so the
    // message has to say 1.
    const QString added1 = L10nService::instance().t(QStringLiteral("wqmAddedN"), {{QStringLiteral("n"), 1}});
    // The second round drops the same file again. Its name is now taken, so the copy becomes
    // photo_1.jpg and the first one is not overwritten.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // The spy has to exist before the drop, as the operation may end before the test starts
        // waiting. QSignalSpy::wait() sees only signals that come during the wait, hence the test
        // of count() ahead of it here and in the other tests.
        QSignalSpy done(state, &DocsFolderScreenState::operationDone);
        docsDrop(wrap, {QUrl::fromLocalFile(outside + QStringLiteral("/photo.jpg")),
                        QUrl(QStringLiteral("https://example.org/remote.jpg"))});
        EXPECT_FALSE(state->dragOver());
        ASSERT_TRUE(done.count() > 0 || done.wait(20000));
        EXPECT_TRUE(snackTexts().contains(added1)) << snackTexts().join(QLatin1Char('|')).toStdString();
    }
    EXPECT_EQ(docsNamesIn(root), (QStringList{"photo.jpg", "photo_1.jpg"}));

    // A folder of three files, one in a hidden sub-folder, comes in as two under a free name.
    docsWrite(outside + QStringLiteral("/Trip/a.txt"));
    docsWrite(outside + QStringLiteral("/Trip/b.txt"));
    docsWrite(outside + QStringLiteral("/Trip/.hidden/c.txt"));
    // An empty folder of that name is enough to make it taken: the drop must go into Trip_1 and
    // not be merged into Trip.
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/Trip")));
    QSignalSpy done(state, &DocsFolderScreenState::operationDone);
    // The URL ends in a slash, so the text after the last slash is empty. The folder still has to
    // arrive under the name Trip, here with its suffix.
    docsDrop(wrap, {QUrl::fromLocalFile(outside + QStringLiteral("/Trip/"))});
    ASSERT_TRUE(done.count() > 0 || done.wait(20000));
    EXPECT_TRUE(snackTexts().contains(L10nService::instance().t(QStringLiteral("wqmAddedN"), {{QStringLiteral("n"), 2}})));
    EXPECT_EQ(docsNamesIn(root + QStringLiteral("/Trip_1")), (QStringList{"a.txt", "b.txt"}));
}

// With /Trip shown, dropping /Trip or the root above it would copy a folder into itself, and the
// copy would keep finding its own output. Both must be refused before anything is written, so day1
// stays the only entry.
TEST_F(DocsFolderTest, DroppingTheShownFolderOrOneAboveIsRefused) {
    docsWrite(root + QStringLiteral("/Trip/day1/a.jpg"));
    open();
    tapRow(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->current() == root + QStringLiteral("/Trip"); }, 10000));
    settleOps();
    auto* wrap = state->findChild<DocsDropWrap*>();
    for (const QString& source : {root + QStringLiteral("/Trip"), root}) {
        SCOPED_TRACE(source.toStdString());
        QSignalSpy done(state, &DocsFolderScreenState::operationDone);
        docsDrop(wrap, {QUrl::fromLocalFile(source)});
        ASSERT_TRUE(done.count() > 0 || done.wait(20000));
        EXPECT_EQ(docsNamesIn(root + QStringLiteral("/Trip")), QStringList{"day1"});
        // The message names the dropped folder and not the one shown, so the expected text differs
        // between the two rounds.
        const QString refused = L10nService::instance().t(QStringLiteral("wqmCopyIntoItself"),
                                                          {{QStringLiteral("name"), DocsFolderOps::name(source)}});
        EXPECT_TRUE(snackTexts().contains(refused)) << snackTexts().join(QLatin1Char('|')).toStdString();
    }
}

// Typed names are trimmed, and characters such as "/" and ":" become "_", so "  a/b:c  " makes
// a_b_c. Typing it again without the spaces gives the same cleaned name, which is taken, so the
// result is a_b_c_1.
TEST_F(DocsFolderTest, NewFolderNamesAreCleaned) {
    open();
    struct Case {
        const char* typed;
        QStringList after;
    } cases[] = {{"  a/b:c  ", {"a_b_c"}}, {"   ", {"a_b_c"}}, {"a/b:c", {"a_b_c", "a_b_c_1"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        QSignalSpy done(state, &DocsFolderScreenState::operationDone);
        QTest::mouseClick(headerButton("docsNewFolder"), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return docsAskField(window.get()) != nullptr; }, 5000));
        docsAskField(window.get())->setText(QString::fromUtf8(c.typed));
        QTest::mouseClick(docsAskYes(window.get()), Qt::LeftButton);
        // A blank name starts no operation, so waiting for operationDone would run into the
        // timeout. The closing of the question is what tells that the answer was handled.
        if (QString::fromUtf8(c.typed).trimmed().isEmpty()) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return docsAskField(window.get()) == nullptr; }, 5000));
            drainEvents();
        } else {
            ASSERT_TRUE(done.count() > 0 || done.wait(10000));
        }
        EXPECT_EQ(docsNamesIn(root), c.after);
    }
    EXPECT_EQ(rowNames(), (QStringList{"a_b_c", "a_b_c_1"}));

    // A name longer than the disk takes is refused with the reason.
    QSignalSpy done(state, &DocsFolderScreenState::operationDone);
    QTest::mouseClick(headerButton("docsNewFolder"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return docsAskField(window.get()) != nullptr; }, 5000));
    // 300 characters exceed the 255 that common file systems allow for one name, so it is the disk
    // that refuses and not the cleaning of the name.
    docsAskField(window.get())->setText(QString(300, QLatin1Char('n')));
    QTest::mouseClick(docsAskYes(window.get()), Qt::LeftButton);
    ASSERT_TRUE(done.count() > 0 || done.wait(10000));
    EXPECT_EQ(docsNamesIn(root), (QStringList{"a_b_c", "a_b_c_1"}));
    // The reason comes from the system and varies, so just the text ahead of it is compared. This
    // needs a translation in which the error stands at the end.
    const QString prefix = L10nService::instance().t(QStringLiteral("wqmFolderNotMade"), {{QStringLiteral("error"), QString()}});
    const QStringList shown = snackTexts();
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [&](const QString& t) { return t.startsWith(prefix); }))
        << shown.join(QLatin1Char('|')).toStdString();
}

// Only the part before the last dot is offered, and the extension is put back whatever is typed:
// "ideas.md" for notes.txt gives ideas.md.txt. The cases build on each other, as the second one
// selects the result of the first. There the unchanged name counts as taken, so "_1" goes in
// before the extension.
TEST_F(DocsFolderTest, RenameKeepsTheExtension) {
    docsWrite(root + QStringLiteral("/notes.txt"), "n");
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/Folder")));
    open();
    struct Case {
        const char* select;
        const char* offered;
        const char* typed;
        const char* result;
    } cases[] = {
        {"notes.txt", "notes", "ideas.md", "ideas.md.txt"},
        {"ideas.md.txt", "ideas.md", "ideas.md", "ideas.md_1.txt"},
        {"Folder", "Folder", " Trip:2024 ", "Trip_2024"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.select);
        // Looked up anew for each case, because the rename before it has changed the names in the
        // list.
        const int row = rowNames().indexOf(QString::fromUtf8(c.select));
        ASSERT_GE(row, 0);
        longPressRow(row);
        QSignalSpy done(state, &DocsFolderScreenState::operationDone);
        QTest::mouseClick(headerButton("docsRename"), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return docsAskField(window.get()) != nullptr; }, 5000));
        EXPECT_EQ(docsAskField(window.get())->text(), QString::fromUtf8(c.offered));
        docsAskField(window.get())->setText(QString::fromUtf8(c.typed));
        QTest::mouseClick(docsAskYes(window.get()), Qt::LeftButton);
        ASSERT_TRUE(done.count() > 0 || done.wait(10000));
        EXPECT_TRUE(QFileInfo::exists(root + QLatin1Char('/') + QString::fromUtf8(c.result)));
        // The old name must be gone, which tells a rename from a copy.
        EXPECT_FALSE(QFileInfo::exists(root + QLatin1Char('/') + QString::fromUtf8(c.select)));
        EXPECT_FALSE(state->selMode());
    }
}

// Three kinds of target have to be missing from the sheet: the folder that already holds the
// items, a selected folder with everything below it, and links. With A and same.txt selected in
// the root, that leaves /B, /B/B1 and /C.
TEST_F(DocsFolderTest, TheMoveSheetOffersNoFolderItCannotTake) {
    for (const char* d : {"A/A1/A2", "B/B1", "C"}) ASSERT_TRUE(QDir().mkpath(root + QLatin1Char('/') + QString::fromLatin1(d)));
    docsWrite(root + QStringLiteral("/C/same.txt"), "there");
    docsWrite(root + QStringLiteral("/same.txt"), "moved");
    // A link inside B that leads back to the root. If the sheet followed it, the tree would repeat
    // itself without end, and A would turn up again as a target below B.
    docsLink(root, root + QStringLiteral("/B/loop"));
    open();
    // Select folder A and the file; the root is shown.
    longPressRow(rowNames().indexOf(QStringLiteral("A")));
    tapRow(rowNames().indexOf(QStringLiteral("same.txt")));
    QSignalSpy done(state, &DocsFolderScreenState::operationDone);
    QTest::mouseClick(headerButton("docsMove"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->findChild<QWidget*>(QStringLiteral("docsMoveSheet")) != nullptr; }, 10000));
    drainEvents();
    QStringList offered;
    QPushButton* toC = nullptr;
    for (QPushButton* b : window->findChildren<QPushButton*>(QStringLiteral("docsMoveRow"))) {
        // Cuts off the root, so the list holds short paths: root + "/B/B1" becomes "/B/B1". The
        // full path stays in the button's property, where the next line compares it.
        offered << b->property("path").toString().mid(root.size());
        if (b->property("path").toString() == root + QStringLiteral("/C")) toC = b;
    }
    EXPECT_EQ(offered, (QStringList{"/B", "/B/B1", "/C"}));
    const QString sheetShot = screenshotFolder() + QStringLiteral("/docs_move_sheet.png");
    // The picture is for people to look at; no check depends on it or on whether it could be
    // saved.
    window->grab().save(sheetShot);
    ASSERT_NE(toC, nullptr);
    QTest::mouseClick(toC, Qt::LeftButton);
    ASSERT_TRUE(done.count() > 0 || done.wait(10000));
    EXPECT_EQ(docsNamesIn(root + QStringLiteral("/C")), (QStringList{"A", "same.txt", "same_1.txt"}));
    // Both files are called same.txt, so their content tells which one was given the new name: it
    // must be the one moved in.
    EXPECT_EQ(docsRead(root + QStringLiteral("/C/same_1.txt")), QByteArray("moved"));
    // A1 and A2 hold no files, so this also shows that empty folders move along with their parent.
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/C/A/A1/A2")).isDir());
    EXPECT_FALSE(state->selMode());
}

// Links occur in two places: out lies deep inside a selected tree, and Outside is itself selected.
// In both cases the link has to go while its target stays; a delete that followed either one would
// remove keep.txt.
TEST_F(DocsFolderTest, DeleteTakesTheWholeTreeButNothingBehindALink) {
    const QString outside = home->path() + QStringLiteral("/outside");
    docsWrite(outside + QStringLiteral("/keep.txt"), "keep");
    docsWrite(root + QStringLiteral("/Tree/a/b/c.txt"));
    docsLink(outside, root + QStringLiteral("/Tree/a/out"));
    docsLink(outside, root + QStringLiteral("/Outside"));
    docsWrite(root + QStringLiteral("/stay.txt"));
    open();
    longPressRow(rowNames().indexOf(QStringLiteral("Tree")));
    tapRow(rowNames().indexOf(QStringLiteral("Outside")));
    // A cancelled question deletes nothing and keeps the selection.
    QTest::mouseClick(headerButton("docsDelete"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return docsAskYes(window.get()) != nullptr; }, 5000));
    QTest::keyClick(docsAskYes(window.get()), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return docsAskYes(window.get()) == nullptr; }, 5000));
    drainEvents();
    // Still Tree and Outside, so the second click on delete below works on the same two paths
    // without selecting them again.
    EXPECT_EQ(state->sel().size(), 2);
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/Tree/a/b/c.txt")));

    QSignalSpy done(state, &DocsFolderScreenState::operationDone);
    QTest::mouseClick(headerButton("docsDelete"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return docsAskYes(window.get()) != nullptr; }, 5000));
    QTest::mouseClick(docsAskYes(window.get()), Qt::LeftButton);
    ASSERT_TRUE(done.count() > 0 || done.wait(10000));
    EXPECT_EQ(docsNamesIn(root), QStringList{"stay.txt"});
    EXPECT_EQ(docsRead(outside + QStringLiteral("/keep.txt")), QByteArray("keep"));
    EXPECT_EQ(rowNames(), QStringList{"stay.txt"});
    EXPECT_FALSE(state->selMode());
}

// Mixes files that have a cover with files that can't give one, and expects an answer for each of
// them. Upper-case extensions and a name with two dots must be recognised too.
TEST_F(DocsFolderTest, CoversOfEveryKindComeFromTheWorkers) {
    // QImage::save() doesn't create missing folders, and this test writes its pictures before
    // open() has made the root.
    ASSERT_TRUE(QDir().mkpath(root));
    QImage red(800, 600, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(root + QStringLiteral("/PHOTO.JPG"), "JPEG"));
    ASSERT_TRUE(red.save(root + QStringLiteral("/shot.png"), "PNG"));
    ASSERT_TRUE(red.save(root + QStringLiteral("/web.webp"), "WEBP"));
    // Reading this at its claimed size would ask for more than a gigabyte, so it must end up
    // without a cover.
    docsWrite(root + QStringLiteral("/huge.bmp"), docsHugeBmpHeader());
    docsPdf(root + QStringLiteral("/report.final.PDF"));
    docsWrite(root + QStringLiteral("/broken.pdf"), "%PDF-1.4 nothing else");
    docsWrite(root + QStringLiteral("/broken.jpg"), "not a picture");
    docsWrite(root + QStringLiteral("/phone.heic"), QByteArray(64, '\x01'));
    // Opening a named pipe for reading normally blocks until someone writes to it. A worker that
    // tried would hang, and the count of pending covers would not get to 0 in time.
    docsFifo(root + QStringLiteral("/pipe.jpg"));
    docsWrite(root + QStringLiteral("/sheet.csv"), "a,b");
    DocsFolderScreenState::_gridMode() = true;
    open();
    // repaint() draws at once and not on a later event, so the rows have been painted before the
    // wait starts. Otherwise the pending count might be 0 merely because no cover had been asked
    // for yet.
    state->view()->viewport()->repaint();
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->coversPending() == 0; }, 30000));
    struct Case {
        const char* name;
        bool picture;
    } cases[] = {{"PHOTO.JPG", true},   {"shot.png", true},          {"web.webp", true},
                 {"broken.jpg", false}, {"phone.heic", false},       {"pipe.jpg", false},
                 {"huge.bmp", false},   {"report.final.PDF", true}, {"broken.pdf", false},
                 {"sheet.csv", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DocsEntry* e = state->entryAt(state->rowOf(root + QLatin1Char('/') + QString::fromLatin1(c.name)));
        ASSERT_NE(e, nullptr);
        const auto cover = state->coverOf(*e);
        // An answer is required even for files without a picture: the optional must hold a value,
        // and a null image inside it then stands for "no cover".
        ASSERT_TRUE(cover.has_value());
        EXPECT_EQ(!cover->isNull(), c.picture);
        // Decoded small, never at full size.
        if (c.picture) {
            // The source pictures are 800 pixels wide, so a cover passed on at full size would
            // fail here.
            EXPECT_LE(cover->width(), 360);
        }
    }
}

TEST_F(DocsFolderTest, EachFileOpensInTheViewerOfItsType) {
    ASSERT_TRUE(QDir().mkpath(root));
    QImage green(300, 200, QImage::Format_RGB32);
    green.fill(Qt::green);
    // Three pictures, newest first p1, p2, PHOTO3.JPG, and two PDF files between them.
    ASSERT_TRUE(green.save(root + QStringLiteral("/p1.png"), "PNG"));
    docsWrite(root + QStringLiteral("/a.pdf"), QByteArray(), 5);
    ASSERT_TRUE(green.save(root + QStringLiteral("/p2.jpg"), "JPEG"));
    docsPdf(root + QStringLiteral("/report.final.PDF"));
    ASSERT_TRUE(green.save(root + QStringLiteral("/PHOTO3.JPG"), "JPEG"));
    // The files are written within moments of each other, so their own times wouldn't give a
    // dependable order. Steps of ten seconds back from one common moment do, and they replace the
    // age given to a.pdf above.
    const QDateTime now = QDateTime::currentDateTime();
    const struct {
        const char* name;
        int age;
    } ages[] = {{"p1.png", 10}, {"a.pdf", 20}, {"p2.jpg", 30}, {"report.final.PDF", 40}, {"PHOTO3.JPG", 50},
                {"Notes.MD", 60}, {"data.json", 70}, {"README", 80}};
    docsWrite(root + QStringLiteral("/Notes.MD"), "# Notes");
    docsWrite(root + QStringLiteral("/data.json"), "{}");
    docsWrite(root + QStringLiteral("/README"), "plain");
    for (const auto& a : ages) {
        QFile f(root + QLatin1Char('/') + QString::fromLatin1(a.name));
        // ReadWrite keeps the content, where WriteOnly alone would truncate the file. It has to be
        // open, since setFileTime() works on an open file.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(now.addSecs(-a.age), QFileDevice::FileModificationTime));
    }
    open();
    ASSERT_EQ(rowNames(), (QStringList{"p1.png", "a.pdf", "p2.jpg", "report.final.PDF", "PHOTO3.JPG", "Notes.MD",
                                       "data.json", "README"}));
    // pagerIndex counts pictures only and not rows: PHOTO3.JPG is in row 4 of the list but is the
    // third picture, so its index is 2 and the title reads "3 / 3".
    struct Case {
        const char* name;
        const char* opens;
        int pagerIndex;
    } cases[] = {{"p2.jpg", "pager", 1}, {"PHOTO3.JPG", "pager", 2}, {"report.final.PDF", "pdf", 0},
                 {"Notes.MD", "page", 0}, {"data.json", "page", 0},   {"README", "page", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int depth = nav->depth();
        tapRow(rowNames().indexOf(QString::fromLatin1(c.name)));
        const QString opens = QString::fromLatin1(c.opens);
        // The PDF viewer floats above the page and isn't pushed on the stack. The depth must stay
        // the same, and the viewer is closed by its own call and not by a pop.
        if (opens == QLatin1String("pdf")) {
            ASSERT_TRUE(QTest::qWaitFor([] { return floatingPdfViewer() != nullptr; }, 15000));
            closeFloatingPdfViewer();
            drainEvents();
            EXPECT_EQ(nav->depth(), depth);
            continue;
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return nav->depth() == depth + 1; }, 10000));
        if (opens == QLatin1String("pager")) {
            auto* pager = qobject_cast<PhotoPager*>(nav->top());
            ASSERT_NE(pager, nullptr);
            // The pager gets the pictures in list order, without the PDF files that lie between
            // them and with the upper-case extension included.
            EXPECT_EQ(pager->files(), (QStringList{root + "/p1.png", root + "/p2.jpg", root + "/PHOTO3.JPG"}));
            EXPECT_EQ(pager->index(), c.pagerIndex);
            EXPECT_EQ(pager->titleText(), QStringLiteral("%1 / 3").arg(c.pagerIndex + 1));
        } else {
            auto* page = qobject_cast<MobileDocPage*>(nav->top());
            ASSERT_NE(page, nullptr);
            EXPECT_EQ(page->path(), root + QLatin1Char('/') + QString::fromLatin1(c.name));
            EXPECT_EQ(page->title(), QString::fromLatin1(c.name));
        }
        nav->pop();
        drainEvents();
        // The folder underneath is as it was.
        EXPECT_EQ(nav->top(), screen);
        EXPECT_EQ(rowNames().size(), 8);
    }
}

// The root and title depend on the config, but the header must not: an ordinary folder and a photo
// album have to show the same buttons in the same order.
TEST_F(DocsFolderTest, TheHeaderHoldsTheSameNineForEveryRoot) {
    for (bool album : {false, true}) {
        SCOPED_TRACE(album);
        DocsFolderScreen::Config config;
        config.photoAlbum = album;
        open(config);
        QStringList names;
        // Only direct children of the header count, which leaves out tool buttons elsewhere on the
        // screen. isVisibleTo() asks whether a button is hidden within the screen, whatever the
        // state of the window. The order is that of the child objects, not of their positions.
        for (QToolButton* b : state->findChildren<QToolButton*>())
            if (b->isVisibleTo(state) && b->parentWidget()->objectName() == QLatin1String("docsHeader")) names << b->objectName();
        EXPECT_EQ(names, (QStringList{"docsBack", "docsViewToggle", "docsNewFolder", "docsNewFiles", "wqmImportBoxButton",
                                      "docsPhotos", "docsCamera"}));
        EXPECT_FALSE(headerButton("docsCamera")->isEnabled());
        EXPECT_EQ(headerButton("docsCamera")->toolTip(), L10nService::instance().tr(QStringLiteral("wqmNoCamera")));
        nav->popToFirst();
        drainEvents();
    }
}

// Both buttons go through the same file dialog and differ in the filter: any type for files, a
// fixed list of picture extensions for photos. An empty answer is a cancelled dialog and must not
// start an operation.
TEST_F(DocsFolderTest, FilesComeInThroughTheDialogAndThePhotoPicker) {
    auto& dialogs = FakeFileDialogs::install();
    const QString outside = home->path() + QStringLiteral("/picked");
    docsWrite(outside + QStringLiteral("/a.pdf"));
    docsWrite(outside + QStringLiteral("/b.jpg"));
    open();
    struct Case {
        const char* button;
        QStringList answer;
        bool anyType;
        int added;
    } cases[] = {
        {"docsNewFiles", {}, true, 0},
        {"docsNewFiles", {outside + "/a.pdf", outside + "/b.jpg"}, true, 2},
        {"docsPhotos", {}, false, 0},
        {"docsPhotos", {outside + "/b.jpg"}, false, 1},
    };
    int total = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.button) + " " + std::to_string(c.answer.size()));
        dialogs.openAnswer = c.answer;
        // Filled with a marker before each click. An empty list afterwards then shows that the
        // dialog was really asked with no filter, and isn't just a leftover.
        dialogs.openExtensions = {QStringLiteral("unset")};
        QSignalSpy done(state, &DocsFolderScreenState::operationDone);
        QTest::mouseClick(headerButton(c.button), Qt::LeftButton);
        if (c.added > 0) {
            ASSERT_TRUE(done.count() > 0 || done.wait(20000));
        } else {
            drainEvents();
            EXPECT_EQ(done.count(), 0);
        }
        EXPECT_TRUE(dialogs.openMultiple);
        if (c.anyType) {
            EXPECT_TRUE(dialogs.openExtensions.isEmpty());
        } else {
            EXPECT_EQ(dialogs.openExtensions, (QStringList{"jpg", "jpeg", "png", "webp", "gif", "heic", "bmp"}));
        }
        // The running total goes 0, 2, 2, 3. It grows by the files added even when b.jpg comes in
        // a second time, because that copy gets the free name b_1.jpg.
        total += c.added;
        EXPECT_EQ(docsNamesIn(root).size(), total);
    }
    EXPECT_EQ(docsNamesIn(root), (QStringList{"a.pdf", "b.jpg", "b_1.jpg"}));
}

// Rows are Folder, photo.jpg, notes.txt. A selection of folders alone gives nothing to send, so
// neither call may reach the share sheet; once files are added, the folder is passed over.
TEST_F(DocsFolderTest, SharingAndExportTakeTheSelectedFilesOnly) {
    FakeFileDialogs::install();
    QList<ShareRequest> shared;
    PluginRegistry::instance().registerPlugin(new RecordingShareSheet(&shared));
    docsWrite(root + QStringLiteral("/notes.txt"), "n", 20);
    docsWrite(root + QStringLiteral("/photo.jpg"), "p", 10);
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/Folder")));
    open();
    longPressRow(0);
    ASSERT_EQ(state->sel(), QStringList{root + QStringLiteral("/Folder")});
    awaitTask(state->_shareSelected(), 10000);
    awaitTask(state->_exportSelected(state), 10000);
    EXPECT_TRUE(shared.isEmpty());

    // notes.txt is selected before photo.jpg, yet the picture has to be shared first, so the order
    // of the sheets can't simply come from the order of selection.
    tapRow(2);
    tapRow(1);
    awaitTask(state->_shareSelected(), 10000);
    // Pictures go in a sheet of their own first; the folder is left out.
    ASSERT_EQ(shared.size(), 2);
    EXPECT_EQ(shared[0].paths, QStringList{root + QStringLiteral("/photo.jpg")});
    EXPECT_EQ(shared[1].paths, QStringList{root + QStringLiteral("/notes.txt")});

    // Cleared so that the export is counted on its own. It must hand over one single file that
    // holds both documents, unlike the two sheets made by sharing.
    shared.clear();
    awaitTask(state->_exportSelected(state), 20000);
    ASSERT_EQ(shared.size(), 1);
    ASSERT_EQ(shared[0].paths.size(), 1);
    const QString box = shared[0].paths[0];
    EXPECT_TRUE(QFileInfo(box).isFile()) << box.toStdString();
    EXPECT_EQ(shared[0].subject, QFileInfo(box).fileName());
    // The message counts the 2 files exported and not the 3 selected paths, as the folder isn't
    // part of the box.
    EXPECT_TRUE(snackTexts().contains(L10nService::instance().tr(QStringLiteral("wqmExported")) + QStringLiteral(" · 2")))
        << snackTexts().join(QLatin1Char('|')).toStdString();
    // The selection stays after sharing and exporting.
    EXPECT_EQ(state->sel().size(), 3);
}

// While another page covers the folder, the list still has to take in the new file, but the
// message is held back, since it would appear over a page it has nothing to do with.
TEST_F(DocsFolderTest, AnOperationEndingUnderAnotherPageUpdatesTheListOnly) {
    ASSERT_TRUE(QDir().mkpath(root));
    QImage blue(200, 100, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    ASSERT_TRUE(blue.save(root + QStringLiteral("/a.png"), "PNG"));
    const QString outside = home->path() + QStringLiteral("/from/new.txt");
    docsWrite(outside);
    open();
    tapRow(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<PhotoPager*>(nav->top()) != nullptr; }, 10000));
    // The buttons of the covered screen can't be reached, so the copy is started directly on its
    // state object.
    awaitTask(state->bringIn({outside}), 20000);
    EXPECT_EQ(rowNames().size(), 2);
    EXPECT_FALSE(snackTexts().contains(L10nService::instance().t(QStringLiteral("wqmAddedN"), {{QStringLiteral("n"), 1}})));
    nav->pop();
    drainEvents();
    // Shown again, it reports its next operation.
    awaitTask(state->bringIn({outside}), 20000);
    // The second copy of the same file also adds one, so the text is the very one that had to be
    // absent before; only the page on top has changed.
    EXPECT_TRUE(snackTexts().contains(L10nService::instance().t(QStringLiteral("wqmAddedN"), {{QStringLiteral("n"), 1}})));
}
