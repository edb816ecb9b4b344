#include "drawn_text_device.h"
#include "hl_window_fixture.h"
#include "page_shell_fixture.h"

#include "services/research/board/research_store.h"
#include "support/qtry.h"
#include "ui/research/board/cards/rs_card_links.h"
#include "ui/research/board/cards/rs_card_tile.h"
#include "ui/research/board/cards/rs_hover_tools.h"
#include "ui/research/board/page/research_page_state.h"
#include "ui/research/board/views/rs_master_view.h"
#include "ui/research/board/views/rs_year_line_body.h"
#include "ui/research/board/views/rs_year_line_view.h"
#include "ui/research/board/views/rs_zoom.h"
#include "ui/research/event_editor/event_editor.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QClipboard>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QToolButton>
#include <algorithm>

namespace zelvora::test {
namespace {

// Cards with a note and name chips, two a year, and a story every fourth year.
struct FarLists {
    RsEventList events;
    RsStoryList stories;
};

FarLists farLists(int years) {
    FarLists out;
    for (int i = 0; i < years; ++i) {
        for (int k = 0; k < 2; ++k) {
            auto e = std::make_shared<ResearchEvent>(QStringLiteral("e%1_%2").arg(i).arg(k), QString(),
                                                     k == 0 ? QStringLiteral("My own column") : QStringLiteral("Another column"));
            e->year = QString::number(1800 + i);
            e->title = QStringLiteral(u"사건 %1.%2 — a journey from Baghdad to Constantinople").arg(i).arg(k);
            e->note = QStringLiteral("A note that wraps over more than one line of the card at its width.");
            e->people = {QStringLiteral(u"인물 %1").arg(i)};
            e->places = {QStringLiteral("Tabriz")};
            out.events << e;
        }
        if (i % 4 == 0) {
            auto s = std::make_shared<ResearchStory>(QStringLiteral("s%1").arg(i));
            s->year = QString::number(1800 + i);
            s->title = QStringLiteral("Story %1").arg(i);
            out.stories << s;
        }
    }
    return out;
}

struct Difference {
    double mean = 0;
    int worst = 0;
    qsizetype inked = 0;
};

Difference compare(const QImage& a, const QImage& b) {
    Difference d;
    qint64 sum = 0;
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    const QRgb ground = y.pixel(0, y.height() - 1);
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb pa = x.pixel(col, row);
            const QRgb pb = y.pixel(col, row);
            const int diff = std::max({std::abs(qRed(pa) - qRed(pb)), std::abs(qGreen(pa) - qGreen(pb)),
                                       std::abs(qBlue(pa) - qBlue(pb))});
            sum += diff;
            d.worst = std::max(d.worst, diff);
            if (pb != ground) ++d.inked;
        }
    d.mean = double(sum) / double(x.width() * x.height());
    return d;
}

// A frame of the window once every column's picture at the shown scale is made.
bool settledFrame(QWidget* window, RsYearLineBody* body, QImage* out) {
    (void)window->grab();
    if (!QTest::qWaitFor([body] { return !body->picturesPending(); }, 15000)) return false;
    *out = window->grab().toImage();
    return true;
}

class HlFar : public HlWindowTest {
  protected:
    void TearDown() override {
        RsYearLineBody::_setPictures(true);
        RsTileCard::_setPictures(true);
        RsYearLineBody::_setMakeShare(-1);
        HlWindowTest::TearDown();
    }
    RsYearLineView* show(const FarLists& lists, int width = 1200) {
        window->resize(width, 700);
        view = new RsYearLineView(nullptr, std::make_shared<const RsEventList>(lists.events),
                                  std::make_shared<const RsStoryList>(lists.stories), window.get());
        view->setGeometry(window->rect());
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QCoreApplication::processEvents();
        return view;
    }
    void zoomTo(double zoom) {
        view->_setHlZoom(zoom);
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
    RsYearLineBody* body() const { return view->body(); }
    QWidget* viewport() const { return view->zoomBox()->viewport(); }
    // The part of a frame of the window that shows the axis.
    QImage axisPart(const QImage& frame) const {
        const QRectF units(view->axis()->mapTo(view->zoomBox()->child(), QPoint(0, 0)), QSizeF(view->axis()->size()));
        const QRect onViewport = QRectF(view->zoomBox()->fromChild(units.topLeft()), view->zoomBox()->fromChild(units.bottomRight()))
                                     .toAlignedRect()
                                     .intersected(viewport()->rect());
        return frame.copy(onViewport.translated(viewport()->mapTo(window.get(), QPoint(0, 0))));
    }
    // Where a point of a card, in the card's own units, stands on the zoom box's viewport.
    QPoint onViewport(QWidget* card, QPointF inCard) const {
        QWidget* block = view->zoomBox()->child();
        const QRect r = body()->cardRect(card);
        const QPointF units = QPointF(body()->mapTo(block, QPoint(0, 0))) + QPointF(r.topLeft()) + inCard;
        return view->zoomBox()->fromChild(units).toPoint();
    }
    // The card under a viewport point after the pointer came there: it is a widget again.
    RsTileCard* cardNamed(const QString& title) const {
        for (QWidget* card : body()->paintedCards())
            if (card->accessibleName() == title) return qobject_cast<RsTileCard*>(card);
        return nullptr;
    }

    RsYearLineView* view = nullptr;
};

// Far out the columns are drawn from pictures of their painting; the frame must show what the
// columns' own widgets show there.
TEST_F(HlFar, TheFarFrameShowsWhatTheColumnsOwnWidgetsShow) {
    show(farLists(40));
    for (const double zoom : {0.1, 0.043}) {
        zoomTo(zoom);
        ASSERT_TRUE(body()->far());
        ASSERT_FALSE(body()->paintedCards().isEmpty());
        // No card of a column drawn from its picture is a child of the zoomed block.
        const QList<QWidget*> painted = body()->paintedCards();
        EXPECT_TRUE(std::none_of(painted.begin(), painted.end(),
                                 [&](QWidget* c) { return view->zoomBox()->child()->isAncestorOf(c); }));
        QImage drawn;
        ASSERT_TRUE(settledFrame(window.get(), body(), &drawn));
        const QImage again = window->grab().toImage();
        RsYearLineBody::_setPictures(false);
        zoomTo(zoom);
        ASSERT_FALSE(body()->far());
        const QImage own = window->grab().toImage();
        RsYearLineBody::_setPictures(true);
        zoomTo(zoom);
        const Difference d = compare(drawn, own);
        const std::string what = "zoom " + std::to_string(zoom);
        EXPECT_EQ(drawn, again) << what;
        EXPECT_GT(d.inked, 2000) << what;
        EXPECT_LT(d.mean, 0.2) << what;
        EXPECT_LT(d.worst, 48) << what;
    }
}

// Far out no text on the line is big enough to read: the axis's labels, the rows' titles and the
// cards' texts are drawn as the shapes of their lines, not as glyphs. Nearer they are text.
TEST_F(HlFar, TextTooSmallToReadIsDrawnAsShapes) {
    show(farLists(12));
    // Every column a child and every card painting itself: a render of the line reaches each
    // widget's own drawing.
    RsYearLineBody::_setPictures(false);
    RsTileCard::_setPictures(false);
    struct Case {
        double zoom;
        bool text;
    };
    for (const Case& c : {Case{1, true}, Case{0.1, false}}) {
        zoomTo(c.zoom);
        QWidget* block = view->zoomBox()->child();
        QStringList shown = {view->labels().first()};
        for (QLabel* title : body()->findChildren<QLabel*>(QStringLiteral("rsHlSection"))) shown << title->text();
        for (QWidget* card : body()->findChildren<QWidget*>(QStringLiteral("rsEventCard"))) shown << card->accessibleName().left(7);
        ASSERT_GT(shown.size(), 4);
        DrawnTextDevice device((QSizeF(block->size()) * c.zoom).toSize() + QSize(2, 2));
        {
            QPainter p(&device);
            p.scale(c.zoom, c.zoom);
            block->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
        }
        const QString drawn = device.texts().join(QLatin1Char('\n'));
        for (const QString& text : shown)
            EXPECT_EQ(drawn.contains(text), c.text) << "zoom " << c.zoom << " " << text.toStdString();
    }
}

// A frame at a new scale that has made its share of pictures shows the other columns from their
// pictures of the scale before, stretched; later frames make the rest, one each here.
TEST_F(HlFar, AFrameAtANewScaleStretchesTheOlderPicturesUntilLaterFramesMakeTheirOwn) {
    show(farLists(40));
    zoomTo(0.1);
    QImage first;
    ASSERT_TRUE(settledFrame(window.get(), body(), &first));
    RsYearLineBody::_setMakeShare(0);
    zoomTo(0.11);
    const QImage stretched = window->grab().toImage();
    EXPECT_TRUE(body()->picturesPending());
    QImage sharp;
    ASSERT_TRUE(settledFrame(window.get(), body(), &sharp));
    EXPECT_FALSE(body()->picturesPending());
    const Difference d = compare(stretched, sharp);
    EXPECT_GT(d.inked, 2000);
    // Blurred, not missing nor out of place.
    EXPECT_GT(d.mean, 0);
    EXPECT_LT(d.mean, 1.1);
    RsYearLineBody::_setPictures(false);
    zoomTo(0.11);
    const Difference own = compare(sharp, window->grab().toImage());
    EXPECT_LT(own.mean, 0.2);
    EXPECT_LT(own.worst, 48);
}

// The frames after the first at a new scale draw again only the columns they make pictures for,
// from whole pixel to whole pixel: the line they leave is the one its widgets draw, the pixels
// two columns share included.
TEST_F(HlFar, LaterFramesAtANewScaleDrawOnlyTheColumnsTheyMake) {
    show(farLists(40));
    zoomTo(0.1);
    QImage before;
    ASSERT_TRUE(settledFrame(window.get(), body(), &before));
    // One picture a frame: a frame after the first draws a column or two.
    RsYearLineBody::_setMakeShare(0);
    // The parts of the viewport each paint drew; no grab, which would be a paint of its own.
    struct Paints : QObject {
        QList<QRect> parts;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) parts << static_cast<QPaintEvent*>(e)->rect();
            return false;
        }
    } paints;
    viewport()->installEventFilter(&paints);
    // A scale whose columns start and end inside pixels, a pixel shared by two of them, and all
    // of them in sight.
    view->_setHlZoom(0.0987);
    QTRY_VERIFY(!paints.parts.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!body()->picturesPending(), 15000);
    viewport()->removeEventFilter(&paints);
    // The step's own frame and the one that draws the axis at the new scale draw everything; the
    // frames after them draw the column they make.
    const int shown = viewport()->visibleRegion().boundingRect().width();
    ASSERT_GT(paints.parts.size(), 20);
    EXPECT_GE(paints.parts.first().width(), shown);
    const auto wide = std::count_if(paints.parts.begin(), paints.parts.end(), [&](const QRect& r) { return r.width() > shown / 4; });
    EXPECT_LE(wide, 2);
    const QImage drawn = window->grab().toImage();
    RsYearLineBody::_setPictures(false);
    zoomTo(0.0987);
    const Difference d = compare(drawn, window->grab().toImage());
    EXPECT_GT(d.inked, 2000);
    EXPECT_LT(d.mean, 0.2);
    EXPECT_LT(d.worst, 48);
}

// Far out the axis draws its labels from a picture per scale: the first frame at a new scale
// shows the one of the scale before, stretched, and a frame after it comes by itself with the
// labels drawn at the new scale, as the axis draws them with no pictures.
TEST_F(HlFar, TheAxisStretchesItsPictureForAFrameAndThenDrawsItsLabelsAtTheNewScale) {
    show(farLists(40));
    // Every column's picture is made in the first frame: the columns leave no frame due.
    RsYearLineBody::_setMakeShare(100000);
    zoomTo(0.1);
    QImage before;
    ASSERT_TRUE(settledFrame(window.get(), body(), &before));
    // What each of the axis's paints left: no grab, which would be a paint of its own.
    struct Paints : QObject {
        RsYearLineView* view;
        QList<bool> standIns;
        bool inside = false;
        bool eventFilter(QObject* watched, QEvent* e) override {
            if (e->type() != QEvent::Paint || inside) return false;
            inside = true;
            QCoreApplication::sendEvent(watched, e);
            inside = false;
            standIns << view->axisPicturePending();
            return true;
        }
    } paints;
    paints.view = view;
    view->axis()->installEventFilter(&paints);
    view->_setHlZoom(0.09);
    QTRY_VERIFY(!paints.standIns.isEmpty());
    EXPECT_TRUE(paints.standIns.first());
    EXPECT_FALSE(body()->picturesPending());
    QTRY_VERIFY(!view->axisPicturePending());
    view->axis()->removeEventFilter(&paints);
    const QImage sharp = axisPart(window->grab().toImage());
    RsYearLineBody::_setPictures(false);
    zoomTo(0.09);
    const QImage own = axisPart(window->grab().toImage());
    ASSERT_FALSE(own.isNull());
    const Difference d = compare(sharp, own);
    EXPECT_GT(d.inked, 500);
    EXPECT_LT(d.mean, 0.2);
    EXPECT_LT(d.worst, 48);
}

// The axis's pictures lay each label out once for every scale: a label wider than its column is
// cut at its box, and the label of the cards without a year is drawn in its own smaller type, as
// the axis draws them with no pictures.
TEST_F(HlFar, TheAxisPicturesCutWideLabelsAndKeepTheNoYearType) {
    FarLists lists = farLists(16);
    for (qsizetype i = 0; i < lists.events.size(); ++i) {
        ResearchEvent& e = *lists.events[i];
        if (i % 3 == 0) {
            e.year = QString::number(9223372036854775000LL + i);
            e.mon = QStringLiteral("12");
            e.day = QStringLiteral("28");
        } else if (i % 7 == 0) {
            e.year.clear();
        }
    }
    show(lists);
    ASSERT_GT(view->labels().last().size(), 20);
    zoomTo(0.1);
    QImage drawn;
    ASSERT_TRUE(settledFrame(window.get(), body(), &drawn));
    RsYearLineBody::_setPictures(false);
    zoomTo(0.1);
    const QImage own = axisPart(window->grab().toImage());
    ASSERT_FALSE(own.isNull());
    const Difference d = compare(axisPart(drawn), own);
    EXPECT_GT(d.inked, 500);
    EXPECT_LT(d.mean, 0.2);
    EXPECT_LT(d.worst, 48);
}

// New lists with as many labels keep the window and the scale: the axis's pictures go with the
// labels they show.
TEST_F(HlFar, TheAxisShowsTheNewLabelsOfNewListsAtTheSameScale) {
    show(farLists(40));
    zoomTo(0.125);
    QImage old;
    ASSERT_TRUE(settledFrame(window.get(), body(), &old));
    FarLists later = farLists(40);
    for (const auto& e : later.events) e->year = QString::number(e->year.toInt() + 150);
    for (const auto& st : later.stories) st->year = QString::number(st->year.toInt() + 150);
    view->setLists(std::make_shared<const RsEventList>(later.events), std::make_shared<const RsStoryList>(later.stories));
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    ASSERT_EQ(view->labels().first(), QStringLiteral("1950"));
    QImage drawn;
    ASSERT_TRUE(settledFrame(window.get(), body(), &drawn));
    RsYearLineBody::_setPictures(false);
    zoomTo(0.125);
    const QImage own = axisPart(window->grab().toImage());
    const Difference d = compare(axisPart(drawn), own);
    const Difference stale = compare(axisPart(old), own);
    EXPECT_GT(stale.mean, 0.5);
    EXPECT_LT(d.mean, 0.2);
    EXPECT_LT(d.worst, 48);
}

// The pointer over a card drawn from its column's picture makes the card a widget again: its hover
// tools come up and take clicks; gone from it, the card goes back into the picture.
TEST_F(HlFar, APointerOverAFarCardBringsItsHoverToolsWhichTakeAClick) {
    const FarLists lists = farLists(8);
    show(lists);
    zoomTo(0.1);
    ASSERT_TRUE(body()->far());
    const std::shared_ptr<ResearchEvent>& event = lists.events[5];
    RsTileCard* card = cardNamed(event->titleShown());
    ASSERT_TRUE(card);
    auto* tile = qobject_cast<RsHoverActions*>(card->parentWidget());
    ASSERT_TRUE(tile);
    QWindow* win = window->windowHandle();
    const auto onWindow = [&](QPointF inCard) { return viewport()->mapTo(window.get(), onViewport(card, inCard)); };
    QTest::mouseMove(win, onWindow({60, 40}));
    QTest::mouseMove(win, onWindow({70, 40}));
    QTRY_VERIFY(tile->hovered());
    EXPECT_TRUE(view->zoomBox()->child()->isAncestorOf(card));
    EXPECT_FALSE(body()->paintedCards().contains(card));
    ASSERT_FALSE(tile->buttons().isEmpty());
    QToolButton* copy = tile->buttons().first();
    QGuiApplication::clipboard()->clear();
    // The tools stand on the tile, which the card fills from its corner.
    ASSERT_EQ(card->pos(), QPoint(0, 0));
    const QPoint at = onWindow(QPointF(copy->mapTo(tile, copy->rect().center())));
    QTest::mouseMove(win, at);
    QTest::mouseClick(win, Qt::LeftButton, {}, at);
    QTRY_COMPARE(QGuiApplication::clipboard()->text(), rsCardText(*event));
    QTest::mouseMove(win, QPoint(window->width() / 2, window->height() - 5));
    QTRY_VERIFY(!tile->hovered());
    QTRY_VERIFY(body()->paintedCards().contains(card));
    EXPECT_FALSE(view->zoomBox()->child()->isAncestorOf(card));
}

// One card a year on a page, where every card has its link button.
class HlFarPage : public PageShellFixture {
  protected:
    void SetUp() override {
        PageShellFixture::SetUp();
        QStringList events;
        for (int i = 0; i < 10; ++i)
            events << QStringLiteral(R"({"id":"e%1","title":"Event %1","year":"%2","track":"T%3"})")
                          .arg(i)
                          .arg(1800 + i)
                          .arg(1 + i % 2);
        putList(QString::fromLatin1(ResearchStore::kBoardKey),
                QStringLiteral(R"({"stories":[],"events":[%1]})").arg(events.join(QLatin1Char(','))));
    }
    void TearDown() override {
        RsYearLineBody::_setPictures(true);
        PageShellFixture::TearDown();
    }
    RsYearLineView* openFarLine() {
        page = openPage();
        if (!page) return nullptr;
        page->_connectEventEditor();
        QTest::mouseClick(visibleIn<QToolButton>(QStringLiteral("rsMvMode-hline")), Qt::LeftButton);
        RsYearLineView* line = nullptr;
        if (!QTest::qWaitFor([&] { return (line = visibleIn<RsYearLineView>(QStringLiteral("rsYearLine"))) != nullptr; },
                             15000))
            return nullptr;
        line->_setHlZoom(0.1);
        pageShellDrain();
        return line->body()->far() ? line : nullptr;
    }
    static QWidget* cardOf(RsYearLineBody* body, const QString& title) {
        for (QWidget* card : body->paintedCards())
            if (card->accessibleName() == title) return card;
        return nullptr;
    }
    // The title of the card whose link button `w` is.
    static QString cardTitleOf(QWidget* w) {
        QWidget* wrap = w ? w->parentWidget() : nullptr;
        auto* card = wrap ? wrap->findChild<RsTileCard*>() : nullptr;
        return card ? card->accessibleName() : QString();
    }
    static void redrawWhole(RsYearLineView* line) {
        for (QGraphicsItem* item : line->zoomBox()->scene()->items()) {
            const QGraphicsItem::CacheMode mode = item->cacheMode();
            item->setCacheMode(QGraphicsItem::NoCache);
            item->setCacheMode(mode);
        }
        line->zoomBox()->viewport()->update();
        pageShellDrain();
    }
    static RsEventEditor* shownEditor() {
        for (QWidget* w : QApplication::allWidgets())
            if (auto* e = qobject_cast<RsEventEditor*>(w); e && e->isVisible()) return e;
        return nullptr;
    }
    TavirResearchPage* page = nullptr;
};

TEST_F(HlFarPage, APressOnAFarCardOpensTheEditorOnIt) {
    RsYearLineView* line = openFarLine();
    ASSERT_TRUE(line);
    QWidget* card = cardOf(line->body(), QStringLiteral("Event 4"));
    ASSERT_TRUE(card);
    QWidget* block = line->zoomBox()->child();
    const QPointF units = QPointF(line->body()->mapTo(block, QPoint(0, 0))) +
                          QPointF(line->body()->cardRect(card).topLeft()) + QPointF(60, 40);
    // Straight to the viewport, with no move before it: the card is still drawn from its picture
    // when the press comes, as under a pointer that rested while the line moved under it.
    QTest::mouseClick(line->zoomBox()->viewport(), Qt::LeftButton, {}, line->zoomBox()->fromChild(units).toPoint());
    ASSERT_TRUE(QTest::qWaitFor([] { return shownEditor() != nullptr; }, 15000));
    ASSERT_TRUE(shownEditor()->working().event);
    EXPECT_EQ(shownEditor()->working().event->id, "e4");
    shownEditor()->close();
}

// Far out the cards' own widgets that take the focus stay in the Tab order, column by column.
TEST_F(HlFarPage, TabReachesTheFarCardsLinkButtonsInOrderAndSpaceStartsALink) {
    RsYearLineView* line = openFarLine();
    ASSERT_TRUE(line);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // The zoom box takes the focus and Tab brings it to the line's body, as from the bar before.
    line->zoomBox()->setFocus(Qt::TabFocusReason);
    line->body()->setFocus(Qt::TabFocusReason);
    // Inside the zoom box the focus is the box's window's.
    QWidget* block = line->zoomBox()->child();
    QWidget* first = block->focusWidget();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->objectName(), "rsClLinkButton");
    EXPECT_EQ(cardTitleOf(first), "Event 0");
    EXPECT_TRUE(first->hasFocus());
    QTest::keyClick(first, Qt::Key_Tab);
    QWidget* second = block->focusWidget();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->objectName(), "rsClLinkButton");
    EXPECT_EQ(cardTitleOf(second), "Event 1");
    // The column left behind is drawn from its picture again.
    QTRY_VERIFY(cardOf(line->body(), QStringLiteral("Event 0")) != nullptr);
    EXPECT_EQ(cardOf(line->body(), QStringLiteral("Event 1")), nullptr);
    QTest::keyClick(second, Qt::Key_Space);
    RsCardLinks* links = RsCardLinks::of(page->state());
    ASSERT_TRUE(links);
    QTRY_VERIFY(links->_clFrom.has_value());
    EXPECT_EQ(*links->_clFrom, "e1");
    QTest::keyClick(block->focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(cardTitleOf(block->focusWidget()), "Event 0");
}

TEST_F(HlFarPage, AFarCardIsOfferedToAccessibilityByNameAndItsPressOpensTheEditor) {
    RsYearLineView* line = openFarLine();
    ASSERT_TRUE(line);
    QAccessibleInterface* body = QAccessible::queryAccessibleInterface(line->body());
    ASSERT_TRUE(body);
    QAccessibleInterface* found = nullptr;
    QStringList names;
    for (int i = 0; i < body->childCount(); ++i) {
        QAccessibleInterface* c = body->child(i);
        if (!c) continue;
        names << c->text(QAccessible::Name);
        if (c->text(QAccessible::Name) == "Event 7") found = c;
    }
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(names.contains(QStringLiteral("Event %1").arg(i))) << i;
    ASSERT_TRUE(found);
    EXPECT_EQ(found->role(), QAccessible::Button);
    EXPECT_EQ(body->indexOfChild(found), int(names.indexOf("Event 7")));
    EXPECT_EQ(found->parent(), body);
    const QRect r = found->rect();
    EXPECT_GT(r.width(), 10);
    EXPECT_GT(r.height(), 2);
    QAccessibleActionInterface* act = found->actionInterface();
    ASSERT_TRUE(act);
    ASSERT_TRUE(act->actionNames().contains(QAccessibleActionInterface::pressAction()));
    act->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(QTest::qWaitFor([] { return shownEditor() != nullptr; }, 15000));
    ASSERT_TRUE(shownEditor()->working().event);
    EXPECT_EQ(shownEditor()->working().event->id, "e7");
    shownEditor()->close();
}

// A link being drawn marks every other card: the cards drawn from pictures show it too.
TEST_F(HlFarPage, ALinkBeingDrawnShowsOnTheFarCardsAsOnTheirWidgets) {
    RsYearLineView* line = openFarLine();
    ASSERT_TRUE(line);
    const QImage before = window->grab().toImage();
    RsCardLinks* links = RsCardLinks::of(page->state());
    ASSERT_TRUE(links);
    links->_clToggle(QStringLiteral("e1"));
    pageShellDrain();
    QImage drawn;
    ASSERT_TRUE(settledFrame(window.get(), line->body(), &drawn));
    EXPECT_NE(drawn, before);
    RsYearLineBody::_setPictures(false);
    line->_setHlZoom(0.1);
    pageShellDrain();
    ASSERT_FALSE(line->body()->far());
    // A whole frame: a part drawn again into the zoom box's kept picture can leave a seam of a
    // pixel at its edge, which is not what this compares.
    redrawWhole(line);
    const QImage own = window->grab().toImage();
    const Difference d = compare(drawn, own);
    EXPECT_LT(d.worst, 48);
}

} // namespace
} // namespace zelvora::test
