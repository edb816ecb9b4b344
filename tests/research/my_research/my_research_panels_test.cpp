/*
 * Drives the research widgets in a real window, with hand-made pointer events, and checks both
 * what is shown and what is stored. It starts with the plain geometry of hover previews, then
 * shows previews, the mind-map panel, the dialogs and the whole research page. The fixtures build
 * on each other: Panels hosts a widget, MindPanel adds pictures, and ResearchPage adds a database
 * and a fresh view state. Store, picture box, tray and request object are singletons, so their
 * state lasts beyond a widget. Tests drain the event queue before they look at results that arrive
 * later.
 */
#include "research/my_research/my_research_ui.h"

#include "platform/standard_folders.h"
#include "services/research/hub/research_db_hub.h"
#include "services/writing/ref_tray_service.h"
#include "support/sqlite_file.h"
#include "ui/research/tavir_research_page.h"
#include "ui/study/hover_preview.h"
#include "ui/study/mr_dialogs.h"
#include "ui/study/mr_mind_panel.h"
#include "ui/study/mr_widgets.h"
#include "ui/study/my_research_tree.h"

#include <QEnterEvent>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace zelvora::test {
namespace {

// Pending events are handled first so that the picture shows the finished layout. It takes the
// whole window, whichever widget inside it is passed.
void save(QWidget* w, const QString& name) {
    drain();
    w->window()->grab().save(QDir(screenshotFolder()).filePath(name));
}

TEST(HoverPlacement, PreviewsGoBesideTheChildInsideTheWindow) {
    struct Case {
        const char* name;
        QRect child;
        QSize layer;
        double width;
        bool left;
        QRect box;
    };
    // Sideways, a preview on the left ends 8 before the child: 1300 - 8 - 900 = 392. The free room
    // is the child's x less 12, so x 440 leaves 428 of the wanted 460, and the width shrinks to
    // 428. Its x would be 440 - 8 - 428 = 4 and is moved to 8. With just 100 free the width stops
    // at 240. On the right the preview starts 8 after the child: 0 + 200 + 8 = 208.
    const Case cases[] = {
        // 100 free on each side after the margins: left, 240 wide, moved back to 8 from the edge.
        {"100 free each side", QRect(112, 300, 200, 40), QSize(424, 800), 900, true, QRect(8, 148, 240, 640)},
        {"near the right of a wide window", QRect(1300, 300, 200, 40), QSize(1600, 900), 900, true, QRect(392, 248, 900, 640)},
        {"at the far left", QRect(0, 300, 200, 40), QSize(1600, 900), 900, false, QRect(208, 248, 900, 640)},
        {"more room right but enough left", QRect(440, 300, 100, 40), QSize(1600, 900), 460, true, QRect(8, 248, 428, 640)},
        {"a window 500 high, child low", QRect(600, 450, 100, 30), QSize(1200, 500), 560, true, QRect(32, 12, 560, 476)},
        {"a window 500 high, child high", QRect(600, 0, 100, 30), QSize(1200, 500), 560, true, QRect(32, 12, 560, 476)},
        {"child low in a tall window", QRect(600, 760, 100, 30), QSize(1200, 800), 560, true, QRect(32, 148, 560, 640)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The wanted height is 640, kept 12 from the top and bottom. In a window 900 high the
        // lowest start is 900 - 12 - 640 = 248, so a child at 300 has its preview moved up to
        // there. A window 500 high leaves 500 - 24 = 476, and the preview then fills it from 12
        // down, wherever the child is.
        const HoverPreview::Placement p = HoverPreview::place(c.child, c.layer, c.width, 640);
        EXPECT_EQ(p.left, c.left);
        EXPECT_EQ(p.box, c.box);
    }
}

class Panels : public MyResearchUi {
  protected:
    QWidget* host(QWidget* content, QSize size = QSize(1280, 800)) {
        window = showWindowed(content, size, true);
        // Positions and clicks mean little until the window is on screen and laid out, so this
        // waits for it.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return window.get();
    }
};

TEST_F(Panels, APreviewShowsAfterThePointerRestsAndNeverTakesThePointer) {
    auto* page = new QWidget;
    auto* row = new QHBoxLayout(page);
    auto* below = new QPushButton("under the preview", page);
    below->setObjectName("below");
    below->setMinimumSize(600, 500);
    row->addWidget(below);
    auto* card = new QLabel("card");
    card->setFixedSize(200, 80);
    // The body is built by a function, not passed in as a widget. It asks for a height of 300,
    // well under the 640 limit, so the shown preview can be lower than its box.
    auto* hover = new HoverPreview(card, [] { auto* l = new QLabel("big"); l->setObjectName("previewBody"); l->setMinimumHeight(300); return l; }, 460);
    row->addWidget(hover);
    host(page, QSize(1000, 700));
    const QPointF at(10, 10);
    // The enter event is made by hand, so the result doesn't depend on where the real pointer is.
    QEnterEvent enter(at, at, hover->mapToGlobal(at));
    QEvent leave(QEvent::Leave);

    QApplication::sendEvent(hover, &enter);
    EXPECT_TRUE(hover->waiting());
    QApplication::sendEvent(hover, &leave);
    EXPECT_FALSE(hover->waiting()) << "leaving before the delay shows nothing";
    EXPECT_FALSE(hover->entry());

    // The spy must exist before the pointer enters, or the signal could be missed. The same spy
    // serves again further down, where wait looks for one more signal.
    QSignalSpy shown(hover, &HoverPreview::shown);
    QApplication::sendEvent(hover, &enter);
    ASSERT_TRUE(shown.wait(10000));
    QWidget* entry = hover->entry();
    ASSERT_TRUE(entry);
    // place works in window coordinates, so the card's corner is mapped to the window first.
    const QRect child(card->mapTo(window.get(), QPoint()), card->size());
    const HoverPreview::Placement p = HoverPreview::place(child, window->size(), 460, 640);
    EXPECT_EQ(entry->x(), p.box.x());
    EXPECT_EQ(entry->width(), p.box.width());
    EXPECT_LE(entry->height(), p.box.height());
    EXPECT_TRUE(p.left);
    save(page, "my_research_preview_left.png");
    // The pointer goes through the preview to the button under it.
    const QPoint middle = entry->geometry().center();
    // childAt passes over widgets that let the mouse through. Getting the button, and not the
    // preview that covers it, shows that clicks would reach the button.
    EXPECT_EQ(window->childAt(middle), below);
    QApplication::sendEvent(hover, &leave);
    // The preview may be taken down by a queued event, so the queue runs before the search for
    // leftovers.
    drain();
    EXPECT_FALSE(hover->entry());
    EXPECT_TRUE(window->findChildren<QWidget*>("hoverPreview").isEmpty());

    // Removed from the screen while showing: the preview goes with it.
    QApplication::sendEvent(hover, &enter);
    ASSERT_TRUE(shown.wait(10000));
    hover->hide();
    drain();
    EXPECT_TRUE(window->findChildren<QWidget*>("hoverPreview").isEmpty());
}

TEST_F(Panels, ACardAtTheFarLeftShowsItsPreviewToTheRight) {
    auto* page = new QWidget;
    auto* row = new QHBoxLayout(page);
    // With no margin the card starts at x 0 and has no room on its left, which forces the preview
    // to the other side.
    row->setContentsMargins(0, 0, 0, 0);
    auto* card = new QLabel("card");
    card->setFixedSize(200, 80);
    auto* hover = new HoverPreview(card, [] { auto* l = new QLabel("big"); l->setMinimumHeight(200); return l; }, 560);
    row->addWidget(hover, 0, Qt::AlignTop);
    row->addStretch(1);
    host(page, QSize(1000, 700));
    QSignalSpy shown(hover, &HoverPreview::shown);
    const QPointF at(5, 5);
    QEnterEvent enter(at, at, hover->mapToGlobal(at));
    QApplication::sendEvent(hover, &enter);
    ASSERT_TRUE(shown.wait(10000));
    ASSERT_TRUE(hover->entry());
    EXPECT_EQ(hover->entry()->x(), card->mapTo(window.get(), QPoint()).x() + 200 + 8);
    // The full width fits, since 200 + 8 + 560 = 768 is less than the window's 1000.
    EXPECT_EQ(hover->entry()->width(), 560);
    EXPECT_EQ(hover->entry()->y(), 12) << "held 12 below the top";
    save(page, "my_research_preview_right.png");
}

class MindPanel : public Panels {
  protected:
    void SetUp() override {
        Panels::SetUp();
        // The tray outlives each test, and cards left in it would spoil the counts.
        RefTrayService::instance().clear();
    }
    // Two 3000 × 2000 pictures, one broken file and one missing file in the index.
    void fill() {
        MindImageBox& box = MindImageBox::instance();
        box.load();
        box.addPng(pngBytes(3000, 2000, 0x2E7D32), "1844 · Dawn", 3000, 2000);
        box.addPng(pngBytes(3000, 2000, 0x1565C0), "1863 · Garden", 3000, 2000);
        const QString broken = QDir(MindImageBox::folder()).filePath("mind_broken.png");
        writeFile(broken, "not a png");
        // The two bad entries are written straight into the stored index, because addPng works
        // from real picture bytes. Reading the text here relies on the calls above having stored
        // it.
        auto index = JsonText::parse(*Preferences::instance().getString(MindImageBox::storeKey));
        index.push_back({{"id", "broken"}, {"title", "Broken"}, {"path", broken.toStdString()}, {"w", 1}, {"h", 1}});
        index.push_back({{"id", "gone"}, {"title", "Gone"}, {"path", QDir(MindImageBox::folder()).filePath("mind_gone.png").toStdString()}});
        Preferences::instance().setString(MindImageBox::storeKey, JsonText::dump(index));
        // The box still holds its old list in memory. It takes in the edited index through a reset
        // and a new load.
        box._reset();
        box.load();
    }
    // The callback keeps the pointer and writes through it when the panel closes, so the caller's
    // flag must still exist then. The stretch pushes the 340 wide panel against the right edge of
    // the window.
    MrMindPanel* make(bool* closed = nullptr) {
        auto* panel = new MrMindPanel([closed] { if (closed) *closed = true; });
        panel->setFixedWidth(340);
        auto* page = new QWidget;
        auto* row = new QHBoxLayout(page);
        row->setContentsMargins(0, 0, 0, 0);
        row->addStretch(1);
        row->addWidget(panel);
        host(page, QSize(1280, 800));
        return panel;
    }
    void waitDecoded(MrMindPanel* panel) {
        QSignalSpy decoded(panel, &MrMindPanel::decoded);
        // With nothing left to decode no signal would come, and the wait would run its full 30
        // seconds and fail.
        if (panel->decoding() > 0) {
            ASSERT_TRUE(decoded.wait(30000));
        }
    }
};

TEST_F(MindPanel, EmptyThenFullWithABrokenPictureAndTheTrayAndDeleteActions) {
    bool closed = false;
    MrMindPanel* panel = make(&closed);
    EXPECT_EQ(shown<QLabel>("mrMindTitle")->text(), "Mind map · 0");
    EXPECT_TRUE(shown<QLabel>("mrMindHint"));
    EXPECT_FALSE(shown<QPushButton>("mrMindClear"));
    save(panel, "my_research_mind_empty.png");

    fill();
    waitDecoded(panel);
    // Four entries were stored but three count: the one whose file is missing is dropped, while
    // the one with an unreadable file stays and gets a mark.
    EXPECT_EQ(shown<QLabel>("mrMindTitle")->text(), "Mind map · 3");
    const QList<QWidget*> images = panel->findChildren<QWidget*>("mrMindImage");
    ASSERT_EQ(images.size(), 3);
    // At the panel's full width of 340 a 3:2 picture would be about 226 high. The limit of 150
    // leaves room for margins and still rules out a picture that was not scaled to the card.
    EXPECT_GT(images[0]->height(), 150) << "3000 × 2000 fitted to the card";
    EXPECT_EQ(images[2]->height(), 60) << "the broken mark";
    save(panel, "my_research_mind_full.png");

    // The diamond twice: two image cards in the tray.
    const MindImageItem first = MindImageBox::instance().items()[0];
    QToolButton* tray = panel->findChildren<QToolButton*>("mrMindTray")[0];
    QTest::mouseClick(tray, Qt::LeftButton);
    QTest::mouseClick(tray, Qt::LeftButton);
    const QList<RefCard>& cards = RefTrayService::instance().cards();
    ASSERT_EQ(cards.size(), 2);
    // The second click adds a second card and doesn't merge with the first. The picture added last
    // comes first in the list, so the first tray button belongs to "1863 · Garden".
    EXPECT_EQ(cards[1].imagePaths, QStringList{first.path});
    EXPECT_EQ(cards[1].source, "Deep Research · 1863 · Garden");
    EXPECT_EQ(cards[1].fullSource, "Deep Research · mind map · 1863 · Garden #mm:" + first.id);
    EXPECT_EQ(cards[1].kind, "collect");
    EXPECT_EQ(snackText(panel), "Added to the 💎 tray");

    QTest::mouseClick(panel->findChildren<QToolButton*>("mrMindDelete")[0], Qt::LeftButton);
    EXPECT_FALSE(QFileInfo::exists(first.path));
    EXPECT_EQ(shown<QLabel>("mrMindTitle")->text(), "Mind map · 2");

    QTest::mouseClick(shown<QPushButton>("mrMindClear"), Qt::LeftButton);
    // Of the three pictures one was just deleted, so the question must count the two left, the
    // broken one included.
    EXPECT_EQ(shown<QLabel>("mrConfirmText")->text(), "Delete all 2 mind-map images?");
    save(panel, "my_research_confirm.png");
    answerConfirm(true);
    drain();
    EXPECT_TRUE(MindImageBox::instance().items().isEmpty());
    EXPECT_EQ(Preferences::instance().getString(MindImageBox::storeKey), "[]");
    EXPECT_TRUE(shown<QLabel>("mrMindHint"));
    QTest::mouseClick(shown<QToolButton>("mrMindClose"), Qt::LeftButton);
    EXPECT_TRUE(closed);
}

TEST_F(MindPanel, TheEnlargedPictureZoomsUpToSixTimesAndPans) {
    fill();
    MrMindPanel* panel = make();
    waitDecoded(panel);
    // The returned task stays open as long as the picture does, so it is kept here and awaited
    // after the close button is clicked.
    auto big = MrMindPanel::_big(panel, MindImageBox::instance().items()[0]);
    MrZoomView* view = shown<MrZoomView>("mrMindZoom");
    ASSERT_TRUE(view);
    EXPECT_EQ(view->window()->width(), 1280);
    const QRectF fitted = view->imageRect();
    EXPECT_LE(fitted.width(), view->width() + 0.5);
    const QPointF c = view->rect().center();
    // Each turn is 120, one usual wheel notch. Twelve of them reach the upper limit, and the zoom
    // must then stand at exactly 6.
    for (int i = 0; i < 12; ++i) {
        QWheelEvent wheel(c, view->mapToGlobal(c), {}, QPoint(0, 120), Qt::NoButton, {}, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &wheel);
    }
    EXPECT_DOUBLE_EQ(view->zoom(), 6.0);
    save(view, "my_research_mind_big.png");
    const QPointF before = view->offset();
    QTest::mousePress(view, Qt::LeftButton, {}, c.toPoint());
    // The move is sent by hand with the left button marked as held, which makes it a drag.
    QMouseEvent move(QEvent::MouseMove, c + QPointF(150, 80), view->mapToGlobal(c + QPointF(150, 80)), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(view, &move);
    // The picture follows the pointer one to one in view pixels: the drag distance is not
    // multiplied by the zoom of 6.
    EXPECT_EQ(view->offset(), before + QPointF(150, 80));
    // Zooming out to the fitted size puts the picture back in place.
    for (int i = 0; i < 12; ++i) {
        QWheelEvent wheel(c, view->mapToGlobal(c), {}, QPoint(0, -120), Qt::NoButton, {}, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &wheel);
    }
    EXPECT_DOUBLE_EQ(view->zoom(), 1.0);
    // The picture was dragged by 150 and 80, so this holds just if that offset is dropped again at
    // zoom 1.
    EXPECT_EQ(view->imageRect(), fitted);
    QTest::mouseClick(shown<QToolButton>("mrMindBigClose"), Qt::LeftButton);
    awaitTask(std::move(big));
}

TEST_F(MindPanel, ACardPreviewOpensToTheLeftOfAPanelAtTheRightEdge) {
    fill();
    MrMindPanel* panel = make();
    waitDecoded(panel);
    auto* hover = panel->findChild<HoverPreview*>();
    ASSERT_TRUE(hover);
    QSignalSpy shown(hover, &HoverPreview::shown);
    const QPointF at(5, 5);
    QEnterEvent enter(at, at, hover->mapToGlobal(at));
    QApplication::sendEvent(hover, &enter);
    ASSERT_TRUE(shown.wait(10000));
    ASSERT_TRUE(hover->entry());
    // The panel begins at 1280 - 340 = 940. A preview of 900 and its gap of 8 fit to the left of
    // that, so the width need not shrink.
    EXPECT_LT(hover->entry()->geometry().right(), hover->mapTo(window.get(), QPoint()).x());
    EXPECT_EQ(hover->entry()->width(), 900);
    save(panel, "my_research_mind_preview.png");
}

TEST_F(Panels, TheTitleDialogAnswersTrimmedTextOrNothing) {
    auto* page = new QWidget;
    host(page, QSize(800, 600));
    struct Case {
        const char* name;
        // No value means that the dialog is cancelled.
        std::optional<QString> typed;
        std::optional<QString> answer;
    };
    // A blank title answers an empty string and a cancel answers no value, so a caller can tell
    // the two apart.
    const Case cases[] = {{"enter", QStringLiteral("  A title \t"), QStringLiteral("A title")},
                          {"cancel", std::nullopt, std::nullopt},
                          {"blank", QStringLiteral("   "), QString()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto task = _askTitle(page, QStringLiteral("Heading"), QStringLiteral("start"));
        EXPECT_EQ(shown<QLineEdit>("mrAskField")->text(), "start");
        // The first letter picks the "enter" case, so one picture is saved and not three.
        if (c.typed && c.name[0] == 'e') save(page, "my_research_title_dialog.png");
        answerTitle(c.typed);
        EXPECT_EQ(awaitTask(std::move(task)), c.answer);
    }
    auto dismissed = _confirm(page, QStringLiteral("Sure?"));
    // Ends the dialog without either button and with an empty answer, which must count as no.
    ModalOverlay::finishFrom(shown<QLabel>("mrConfirmText"), QVariant());
    EXPECT_FALSE(awaitTask(std::move(dismissed))) << "closed another way";
}

// The research page with a research database attached: the My Research button, chips and tree.
class ResearchPage : public Panels {
  protected:
    void SetUp() override {
        Panels::SetUp();
        // The view state is shared by all pages and would otherwise carry the mode of the test
        // before into this one.
        rsView() = RsViewState{};
        attachResearchDb();
    }
};

TEST_F(ResearchPage, MyResearchModeShowsTheChipsAndTheTreeAndChipsMakeSelectAndDelete) {
    bool exited = false;
    auto* page = new TavirResearchPage([&exited] { exited = true; });
    host(page);
    EXPECT_TRUE(shown("rsBoard")) << "the master view opens on the board";
    save(page, "research_page_normal.png");
    QPushButton* button = shown<QPushButton>("rsMyResearch");
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(), "My Research");
    QTest::mouseClick(button, Qt::LeftButton);
    drain();
    ASSERT_TRUE(page->tree());
    EXPECT_TRUE(page->tree()->isEmptyHint());
    EXPECT_EQ(shown<QPushButton>("rsMyResearch")->text(), "Menu");

    for (const char* title : {"Early years", "Writings"}) {
        QTest::mouseClick(shown<QPushButton>("mrAddMain"), Qt::LeftButton);
        EXPECT_EQ(askHeading(), "Main title");
        answerTitle(QString::fromUtf8(title));
        drain();
    }
    ASSERT_EQ(store().roots.size(), 2);
    EXPECT_EQ(store().selectedRootId, store().roots[1]->id) << "a new main title is selected";
    EXPECT_FALSE(page->tree()->isEmptyHint());
    // Chips are found by the id of their node, so the lookup still works when titles or their
    // order change.
    auto* first = shown<QPushButton>("mrChip-" + store().roots[0]->id);
    ASSERT_TRUE(first);
    QTest::mouseClick(first, Qt::LeftButton);
    drain();
    EXPECT_EQ(store().selectedRootId, store().roots[0]->id);
    save(page, "research_page_my_research.png");

    // The id is copied, since the node it comes from is about to be deleted.
    const QString gone = store().roots[0]->id;
    QPushButton* chip = shown<QPushButton>("mrChip-" + gone);
    // The signal is sent directly in place of a right click; it opens the delete question for this
    // chip.
    Q_EMIT chip->customContextMenuRequested(QPoint(2, 2));
    EXPECT_EQ(shown<QLabel>("mrConfirmText")->text(), "Delete “Early years” and everything under it? (written files go to the trash)");
    answerConfirm(true);
    drain();
    ASSERT_EQ(store().roots.size(), 1);
    // The deleted title was the selected one, so the selection has to move to the title that is
    // left and not keep a dead id.
    EXPECT_EQ(store().selectedRootId, store().roots[0]->id);
    EXPECT_FALSE(shown<QPushButton>("mrChip-" + gone));

    QTest::mouseClick(shown<QToolButton>("rsExit"), Qt::LeftButton);
    EXPECT_TRUE(exited);
}

TEST_F(ResearchPage, APanelRequestTurnsTheShownPageToMyResearchAndTheTreeTakesIt) {
    store().roots = {std::make_shared<MrNode>("m", "Main")};
    auto* page = new TavirResearchPage;
    host(page);
    EXPECT_FALSE(page->tree());
    // The request is made while no tree exists. The page has to switch modes and build the tree,
    // and the tree then takes the request and opens the panel it names.
    MyResearchGo::instance().request(QStringLiteral("mind"));
    drain();
    ASSERT_TRUE(page->tree());
    EXPECT_TRUE(rsView().myResearch);
    EXPECT_FALSE(MyResearchGo::instance().pending()) << "the tree took it";
    EXPECT_TRUE(page->tree()->mindPanel());
}

} // namespace
} // namespace zelvora::test
