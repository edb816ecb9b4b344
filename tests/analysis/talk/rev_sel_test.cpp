/*
 * Drives real Qt widgets with synthetic mouse, keyboard, wheel and context-menu events and checks
 * how selections inside a wrapper become an analysis talk. RevSel wraps a child and reports the
 * latest selection made in the texts under it; a right click then opens a GlobalSelectionMenu
 * whose analysis row calls the function held by revTalkOpener(), which the fixture replaces with a
 * recorder. RevColFrame is tested separately for its height cap, its scrolling and its growth
 * while hidden, and RevTextStyle for the fonts and line heights it hands out. Positions are
 * measured from laid-out widgets, so a test builds its widgets, shows the host and settles before
 * it aims at text.
 */
#include "platform/preferences.h"
#include "services/settings/l10n_service.h"
#include "support/temp_home.h"
#include "ui/selection/global_selection_menu.h"
#include "ui/reader/revision/rev_col_frame.h"
#include "ui/reader/revision/rev_sel.h"
#include "ui/reader/revision/rev_text_style.h"
#include "ui/reader/ruby_text_view.h"
#include "support/window_drag.h"

#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <tuple>

namespace zelvora::test {
namespace {

// Layout requests travel one parent per turn of the event loop.
void settle() {
    // Six turns is a fixed bound, not a wait for some condition: a size change that has to climb
    // through more nested parents than that can still be under way when this returns.
    for (int turn = 0; turn < 6; ++turn) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
    }
}

// Selectable by mouse only, as the revision views make them: such a label takes no focus.
QLabel* selectableLabel(const QString& text, QWidget* parent = nullptr) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

// Where `prefix` ends in a one-line label, half a line down.
QPoint after(const QLabel* label, const QString& prefix, int nudge) {
    // The x offset is the width of the prefix counted from the label's left edge, so it is right
    // only for left-aligned, unwrapped text such as selectableLabel makes. The nudge moves the
    // point a pixel or so off the character boundary.
    const QFontMetrics fm(label->font());
    return {fm.horizontalAdvance(prefix) + nudge, fm.height() / 2};
}

// A press, a move and a release, as a mouse drag over the label does.
void drag(QLabel* label, QPoint from, QPoint to) {
    // Points are in the label's own coordinates. The stop halfway gives the label a move while the
    // button is down before the pointer reaches its end, and the release is what completes the
    // selection.
    QTest::mousePress(label, Qt::LeftButton, {}, from);
    QTest::mouseMove(label, (from + to) / 2);
    QTest::mouseMove(label, to);
    QTest::mouseRelease(label, Qt::LeftButton, {}, to);
}

void click(QLabel* label, QPoint at) {
    QTest::mousePress(label, Qt::LeftButton, {}, at);
    QTest::mouseRelease(label, Qt::LeftButton, {}, at);
}

// Selects "beta" in a label reading "alpha beta gamma".
void dragBeta(QLabel* label) {
    // The start lies one pixel inside "beta" and the end one pixel before its right edge, so the
    // text cursor snaps to the nearest boundaries, 6 and 10, and neither space is taken along.
    drag(label, after(label, QStringLiteral("alpha "), 1), after(label, QStringLiteral("alpha beta"), -1));
}

bool rightClick(QWidget* target, QPoint at) {
    // QApplication offers an unaccepted context-menu event to the parent widgets in turn, so the
    // result tells whether the target or something around it took the request, not the target
    // alone.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
    QApplication::sendEvent(target, &event);
    return event.isAccepted();
}

// Scrolls the menu's analysis row into view and clicks it.
void clickAnalysis(GlobalSelectionMenu* menu) {
    // A failed ASSERT here ends this helper but not the calling test, which is why callers check
    // the number of recorded talks before they read one.
    QAbstractButton* check = menu->rowButton(QStringLiteral("analysis"));
    ASSERT_NE(check, nullptr);
    if (auto* scroll = menu->findChild<QScrollArea*>()) scroll->ensureWidgetVisible(check);
    QTest::mouseClick(check, Qt::LeftButton);
}

// Lists plain QMenu popups, the kind a text widget opens for itself. The tests expect this list to
// stay empty while a GlobalSelectionMenu is visible, and so tell the two menus apart.
QList<QMenu*> shownMenus() {
    QList<QMenu*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* menu = qobject_cast<QMenu*>(w); menu && menu->isVisible()) out << menu;
    return out;
}

// Replaces three pieces of process-wide state (preferences, locale, talk opener) and builds a
// fresh host for each test. RevSelAcross also calls SetUp and TearDown by hand inside a test, so
// both must stay repeatable on one object.
class RevSelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        // Expected messages such as "Please verify this part" are compared as English text, so the
        // locale is fixed before anything is built.
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        // The recorder captures this and writes to talks, so it must not stay installed longer
        // than the fixture lives; TearDown swaps it for an empty function.
        revTalkOpener() = [this](QWidget* context, qint64 pid, std::optional<QString> first) {
            talks.append({context, pid, first});
        };
        host = std::make_unique<QWidget>();
        column = new QVBoxLayout(host.get());
        host->resize(480, 400);
    }
    void TearDown() override {
        // Popups are top-level windows that could outlast a test and be counted by the next
        // shownMenus(), so they are closed while the widgets that opened them still exist.
        for (QMenu* menu : shownMenus())
            menu->close();
        revTalkOpener() = {};
        host.reset();
        // Objects released with deleteLater() are not destroyed by ordinary event processing
        // outside a running event loop. Asking for this event type by name destroys them before
        // the next test starts.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void showHost() {
        host->show();
        // Offsets and clicks depend on final geometry, so the window has to be exposed first and
        // its layouts settled after that.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
        settle();
    }

    // Owns the whole widget tree. The raw pointers kept by the tests and by column belong to it
    // and dangle once it is reset.
    std::unique_ptr<QWidget> host;
    QVBoxLayout* column = nullptr;
    // One entry for each call of the opener: the context widget, the paragraph id and the optional
    // first message. Neither SetUp nor TearDown empties it, so a test that rebuilds the fixture by
    // hand must clear it.
    QList<std::tuple<QWidget*, qint64, std::optional<QString>>> talks;
};

TEST_F(RevSelTest, FactoryWrapsOnlyOutsideAWrapper) {
    auto* label = selectableLabel(QStringLiteral("a"));
    // The host has no wrapper above it, so the factory makes one, gives it the host as parent and
    // moves the label into it.
    QWidget* made = revSel(label, 7, host.get());
    auto* outer = qobject_cast<RevSel*>(made);
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(outer->child(), label);
    EXPECT_EQ(outer->paragraphId(), 7);
    EXPECT_EQ(outer->parentWidget(), host.get());
    EXPECT_EQ(label->parentWidget(), outer);

    // Deeper inside the wrapper, directly under it, and the wrapper itself: nothing is added.
    auto* box = new QWidget;
    auto* boxLayout = new QVBoxLayout(box);
    auto* inBox = new RevSel(box, 8, host.get());
    auto* deep = selectableLabel(QStringLiteral("b"));
    // An enclosing wrapper suppresses a new one, but the requested parent is still applied: the
    // label comes back unwrapped and sits under box. The id 9 is dropped, since box already
    // belongs to the wrapper with id 8.
    EXPECT_EQ(revSel(deep, 9, box), deep);
    EXPECT_EQ(deep->parentWidget(), box);
    boxLayout->addWidget(deep);
    EXPECT_EQ(RevSel::enclosing(deep), inBox);
    auto* direct = selectableLabel(QStringLiteral("c"));
    EXPECT_EQ(revSel(direct, 9, inBox), direct);
    EXPECT_EQ(direct->parentWidget(), inBox);
    // Handing in a wrapper returns that same object, and the id passed with it does not overwrite
    // the first: 7 stays, 3 is ignored.
    EXPECT_EQ(revSel(outer, 3, host.get()), outer);
    EXPECT_EQ(outer->paragraphId(), 7);
    // Without a parent the child's own place decides.
    EXPECT_EQ(revSel(deep, 9), deep);
    // With no parent given and none of its own, the label has no wrapper around it and gets one.
    // Nothing owns that wrapper, hence the explicit delete, which takes the label along.
    auto* loose = selectableLabel(QStringLiteral("d"));
    auto* wrapped = qobject_cast<RevSel*>(revSel(loose, 4));
    ASSERT_NE(wrapped, nullptr);
    EXPECT_EQ(wrapped->child(), loose);
    delete wrapped;
    // A null child gives null back even with a parent, so no empty wrapper is created.
    EXPECT_EQ(revSel(nullptr, 1, host.get()), nullptr);
}

TEST_F(RevSelTest, LabelDragIsRememberedAndAClickClearsIt) {
    auto* body = new QWidget;
    auto* bodyLayout = new QVBoxLayout(body);
    // The wrapper is built around a body that holds no text yet, so it has to notice children that
    // arrive later and not just those present in its constructor.
    auto* sel = new RevSel(body, 5, host.get());
    column->addWidget(sel);
    // Made after the wrapper, as a rebuilt record view makes its lines.
    QLabel* label = selectableLabel(QStringLiteral("alpha beta gamma"), body);
    bodyLayout->addWidget(label);
    showHost();

    dragBeta(label);
    ASSERT_EQ(label->selectedText(), QStringLiteral("beta"));
    EXPECT_EQ(sel->latestSelection(), QStringLiteral("beta"));

    // The point lies in "gamma", outside the selected word. A press and release without movement
    // leaves an empty selection, and the wrapper must report that emptiness instead of keeping
    // "beta".
    click(label, after(label, QStringLiteral("alpha beta g"), 0));
    EXPECT_FALSE(label->hasSelectedText());
    EXPECT_EQ(sel->latestSelection(), QString());

    // The keyboard selects too.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Focus can land here because the keyboard flag was just added; with the mouse flag alone the
    // label would not take it. Ctrl+A then changes the selection without any mouse release, so
    // releases cannot be the wrapper's sole trigger.
    label->setFocus();
    QTest::keyClick(label, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(sel->latestSelection(), QStringLiteral("alpha beta gamma"));
}

TEST_F(RevSelTest, TextEditAndLineEditSelectionsAreRemembered) {
    auto* body = new QWidget;
    auto* bodyLayout = new QVBoxLayout(body);
    auto* sel = new RevSel(body, 5, host.get());
    column->addWidget(sel);
    auto* line = new QLineEdit(QStringLiteral("one two"));
    bodyLayout->addWidget(line);
    showHost();
    // A browser added to a shown wrapper is found once it is complete.
    auto* browser = new QTextBrowser(body);
    browser->setPlainText(QStringLiteral("first line\nsecond line"));
    bodyLayout->addWidget(browser);
    settle();

    QTextCursor c = browser->textCursor();
    // "first " ends at position 6 and "second" at 17, counting the paragraph break at 10 as one
    // character. QTextCursor reports that break as U+2029, so the expected newline shows that the
    // wrapper converts it.
    c.setPosition(6);
    c.setPosition(17, QTextCursor::KeepAnchor);
    browser->setTextCursor(c);
    EXPECT_EQ(sel->latestSelection(), QStringLiteral("line\nsecond"));

    // Start 4 and length 3 pick "two". The browser still holds its own selection, so this shows
    // that the most recent change wins over an older one in another widget.
    line->setSelection(4, 3);
    EXPECT_EQ(sel->latestSelection(), QStringLiteral("two"));

    // Collapsing the browser's selection counts as the newest change. The result is empty although
    // nothing has touched the line edit since "two" was selected there: the wrapper does not fall
    // back to another text.
    c.clearSelection();
    browser->setTextCursor(c);
    EXPECT_EQ(sel->latestSelection(), QString());

    // A real drag over the browser's page.
    const QRect first = browser->cursorRect(QTextCursor(browser->document()));
    // A text browser receives its mouse input on the viewport, so events go there. The last point,
    // 400 pixels to the right, lies beyond the end of the words, and the selection stops at the
    // end of that line instead of running into the second.
    QTest::mousePress(browser->viewport(), Qt::LeftButton, {}, first.center());
    QTest::mouseMove(browser->viewport(), first.center() + QPoint(40, 0));
    QTest::mouseMove(browser->viewport(), first.center() + QPoint(400, 0));
    QTest::mouseRelease(browser->viewport(), Qt::LeftButton, {}, first.center() + QPoint(400, 0));
    EXPECT_EQ(sel->latestSelection(), QStringLiteral("first line"));
}

// The rule under test: a latest selection that is not blank is trimmed and used; otherwise the
// region is asked for what it has selected at that moment, also trimmed; failing that, the result
// is empty.
TEST(RevSelText, PrefersTheLatestThenTheRegionNow) {
    enum class Region { none, lineWithSelection, lineWithout, button, paragraphs };
    struct Case {
        const char* name;
        QString latest;
        Region region;
        QString expected;
    };
    const Case cases[] = {
        {"latest wins", QStringLiteral("  picked \n"), Region::lineWithSelection, QStringLiteral("picked")},
        {"empty latest reads the region", QString(), Region::lineWithSelection, QStringLiteral("now")},
        {"blank latest reads the region", QStringLiteral(" \t "), Region::lineWithSelection,
         QStringLiteral("now")},
        {"region without a selection", QString(), Region::lineWithout, QString()},
        {"no region", QString(), Region::none, QString()},
        {"region that holds no text", QString(), Region::button, QString()},
        {"paragraphs keep their break", QString(), Region::paragraphs, QStringLiteral("a\nb")},
    };
    for (const Case& c : cases) {
        // Stays null in the "no region" row, so revSelText has to accept a null region and answer
        // with an empty string.
        std::unique_ptr<QWidget> region;
        switch (c.region) {
        case Region::none:
            break;
        case Region::lineWithSelection:
        case Region::lineWithout: {
            auto line = std::make_unique<QLineEdit>(QStringLiteral("x  now  y"));
            // Six characters from index 1 of "x  now  y" are "  now ", so the expected "now" also
            // proves that the region's text is trimmed at both ends.
            if (c.region == Region::lineWithSelection) line->setSelection(1, 6);
            region = std::move(line);
            break;
        }
        case Region::button:
            region = std::make_unique<QPushButton>(QStringLiteral("button"));
            break;
        case Region::paragraphs: {
            auto edit = std::make_unique<QTextEdit>();
            edit->setPlainText(QStringLiteral(" a\nb "));
            // Everything is selected, which includes the outer spaces. Trimming takes those away,
            // while the break between the two paragraphs survives as a newline.
            edit->selectAll();
            region = std::move(edit);
            break;
        }
        }
        EXPECT_EQ(revSelText(c.latest, region.get()), c.expected) << c.name;
    }
}

TEST_F(RevSelTest, ContextMenuOpensTheGlobalMenuForTheSelection) {
    auto* body = new QWidget;
    auto* bodyLayout = new QVBoxLayout(body);
    QLabel* label = selectableLabel(QStringLiteral("alpha beta gamma"));
    QLabel* other = selectableLabel(QStringLiteral("another line"));
    bodyLayout->addWidget(label);
    bodyLayout->addWidget(other);
    // Here the labels exist before the wrapper does, the opposite order to the drag test above;
    // both ways of building must be watched.
    auto* sel = new RevSel(body, 42, host.get());
    column->addWidget(sel);
    showHost();

    dragBeta(label);
    const QPoint at = after(label, QStringLiteral("alpha be"), 0);
    EXPECT_TRUE(rightClick(label, at));
    auto* menu = sel->findChild<GlobalSelectionMenu*>();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    // The label has a context menu of its own for selected text. An empty list shows that the
    // wrapper took the request first and that two menus did not open at once.
    EXPECT_TRUE(shownMenus().isEmpty());
    const QPoint pointer = label->mapToGlobal(at);
    // The menu may be shifted to fit the screen, so the check asks only that its horizontal span
    // contains the pointer, not that it starts there.
    EXPECT_LE(menu->geometry().left(), pointer.x());
    EXPECT_GE(menu->geometry().right(), pointer.x());
    clickAnalysis(menu);
    ASSERT_EQ(talks.size(), 1);
    EXPECT_EQ(std::get<0>(talks[0]), sel);
    EXPECT_EQ(std::get<1>(talks[0]), 42);
    EXPECT_EQ(std::get<2>(talks[0]), QStringLiteral("Please verify this part: \"beta\""));
    // The menu's action ends the selection it acted on.
    EXPECT_FALSE(label->hasSelectedText());
    EXPECT_EQ(sel->latestSelection(), QString());
    // The closed menu may still be a child until its deferred deletion runs. Flushing it here also
    // makes sure that the next findChild returns the second menu and not a leftover.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(sel->findChild<GlobalSelectionMenu*>(), nullptr);

    // A selection that no release announced (a view that restores one) is read where it is.
    label->setSelection(6, 4);
    // Guards the premise: a selection set from code reaches the label without the wrapper hearing
    // of it. The right click then falls on the other label, so "beta" can be found only by
    // searching the wrapped region, not the widget under the pointer.
    ASSERT_EQ(sel->latestSelection(), QString());
    EXPECT_TRUE(rightClick(other, QPoint(2, 2)));
    menu = sel->findChild<GlobalSelectionMenu*>();
    ASSERT_NE(menu, nullptr);
    clickAnalysis(menu);
    ASSERT_EQ(talks.size(), 2);
    EXPECT_EQ(std::get<2>(talks[1]), QStringLiteral("Please verify this part: \"beta\""));
}

TEST_F(RevSelTest, WithNothingSelectedTheTextKeepsItsOwnMenu) {
    auto* body = new QWidget;
    auto* bodyLayout = new QVBoxLayout(body);
    QLabel* label = selectableLabel(QStringLiteral("alpha beta gamma"));
    QLabel* gone = selectableLabel(QStringLiteral("alpha beta gamma"));
    auto* line = new QLineEdit(QStringLiteral("a field"));
    bodyLayout->addWidget(label);
    bodyLayout->addWidget(gone);
    bodyLayout->addWidget(line);
    auto* sel = new RevSel(body, 42, host.get());
    column->addWidget(sel);
    showHost();
    // Focus changes are delivered only within an active window, and the step below relies on the
    // label losing its selection when focus goes to the line edit.
    host->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(host.get()));

    // A selection its label dropped unannounced is not kept: focus left it, or it was deleted.
    dragBeta(label);
    ASSERT_EQ(sel->latestSelection(), QStringLiteral("beta"));
    line->setFocus();
    ASSERT_FALSE(label->hasSelectedText());
    // No release or click announced this loss, so the wrapper must compare its remembered text
    // with what the label still has selected when it is asked.
    EXPECT_EQ(sel->latestSelection(), QString());
    dragBeta(gone);
    ASSERT_EQ(sel->latestSelection(), QStringLiteral("beta"));
    // The wrapper's record points at a widget that is now destroyed. Asking for the selection must
    // give an empty string without touching the dead label.
    delete gone;
    EXPECT_EQ(sel->latestSelection(), QString());

    // A plain label has no menu of its own: the request goes on to the views around it.
    EXPECT_FALSE(rightClick(label, QPoint(3, 3)));
    EXPECT_EQ(sel->findChild<GlobalSelectionMenu*>(), nullptr);
    EXPECT_TRUE(shownMenus().isEmpty());

    EXPECT_TRUE(rightClick(line, QPoint(3, 3)));
    EXPECT_EQ(sel->findChild<GlobalSelectionMenu*>(), nullptr);
    // The line edit opens its standard menu, exactly one and with entries, so the wrapper let the
    // request through instead of swallowing it.
    const QList<QMenu*> menus = shownMenus();
    ASSERT_EQ(menus.size(), 1);
    EXPECT_FALSE(menus.first()->actions().isEmpty());
    EXPECT_TRUE(talks.isEmpty());
}

TEST_F(RevSelTest, AWrapperPlacedInsideAnotherServesItsOwnTexts) {
    auto* body = new QWidget;
    auto* bodyLayout = new QVBoxLayout(body);
    auto* outer = new RevSel(body, 1, host.get());
    column->addWidget(outer);
    QLabel* outerLabel = selectableLabel(QStringLiteral("outer words"));
    bodyLayout->addWidget(outerLabel);
    QLabel* innerLabel = selectableLabel(QStringLiteral("alpha beta gamma"));
    // Built without a parent; adding it to the layout puts it under body and thus inside the outer
    // wrapper. From then on both wrappers are ancestors of the label, and the nearer one has to
    // serve it.
    auto* inner = new RevSel(innerLabel, 2);
    bodyLayout->addWidget(inner);
    showHost();

    dragBeta(innerLabel);
    EXPECT_EQ(inner->latestSelection(), QStringLiteral("beta"));
    EXPECT_EQ(outer->latestSelection(), QString());
    EXPECT_TRUE(rightClick(innerLabel, after(innerLabel, QStringLiteral("alpha be"), 0)));
    // The inner wrapper and its menu are descendants of the outer one, so a recursive search would
    // find that menu here as well. Direct children alone show that the outer wrapper opened none.
    EXPECT_EQ(outer->findChildren<GlobalSelectionMenu*>(Qt::FindDirectChildrenOnly).size(), 0);
    auto* menu = inner->findChild<GlobalSelectionMenu*>();
    ASSERT_NE(menu, nullptr);
    clickAnalysis(menu);
    ASSERT_EQ(talks.size(), 1);
    EXPECT_EQ(std::get<1>(talks[0]), 2);
}

class RevColFrameTest : public ::testing::Test {
  protected:
    void SetUp() override {
        host = std::make_unique<QWidget>();
        layout = new QVBoxLayout(host.get());
        // Tall enough for a frame at its full cap of 644 with a short frame below it, so the
        // host's own height does not squeeze either of them.
        host->resize(420, 1400);
    }
    void TearDown() override { host.reset(); }

    static QWidget* lines(int count, const RevTextStyle& style) {
        auto* body = new QWidget;
        auto* bodyLayout = new QVBoxLayout(body);
        bodyLayout->setContentsMargins(0, 0, 0, 0);
        for (int i = 0; i < count; ++i) {
            auto* label = new QLabel(
                style.html(QStringLiteral("%1. 검토 기록 한 줄 — a line of the column").arg(i + 1)));
            // Wrapped text makes a line's height depend on its width. The frame therefore has to
            // size its body by heightForWidth, and a fixed size hint would not be enough.
            label->setWordWrap(true);
            style.applyTo(label);
            bodyLayout->addWidget(label);
        }
        return body;
    }
    void show() {
        // The stretch takes up the spare height of the host, so each frame shows the height it
        // asks for and is not pulled taller by the layout.
        layout->addStretch(1);
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
        settle();
    }

    std::unique_ptr<QWidget> host;
    QVBoxLayout* layout = nullptr;
};

TEST_F(RevColFrameTest, LongColumnStopsAtItsHeightAndScrollsUnderItsBar) {
    auto* longFrame = new RevColFrame(lines(60, revBlueStyle(14)));
    auto* shortBody = lines(2, revBlueStyle(14));
    auto* shortFrame = new RevColFrame(shortBody);
    layout->addWidget(longFrame);
    layout->addWidget(shortFrame);
    show();

    // With no base size passed the cap is 644, which is 46 times 14. TheCapFollowsTheBaseSize
    // passes 10 and expects 460, again 46 times the base.
    EXPECT_EQ(longFrame->maximumHeight(), 644);
    EXPECT_EQ(longFrame->height(), 644);
    QScrollBar* bar = longFrame->verticalScrollBar();
    // One upright bar, at the frame's right edge; nothing scrolls sideways.
    EXPECT_EQ(longFrame->findChildren<QScrollBar*>().size(), 1);
    EXPECT_EQ(bar->orientation(), Qt::Vertical);
    EXPECT_EQ(bar->geometry().right(), longFrame->width() - 1);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_GT(bar->maximum(), 0);
    // The body ends before the bar begins, and the gap between them is exactly kBarRoom, so text
    // never runs under the bar.
    EXPECT_EQ(bar->x() - longFrame->child()->width(), RevColFrame::kBarRoom);

    // A short column takes its own height, its bar still shown; a longer one grows the frame.
    const int before = shortFrame->height();
    EXPECT_EQ(before, shortBody->heightForWidth(shortBody->width()));
    EXPECT_LT(before, 200);
    EXPECT_TRUE(shortFrame->verticalScrollBar()->isVisible());
    EXPECT_EQ(shortFrame->verticalScrollBar()->maximum(), 0);
    // Added while the frame is on screen: the new height has to travel from the body to the frame
    // and on to the host, which is what settle gives time for.
    for (int i = 0; i < 3; ++i)
        shortBody->layout()->addWidget(new QLabel(QStringLiteral("added %1").arg(i)));
    settle();
    EXPECT_GT(shortFrame->height(), before);
    EXPECT_EQ(shortFrame->verticalScrollBar()->maximum(), 0);

    // Each frame keeps its own place.
    bar->setValue(300);
    settle();
    EXPECT_EQ(bar->value(), 300);
    EXPECT_EQ(shortFrame->verticalScrollBar()->value(), 0);
    // Scrolling moves the child itself, so a bar value of 300 puts its top 300 pixels above the
    // frame's.
    EXPECT_EQ(longFrame->child()->mapTo(longFrame, QPoint(0, 0)).y(), -300);

    bar->setValue(0);
    host->resize(420, 1000);
    settle();
    QImage shot = longFrame->grab().toImage();
    // No pixels are compared; the check is that the picture could be written, and the file is left
    // for a person to look at.
    EXPECT_TRUE(shot.save(QDir(screenshotFolder()).filePath(QStringLiteral("rev_col_frame.png"))));
}

TEST_F(RevColFrameTest, TheCapFollowsTheBaseSize) {
    auto* frame = new RevColFrame(lines(60, revBlueStyle(10)), 10);
    layout->addWidget(frame);
    show();
    EXPECT_EQ(frame->height(), 460);
}

// A grid row is made and laid out hidden, below the view: a column that grows there still grows
// its frame, and the child takes its new height, before the row is ever shown.
TEST_F(RevColFrameTest, AHiddenFrameFollowsItsChildsGrowth) {
    QWidget* body = lines(2, revBlueStyle(14));
    auto* frame = new RevColFrame(body);
    layout->addWidget(frame);
    layout->addStretch(1);
    // As the grid lays out a row it made: its nested layouts from the innermost out.
    const auto layOut = [&] {
        QCoreApplication::sendPostedEvents();
        const QList<QWidget*> all = host->findChildren<QWidget*>();
        // findChildren lists a parent before its descendants, so walking the list backwards
        // activates inner layouts first. An outer layout activated earlier would still work from
        // its children's old sizes.
        for (auto it = all.crbegin(); it != all.crend(); ++it)
            if (QLayout* l = (*it)->layout()) l->activate();
        host->layout()->activate();
    };
    layOut();
    ASSERT_FALSE(host->isVisible());
    const int before = frame->height();
    ASSERT_GT(before, 0);
    for (int i = 0; i < 3; ++i) body->layout()->addWidget(new QLabel(QStringLiteral("added %1").arg(i)));
    layOut();
    EXPECT_GT(frame->height(), before);
    EXPECT_EQ(body->height(), body->heightForWidth(body->width()));
    EXPECT_EQ(frame->height(), body->height());
    // Painted off the screen, as the grid paints a row made ahead: the bar has nothing to scroll.
    host->grab();
    EXPECT_EQ(frame->verticalScrollBar()->maximum(), 0);
}

// The frame scrolls its column as a scroll area does: wheel and keys move it by its steps, and a
// wheel roll it cannot take (sideways, or past an end) goes on to what holds it, so the grid scrolls.
TEST_F(RevColFrameTest, WheelAndKeysScrollTheColumnAndPassOnWhatItCannotTake) {
    QWidget* body = lines(60, revBlueStyle(14));
    auto* frame = new RevColFrame(body);
    layout->addWidget(frame);
    show();
    QScrollBar* bar = frame->verticalScrollBar();
    // The table starts from offsets as high as 1000, and the bar would clamp them in a shorter
    // column, giving wrong expected values.
    ASSERT_GT(bar->maximum(), 1000);
    EXPECT_EQ(frame->focusPolicy(), Qt::StrongFocus);
    // An angle of 120 is one wheel notch. With three scroll lines set, for example, one notch
    // moves the column by three single steps.
    const int notch = QApplication::wheelScrollLines() * RevColFrame::kSingleStep;
    const int page = frame->height();
    struct Case {
        const char* what;
        int from;
        std::function<void()> act;
        int to;
        bool passed;
    };
    // What the column's text does not take reaches the frame; what the frame leaves unaccepted the
    // application hands on to the grid.
    bool passed = false;
    // Returns an action to be run later, inside the case loop. The angle is a parameter that is
    // gone by then, so it is captured by value, while frame and passed live in the test body and
    // may be captured by reference.
    const auto roll = [&](QPoint angle) {
        return [&, angle] {
            QWheelEvent wheel(QPointF(20, 20), frame->mapToGlobal(QPointF(20, 20)), QPoint(), angle, Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(frame, &wheel);
            passed = !wheel.isAccepted();
        };
    };
    // The key is copied into the action for the same reason. Key actions never write passed, so
    // their rows carry false.
    const auto key = [&](Qt::Key k) { return [&, k] { QTest::keyClick(frame, k); }; };
    const int end = bar->maximum();
    const Case cases[] = {
        {"wheel down", 0, roll({0, -120}), notch, false},
        {"wheel up", 500, roll({0, 120}), 500 - notch, false},
        {"wheel up at the top", 0, roll({0, 120}), 0, true},
        {"wheel down at the bottom", end, roll({0, -120}), end, true},
        {"wheel sideways", 300, roll({-120, 0}), 300, true},
        {"page down", 0, key(Qt::Key_PageDown), page, false},
        {"page up", 1000, key(Qt::Key_PageUp), 1000 - page, false},
        {"down", 0, key(Qt::Key_Down), RevColFrame::kSingleStep, false},
        {"up", 100, key(Qt::Key_Up), 100 - RevColFrame::kSingleStep, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row sets its own start and clears the flag, so no case depends on the one before
        // it.
        bar->setValue(c.from);
        passed = false;
        c.act();
        EXPECT_EQ(bar->value(), c.to);
        EXPECT_EQ(frame->child()->y(), -c.to);
        EXPECT_EQ(passed, c.passed);
    }
}

TEST(RevBlueStyle, ProposalTextStyle) {
    const RevTextStyle style = revBlueStyle(15);
    EXPECT_EQ(style.color, QColor(QStringLiteral("#263238")));
    EXPECT_EQ(style.size, 15);
    EXPECT_DOUBLE_EQ(style.lineHeight, 1.6);
    // The order matters: Qt tries the families from first to last, so the list is compared as a
    // sequence and not as a set.
    const QStringList families{"KoPubWorldBatang", "NotoSerifKR", "AppleMyungjo", "Batang",
                               "Noto Serif CJK KR"};
    EXPECT_EQ(style.families, families);
    EXPECT_EQ(style.font().families(), families);
    EXPECT_EQ(style.font().pixelSize(), 15);
    EXPECT_EQ(style.charFormat().foreground().color(), style.color);
    EXPECT_EQ(style.charFormat().fontFamilies().toStringList(), families);
    // The style stores a factor, while the block format carries the finished pixel height: 15
    // times 1.6 is 24.
    EXPECT_DOUBLE_EQ(style.blockFormat().lineHeight(), 24.0);
}

// The distance between the first lines of the first block, once laid out at `width`.
double linePitch(QTextDocument& doc, int width) {
    doc.setTextWidth(width);
    // Asking for the size forces the document to be laid out at the new width; line positions read
    // before that could be missing or stale.
    doc.documentLayout()->documentSize();
    const QTextLayout* layout = doc.begin().layout();
    // Two full lines after the first are needed for a distance. A text that wraps to fewer returns
    // -1, which cannot pass for the expected 24.
    if (!layout || layout->lineCount() < 3) return -1;
    return layout->lineAt(2).y() - layout->lineAt(1).y();
}

TEST(RevBlueStyle, LinesAreLaidOutAtTheirHeightInRichTextAndBrowsers) {
    const RevTextStyle style = revBlueStyle(15);
    // Many one-letter words let the text break often, so a width of 60 yields the three or more
    // lines that linePitch needs.
    const QString words = QStringLiteral("한 줄 a b c d e f g h i j k l m n o p q r s t u v w x y z");
    QTextDocument doc;
    doc.setHtml(style.html(words.toHtmlEscaped()));
    EXPECT_NEAR(linePitch(doc, 60), 24.0, 0.5);
    QTextCursor at(&doc);
    // A cursor's character format describes the character before it, so position 1 reads the first
    // character of the text.
    at.setPosition(1);
    EXPECT_EQ(at.charFormat().foreground().color(), style.color);
    EXPECT_EQ(at.charFormat().font().pixelSize(), 15);
    EXPECT_EQ(at.charFormat().fontFamilies().toStringList(), style.families);

    QTextBrowser browser;
    browser.setPlainText(words);
    // Measured before the style is applied, to show that the browser's natural spacing is smaller
    // and that the 24 comes from applyTo.
    const double plain = linePitch(*browser.document(), 60);
    style.applyTo(&browser);
    EXPECT_NEAR(linePitch(*browser.document(), 60), 24.0, 0.5);
    EXPECT_LT(plain, 24.0);
    EXPECT_EQ(browser.palette().color(QPalette::Text), style.color);
    EXPECT_EQ(browser.document()->defaultFont().families(), style.families);

    QLabel label;
    style.applyTo(&label);
    EXPECT_EQ(label.palette().color(QPalette::WindowText), style.color);
    EXPECT_EQ(label.font().pixelSize(), 15);
}

// Three selectable ruby texts with a plain label between the first two, as a card lays out its
// English and Korean texts and the next card's.
class RevSelAcross : public RevSelTest {
  protected:
    // Call after SetUp and only with empty lists: each call appends three views, and the tests
    // index them from 0. It also shows the host, so positions from at() are valid once it returns.
    void build(qint64 pid) {
        auto* body = new QWidget;
        auto* lines = new QVBoxLayout(body);
        for (const QString& t : {QStringLiteral("alpha beta gamma"), QStringLiteral("delta epsilon"),
                                 QStringLiteral("zeta eta")}) {
            auto* v = new RubyTextView(body);
            QFont f;
            f.setPixelSize(16);
            v->setFont(f);
            v->setSelectable(true);
            v->setContent(RubyTextContent{t, {}, {}});
            texts << v;
            // One spy for each text, at the same index as its view. QSignalSpy cannot be copied,
            // so the list holds shared pointers to them.
            finished << std::make_shared<QSignalSpy>(v, &RubyTextView::selectionFinished);
            lines->addWidget(v);
            if (texts.size() == 1) lines->addWidget(new QLabel(QStringLiteral("between"), body));
        }
        lines->addStretch(1);
        sel = new RevSel(body, pid, host.get());
        column->addWidget(sel);
        showHost();
    }
    // Half a line below the top of the line that holds character `pos`, at its left edge.
    static QPoint at(RubyTextView* v, qsizetype pos) {
        return v->selEdge(pos, false) + QPoint(0, QFontMetrics(v->font()).height() / 2 + 2);
    }
    QString selected(int i) const { return texts[i]->selectedText(); }
    // Adds up how often the texts announced a finished selection of their own. Zero after a drag
    // across texts means that none of them claimed its part as a separate selection.
    int ownFinishes() const {
        int n = 0;
        for (const auto& spy : finished) n += int(spy->count());
        return n;
    }

    RevSel* sel = nullptr;
    QList<RubyTextView*> texts;
    QList<std::shared_ptr<QSignalSpy>> finished;
};

TEST_F(RevSelAcross, ADragFromOneTextIntoOthersSelectsAcrossThemInReadingOrder) {
    struct Case {
        const char* name;
        int from;
        qsizetype fromPos;
        int to;
        qsizetype toPos;
        QStringList parts;
        QString whole;
    };
    // Positions count characters, so text 0 from 6 is "beta gamma" and text 1 up to 8 is "delta
    // ep". Parts are joined by newlines in reading order whichever way the drag went. Starting at
    // 16, the very end of text 0, contributes an empty part, and the whole then begins with a
    // newline.
    const QList<Case> cases{
        {"forward into the next text", 0, 6, 1, 8, {"beta gamma", "delta ep", ""}, "beta gamma\ndelta ep"},
        {"backward into the text before", 1, 6, 0, 11, {"gamma", "delta ", ""}, "gamma\ndelta "},
        {"over a whole text", 0, 11, 2, 4, {"gamma", "delta epsilon", "zeta"}, "gamma\ndelta epsilon\nzeta"},
        {"from the very end of a text", 0, 16, 1, 5, {"", "delta", ""}, "\ndelta"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs untouched widgets, so the fixture is rebuilt within the test. The old
        // views die with the host, hence the lists pointing at them must be emptied before build
        // fills them again.
        TearDown();
        SetUp();
        texts.clear();
        finished.clear();
        talks.clear();
        build(42);
        QSignalSpy whole(sel, &RevSel::selectionTextChanged);
        windowDrag(texts[c.from], at(texts[c.from], c.fromPos), texts[c.to], at(texts[c.to], c.toPos));
        for (int i = 0; i < 3; ++i) EXPECT_EQ(selected(i), c.parts[i]) << "text " << i;
        EXPECT_EQ(sel->latestSelection(), c.whole);
        ASSERT_FALSE(whole.isEmpty());
        // A drag may report several intermediate selections, so just the last signal is compared
        // with the final text.
        EXPECT_EQ(whole.last().at(0).toString(), c.whole);
        EXPECT_EQ(ownFinishes(), 0) << "a text's own menu opened for a part of the selection";
        auto* menu = sel->findChild<GlobalSelectionMenu*>();
        ASSERT_NE(menu, nullptr);
        clickAnalysis(menu);
        ASSERT_EQ(talks.size(), 1);
        EXPECT_EQ(std::get<1>(talks[0]), 42);
        // latestSelection keeps edge white space, but the message does not: "gamma\ndelta " is
        // sent without its trailing space, and "\ndelta" without its leading newline.
        EXPECT_EQ(std::get<2>(talks[0]), analysisFirstMessage(c.whole.trimmed(), false));
    }
}

// Back in the text it started in, the drag is that text's own again and its own menu opens.
TEST_F(RevSelAcross, ADragThatComesBackIsTheFirstTextsOwn) {
    build(42);
    // Events go to the window, not to one widget, so Qt routes them as for a real pointer: the
    // text that was pressed keeps receiving the moves while the pointer is over its neighbours.
    QWindow* window = host->windowHandle();
    auto inWindow = [&](int i, qsizetype pos) { return texts[i]->mapTo(host.get(), at(texts[i], pos)); };
    QTest::mousePress(window, Qt::LeftButton, {}, inWindow(0, 0));
    QTest::mouseMove(window, inWindow(1, 3));
    QTest::mouseMove(window, inWindow(2, 2));
    EXPECT_EQ(selected(1), QStringLiteral("delta epsilon"));
    QTest::mouseMove(window, inWindow(0, 5));
    QTest::mouseRelease(window, Qt::LeftButton, {}, inWindow(0, 5));
    EXPECT_EQ(selected(0), QStringLiteral("alpha"));
    // Coming back must undo what the drag had reached: both later texts lose their parts, although
    // text 1 had been selected in full a moment ago.
    EXPECT_EQ(selected(1), QString());
    EXPECT_EQ(selected(2), QString());
    EXPECT_EQ(finished[0]->count(), 1);
    EXPECT_EQ(sel->findChild<GlobalSelectionMenu*>(), nullptr);
}

// An area over many paragraphs: the talk's paragraph comes from the text, the whole first and
// then each part; one text's own selection keeps its own menu; a new press ends the old one.
TEST_F(RevSelAcross, AnAreaFindsTheParagraphOfTheSelectedText) {
    build(0);
    QStringList asked;
    // Maps a piece of text to a paragraph id and a flag for the first message. Here only "delta
    // ep" is known, so the wrapper has to go on after both the whole selection and its first part
    // come back empty.
    sel->setTalkFor([&](const QString& text) -> std::optional<std::pair<qint64, bool>> {
        asked << text;
        if (text == QLatin1String("delta ep")) return std::pair<qint64, bool>{5, true};
        return std::nullopt;
    });
    windowDrag(texts[0], at(texts[0], 6), texts[1], at(texts[1], 8));
    auto* menu = sel->findChild<GlobalSelectionMenu*>();
    ASSERT_NE(menu, nullptr);
    clickAnalysis(menu);
    ASSERT_EQ(talks.size(), 1);
    EXPECT_EQ(std::get<1>(talks[0]), 5);
    // The paragraph was found through one part, yet the message quotes the whole selection; the
    // flag from the lookup is passed on as true.
    EXPECT_EQ(std::get<2>(talks[0]), analysisFirstMessage(QStringLiteral("beta gamma\ndelta ep"), true));
    EXPECT_EQ(asked, (QStringList{"beta gamma\ndelta ep", "beta gamma", "delta ep"}));
    // The menu's action leaves the selection for the next one.
    EXPECT_EQ(selected(0), QStringLiteral("beta gamma"));
    EXPECT_EQ(sel->latestSelection(), QStringLiteral("beta gamma\ndelta ep"));

    QSignalSpy whole(sel, &RevSel::selectionTextChanged);
    windowDrag(texts[2], at(texts[2], 0), texts[2], at(texts[2], 4));
    EXPECT_EQ(selected(0), QString());
    EXPECT_EQ(selected(1), QString());
    EXPECT_EQ(selected(2), QStringLiteral("zeta"));
    EXPECT_EQ(finished[2]->count(), 1) << "one text's selection opens that text's own menu";
    // With the selection inside a single text, the wrapper leaves the right click alone, and the
    // talk count stays at the one from before.
    EXPECT_FALSE(rightClick(texts[2], at(texts[2], 2)));
    EXPECT_EQ(talks.size(), 1);

    // A paragraph's own wrapper inside the area still wraps it.
    auto* label = selectableLabel(QStringLiteral("x"));
    // Contrast with the factory test, where an enclosing wrapper suppressed a new one: an area
    // does not, so single paragraphs within it keep their own ids.
    EXPECT_TRUE(qobject_cast<RevSel*>(revSel(label, 9, sel->child())));
}

} // namespace
} // namespace zelvora::test
