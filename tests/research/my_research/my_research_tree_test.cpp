/*
 * Drives the outline screen in a real window and checks three things against each other: the
 * outline held by store(), the files in the research and trash folders, and the editor that is
 * open. Actions such as addTitle, newWriting, rename and remove return a task that stays
 * unfinished while its dialog is up, so a test starts the task, answers the dialog and only then
 * awaits it. Roots may be put into the store before or after open(), but whatever goes through
 * `tree` has to come after it. The tree gets an empty card list here, so reference cards play no
 * part.
 */
#include "research/my_research/my_research_ui.h"

#include "ui/study/mr_mind_panel.h"
#include "ui/study/mr_widgets.h"
#include "ui/study/my_research_tree.h"
#include "ui/writing/writing_editor_panel.h"

#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextEdit>

namespace zelvora::test {
namespace {

class TreeScreen : public MyResearchUi {
  protected:
    // Sets both `tree` and the inherited window. The raw pointer is good only while that window
    // lives, and a second call would replace the window.
    MyResearchTree* open(QSize size = QSize(1280, 800)) {
        tree = new MyResearchTree([] { return QList<MrCard>(); });
        window = showWindowed(tree, size, true);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return tree;
    }
    // Puts the node straight into the store and saves it, without the title dialog. An open screen
    // is expected to follow such a save: the empty-store test adds its root after open() and sees
    // the hint go.
    MrNodePtr addRoot(const QString& title) {
        auto n = std::make_shared<MrNode>(mrNewId(), title);
        store().roots.append(n);
        awaitTask(store().save());
        return n;
    }
    void shot(const QString& name) {
        drain();
        window->grab().save(QDir(screenshotFolder()).filePath(name));
    }
    // Gives an empty string when no editor is open, so a comparison fails with readable text
    // instead of a crash.
    QString editorPath() { return tree->editor() ? tree->editor()->path() : QString(); }
    MyResearchTree* tree = nullptr;
};

TEST_F(TreeScreen, AnEmptyStoreShowsOnlyTheHintUntilAMainTitleExists) {
    // The request is left before any tree exists, so it has to wait for the screen. With no main
    // title, showMind() is already on while mindPanel() is still null; the panel itself comes only
    // with the first root.
    MyResearchGo::instance().request(QStringLiteral("mind"));
    open();
    EXPECT_TRUE(tree->isEmptyHint());
    EXPECT_TRUE(tree->showMind()) << "the request is taken";
    EXPECT_FALSE(tree->mindPanel());
    shot("my_research_empty.png");
    addRoot("Main");
    EXPECT_FALSE(tree->isEmptyHint());
    ASSERT_TRUE(tree->mindPanel()) << "the open panel shows once a main title exists";
    EXPECT_FALSE(MyResearchGo::instance().pending());
    // A send-box request opens its panel beside the open one.
    MyResearchGo::instance().request(QStringLiteral("sr"));
    // Nothing drains the event loop between the request and this check, so an open tree has to
    // take the request within the call itself.
    EXPECT_FALSE(MyResearchGo::instance().pending());
    EXPECT_TRUE(tree->mindPanel());
    EXPECT_TRUE(tree->srPanel());
}

// Add a sub-title, write under it, type, rename and delete: the files follow the outline.
TEST_F(TreeScreen, AWritingIsMadeOpenedAutosavedRenamedAndTrashed) {
    const MrNodePtr main = addRoot("Main");
    open();
    // The task is kept in a variable because awaiting it at once would wait for a dialog that only
    // the lines below answer.
    auto adding = tree->addTitle(main);
    EXPECT_EQ(askHeading(), "Sub-title");
    answerTitle(QStringLiteral("  Chapter 1  "));
    awaitTask(std::move(adding));
    ASSERT_EQ(main->children.size(), 1);
    const MrNodePtr sub = main->children[0];
    // The answer had two blanks on each side; the title is kept without them.
    EXPECT_EQ(sub->title, "Chapter 1");
    // A title alone has no file. It gets a path only once its own note is opened, as openNote()
    // does in the next test.
    EXPECT_FALSE(sub->path);
    EXPECT_EQ(tree->selected(), nullptr) << "a new title is not selected";

    auto writing = tree->newWriting(sub);
    EXPECT_EQ(askHeading(), "My research — title of the writing");
    answerTitle(QStringLiteral("Dawn: notes?"));
    awaitTask(std::move(writing));
    ASSERT_EQ(sub->children.size(), 1);
    const MrNodePtr w = sub->children[0];
    EXPECT_EQ(w->kind, "research");
    // The colon and the question mark each turn into an underscore in the file name: “Dawn:
    // notes?” becomes “Dawn_ notes_”.
    EXPECT_EQ(w->path, QDir(research()).filePath("Dawn_ notes_.qdelta"));
    EXPECT_EQ(tree->selected(), w);
    ASSERT_TRUE(tree->editor());
    // The editor reports a canonical path while the node keeps the plain one, so the expected side
    // is resolved too. Otherwise a temporary folder reached through a symbolic link would make
    // equal files look different.
    EXPECT_EQ(editorPath(), QFileInfo(*w->path).canonicalFilePath());
    shot("my_research_editor.png");

    // Typing reaches the document only once it is read.
    QTRY_VERIFY_WITH_TIMEOUT(!tree->editor()->isLoading(), 20000);
    // The spy has to exist before the keys are sent, or a write that ends early would be missed
    // and the wait would run out.
    QSignalSpy written(tree->editor(), &WritingEditorPanel::writeEnded);
    QTest::keyClicks(tree->editor()->editor(), QStringLiteral("first words"));
    ASSERT_TRUE(written.wait(20000));
    EXPECT_TRUE(readAll(*w->path).contains(QStringLiteral("first words")));
    // The check runs only where jq is installed. With -e the exit code follows the result, so 0
    // means that the file parsed as JSON and that its top level is an array.
    if (!QStandardPaths::findExecutable(QStringLiteral("jq")).isEmpty()) {
        QProcess jq;
        jq.start(QStringLiteral("jq"), {QStringLiteral("-e"), QStringLiteral("type == \"array\""), *w->path});
        ASSERT_TRUE(jq.waitForFinished(30000));
        EXPECT_EQ(jq.exitCode(), 0) << "the written writing is JSON";
    }

    auto renaming = tree->rename(w);
    answerTitle(QStringLiteral("Dawn"));
    awaitTask(std::move(renaming));
    EXPECT_EQ(w->title, "Dawn");
    EXPECT_EQ(w->path, QDir(research()).filePath("Dawn.qdelta"));
    EXPECT_TRUE(readAll(*w->path).contains(QStringLiteral("first words")));
    EXPECT_EQ(editorPath(), QFileInfo(*w->path).canonicalFilePath()) << "the editor opens the file under its new name";
    // The saved preference has to equal a fresh encoding of the outline in memory, which shows
    // that the rename was saved and not just displayed.
    EXPECT_EQ(store().encode(store().roots), *Preferences::instance().getString(MyResearchStore::storeKey));

    auto removing = tree->remove(w);
    EXPECT_EQ(shown<QLabel>("mrConfirmText")->text(), "Delete “Dawn”? (moved to the trash)");
    answerConfirm(true);
    awaitTask(std::move(removing));
    EXPECT_TRUE(sub->children.isEmpty());
    EXPECT_EQ(tree->selected(), nullptr);
    EXPECT_FALSE(tree->editor());
    EXPECT_TRUE(shown<QLabel>("mrEditorHint"));
    // The text is read back from the trash, so the delete has to move the file with its content
    // under the name it had last.
    EXPECT_TRUE(readAll(QDir(trash()).filePath("Dawn.qdelta")).contains(QStringLiteral("first words")));
}

TEST_F(TreeScreen, ATitlesNoteIsMadeOnceAndRenamesStepAsideFromTakenNames) {
    const MrNodePtr main = addRoot("Plan");
    // These two files have no node in the outline. The names are therefore taken on disk alone,
    // and the new note for “Plan” has to step aside to “Plan (1)”.
    MyWritingsService::createFile(_researchDir(), "Plan", "qdelta");
    MyWritingsService::createFile(_researchDir(), "Other", "qdelta");
    open();
    awaitTask(tree->openNote(main));
    EXPECT_EQ(main->path, QDir(research()).filePath("Plan (1).qdelta"));
    EXPECT_EQ(tree->selected(), main);
    // The node now has a path, so the second call opens that file. The folder then holds Plan,
    // Other and Plan (1), which makes three.
    awaitTask(tree->openNote(main));
    EXPECT_EQ(main->path, QDir(research()).filePath("Plan (1).qdelta")) << "no second file";
    EXPECT_EQ(QDir(research()).entryList(QDir::Files).size(), 3);

    struct Case {
        const char* name;
        std::optional<QString> answer;
        QString title;
        QString file;
    };
    // The cases run in order on one node, so each starts from the title and file the case before
    // it left. Cancelling or repeating the title must keep “Plan (1)” and not look for a free name
    // again. “Other” is taken on disk and gives “Other (1)”, while the title stays “Other”. Three
    // forbidden characters in a row shrink to a single underscore in the file name, but the title
    // keeps them.
    const Case cases[] = {
        {"cancelled", std::nullopt, "Plan", "Plan (1).qdelta"},
        {"the same title", QStringLiteral("Plan"), "Plan", "Plan (1).qdelta"},
        {"a taken name", QStringLiteral("Other"), "Other", "Other (1).qdelta"},
        {"forbidden characters only", QStringLiteral("<>|"), "<>|", "_.qdelta"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto task = tree->rename(main);
        answerTitle(c.answer);
        awaitTask(std::move(task));
        EXPECT_EQ(main->title, c.title);
        EXPECT_EQ(main->path, QDir(research()).filePath(c.file));
    }
}

// Mend: a tree from another device names files anywhere; only this device's folder is acted on.
TEST_F(TreeScreen, ASyncedTreeWithForeignPathsTouchesNothingOutsideTheResearchFolder) {
    QTemporaryDir outside;
    // Three marker files stand outside the research folder: in a separate temporary folder, in the
    // trash and directly under the root. Their contents are compared at the end, so an overwrite
    // would show as well as a move.
    writeFile(outside.filePath("essay.qdelta"), "outside");
    writeFile(QDir(trash()).filePath("old.qdelta"), "trash");
    writeFile(QDir(root).filePath("top.qdelta"), "top");
    const QString dir = _researchDir();
    // This file gets valid editor JSON because it is opened below; the marker files are only
    // compared as text.
    writeFile(QDir(dir).filePath("synced.qdelta"), R"([{"insert":"synced\n"}])");
    // The root's path points to the outside folder, child 0 into the trash and child 1 to the top
    // of the root folder. Child 2 carries a Windows path whose last part, synced.qdelta, also
    // exists in this device's research folder.
    Preferences::instance().setString(
        MyResearchStore::storeKey,
        JsonText::dump(nlohmann::ordered_json::array({{{"id", "m"}, {"title", "Main"}, {"kind", "group"},
                                                      {"path", outside.filePath("essay.qdelta").toStdString()},
                                                      {"children", nlohmann::ordered_json::array({
                                                          {{"id", "t"}, {"title", "Trash"}, {"kind", "research"}, {"path", QDir(trash()).filePath("old.qdelta").toStdString()}, {"children", nlohmann::ordered_json::array()}},
                                                          {{"id", "r"}, {"title", "Top"}, {"kind", "research"}, {"path", QDir(root).filePath("top.qdelta").toStdString()}, {"children", nlohmann::ordered_json::array()}},
                                                          {{"id", "s"}, {"title", "Synced"}, {"kind", "research"}, {"path", R"(C:\Users\x\MyWritings\나의 리서치\synced.qdelta)"}, {"children", nlohmann::ordered_json::array()}},
                                                      })}}})));
    // SetUp marked the store as loaded, so it is reset first; load() then has to read the JSON
    // just written.
    store()._reset();
    awaitTask(store().load());
    const QString storedBefore = *Preferences::instance().getString(MyResearchStore::storeKey);
    open();
    const MrNodePtr main = store().roots[0];
    const MrNodePtr synced = main->children[2];
    // Only the file name of the Windows path is of use here: the editor has to open synced.qdelta
    // in the local folder.
    tree->select(synced);
    ASSERT_TRUE(tree->editor()) << "the synced file of that name opens";
    EXPECT_EQ(editorPath(), QFileInfo(QDir(dir).filePath("synced.qdelta")).canonicalFilePath());
    // The root's stored path lies outside the folder, so opening its note makes Main.qdelta from
    // the title and leaves essay.qdelta alone.
    awaitTask(tree->openNote(main));
    EXPECT_EQ(main->path, QDir(dir).filePath("Main.qdelta")) << "a note of its own here";
    // Both nodes name files that are not this screen's to move. Their titles may change, but the
    // files have to stay where they are.
    for (const MrNodePtr& n : {main->children[0], main->children[1]}) {
        auto task = tree->rename(n);
        answerTitle(n->title + QStringLiteral(" 2"));
        awaitTask(std::move(task));
    }
    EXPECT_EQ(main->children[0]->path, QDir(trash()).filePath("old.qdelta")) << "written back as read";
    // Removing the root takes its children with it. The two files inside the research folder,
    // synced and Main, go to the trash, while the three markers keep their place and content.
    auto removing = tree->remove(main);
    answerConfirm(true);
    awaitTask(std::move(removing));
    EXPECT_TRUE(store().roots.isEmpty());
    EXPECT_EQ(readAll(outside.filePath("essay.qdelta")), "outside");
    EXPECT_EQ(readAll(QDir(trash()).filePath("old.qdelta")), "trash");
    EXPECT_EQ(readAll(QDir(root).filePath("top.qdelta")), "top");
    EXPECT_TRUE(QFileInfo::exists(QDir(trash()).filePath("synced.qdelta")));
    EXPECT_TRUE(QFileInfo::exists(QDir(trash()).filePath("Main.qdelta")));
    EXPECT_NE(storedBefore, QString());
}

// Mend: a creation that fails says why and changes nothing.
TEST_F(TreeScreen, AFailedCreationShowsItsReasonAndAddsNothing) {
    const MrNodePtr main = addRoot("Main");
    main->children.append(std::make_shared<MrNode>("s", "Sub"));
    open();
    // The whole outline is encoded before and after, so a half-added node would show even if it
    // had no file.
    const QString before = store().encode(store().roots);
    auto task = tree->newWriting(main->children[0]);
    // A name of 100,000 characters is far beyond the roughly 255 bytes that common file systems
    // allow, so creating the file fails without any change to folder permissions.
    answerTitle(QString(100000, QLatin1Char('x')));
    awaitTask(std::move(task));
    EXPECT_TRUE(main->children[0]->children.isEmpty());
    EXPECT_EQ(store().encode(store().roots), before);
    EXPECT_EQ(tree->selected(), nullptr);
    EXPECT_TRUE(snackText(tree).contains(QStringLiteral("could not be saved"))) << snackText(tree).toStdString();
}

TEST_F(TreeScreen, TheOutlineWidthIsClamped) {
    struct Case {
        double want, available, shown;
    };
    // The wish is held between 220 and 60 % of the available width. For 900 in 1280 the cap is
    // 768; for 900 in 2000 it is 1200, so 900 stands. For 500 in 300 the cap would be 180, and
    // there the minimum of 220 wins.
    const Case cases[] = {{340, 1280, 340}, {100, 1280, 220}, {900, 1280, 768}, {900, 2000, 900}, {500, 300, 220}, {340, 500, 300}};
    for (const Case& c : cases)
        EXPECT_EQ(MyResearchTree::outlineWidth(c.want, c.available), c.shown) << c.want << " in " << c.available;
    // Dragging has a limit of its own: 340 + 1000 stops at 640 and 340 - 1000 stops at 220,
    // whatever the window's width.
    EXPECT_EQ(MyResearchTree::draggedWidth(340, 1000), 640);
    EXPECT_EQ(MyResearchTree::draggedWidth(340, -1000), 220);
    addRoot("Main");
    open(QSize(1000, 700));
    tree->dragOutline(5000);
    // The wished width and the shown width are separate. The drag stores 640, while the box shows
    // only what a window 1000 wide allows.
    EXPECT_EQ(tree->treeWidth(), 640);
    EXPECT_EQ(tree->outlineBox()->width(), 600) << "60 % of 1000";
    tree->dragOutline(-5000);
    EXPECT_EQ(tree->outlineBox()->width(), 220);
}

// All levels, collapsing, badges and note marks; deleting a main title clears the editor.
TEST_F(TreeScreen, RowsFollowLevelsCollapseAndDeletion) {
    const MrNodePtr main = addRoot("Main title");
    // The children are linked by hand, without dialogs. The writing needs a real file because its
    // move to the trash is checked at the end.
    auto sub = std::make_shared<MrNode>("s", "Sub-title");
    auto deeper = std::make_shared<MrNode>("d", "Deeper");
    sub->children = {deeper, std::make_shared<MrNode>("w", "A writing", "research", MyWritingsService::createFile(_researchDir(), "A writing", "qdelta"))};
    deeper->children = {std::make_shared<MrNode>("d2", "Deepest")};
    main->children = {sub};
    addRoot("Second main");
    awaitTask(store().save());
    open();
    // Creates Sub-title.qdelta, which gives the row its note mark, and leaves `sub` selected, as
    // checked further down.
    awaitTask(tree->openNote(sub));
    MrOutlineModel* m = tree->model();
    QStringList rows;
    // Each row becomes “depth:title”, with a star for a note. The writing has a file too, but its
    // row has no star.
    for (int i = 0; i < m->rowCount(); ++i)
        rows << QStringLiteral("%1:%2%3").arg(m->row(i)->depth).arg(m->row(i)->node->title, m->row(i)->hasNote ? "*" : "");
    EXPECT_EQ(rows, (QStringList{"1:Main title", "2:Sub-title*", "3:Deeper", "4:Deepest", "3:A writing", "1:Second main"}));
    shot("my_research_outline.png");

    // The toggle of a row is where a press collapses it.
    const QRect r = tree->outline()->visualRect(m->index(m->rowOf(sub.get())));
    const QRect toggle = MrOutlineDelegate::partRect(r, *m->row(m->rowOf(sub.get())), MrOutlineDelegate::Part::toggle);
    QTest::mouseClick(tree->outline()->viewport(), Qt::LeftButton, {}, toggle.center());
    // Six rows less the three under “Sub-title” (Deeper, Deepest and A writing) leave three.
    EXPECT_EQ(m->rowCount(), 3);
    EXPECT_TRUE(m->row(1)->collapsed);
    EXPECT_TRUE(MrOutlineDelegate::partRect(r, MrRow{main->children[0]->children[1].get(), 3}, MrOutlineDelegate::Part::add).isNull())
        << "writings have no add button";

    EXPECT_EQ(tree->selected(), sub);
    auto removing = tree->remove(main);
    EXPECT_EQ(shown<QLabel>("mrConfirmText")->text(), "Delete “Main title” and everything under it?");
    answerConfirm(false);
    awaitTask(std::move(removing));
    EXPECT_EQ(store().roots.size(), 2) << "cancelled";
    // The root about to go is made the selected one, so its removal has to pass the selection on
    // to the root that remains.
    store().selectedRootId = main->id;
    removing = tree->remove(main);
    answerConfirm(true);
    awaitTask(std::move(removing));
    EXPECT_EQ(store().roots.size(), 1);
    EXPECT_EQ(store().selectedRootId, store().roots[0]->id);
    EXPECT_EQ(tree->selected(), nullptr);
    EXPECT_TRUE(shown<QLabel>("mrEditorHint"));
    // Files at every depth have to reach the trash, even though their rows were hidden by the
    // collapse.
    EXPECT_TRUE(QFileInfo::exists(QDir(trash()).filePath("A writing.qdelta")));
    EXPECT_TRUE(QFileInfo::exists(QDir(trash()).filePath("Sub-title.qdelta")));
}

TEST_F(TreeScreen, TheMindMapToggleCountsPicturesAndAPictureSavedAppearsInThePanel) {
    addRoot("Main");
    open();
    EXPECT_EQ(tree->mindToggle()->text(), "Mind map");
    tree->toggleMind();
    ASSERT_TRUE(tree->mindPanel());
    EXPECT_TRUE(shown<QLabel>("mrMindHint"));
    EXPECT_FALSE(shown<QPushButton>("mrMindClear"));
    MindImageBox::instance().addPng(pngBytes(300, 200, 0x2266AA), "1844 · Dawn", 300, 200);
    // The label is read with no turn of the event loop in between, so the count has to follow
    // addPng() directly.
    EXPECT_EQ(tree->mindToggle()->text(), "Mind map 1");
    QSignalSpy decoded(tree->mindPanel(), &MrMindPanel::decoded);
    // The spy is set up first, and the wait runs only while a picture is still decoding. If all
    // were done, no further signal would come and the wait would fail.
    if (tree->mindPanel()->decoding() > 0) {
        ASSERT_TRUE(decoded.wait(20000));
    }
    auto* title = shown<QLabel>("mrMindCardTitle");
    ASSERT_TRUE(title);
    EXPECT_EQ(static_cast<MrElidedLabel*>(title)->fullText(), "1844 · Dawn");
    EXPECT_TRUE(shown<QPushButton>("mrMindClear"));
    // The second toggle takes the panel away altogether: mindPanel() gives null, not a hidden
    // widget.
    tree->toggleMind();
    EXPECT_FALSE(tree->mindPanel());
}

} // namespace
} // namespace zelvora::test
