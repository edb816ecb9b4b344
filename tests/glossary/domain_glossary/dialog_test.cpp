/*
 * Exercises the glossary dialog as a user would, through clicks, keys and gestures, with a few
 * direct calls to its internal steps. Most tests store glossaries first, open the dialog, act on
 * it, then compare the dialog with the settings. Typed text stays in the editor until another
 * glossary is selected or the dialog closes, while tick boxes, chips and language choices go to
 * the settings at once. The list shows glossaries for one target language, so the current glossary
 * may be open in the editor without having a row. Where the list redraws or a press is handled
 * later, settle() comes before the checks.
 */
#include "domain_glossary_fixture.h"

#include <QCheckBox>
#include <QMenu>
#include <QTimer>
#include <QComboBox>
#include <QLabel>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QPushButton>
#include <QTextCursor>
#include <QToolButton>

namespace zelvora::test {
namespace {

// With nothing stored, both the empty-list note and the select prompt appear, and current() holds
// no value.
TEST_F(DomainGlossaryTest, EmptyStoreShowsEmptyListAndSelectPrompt) {
    open();
    EXPECT_NE(shown(QStringLiteral("domainEmpty")), nullptr);
    EXPECT_NE(shown(QStringLiteral("domainSelectPrompt")), nullptr);
    EXPECT_FALSE(dialog->current());
    EXPECT_EQ(dialog->activeListText(), tr("domainNone"));
}

TEST_F(DomainGlossaryTest, OpeningPicksPrimaryThenFirstVisibleThenInitialName) {
    add(QStringLiteral("b"), QStringLiteral("b text"));
    add(QStringLiteral("a"), QStringLiteral("a text"));
    // The third argument is the target language. With "ja" this glossary is stored but gets no row
    // in the list.
    add(QStringLiteral("elsewhere"), QStringLiteral("far"), QStringLiteral("ja"));
    open();
    // "b" was added first, so the pick follows the sorted order and not the order of creation.
    EXPECT_EQ(dialog->current(), QStringLiteral("a")) << "first visible by code units";
    EXPECT_EQ(dialog->editor()->toPlainText(), QStringLiteral("a text"));

    open(QStringLiteral("elsewhere"));
    EXPECT_EQ(dialog->current(), QStringLiteral("elsewhere")) << "an initial name wins whatever its target";
    EXPECT_EQ(dialog->editor()->toPlainText(), QStringLiteral("far"));
    // The editor can hold a glossary that has no row, so code must not assume that current() is
    // found in the list.
    EXPECT_FALSE(dialog->shownRow(QStringLiteral("elsewhere")));
}

// The empty-list note means that no glossary exists at all, not that the list has no rows. As the
// opening pick comes from the visible rows, nothing is selected here and the prompt stays.
TEST_F(DomainGlossaryTest, OnlyOtherLanguagesLeaveTheListEmptyWithoutPrompt) {
    add(QStringLiteral("x"), QString(), QStringLiteral("en"));
    open();
    EXPECT_TRUE(dialog->_folderEntries().isEmpty());
    EXPECT_EQ(shown(QStringLiteral("domainEmpty")), nullptr) << "glossaries exist, none visible";
    EXPECT_NE(shown(QStringLiteral("domainSelectPrompt")), nullptr);
}

TEST_F(DomainGlossaryTest, SelectingStoresPendingTextAndRedrawKeepsEditor) {
    add(QStringLiteral("a"), QStringLiteral("one"));
    add(QStringLiteral("b"), QStringLiteral("two"));
    open();
    dialog->editor()->setFocus();
    // With the cursor at the end, " more" turns "one" into "one more".
    dialog->editor()->moveCursor(QTextCursor::End);
    QTest::keyClicks(dialog->editor(), QStringLiteral(" more"));
    EXPECT_TRUE(dialog->isDirty());
    EXPECT_EQ(appSettings().domainGlossaryContent(QStringLiteral("a")), QStringLiteral("one")) << "nothing while typing";

    // A settings notification redraws the list but leaves the editor, its cursor and undo alone.
    const int cursorBefore = dialog->editor()->textCursor().position();
    // Changes another glossary, so the redraw is caused by something unrelated to the text being
    // typed.
    appSettings().setDomainActive(QStringLiteral("b"), true);
    settle();
    EXPECT_EQ(dialog->editor()->toPlainText(), QStringLiteral("one more"));
    EXPECT_EQ(dialog->editor()->textCursor().position(), cursorBefore);
    // Filling the editor again would lose the unsaved typing, and in Qt setPlainText() also clears
    // the undo history.
    EXPECT_TRUE(dialog->editor()->document()->isUndoAvailable());

    // The pending text of "a" has to be stored before the editor is filled with "b", or the typing
    // would be lost or end up under the wrong name.
    ASSERT_TRUE(clickPart(QStringLiteral("b"), QStringLiteral("name")));
    EXPECT_EQ(dialog->current(), QStringLiteral("b"));
    EXPECT_EQ(appSettings().domainGlossaryContent(QStringLiteral("a")), QStringLiteral("one more"));
    EXPECT_EQ(dialog->editor()->toPlainText(), QStringLiteral("two"));
    EXPECT_FALSE(dialog->isDirty());
}

// Closing is the other way out of an edit and must store it too. The cursor is still at the start,
// so "x" lands in front of "one".
TEST_F(DomainGlossaryTest, CloseStoresPendingText) {
    add(QStringLiteral("a"), QStringLiteral("one"));
    open();
    QTest::keyClicks(dialog->editor(), QStringLiteral("x"));
    ASSERT_TRUE(press(QStringLiteral("domainCloseButton")));
    // The close signal must arrive once, not once for the button and again for the window.
    EXPECT_EQ(closedCount, 1);
    EXPECT_EQ(appSettings().domainGlossaryContent(QStringLiteral("a")), QStringLiteral("xone"));
}

// With the edition switched on, the chips do not simply mirror the stored feature set. An ordinary
// glossary shows all three, one style entry shows refine alone, and the other style and special
// entries show none.
TEST_F(DomainGlossaryTest, FeatureChipsFollowTheStartUpRules) {
    LifeEdition::setOn(true);
    add(QStringLiteral("mine"));
    appSettings().setDomainGlossary(u8("스타일_간결명료"), QStringLiteral("s"));
    appSettings().setDomainGlossary(u8("스타일_설득"), QStringLiteral("s"));
    add(u8("특수_x"));
    appSettings().setDomainGlossaryFeature(u8("특수_x"), QStringLiteral("chat"), false);
    appSettings().setDomainGlossaryFeature(u8("특수_x"), QStringLiteral("refine"), false);
    open();
    const auto chips = [&](const QString& name) { return chipsOn(name); };
    struct Case {
        QString name;
        QStringList on;
    } cases[] = {
        {QStringLiteral("mine"), {"translate", "refine", "chat"}},
        {u8("스타일_간결명료"), {"refine"}},
        {u8("스타일_설득"), {}},
        {u8("특수_x"), {}},
    };
    for (const Case& c : cases) {
        // The row has to exist before its chips are compared, since an entry without chips expects
        // an empty list as well.
        ASSERT_TRUE(dialog->shownRow(c.name)) << c.name.toStdString();
        EXPECT_EQ(chips(c.name), c.on) << c.name.toStdString();
    }
    // Tapping an ordinary glossary's chip changes the stored set, not the chip.
    ASSERT_TRUE(clickPart(QStringLiteral("mine"), QStringLiteral("chat")));
    EXPECT_FALSE(appSettings().domainGlossaryFeatures(QStringLiteral("mine")).contains(QStringLiteral("chat")));
    EXPECT_EQ(chips(QStringLiteral("mine")), (QStringList{"translate", "refine", "chat"}));
    EXPECT_TRUE(dialog->activeListText().contains(QStringLiteral("mine")))
        << "the title names every ordinary glossary under these rules";
    EXPECT_TRUE(dialog->rowPart(u8("스타일_설득"), QStringLiteral("src")).isEmpty()) << "no language pair on a style entry";
    // The same part on an ordinary row has a size, which shows that the empty result above comes
    // from the kind of entry.
    EXPECT_FALSE(dialog->rowPart(QStringLiteral("mine"), QStringLiteral("src")).isEmpty());
}

TEST_F(DomainGlossaryTest, TickBoxSwitchesAndTargetDropDownMovesOutOfTheList) {
    add(QStringLiteral("a"));
    add(QStringLiteral("b"));
    open();
    // The state is read first, so the test holds whether a new glossary starts active or not.
    const bool was = appSettings().isDomainActive(QStringLiteral("b"));
    ASSERT_TRUE(clickPart(QStringLiteral("b"), QStringLiteral("tick")));
    EXPECT_EQ(appSettings().isDomainActive(QStringLiteral("b")), !was);
    // The row must show the new state as well as the settings, since it keeps its own copy of the
    // flag.
    EXPECT_EQ(dialog->shownRow(QStringLiteral("b"))->active, !was);
    EXPECT_EQ(dialog->current(), QStringLiteral("a")) << "the tick box does not select";

    EXPECT_EQ(dialog->shownRow(QStringLiteral("a"))->tgt, QStringLiteral("ko"));
    EXPECT_EQ(DomainGlossaryList::pairLabel(QStringLiteral("zh_TW")), QStringLiteral("ZH-TW"));
    // The false picks the target side: the target becomes "fr" and the source stays "en".
    dialog->_choosePairLanguage(QStringLiteral("a"), false, QStringLiteral("fr"));
    settle();
    EXPECT_EQ(appSettings().domainGlossaryTgt(QStringLiteral("a")), QStringLiteral("fr"));
    EXPECT_EQ(appSettings().domainGlossarySrc(QStringLiteral("a")), QStringLiteral("en"));
    // "a" no longer matches the list's target language, so its row goes while the editor keeps its
    // text.
    EXPECT_EQ(rowNames(), QStringList{QStringLiteral("b")});
    EXPECT_EQ(dialog->current(), QStringLiteral("a")) << "the current glossary stays in the editor";
}

TEST_F(DomainGlossaryTest, FindCountsAndWrapsAround) {
    // Each line is eight characters plus a newline, so the matches start at 0, 9 and 18. The three
    // spellings show that case is ignored.
    add(QStringLiteral("a"), QStringLiteral("Term = x\nterm = y\nTERM = z"));
    open();
    ASSERT_TRUE(press(QStringLiteral("domainFindButton")));
    settle();
    EXPECT_TRUE(dialog->isFindOpen());
    EXPECT_TRUE(dialog->findField()->hasFocus());
    QTest::keyClicks(dialog->findField(), QStringLiteral("term"));
    EXPECT_EQ(dialog->_matchCount(), 3);
    EXPECT_EQ(shown<QLabel>(QStringLiteral("domainFindCount"))->text(), t("dgNMatches", {{"n", 3}}));

    const auto selStart = [&] { return dialog->editor()->textCursor().selectionStart(); };
    // The first step selects the match at the cursor, so it lands on 0 and does not skip to 9. Two
    // more steps reach 18.
    dialog->_find(true);
    EXPECT_EQ(selStart(), 0);
    dialog->_find(true);
    dialog->_find(true);
    EXPECT_EQ(selStart(), 18);
    dialog->_find(true);
    EXPECT_EQ(selStart(), 0) << "Next from the last wraps to the first";
    dialog->_find(false);
    EXPECT_EQ(selStart(), 18) << "Previous from the first wraps to the last";
    dialog->_find(false);
    EXPECT_EQ(selStart(), 9);
    dialog->grab().save(shotPath(QStringLiteral("domain_dialog_find")));
    dialog->_closeFind();
    EXPECT_FALSE(dialog->isFindOpen());
    // Closing find hands the focus back, so typing goes on in the text.
    EXPECT_TRUE(dialog->editor()->hasFocus());
}

TEST_F(DomainGlossaryTest, CtrlFInTheEditorOpensFind) {
    add(QStringLiteral("a"), QStringLiteral("x"));
    open();
    dialog->activateWindow();
    dialog->editor()->setFocus();
    // The key goes to the editor itself, so the shortcut has to work while the text has the focus.
    QTest::keyClick(dialog->editor(), Qt::Key_F, Qt::ControlModifier);
    settle();
    EXPECT_TRUE(dialog->isFindOpen());
}

TEST_F(DomainGlossaryTest, PinchAndHandleStayInBounds) {
    add(QStringLiteral("a"));
    open();
    appSettings().setGlossaryFontSize(20);
    // The factor multiplies the current size: 20 times 2.0 is 40, which is cut to the upper bound
    // of 28.
    dialog->_pinch(2.0);
    EXPECT_EQ(appSettings().glossaryFontSize(), 28) << "a pinch towards 40 stops at 28";
    // An empty value ends the pinch, so the next factor belongs to a new one. A factor of 0.1
    // gives less than 3 from either 20 or 28, so the lower bound of 10 applies.
    dialog->_pinch(std::nullopt);
    dialog->_pinch(0.1);
    EXPECT_EQ(appSettings().glossaryFontSize(), 10);
    dialog->_pinch(std::nullopt);
    EXPECT_EQ(dialog->editor()->font().pixelSize(), 10) << "the editor follows the size";

    // The same through the trackpad's zoom gesture.
    appSettings().setGlossaryFontSize(20);
    const auto gesture = [&](Qt::NativeGestureType type, double value) {
        QNativeGestureEvent e(type, QPointingDevice::primaryPointingDevice(), 2, QPointF(10, 10), QPointF(10, 10),
                              QPointF(10, 10), value, QPointF());
        // sendEvent() delivers the event before it returns, so the size can be checked straight
        // away.
        QApplication::sendEvent(dialog.get(), &e);
    };
    gesture(Qt::BeginNativeGesture, 0);
    // Trackpad values are changes, not factors: 0.1 means 1.1 times, which takes 20 to 22. The
    // following 1.0 would go past 40 and stops at 28.
    gesture(Qt::ZoomNativeGesture, 0.1);
    EXPECT_EQ(appSettings().glossaryFontSize(), 22);
    gesture(Qt::ZoomNativeGesture, 1.0);
    EXPECT_EQ(appSettings().glossaryFontSize(), 28);
    gesture(Qt::EndNativeGesture, 0);

    // The list width is held between 140 and 560, so dragging the handle can neither hide the list
    // nor let it grow without end.
    dialog->_setListWidth(-400);
    EXPECT_EQ(dialog->listWidth(), 140);
    dialog->_setListWidth(9000);
    EXPECT_EQ(dialog->listWidth(), 560);
}

TEST_F(DomainGlossaryTest, ScreenshotsOfListAndEditor) {
    add(u8("번역_타비르"), u8("Tavir = 타비르\nShrine = 성소"));
    add(u8("스타일_간결명료"), QStringLiteral("rule"));
    add(QStringLiteral("My terms"), QStringLiteral("a = b\n\nc = d"));
    appSettings().setDomainActive(QStringLiteral("My terms"), true);
    open(QStringLiteral("My terms"));
    // The picture is saved for people to look at and is not compared with anything. The line count
    // below is what this test checks.
    dialog->grab().save(shotPath(QStringLiteral("domain_dialog_list_editor")));
    EXPECT_EQ(dialog->shownRow(QStringLiteral("My terms"))->lines, 2) << "blank lines do not count";
}

TEST_F(DomainGlossaryTest, ListPressesFolderAndPairDropDown) {
    add(QStringLiteral("a"));
    add(QStringLiteral("b"));
    open();
    ASSERT_EQ(rowNames(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    DomainGlossaryList* list = dialog->listView();
    const auto pressFolder = [&] {
        // Row 0 is the folder heading, and the glossaries follow it. rowNames() leaves the heading
        // out while rows() counts it, which is why a closed folder gives no names but one row.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->partRect(0, QStringLiteral("row")).center());
        settle();
    };
    pressFolder();
    EXPECT_TRUE(rowNames().isEmpty());
    EXPECT_EQ(list->rows().size(), 1) << "the closed folder stays";
    pressFolder();
    EXPECT_EQ(rowNames().size(), 2);

    // The target drop-down offers the pair languages; a choice moves the glossary out of the folder.
    // The press runs after its event, so the answer waits for the menu to appear.
    QTimer answer;
    int tries = 0;
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) {
            // Gives up after about three seconds (300 tries at 10 ms), so a menu that does not
            // open shows up as failed checks further down.
            if (++tries > 300) answer.stop();
            return;
        }
        answer.stop();
        // The entry is found by its language code, not its label, so the test does not depend on
        // how the language name is written. Return then triggers the active entry.
        for (QAction* a : menu->actions())
            if (a->data().toString() == QLatin1String("fr")) menu->setActiveAction(a);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    // The timer has to run before the click, because the answer must come while the menu is open.
    answer.start();
    ASSERT_TRUE(clickPart(QStringLiteral("b"), QStringLiteral("tgt")));
    settle();
    EXPECT_EQ(appSettings().domainGlossaryTgt(QStringLiteral("b")), QStringLiteral("fr"));
    // Same outcome as calling _choosePairLanguage() directly, but reached by way of the mouse, the
    // menu and the keyboard.
    EXPECT_EQ(rowNames(), QStringList{QStringLiteral("a")});
}

} // namespace
} // namespace zelvora::test
