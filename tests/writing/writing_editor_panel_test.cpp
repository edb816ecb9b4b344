/*
 * Exercises the writing editor panel on real files: each test puts a file in the fixture's folder,
 * opens a panel on it, acts as a user or calls the panel, and compares the plain text, the delta
 * or the bytes on disk. The fixture records closes in closed and renames in renames, and keeps the
 * open windows in windows, whose clearing ends the panels. Saving, renaming and typing in a card
 * are tasks that have to be awaited, while autosaves and layout come through the event loop and
 * are waited for. The reference tray, the memo service, the language and the animation scale are
 * shared by the whole process, so what one test sets there can reach another.
 */
#include "writing_fixture.h"

#include "services/writing/my_writings_service.h"
#include "ui/writing/memo_strip_panel.h"
#include "ui/writing/ref_tray_panel.h"

#include <QAbstractTextDocumentLayout>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QTextBlock>
#include <QToolButton>
#include <sys/stat.h>

namespace zelvora::test {
namespace {

using Json = RichTextDelta::Json;

class WritingPanel : public WritingFixture {};

TEST_F(WritingPanel, OpensWhatItIsGivenAsTheRulesSay) {
    struct Case {
        const char* name;
        QByteArray bytes;
        QString shown;
    };
    // Only a list of well-formed operations is read as a delta. A map, a bare number or an insert
    // of 7 is shown as the text it was written in, even though each is valid JSON. A file of
    // nothing but white space opens empty, and the line break that ends a delta is not shown.
    const std::vector<Case> cases = {
        {"empty.qdelta", "", QString()},
        {"blank.qdelta", "  \n\t ", QString()},
        {"text.txt", "just words\nand more", QStringLiteral("just words\nand more")},
        {"map.qdelta", R"({"insert":"x"})", QStringLiteral(R"({"insert":"x"})")},
        {"number.qdelta", "42", QStringLiteral("42")},
        {"badop.qdelta", R"([{"insert":7}])", QStringLiteral(R"([{"insert":7}])")},
        {"rich.qdelta", R"([{"insert":"bold","attributes":{"bold":true}},{"insert":"\n"}])", QStringLiteral("bold")},
        {"utf8.qdelta", QByteArray("[{\"insert\":\"caf\xC3\xA9\\n\"}]"), QStringLiteral("café")},
    };
    for (const Case& c : cases) {
        WritingEditorPanel* panel = open(put(QString::fromLatin1(c.name), c.bytes));
        EXPECT_EQ(plain(panel), c.shown) << c.name;
        // Falling back to plain text is not a change: the panel must start clean, or the autosave
        // would rewrite a file the user has only looked at.
        EXPECT_FALSE(panel->isDirty()) << c.name;
        EXPECT_EQ(panel->saveButton()->text(), QStringLiteral("Save")) << c.name;
    }
}

TEST_F(WritingPanel, TheSaveButtonSpeaksTheUiLanguage) {
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    WritingEditorPanel* panel = open(put(QStringLiteral("ko.qdelta"), R"([{"insert":"글\n"}])"));
    EXPECT_EQ(panel->saveButton()->text(), QStringLiteral("저장"));
    typeAt(panel, 0, QStringLiteral("새 "));
    EXPECT_EQ(panel->saveButton()->text(), QStringLiteral("저장 *"));
    // The language is shared by the whole process and other tests look for "Save" and for English
    // tooltips, so it is set back. The checks above are all EXPECTs, which do not leave the test
    // early, so this line is reached even when one fails.
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
}

TEST_F(WritingPanel, ThreeChangesGiveOneWriteAfterTheLast) {
    const QString path = put(QStringLiteral("a.qdelta"), R"([{"insert":"start\n"}])");
    WritingEditorPanel* panel = open(path);
    // Each write must come a whole delay after the change before it, however slow the machine:
    // a wait that did not start anew at each change writes too soon after the last.
    QElapsedTimer clock;
    clock.start();
    int changes = 0;
    qint64 lastChange = 0;
    QList<qint64> tooSoon;
    QList<int> writtenAfter; // the number of changes made before each write
    // The panel outlives this test body, while the lambda below holds references to its locals.
    // Declared after them, this object is destroyed before them and takes the connection with it.
    QObject listening;
    QObject::connect(panel, &WritingEditorPanel::writeEnded, &listening, [&] {
        writtenAfter << changes;
        // A coarse timer may fire up to 5 per cent early.
        if (clock.elapsed() - lastChange < WritingEditorPanel::kAutosaveMs * 9 / 10) tooSoon << clock.elapsed() - lastChange;
    });
    const auto change = [&](const char* text) {
        typeAt(panel, 0, QString::fromLatin1(text));
        // Read after the typing, so the time measured up to a write is never longer than the real
        // wait. An error here can make a write look too soon, but cannot hide one that is.
        lastChange = clock.elapsed();
        ++changes;
    };
    change("1");
    EXPECT_TRUE(panel->isDirty());
    EXPECT_EQ(panel->saveButton()->text(), QStringLiteral("Save *"));
    EXPECT_TRUE(writtenAfter.isEmpty()) << "the write waits";
    // The changes come a third of the delay apart, so a wait that never restarts ends before the last.
    QTest::qWait(WritingEditorPanel::kAutosaveMs / 3);
    change("2");
    QTest::qWait(WritingEditorPanel::kAutosaveMs / 3);
    change("3");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->isDirty(); }, 15000));
    EXPECT_TRUE(tooSoon.isEmpty()) << "written " << tooSoon.value(0) << " ms after a change";
    // Only writes made after the third change are counted. On a slow machine a whole delay may
    // pass between two changes, and a write there is allowed.
    EXPECT_EQ(writtenAfter.count(3), 1) << "one write after the last change";
    EXPECT_FALSE(panel->isDirty()) << "nothing left to write";
    // Each text is typed at position 0, before the earlier ones, so 1, 2 and 3 end up as "321".
    // Both sides are parsed, so spacing in the file does not matter.
    EXPECT_EQ(JsonText::parse(QString::fromUtf8(bytesOf(path))), JsonText::parse(QStringLiteral(R"([{"insert":"321start\n"}])")));
}

TEST_F(WritingPanel, ATextFileIsWrittenBackAsDeltaUnderItsName) {
    const QString path = put(QStringLiteral("notes.txt"), "ordinary text");
    WritingEditorPanel* panel = open(path);
    typeAt(panel, 0, QStringLiteral(">"));
    ASSERT_TRUE(awaitTask(panel->save()));
    // The file keeps its .txt name although its content is now JSON. The text had no final line
    // break; the delta closes its last line with one.
    EXPECT_EQ(JsonText::parse(QString::fromUtf8(bytesOf(path))), JsonText::parse(QStringLiteral(R"([{"insert":">ordinary text\n"}])")));
}

TEST_F(WritingPanel, CloseWritesEvenUnchangedThenLeaves) {
    // The extra spaces tell a write from no write: if the close had left the file alone, the bytes
    // would still hold them.
    const QString path = put(QStringLiteral("c.qdelta"), "[ {\"insert\" : \"kept\\n\"} ]");
    WritingEditorPanel* panel = open(path);
    awaitTask(panel->closeWithSave());
    EXPECT_EQ(closed, 1);
    // Written again in the compact form.
    EXPECT_EQ(bytesOf(path), QByteArray(R"([{"insert":"kept\n"}])"));
}

TEST_F(WritingPanel, AFailedWriteKeepsThePanelOpenAndDirty) {
    const QString path = put(QStringLiteral("f.qdelta"), R"([{"insert":"x\n"}])");
    WritingEditorPanel* panel = open(path);
    typeAt(panel, 0, QStringLiteral("y"));
    // The file's place is taken by a folder: no write can land.
    ASSERT_TRUE(QFile::remove(path));
    // A folder in the file's place makes the write fail for any user, which taking away write
    // permission would not do for root.
    ASSERT_TRUE(QDir().mkpath(path));
    EXPECT_FALSE(awaitTask(panel->save()));
    EXPECT_TRUE(panel->isDirty());
    EXPECT_TRUE(panel->saveButton()->isEnabled());
    EXPECT_EQ(panel->saveButton()->text(), QStringLiteral("Save *"));
    awaitTask(panel->closeWithSave());
    // The close saves first and gives up when that fails, so the panel stays and the text that
    // exists nowhere else is not lost.
    EXPECT_EQ(closed, 0);
}

TEST_F(WritingPanel, AChangeMadeWhileAWriteRunsStaysUnwritten) {
    const QString path = put(QStringLiteral("w.qdelta"), R"([{"insert":"x\n"}])");
    WritingEditorPanel* panel = open(path);
    typeAt(panel, 0, QStringLiteral("a"));
    QSignalSpy writes(panel, &WritingEditorPanel::writeEnded);
    // Kept and not awaited, so that control comes back here before the event loop can tell the
    // panel how the write went. What is being written holds "ax" only.
    auto first = panel->save();
    // The write runs on its own thread; this change comes before the panel hears of its end.
    typeAt(panel, 0, QStringLiteral("b"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return writes.count() == 1; }, 15000));
    // The end of the first write must not clear the mark, since the "b" typed after it began is
    // not in the file.
    EXPECT_TRUE(panel->isDirty());
    // A save asked for during the write is dropped, and the autosave writes the change later.
    ASSERT_TRUE(QTest::qWaitFor([&] { return writes.count() == 2; }, 15000));
    EXPECT_FALSE(panel->isDirty());
    // The file went from "ax" after the first write to "bax" after the second.
    EXPECT_EQ(JsonText::parse(QString::fromUtf8(bytesOf(path))), JsonText::parse(QStringLiteral(R"([{"insert":"bax\n"}])")));
}

TEST_F(WritingPanel, EndingWritesPendingChangesAndOnlyThose) {
    const QString changed = put(QStringLiteral("p.qdelta"), "[ {\"insert\":\"one\\n\"} ]");
    const QString untouched = put(QStringLiteral("u.qdelta"), "[ {\"insert\":\"two\\n\"} ]");
    WritingEditorPanel* a = open(changed);
    open(untouched);
    // Position 3 is right after "one", which gives "one!". The other panel gets no change.
    typeAt(a, 3, QStringLiteral("!"));
    // The panels end here without closeWithSave. Unlike that call, which writes even an unchanged
    // document, the ending writes only what is pending.
    windows.clear();
    // The ending write runs on the write thread; wait for it without a panel to listen to.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bytesOf(changed).contains("one!"); }, 15000));
    // The loose spacing is still there, so this file was not written again.
    EXPECT_EQ(bytesOf(untouched), QByteArray("[ {\"insert\":\"two\\n\"} ]"));
}

TEST_F(WritingPanel, AFileThatCouldNotBeReadIsNotOverwrittenUntilTheUserChangesIt) {
    // A pipe is no regular file: the read fails and must not be replaced by an empty document.
    const QString fifo = QDir(folder).filePath(QStringLiteral("pipe.qdelta"));
    // A plain blocking open of a pipe for reading waits until someone writes to it, so this also
    // shows that opening a panel on one does not hang.
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    const QString fifoRtf = QDir(folder).filePath(QStringLiteral("pipe.rtf"));
    ASSERT_EQ(mkfifo(fifoRtf.toLocal8Bit().constData(), 0600), 0);
    const QString missing = QDir(folder).filePath(QStringLiteral("gone.qdelta"));
    for (const QString& path : {fifo, fifoRtf, missing}) {
        // The counter belongs to the fixture and would add up over the three rounds.
        closed = 0;
        WritingEditorPanel* panel = open(path);
        EXPECT_EQ(plain(panel), QString());
        awaitTask(panel->closeWithSave());
        EXPECT_EQ(closed, 1);
        QFileInfo info(path);
        // The missing file must not have been created, and a pipe must not have been replaced by a
        // regular file, even though closeWithSave normally writes an unchanged document.
        EXPECT_TRUE(path == missing ? !info.exists() : !info.isFile()) << path.toStdString();
    }
    WritingEditorPanel* panel = open(missing);
    // Typing makes the difference: from here on there is something of the user's to keep, and the
    // save creates the file.
    typeAt(panel, 0, QStringLiteral("new"));
    ASSERT_TRUE(awaitTask(panel->save()));
    EXPECT_EQ(JsonText::parse(QString::fromUtf8(bytesOf(missing))), JsonText::parse(QStringLiteral(R"([{"insert":"new\n"}])")));
}

TEST_F(WritingPanel, AnRtfFileIsNeverOverwrittenAndItsChangesGoToADeltaBesideIt) {
    const QByteArray rtf = "{\\rtf1\\ansi Hello RTF\\par}";
    const QString path = put(QStringLiteral("Letter.rtf"), rtf);
    // Takes the name the delta would get first, so the save has to move on to "Letter (1).qdelta"
    // and leave this file alone.
    put(QStringLiteral("Letter.qdelta"), "[]");
    WritingEditorPanel* panel = open(path);
    EXPECT_TRUE(plain(panel).contains(QStringLiteral("Hello RTF")));
    // With no change the save reports success but makes no delta, and the panel stays on the RTF
    // path.
    ASSERT_TRUE(awaitTask(panel->save()));
    EXPECT_EQ(bytesOf(path), rtf);
    EXPECT_TRUE(renames.empty());
    typeAt(panel, 0, QStringLiteral("Dear "));
    ASSERT_TRUE(awaitTask(panel->save()));
    EXPECT_EQ(bytesOf(path), rtf);
    const QString delta = QDir(folder).filePath(QStringLiteral("Letter (1).qdelta"));
    // The move to the delta is reported as a rename from the old path to the new one, although the
    // RTF file stays where it is.
    ASSERT_EQ(renames.size(), 1u);
    EXPECT_EQ(renames[0].first, path);
    EXPECT_EQ(renames[0].second, delta);
    EXPECT_EQ(panel->path(), delta);
    // Only the beginning is compared, so the test does not depend on how the end of the RTF
    // paragraph is read.
    EXPECT_TRUE(QString::fromUtf8(bytesOf(delta)).startsWith(QStringLiteral(R"([{"insert":"Dear Hello RTF)")));
}

TEST_F(WritingPanel, RenameFollowsTheWritingsRules) {
    const QString path = put(QStringLiteral("Draft.qdelta"), R"([{"insert":"x\n"}])");
    put(QStringLiteral("Taken.qdelta"), "[]");
    WritingEditorPanel* panel = open(path);
    // The panel's own name and a blank one both change nothing. In particular, the file's own name
    // does not count as taken, which would have given "Draft (1)".
    awaitTask(panel->renameTo(QStringLiteral("Draft")));
    awaitTask(panel->renameTo(QStringLiteral("   ")));
    EXPECT_TRUE(renames.empty());
    EXPECT_EQ(panel->path(), path);

    typeAt(panel, 0, QStringLiteral("y"));
    // The outer spaces are cut off and the colon becomes an underscore: " Part: one " gives "Part_
    // one".
    awaitTask(panel->renameTo(QStringLiteral(" Part: one ")));
    const QString colon = QDir(folder).filePath(QStringLiteral("Part_ one.qdelta"));
    ASSERT_EQ(renames.size(), 1u);
    EXPECT_EQ(renames[0], std::make_pair(path, colon));
    EXPECT_EQ(panel->title(), QStringLiteral("Part_ one"));
    // The pending change was written before the rename.
    EXPECT_EQ(JsonText::parse(QString::fromUtf8(bytesOf(colon))), JsonText::parse(QStringLiteral(R"([{"insert":"yx\n"}])")));
    EXPECT_FALSE(QFileInfo::exists(path));

    awaitTask(panel->renameTo(QStringLiteral("Taken")));
    ASSERT_EQ(renames.size(), 2u);
    // An existing file is never replaced by a rename: "Taken" is in use, so the writing becomes
    // "Taken (1)".
    EXPECT_EQ(renames[1].second, QDir(folder).filePath(QStringLiteral("Taken (1).qdelta")));
}

TEST_F(WritingPanel, RenameThroughItsDialog) {
    WritingEditorPanel* panel = open(put(QStringLiteral("Old.qdelta"), R"([{"insert":"x\n"}])"));
    // The task ends only after the dialog is answered, so it is kept here, the dialog is found and
    // filled in, and only then is the task awaited.
    auto task = panel->renameTitle();
    QDialog* dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = panel->findChild<QDialog*>(QStringLiteral("wepRenameDialog"))); }, 15000));
    auto* field = dialog->findChild<QLineEdit*>();
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text(), QStringLiteral("Old"));
    field->setText(QStringLiteral("New"));
    QTest::keyClick(field, Qt::Key_Return);
    awaitTask(std::move(task));
    ASSERT_EQ(renames.size(), 1u);
    EXPECT_EQ(QFileInfo(renames[0].second).fileName(), QStringLiteral("New.qdelta"));
}

TEST_F(WritingPanel, SidePanelWidthsFollowTheBody) {
    struct Case {
        int width;
        double tray;
        int cards;
        bool shown;
        int trayWidth;
        int memoMax;
    };
    // The rows fit one rule: the tray gets the width it wants, but at most the body's width less
    // 424, and it is hidden when that leaves under 150. So 574 gives 150, 573 would give 149 and
    // hides it, and 600 gives 176. Without cards it is hidden at any width. The memo limit is what
    // remains after 57 and, when the tray is shown, after the 7 of the grip and the tray itself.
    const std::vector<Case> cases = {
        {574, 250, 1, true, 150, 574 - 57 - 7 - 150},
        {573, 250, 1, false, 0, 573 - 57},
        {600, 250, 1, true, 176, 600 - 57 - 7 - 176},
        {1200, 250, 3, true, 250, 1200 - 57 - 7 - 250},
        {1200, 470, 3, true, 470, 1200 - 57 - 7 - 470},
        {1200, 250, 0, false, 0, 1200 - 57},
    };
    for (const Case& c : cases) {
        const auto w = WritingEditorPanel::bodyWidths(c.width, c.tray, c.cards);
        EXPECT_EQ(w.trayShown, c.shown) << c.width;
        EXPECT_EQ(w.trayWidth, c.trayWidth) << c.width;
        EXPECT_EQ(w.memoMax, c.memoMax) << c.width;
    }
    // The grip is on the tray's left side, so the movement is subtracted: 250 - (-30) = 280. The
    // result is held between 170 and 480. That lower limit is for dragging only; a narrow body can
    // still show the tray at 150.
    EXPECT_EQ(WritingEditorPanel::draggedTrayWidth(250, 5000), 170);
    EXPECT_EQ(WritingEditorPanel::draggedTrayWidth(250, -5000), 480);
    EXPECT_EQ(WritingEditorPanel::draggedTrayWidth(250, -30), 280);
}

TEST_F(WritingPanel, TheTrayPanelShowsOnlyWithCardsAndRoom) {
    WritingEditorPanel* panel = open(put(QStringLiteral("t.qdelta"), R"([{"insert":"x\n"}])"), QSize(600, 500));
    EXPECT_FALSE(panel->trayPanel()->isVisible());
    EXPECT_FALSE(panel->trayGrip()->isVisible());
    refTray().add(card(QStringLiteral("passage"), QStringLiteral("Book 1:1")));
    QTest::qWait(5);
    EXPECT_TRUE(panel->trayPanel()->isVisible());
    // The same sum as in the width table: 600 - 424 = 176, less than the tray wants.
    EXPECT_EQ(panel->trayPanel()->width(), 176);
    EXPECT_EQ(panel->trayGrip()->width(), 7);
    // Dragging the grip to the left widens the tray panel.
    windows.back()->resize(1100, 500);
    QTest::qWait(5);
    panel->dragGrip(-40);
    QTest::qWait(5);
    EXPECT_EQ(panel->trayPanel()->width(), 290);
    refTray().clear();
    QTest::qWait(5);
    EXPECT_FALSE(panel->trayPanel()->isVisible());
}

TEST_F(WritingPanel, TypingInACardQuotesItAtTheCaretAndCitesIt) {
    WritingEditorPanel* panel = open(put(QStringLiteral("q.qdelta"), R"([{"insert":"0123456789\n"}])"));
    placeCaret(panel, 5);
    awaitTask(panel->typeIn(card(QStringLiteral("Light"), QStringLiteral("Book 1:2 (Rev)")), std::nullopt));
    // In the middle of a line the quotation starts with its own line break, and a blank line
    // follows it, so "01234" and "56789" end up on separate lines around it.
    const QString quote = QStringLiteral("\n[1] \u201CLight\u201D\n\u2014 Book 1:2 (Rev)\n\n");
    const QString rule(15, QChar(0x2501));
    const QString heading = QStringLiteral("\n\n") + rule + QStringLiteral("\n\U0001F4D1 CITATIONS / 출처\n") + rule + QStringLiteral("\n");
    EXPECT_EQ(plain(panel), QStringLiteral("01234") + quote + QStringLiteral("56789") + heading +
                                QStringLiteral("\u2022 [1] Book 1:2 (Rev)\n"));
    // The quotation is 31 characters long, so the caret goes from 5 to 36, right before "56789".
    // The citation added at the end does not move it.
    EXPECT_EQ(panel->editor()->textCursor().position(), 5 + quote.size());
    EXPECT_TRUE(panel->isDirty());

    // The second card takes [2]; its citation goes at the very end under the first.
    awaitTask(panel->typeIn(card(QStringLiteral("Second"), QStringLiteral("Book 2:1"), QStringLiteral("quote")), std::nullopt));
    EXPECT_EQ(panel->citeSeq(), 2);
    EXPECT_TRUE(plain(panel).endsWith(QStringLiteral("\u2022 [1] Book 1:2 (Rev)\n\u2022 [2] Book 2:1\n")));
    // The heading is written once, with the first citation; later ones find it and only add their
    // line.
    EXPECT_EQ(plain(panel).count(QStringLiteral("CITATIONS")), 1);
}

TEST_F(WritingPanel, AHeadingTheUserTypedIsReusedAndWithoutACaretTheQuoteGoesLast) {
    WritingEditorPanel* panel = open(put(QStringLiteral("h.qdelta"), R"([{"insert":"Text\n📑 CITATIONS mine\n"}])"));
    awaitTask(panel->typeIn(card(QStringLiteral("Q"), QStringLiteral("S 1")), std::nullopt));
    // No caret was placed, so the quotation goes to the end and not to position 0, here below the
    // user's own heading. That line counts as the heading despite the extra word, and no second
    // one is added.
    EXPECT_EQ(plain(panel), QStringLiteral("Text\n📑 CITATIONS mine\n[1] \u201CQ\u201D\n\u2014 S 1\n\n\u2022 [1] S 1\n"));
}

TEST_F(WritingPanel, ImageCardsBecomeImagesAndBlankCardsStayQuotations) {
    WritingEditorPanel* panel = open(put(QStringLiteral("i.qdelta"), R"([{"insert":"ab\n"}])"));
    placeCaret(panel, 1);
    RefCard images = card(QString(), QStringLiteral("Photo 3"));
    // Neither file exists: the paths go into the document as they are, without the images being
    // loaded first.
    images.imagePaths = {QStringLiteral("/no/such/one.png"), QStringLiteral("/no/such/two.png")};
    awaitTask(panel->typeIn(images, std::nullopt));
    const Json ops = RichTextDelta::toDelta(*panel->document());
    // An ASSERT, because the lines below index into the list and must not run when it is too
    // short.
    ASSERT_GE(ops.size(), 5u);
    EXPECT_EQ(ops[0], Json({{"insert", "a"}}));
    EXPECT_EQ(ops[1], Json({{"insert", {{"image", "/no/such/one.png"}}}}));
    EXPECT_EQ(ops[2], Json({{"insert", "\n"}}));
    EXPECT_EQ(ops[3], Json({{"insert", {{"image", "/no/such/two.png"}}}}));
    EXPECT_TRUE(plain(panel).endsWith(QStringLiteral("\u2022 [1] Photo 3\n")));
    EXPECT_FALSE(plain(panel).contains(QStringLiteral("Image card")));
    // The caret started after "a" at 1. Two images and a line break after each take four
    // positions, so it ends at 5, right before "b".
    EXPECT_EQ(panel->editor()->textCursor().position(), 5);

    awaitTask(panel->typeIn(card(QStringLiteral("   "), QStringLiteral("Blank")), std::nullopt));
    // A card with neither images nor real text is still quoted, its spaces kept as they are. It
    // gets [2] because the image card used up [1].
    EXPECT_TRUE(plain(panel).contains(QStringLiteral("[2] \u201C   \u201D\n\u2014 Blank")));
}

TEST_F(WritingPanel, OneTypeInAtATimeAndAllCardsInTrayOrder) {
    WritingEditorPanel* panel = open(put(QStringLiteral("d.qdelta"), R"([{"insert":"\n"}])"));
    // Slow enough that the first card is still being typed when the second is asked for.
    WritingEditorPanel::setAnimationScaleForTests(0.2);
    auto first = panel->typeIn(card(QStringLiteral("first"), QStringLiteral("F")), std::nullopt);
    EXPECT_TRUE(panel->isTyping());
    awaitTask(panel->typeIn(card(QStringLiteral("ignored"), QStringLiteral("I")), std::nullopt));
    awaitTask(std::move(first));
    EXPECT_FALSE(plain(panel).contains(QStringLiteral("ignored")));
    // The refused card used up no number, so the next one is [2].
    EXPECT_EQ(panel->citeSeq(), 1);

    // Fast again, so that five cards fit in the time allowed below.
    WritingEditorPanel::setAnimationScaleForTests(0.01);
    for (int i = 0; i < 5; ++i) refTray().add(card(QStringLiteral("card %1").arg(i), QStringLiteral("src %1").arg(i)));
    awaitTask(panel->dumpAllCardsToEditor(), 10000);
    const QString text = plain(panel);
    for (int i = 0; i < 5; ++i) {
        // Numbering goes on from the first card, so card 0 is [2] and card 4 is [6].
        EXPECT_TRUE(text.contains(QStringLiteral("[%1] \u201Ccard %2\u201D").arg(i + 2).arg(i))) << i;
        EXPECT_TRUE(text.contains(QStringLiteral("\u2022 [%1] src %2\n").arg(i + 2).arg(i))) << i;
    }
    EXPECT_LT(text.indexOf(QStringLiteral("\u2022 [2]")), text.indexOf(QStringLiteral("\u2022 [6]")));
    // Typing the cards in does not take them out of the tray.
    EXPECT_EQ(refTray().cards().size(), 5);
}

TEST_F(WritingPanel, NumbersStartAgainInANewPanel) {
    const QString path = put(QStringLiteral("n.qdelta"), R"([{"insert":"\n"}])");
    WritingEditorPanel* panel = open(path);
    awaitTask(panel->typeIn(card(QStringLiteral("a"), QStringLiteral("A")), std::nullopt));
    // Awaited, so that the file already holds the first card and its citation when the second
    // panel reads it.
    awaitTask(panel->closeWithSave());
    WritingEditorPanel* again = open(path);
    awaitTask(again->typeIn(card(QStringLiteral("b"), QStringLiteral("B")), std::nullopt));
    // The count belongs to the panel and is not read back from the text, so the second card is [1]
    // again although the file already has a [1]. The old heading is still found, and the new
    // citation goes below everything.
    EXPECT_EQ(again->citeSeq(), 1);
    EXPECT_TRUE(plain(again).contains(QStringLiteral("\u2022 [1] A\n\n[1] \u201Cb\u201D")));
    EXPECT_TRUE(plain(again).endsWith(QStringLiteral("\u2022 [1] B\n")));
}

TEST_F(WritingPanel, PlainTextsGoToTheEndAndLeaveTheCaret) {
    WritingEditorPanel* panel = open(put(QStringLiteral("pt.qdelta"), R"([{"insert":"abc\n"}])"));
    placeCaret(panel, 1);
    panel->insertPlainText(QStringLiteral("  \n "));
    EXPECT_EQ(plain(panel), QStringLiteral("abc"));
    // White space alone is dropped before it reaches the document, so nothing is marked for
    // saving.
    EXPECT_FALSE(panel->isDirty());
    // Before the final line break: the text joins the last line and ends with its own break.
    panel->insertPlainText(QStringLiteral("word"));
    EXPECT_EQ(plain(panel), QStringLiteral("abcword\n"));
    EXPECT_EQ(panel->editor()->textCursor().position(), 1);
    // With the caret at the very end it still stays where it was.
    placeCaret(panel, panel->document()->characterCount() - 1);
    const int end = panel->editor()->textCursor().position();
    panel->insertPlainText(QStringLiteral("more"));
    EXPECT_EQ(panel->editor()->textCursor().position(), end);
}

TEST_F(WritingPanel, AnInsertionRequestIsTakenOnce) {
    WritingEditorPanel* a = open(put(QStringLiteral("r1.qdelta"), R"([{"insert":"\n"}])"));
    WritingEditorPanel* b = open(put(QStringLiteral("r2.qdelta"), R"([{"insert":"\n"}])"));
    insertIntoEditorRequest().set(QStringLiteral("from elsewhere"));
    // Checked without giving the event loop a turn: the request is taken and emptied while set()
    // runs, which keeps the second panel from inserting it as well.
    EXPECT_FALSE(insertIntoEditorRequest().value().has_value());
    const int taken = int(plain(a).contains(QStringLiteral("from elsewhere"))) + int(plain(b).contains(QStringLiteral("from elsewhere")));
    // Which of the two panels takes the text is left open; the sum only says that exactly one did.
    EXPECT_EQ(taken, 1);
}

TEST_F(WritingPanel, DropsOnTheEditingArea) {
    WritingEditorPanel* panel = open(put(QStringLiteral("drop.qdelta"), R"([{"insert":"x\n"}])"));
    refTray().add(card(QStringLiteral("dragged"), QStringLiteral("D 1")));
    refTray().add(card(QStringLiteral("other"), QStringLiteral("O 1")));
    RefTrayListModel model(refTray());
    // The caller owns the data that mimeData returns, hence the unique_ptr.
    std::unique_ptr<QMimeData> before(model.mimeData({model.index(0)}));
    std::unique_ptr<QMimeData> beyond(model.mimeData({model.index(1)}));
    // The tray changed since these drags began: one position names another card now, the other
    // lies outside the tray.
    refTray().removeAt(0);
    // After the removal, position 0 names "other", while this drag was begun on "dragged". The
    // position alone would quote the wrong card, so a drop whose card no longer matches is
    // refused.
    EXPECT_FALSE(RefTrayListModel::dropIndex(before.get(), refTray()).has_value());
    EXPECT_FALSE(RefTrayListModel::dropIndex(beyond.get(), refTray()).has_value());
    EXPECT_FALSE(panel->acceptDrop(before.get(), QPoint(10, 10)));
    std::unique_ptr<QMimeData> fresh(model.mimeData({model.index(0)}));
    EXPECT_EQ(RefTrayListModel::dropIndex(fresh.get(), refTray()), std::optional<int>(0));
    EXPECT_TRUE(panel->acceptDrop(fresh.get(), QPoint(10, 10)));
    // acceptDrop only starts the typing, so its true says that the drop was accepted and not that
    // the text is in.
    ASSERT_TRUE(QTest::qWaitFor([&] { return plain(panel).contains(QStringLiteral("\u201Cother\u201D")); }, 15000));
    EXPECT_FALSE(plain(panel).contains(QStringLiteral("dragged")));

    QMimeData memo;
    memo.setText(QStringLiteral("a memo"));
    EXPECT_TRUE(panel->acceptDrop(&memo, QPoint(10, 10)));
    // Plain text goes to the end of the document wherever it is dropped. It is waited for, as the
    // card dropped before may still be being typed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return plain(panel).endsWith(QStringLiteral("a memo\n")); }, 15000)) << plain(panel).toStdString();

    QMimeData junk;
    // Data under the tray's own type is not taken on trust: the first line must be a number.
    junk.setData(RefTrayListModel::kMimeType, "not a number\nx");
    EXPECT_FALSE(panel->acceptDrop(&junk, QPoint(10, 10)));
}

TEST_F(WritingPanel, AMemoPickedInTheMemoColumnGoesIntoTheDocument) {
    WritingEditorPanel* panel = open(put(QStringLiteral("m.qdelta"), R"([{"insert":"x\n"}])"));
    MemoStripService::instance().add(QStringLiteral("remember this"));
    // Gives the memo column a chance to show the new memo before its row is tapped.
    QTest::qWait(5);
    panel->memoPanel()->tapRow(0, 2);
    QTest::qWait(5);
    EXPECT_TRUE(plain(panel).endsWith(QStringLiteral("remember this\n")));
}

TEST_F(WritingPanel, ToolbarFormattingIsSaved) {
    const QString path = put(QStringLiteral("fmt.qdelta"), R"([{"insert":"hello\n"}])");
    WritingEditorPanel* panel = open(path);
    QTextCursor c(panel->document());
    c.setPosition(0);
    // The anchor stays at 0, so "hello" is selected without its line break. Bold then applies to
    // the characters, while the list applies to the line, which is why its attribute is on the
    // "\n" in the saved delta.
    c.setPosition(5, QTextCursor::KeepAnchor);
    panel->editor()->setTextCursor(c);
    // Buttons are found by their English tooltips, so this needs the language to be English.
    auto button = [&](const QString& tip) {
        for (auto* b : panel->toolbar()->findChildren<QToolButton*>())
            if (b->toolTip() == tip) return b;
        return static_cast<QToolButton*>(nullptr);
    };
    ASSERT_TRUE(button(QStringLiteral("Bold")));
    button(QStringLiteral("Bold"))->click();
    button(QStringLiteral("Numbered list"))->click();
    ASSERT_TRUE(awaitTask(panel->save()));
    EXPECT_EQ(JsonText::parse(QString::fromUtf8(bytesOf(path))),
              JsonText::parse(QStringLiteral(R"([{"insert":"hello","attributes":{"bold":true}},{"insert":"\n","attributes":{"list":"ordered"}}])")));
    // Undo is the document's.
    panel->editor()->undo();
    // One step for the list and one for the bold. The save in between does not clear the undo
    // history.
    panel->editor()->undo();
    EXPECT_EQ(RichTextDelta::toDelta(*panel->document()), JsonText::parse(QStringLiteral(R"([{"insert":"hello\n"}])")));
}

TEST_F(WritingPanel, AClickOnACheckBoxTicksTheLineInTheDocument) {
    WritingEditorPanel* panel = open(put(QStringLiteral("check.qdelta"), R"([{"insert":"todo"},{"insert":"\n","attributes":{"list":"unchecked"}}])"));
    const QTextBlock block = panel->document()->begin();
    // The click lands where the laid-out line stands.
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->document()->documentLayout()->blockBoundingRect(block).height() > 0; }, 15000));
    const QRectF line = panel->document()->documentLayout()->blockBoundingRect(block);
    // The box stands left of the text, in the list's indent.
    const QPoint at(int(line.left()) - 8, int(line.center().y()));
    QTest::mouseClick(panel->editor()->viewport(), Qt::LeftButton, {}, at);
    QTest::qWait(5);
    EXPECT_EQ(RichTextDelta::toDelta(*panel->document()),
              JsonText::parse(QStringLiteral(R"([{"insert":"todo"},{"insert":"\n","attributes":{"list":"checked"}}])")));
    EXPECT_EQ(panel->document()->begin().blockFormat().marker(), QTextBlockFormat::MarkerType::Checked);
}

TEST_F(WritingPanel, HugeAndBrokenFilesOpenAsTextAndWhatIsWrittenIsJson) {
    // 20 MB that is no JSON, and invalid UTF-8: both open as text, nothing is lost or written.
    QByteArray huge;
    huge.reserve(20 * 1024 * 1024);
    while (huge.size() < 20 * 1024 * 1024) huge += "[{\"insert\": a line that never closes\n";
    const QString big = put(QStringLiteral("big.qdelta"), huge);
    const QString broken = put(QStringLiteral("broken.qdelta"), QByteArray("[{\"insert\":\"ok\xFF\xFE\"}]"));
    WritingEditorPanel* a = open(big);
    // The text is plain ASCII, one character to a byte, so more than 20 million characters means
    // that nothing was cut off on a large scale.
    EXPECT_EQ(a->document()->characterCount() > 20 * 1000 * 1000, true);
    WritingEditorPanel* b = open(broken);
    // Bytes that are no UTF-8 read as replacement characters; the rest is still a delta.
    EXPECT_EQ(plain(b), QStringLiteral("ok\uFFFD\uFFFD"));
    windows.clear();
    // Leaves time for a write that the ending of the panels might have started, so that the size
    // check below would notice it.
    QTest::qWait(50);
    EXPECT_EQ(bytesOf(big).size(), huge.size());

    // What the editor writes is JSON for jq too.
    const QString path = put(QStringLiteral("jq.qdelta"), R"([{"insert":"x\n"}])");
    WritingEditorPanel* panel = open(path);
    typeAt(panel, 0, QStringLiteral("\u201Cq\u201D \\ \"quoted\" \t tab"));
    // The value is a string that holds JSON itself, so its quotes have to be escaped once more
    // when the delta is written.
    RichTextDelta::insertEmbed(*std::make_unique<QTextCursor>(panel->document()), Json{{"image", R"({"p":"/a b.png","a":"left"})"}});
    ASSERT_TRUE(awaitTask(panel->save()));
    QProcess jq;
    // With -e, jq exits with 0 only when its last result is neither false nor null, so 0 here
    // means that the file was parsed and is not empty. The program has to be installed: without it
    // the wait below fails.
    jq.start(QStringLiteral("jq"), {QStringLiteral("-e"), QStringLiteral("length > 0"), path});
    ASSERT_TRUE(jq.waitForFinished(10000));
    EXPECT_EQ(jq.exitCode(), 0) << jq.readAllStandardError().toStdString();
}

} // namespace
} // namespace zelvora::test
