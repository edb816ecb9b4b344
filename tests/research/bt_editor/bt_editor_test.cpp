/*
 * Drives the book tree editor through mouse events and direct calls, then checks the store, the
 * visible rows and the dialogs. A test usually decodes a tree, calls open() to start the editor's
 * coroutine and wait for its panel to come to rest, acts on it, and closes it through
 * ModalOverlay::finish(). The store is shared between the test and the panel, so a change made by
 * either side can be read back at once or after events have run. The book list, by contrast, is
 * handed over when the editor opens, so tests that mark a book as the user's do so before that.
 */
#include "research/bt_editor/bt_editor_fixture.h"

#include "ui/common/sheets/modal_overlay.h"
#include "ui/common/text/elided_label.h"
#include "ui/research/bt_editor.h"
#include "ui/research/tree/bt_labels.h"

#include <QComboBox>
#include <QVariantAnimation>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include "ui/common/feedback/timed_snack_bar.h"
#include "util/state_error.h"

#include <stdexcept>

namespace zelvora::test {
namespace {

// A holds A1 (holding a2) and a1, a3; B holds b1; u1 and u2 are unsorted.
const char* const kEditorTree = R"({"folders":[
    {"id":"A","name":"Alpha","order":0},{"id":"A1","name":"Alpha one","parent":"A","order":0},
    {"id":"B","name":"Beta","order":1}],
  "placement":{"a1":{"folder":"A","order":0},"a3":{"folder":"A","order":1},"a2":{"folder":"A1","order":0},
    "b1":{"folder":"B","order":0}},
  "tagTypes":["저자"],
  "tags":{"a1":[{"type":"저자","value":"Paul"}],"b1":[{"type":"저자","value":"Luke"}]}})";

// Holds the host's side of the editor: the book list that is passed in, and the flag that tells
// when the editor's coroutine has run to its end.
class BtEditorTest : public BtScreenTest {
  protected:
    // Starts the editor and returns it once it is visible and at rest, or null if it never
    // appears. The hooks may refer to locals of the test, so these must live until the editor has
    // closed.
    BtEditor* open(BtEditorHooks hooks = {}) {
        closed = false;
        // The lambda captures nothing and takes all it needs as parameters. Those live in the
        // coroutine frame, while the lambda object itself is gone when open() returns, long before
        // the editor closes.
        auto run = [](QWidget* p, QList<SrBook> l, BtEditorHooks h, bool* done) -> QCoro::Task<> {
            co_await showBookTreeEditor(p, l, [](const SrBook& b) { return b.titleEn; }, h);
            *done = true;
        };
        // The task runs up to its first suspension here. Dropping the handle afterwards does not
        // cancel it; the coroutine goes on when the overlay closes.
        auto t = run(&page, list, std::move(hooks), &closed);
        Q_UNUSED(t);
        BtEditor* e = waitFor<BtEditor>();
        // Shots and drags wait for the slide to end.
        const bool settled = e && QTest::qWaitFor([&] {
            return !page.findChild<QObject*>(QStringLiteral("btEditorSlide")) && e->mapTo(&page, QPoint(0, 0)).x() == page.width() - e->width();
        }, 10000);
        EXPECT_TRUE(settled);
        return e;
    }
    // Gives the index among the rows now shown, or -1 when the id has no row, as for a book inside
    // a collapsed folder. Indexes shift whenever rows change, so look them up again after each
    // change instead of keeping them.
    int rowOf(BtEditor* e, const QString& id) {
        const auto& rows = e->rows();
        for (int i = 0; i < rows.size(); ++i)
            if (rows[i].id == id) return i;
        return -1;
    }
    // Presses the row of `from`, moves onto the row of `to` and, when `drop`, releases there.
    void drag(BtEditor* e, const QString& from, const QString& to, bool drop = true) {
        ParagraphListView* view = e->list();
        QWidget* source = view->cellWidget(rowOf(e, from));
        QWidget* target = view->cellWidget(rowOf(e, to));
        ASSERT_TRUE(source && target) << from.toStdString() << " " << to.toStdString();
        const QPoint start(40, source->height() / 2);
        // A pressed widget keeps receiving the mouse until the release, so the moves go to the
        // source row and the target point is expressed in the source's coordinates.
        const QPoint over = source->mapFromGlobal(target->mapToGlobal(QPoint(60, target->height() / 2)));
        QTest::mousePress(source, Qt::LeftButton, {}, start);
        // A short step away from the press comes first, so that the drag has begun before the
        // pointer jumps to the target.
        QTest::mouseMove(source, start + QPoint(0, 12));
        QTest::mouseMove(source, over);
        // With `drop` false the button stays down and the drag stays alive. The caller then has to
        // send the release itself, to the source row.
        if (drop) QTest::mouseRelease(source, Qt::LeftButton, {}, over);
    }
    // Sums up where the books are, one entry per folder of kEditorTree in a fixed order, with "-"
    // for the books outside folders. The start state reads "-:u1,u2", "A:a1,a3", "A1:a2", "B:b1",
    // so index 3 is B. An empty folder gives "B:", and a folder made during a test does not
    // appear.
    QStringList place() {
        QStringList out;
        for (const QString& f : {QString(), QStringLiteral("A"), QStringLiteral("A1"), QStringLiteral("B")})
            out.append((f.isEmpty() ? QStringLiteral("-") : f) + QLatin1Char(':') + uidsOf(store().booksIn(f, list)).join(','));
        return out;
    }
    // The order matters: unsorted books are listed in it, and tests reach a1 as list[0] and u1 as
    // list[4]. open() passes the list by value, so changes made later do not reach a panel that is
    // already open.
    QList<SrBook> list = {book("a1"), book("a2"), book("a3"), book("b1"), book("u1"), book("u2")};
    bool closed = false;
};

TEST_F(BtEditorTest, OpensExpandedWithNothingSelectedInARightDrawer) {
    decode(kEditorTree);
    BtEditor* e = open();
    ASSERT_TRUE(e);
    // A folder's count includes the books of its subfolders: Alpha shows 3 for a1, a3 and the a2
    // in Alpha one. Subfolders come before the folder's own books. Books in the unsorted group
    // stand at depth 0 here, unlike in the picker, where they are indented to 1.
    EXPECT_EQ(rowShape(e->rows()), QStringList({"[Alpha]@0:3", "[Alpha one]@1:1", "a2@2", "a1@1", "a3@1", "[Beta]@0:1", "b1@1",
                                                "[Unsorted]@0:2", "u1@0", "u2@0"}));
    EXPECT_FALSE(e->selectedFolder());
    EXPECT_FALSE(e->selectedBook());
    auto* drawer = ModalOverlay::of(e);
    ASSERT_TRUE(drawer);
    EXPECT_EQ(drawer->accessibleName(), "book-tree");
    // 72% of 1200, at the right edge once the slide has run.
    QTRY_VERIFY_WITH_TIMEOUT(drawer->panel()->geometry() == QRect(1200 - 864, 0, 864, 800), 10000);
    // The point lies left of the panel, which starts at x 336, so it shows the backdrop. The
    // page's grey 0xEF is 239, and 80% of that is 191.2, which is stored as 191 or 0xBF.
    EXPECT_EQ(drawer->grab().toImage().pixelColor(10, 10), QColor(0xBF, 0xBF, 0xBF)) << "black at 20% over #EFEFEF";
    EXPECT_TRUE(e->findChild<QLabel*>(QStringLiteral("btTagHint"))->isVisible());
    // findChild also finds hidden widgets, so this checks that the type box does not exist at all
    // while no book is selected.
    EXPECT_FALSE(e->findChild<QComboBox*>(QStringLiteral("btTagType")));
    shoot("bt_editor_tags_no_selection_en.png");
    click("btEditorDone");
    QTRY_VERIFY_WITH_TIMEOUT(closed, 10000);
}

// Calls showBookTreeEditor directly, because open() returns only after the slide is over. No
// events run between the call and the first checks, so the panel is still at its starting x of
// 1200; it then ends at 1200 - 864 = 336.
TEST_F(BtEditorTest, TheDrawerSlidesInFromTheRightEdge) {
    auto t = showBookTreeEditor(&page, list, [](const SrBook& b) { return b.titleEn; });
    Q_UNUSED(t);
    auto* e = page.findChild<BtEditor*>();
    ASSERT_TRUE(e);
    auto* slide = page.findChild<QVariantAnimation*>(QStringLiteral("btEditorSlide"));
    ASSERT_TRUE(slide);
    EXPECT_EQ(slide->duration(), 180);
    EXPECT_EQ(slide->easingCurve().type(), QEasingCurve::OutCubic);
    EXPECT_EQ(ModalOverlay::of(e)->panel()->x(), 1200) << "starts beyond the edge";
    QTRY_VERIFY_WITH_TIMEOUT(ModalOverlay::of(e)->panel()->x() == 1200 - 864, 10000);
    // The editor is still open and its coroutine suspended, so it is closed here before the test's
    // locals go away.
    ModalOverlay::of(e)->finish();
}

// Runs each kind of drop on a fresh tree and a fresh editor, checking the state twice: while the
// button is still down and after the release.
TEST_F(BtEditorTest, EveryRowOfTheDropTable) {
    // `accepted` says whether the target row is marked during the hover. `places` is the expected
    // result of place(), and `folders` lists "id|parent" in the store's own order, with nothing
    // after the bar for a top-level folder.
    struct Case {
        const char* name;
        QString from, to;
        bool accepted;
        QStringList places;
        QStringList folders;
    };
    const QStringList start = {"-:u1,u2", "A:a1,a3", "A1:a2", "B:b1"};
    // A book dropped on a book goes in just before it. So a3 on a1 gives a3,a1, while a1 on a3
    // lands where it already was and leaves `start`, although the drop is accepted. Among unsorted
    // books the target's position has no effect: b1 dropped on u1 comes out as b1,u1,u2 because
    // `list` has b1 before u1.
    const Case cases[] = {
        {"book on a folder row: to its end", "u1", "A", true, {"-:u2", "A:a1,a3,u1", "A1:a2", "B:b1"}, {"A|", "A1|A", "B|"}},
        {"book on its own folder's row: to the end", "a1", "A", true, {"-:u1,u2", "A:a3,a1", "A1:a2", "B:b1"}, {"A|", "A1|A", "B|"}},
        {"folder on a folder row: its last subfolder", "B", "A", true, start, {"A|", "A1|A", "B|A"}},
        {"folder on itself: refused", "A", "A", false, start, {"A|", "A1|A", "B|"}},
        {"folder on a folder inside it: refused", "A", "A1", false, start, {"A|", "A1|A", "B|"}},
        {"book on a book above it: just before it", "a3", "a1", true, {"-:u1,u2", "A:a3,a1", "A1:a2", "B:b1"}, {"A|", "A1|A", "B|"}},
        {"book on the book just below it: unchanged", "a1", "a3", true, start, {"A|", "A1|A", "B|"}},
        {"book on a book of another folder: into it", "b1", "a3", true, {"-:u1,u2", "A:a1,b1,a3", "A1:a2", "B:"}, {"A|", "A1|A", "B|"}},
        {"book on an unsorted book: unsorted, in the host's order", "b1", "u1", true, {"-:b1,u1,u2", "A:a1,a3", "A1:a2", "B:"}, {"A|", "A1|A", "B|"}},
        {"book on itself: refused", "a1", "a1", false, start, {"A|", "A1|A", "B|"}},
        {"folder on a book row: never", "B", "a1", false, start, {"A|", "A1|A", "B|"}},
        {"book on the unsorted row: out of its folder", "a2", kBtUnsortedId, true, {"-:a2,u1,u2", "A:a1,a3", "A1:", "B:b1"}, {"A|", "A1|A", "B|"}},
        {"subfolder on the unsorted row: the top level, last", "A1", kBtUnsortedId, true, start, {"A|", "A1|", "B|"}},
        {"top-level folder on the unsorted row: the end of the top level", "A", kBtUnsortedId, true, start, {"A|", "A1|A", "B|"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Decoding again undoes the previous case's drop, so the cases do not depend on their
        // order.
        decode(kEditorTree);
        BtEditor* e = open();
        ASSERT_TRUE(e);
        // The button is kept down so that the drag card and the hover row can be checked before
        // anything is dropped.
        drag(e, c.from, c.to, false);
        EXPECT_TRUE(e->dragging());
        ASSERT_TRUE(e->dragCard());
        EXPECT_LE(e->dragCard()->width(), 260);
        // A refused target gives no hover row at all, which is what tells the user in advance that
        // the drop will do nothing.
        EXPECT_EQ(e->hoverRow(), c.accepted ? rowOf(e, c.to) : -1);
        QWidget* source = e->list()->cellWidget(rowOf(e, c.from));
        QTest::mouseRelease(source, Qt::LeftButton, {}, source->mapFromGlobal(e->list()->cellWidget(rowOf(e, c.to))->mapToGlobal(QPoint(60, 10))));
        // Two rounds, so that work posted while the first one runs is also done before the checks.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_FALSE(e->dragging());
        EXPECT_EQ(place(), c.places);
        QStringList folders;
        for (const BtFolder& f : store().folders()) folders.append(f.id + QLatin1Char('|') + store().parentOf(f.id));
        EXPECT_EQ(folders, c.folders);
        // For this case neither place() nor `folders` changes, since A keeps its parent and its
        // books. Only the order among the siblings shows that A moved behind B.
        if (QString(c.name).startsWith("top-level")) {
            EXPECT_EQ(idsOf(store().childFolders(QString())), QStringList({"B", "A"}));
        }
        // The old panel has to be gone before the next case, or waitFor in open() could return it
        // instead of the new one.
        ModalOverlay::of(e)->finish();
        QTRY_VERIFY_WITH_TIMEOUT(closed, 10000);
    }
}

// Covers the two ways a drag can end that the table leaves out: a release outside the list, and a
// drop on a folder that is collapsed.
TEST_F(BtEditorTest, DragShotsAndADropOnACollapsedFolderOpensIt) {
    decode(kEditorTree);
    BtEditor* e = open();
    ASSERT_TRUE(e);
    drag(e, "b1", "a3", false);
    shoot("bt_editor_drag_line_en.png");
    QWidget* source = e->list()->cellWidget(rowOf(e, "b1"));
    // The point is given in the source row's coordinates and lies far outside the page, so there
    // is no row under it to drop on.
    QTest::mouseRelease(source, Qt::LeftButton, {}, QPoint(-500, -500));
    QCoreApplication::processEvents();
    EXPECT_EQ(place()[3], "B:b1") << "released outside: nothing moves";
    // The card may be either deleted or just hidden after the drag; both count as gone.
    EXPECT_FALSE(e->dragCard() && e->dragCard()->isVisible());
    e->toggleFolder("B");
    ASSERT_TRUE(e->collapsedFolders().contains("B"));
    // With B collapsed its row is still a target. The drop appends u1 behind b1 and opens B, so
    // that the moved book can be seen.
    drag(e, "u1", "B", false);
    shoot("bt_editor_drag_folder_en.png");
    QTest::mouseRelease(e->list()->cellWidget(rowOf(e, "u1")), Qt::LeftButton, {},
                        e->list()->cellWidget(rowOf(e, "u1"))->mapFromGlobal(e->list()->cellWidget(rowOf(e, "B"))->mapToGlobal(QPoint(60, 10))));
    QTRY_VERIFY_WITH_TIMEOUT(!e->collapsedFolders().contains("B"), 10000);
    EXPECT_EQ(place()[3], "B:b1,u1");
    ModalOverlay::of(e)->finish();
}

// Follows one folder level through the toolbar and its dialogs. The steps build on each other: the
// order, the selection and the collapsed state left by one are the starting point of the next.
TEST_F(BtEditorTest, FoldersAreMadeRenamedMovedAndDeleted) {
    decode(kEditorTree);
    BtEditor* e = open();
    ASSERT_TRUE(e);
    tapRow(e->list(), rowOf(e, "A"));
    QTRY_VERIFY_WITH_TIMEOUT(e->selectedFolder() == QString("A"), 10000);
    // "Move up" on the first folder of its level changes nothing.
    click("btUp");
    EXPECT_EQ(idsOf(store().childFolders(QString())), QStringList({"A", "B"}));
    click("btDown");
    EXPECT_EQ(idsOf(store().childFolders(QString())), QStringList({"B", "A"}));
    // Collapses A on purpose, so that the later check can show that making a subfolder opens its
    // parent.
    e->toggleFolder("A");
    click("btSubfolder");
    answer("   ");
    QCoreApplication::processEvents();
    // The one child is A1 from the decoded tree. The events were run first, so that a folder made
    // late would be noticed.
    EXPECT_EQ(store().childFolders("A").size(), 1) << "blanks make nothing";
    click("btSubfolder");
    answer("Gamma");
    QTRY_VERIFY_WITH_TIMEOUT(store().childFolders("A").size() == 2, 10000);
    EXPECT_FALSE(e->collapsedFolders().contains("A"));
    // The new folder's id is not known to the test. It is reached through the selection, which
    // moves to a folder as soon as it is made; the rename below relies on that too.
    EXPECT_EQ(store().folder(*e->selectedFolder())->name, "Gamma");
    click("btEdit");
    answer("Gamma two");
    QTRY_VERIFY_WITH_TIMEOUT(store().folder(*e->selectedFolder())->name == "Gamma two", 10000);

    // Deleting A: its books and subfolders go one level up.
    e->selectFolder("A");
    struct Lang {
        const char* code;
        const char* question;
    };
    const Lang langs[] = {
        {"ko", "\"Alpha\" 폴더를 지울까요?\n안의 책과 하위 폴더는 한 단계 위로 옮겨집니다(책은 지워지지 않음)."},
        {"en", "Delete the folder \"Alpha\"?\nIts books and subfolders move up one level (no book is deleted)."},
    };
    // English comes last, so the rest of the test runs in the locale that SetUp chose.
    for (const Lang& l : langs) {
        SCOPED_TRACE(l.code);
        L10nService::instance().setLocaleByCode(QString::fromLatin1(l.code));
        // The locale changes while the panel is open, so its texts are built again before the
        // button is used.
        e->rebuild();
        click("btDelete");
        auto* text = waitFor<QLabel>(QStringLiteral("btConfirmText"));
        ASSERT_TRUE(text);
        EXPECT_EQ(text->text(), QString::fromUtf8(l.question));
        EXPECT_EQ(text->textFormat(), Qt::PlainText);
        shoot(QStringLiteral("bt_editor_delete_question_%1.png").arg(l.code));
        click("btConfirmCancel");
        // Waits until the question is gone; otherwise the next round's waitFor could find the old
        // label and compare the wrong language.
        QTRY_VERIFY_WITH_TIMEOUT(!page.findChild<QLabel*>(QStringLiteral("btConfirmText")), 10000);
        EXPECT_TRUE(store().folder("A"));
    }
    click("btDelete");
    click("btConfirmOk");
    QTRY_VERIFY_WITH_TIMEOUT(!store().folder("A"), 10000);
    EXPECT_FALSE(e->selectedFolder());
    EXPECT_EQ(rowOf(e, "A"), -1);
    // A was at the top level, so one level up from it is the top: A1 gets no parent and a1 ends up
    // unsorted.
    EXPECT_EQ(store().parentOf("A1"), "");
    EXPECT_EQ(store().folderOf("a1"), "");
    ModalOverlay::of(e)->finish();
}

// Takes the title dialog through save, cancel and reset for a book of the user's, whose rename
// also goes out to the host's hook, and then through a save on which that hook fails.
TEST_F(BtEditorTest, TheTitleDialogsThreeAnswersAndItsErrors) {
    decode(kEditorTree);
    // Must be set before open(), which hands over a copy of the list.
    list[0].dbUuid = "user";
    QStringList renamed;
    bool fail = false;
    BtEditorHooks hooks;
    hooks.renameUserBook = [&](const SrBook& b, QString ko, QString en) -> QCoro::Task<> {
        // Thrown inside a coroutine, so the exception reaches the editor when it awaits the task,
        // not at the call. It comes before the append, so a failed rename leaves no entry in
        // `renamed`.
        if (fail) throw std::runtime_error("disk full");
        renamed.append(b.bookUid + "|" + ko + "|" + en);
        co_return;
    };
    BtEditor* e = open(hooks);
    ASSERT_TRUE(e);
    e->selectBook("a1");
    EXPECT_EQ(e->toolbar()->findChild<QToolButton*>(QStringLiteral("btEdit"))->toolTip(), "Edit book title");
    // Saved unchanged: the shown titles become the tree's; "Reset" then shows.
    click("btEdit");
    ASSERT_TRUE(waitFor<QLineEdit>(QStringLiteral("btTitleKo")));
    // There is no stored title yet, so there is nothing to go back to and the reset button is not
    // made.
    EXPECT_FALSE(page.findChild<QPushButton*>(QStringLiteral("btTitleReset")));
    click("btTitleSave");
    QTRY_VERIFY_WITH_TIMEOUT(store().hasTitle("a1"), 10000);
    // The entry reads uid, Korean title, English title. The Korean part is empty because a1 has no
    // such title, and the hook is called even though nothing was edited.
    EXPECT_EQ(renamed, QStringList({"a1||a1"}));
    click("btEdit");
    waitFor<QLineEdit>(QStringLiteral("btTitleKo"))->setText("  새 제목 ");
    shoot("bt_editor_title_reset_en.png");
    click("btTitleCancel");
    QTRY_VERIFY_WITH_TIMEOUT(!page.findChild<QLineEdit*>(QStringLiteral("btTitleKo")), 10000);
    // The text typed before the cancel is dropped, and the pair saved earlier still has its empty
    // Korean part.
    EXPECT_EQ(store().titlePair(list[0]).first, "");
    click("btEdit");
    ASSERT_TRUE(waitFor<QPushButton>(QStringLiteral("btTitleReset")));
    click("btTitleReset");
    QTRY_VERIFY_WITH_TIMEOUT(!store().hasTitle("a1"), 10000);
    // A failing rename shows its reason in the editor's message.
    fail = true;
    click("btEdit");
    waitFor<QLineEdit>(QStringLiteral("btTitleKo"))->setText("Kept");
    click("btTitleSave");
    QTRY_VERIFY_WITH_TIMEOUT(page.findChild<TimedSnackBar*>() != nullptr, 10000);
    // An ordinary exception is shown behind a general sentence, while the text of a StateError
    // stands alone, as the export test shows.
    EXPECT_EQ(page.findChild<TimedSnackBar*>()->message(), "Something went wrong: disk full");
    // Still the one entry from the first save: neither the reset nor the failed save added
    // another.
    EXPECT_EQ(renamed.size(), 1);
    ModalOverlay::of(e)->finish();
}

// The export button depends on the list having a book of the user's. The first editor has none and
// shows no button; the second opens with u1 marked and a hook that first succeeds and then fails.
TEST_F(BtEditorTest, TheExportControlAndItsMessages) {
    decode(kEditorTree);
    BtEditor* e = open();
    ASSERT_TRUE(e);
    EXPECT_FALSE(e->findChild<QPushButton*>(QStringLiteral("btExport")));
    ModalOverlay::of(e)->finish();
    // Waits for the first editor's coroutine to end, because open() uses the same `closed` flag
    // and the same page again.
    QTRY_VERIFY_WITH_TIMEOUT(closed, 10000);
    list[4].dbUuid = "user";
    bool fail = false;
    BtEditorHooks hooks;
    hooks.exportBooks = [&]() -> QCoro::Task<QStringList> {
        if (fail) throw StateError("Could not write \"u1\"");
        co_return QStringList{"/x/sr_user_u1_20260101_1200.json", "/x/b.json"};
    };
    e = open(hooks);
    ASSERT_TRUE(e);
    click("btExport");
    QTRY_VERIFY_WITH_TIMEOUT(page.findChild<TimedSnackBar*>() != nullptr, 10000);
    // The message gives the number of files written and the path of the first one only.
    EXPECT_EQ(page.findChild<TimedSnackBar*>()->message(), "Exported: 2 · /x/sr_user_u1_20260101_1200.json");
    // Without this the next wait would be met at once by the old bar, and the failure's message
    // would not be tested.
    delete page.findChild<TimedSnackBar*>();
    fail = true;
    click("btExport");
    QTRY_VERIFY_WITH_TIMEOUT(page.findChild<TimedSnackBar*>() != nullptr, 10000);
    EXPECT_EQ(page.findChild<TimedSnackBar*>()->message(), "Could not write \"u1\"");
    EXPECT_TRUE(ModalOverlay::of(e)) << "the panel stays open";
    ModalOverlay::of(e)->finish();
}

// Works through the tag panel in three parts: adding and removing tags, deleting a type, and
// renaming or choosing a type. They share one editor and one store, so the parts and the steps
// within them depend on their order.
TEST_F(BtEditorTest, TheTagPanel) {
    decode(kEditorTree);
    BtEditor* e = open();
    ASSERT_TRUE(e);
    e->selectBook("u1");
    EXPECT_EQ(*e->selectedType(), "저자");
    EXPECT_TRUE(e->findChild<QLabel*>(QStringLiteral("btTagNone")));
    // Collects the values now offered, looking the buttons up afresh on each call, as the set
    // changes with the tags. A value is offered when a book has it under the selected type and the
    // chosen book does not: Paul comes from a1 and Luke from b1, sorted by value.
    const auto suggestions = [&] {
        QStringList out;
        for (QToolButton* b : e->tagPanel()->findChildren<QToolButton*>(QStringLiteral("btTagSuggestion"))) out.append(b->property("tagValue").toString());
        return out;
    };
    EXPECT_EQ(suggestions(), QStringList({"Luke", "Paul"}));
    struct Step {
        const char* name;
        std::function<void()> act;
        QStringList tags;
        QString field;
        QStringList suggestions;
    };
    // Each step starts from what the one before it left. John is stored without its surrounding
    // blanks and is not offered, as u1 already has it. Paul leaves the suggestions when added and
    // comes back when removed. Text in the field survives everything except adding from the field
    // itself.
    const Step steps[] = {
        {"blanks add nothing and keep the field", [&] { e->valueField()->setText("   "); QTest::keyClick(e->valueField(), Qt::Key_Return); }, {}, "   ", {"Luke", "Paul"}},
        {"from the field: added, field cleared", [&] { e->valueField()->setText(" John "); click("btTagAdd"); }, {"저자:John"}, "", {"Luke", "Paul"}},
        {"from a suggestion: field unchanged, suggestion gone", [&] {
             e->valueField()->setText("draft");
             for (QToolButton* b : e->tagPanel()->findChildren<QToolButton*>(QStringLiteral("btTagSuggestion")))
                 if (b->property("tagValue") == "Paul") b->click();
         }, {"저자:John", "저자:Paul"}, "draft", {"Luke"}},
        {"the same tag twice: once", [&] { e->_addTag("u1", "저자", QStringLiteral("Paul")); }, {"저자:John", "저자:Paul"}, "draft", {"Luke"}},
        {"removed: the suggestion is back", [&] { store().removeTag("u1", BtTag{"저자", "Paul"}); }, {"저자:John"}, "draft", {"Luke", "Paul"}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.act();
        // The panel may catch up with the store through posted events, so they are run before the
        // field and the suggestions are read.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QStringList tags;
        for (const BtTag& t : store().tagsOf("u1")) tags.append(t.type + ":" + t.value);
        EXPECT_EQ(tags, s.tags);
        EXPECT_EQ(e->valueField()->text(), s.field);
        EXPECT_EQ(suggestions(), s.suggestions);
    }
    shoot("bt_editor_tags_selected_en.png");
    // Returns the delete button in a type's row, or null if the type has no row. It is looked up
    // at each use, since a pointer kept across a change of tags could outlive its row.
    const auto deleteOf = [&](const QString& type) -> QToolButton* {
        for (QWidget* row : e->tagPanel()->findChildren<QWidget*>(QStringLiteral("btTagTypeRow")))
            if (row->property("tagType") == type) return row->findChild<QToolButton*>(QStringLiteral("btTagTypeDelete"));
        return nullptr;
    };
    // A type in use cannot be deleted; once unused it can.
    e->_addTag("u1", "장소", QStringLiteral("Rome"));
    ASSERT_TRUE(deleteOf("장소"));
    EXPECT_FALSE(deleteOf("장소")->isEnabled());
    EXPECT_EQ(deleteOf("장소")->toolTip(), "In use — cannot delete");
    store().removeTag("u1", BtTag{"장소", "Rome"});
    // Removing the last tag of a type does not remove the type. It stays in the list, and its
    // button becomes enabled.
    ASSERT_TRUE(deleteOf("장소")->isEnabled());
    deleteOf("장소")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!store().allTypes().contains("장소"), 10000);

    // Renaming the built-in "저자" in English offers "Author".
    struct Rename {
        const char* name;
        QString answer;
        QStringList types;
        bool message;
    };
    // The field is filled with the translated label "Author", while the stored type is "저자".
    // Sending the label back unchanged is therefore no rename, whereas typing the stored name is
    // refused. The real rename has to stay last, because each case expects the field to start with
    // "Author".
    const Rename renames[] = {
        {"the offered label: nothing changes", "Author", {"저자"}, false},
        {"the type's own name: refused with a message", "저자", {"저자"}, true},
        {"a new name: renamed everywhere and selected", "Writer", {"Writer"}, false},
    };
    for (const Rename& r : renames) {
        SCOPED_TRACE(r.name);
        // A bar left by an earlier case would make the message check pass or fail for the wrong
        // reason.
        if (auto* bar = page.findChild<TimedSnackBar*>()) delete bar;
        auto t = e->_renameType(store().allTypes().first());
        Q_UNUSED(t);
        auto* field = waitFor<QLineEdit>(QStringLiteral("btAskField"));
        ASSERT_TRUE(field);
        EXPECT_EQ(field->text(), "Author");
        answer(r.answer);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(store().allTypes(), r.types);
        EXPECT_EQ(page.findChild<TimedSnackBar*>() != nullptr, r.message);
    }
    EXPECT_EQ(*e->selectedType(), "Writer");
    // b1 was not the selected book, so this shows that a rename reaches the tags of other books as
    // well.
    EXPECT_EQ(store().tagsOf("b1").first().type, "Writer");
    // A new type that already exists only selects it.
    e->_addTag("u1", "Writer", QStringLiteral("x"));
    store().addType("Era");
    // This entry stands for making a new type and opens the one-line question. Answering with the
    // existing "Era" moves the selection from "Writer" to it and adds no second "Era" to the list.
    auto t = e->_pickType(kBtNewTypeEntry);
    Q_UNUSED(t);
    answer("Era");
    QTRY_VERIFY_WITH_TIMEOUT(e->selectedType() == QString("Era"), 10000);
    EXPECT_EQ(store().allTypes(), QStringList({"Writer", "Era"}));
    ModalOverlay::of(e)->finish();
}

// The order is the point here: the panel closes first, then the hook runs with the page as its
// context, and its error is shown on the page because the editor no longer exists.
TEST_F(BtEditorTest, AddFromLibraryRunsAfterThePanelClosedAndItsErrorReachesTheScreen) {
    decode(kEditorTree);
    QStringList seen;
    BtEditorHooks hooks;
    hooks.addFromLibrary = [&](QWidget* context) -> QCoro::Task<> {
        seen.append(page.findChild<BtEditor*>() ? "editor open" : "editor closed");
        EXPECT_EQ(context, &page);
        throw StateError("The hub has no folder");
        // Never reached, but its presence makes the lambda a coroutine, so the throw is carried by
        // the task and does not come straight out of the call.
        co_return;
    };
    BtEditor* e = open(hooks);
    ASSERT_TRUE(e);
    click("btAddFromLibrary");
    QTRY_VERIFY_WITH_TIMEOUT(closed, 10000);
    EXPECT_EQ(seen, QStringList({"editor closed"}));
    // No wait is needed: the error is handled before the editor's task ends, and `closed` is set
    // after that.
    auto* bar = page.findChild<TimedSnackBar*>();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->message(), "The hub has no folder");
}

// Calls the actions directly with ids or values they cannot use and checks that no dialog opens,
// the store encodes to the same text and the collapsed set is unchanged.
TEST_F(BtEditorTest, WhatIsGoneOrRefusedChangesNothing) {
    decode(kEditorTree);
    BtEditor* e = open();
    ASSERT_TRUE(e);
    // Gives the collapsed set a known entry, so that losing it would be noticed as well as gaining
    // one. It also hides a2, which matters for the row number at the end.
    e->toggleFolder("A1");
    const std::string before = store()._encode().toStdString();
    struct Case {
        const char* name;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"rename of a folder that is gone", [&] { auto t = e->_rename("gone"); Q_UNUSED(t); }},
        {"delete of a folder that is gone", [&] { auto t = e->_delete("gone"); Q_UNUSED(t); }},
        {"title edit of a book not listed", [&] { auto t = e->_editTitle("not-listed"); Q_UNUSED(t); }},
        {"a folder drop the store refuses", [&] { EXPECT_FALSE(btDrop(store(), _BtDrag{true, "A"}, e->rows()[rowOf(e, "A1")], list)); }},
        {"a tag of blanks", [&] { e->_addTag("u1", "저자", QStringLiteral("  ")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.act();
        QCoreApplication::processEvents();
        EXPECT_FALSE(page.findChild<QLineEdit*>(QStringLiteral("btAskField")));
        EXPECT_FALSE(page.findChild<QLabel*>(QStringLiteral("btConfirmText")));
        EXPECT_FALSE(page.findChild<QLineEdit*>(QStringLiteral("btTitleKo")));
        EXPECT_EQ(store()._encode().toStdString(), before);
        EXPECT_EQ(e->collapsedFolders(), QSet<QString>({"A1"}));
    }
    // A book that left the host's list stays out of the panel's copy until it opens again.
    list.removeAt(0);
    e->rebuild();
    // The panel still works on the list it was given, so a1 keeps its row after the rebuild. With
    // A1 collapsed the rows begin Alpha, Alpha one, a1, which puts it at index 2.
    EXPECT_EQ(rowOf(e, "a1"), 2);
    ModalOverlay::of(e)->finish();
}

TEST_F(BtEditorTest, KoreanShots) {
    // Set before open(), so the panel is built in Korean from the start and needs no rebuild.
    L10nService::instance().setLocaleByCode("ko");
    decode(kEditorTree);
    list[4].dbUuid = "user";
    BtEditor* e = open();
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->toolbar()->findChild<QPushButton*>(QStringLiteral("btExport")));
    EXPECT_EQ(e->findChild<QLabel*>(QStringLiteral("btTagHint"))->text(), "왼쪽에서 책을 고르면 태그를 붙일 수 있습니다.");
    shoot("bt_editor_tags_no_selection_ko.png");
    e->selectBook("a1");
    shoot("bt_editor_tags_selected_ko.png");
    drag(e, "b1", "a3", false);
    shoot("bt_editor_drag_line_ko.png");
    QWidget* source = e->list()->cellWidget(rowOf(e, "b1"));
    // Ends the drag outside the list, so nothing moves and the next drag starts from the same
    // tree.
    QTest::mouseRelease(source, Qt::LeftButton, {}, QPoint(-500, -500));
    QCoreApplication::processEvents();
    drag(e, "u1", "B", false);
    shoot("bt_editor_drag_folder_ko.png");
    source = e->list()->cellWidget(rowOf(e, "u1"));
    QTest::mouseRelease(source, Qt::LeftButton, {}, QPoint(-500, -500));
    QCoreApplication::processEvents();
    // A stored title is what makes the reset button appear in the dialog opened next.
    store().setTitle("a1", "제목", "Title");
    auto t = e->_editTitle("a1");
    Q_UNUSED(t);
    auto* reset = waitFor<QPushButton>(QStringLiteral("btTitleReset"));
    ASSERT_TRUE(reset);
    EXPECT_EQ(reset->text(), "원래 제목으로");
    shoot("bt_editor_title_reset_ko.png");
    click("btTitleCancel");
    ModalOverlay::of(e)->finish();
}

// Checks that a very long name with markup in it is shown as typed, and that shortening it for
// display does not touch the stored name.
TEST_F(BtEditorTest, NamesOf100000CharactersAndHtmlShowPlainAndWhole) {
    const QString huge(100000, QLatin1Char('n'));
    store()._decode(QStringLiteral(R"({"folders":[{"id":"A","name":"<b>x</b>%1"}],"placement":{"a1":{"folder":"A"}}})").arg(huge));
    BtEditor* e = open();
    ASSERT_TRUE(e);
    auto* name = e->list()->cellWidget(0)->findChild<QLabel*>(QStringLiteral("btEditorFolderName"));
    ASSERT_TRUE(name);
    EXPECT_EQ(name->textFormat(), Qt::PlainText);
    EXPECT_TRUE(name->text().startsWith("<b>x</b>nnn")) << name->text().left(40).toStdString();
    auto* elided = dynamic_cast<ElidedLabel*>(name);
    ASSERT_TRUE(elided);
    EXPECT_LE(elided->fullText().size(), 401) << "a line never lays out the whole name";
    // The eight characters of "<b>x</b>" come before the 100000 letters.
    EXPECT_EQ(store().folder("A")->name.size(), 100000 + 8) << "the stored name stays whole";
    ModalOverlay::of(e)->finish();
}

} // namespace
} // namespace zelvora::test
