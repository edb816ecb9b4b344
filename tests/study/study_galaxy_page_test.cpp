/*
 * Opens the word galaxy over a shown host window and drives it with mouse and key events, direct
 * calls to step() and direct writes to its state. Node positions come from the same painter that
 * does the hit testing, so a click lands where a word is drawn. The tests read the state by
 * reference and see each change at once, while focus, opening from a button and deletion are
 * waited for through the event loop. The dialog lives under the host, so tearing down the host
 * also ends a page that a test left open.
 */
#include "ui/study/study_four_col_view.h"
#include "study_fixture.h"
#include "study_views_support.h"

#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/report/word_galaxy_page.h"

#include <QApplication>
#include <QJsonArray>
#include <QMouseEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QPushButton>
#include <gtest/gtest.h>
#include <cmath>
#include "support/qtry.h"

using namespace zelvora;
using namespace zelvora::test;

namespace {

// A small scripture: words of several counts and a term map with a shared translation.
QJsonObject galaxyPageFile() {
    // The counts matter to the tests below. "grace" occurs 3 + 1 + 1 = 5 times and leads the node
    // list, and "light" occurs 2 + 2 = 4 times. The second row writes its pair in both directions,
    // which joins "covenant" and "Covenant" to one Korean node.
    return fourColFile({
        {"1", "In the beginning was the Word, and the Word was with God.", "", "Word \u2192 \ub9d0\uc500\nGod \u2192 \ud558\ub098\ub2d8"},
        {"2", "The covenant of grace; grace upon grace, covenant kept.", "", "\uc5b8\uc57d \u2192 covenant\nCovenant \u2192 \uc5b8\uc57d"},
        {"3", "Mercy and grace, light and life, the light shines in darkness.", "", "Light \u2192 \ube5b"},
        {"4", "Shepherd, lamb, mercy, light, light and grace again.", "", "Lamb \u2192 \uc5b4\ub9b0 \uc591"},
    });
}

class GalaxyPageTest : public StudyFixture {
  protected:
    void SetUp() override {
        StudyFixture::SetUp();
        host = std::make_unique<QWidget>();
        host->resize(1000, 700);
        // The message about an empty galaxy is read back from this snack bar host, so it is
        // installed before a page is opened.
        SnackBarHost::install(host.get());
        host->show();
        // Focus and clicks need a window that is really on screen. A failure here is fatal, so the
        // test body is skipped.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    }
    void TearDown() override {
        host.reset();
        // Deleting the host does not run deletions that were queued with deleteLater, so they are
        // flushed here and do not reach into the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // gtest allows ASSERT only in functions that return void, so a failed opening is reported with
    // EXPECT and null is returned. Each caller that uses the page asserts it first.
    WordGalaxyDialog* open(const QJsonObject& file = galaxyPageFile()) {
        WordGalaxyDialog* page = _openScriptureGalaxy(file, host.get());
        EXPECT_TRUE(page);
        if (page) {
            EXPECT_EQ(page->canvas()->size(), host->size());
        }
        return page;
    }
    // The point holds for the state it was computed from. Steps glide the view towards a selected
    // word, so the tests ask for the point again right before each click.
    static QPointF at(WordGalaxyDialog* page, int node) {
        const _WordGalaxyDialogState& s = page->state();
        const _GalaxyPainter p = s.painter();
        return p._project(s._nodes.at(node), page->canvas()->size(), p._cameraTarget()).point;
    }
    // An absent key gives -1, which is no valid node index. Keys are case-sensitive: "S|light" and
    // "S|Light" are two nodes. "T|" marks a translation, and fromUtf8 keeps its Korean text whole.
    static int nodeOf(WordGalaxyDialog* page, const char* key) {
        return page->state()._index.value(QString::fromUtf8(key), -1);
    }
    static void drag(QWidget* canvas, QPoint from, QPoint to) {
        QTest::mousePress(canvas, Qt::LeftButton, {}, from);
        const QPoint mid = (from + to) / 2;
        for (QPoint p : {mid, to}) {
            // A move event names no button of its own but carries the left one as held, which is
            // what tells a drag from plain hovering. The event is built by hand so that both
            // values are certain.
            QMouseEvent move(QEvent::MouseMove, p, canvas->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(canvas, &move);
        }
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, to);
    }
    std::unique_ptr<QWidget> host;
};

} // namespace

// The term map alone does not open a galaxy: the first case has a Covenant pair, but its English
// is short words and numbers. Words in a free column's cells do not count either, as the second
// case shows with "covenant grace".
TEST_F(GalaxyPageTest, FilesWithoutEnglishWordsOpenNothingAndSayWhy) {
    const QJsonObject cellsOnly{{"columns", QJsonArray{QJsonObject{{"id", "a"}, {"label", "A"}}}},
                                {"paragraphs", QJsonArray{QJsonObject{{"num", "1"}, {"cells", QJsonObject{{"a", "covenant grace"}}}}}}};
    const QJsonObject cases[] = {
        fourColFile({{"1", "It is as he was, 12 to 40: an ox, if so.", "", "Covenant \u2192 \uc5b8\uc57d"}}),
        cellsOnly,
        QJsonObject{{"title", "Empty"}},
        QJsonObject{{"paragraphs", QJsonArray{}}},
    };
    for (const QJsonObject& file : cases) {
        EXPECT_EQ(_openScriptureGalaxy(file, host.get()), nullptr);
        EXPECT_TRUE(host->findChildren<WordGalaxyDialog*>().isEmpty());
        // Fatal, because the next line dereferences the current snack bar.
        ASSERT_TRUE(SnackBarHost::of(host.get())->current());
        EXPECT_EQ(SnackBarHost::of(host.get())->current()->message(), L10nService::instance().tr(QStringLiteral("sbGalaxyEmpty")));
    }
}

TEST_F(GalaxyPageTest, OpensOverTheWindowTicksAtTheScreenRateAndCloses) {
    WordGalaxyDialog* page = open();
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->isVisible());
    EXPECT_TRUE(page->tickerRunning());
    // The interval is in milliseconds and depends on the screen, so just a range is checked. A 60
    // Hz screen would give about 16.
    EXPECT_GE(page->tickerInterval(), 1);
    EXPECT_LE(page->tickerInterval(), 100);
    // Focus arrives through the event loop after the window system has answered, so it is polled.
    QTRY_VERIFY_WITH_TIMEOUT(page->hasFocus(), 15000);
    const _WordGalaxyDialogState& s = page->state();
    EXPECT_FALSE(s._selected);
    EXPECT_EQ(s._tilt, 0.25);
    EXPECT_EQ(s._lang, "both");
    // The heaviest word leads the list, here "grace" with 5 against 4 for "light".
    EXPECT_EQ(s._nodes.first().word, "grace");
    EXPECT_EQ(s._nodes.first().weight, 5);

    // The page deletes itself some time after the click, so a guarded pointer watches for it. The
    // signal count and the ticker are checked before the wait, while the page can still be used.
    QPointer<WordGalaxyDialog> guard(page);
    QSignalSpy closed(page, &WordGalaxyDialog::closeRequested);
    QToolButton* close = page->findChild<QToolButton*>(QStringLiteral("galaxyClose"));
    ASSERT_TRUE(close);
    EXPECT_EQ(close->toolTip(), L10nService::instance().tr(QStringLiteral("commonClose")));
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(page->tickerRunning());
    QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 15000);
}

TEST_F(GalaxyPageTest, TheFourColumnViewsGalaxyButtonOpensItsFile) {
    auto* view = studyFourColView(galaxyPageFile(), QStringLiteral("open name"), QString(), host.get());
    view->resize(900, 600);
    view->show();
    auto* button = view->findChild<QPushButton*>(QStringLiteral("scriptureGalaxy"));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(), L10nService::instance().tr(QStringLiteral("sbViewGalaxy")));
    button->click();
    // The page is looked for by polling, so the test does not depend on it being there the moment
    // click() returns.
    QTRY_VERIFY_WITH_TIMEOUT(host->findChild<WordGalaxyDialog*>() != nullptr, 15000);
    EXPECT_EQ(host->findChild<WordGalaxyDialog*>()->state()._nodes.first().word, "grace");
}

TEST_F(GalaxyPageTest, TapSelectsTapAgainOrEmptySpaceClears) {
    WordGalaxyDialog* page = open();
    ASSERT_TRUE(page);
    QWidget* canvas = page->canvas();
    const _WordGalaxyDialogState& s = page->state();
    const int grace = nodeOf(page, "S|grace");
    const int light = nodeOf(page, "S|light");
    ASSERT_GE(grace, 0);
    ASSERT_GE(light, 0);
    const QPoint empty(4, canvas->height() - 4);
    // The corner must hold no word, or the last click would select instead of clear. Checking it
    // here makes a changed layout fail at its cause.
    ASSERT_FALSE(s.painter().hitNode(empty, canvas->size()));

    // Selection moves straight from one word to another without a clearing tap between them. A
    // second tap on the selected word clears it, and so does a tap on empty sky.
    QTest::mouseClick(canvas, Qt::LeftButton, {}, at(page, grace).toPoint());
    EXPECT_EQ(s._selected, grace);
    QTest::mouseClick(canvas, Qt::LeftButton, {}, at(page, light).toPoint());
    EXPECT_EQ(s._selected, light);
    QTest::mouseClick(canvas, Qt::LeftButton, {}, at(page, light).toPoint());
    EXPECT_FALSE(s._selected);
    QTest::mouseClick(canvas, Qt::LeftButton, {}, at(page, grace).toPoint());
    QTest::mouseClick(canvas, Qt::LeftButton, {}, empty);
    EXPECT_FALSE(s._selected);
}

TEST_F(GalaxyPageTest, EscapeClearsTheSelectionFirstThenCloses) {
    WordGalaxyDialog* page = open();
    ASSERT_TRUE(page);
    QSignalSpy closed(page, &WordGalaxyDialog::closeRequested);
    // The selection is written directly, so this test does not depend on tapping.
    page->state()._selected = nodeOf(page, "S|grace");
    QTest::keyClick(page, Qt::Key_A);
    // The last argument marks the event as an auto-repeat. Repeats are ignored, since holding
    // Escape would otherwise clear the selection and then close the page in one press.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(page, &repeat);
    EXPECT_TRUE(page->state()._selected);
    QTest::keyClick(page, Qt::Key_Escape);
    EXPECT_FALSE(page->state()._selected);
    EXPECT_EQ(closed.count(), 0);
    QTest::keyClick(page, Qt::Key_Escape);
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(GalaxyPageTest, DraggingTurnsAndTiltsWithinItsLimitsAndSelectsNothing) {
    WordGalaxyDialog* page = open();
    ASSERT_TRUE(page);
    QWidget* canvas = page->canvas();
    const _WordGalaxyDialogState& s = page->state();
    // The drag goes 100 px right and 40 px up. At 0.005 per pixel the yaw becomes 0.5, and at
    // 0.004 per pixel the tilt falls by 0.16 to 0.09.
    drag(canvas, QPoint(300, 600), QPoint(400, 560));
    EXPECT_NEAR(s._yaw, 0.5, 1e-9);
    EXPECT_NEAR(s._tilt, 0.25 - 0.16, 1e-9);
    // A release after a move is no tap, so nothing is selected, and the drag start is forgotten.
    EXPECT_FALSE(s._selected);
    EXPECT_FALSE(s._dragFrom);
    // 685 px upward would lower the tilt by 2.74, far past the limit, so it stops at -1.2. The
    // first drag back reaches 1.2, and the second shows that it stays there.
    drag(canvas, QPoint(300, 690), QPoint(300, 5));
    EXPECT_DOUBLE_EQ(s._tilt, -1.2);
    drag(canvas, QPoint(300, 5), QPoint(300, 690));
    drag(canvas, QPoint(300, 5), QPoint(300, 690));
    EXPECT_DOUBLE_EQ(s._tilt, 1.2);
}

TEST_F(GalaxyPageTest, EachStepTurnsAndEasesTheFocus) {
    WordGalaxyDialog* page = open();
    ASSERT_TRUE(page);
    _WordGalaxyDialogState& s = page->state();
    // The spin is compared with its value just before the step, because the ticker may already
    // have turned the sky. No events run between the direct steps, so the ticker cannot add any of
    // its own.
    const double spin = s._spin;
    page->step();
    EXPECT_NEAR(s._spin - spin, 0.0012, 1e-12);
    EXPECT_EQ(s._focus, 0);

    s._selected = nodeOf(page, "S|light");
    page->step();
    // Each step covers 8 percent of the way that is left to 1, so the first goes from 0 to 0.08.
    EXPECT_NEAR(s._focus, 0.08, 1e-12);
    // After n steps the focus is 1 - 0.92^n. It passes 0.99 at the 56th step, so 200 more leave
    // ample room.
    for (int i = 0; i < 200; ++i) page->step();
    EXPECT_GT(s._focus, 0.99);
    // The view has glided to the selected word: it stands in the middle.
    const QPointF centre(page->canvas()->width() / 2.0, page->canvas()->height() / 2.0);
    const QPointF p = at(page, *s._selected);
    EXPECT_LT(std::hypot(p.x() - centre.x(), p.y() - centre.y()), 6.0);

    const double before = s._focus;
    s._selected.reset();
    // The camera target returns to the origin as soon as the selection is gone, while the focus
    // fades by a factor of 0.92 a step.
    EXPECT_DOUBLE_EQ(s.painter()._cameraTarget().x, 0);
    page->step();
    EXPECT_NEAR(s._focus, before * 0.92, 1e-12);
}

TEST_F(GalaxyPageTest, NeighboursAreTheNodesJoinedByAnEdge) {
    WordGalaxyDialog* page = open();
    ASSERT_TRUE(page);
    _WordGalaxyDialogState& s = page->state();
    // Without a selection there are no neighbours.
    EXPECT_TRUE(s.painter()._neighbors().isEmpty());
    // "covenant" (a word node) and "Covenant" (a term) share the translation.
    const int shared = nodeOf(page, "T|\uc5b8\uc57d");
    ASSERT_GE(shared, 0);
    s._selected = shared;
    EXPECT_EQ(s.painter()._neighbors(), (QSet<int>{nodeOf(page, "S|covenant"), nodeOf(page, "S|Covenant")}));
    s._selected = nodeOf(page, "S|light");
    // The counted word "light" has no edge, although the term "Light" has one, because the two
    // differ in case.
    EXPECT_TRUE(s.painter()._neighbors().isEmpty());
    s._selected = nodeOf(page, "S|Light");
    EXPECT_EQ(s.painter()._neighbors(), (QSet<int>{nodeOf(page, "T|\ube5b")}));
}

TEST_F(GalaxyPageTest, DockTakesTheWordUnderThePointElseTheSelection) {
    WordGalaxyDialog* page = open();
    ASSERT_TRUE(page);
    _WordGalaxyDialogState& s = page->state();
    const QSizeF size = page->canvas()->size();
    const QPointF empty(4, size.height() - 4);
    const int grace = nodeOf(page, "S|grace");
    // A word under the point is enough with nothing selected. Over empty sky the selection is
    // taken, and with neither there is no word to dock.
    EXPECT_EQ(s._tryDockAt(at(page, grace), size), std::optional<QString>("grace"));
    EXPECT_EQ(s._tryDockAt(empty, size), std::nullopt);
    s._selected = nodeOf(page, "S|mercy");
    EXPECT_EQ(s._tryDockAt(empty, size), std::optional<QString>("mercy"));
    // The gestures reach the dock without changing the view.
    QTest::mouseClick(page->canvas(), Qt::RightButton, {}, at(page, grace).toPoint());
    QTest::mouseDClick(page->canvas(), Qt::LeftButton, {}, at(page, grace).toPoint());
    EXPECT_EQ(s._selected, nodeOf(page, "S|mercy"));
    EXPECT_FALSE(s._docked);
    EXPECT_TRUE(page->isVisible());
}

TEST_F(GalaxyPageTest, LanguageChipsPerUiLanguage) {
    struct Case {
        const char* ui;
        QStringList labels;
    };
    const Case cases[] = {
        {"en", {"EN", "Translation", "EN·Translation"}},
        {"ko", {"EN", "\ud55c", "EN·\ud55c"}},
    };
    for (const Case& c : cases) {
        L10nService::instance().setLocaleByCode(QString::fromLatin1(c.ui));
        WordGalaxyDialog* page = open();
        ASSERT_TRUE(page);
        QList<QToolButton*> chips;
        // The close button is a QToolButton too, and being checkable sets the chips apart. They
        // are indexed by child order: English, translation, both.
        for (QToolButton* b : page->findChildren<QToolButton*>())
            if (b->isCheckable()) chips << b;
        ASSERT_EQ(chips.size(), 3);
        QStringList labels;
        for (QToolButton* b : chips) labels << b->text();
        EXPECT_EQ(labels, c.labels);
        EXPECT_TRUE(chips.at(2)->isChecked());
        QTest::mouseClick(chips.at(1), Qt::LeftButton);
        // The stored value is "ko" under either interface language, even where the chip reads
        // "Translation".
        EXPECT_EQ(page->state()._lang, "ko");
        EXPECT_TRUE(chips.at(1)->isChecked());
        EXPECT_FALSE(chips.at(2)->isChecked());
        // The next round opens another page on the same host, so this one goes first. The chip
        // pointers end with it.
        delete page;
    }
}

TEST_F(GalaxyPageTest, PictureOfTheGalaxyWithASelectedWord) {
    for (const char* ui : {"en", "ko"}) {
        L10nService::instance().setLocaleByCode(QString::fromLatin1(ui));
        QJsonArray paras = galaxyPageFile().value("paragraphs").toArray();
        // Enough words and terms for a full sky.
        for (int i = 0; i < 40; ++i)
            paras.append(QJsonObject{{"num", QString::number(10 + i)},
                                     {"en", QStringLiteral("Faith hope love patience kindness wisdom truth spirit prayer glory "
                                                           "psalm%1 song%2 river%3")
                                                .arg(QChar(u'a' + i % 26)).arg(QChar(u'a' + i % 7)).arg(QChar(u'a' + i % 5))},
                                     {"term", QStringLiteral("Glory \u2192 \uc601\uad11\nSpirit \u2192 \uc601\nTruth \u2192 \uc9c4\ub9ac\nFaith \u2192 \ubbff\uc74c")}});
        WordGalaxyDialog* page = open(QJsonObject{{"paragraphs", paras}});
        ASSERT_TRUE(page);
        // The capital matters: this is the term from the map, which has a translation, not the
        // counted word "glory".
        page->state()._selected = nodeOf(page, "S|Glory");
        ASSERT_TRUE(page->state()._selected);
        // Forty steps bring the focus to about 0.96, so the picture shows the word close to the
        // middle.
        for (int i = 0; i < 40; ++i) page->step();
        const QImage shot = page->grab().toImage();
        // The sky is dark and the words are lit.
        EXPECT_EQ(shot.pixelColor(2, shot.height() / 2).rgb() & 0xFFFFFF, 0x05070Fu & 0xFFFFFF);
        const QPointF glory = at(page, *page->state()._selected);
        bool lit = false;
        // The projected point may fall between the strokes of a letter, so a window of 25 by 17
        // pixels is searched for one bright pixel.
        for (int dx = -12; dx <= 12 && !lit; ++dx)
            for (int dy = -8; dy <= 8 && !lit; ++dy)
                lit = qGray(shot.pixel(int(glory.x()) + dx, int(glory.y()) + dy)) > 150;
        EXPECT_TRUE(lit);
        saveShot(page, ui == std::string("en") ? "study_galaxy_en.png" : "study_galaxy_ko.png");
        delete page;
    }
}
