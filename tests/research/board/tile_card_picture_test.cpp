#include "board_fixture.h"
#include "drawn_text_device.h"

#include "services/research/board/research_store.h"
#include "ui/research/board/cards/rs_card_tile.h"

#include <QImage>
#include <QPainter>
#include <cmath>

namespace zelvora::test {
namespace {

std::shared_ptr<ResearchEvent> richEvent() {
    auto e = std::make_shared<ResearchEvent>(QStringLiteral("p1"), QString(), QStringLiteral("World history"));
    e->title = QStringLiteral(u"바그다드에서 콘스탄티노플로 떠난 긴 여정의 첫날");
    e->year = QStringLiteral("1863");
    e->note = QStringLiteral("A note that wraps over more than one line of the card at its width.");
    e->people = {QStringLiteral(u"인물 1"), QStringLiteral("Second person")};
    e->places = {QStringLiteral(u"아카"), QStringLiteral("Tabriz")};
    e->sources = {QStringLiteral("src")};
    return e;
}

// A frame of a screen's resolution, as the views' devices have.
QImage blankFrame(QSize size) {
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    out.setDotsPerMeterX(3780);
    out.setDotsPerMeterY(3780);
    out.fill(Qt::white);
    return out;
}

// The card as a zoomed view draws it: rendered through a painter at `scale`, from `at`.
QImage drawnAt(QWidget* card, double scale, QPointF at, QSize frame) {
    QImage out = blankFrame(frame);
    QPainter p(&out);
    p.translate(at);
    p.scale(scale, scale);
    card->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    return out;
}

// The card's own painting at `scale`, every frame painted.
QImage ownPaintingAt(QWidget* card, double scale, QPointF at, QSize frame) {
    RsTileCard::_setPictures(false);
    const QImage out = drawnAt(card, scale, at, frame);
    RsTileCard::_setPictures(true);
    return out;
}

struct TileDifference {
    double mean = 0;
    int worst = 0;
    int inked = 0;
};

TileDifference compareTiles(const QImage& a, const QImage& b) {
    TileDifference d;
    qint64 sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb pa = a.pixel(x, y);
            const QRgb pb = b.pixel(x, y);
            const int diff = std::max({std::abs(qRed(pa) - qRed(pb)), std::abs(qGreen(pa) - qGreen(pb)),
                                       std::abs(qBlue(pa) - qBlue(pb))});
            sum += diff;
            d.worst = std::max(d.worst, diff);
            if (pb != qRgb(255, 255, 255)) ++d.inked;
        }
    d.mean = double(sum) / double(a.width() * a.height());
    return d;
}

class TileCardPicture : public BoardTest {
  protected:
    void SetUp() override {
        BoardTest::SetUp();
        researchStore()._reset();
        ui("en");
    }
    void TearDown() override {
        researchStore()._reset();
        BoardTest::TearDown();
    }
};

// A zoomed-out card comes from a picture of its painting; it must show what its own painting
// shows there, wherever on a pixel it stands, and follow a new width.
TEST_F(TileCardPicture, AZoomedOutCardShowsWhatItsOwnPaintingShows) {
    std::unique_ptr<QWidget> card(_mvEventCard0(nullptr, richEvent()));
    card->resize(card->sizeHint());
    ASSERT_GT(card->height(), 60);
    struct Case {
        double scale;
        QPointF at;
    };
    const QList<Case> cases = {{0.12, {3.3, 5.6}}, {0.05, {1.7, 0.4}}, {0.12, {0, 0}}};
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : cases) {
            const QSize frame(int(card->width() * c.scale) + 8, int(card->height() * c.scale) + 8);
            // Twice: the first draw makes the picture, the second one reuses it.
            const QImage first = drawnAt(card.get(), c.scale, c.at, frame);
            const QImage again = drawnAt(card.get(), c.scale, c.at, frame);
            const QImage own = ownPaintingAt(card.get(), c.scale, c.at, frame);
            const TileDifference d = compareTiles(again, own);
            const std::string what = "scale " + std::to_string(c.scale) + " at " + std::to_string(c.at.x()) + "," +
                                     std::to_string(c.at.y()) + " width " + std::to_string(card->width());
            EXPECT_EQ(first, again) << what;
            EXPECT_GT(d.inked, frame.width() * frame.height() / 4) << what;
            EXPECT_LT(d.mean, 0.5) << what;
            EXPECT_LT(d.worst, 64) << what;
        }
        // Narrower, the card lays its texts out again: the pictures of the old width are void.
        card->setFixedWidth(180);
        card->resize(180, card->heightForWidth(180));
    }
}

// The texts a card draws as glyphs at `scale`, its own painting straight onto the device.
QStringList glyphTextsAt(QWidget* card, double scale) {
    RsTileCard::_setPictures(false);
    DrawnTextDevice device(QSize(int(card->width() * scale) + 2, int(card->height() * scale) + 2));
    {
        QPainter p(&device);
        p.scale(scale, scale);
        card->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    RsTileCard::_setPictures(true);
    return device.texts();
}

// Type too small to read is drawn as the shapes of its lines, not as glyphs; readable type stays
// text.
TEST_F(TileCardPicture, TypeTooSmallToReadIsDrawnAsTheShapesOfItsLines) {
    std::unique_ptr<QWidget> card(_mvEventCard0(nullptr, richEvent()));
    card->resize(card->sizeHint());
    struct Case {
        double scale;
        bool text;
    };
    // Its largest type is 13 pt: a little over 4 px to the em at 0.25.
    for (const Case& c : {Case{1, true}, Case{0.35, true}, Case{0.2, false}, Case{0.1, false}, Case{0.01, false}}) {
        const QString drawn = glyphTextsAt(card.get(), c.scale).join(QLatin1Char('\n'));
        const std::string what = "scale " + std::to_string(c.scale);
        for (const QString& shown : {QStringLiteral("World history"), QStringLiteral("1863"), QStringLiteral("Tabriz"),
                                     QStringLiteral("A note"), QStringLiteral(u"바그다드에서")})
            EXPECT_EQ(drawn.contains(shown), c.text) << what << " " << shown.toStdString();
        if (!c.text) {
            EXPECT_TRUE(drawn.isEmpty()) << what << " " << drawn.toStdString();
        }
    }

    // The shape of a short title stands where its text would, as long as the text: ink at the
    // start of its box and none in the box's right half.
    auto story = std::make_shared<ResearchStory>(QStringLiteral("s1"));
    story->title = QStringLiteral("Story 1");
    std::unique_ptr<QWidget> tile(_mvStoryCard0(nullptr, story));
    tile->resize(tile->sizeHint());
    const double scale = 0.1;
    const QImage frame = drawnAt(tile.get(), scale, {0, 0}, QSize(int(tile->width() * scale) + 4, int(tile->height() * scale) + 4));
    const QRect title = qobject_cast<RsTileCard*>(tile.get())->partRect(QStringLiteral("rsStoryTitle"));
    ASSERT_FALSE(title.isEmpty());
    // The card's ground: its accent at 5 % over the white frame.
    const auto ground = [](int accent) { return int(std::lround(255 * 0.95 + accent * 0.05)); };
    const auto inked = [&](int x, int y) {
        const QRgb px = frame.pixel(x, y);
        return std::max({std::abs(qRed(px) - ground(0x4A)), std::abs(qGreen(px) - ground(0x14)), std::abs(qBlue(px) - ground(0x8C))}) > 12;
    };
    const QRect px(QPoint(int(std::ceil(title.left() * scale)), int(std::ceil(title.top() * scale))),
                   QPoint(int(std::floor(title.right() * scale)) - 1, int(std::floor(title.bottom() * scale)) - 1));
    ASSERT_GT(px.width(), 8);
    ASSERT_GT(px.height(), 0);
    int start = 0;
    int beyond = 0;
    for (int y = px.top(); y <= px.bottom(); ++y)
        for (int x = px.left(); x <= px.right(); ++x) {
            if (x < px.left() + px.width() / 4 && inked(x, y)) ++start;
            if (x > px.center().x() && inked(x, y)) ++beyond;
        }
    EXPECT_GT(start, 0);
    EXPECT_EQ(beyond, 0);
}

// A scrolled board repaints a strip of a card at a time: strips of any height, wherever they
// start, add up to the card's whole painting, its box, texts and chips alike. A standalone chip row
// is painted the same way.
TEST_F(TileCardPicture, StripsOfAPaintingAddUpToTheWholePainting) {
    std::unique_ptr<QWidget> card(_mvEventCard0(nullptr, richEvent()));
    card->resize(card->sizeHint());
    ASSERT_GT(card->height(), 100);
    QList<RsChip> chips;
    for (const QString& label : {QStringLiteral("A"), QStringLiteral("Second person"), QStringLiteral(u"아카"),
                                 QStringLiteral("A much longer place name than most")})
        chips << RsChip{QStringLiteral("person"), label, QColor(0x00, 0x69, 0x5C), {}, {}};
    RsChipFlow flow(chips);
    flow.resize(200, flow.heightForWidth(200));
    ASSERT_GT(flow.height(), 40);
    struct Case {
        int first;
        int height;
    };
    // One-pixel strips meet every band's and part's edge; the others start inside bands and lines.
    const QList<Case> cases = {{0, 1}, {0, 7}, {3, 13}, {5, 40}, {11, 97}};
    const QList<std::pair<const char*, QWidget*>> widgets = {{"card", card.get()}, {"chip row", &flow}};
    for (const auto& [name, widget] : widgets) {
        const QImage whole = drawnAt(widget, 1, {0, 0}, widget->size());
        for (const Case& c : cases) {
            QImage strips = blankFrame(widget->size());
            {
                QPainter p(&strips);
                for (int y = -c.first; y < widget->height(); y += c.height) {
                    const QRect strip = QRect(0, y, widget->width(), c.height) & widget->rect();
                    widget->render(&p, strip.topLeft(), QRegion(strip), QWidget::DrawChildren);
                }
            }
            const TileDifference d = compareTiles(strips, whole);
            const std::string what = name + std::string(" strips of ") +
                                     std::to_string(c.height) + " from " + std::to_string(-c.first);
            EXPECT_GT(d.inked, widget->width() * widget->height() / 8) << what;
            EXPECT_EQ(d.worst, 0) << what << " mean " << d.mean;
        }
    }
}

// A card's rounded box, border and ground are the pixels of the same box painted whole in one
// stroke, wherever it stands, at any height, solid or shaded, opaque or not.
TEST_F(TileCardPicture, ACardsBoxShowsThePixelsOfTheBoxPaintedWhole) {
    struct Case {
        QSize size;
        qreal borderW;
        int radius;
        QColor ground;
        bool shaded;
        QPoint at;
    };
    // Cards are 284 wide.
    const QList<Case> cases = {
        {{284, 179}, 1, 12, QColor(250, 246, 238), false, {3, 7}},
        {{284, 407}, 1.5, 16, QColor(250, 246, 238), true, {0, 0}},
        {{284, 61}, 2, 9, QColor(40, 90, 200, 120), false, {11, 2}},
        {{284, 24}, 1, 6, QColor(250, 246, 238), false, {5, 5}},
        {{284, 97}, 1.25, 14, QColor(250, 246, 238, 200), true, {1, 9}},
    };
    const QColor border(0x4A, 0x14, 0x8C, 170);
    for (const Case& c : cases) {
        RsTileCard card(c.ground, border, c.borderW, c.radius, {});
        if (c.shaded) card.gradientStops = std::make_pair(QColor(255, 240, 220), QColor(200, 220, 255));
        card.resize(c.size);
        const QSize frame = c.size + QSize(16, 16);
        const QImage drawn = drawnAt(&card, 1, c.at, frame);
        QImage whole = blankFrame(frame);
        {
            QPainter p(&whole);
            p.translate(c.at);
            p.setRenderHint(QPainter::Antialiasing);
            const qreal half = c.borderW / 2;
            const QRectF box = QRectF(QPointF(0, 0), QSizeF(c.size)).adjusted(half, half, -half, -half);
            if (c.shaded) {
                QLinearGradient g(box.topLeft(), box.bottomRight());
                g.setColorAt(0, QColor(255, 240, 220));
                g.setColorAt(1, QColor(200, 220, 255));
                p.setBrush(g);
            } else {
                p.setBrush(c.ground);
            }
            p.setPen(QPen(border, c.borderW));
            p.drawRoundedRect(box, c.radius, c.radius);
        }
        const std::string what = std::to_string(c.size.height()) + " tall at " + std::to_string(c.at.x()) + "," +
                                 std::to_string(c.at.y());
        const TileDifference d = compareTiles(drawn, whole);
        EXPECT_GT(d.inked, c.size.width() * c.size.height() / 2) << what;
        EXPECT_EQ(d.worst, 0) << what << " mean " << d.mean;
        EXPECT_EQ(drawn, whole) << what;
    }
}

// A row of chips shows, around each chip's icon and label, the pixels of its rounded box painted
// whole in one stroke, wherever the row stands and at every chip's width, in a tint the box's
// pixels show through.
TEST_F(TileCardPicture, AChipsBoxShowsThePixelsOfTheBoxPaintedWhole) {
    const QColor tint(0x00, 0x69, 0x5C);
    QList<RsChip> chips;
    for (const QString& label : {QStringLiteral("A"), QStringLiteral("Second person"), QStringLiteral(u"아카"),
                                 QStringLiteral("A much longer place name than most")})
        chips << RsChip{QStringLiteral("person"), label, tint, {}, {}};
    RsChipFlow flow(chips);
    // Narrow enough for the chips to wrap onto a second row.
    flow.resize(260, flow.heightForWidth(260));
    ASSERT_GT(flow.chipRect(3).top(), flow.chipRect(0).top());
    for (const QPoint at : {QPoint(0, 0), QPoint(3, 7)}) {
        const QSize frame = flow.size() + QSize(16, 16);
        const QImage drawn = drawnAt(&flow, 1, at, frame);
        QImage whole = blankFrame(frame);
        {
            QPainter p(&whole);
            p.translate(at);
            p.setRenderHint(QPainter::Antialiasing);
            QColor pen = tint;
            pen.setAlphaF(0.35);
            QColor ground = tint;
            ground.setAlphaF(0.07);
            p.setPen(QPen(pen, 1));
            p.setBrush(ground);
            for (int i = 0; i < chips.size(); ++i) p.drawRoundedRect(QRectF(flow.chipRect(i)).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        }
        // The icon and the label stand inside a chip's box, two pixels or more in from its edges.
        QImage inner(frame, QImage::Format_ARGB32_Premultiplied);
        inner.fill(Qt::transparent);
        {
            QPainter p(&inner);
            for (int i = 0; i < chips.size(); ++i) p.fillRect(flow.chipRect(i).translated(at).adjusted(4, 2, -4, -2), Qt::black);
        }
        int compared = 0;
        int differing = 0;
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x) {
                if (qAlpha(inner.pixel(x, y)) != 0) continue;
                ++compared;
                if (drawn.pixel(x, y) != whole.pixel(x, y)) ++differing;
            }
        EXPECT_GT(compared, 0);
        EXPECT_EQ(differing, 0) << "at " << at.x() << "," << at.y();
    }
}

} // namespace
} // namespace zelvora::test
