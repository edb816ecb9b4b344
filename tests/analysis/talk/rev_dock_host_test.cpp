/*
 * Checks how side panels share a window with a page. revOpenPanel() takes a factory, a key and a
 * kind, and the dock's host places the resulting frames to the right of the page. A panel of the
 * same kind replaces the one before it, while an unchanged key keeps its widget. Widths are held
 * within bounds, and a dragged width is remembered under the panel's preference key. Without a
 * dock around the page, the talk opens as a modal sheet instead.
 */
#include "analysis/analysis/analysis_fixture.h"
#include "support/temp_home.h"

#include "ui/common/sheets/modal_overlay.h"
#include "ui/reader/revision/rev_dock_ctl.h"
#include "ui/reader/revision/rev_dock_host.h"
#include "ui/reader/revision/rev_side_panel.h"
#include "ui/reader/revision/rev_talk_panel.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

using DockHost = AnalysisFixture;

// Gives a factory, so no widget exists until it is called, and each call makes a new frame. The
// name is also the label's object name, which shown() reads back.
std::function<QWidget*()> labelled(const QString& name, const QString& widthKey, double width) {
    return [name, widthKey, width] {
        auto* label = new QLabel(name);
        label->setObjectName(name);
        return new RevSidePanel(widthKey, width, label);
    };
}

QStringList shown(const RevDockHost& host) {
    QStringList out;
    for (QWidget* panel : host.panels())
        out << static_cast<RevSidePanel*>(panel)->content()->objectName();
    return out;
}

TEST_F(DockHost, PanelsStandRightOfThePageWithTheTalkLast) {
    // Declared before the host, which is given its address, so it is destroyed after it.
    RevDockCtl dock;
    auto* page = new QWidget();
    RevDockHost host(&dock, page);
    host.resize(1600, 900);
    host.show();
    auto hist = revOpenPanel(page, labelled("hist-a", "talk_hist_w", 860), nullptr, "hist:A", "hist");
    auto talk = revOpenPanel(page, labelled("talk-1", "rev_talk_w", 520), nullptr, "talk:1", "talk");
    EXPECT_EQ(shown(host), (QStringList{"hist-a", "talk-1"}));
    QWidget* talkFrame = host.panels().last();
    // Same kind but a new key: the new history takes the old one's place at the left instead of
    // being added.
    auto again = revOpenPanel(page, labelled("hist-b", "talk_hist_w", 860), nullptr, "hist:B", "hist");
    EXPECT_EQ(shown(host), (QStringList{"hist-b", "talk-1"}));
    // The talk kept its key, so the same panel stays.
    EXPECT_EQ(host.panels().last(), talkFrame);
    // Opened last, yet placed before the talk. Here the dock is passed directly, while the calls
    // with nullptr find it from the page.
    auto notes = revOpenPanel(page, labelled("notes", "judge_panel_w", 720), &dock, "notes:A", "notes");
    EXPECT_EQ(shown(host), (QStringList{"hist-b", "notes", "talk-1"}));
    EXPECT_EQ(host.width(), 1600);

    QTest::qWait(0);
    EXPECT_TRUE(revIsDocked(static_cast<RevSidePanel*>(talkFrame)->content()));
    EXPECT_EQ(revDockOf(page), &dock);
    EXPECT_EQ(talkFrame->width(), 520 + RevSidePanel::kHandleWidth);
    EXPECT_EQ(host.panels().first()->width(), 860 + RevSidePanel::kHandleWidth);

    revPanelClose(static_cast<RevSidePanel*>(host.panels()[1])->content());
    EXPECT_EQ(shown(host), (QStringList{"hist-b", "talk-1"}));
    // The page takes what the panels leave.
    const int left = 1600 - (860 + 520 + 2 * RevSidePanel::kHandleWidth);
    // The widths 860 and 520 leave 220 for the page, less two handles. The page gets its width
    // with a later layout, hence the wait.
    EXPECT_TRUE(waitFor([&] { return page->width() == left; }, 2000)) << page->width();
    EXPECT_TRUE(host.grab().save(QDir(screenshotFolder()).filePath(QStringLiteral("rev_dock_hist_talk.png"))));
    // Closing from outside any panel or route does nothing.
    revPanelClose(page);
    EXPECT_EQ(dock.items().size(), 2);
}

TEST_F(DockHost, WidthsKeepToTheirBoundsDockedAndAsASheet) {
    struct Case {
        std::optional<double> stored;
        bool docked;
        int width;
    };
    // No stored width gives the default, 520. On a screen of 1600 a stored 2000 is cut to 960
    // docked, three fifths of the screen, and to 1560 as a sheet. A stored 100 is raised to 320
    // both ways.
    const QList<Case> cases{
        {std::nullopt, true, 520}, {2000.0, true, 960}, {2000.0, false, 1560}, {100.0, true, 320}, {100.0, false, 320},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RevSidePanel::widthFor(c.stored, 520, 1600, c.docked), c.width) << c.stored.value_or(-1) << c.docked;
    // Docked panels never exceed 1400, however wide the screen.
    EXPECT_EQ(RevSidePanel::widthFor(5000.0, 520, 4000, true), 1400);
}

TEST_F(DockHost, DraggingTheHandleWidensAndTheWidthIsRemembered) {
    RevDockCtl dock;
    auto* page = new QWidget();
    RevDockHost host(&dock, page);
    host.resize(1600, 900);
    host.show();
    auto opening = revOpenPanel(page, labelled("talk-1", "rev_talk_w", 520), nullptr, "talk:1", "talk");
    auto* frame = static_cast<RevSidePanel*>(host.panels().first());
    QWidget* handle = frame->findChild<QWidget*>(QStringLiteral("revPanelHandle"));
    ASSERT_TRUE(handle);
    QTest::qWait(0);
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(4, 100));
    // The move goes from x = 4 to x = -96, 100 to the left. The panel stands at the right, so it
    // grows from 520 to 620. The event names the left button as held, which makes it a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(-96, 100), handle->mapToGlobal(QPointF(-96, 100)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &move);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(-96, 100));
    EXPECT_EQ(frame->width(), 620 + RevSidePanel::kHandleWidth);
    // The stored width leaves out the handle, which is added again when a panel is opened.
    EXPECT_EQ(Preferences::instance().getDouble("rev_talk_w"), 620.0);
    // A new panel of the same kind opens at the remembered width.
    auto other = revOpenPanel(page, labelled("talk-2", "rev_talk_w", 520), nullptr, "talk:2", "talk");
    QTest::qWait(0);
    // The factory asks for 520, but the stored 620 wins.
    EXPECT_EQ(host.panels().first()->width(), 620 + RevSidePanel::kHandleWidth);
}

TEST_F(DockHost, WithoutADockTheTalkOpensAsASheetThatItsCloseButtonEnds) {
    QWidget window;
    window.resize(1600, 900);
    auto* page = new QWidget(&window);
    page->resize(1600, 900);
    window.show();
    auto task = showRevTalk(page, p1);
    RevTalkPanel* talk = window.findChild<RevTalkPanel*>();
    ASSERT_TRUE(talk);
    EXPECT_FALSE(revIsDocked(talk));
    ModalOverlay* sheet = ModalOverlay::of(talk);
    ASSERT_TRUE(sheet);
    QTest::qWait(0);
    EXPECT_EQ(sheet->panelGeometry().width(), 520 + RevSidePanel::kHandleWidth);
    // QRect::right() is the last column inside the rectangle, so width() - 1 means the sheet
    // touches the window's right edge.
    EXPECT_EQ(sheet->panelGeometry().right(), sheet->width() - 1);
    QTest::mouseClick(talk->findChild<QAbstractButton*>(QStringLiteral("talkClose")), Qt::LeftButton);
    EXPECT_TRUE(sheet->isFinished());
}

} // namespace
} // namespace zelvora::test
