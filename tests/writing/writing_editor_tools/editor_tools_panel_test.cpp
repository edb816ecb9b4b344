/*
 * Drives the writing editor's tools through real panels: keys, mouse events, commands and dialogs
 * go in, and the text, selection, clipboard, messages and exported files are checked afterwards.
 * One base fixture opens panels on small delta files and catches outgoing links, and two fixtures
 * built on it add the Korean correction panel and scripted file dialogs. Commands that ask
 * something return a task, so a test starts the task, waits for the dialog, answers it and only
 * then awaits the task. The clipboard, language, link opener and PATH belong to the whole process,
 * so what a test changes there can reach the next one unless it is put back.
 */
#include "support/animations_settled.h"
#include "writing/writing_fixture.h"
#include "support/temp_home.h"

#include "services/chat/ai_message_export_service.h"
#include "services/glossary/user_term_dict.h"
#include "services/writing/diff_inbox_service.h"
#include "services/writing/my_writings_service.h"
#include "support/fake_file_dialogs.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/pdf/external_link_opener.h"
#include "ui/theme/app_theme.h"
#include "ui/writing/korean_correction_panel.h"
#include "ui/writing/writing_editor_commands.h"
#include "ui/writing/writing_find_bar.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolButton>

namespace zelvora::test {
namespace {

using Cmd = WritingEditorCommands::Command;

// Opens panels on throwaway writings and offers the small helpers for keys, selections, snack bars
// and dialogs that the tests below build on.
class EditorTools : public WritingFixture {
  protected:
    void SetUp() override {
        WritingFixture::SetUp();
        // The opener is a singleton's and outlives the test, while this lambda holds the fixture's
        // address. Links are gathered in opened, so a test can check the address without starting
        // a browser.
        ExternalLinkOpener::instance().setOpener([this](const QUrl& url) {
            opened << url;
            return true;
        });
        // The clipboard keeps its contents between tests, so a check for copied text could
        // otherwise pass on what an earlier test left there.
        QGuiApplication::clipboard()->clear();
    }
    void TearDown() override {
        // Must run before the fixture is destroyed, because the installed lambda would otherwise
        // write to a list that no longer exists.
        ExternalLinkOpener::instance().setOpener(nullptr);
        WritingFixture::TearDown();
    }
    // Stores the text as a delta with one insert and opens it. The added newline is the document's
    // closing break, which plain() does not show: "hello world" reads back without it. The counter
    // gives each call its own file, so two panels in one test do not share a writing.
    WritingEditorPanel* openText(const QString& text) {
        nlohmann::ordered_json ops = nlohmann::ordered_json::array();
        ops.push_back({{"insert", JsonText::str(text + QStringLiteral("\n"))}});
        return open(put(QStringLiteral("doc-%1.qdelta").arg(++n), JsonText::dump(ops).toUtf8()));
    }
    // Sends only the press, straight to the editor, so focus does not matter. The event carries no
    // text, so a shortcut that nobody handles cannot type a letter and blur the result. With
    // repeat set it looks like a key held down.
    static void key(WritingEditorPanel* p, int k, Qt::KeyboardModifiers m, bool repeat = false) {
        QKeyEvent press(QEvent::KeyPress, k, m, QString(), repeat);
        QApplication::sendEvent(p->editor(), &press);
    }
    // The anchor goes to a and the caret to b, which matters to checks that read position() or
    // anchor(). Equal values leave a bare caret without a selection.
    static void selectRange(WritingEditorPanel* p, int a, int b) {
        QTextCursor c(p->document());
        c.setPosition(a);
        c.setPosition(b, QTextCursor::KeepAnchor);
        p->editor()->setTextCursor(c);
    }
    // Looks through the whole window, since a bar need not be a child of the widget that caused
    // it. Without a bar it returns an empty string, so a comparison fails instead of crashing.
    static QString lastSnack(QWidget* w) {
        const auto bars = w->window()->findChildren<TimedSnackBar*>();
        return bars.isEmpty() ? QString() : bars.last()->message();
    }
    // Waits up to three seconds for a visible top-level widget with this object name. The waiting
    // runs the event loop, which lets a pending task get as far as showing its dialog. A timeout
    // or a widget of another type gives null, so callers assert on the result before using it.
    template <class T> static T* waitDialog(const char* name) {
        T* found = nullptr;
        (void)QTest::qWaitFor([&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == QLatin1String(name) && w->isVisible()) found = qobject_cast<T*>(w);
            return found != nullptr;
        }, 3000);
        return found;
    }
    QList<QUrl> opened;
    int n = 0;
};

// Ctrl and Meta are both accepted, except that redo with Y exists for Ctrl alone. An extra
// modifier turns a known shortcut into none: Ctrl+Z is undo, Ctrl+Shift+Z redo, and Ctrl+Alt+Z
// nothing.
TEST_F(EditorTools, ShortcutMapNeedsExactlyItsModifiers) {
    const Qt::KeyboardModifiers C = Qt::ControlModifier, M = Qt::MetaModifier, S = Qt::ShiftModifier, A = Qt::AltModifier;
    const std::vector<std::tuple<int, Qt::KeyboardModifiers, Cmd>> map = {
        {Qt::Key_A, C, Cmd::selectAll}, {Qt::Key_A, M, Cmd::selectAll}, {Qt::Key_C, C, Cmd::copy},   {Qt::Key_C, M, Cmd::copy},
        {Qt::Key_X, C, Cmd::cut},       {Qt::Key_X, M, Cmd::cut},       {Qt::Key_V, C, Cmd::paste},  {Qt::Key_V, M, Cmd::paste},
        {Qt::Key_Z, C, Cmd::undo},      {Qt::Key_Z, M, Cmd::undo},      {Qt::Key_Y, C, Cmd::redo},   {Qt::Key_Z, C | S, Cmd::redo},
        {Qt::Key_Z, M | S, Cmd::redo},  {Qt::Key_Z, C | A, Cmd::none},  {Qt::Key_C, C | S, Cmd::none}, {Qt::Key_Y, M, Cmd::none},
        {Qt::Key_A, Qt::NoModifier, Cmd::none}, {Qt::Key_B, C, Cmd::none},
    };
    for (const auto& [k, m, expected] : map) EXPECT_EQ(WritingEditorCommands::commandFor(k, m), expected) << k << " " << int(m);
}

TEST_F(EditorTools, ClipboardCommandsWorkOnPlainText) {
    WritingEditorPanel* p = openText(QStringLiteral("hello world"));
    QClipboard* cb = QGuiApplication::clipboard();
    // A known text makes a wrongful copy visible: an empty selection that still wrote to the
    // clipboard would replace it.
    cb->setText(QStringLiteral("before"));
    placeCaret(p, 3);
    key(p, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(cb->text(), QStringLiteral("before")) << "a caret copies nothing";
    key(p, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(plain(p), QStringLiteral("hello world")) << "a caret cuts nothing";
    selectRange(p, 0, 5);
    // One event covers two things, the Meta variant and an auto-repeated press, and both must
    // still cut.
    key(p, Qt::Key_X, Qt::MetaModifier, true);
    EXPECT_EQ(cb->text(), QStringLiteral("hello"));
    EXPECT_EQ(plain(p), QStringLiteral(" world"));
    EXPECT_EQ(p->editor()->textCursor().position(), 0);
    key(p, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(plain(p), QStringLiteral("hello world"));
    // Sent between the undo and the redo on purpose. Had it undone or changed something, the redo
    // that follows would not bring back " world".
    key(p, Qt::Key_Z, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(plain(p), QStringLiteral("hello world")) << "Ctrl+Alt+Z does nothing";
    key(p, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(plain(p), QStringLiteral(" world"));
    // Paste with the caret after "world" replaces nothing and leaves the caret after the paste.
    cb->setText(QStringLiteral("!!"));
    // " world" has six characters, so 6 is its end, and the two pasted characters move the caret
    // to 8.
    placeCaret(p, 6);
    key(p, Qt::Key_V, Qt::ControlModifier, true);
    EXPECT_EQ(plain(p), QStringLiteral(" world!!"));
    EXPECT_EQ(p->editor()->textCursor().position(), 8);
    cb->clear();
    key(p, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(plain(p), QStringLiteral(" world!!")) << "no text on the clipboard";
    // Each line is 99 letters and a break, 100 characters, repeated 102,400 times: 10,240,000
    // characters. The eight already in the writing are added to that in the expected size.
    const QString huge = QStringLiteral("%1\n").arg(QString(99, QLatin1Char('x'))).repeated(100 * 1024);
    cb->setText(huge);
    key(p, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(plain(p).size(), 8 + huge.size()) << "10 MB from the clipboard";
}

TEST_F(EditorTools, PasteWithoutACaretAppendsAndSelectAllLeavesTheLastBreak) {
    WritingEditorPanel* p = openText(QStringLiteral("first"));
    QGuiApplication::clipboard()->setText(QStringLiteral("+more"));
    // No caret has been placed in this panel, so the text goes to the end and not to position 0,
    // where a fresh cursor stands.
    p->commands()->paste();
    EXPECT_EQ(plain(p), QStringLiteral("first+more"));
    p->commands()->selectAll();
    EXPECT_EQ(p->editor()->textCursor().selectionStart(), 0);
    // "first+more" has ten characters, so the selection stops before the closing break. Were the
    // break included, cutting or typing over everything would take it too.
    EXPECT_EQ(p->editor()->textCursor().selectionEnd(), 10);
    // A file of zero bytes, without even a closing newline, must still open as an empty writing
    // where select all yields the empty range 0 to 0.
    WritingEditorPanel* empty = open(put(QStringLiteral("empty.qdelta"), ""));
    key(empty, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(empty->editor()->textCursor().selectionStart(), 0);
    EXPECT_EQ(empty->editor()->textCursor().selectionEnd(), 0);
}

TEST_F(EditorTools, AnImageCopiesAsOneCharacter) {
    WritingEditorPanel* p = openText(QStringLiteral("ab"));
    placeCaret(p, 1);
    p->insertImageEmbed(QStringLiteral("/nowhere/pic.png"));
    selectRange(p, 0, 4);
    p->commands()->copy();
    const QString copied = QGuiApplication::clipboard()->text();
    // The length shows that the image's path did not travel along as text. In the copy the image
    // is the single character U+FFFC directly after the a.
    ASSERT_EQ(copied.size(), 4);
    EXPECT_EQ(copied.at(0), QLatin1Char('a'));
    EXPECT_EQ(copied.at(1), QChar(QChar::ObjectReplacementCharacter));
}

TEST_F(EditorTools, LookupAddressesKeepOurHostsAndEncodeTheText) {
    using L = WritingEditorCommands::Lookup;
    // Holds characters that have a meaning in an address. Unescaped, the ampersand would begin a
    // new parameter and the hash a fragment, so they must arrive as %26 and %23. A space becomes a
    // plus, which is why a real plus has to be %2B, and the Korean syllable becomes its three
    // UTF-8 bytes.
    const QString hostile = QStringLiteral("a&b #c+d\n한 evil.com/x?y=1");
    const std::vector<std::pair<L, QString>> cases = {
        {L::google, QStringLiteral("https://www.google.com/search?q=a%26b+%23c%2Bd%0A%ED%95%9C+evil.com%2Fx%3Fy%3D1")},
        {L::naver, QStringLiteral("https://search.naver.com/search.naver?query=a%26b+%23c%2Bd%0A%ED%95%9C+evil.com%2Fx%3Fy%3D1")},
        {L::translate, QStringLiteral("https://translate.google.com/?sl=auto&tl=ko&op=translate&text=a%26b+%23c%2Bd%0A%ED%95%9C+evil.com%2Fx%3Fy%3D1")},
        {L::tavirLibrary, QStringLiteral("https://library.tavir-texts.org/search")},
        {L::tavirSite, QStringLiteral("https://www.tavir.org/library/")},
        {L::ocean, QStringLiteral("https://www.tavir-ocean.org/catalog/")},
    };
    // Compares the encoded form, because a decoded address would hide whether the escaping took
    // place. The last three lookups have fixed addresses and ignore the text.
    for (const auto& [lookup, expected] : cases)
        EXPECT_EQ(QString::fromLatin1(WritingEditorCommands::lookupAddress(lookup, hostile).toEncoded()), expected);
    // The translation target follows the language of the app. It is set back at the end because
    // the language service is shared with later tests.
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    EXPECT_TRUE(WritingEditorCommands::lookupAddress(L::translate, QStringLiteral("x")).query().contains(QStringLiteral("tl=ko")));
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
}

TEST_F(EditorTools, RightClickMenuOffersWhatTheSelectionAllows) {
    WritingEditorPanel* p = openText(QStringLiteral("grace   and peace"));
    // These entries act on selected text and must be disabled without it. Whatever is not listed
    // here, such as paste, has to stay enabled in the same menu.
    const QStringList needText{QStringLiteral("commonCut"), QStringLiteral("commonCopy"), QStringLiteral("ctxSearchGoogle"),
                               QStringLiteral("ctxSearchNaver"), QStringLiteral("ctxSearchTavirLib"), QStringLiteral("ctxSearchTavirOrg"),
                               QStringLiteral("ctxSearchOcean"), QStringLiteral("ctxGoogleTranslate"), QStringLiteral("ctxSendToDoc1"),
                               QStringLiteral("ctxSendToDoc2")};
    // Selects first and then right-clicks, so the menu is built for that selection. The null check
    // is an EXPECT, because an ASSERT returns void and cannot be used in a lambda that returns a
    // value; callers assert again.
    auto menuFor = [&](int a, int b) {
        selectRange(p, a, b);
        QTest::mouseClick(p->editor()->viewport(), Qt::RightButton, Qt::NoModifier, QPoint(40, 20));
        QMenu* menu = p->commands()->openMenu();
        EXPECT_NE(menu, nullptr);
        return menu;
    };
    // The first pair is a bare caret. The second covers the three spaces after "grace", at 5 to 8,
    // and shows that selected blanks count as no text.
    for (auto [a, b] : {std::pair{3, 3}, std::pair{5, 8}}) {
        QMenu* menu = menuFor(a, b);
        ASSERT_NE(menu, nullptr);
        for (QAction* act : menu->actions()) {
            if (act->isSeparator()) continue;
            EXPECT_EQ(act->isEnabled(), !needText.contains(act->objectName())) << act->objectName().toStdString();
        }
        menu->close();
    }
    QMenu* menu = menuFor(0, 5);
    ASSERT_NE(menu, nullptr);
    // The count includes the separators, which is why the next loop has to let them through.
    EXPECT_EQ(menu->actions().size(), 14);
    for (QAction* act : menu->actions()) EXPECT_TRUE(act->isSeparator() || act->isEnabled());
    menu->findChild<QAction*>(QStringLiteral("ctxSearchTavirOrg"), Qt::FindDirectChildrenOnly);
    // Actions are found by object name, not by label or place, so neither translation nor
    // reordering affects the test.
    for (QAction* act : menu->actions())
        if (act->objectName() == QLatin1String("ctxSearchTavirOrg")) act->trigger();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].toString(), QStringLiteral("https://www.tavir.org/library/"));
    // This lookup's address carries no text, so the selected word reaches the user by way of the
    // clipboard, ready to be pasted into the site.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("grace"));
    // The inbox is shared and may already hold entries, so the check is for one more and not for a
    // fixed number.
    const int before = diffInbox().doc2().size();
    // "and peace" starts at 8, after five letters and three spaces, and its nine characters end at
    // 17.
    menu = menuFor(8, 17);
    for (QAction* act : menu->actions())
        if (act->objectName() == QLatin1String("ctxSendToDoc2")) act->trigger();
    ASSERT_EQ(diffInbox().doc2().size(), before + 1);
    EXPECT_EQ(diffInbox().doc2().last(), QStringLiteral("and peace"));
}

// The area runs from 100 to 500 with a band of 36 along each edge. The expected steps fit 5 plus
// 0.6 for each unit of depth into the band: 480 is 16 deep, so 5 + 9.6 = 14.6. Depth stops
// counting at 36, which gives 26.6 even for 700. Exactly on the band's inner line, at 464 or 136,
// nothing scrolls, and upward steps are negative.
TEST_F(EditorTools, AutoScrollStepsByTheDistanceToTheEdge) {
    const std::vector<std::tuple<double, std::optional<double>>> cases = {
        {510, 26.6}, {480, 14.6}, {465, 5.6}, {464, std::nullopt}, {700, 26.6}, {300, std::nullopt}, {136, std::nullopt}, {90, -26.6}, {120, -14.6},
    };
    for (const auto& [y, step] : cases) {
        const auto got = WritingEditorCommands::autoScrollStep(y, 100, 500);
        // Must be an ASSERT, since the value is dereferenced next whenever a step is expected, and
        // an empty optional may not be read.
        ASSERT_EQ(got.has_value(), step.has_value()) << y;
        if (step) {
            EXPECT_NEAR(*got, *step, 1e-9) << y;
        }
    }
}

TEST_F(EditorTools, DraggingPastTheBottomScrollsUntilTheEnd) {
    QString text;
    for (int i = 0; i < 400; ++i) text += QStringLiteral("line %1 of a long writing\n").arg(i);
    WritingEditorPanel* p = openText(text);
    QWidget* vp = p->editor()->viewport();
    QScrollBar* bar = p->editor()->verticalScrollBar();
    // The drag needs room for many steps; with a short text the first one could already reach the
    // end.
    ASSERT_GT(bar->maximum(), 200);
    QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, QPoint(30, 30));
    // Taken before any scrolling, because afterwards the same point lies over another line.
    const int pressedAt = p->editor()->cursorForPosition(QPoint(30, 30)).position();
    // Ten pixels below the editor's bottom edge, turned into viewport coordinates because that is
    // the widget receiving the mouse events.
    const QPoint below = vp->mapFromGlobal(p->editor()->mapToGlobal(QPoint(30, p->editor()->height() + 10)));
    // A move names no button of its own but lists the left one as held. Without that it would be a
    // hover and not a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(below), QPointF(vp->mapToGlobal(below)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &move);
    ASSERT_TRUE(p->commands()->autoScrolling());
    const int start = bar->value();
    // Ticks by hand directly after reading the bar, with no event loop in between, so exactly one
    // step is measured. The bar holds whole numbers, hence the tolerance of 1 around 26.6.
    p->commands()->tick();
    EXPECT_NEAR(bar->value() - start, 26.6, 1.0);
    // From here the timer does the work, and the scrolling must end by itself once the bar can go
    // no further.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !p->commands()->autoScrolling(); }, 20000));
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(p->editor()->textCursor().anchor(), pressedAt) << "the selection keeps the pressed place";
    EXPECT_GT(p->editor()->textCursor().position(), text.size() - 200) << "the selection reaches the end";
    // Back inside the band's middle the scrolling stops at once.
    QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, QPoint(30, 60));
    // Ten pixels under the top edge lies in the upper band. The view is at its end here, so there
    // is room to scroll up.
    const QPoint near = vp->mapFromGlobal(p->editor()->mapToGlobal(QPoint(30, 10)));
    QMouseEvent up(QEvent::MouseMove, QPointF(near), QPointF(vp->mapToGlobal(near)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &up);
    EXPECT_TRUE(p->commands()->autoScrolling());
    const QPoint middle(30, vp->height() / 2);
    QMouseEvent back(QEvent::MouseMove, QPointF(middle), QPointF(vp->mapToGlobal(middle)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &back);
    EXPECT_FALSE(p->commands()->autoScrolling());
    QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, middle);
}

// An append longer than the lazy layout limit must not move the view or the selection, must count
// as one change, and still has to be laid out in full afterwards.
TEST_F(EditorTools, ALongAppendKeepsThePlaceAndIsOneUndoStep) {
    QString text;
    for (int i = 0; i < 400; ++i) text += QStringLiteral("line %1 of a long writing\n").arg(i);
    WritingEditorPanel* p = openText(text);
    QScrollBar* bar = p->editor()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 200);
    // Well inside the old text and away from its end, so any cursor movement caused by the append
    // shows up in the checks below.
    selectRange(p, 5000, 5010);
    // Scrolled to the end, where a layout begun again from the start would not reach.
    bar->setValue(bar->maximum());
    const int scrolled = bar->value();
    const int oldMaximum = bar->maximum();
    const QSizeF page = p->document()->pageSize();
    const QString before = plain(p);
    QString added;
    QString lastLine;
    // Goes at least 100 characters over the limit. Each line carries the length reached so far, so
    // no two are alike and finding the last one proves that the end arrived.
    while (added.size() < WritingEditorCommands::kLazyLayoutChars + 100) {
        lastLine = QStringLiteral("added line %1").arg(added.size());
        added += lastLine + QLatin1Char('\n');
    }
    p->insertPlainText(added);
    // The insertion closes with a break of its own, so the result has one newline more than the
    // text that was handed over.
    EXPECT_EQ(plain(p), before + added + QStringLiteral("\n"));
    EXPECT_EQ(p->editor()->textCursor().anchor(), 5000);
    EXPECT_EQ(p->editor()->textCursor().position(), 5010);
    EXPECT_EQ(bar->value(), scrolled) << "the view stays where it was";
    // An unchanged page size shows that the append did not alter the layout's width, which would
    // wrap the old lines anew.
    EXPECT_EQ(p->document()->pageSize(), page);
    EXPECT_TRUE(p->isDirty()) << "the autosave is on its way";
    // The rest is laid out afterwards, down to the new end.
    const QTextBlock last = p->document()->lastBlock().previous();
    // A block has lines only once it has been laid out, and the bar's range grows as the layout
    // goes down. Both together show that the deferred part was finished.
    ASSERT_TRUE(QTest::qWaitFor([&] { return last.layout() && last.layout()->lineCount() > 0 && bar->maximum() > oldMaximum; }, 20000));
    EXPECT_EQ(bar->value(), scrolled);
    ASSERT_TRUE(awaitTask(p->save()));
    // The file is read as raw JSON, where a break is written as a backslash and an n. That is why
    // the search text contains escaped backslashes.
    EXPECT_TRUE(MyWritingsService::read(p->path()).contains(lastLine + QStringLiteral("\\n\\n"))) << "the delta holds the whole text";
    p->commands()->undo();
    EXPECT_EQ(plain(p), before);
    p->commands()->redo();
    EXPECT_EQ(plain(p), before + added + QStringLiteral("\n"));
}

// The words begin at 5, 10 and 15, and the text ends at 19. The steps build on each other, as
// every replacement changes the text that the next search sees.
TEST_F(EditorTools, FindBarFindsWrapsAndReplaces) {
    WritingEditorPanel* p = openText(QStringLiteral("aaaa Word word WORD"));
    p->setFindShown(true);
    WritingFindBar* bar = p->findBar();
    bar->findField()->setText(QStringLiteral("Word"));
    placeCaret(p, 19);
    bar->findNext();
    EXPECT_EQ(p->editor()->textCursor().selectionStart(), 5) << "wraps to the first match";
    // With case respected there is a single match, and it is already selected. The search has to
    // go round the whole text and arrive at it again.
    bar->setCaseSensitive(true);
    bar->findNext();
    EXPECT_EQ(p->editor()->textCursor().selectionStart(), 5);
    bar->setCaseSensitive(false);
    // Replace one: first selects, then replaces the selected match and selects the next.
    bar->replaceField()->setText(QStringLiteral("X"));
    placeCaret(p, 0);
    // The selected "aa" is not a match, so the first replaceOne changes nothing and just moves to
    // the match at 5. That keeps a replacement from hitting text the user has not been shown.
    selectRange(p, 0, 2);
    bar->replaceOne();
    EXPECT_EQ(plain(p), QStringLiteral("aaaa Word word WORD")) << "another text is selected";
    EXPECT_EQ(p->editor()->textCursor().selectionStart(), 5);
    bar->replaceOne();
    EXPECT_EQ(plain(p), QStringLiteral("aaaa X word WORD"));
    // Replacing "Word" by "X" shortens the text by three, so the next match moves from 10 to 7.
    EXPECT_EQ(p->editor()->textCursor().selectionStart(), 7);
    // Matches do not overlap: "aaaa" holds two and becomes "cc". Counting every possible start
    // would give three.
    bar->findField()->setText(QStringLiteral("aa"));
    bar->replaceField()->setText(QStringLiteral("c"));
    bar->replaceAll();
    EXPECT_EQ(plain(p), QStringLiteral("cc X word WORD"));
    EXPECT_EQ(lastSnack(p), QStringLiteral("Replaced 2"));
    EXPECT_TRUE(p->isDirty());
    bar->findField()->setText(QStringLiteral("zzz"));
    bar->findNext();
    EXPECT_EQ(lastSnack(p), QStringLiteral("No match found"));
    // Read as a regular expression without case, this would swallow everything from the X on.
    // Taken literally it occurs nowhere.
    bar->findField()->setText(QStringLiteral("x.*"));
    bar->replaceAll();
    EXPECT_EQ(plain(p), QStringLiteral("cc X word WORD")) << "patterns are text";
    // The blanks belong to the search text and are not trimmed, so both go away with the word. The
    // empty replacement is valid and deletes.
    bar->findField()->setText(QStringLiteral(" word "));
    bar->replaceField()->clear();
    bar->replaceAll();
    EXPECT_EQ(plain(p), QStringLiteral("cc XWORD"));
    // "Word" was searched several times and is listed once. The search for "zzz" found nothing and
    // is missing as well.
    EXPECT_EQ(bar->history(), QStringList{QStringLiteral("Word")}) << "replace all records nothing";
}

TEST_F(EditorTools, HistoryMenuFindsAndComesBackNextTime) {
    WritingEditorPanel* p = openText(QStringLiteral("alpha beta gamma"));
    p->setFindShown(true);
    WritingFindBar* bar = p->findBar();
    // No search has been made yet, so there is no list to offer and the button stays hidden.
    EXPECT_FALSE(bar->historyButton()->isVisible());
    for (const char* q : {"alpha", "beta", "gamma"}) {
        bar->findField()->setText(QString::fromLatin1(q));
        // Return in the field runs the search and records it, which is how the list fills here,
        // newest first.
        QTest::keyClick(bar->findField(), Qt::Key_Return);
    }
    EXPECT_EQ(bar->history(), (QStringList{QStringLiteral("gamma"), QStringLiteral("beta"), QStringLiteral("alpha")}));
    ASSERT_TRUE(bar->historyButton()->isVisible());
    ASSERT_EQ(bar->historyMenu()->actions().size(), 3);
    // Index 2 is the oldest entry. Choosing it fills the field, searches at once and moves the
    // entry to the front instead of adding it twice.
    bar->historyMenu()->actions()[2]->trigger();
    EXPECT_EQ(bar->findField()->text(), QStringLiteral("alpha"));
    EXPECT_EQ(p->editor()->textCursor().selectedText(), QStringLiteral("alpha"));
    EXPECT_EQ(bar->history().first(), QStringLiteral("alpha"));
    // A second panel on another writing starts with the same list, so the history does not belong
    // to one panel or one file.
    WritingEditorPanel* again = openText(QStringLiteral("x"));
    EXPECT_EQ(again->findBar()->history(), bar->history());
    // Hidden and shown again, the texts stay.
    p->setFindShown(false);
    p->setFindShown(true);
    EXPECT_EQ(bar->findField()->text(), QStringLiteral("alpha"));
    // Blanks alone count as no text, so nothing is saved and the message asks for input.
    bar->findField()->setText(QStringLiteral("  "));
    bar->registerToDict();
    EXPECT_EQ(lastSnack(p), QStringLiteral("Type the text to find first"));
    // The surrounding blanks are trimmed before saving, unlike in a search, where they count.
    bar->findField()->setText(QStringLiteral(" 오래된 "));
    bar->replaceField()->setText(QStringLiteral("낡은"));
    bar->registerToDict();
    EXPECT_EQ(lastSnack(p), QStringLiteral("Saved to the rewrite entries"));
    EXPECT_EQ(loadUserRewriteEntries().last(), (RewriteEntry{QStringLiteral("오래된"), QStringLiteral("낡은"), QStringLiteral("사용자추가"), QString()}));
}

// Adds what the correction tests share: a panel opened with the app in Korean, and a lookup for
// its rows.
class CorrectionPanel : public EditorTools {
  protected:
    // The language is set before the panel opens, so the panel comes up in Korean. It is called
    // once per panel, as toggling a second time would close it again.
    KoreanCorrectionPanel* run(WritingEditorPanel* p) {
        L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
        p->toggleCorrection();
        EXPECT_TRUE(p->correctionShown());
        return p->correctionPanel();
    }
    // Restores the language here and not at the end of each test, because a failing ASSERT leaves
    // the test body early.
    void TearDown() override {
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        EditorTools::TearDown();
    }
    // Needs both sides of the pair, since one source can have several rows with different targets.
    // Returns -1 when there is no such row. Applying or keeping a hit changes the list, so an
    // index has to be looked up again after each of those calls.
    static int hitIndex(KoreanCorrectionPanel* k, const QString& from, const QString& to) {
        for (int i = 0; i < k->hits().size(); ++i)
            if (k->hits()[i].from == from && k->hits()[i].to == to) return i;
        return -1;
    }
};

TEST_F(CorrectionPanel, ConvertingOneRowOfASourceRemovesTheOther) {
    WritingEditorPanel* p = openText(QStringLiteral("도시에서의 밤과 숲에서의 아침"));
    KoreanCorrectionPanel* k = run(p);
    ASSERT_GE(k->hits().size(), 2);
    EXPECT_EQ(k->hits()[0], (CorrectionHit{QStringLiteral("에서의"), QStringLiteral("에서"), QStringLiteral("안전자동"), QStringLiteral("구조 군더더기 제거"), 2}));
    const int second = hitIndex(k, QStringLiteral("에서의"), QStringLiteral("의"));
    // Greater than 0 because row 0 is the other suggestion for the same source. The test needs
    // both rows to be there before one is converted.
    ASSERT_GT(second, 0);
    // Through the row's own button.
    QTest::mouseClick(k->hitList()->viewport(), Qt::LeftButton, Qt::NoModifier, k->convertRect(0).center());
    // One click converts both places. No source text is left after that, which is why the second
    // row has to disappear too.
    EXPECT_EQ(plain(p), QStringLiteral("도시에서 밤과 숲에서 아침"));
    EXPECT_EQ(hitIndex(k, QStringLiteral("에서의"), QStringLiteral("의")), -1);
    QTextCursor c(p->document());
    // A cursor reports the format of the character before it. Position 3 therefore reads the one
    // at index 2, the first character of the converted text.
    c.setPosition(3);
    EXPECT_EQ(c.charFormat().background().color().name(), QStringLiteral("#90caf9"));
    EXPECT_TRUE(p->isDirty());
}

TEST_F(CorrectionPanel, DeletionAlternativesAndKeptPairs) {
    WritingEditorPanel* p = openText(QStringLiteral("나의 길의 끝, 서서히 며칠 후"));
    KoreanCorrectionPanel* k = run(p);
    // The target here is a label that stands for leaving the source out. Applying it must remove
    // the text and not write the label.
    const int del = hitIndex(k, QStringLiteral("의"), QStringLiteral("의 생략"));
    ASSERT_GE(del, 0);
    EXPECT_EQ(k->hits()[del].count, 2);
    k->applyHit(k->hits()[del]);
    EXPECT_EQ(plain(p), QStringLiteral("나 길 끝, 서서히 며칠 후"));
    QTextCursor at(p->document());
    // Reads the character just before the first deletion, where a mark would show if the change
    // had coloured its neighbour.
    at.setPosition(1);
    EXPECT_NE(at.charFormat().background().color().name(), QStringLiteral("#90caf9")) << "a deletion marks nothing";
    const int alt = hitIndex(k, QStringLiteral("서서히"), QStringLiteral("조금씩 / 천천히"));
    ASSERT_GE(alt, 0);
    // A target listing alternatives is written as it stands, slash included, and the choice is
    // left to the writer.
    k->applyHit(k->hits()[alt]);
    EXPECT_TRUE(plain(p).contains(QStringLiteral("조금씩 / 천천히")));
    int afters = 0;
    for (const CorrectionHit& h : k->hits()) afters += h.from == QStringLiteral("후") && h.to == QStringLiteral("뒤");
    // The same pair is listed in two rows. Keeping one of them must drop both, which the following
    // check for -1 confirms.
    EXPECT_EQ(afters, 2);
    k->keepHit(k->hits()[hitIndex(k, QStringLiteral("후"), QStringLiteral("뒤"))]);
    EXPECT_EQ(hitIndex(k, QStringLiteral("후"), QStringLiteral("뒤")), -1);
    // Switching away and back makes the panel build its list again, so the kept pair must be
    // remembered apart from the list itself.
    k->chooseLanguage(QStringLiteral("en"));
    k->chooseLanguage(QStringLiteral("ko"));
    EXPECT_EQ(hitIndex(k, QStringLiteral("후"), QStringLiteral("뒤")), -1) << "kept for the panel's life";
    // Keeping applies to the exact pair. The longer source that contains the same word is still
    // offered.
    EXPECT_GE(hitIndex(k, QStringLiteral("며칠 후"), QStringLiteral("며칠 뒤")), 0);
    // Jumping selects the first occurrence.
    k->selectHit(k->hits()[hitIndex(k, QStringLiteral("며칠 후"), QStringLiteral("며칠 뒤"))]);
    EXPECT_EQ(p->editor()->textCursor().selectedText(), QStringLiteral("며칠 후"));
}

TEST_F(CorrectionPanel, UserEntriesDictionariesAndWidths) {
    // The replacement contains its own source, so the text still holds a match after the change
    // and the row must not vanish.
    saveUserRewriteEntries({RewriteEntry{QStringLiteral("X"), QStringLiteral("XY"), QStringLiteral("사용자추가"), QString()}});
    WritingEditorPanel* p = openText(QStringLiteral("X marks"));
    KoreanCorrectionPanel* k = run(p);
    const int mine = hitIndex(k, QStringLiteral("X"), QStringLiteral("XY"));
    ASSERT_GE(mine, 0);
    k->applyHit(k->hits()[mine]);
    EXPECT_EQ(plain(p), QStringLiteral("XY marks"));
    EXPECT_GE(hitIndex(k, QStringLiteral("X"), QStringLiteral("XY")), 0) << "found again inside its rendering";
    // A new dictionary is selected at once and has nothing.
    auto adding = k->addTermDict();
    // The task stays pending until the dialog is answered. Awaiting it before accept() would wait
    // for an answer that nobody gives.
    QDialog* dialog = waitDialog<QDialog>("kNewDictDialog");
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QLineEdit*>()->setText(QStringLiteral(" 내 사전 "));
    dialog->accept();
    awaitTask(std::move(adding));
    EXPECT_EQ(k->source(), QStringLiteral("userterm"));
    EXPECT_NE(k->dictId(), QStringLiteral("default"));
    EXPECT_TRUE(k->hits().isEmpty());
    EXPECT_EQ(k->hintLabel()->text(), L10nService::instance().tr(QStringLiteral("wepNoCorrections")));
    // Asks whether the button would show within the panel, which does not depend on the window
    // itself being on screen.
    EXPECT_TRUE(k->deleteButton()->isVisibleTo(k));
    // Remembered now, because deleting switches the panel back to the default dictionary and its
    // id.
    const QString made = k->dictId();
    auto deleting = k->deleteTermDict();
    QDialog* confirm = waitDialog<QDialog>("kDeleteDictDialog");
    ASSERT_NE(confirm, nullptr);
    confirm->accept();
    awaitTask(std::move(deleting));
    EXPECT_EQ(k->dictId(), QStringLiteral("default"));
    for (const UserTermDict& d : k->dicts()) EXPECT_NE(d.id, made);
    // The default one is only emptied.
    saveUserTermEntries({RewriteEntry{QStringLiteral("marks"), QStringLiteral("signs"), QString(), QString()}}, QStringLiteral("default"), QStringLiteral("ko"));
    // A term dictionary is chosen by its id with "term:" in front.
    k->chooseSource(QStringLiteral("term:default"));
    EXPECT_EQ(hitIndex(k, QStringLiteral("marks"), QStringLiteral("signs")), 0);
    auto emptying = k->deleteTermDict();
    confirm = waitDialog<QDialog>("kDeleteDictDialog");
    ASSERT_NE(confirm, nullptr);
    confirm->accept();
    awaitTask(std::move(emptying));
    EXPECT_TRUE(k->hits().isEmpty());
    // After the deletion the default dictionary is still listed, although its entries are gone.
    // The panel always has one to fall back on.
    EXPECT_EQ(k->dicts().first().id, QStringLiteral("default"));

    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    const std::vector<std::pair<CorrectionHit, QString>> details = {
        {CorrectionHit{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("안전자동"), QStringLiteral("안전"), 1}, QStringLiteral("안전")},
        {CorrectionHit{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("안전자동"), QStringLiteral("안전"), 2}, QStringLiteral("2 places · 안전")},
        {CorrectionHit{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("사용자추가"), QString(), 1}, QString()},
        {CorrectionHit{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("사용자추가"), QString(), 7}, QStringLiteral("7 places")},
    };
    // The number of places is shown from two on, and a dot joins it to the note when there is one.
    // With one place and no note the line is empty. The category does not appear in any of the
    // results.
    for (const auto& [hit, line] : details) EXPECT_EQ(KoreanCorrectionPanel::detailLine(hit), line) << hit.count;
    // The results fit the smallest of three values: the preferred width, 60 percent of the
    // available width, and 620. So 620 in 500 gives 300, and 360 in 300 gives 180.
    const std::vector<std::tuple<double, int, int>> widths = {{360, 1200, 360}, {620, 500, 300}, {360, 300, 180}, {700, 2000, 620}};
    for (const auto& [pref, avail, shown] : widths) EXPECT_EQ(KoreanCorrectionPanel::shownWidth(pref, avail), shown);
    // Dragging left widens the panel: 360 with -40 gives 400. The result stays within 260 and 620,
    // so 500 to the right stops at 260 instead of going negative.
    EXPECT_EQ(KoreanCorrectionPanel::draggedWidth(360, 500), 260);
    EXPECT_EQ(KoreanCorrectionPanel::draggedWidth(360, -500), 620);
    EXPECT_EQ(KoreanCorrectionPanel::draggedWidth(360, -40), 400);
}

// Answers the file dialogs from a script. openAnswer and saveAnswer are set before a command runs,
// and saveAsked tells how often a place to save was asked for.
class FileCommands : public EditorTools {
  protected:
    void SetUp() override {
        EditorTools::SetUp();
        dialogs = &FakeFileDialogs::install();
    }
    void TearDown() override {
        PluginRegistry::instance().clear();
        // Two tests install their own opener or plugins for the whole process. Clearing them here
        // keeps a lambda with references to a test's locals from outliving that test.
        AiMessageExportService::setOpenerForTests(nullptr);
        EditorTools::TearDown();
    }
    // Set anew in each SetUp and not deleted here; the fixture merely points to the installed
    // object.
    FakeFileDialogs* dialogs = nullptr;
};

TEST_F(FileCommands, ImportOfNothingReadableShowsTheEmptyMessage) {
    WritingEditorPanel* p = openText(QStringLiteral("kept"));
    // Three ways to have no text: nothing but blanks, a byte sequence that is not valid UTF-8, and
    // control bytes. The last one gives its length because the leading zero byte would otherwise
    // end the literal at once.
    for (const auto& [name, bytes] : std::vector<std::pair<QString, QByteArray>>{
             {QStringLiteral("blank.txt"), " \n\t "}, {QStringLiteral("latin.txt"), "caf\xE9"}, {QStringLiteral("bin.txt"), QByteArray("\x00\x01", 2)}}) {
        dialogs->openAnswer = {put(name, bytes)};
        // Awaited directly, without answering a dialog. If the import still asked where to put the
        // text, the task would not finish here.
        awaitTask(p->importExternalFile());
        EXPECT_EQ(lastSnack(p), QStringLiteral("The file has no text to import")) << name.toStdString();
        EXPECT_EQ(plain(p), QStringLiteral("kept"));
    }
}

TEST_F(FileCommands, ImportIntoTheWritingOrAsANewOne) {
    WritingEditorPanel* p = openText(QStringLiteral("start"));
    placeCaret(p, 2);
    // Starts with a UTF-8 byte order mark, which must not end up in the writing. The heading sign
    // stays as plain text.
    const QString md = put(QStringLiteral("Notes.md"), "\xEF\xBB\xBF# Heading\nbody");
    dialogs->openAnswer = {md};
    auto importing = p->importExternalFile();
    QDialog* choice = waitDialog<QDialog>("wepImportChoice");
    ASSERT_NE(choice, nullptr);
    choice->findChild<QPushButton*>(QStringLiteral("editorImportToCurrent"))->click();
    awaitTask(std::move(importing));
    EXPECT_EQ(plain(p), QStringLiteral("start# Heading\nbody\n")) << "at the end, whatever the caret";
    // Taken after the first import, so the later checks show that importing as a new writing, or
    // dismissing the dialog, leaves this one alone.
    const QString before = plain(p);
    // The same file is imported twice. The second run finds the name taken and must pick a
    // numbered one instead of overwriting the first.
    for (const char* expected : {"Notes.qdelta", "Notes (1).qdelta"}) {
        auto again = p->importExternalFile();
        choice = waitDialog<QDialog>("wepImportChoice");
        ASSERT_NE(choice, nullptr);
        choice->findChild<QPushButton*>(QStringLiteral("editorImportAsNew"))->click();
        awaitTask(std::move(again));
        const QString made = QDir(MyWritingsService::root()).filePath(QString::fromUtf8(expected));
        ASSERT_TRUE(QFile::exists(made)) << expected;
        // Compares parsed JSON, so spacing in the file does not matter. The text has gained the
        // closing newline that the source file lacked.
        EXPECT_EQ(JsonText::parse(MyWritingsService::read(made)), JsonText::parse(QStringLiteral(R"([{"insert":"# Heading\nbody\n"}])")));
        ASSERT_TRUE(openEditorFileRequest().value());
        EXPECT_EQ(*openEditorFileRequest().value(), (DocumentRequest{made, true}));
    }
    EXPECT_EQ(plain(p), before);
    // Without its extension this name is a single blank, so the new writing gets the fallback
    // name.
    dialogs->openAnswer = {put(QStringLiteral(" .txt"), "text")};
    auto blank = p->importExternalFile();
    choice = waitDialog<QDialog>("wepImportChoice");
    ASSERT_NE(choice, nullptr);
    choice->findChild<QPushButton*>(QStringLiteral("editorImportAsNew"))->click();
    awaitTask(std::move(blank));
    EXPECT_TRUE(QFile::exists(QDir(MyWritingsService::root()).filePath(QStringLiteral("Imported.qdelta"))));
    // Dismissed: nothing happens.
    auto dismissed = p->importExternalFile();
    choice = waitDialog<QDialog>("wepImportChoice");
    ASSERT_NE(choice, nullptr);
    choice->reject();
    awaitTask(std::move(dismissed));
    EXPECT_EQ(plain(p), before);
}

TEST_F(FileCommands, ExportsThroughTheNotesExporter) {
    // Blanks and breaks count as empty, and the message has to come before any question about
    // where to save.
    WritingEditorPanel* blank = openText(QStringLiteral("  \n \n"));
    awaitTask(blank->exportEditor(NoteExportFormat::txt));
    EXPECT_EQ(lastSnack(blank), QStringLiteral("There is nothing to export"));
    EXPECT_EQ(dialogs->saveAsked, 0);
    WritingEditorPanel* p = openText(QStringLiteral("은혜와 평화\nGrace and peace"));
    // An empty answer is a cancelled dialog. The count still rises to 1, which tells this case
    // from the one above, where nothing was asked.
    dialogs->saveAnswer.clear();
    awaitTask(p->exportEditor(NoteExportFormat::txt));
    EXPECT_EQ(dialogs->saveAsked, 1);
    EXPECT_TRUE(p->window()->findChildren<QDialog*>(QStringLiteral("wepExportDone")).isEmpty()) << "cancelled: nothing";
    const QString expectedBody = p->plainText();
    const std::vector<std::pair<NoteExportFormat, QString>> formats = {
        {NoteExportFormat::txt, QStringLiteral("out.txt")}, {NoteExportFormat::md, QStringLiteral("out.md")},
        {NoteExportFormat::docx, QStringLiteral("out.docx")}, {NoteExportFormat::pdf, QStringLiteral("out.pdf")}};
    for (const auto& [format, file] : formats) {
        dialogs->saveAnswer = QDir(folder).filePath(file);
        auto exporting = p->exportEditor(format);
        // The export finishes only when this dialog is closed, so it is read and accepted before
        // the task is awaited.
        QDialog* done = waitDialog<QDialog>("wepExportDone");
        ASSERT_NE(done, nullptr) << file.toStdString();
        const QString shown = done->findChild<QLabel*>()->text();
        EXPECT_TRUE(shown.contains(NoteExportFormatX::label(format))) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QStringLiteral("1 item"))) << shown.toStdString();
        done->accept();
        awaitTask(std::move(exporting), 30000);
    }
    for (NoteExportFormat f : {NoteExportFormat::txt, NoteExportFormat::md}) {
        const QString path = QDir(folder).filePath(f == NoteExportFormat::txt ? QStringLiteral("out.txt") : QStringLiteral("out.md"));
        // The expected bytes come from the notes exporter itself, given the panel's text and
        // title. This pins what the panel hands over, while the next line checks the content on
        // its own.
        EXPECT_EQ(bytesOf(path), NotesExportService::buildText({NoteExportEntry{QString(), expectedBody}}, f, p->title()).toUtf8());
        EXPECT_TRUE(QString::fromUtf8(bytesOf(path)).contains(QStringLiteral("은혜와 평화\nGrace and peace")));
    }
    // Returns the exit code and standard output of a command-line tool. The tools have to be on
    // the PATH, so this test depends on the machine having them installed.
    auto runTool = [](const QString& tool, const QStringList& args) {
        QProcess proc;
        proc.start(tool, args);
        proc.waitForFinished(30000);
        return std::pair{proc.exitCode(), QString::fromUtf8(proc.readAllStandardOutput())};
    };
    // A docx file is a zip archive, and -t checks every entry in it without unpacking.
    EXPECT_EQ(runTool(QStringLiteral("unzip"), {QStringLiteral("-t"), QDir(folder).filePath(QStringLiteral("out.docx"))}).first, 0);
    const QString pdf = QDir(folder).filePath(QStringLiteral("out.pdf"));
    EXPECT_EQ(runTool(QStringLiteral("pdfinfo"), {pdf}).first, 0);
    const auto fonts = runTool(QStringLiteral("pdffonts"), {pdf});
    EXPECT_TRUE(fonts.second.contains(QStringLiteral("yes"))) << "embedded fonts";
    // The dash sends the text to standard output. Getting the words back, Korean included, shows
    // that the PDF holds real text and not merely drawn shapes.
    const auto words = runTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    EXPECT_TRUE(words.second.contains(QStringLiteral("Grace and peace"))) << words.second.toStdString();
    EXPECT_TRUE(words.second.contains(QStringLiteral("은혜와 평화"))) << words.second.toStdString();
}

TEST_F(FileCommands, PrintFallsBackToOpeningThenReports) {
    WritingEditorPanel* p = openText(QStringLiteral("to print"));
    const QString bin = QDir(folder).filePath(QStringLiteral("bin"));
    QDir().mkpath(bin);
    const QString log = QDir(folder).filePath(QStringLiteral("lp.log"));
    const QString lp = QDir(bin).filePath(QStringLiteral("lp"));
    QFile script(lp);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // Stands in for the print command and logs its first argument, the path to be printed. arg()
    // fills %1 and leaves the %s of printf alone, as it replaces numbered markers only.
    script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\nexit 0\n").arg(log).toUtf8());
    script.close();
    // Without the execute permission the script would not be run as a command.
    QFile::setPermissions(lp, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray oldPath = qgetenv("PATH");
    // Put in front, so this script is found before a real lp, while other tools remain reachable.
    qputenv("PATH", bin.toUtf8() + ":" + oldPath);
    awaitTask(p->exportEditor(NoteExportFormat::pdf, true), 30000);
    EXPECT_EQ(dialogs->saveAsked, 0) << "printing asks nowhere";
    const QString printed = QString::fromUtf8(bytesOf(log)).trimmed();
    EXPECT_TRUE(printed.endsWith(p->title() + QStringLiteral(".pdf"))) << printed.toStdString();
    // The file has to stay after the command returns, because a print system may read it later.
    EXPECT_TRUE(QFile::exists(printed));
    // lp fails: the PDF is opened instead; that fails too: the message.
    qputenv("PATH", QByteArray("/nonexistent"));
    QStringList openedPdfs;
    // Captures a local list by reference, so this opener must not stay installed past the test; it
    // is replaced below and cleared in TearDown.
    AiMessageExportService::setOpenerForTests([&](const QString& path) {
        openedPdfs << path;
        return true;
    });
    awaitTask(p->exportEditor(NoteExportFormat::pdf, true), 30000);
    EXPECT_EQ(openedPdfs.size(), 1);
    AiMessageExportService::setOpenerForTests([](const QString&) { return false; });
    awaitTask(p->exportEditor(NoteExportFormat::pdf, true), 30000);
    EXPECT_EQ(lastSnack(p), QStringLiteral("No application could open the PDF to print it"));
    // The environment is the whole process's, and later tests look up their tools through this
    // variable.
    qputenv("PATH", oldPath);
}

} // namespace
} // namespace zelvora::test

namespace zelvora::test {
namespace {

// Saves the tools' screens under build/ for a look by eye.
TEST_F(FileCommands, ScreensForALook) {
    // Goes to the folder named by the environment variable, or to the current directory when it is
    // not set. The pictures are meant to remain, so they are not put in the test's temporary
    // folder.
    const QString out = QDir(qEnvironmentVariable("ZELVORA_BUILD_DIR", QDir::currentPath())).filePath(QStringLiteral("writing_tools_png"));
    ASSERT_TRUE(QDir().mkpath(out));
    // Waits for running animations first, since a menu or dialog caught while fading in would give
    // a different picture each time.
    auto save = [&](QWidget* w, const char* name) {
        EXPECT_TRUE(test::waitAnimationsSettled(w->window())) << name;
        const QPixmap shot = w->grab();
        EXPECT_FALSE(shot.isNull()) << name;
        EXPECT_TRUE(shot.save(QDir(out).filePath(QString::fromLatin1(name) + QStringLiteral(".png")))) << name;
    };
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    WritingEditorPanel* p = openText(QStringLiteral("도시에서의 밤은 서서히 깊어 갔다. 며칠 후 나의 벗이 찾아왔다.\nGrace and peace."));
    selectRange(p, 0, 5);
    // Opens the menu directly at a point and not by a click, so no mouse press can disturb the
    // selection.
    p->commands()->showContextMenu(p->editor()->mapToGlobal(QPoint(60, 40)));
    save(p->commands()->openMenu(), "menu_with_selection");
    p->commands()->openMenu()->close();
    placeCaret(p, 3);
    p->commands()->showContextMenu(p->editor()->mapToGlobal(QPoint(60, 40)));
    save(p->commands()->openMenu(), "menu_without_selection");
    p->commands()->openMenu()->close();
    p->setFindShown(true);
    // Three successful searches fill the history, which the button and the menu pictured next
    // depend on.
    for (const char* q : {"서서히", "며칠", "peace"}) {
        p->findBar()->findField()->setText(QString::fromUtf8(q));
        p->findBar()->findNext();
    }
    save(p->findBar(), "find_bar");
    // popup() returns at once, whereas exec() would hold the test until the menu is closed.
    p->findBar()->historyMenu()->popup(p->findBar()->historyButton()->mapToGlobal(QPoint(0, 20)));
    save(p->findBar()->historyMenu(), "find_history_menu");
    p->findBar()->historyMenu()->close();
    p->toggleCorrection();
    save(p, "correction_panel");
    dialogs->openAnswer = {put(QStringLiteral("Notes.md"), "# 가져올 글")};
    auto importing = p->importExternalFile();
    QDialog* choice = waitDialog<QDialog>("wepImportChoice");
    ASSERT_NE(choice, nullptr);
    save(choice, "import_choice");
    // The picture was the only purpose. Rejecting lets the pending import end without changing the
    // writing.
    choice->reject();
    awaitTask(std::move(importing));
    dialogs->saveAnswer = QDir(folder).filePath(QStringLiteral("shot.txt"));
    auto exporting = p->exportEditor(NoteExportFormat::txt);
    QDialog* done = waitDialog<QDialog>("wepExportDone");
    ASSERT_NE(done, nullptr);
    save(done, "export_done");
    done->accept();
    awaitTask(std::move(exporting));
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
}

TEST_F(EditorTools, UnshapedRunsHoldOnlySyllablesThatNothingJoins) {
    using Runs = std::vector<std::pair<int, int>>;
    // Pairs are start and length in UTF-16 units. A run may include blanks between syllables but
    // neither begins nor ends with one: "가 나  다" is one run of 6, while " 가나 " gives 1 and 2. A
    // syllable followed by something that may combine with it is left out, so in the jamo case 각
    // at 1 is missing and the next run starts at 3.
    const std::vector<std::pair<QString, Runs>> cases = {
        {QStringLiteral("가나다"), {{0, 3}}},
        {QStringLiteral("가 나  다"), {{0, 6}}},
        {QStringLiteral(" 가나 "), {{1, 2}}},
        {QStringLiteral("abc 가나. 다"), {{4, 2}, {8, 1}}},
        // A trailing jamo, a tone mark or a joiner composes with the syllable before it.
        {QStringLiteral("가각\u11A8다"), {{0, 1}, {3, 1}}},
        {QStringLiteral("가 각\u302E"), {{0, 1}}},
        {QStringLiteral("가\u200D나"), {{2, 1}}},
        {QStringLiteral("한\U0001F600"), {}},
        {QStringLiteral("\u1112\u119E\u11AB \uA960\u1161"), {}},
        {QStringLiteral("ㄱㅏ office"), {}},
        {QString(), {}},
    };
    for (const auto& [text, expected] : cases) {
        const QList<QTextLayout::FormatRange> runs = WritingEditorCommands::unshapedRuns(text);
        Runs got;
        for (const QTextLayout::FormatRange& r : runs) {
            got.push_back({r.start, r.length});
            EXPECT_EQ(r.format.fontStyleStrategy(), QFont::PreferNoShaping) << text.toStdString();
        }
        EXPECT_EQ(got, expected) << text.toStdString();
    }
}

// The same text laid out by an editor with its commands and by a bare document, drawn to images.
TEST_F(EditorTools, UnshapedRunsDrawExactlyAsShapedText) {
    const QFont font = colorTheme().font;
    // The comparison makes sense only for a font that draws plain syllables the same without
    // shaping.
    if (!WritingEditorCommands::syllablesNeedNoShaping(font)) GTEST_SKIP() << "this font shapes Hangul syllables";
    struct Block {
        QString text;
        bool bold = false;
        bool justify = false;
    };
    // Mixes syllables with curly quotes, brackets, digits and a dash, so runs begin and end in the
    // middle of lines.
    const QString prose = QStringLiteral("하늘과 바람과 별과 시. 그는 말했다, “안녕?” 1,234원 (괄호) 『책』 — 끝!");
    const std::vector<Block> blocks = {
        {prose},
        {QStringLiteral("office affinity AVATAR ToWa 가나 fi")},
        {QStringLiteral("\u1112\u119E\u11AB\u1100\u1173\u11AF \u1100\u119E\u1105\u119E\u11B7 가\u11A8 \uA960\u1161 \u1100\uD7B0 다")},
        {prose.repeated(4), false, true},
        {QStringLiteral("굵은 한글 글씨"), true},
    };
    QTextEdit edit;
    edit.setFont(font);
    // Attaching the commands is the one difference between the two documents; the bare one is laid
    // out by Qt alone.
    WritingEditorCommands commands(&edit, [] { return true; }, &edit);
    QTextDocument bare;
    bare.setDefaultFont(font);
    for (QTextDocument* doc : {edit.document(), &bare}) {
        // The same fixed width for both, so lines break at the same places unless skipping the
        // shaping changes an advance.
        doc->setTextWidth(420);
        QTextCursor c(doc);
        for (size_t i = 0; i < blocks.size(); ++i) {
            if (i > 0) c.insertBlock();
            QTextBlockFormat bf;
            if (blocks[i].justify) bf.setAlignment(Qt::AlignJustify);
            // Set for every block, because insertBlock carries the previous block's format on and
            // the justified paragraph would pass its alignment to the bold one.
            c.setBlockFormat(bf);
            QTextCharFormat cf;
            if (blocks[i].bold) cf.setFontWeight(QFont::Bold);
            c.insertText(blocks[i].text, cf);
        }
    }
    // Without this check the images could match simply because no run had been marked at all.
    EXPECT_FALSE(edit.document()->firstBlock().layout()->formats().isEmpty()) << "the prose is laid out unshaped";
    EXPECT_TRUE(edit.document()->findBlockByNumber(4).layout()->formats().isEmpty()) << "bold stays shaped";
    auto draw = [](QTextDocument* doc) {
        // The height comes from the document, so a difference in layout already shows as a
        // difference in size. Two extra pixels leave room at the bottom.
        QImage image(420, int(doc->size().height()) + 2, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        doc->drawContents(&p);
        return image;
    };
    const QImage hinted = draw(edit.document());
    const QImage shaped = draw(&bare);
    ASSERT_EQ(hinted.size(), shaped.size());
    // The pictures are written only when they differ, to show where.
    if (hinted != shaped) {
        hinted.save(QDir(screenshotFolder()).filePath(QStringLiteral("unshaped-runs.png")));
        shaped.save(QDir(screenshotFolder()).filePath(QStringLiteral("shaped-runs.png")));
    }
    EXPECT_TRUE(hinted == shaped);
}

TEST_F(EditorTools, PastedHangulLeavesNothingInTheWritingAndReshapesWhenJamoArrive) {
    WritingEditorPanel* p = openText(QStringLiteral("앞"));
    QGuiApplication::clipboard()->setText(QStringLiteral("가나다라\n마바 사"));
    placeCaret(p, 1);
    p->commands()->paste();
    ASSERT_EQ(plain(p), QStringLiteral("앞가나다라\n마바 사"));
    WritingEditorPanel* same = openText(QStringLiteral("앞가나다라\n마바 사"));
    // Compares with a writing opened from a file with the same text. Equal deltas mean that
    // pasting stored no formatting of its own.
    EXPECT_EQ(RichTextDelta::toText(*p->document()), RichTextDelta::toText(*same->document()));
    // Goes through each fragment's stored format. The unshaped runs belong in the block's layout,
    // which is not saved, and must not leak into the document.
    for (QTextBlock b = p->document()->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            EXPECT_FALSE(it.fragment().charFormat().hasProperty(QTextFormat::FontStyleStrategy));
    EXPECT_FALSE(p->editor()->textCursor().charFormat().hasProperty(QTextFormat::FontStyleStrategy)) << "typing inherits nothing";
    // What comes before holds with any font. The rest needs a font for which runs are made at all.
    if (!WritingEditorCommands::syllablesNeedNoShaping(p->document()->defaultFont())) GTEST_SKIP() << "this font shapes Hangul syllables";
    QTextLayout* first = p->document()->firstBlock().layout();
    // The first paragraph is 앞 plus the four pasted syllables, so a single run of 5 covers it.
    ASSERT_EQ(first->formats().size(), 1);
    EXPECT_EQ(first->formats().at(0).length, 5);
    // A trailing jamo typed after 나 composes with it: that syllable goes back to shaping.
    typeAt(p, 3, QStringLiteral("\u11A8"));
    std::vector<std::pair<int, int>> runs;
    for (const QTextLayout::FormatRange& r : p->document()->firstBlock().layout()->formats()) runs.push_back({r.start, r.length});
    // The text is now 앞가나, the jamo at 3, then 다라. The syllable at 2 and the jamo fall out,
    // leaving 0 to 2 and 4 to 6.
    EXPECT_EQ(runs, (std::vector<std::pair<int, int>>{{0, 2}, {4, 2}}));
    p->editor()->undo();
    EXPECT_EQ(p->document()->firstBlock().layout()->formats().size(), 1);
}

// Text being composed is shown in the layout but is not yet part of the document, and the input
// method's formats live where the unshaped runs do. The commands must not overwrite them while a
// composition is open.
TEST_F(EditorTools, AnInputMethodsCompositionKeepsItsOwnFormats) {
    QTextEdit edit;
    edit.setFont(colorTheme().font);
    WritingEditorCommands commands(&edit, [] { return true; }, &edit);
    edit.setPlainText(QStringLiteral("가나다"));
    edit.moveCursor(QTextCursor::End);
    QTextCharFormat underline;
    underline.setFontUnderline(true);
    // Start and length count from the beginning of the composed text, not from the beginning of
    // the paragraph.
    const QList<QInputMethodEvent::Attribute> composing = {{QInputMethodEvent::TextFormat, 0, 1, underline}};
    QInputMethodEvent start(QStringLiteral("라"), composing);
    QApplication::sendEvent(&edit, &start);
    // Committing one syllable while the next is composed changes the writing under the composition.
    QInputMethodEvent next(QStringLiteral("ㅁ"), composing);
    // One event commits 라 and goes on composing the next letter, so the document changes while a
    // composition is still visible.
    next.setCommitString(QStringLiteral("라"));
    QApplication::sendEvent(&edit, &next);
    QTextLayout* layout = edit.document()->firstBlock().layout();
    ASSERT_EQ(layout->preeditAreaText(), QStringLiteral("ㅁ"));
    // A single format means that no unshaped run was added beside the underline, although four
    // committed syllables are there.
    ASSERT_EQ(layout->formats().size(), 1);
    // The commit made the text four characters long, so the composition's offset 0 lands at 4 in
    // the paragraph.
    EXPECT_EQ(layout->formats().at(0).start, 4);
    EXPECT_TRUE(layout->formats().at(0).format.fontUnderline());
    // An empty composition together with a commit string ends the input, after which the runs may
    // be set again.
    QInputMethodEvent done(QString(), {});
    done.setCommitString(QStringLiteral("마"));
    QApplication::sendEvent(&edit, &done);
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("가나다라마"));
    EXPECT_TRUE(layout->preeditAreaText().isEmpty());
    if (!WritingEditorCommands::syllablesNeedNoShaping(edit.document()->defaultFont())) GTEST_SKIP() << "this font shapes Hangul syllables";
    ASSERT_EQ(layout->formats().size(), 1);
    EXPECT_EQ(layout->formats().at(0).length, 5) << "the composed writing is laid out unshaped again";
}

} // namespace
} // namespace zelvora::test
