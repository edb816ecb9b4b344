/*
 * Tests how links between cards are picked, stored, noted, measured and drawn. The fixture builds
 * a page with one page state, puts the link layers over an area and places tiles there; its
 * helpers then send clicks to whatever widget lies at a point, so stacking and hit testing are
 * tried too. Results are read from the stored JSON, from properties on the label layer and from
 * the links object. A test that starts from a stored list calls putList() before _clLoad(), and
 * _clCompute() measures the cards at once instead of waiting for a scheduled run. The drawing
 * tests call the painter directly on images and compare pixels.
 */
#include "board_columns_fixture.h"

#include "support/qtry.h"
#include "support/temp_home.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/research/board/cards/rs_card_links.h"
#include "ui/research/board/cards/rs_link_painter.h"
#include "ui/research/board/cards/rs_marks.h"
#include "ui/research/board/page/research_page_state.h"
#include "ui/research/board/views/rs_year_probe.h"

#include <QAbstractButton>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <nlohmann/json.hpp>

namespace zelvora::test {
namespace {

// A tile body that counts its taps, as the card's own tap opens the editor.
class ClTapBody : public QWidget {
  public:
    int taps = 0;

  protected:
    // Counts on release, so one full click is one tap. A tap taken by something lying over the
    // body never arrives here and leaves the count at 0.
    void mouseReleaseEvent(QMouseEvent*) override { ++taps; }
};

// One page state over a plain widget, the link layers over an area of it, and tiles placed by hand.
class ClLinks : public BoardColumnsTest {
  protected:
    void SetUp() override {
        BoardColumnsTest::SetUp();
        ui("en");
        page = std::make_unique<QWidget>();
        page->resize(1000, 700);
        state = new TavirResearchPageState(page.get());
        links = RsCardLinks::of(state);
        // Reads the member at call time, so a test can set clock between two steps and tell their
        // stamps apart. A new link's id comes from the same value: 1700000000000 gives
        // "l1700000000000".
        links->now = [this] { return clock; };
        area = new QWidget(page.get());
        area->setGeometry(page->rect());
        page->show();
    }
    void TearDown() override {
        // The widgets go before the base fixture is torn down. area is a child of page and dies
        // with it, so the raw pointers are not to be used after this.
        page.reset();
        BoardColumnsTest::TearDown();
    }
    void overlay() {
        // The callback decides where a layer lives: inside area, at area's full size, and letting
        // the mouse through so that the tiles beneath still get their taps. show() has to come
        // after setParent(), which hides a widget.
        links->_clOverlay(area, [this](QWidget* layer) {
            layer->setParent(area);
            layer->setAttribute(Qt::WA_TransparentForMouseEvents);
            layer->setGeometry(area->rect());
            layer->show();
        });
    }
    // Calling this twice with one key makes two copies of the same card, and bodies keeps both in
    // the order they were made. The rect is in area's coordinates.
    ClTapBody* tile(const QString& key, const QRect& at) {
        auto* body = new ClTapBody;
        bodies[key] << body;
        QWidget* wrap = links->_clCardWrap(key, body, area);
        wrap->setGeometry(at);
        wrap->show();
        // A new tile is stacked above its older siblings and would cover the layers. Raising the
        // lines first and the labels second leaves the labels on top. Without overlay() neither
        // layer is found and nothing is raised.
        for (const char* name : {"rsClLines", "rsClLabels"})
            if (auto* layer = area->findChild<QWidget*>(name)) layer->raise();
        return body;
    }
    // Finds a card through the registered probes instead of the widget tree. For a card shown more
    // than once this is the first copy in the members' order, and for an unknown key it is null.
    QWidget* wrapOf(const QString& key) const {
        for (RsYearProbe* p : links->_clProbes->members())
            if (p->label() == key) return p->child();
        return nullptr;
    }
    QAbstractButton* buttonOf(const QString& key) const {
        QWidget* w = wrapOf(key);
        return w ? w->findChild<QAbstractButton*>(QStringLiteral("rsClLinkButton")) : nullptr;
    }
    // A press where the pointer lands, as the window would deliver it.
    void tapAt(QPoint inArea) {
        QWidget* hit = area->childAt(inArea);
        // A failed ASSERT leaves this helper alone; the calling test goes on with its next line.
        ASSERT_NE(hit, nullptr);
        QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(area, inArea));
    }
    void tapCard(const QString& key) {
        QWidget* w = wrapOf(key);
        ASSERT_NE(w, nullptr);
        // A point 20 px in from the card's top left corner. While the card is offered as a target,
        // its pick cover lies there and takes the tap in place of the body.
        tapAt(w->mapTo(area, QPoint(20, 20)));
    }
    void pressLinkButton(const QString& key) {
        QAbstractButton* b = buttonOf(key);
        ASSERT_NE(b, nullptr) << key.toStdString();
        tapAt(b->mapTo(area, b->rect().center()));
    }
    bool picking(const QString& key) const {
        QWidget* w = wrapOf(key);
        auto* pick = w ? w->findChild<QWidget*>(QStringLiteral("rsClPick")) : nullptr;
        // isVisible() also needs the parents to be shown, so a cover inside a hidden card does not
        // count as picking.
        return pick && pick->isVisible();
    }
    QWidget* dialog() const {
        QWidget* box = nullptr;
        // The search is repeated inside the wait because the dialog need not exist yet when this
        // is called. On a timeout the failure is recorded and box holds the result of the last
        // search, which may be null, so callers test it.
        EXPECT_TRUE(QTest::qWaitFor([&] { return (box = page->findChild<QWidget*>(QStringLiteral("rsClMemoDialog"))) && box->isVisible(); },
                                    15000));
        return box;
    }
    void answer(const char* button, std::optional<QString> text = std::nullopt) {
        QWidget* box = dialog();
        ASSERT_NE(box, nullptr);
        // Without a text the field is left as the dialog filled it, which differs from passing an
        // empty string.
        if (text) box->findChild<QPlainTextEdit*>(QStringLiteral("rsClMemoField"))->setPlainText(*text);
        auto* b = box->findChild<QPushButton*>(QString::fromLatin1(button));
        ASSERT_NE(b, nullptr) << button;
        QTest::mouseClick(b, Qt::LeftButton);
        // Done when the overlay is gone or reports itself finished; either may be seen first.
        // Going on earlier could let the next dialog() find the one that is closing.
        QTRY_VERIFY_WITH_TIMEOUT(!ModalOverlay::of(box) || ModalOverlay::of(box)->isFinished(), 15000);
        // Lets posted events and deferred deletions run before the caller looks at the store or
        // the labels.
        QTest::qWait(0);
        QCoreApplication::processEvents();
    }
    QStringList labelTexts() const {
        // The texts are read from a property the layer carries. A missing layer or an unset
        // property both give an empty list.
        auto* layer = area->findChild<QWidget*>(QStringLiteral("rsClLabels"));
        return layer ? layer->property("rsClLabelTexts").toStringList() : QStringList{};
    }
    static nlohmann::json stored() {
        const auto text = storedList(kRsCardLinksKey);
        // Nothing stored gives a JSON null, which differs from an empty array. Text that is not
        // JSON throws here, so call it after a valid list has been written.
        return text ? nlohmann::json::parse(text->toStdString()) : nlohmann::json();
    }

    std::unique_ptr<QWidget> page;
    TavirResearchPageState* state = nullptr;
    RsCardLinks* links = nullptr;
    QWidget* area = nullptr;
    QHash<QString, QList<ClTapBody*>> bodies;
    qint64 clock = 1700000000000;
};

// Follows one link through its whole course: the button sets _clFrom and offers the other card,
// the tap on that card stores the link, and the note dialog comes after that.
TEST_F(ClLinks, ALinkFromOneCardToAnotherIsStoredAndItsNoteAskedFor) {
    overlay();
    ClTapBody* a = tile(QStringLiteral("e1"), QRect(20, 100, 200, 90));
    ClTapBody* b = tile(QStringLiteral("st:s1"), QRect(500, 100, 200, 90));
    pressLinkButton(QStringLiteral("e1"));
    ASSERT_EQ(links->_clFrom, QString("e1"));
    EXPECT_FALSE(picking(QStringLiteral("e1")));
    EXPECT_TRUE(picking(QStringLiteral("st:s1")));
    auto* banner = area->findChild<QWidget*>(QStringLiteral("rsClBanner"));
    ASSERT_NE(banner, nullptr);
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->geometry().top(), 6);
    // The tolerance of 1 is for whole-pixel rounding when the widths do not halve evenly.
    EXPECT_NEAR(banner->geometry().center().x(), area->width() / 2, 1);

    // The start card's own tap still opens it; the other card's tap is taken by the pick.
    tapCard(QStringLiteral("e1"));
    EXPECT_EQ(a->taps, 1);
    EXPECT_TRUE(links->_clLinks->isEmpty());
    tapCard(QStringLiteral("st:s1"));
    EXPECT_EQ(b->taps, 0);
    EXPECT_FALSE(links->_clFrom);
    EXPECT_FALSE(banner->isVisible());
    EXPECT_FALSE(picking(QStringLiteral("st:s1")));
    // The record is in the store with an empty memo while the dialog is still open, so the note is
    // an addition to a finished link.
    EXPECT_EQ(stored(), nlohmann::json::parse(R"([{"id":"l1700000000000","a":"e1","b":"st:s1","memo":"","ts":1700000000000}])"));

    // Cancel refuses the note, not the link: the list still holds one entry, and its label is the
    // prompt for a note.
    answer("rsClMemoCancel");
    ASSERT_EQ(links->_clLinks->size(), 1);
    EXPECT_EQ(links->_clLinks->first().memo, QString());
    links->_clCompute();
    EXPECT_EQ(labelTexts(), QStringList{QStringLiteral("＋ Note")});
}

TEST_F(ClLinks, TheLinkButtonEndsOrMovesThePickAndTheBannerCancelsIt) {
    overlay();
    tile(QStringLiteral("e1"), QRect(20, 100, 200, 90));
    tile(QStringLiteral("e2"), QRect(500, 100, 200, 90));
    pressLinkButton(QStringLiteral("e1"));
    // A second press on the start card's own button ends the pick.
    pressLinkButton(QStringLiteral("e1"));
    EXPECT_FALSE(links->_clFrom);
    EXPECT_FALSE(picking(QStringLiteral("e2")));

    pressLinkButton(QStringLiteral("e1"));
    // A press on another card's button moves the start there instead of linking the two, so e1 now
    // becomes the target and e2 stops being one.
    pressLinkButton(QStringLiteral("e2"));
    EXPECT_EQ(links->_clFrom, QString("e2"));
    EXPECT_TRUE(picking(QStringLiteral("e1")));
    EXPECT_FALSE(picking(QStringLiteral("e2")));
    EXPECT_TRUE(links->_clLinks->isEmpty());

    auto* cancel = area->findChild<QPushButton*>(QStringLiteral("rsClBannerCancel"));
    ASSERT_NE(cancel, nullptr);
    tapAt(cancel->mapTo(area, cancel->rect().center()));
    EXPECT_FALSE(links->_clFrom);
    EXPECT_FALSE(picking(QStringLiteral("e1")));
    // Picking alone writes nothing; the list is first stored when a link is made.
    EXPECT_FALSE(storedList(kRsCardLinksKey));

    // Started again after the cancel, it links.
    pressLinkButton(QStringLiteral("e2"));
    tapCard(QStringLiteral("e1"));
    answer("rsClMemoCancel");
    ASSERT_EQ(links->_clLinks->size(), 1);
    // The direction is kept: a is the card the pick started from, b the one tapped.
    EXPECT_EQ(links->_clLinks->first().a, "e2");
    EXPECT_EQ(links->_clLinks->first().b, "e1");
}

// A label is as wide as its longest line and its insets, at most 160, centred between the link's
// ends, frame after frame as the cards move.
TEST_F(ClLinks, ALabelIsAsWideAsItsTextAndFollowsTheCards) {
    putList(kRsCardLinksKey, R"([{"id":"l1","a":"e1","b":"e2","memo":"old","ts":1},)"
                             R"({"id":"l2","a":"e1","b":"e3","memo":"a note about the two cards that runs on over both of its lines","ts":1}])");
    overlay();
    // Reads the list put into the store above; both links are then known before their cards are
    // placed.
    links->_clLoad();
    tile(QStringLiteral("e1"), QRect(20, 100, 200, 90));
    tile(QStringLiteral("e2"), QRect(500, 100, 200, 90));
    tile(QStringLiteral("e3"), QRect(20, 400, 200, 90));
    const QFontMetricsF fm(rsMarkFont(11, 600));
    for (const int dy : {0, 37, -81}) {
        SCOPED_TRACE(dy);
        QWidget* placed = wrapOf(QStringLiteral("e1"));
        while (placed && placed->parentWidget() != area) placed = placed->parentWidget();
        ASSERT_NE(placed, nullptr);
        // Set from the fixed start and not added up, so the card stands at y 100, 137 and 19 in
        // turn.
        placed->move(20, 100 + dy);
        links->_clCompute();
        auto* layer = area->findChild<QWidget*>(QStringLiteral("rsClLabels"));
        const QVariantList boxes = layer->property("rsClLabelBoxes").toList();
        ASSERT_EQ(boxes.size(), 2);
        const QStringList texts = labelTexts();
        ASSERT_EQ(texts.size(), 2);
        for (int i = 0; i < 2; ++i) {
            double widest = 0;
            for (const QString& line : texts[i].split(QLatin1Char('\n'))) widest = std::max(widest, fm.horizontalAdvance(line));
            // The 16 is both insets together. A widest line of 31.2 gives 32 + 16 = 48, while one
            // of 150 would give 166 and is held at 160.
            EXPECT_DOUBLE_EQ(boxes[i].toRectF().width(), std::min(160.0, std::ceil(widest) + 16)) << texts[i].toStdString();
        }
        const QRectF shortBox = boxes[0].toRectF(), longBox = boxes[1].toRectF();
        // One line break means the long note was laid out on two lines.
        EXPECT_EQ(texts[1].count(QLatin1Char('\n')), 1);
        EXPECT_GT(longBox.width(), 2 * shortBox.width());
        const QRectF a = links->_clRects->value(QStringLiteral("e1")), b = links->_clRects->value(QStringLiteral("e2"));
        const auto [p, q] = RsLinkPainter::ends(a, b);
        // e1 ends at x 220 and e2 starts at x 500, so the label's centre stays at 360 whatever dy
        // is: only the heights of the ends change.
        EXPECT_DOUBLE_EQ(shortBox.center().x(), (p.x() + q.x()) / 2);
    }
}

TEST_F(ClLinks, ANoteIsSavedTrimmedABlankNoteIsEmptyAndRemoveTakesEveryCopyOfTheId) {
    // The first and third records share the id l1 but join different cards, so a change by id has
    // to reach both, and l2 between them must stay as it is.
    putList(kRsCardLinksKey, R"([{"id":"l1","a":"e1","b":"e2","memo":"old","ts":1},)"
                             R"({"id":"l2","a":"e1","b":"e3","memo":"","ts":1},{"id":"l1","a":"e2","b":"e3","memo":"twin","ts":1}])");
    overlay();
    links->_clLoad();
    tile(QStringLiteral("e1"), QRect(20, 100, 200, 90));
    tile(QStringLiteral("e2"), QRect(500, 100, 200, 90));
    tile(QStringLiteral("e3"), QRect(20, 400, 200, 90));
    links->_clCompute();
    EXPECT_EQ(labelTexts(), (QStringList{"old", QStringLiteral("＋ Note"), "twin"}));

    // A tap on the label opens its note.
    const QRectF box = area->findChild<QWidget*>(QStringLiteral("rsClLabels"))->property("rsClLabelBoxes").toList().first().toRectF();
    // A stamp unlike the stored 1 shows which records a save has touched.
    clock = 50;
    tapAt(box.center().toPoint());
    answer("rsClMemoSave", QStringLiteral("  across the years \n"));
    EXPECT_EQ(stored()[0]["memo"], "across the years");
    EXPECT_EQ(stored()[0]["ts"], 50);
    // Every record of the id takes the note.
    EXPECT_EQ(stored()[2]["memo"], "across the years");
    // l2 keeps its old stamp, so saving a note does not restamp the rest of the list.
    EXPECT_EQ(stored()[1]["ts"], 1);

    clock = 60;
    (void)links->_clEditMemo(links->_clLinks->at(0));
    // A note of blanks alone is trimmed to nothing and stored as an empty memo, yet the save still
    // counts as a change and takes the new stamp.
    answer("rsClMemoSave", QStringLiteral(" \t \n "));
    EXPECT_EQ(stored()[0]["memo"], "");
    EXPECT_EQ(stored()[0]["ts"], 60);
    // No _clCompute() is called between the save and this check, so the labels have to follow the
    // change by themselves.
    EXPECT_EQ(labelTexts(), (QStringList{QStringLiteral("＋ Note"), QStringLiteral("＋ Note"), QStringLiteral("＋ Note")}));

    (void)links->_clEditMemo(links->_clLinks->at(0));
    answer("rsClMemoRemove");
    // Both l1 records are gone, though the dialog was opened on the first of them.
    EXPECT_EQ(stored(), nlohmann::json::parse(R"([{"id":"l2","a":"e1","b":"e3","memo":"","ts":1}])"));
    EXPECT_EQ(labelTexts(), QStringList{QStringLiteral("＋ Note")});

    // Dismissed with Esc: nothing changes.
    (void)links->_clEditMemo(links->_clLinks->at(0));
    QWidget* open = dialog();
    ASSERT_NE(open, nullptr);
    // The key goes to the overlay around the dialog, not to the dialog's box.
    QTest::keyClick(ModalOverlay::of(open), Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(ModalOverlay::of(open) == nullptr || ModalOverlay::of(open)->isFinished(), 15000);
    EXPECT_EQ(stored(), nlohmann::json::parse(R"([{"id":"l2","a":"e1","b":"e3","memo":"","ts":1}])"));
}

TEST_F(ClLinks, EndsAndCurvesFollowHowTheCardsLie) {
    struct Case {
        const char* name;
        QRectF a, b;
        QPointF p, q;
        bool sideways;
    };
    // Cards apart in x, touching edges included, are joined at the middles of their facing sides;
    // cards sharing columns at the middles of top and bottom. Which way the curve bends is a
    // separate matter: in the second case the ends lie 100 apart both ways and it runs sideways,
    // in the fifth they lie 10 across and 600 down and it runs upright.
    const Case cases[] = {
        {"b right of a", {0, 0, 100, 50}, {200, 10, 100, 50}, {100, 25}, {200, 35}, true},
        {"b left of a", {200, 0, 100, 50}, {0, 100, 100, 50}, {200, 25}, {100, 125}, true},
        {"a below b in one column", {0, 200, 100, 50}, {0, 0, 100, 50}, {50, 200}, {50, 50}, false},
        {"a above b in one column", {0, 0, 100, 50}, {20, 200, 100, 50}, {50, 50}, {70, 200}, false},
        {"apart sideways but far down", {0, 0, 100, 50}, {110, 600, 100, 50}, {100, 25}, {110, 625}, false},
        {"touching edges are apart, one above the other upright", {0, 0, 100, 50}, {100, 100, 100, 50}, {100, 25}, {100, 125}, false},
    };
    for (const Case& c : cases) {
        const auto [p, q] = RsLinkPainter::ends(c.a, c.b);
        EXPECT_EQ(p, c.p) << c.name;
        EXPECT_EQ(q, c.q) << c.name;
        EXPECT_EQ(RsLinkPainter::sideways(c.a, c.b), c.sideways) << c.name;
        const QPainterPath path = RsLinkPainter::curve(c.a, c.b);
        // One cubic curve: the starting point, two control points and the end.
        ASSERT_EQ(path.elementCount(), 4) << c.name;
        EXPECT_EQ(QPointF(path.elementAt(0)), c.p) << c.name;
        EXPECT_EQ(QPointF(path.elementAt(3)), c.q) << c.name;
        const QPointF c1 = path.elementAt(1), c2 = path.elementAt(2);
        if (c.sideways) {
            // The curve leaves and arrives level. In the first case the ends are (100, 25) and
            // (200, 35), so the control points are (150, 25) and (150, 35).
            EXPECT_EQ(c1, QPointF((c.p.x() + c.q.x()) / 2, c.p.y())) << c.name;
            EXPECT_EQ(c2, QPointF((c.p.x() + c.q.x()) / 2, c.q.y())) << c.name;
        } else {
            // The curve leaves and arrives upright. From (50, 200) to (50, 50) both control points
            // are (50, 125), which makes a straight line.
            EXPECT_EQ(c1, QPointF(c.p.x(), (c.p.y() + c.q.y()) / 2)) << c.name;
            EXPECT_EQ(c2, QPointF(c.q.x(), (c.p.y() + c.q.y()) / 2)) << c.name;
        }
    }

    // Drawn: a dot at each end, nothing where no link runs, nothing for a card not measured.
    auto list = std::make_shared<const RsCardLinkList>(RsCardLinkList{rsNewCardLink("a", "b", 1), rsNewCardLink("a", "gone", 2)});
    auto rects = std::make_shared<const RsLinkRects>(RsLinkRects{{"a", QRectF(0, 0, 100, 50)}, {"b", QRectF(300, 200, 100, 50)}});
    QImage image(500, 400, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    RsLinkPainter(list, rects).paint(painter);
    painter.end();
    EXPECT_EQ(image.pixel(100, 25), 0xFF6A1B9Au);
    EXPECT_EQ(image.pixel(300, 225), 0xFF6A1B9Au);
    // The curve from (100, 25) to (300, 225) is symmetric and passes through its middle, (200,
    // 125). The line has alpha 0xCC there, while the dots at the ends are opaque.
    EXPECT_EQ(qAlpha(image.pixel(200, 125)), 0xCC);
    EXPECT_EQ(qAlpha(image.pixel(450, 30)), 0);

    const RsLinkPainter same(list, rects);
    // The inputs are compared by pointer and not by content: a fresh copy with equal entries asks
    // for a repaint. Whoever holds the list or the rects must therefore keep the same object while
    // nothing has changed.
    EXPECT_FALSE(RsLinkPainter(list, rects).shouldRepaint(same));
    EXPECT_TRUE(RsLinkPainter(std::make_shared<const RsCardLinkList>(*list), rects).shouldRepaint(same));
    EXPECT_TRUE(RsLinkPainter(list, std::make_shared<const RsLinkRects>(*rects)).shouldRepaint(same));
}

// The links are covered by hand on the raster engine; the picture must be the one a 2 px stroke of
// every curve gives: the same pixels within antialiasing, no seams where the curve's pieces meet,
// and a link drawn twice or crossing another no darker than one stroke.
TEST_F(ClLinks, CoveredLinksMatchOneStrokeOfEveryCurve) {
    const RsLinkRects cards{{"a", QRectF(10, 10, 100, 50)},   {"b", QRectF(330, 240, 100, 50)},
                            {"c", QRectF(10, 300, 100, 50)},  {"d", QRectF(360, 20, 100, 50)},
                            {"e", QRectF(150, 150, 60, 40)},  {"f", QRectF(170, 330, 60, 40)}};
    auto rects = std::make_shared<const RsLinkRects>(cards);
    // The first two links cross, and the last repeats the first under another id; these are the
    // places where ink could add up.
    const RsCardLinkList links{rsNewCardLink("a", "b", 1), rsNewCardLink("c", "d", 2), rsNewCardLink("e", "f", 3),
                               rsNewCardLink("a", "b", 4)};
    auto draw = [&](const RsCardLinkList& list) {
        QImage image(480, 400, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        RsLinkPainter(std::make_shared<const RsCardLinkList>(list), rects).paint(painter);
        return image;
    };
    const QImage covered = draw(links);
    QImage stroked(covered.size(), QImage::Format_ARGB32_Premultiplied);
    stroked.fill(Qt::transparent);
    {
        QPainter p(&stroked);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath all;
        QPainterPath dots;
        for (const RsCardLink& l : links) {
            // All curves go into one path stroked once, so an overlap is inked once. Two separate
            // strokes of alpha 0.8 would give 0.8 + 0.2 × 0.8 = 0.96, or 0xF5 instead of 0xCC.
            all.addPath(RsLinkPainter::curve(cards[l.a], cards[l.b]));
            const auto [from, to] = RsLinkPainter::ends(cards[l.a], cards[l.b]);
            dots.addEllipse(from, 3.5, 3.5);
            dots.addEllipse(to, 3.5, 3.5);
        }
        p.strokePath(all, QPen(QColor::fromRgba(0xCC6A1B9A), 2));
        // The repeated link adds its dots at the same places a second time. Under the path's
        // default odd-even rule two equal ellipses cancel out and leave a hole.
        dots.setFillRule(Qt::WindingFill);
        p.fillPath(dots, QColor::fromRgba(0xFF6A1B9A));
    }
    int inked = 0, apart = 0;
    for (int y = 0; y < covered.height(); ++y)
        for (int x = 0; x < covered.width(); ++x) {
            const int a = qAlpha(covered.pixel(x, y)), b = qAlpha(stroked.pixel(x, y));
            if (b > 0) ++inked;
            // Up to 110 of 255 is allowed for edge pixels that two ways of antialiasing cover
            // differently; a missing or misplaced piece of line differs by more.
            if (std::abs(a - b) > 110) ++apart;
        }
    // Guards the next check, which would mean nothing on an almost empty picture. With 1050 inked
    // pixels, fewer than 21 may be far off.
    ASSERT_GT(inked, 1000);
    EXPECT_LT(apart, inked / 50) << "pixels far from one stroke of every curve";
    // Along each curve the middle of the line carries the ink's own alpha: no seam, no doubling.
    for (const RsCardLink& l : links) {
        const QPainterPath curve = RsLinkPainter::curve(cards[l.a], cards[l.b]);
        // Starts and stops short of the ends, where the opaque dots would give 0xFF. The shortest
        // curve, e to f, is over 141 px long, so 0.04 of it is more than 5 px and clears the 3.5
        // px dot.
        for (double t = 0.04; t < 0.97; t += 0.013) {
            const QPointF at = curve.pointAtPercent(t);
            int best = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    best = std::max(best, qAlpha(covered.pixel(int(at.x()) + dx, int(at.y()) + dy)));
            EXPECT_EQ(best, 0xCC) << "at " << t << " of " << l.a.toStdString() << "-" << l.b.toStdString();
        }
    }
    // A link drawn twice leaves the very picture of one.
    EXPECT_EQ(draw({links[0], links[1], links[2]}), covered);
}

// Scrolling moves every card by whole pixels: the links then cover the same pixels moved, also
// where they run off the picture's edges.
TEST_F(ClLinks, LinksMovedByWholePixelsDrawTheSamePixelsMoved) {
    // The left edge at 250.5 and the height of 41 put some ends on half pixels. A move by whole
    // pixels keeps those fractions, so even the antialiased edges must come out equal.
    const RsLinkRects cards{{"a", QRectF(-40, -30, 100, 50)}, {"b", QRectF(250.5, 210, 100, 50)},
                            {"c", QRectF(20, 260, 100, 41)},  {"d", QRectF(330, -20, 100, 50)},
                            {"e", QRectF(140, 120, 60, 40)}, {"f", QRectF(170, 280, 60, 40)},
                            {"g", QRectF(-60, 20, 100, 30)},  {"h", QRectF(10, 150, 100, 30)}};
    // g to h crosses the left edge between its ends.
    const RsCardLinkList links{rsNewCardLink("a", "b", 1), rsNewCardLink("c", "d", 2), rsNewCardLink("e", "f", 3),
                               rsNewCardLink("g", "h", 4)};
    const auto draw = [&](QPoint by) {
        RsLinkRects moved;
        for (auto it = cards.cbegin(); it != cards.cend(); ++it) moved.insert(it.key(), it.value().translated(by));
        QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        RsLinkPainter(std::make_shared<const RsCardLinkList>(links), std::make_shared<const RsLinkRects>(moved)).paint(painter);
        return image;
    };
    const QImage still = draw(QPoint(0, 0));
    for (const QPoint by : {QPoint(0, 40), QPoint(0, -37), QPoint(23, 0), QPoint(-61, 17), QPoint(-25, 3)}) {
        // Packs both offsets into one number for the failure message: (-61, 17) reads -60983.
        SCOPED_TRACE(by.x() * 1000 + by.y());
        const QImage moved = draw(by);
        int compared = 0, differ = 0;
        for (int y = 0; y < still.height(); ++y)
            for (int x = 0; x < still.width(); ++x) {
                const int mx = x + by.x(), my = y + by.y();
                // A pixel moved off the picture has no partner to compare with.
                if (mx < 0 || my < 0 || mx >= moved.width() || my >= moved.height()) continue;
                // Pixels empty in both pictures are left out, so that compared counts ink and the
                // check that it exceeds 1000 is not met by background.
                if (qAlpha(still.pixel(x, y)) == 0 && qAlpha(moved.pixel(mx, my)) == 0) continue;
                ++compared;
                // Colour and alpha must match exactly here, with no tolerance.
                if (still.pixel(x, y) != moved.pixel(mx, my)) ++differ;
            }
        EXPECT_GT(compared, 1000);
        EXPECT_EQ(differ, 0);
    }
}

// The covered pictures share one buffer between frames of one size: a frame shows its own links
// only, with nothing left of the frame before, at any column (not only those that fill whole words).
TEST_F(ClLinks, ACoveredFrameKeepsNothingOfTheOneBefore) {
    const RsLinkRects cards{{"a", QRectF(3, 5, 90, 40)},    {"b", QRectF(301, 250, 90, 40)},
                            {"c", QRectF(13, 280, 50, 40)}, {"d", QRectF(333, 9, 70, 40)},
                            {"e", QRectF(150, 140, 7, 30)}, {"f", QRectF(161, 200, 9, 30)}};
    auto rects = std::make_shared<const RsLinkRects>(cards);
    const auto draw = [&](const RsCardLinkList& list, QSize size) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        RsLinkPainter(std::make_shared<const RsCardLinkList>(list), rects).paint(painter);
        return image;
    };
    const RsCardLinkList before{rsNewCardLink("a", "b", 1), rsNewCardLink("e", "f", 2)};
    const RsCardLinkList after{rsNewCardLink("c", "d", 3)};
    const QSize size(411, 333);
    // A frame of another size first: the one after starts from a fresh buffer.
    (void)draw(before, QSize(50, 50));
    const QImage fresh = draw(after, size);
    const QImage first = draw(before, size);
    // If the two lists drew the same picture, the comparisons below could not show a leftover.
    ASSERT_NE(first, fresh);
    // The same list as in fresh, now drawn straight after another frame of the same size; ink left
    // from that frame would show as a difference.
    EXPECT_EQ(draw(after, size), fresh);
    EXPECT_EQ(draw(before, size), first);
}

TEST_F(ClLinks, ACardShownTwiceIsMeasuredAtItsRightmostCopyOncePerFrame) {
    putList(kRsCardLinksKey, R"([{"id":"l1","a":"e1","b":"e2","memo":"","ts":1},{"id":"l2","a":"e3","b":"e4","memo":"","ts":1}])");
    overlay();
    links->_clLoad();
    tile(QStringLiteral("e1"), QRect(20, 300, 200, 90));
    tile(QStringLiteral("e2"), QRect(300, 40, 200, 90));
    tile(QStringLiteral("e2"), QRect(700, 500, 200, 90));
    // The rightmost copy of e2, at x 700, is placed second of three, so taking the first or the
    // last one made would both give a wrong rect.
    tile(QStringLiteral("e2"), QRect(520, 200, 200, 90));
    auto* hidden = tile(QStringLiteral("e3"), QRect(20, 20, 100, 50));
    // Hides the card from two levels above the body. With no other copy on show, e3 gets no rect
    // at all.
    hidden->parentWidget()->parentWidget()->hide();
    // A tile outside the area is not measured in it.
    auto* elsewhere = new QWidget(page.get());
    links->_clCardWrap(QStringLiteral("e4"), new QWidget, elsewhere)->setGeometry(0, 0, 50, 50);
    elsewhere->show();

    QSignalSpy moved(links, &RsCardLinks::rectsChanged);
    const int before = links->computeRuns();
    // Five requests before the event loop runs must fold into one measuring run.
    for (int i = 0; i < 5; ++i) links->_clSchedule();
    QTRY_COMPARE_WITH_TIMEOUT(links->computeRuns(), before + 1, 15000);
    QCoreApplication::processEvents();
    // The extra round of events would bring out a second run that was still waiting.
    EXPECT_EQ(links->computeRuns(), before + 1);
    ASSERT_EQ(moved.count(), 1);
    const RsLinkRects rects = *links->_clRects;
    // e1 and e2 remain; e3 is hidden and e4 lies outside the area.
    EXPECT_EQ(rects.size(), 2);
    EXPECT_EQ(rects.value("e1"), QRectF(20, 300, 200, 90));
    EXPECT_EQ(rects.value("e2"), QRectF(700, 500, 200, 90));

    // Nothing moved: no new map.
    const auto held = links->_clRects;
    links->_clCompute();
    // The very same map object, not an equal one, since the painter decides on repainting by
    // comparing pointers.
    EXPECT_EQ(links->_clRects, held);
    EXPECT_EQ(moved.count(), 1);
    wrapOf(QStringLiteral("e1"))->parentWidget()->move(40, 300);
    links->_clCompute();
    EXPECT_EQ(moved.count(), 2);
    EXPECT_EQ(links->_clRects->value("e1").left(), 40);

    // A card no link ends at is not measured: it coming, moving or going repaints nothing.
    tile(QStringLiteral("e9"), QRect(300, 300, 100, 50));
    links->_clCompute();
    wrapOf(QStringLiteral("e9"))->parentWidget()->move(320, 310);
    links->_clCompute();
    EXPECT_FALSE(links->_clRects->contains("e9"));
    EXPECT_EQ(moved.count(), 2);
}

TEST_F(ClLinks, TwoPagesWritingTheListLoseNeitherOnesLinks) {
    putList(kRsCardLinksKey, R"([{"id":"l1","a":"e1","b":"e2","memo":"","ts":10},{"id":"l2","a":"e2","b":"e3","memo":"","ts":10}])");
    overlay();
    links->_clLoad();

    // Another device's page reads the same list, notes l1 and adds l4.
    auto other = std::make_unique<QWidget>();
    other->resize(600, 400);
    other->show();
    // A second page state has a links object of its own, while both read and write the one stored
    // list.
    RsCardLinks* theirs = RsCardLinks::of(new TavirResearchPageState(other.get()));
    theirs->now = [] { return qint64(20); };
    theirs->_clLoad();
    (void)theirs->_clEditMemo(theirs->_clLinks->at(0));
    QWidget* box = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (box = other->findChild<QWidget*>("rsClMemoDialog")) && box->isVisible(); }, 15000));
    box->findChild<QPlainTextEdit*>("rsClMemoField")->setPlainText(QStringLiteral("theirs"));
    QTest::mouseClick(box->findChild<QPushButton*>("rsClMemoSave"), Qt::LeftButton);
    // Waits until the other page holds its own note, so the link made next is written on top of
    // it.
    QTRY_COMPARE_WITH_TIMEOUT(theirs->_clLinks->at(0).memo, QString("theirs"), 15000);
    // Sets the start by hand, since the other page has no tiles whose button could be pressed.
    // With the clock at 30, finishing at e1 makes l30 from e3 to e1.
    theirs->_clFrom = QStringLiteral("e3");
    theirs->now = [] { return qint64(30); };
    theirs->_clFinish(QStringLiteral("e1"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return (box = other->findChild<QWidget*>("rsClMemoDialog")) && box->isVisible(); }, 15000));
    QTest::mouseClick(box->findChild<QPushButton*>("rsClMemoCancel"), Qt::LeftButton);

    // This page, still on its first read, removes l2 and makes l40.
    tile(QStringLiteral("e1"), QRect(20, 100, 200, 90));
    tile(QStringLiteral("e2"), QRect(500, 100, 200, 90));
    (void)links->_clEditMemo(links->_clLinks->at(1));
    answer("rsClMemoRemove");
    // Moved on after the removal, so the next link gets the id l40.
    clock = 40;
    pressLinkButton(QStringLiteral("e2"));
    tapCard(QStringLiteral("e1"));
    answer("rsClMemoCancel");

    QStringList ids;
    // Turns each record into "id=memo", so that one comparison checks order, ids and notes
    // together.
    for (const auto& l : stored()) ids << QString::fromStdString(l["id"].get<std::string>() + "=" + l["memo"].get<std::string>());
    // The other page's l30 came in with the save of the removal, before l40 was made.
    EXPECT_EQ(ids, (QStringList{"l1=theirs", "l30=", "l40="}));
    // This page shows what it wrote.
    EXPECT_EQ(links->_clLinks->size(), 3);
}

TEST_F(ClLinks, BadStoredListsLeaveTheListEmptyAndLinksToGoneCardsStay) {
    struct Case {
        const char* name;
        const char* text;
        int read;
        QStringList labels;
    };
    // read is the number of links after loading, labels what is then shown. One bad element
    // empties the whole list, even beside a good record. Numeric card ids 1 and 2 match the tiles
    // "1" and "2", so that note is shown; the link to "gone" is kept but has no label, as one end
    // has no rect.
    const Case cases[] = {
        {"no array", R"({"id":"l1","a":"1","b":"2"})", 0, {}},
        {"an element that is no object", R"([{"id":"l1","a":"1","b":"2"},"l2"])", 0, {}},
        {"not JSON", "[{", 0, {}},
        {"blank", "  \n ", 0, {}},
        {"numbers for cards", R"([{"id":"l1","a":1,"b":2,"memo":"n","ts":3}])", 1, {"n"}},
        {"a deleted card", R"([{"id":"l1","a":"1","b":"gone","memo":"x","ts":3}])", 1, {}},
    };
    for (const Case& c : cases) {
        // Assigning a new page deletes the one before with its widgets, so state, links and area
        // must all be set again before they are used.
        page = std::make_unique<QWidget>();
        page->resize(800, 600);
        state = new TavirResearchPageState(page.get());
        links = RsCardLinks::of(state);
        links->now = [] { return qint64(99); };
        area = new QWidget(page.get());
        area->setGeometry(page->rect());
        page->show();
        // Replaces what the previous case left in the store, and must come before _clLoad().
        putList(kRsCardLinksKey, QString::fromUtf8(c.text));
        overlay();
        tile(QStringLiteral("1"), QRect(20, 100, 200, 90));
        tile(QStringLiteral("2"), QRect(500, 100, 200, 90));
        links->_clLoad();
        EXPECT_EQ(links->_clLinks->size(), c.read) << c.name;
        links->_clCompute();
        EXPECT_EQ(labelTexts(), c.labels) << c.name;

        // The next change writes the list it holds: what was read stays, an unreadable text goes.
        pressLinkButton(QStringLiteral("2"));
        tapCard(QStringLiteral("1"));
        answer("rsClMemoCancel");
        const nlohmann::json now = stored();
        // The links that were read plus the new one, which is added at the end.
        ASSERT_EQ(int(now.size()), c.read + 1) << c.name;
        EXPECT_EQ(now.back()["id"], "l99") << c.name;
        if (c.read) {
            EXPECT_EQ(now[0]["id"], "l1") << c.name;
        }
    }
}

TEST_F(ClLinks, AMegabyteNoteShowsTwoCutLinesAndIsWrittenBackWhole) {
    // The five characters repeated 262144 times make 1310720, cut to 1048576. That is one more
    // than a multiple of five, so the text ends in a letter and not in a blank.
    const QString memo = QStringLiteral("word ").repeated(1 << 18).left(1 << 20);
    RsCardLinkList list = {rsNewCardLink(QStringLiteral("e1"), QStringLiteral("e2"), 5)};
    list[0].memo = memo;
    putList(kRsCardLinksKey, rsEncodeCardLinks(list));
    overlay();
    links->_clLoad();
    tile(QStringLiteral("e1"), QRect(20, 100, 200, 90));
    tile(QStringLiteral("e2"), QRect(20, 400, 200, 90));
    links->_clCompute();
    const QStringList texts = labelTexts();
    ASSERT_EQ(texts.size(), 1);
    const QStringList lines = texts[0].split('\n');
    ASSERT_EQ(lines.size(), 2);
    // The second line ends in an ellipsis, which marks the note as cut.
    EXPECT_TRUE(lines[1].endsWith(QChar(0x2026))) << lines[1].toStdString();

    // Making another link writes the whole list again, so the long note passes through reading and
    // writing. The cut belongs to the label alone and must not reach the store.
    pressLinkButton(QStringLiteral("e2"));
    tapCard(QStringLiteral("e1"));
    answer("rsClMemoCancel");
    EXPECT_EQ(QString::fromStdString(stored()[0]["memo"].get<std::string>()), memo);
}

} // namespace
} // namespace zelvora::test
