#include "board_fixture.h"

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

struct Difference {
    double mean = 0;
    int worst = 0;
    int inked = 0;
};

Difference compare(const QImage& a, const QImage& b) {
    Difference d;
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
            const Difference d = compare(again, own);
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

} // namespace
} // namespace zelvora::test
