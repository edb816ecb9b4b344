#include "ui/home/card_shadow.h"

#include <QGraphicsDropShadowEffect>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace zelvora::test {
namespace {

const QColor kShadowGround(0xDC, 0xE9, 0xEC);

// A white rounded card with a line in it, on a plain ground: the card's content is no part of
// its shadow, the shape alone is.
struct CardOnGround {
    std::unique_ptr<QWidget> ground;
    QWidget* card = nullptr;

    CardOnGround(const QRect& cardRect, int corner) : ground(std::make_unique<QWidget>()) {
        ground->resize(cardRect.right() + 90, cardRect.bottom() + 90);
        ground->setAutoFillBackground(true);
        QPalette p = ground->palette();
        p.setColor(QPalette::Window, kShadowGround);
        ground->setPalette(p);
        card = new QWidget(ground.get());
        card->setObjectName(QStringLiteral("shadowedCard"));
        card->setAttribute(Qt::WA_StyledBackground, true);
        card->setStyleSheet(
            QStringLiteral("#shadowedCard { background: white; border-radius: %1px; }").arg(corner));
        auto* inner = new QVBoxLayout(card);
        inner->addWidget(new QLabel(QStringLiteral("Tavá 1"), card), 0, Qt::AlignCenter);
        card->setGeometry(cardRect);
    }
};

struct Difference {
    int most = 0;
    QPoint where;
};

Difference difference(const QImage& a, const QImage& b) {
    Difference d;
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    if (x.size() != y.size()) return {255, QPoint(-1, -1)};
    for (int row = 0; row < x.height(); ++row) {
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row);
            const QRgb q = y.pixel(col, row);
            const int most = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                       std::abs(qBlue(p) - qBlue(q))});
            if (most > d.most) d = {most, QPoint(col, row)};
        }
    }
    return d;
}

QImage withEffect(const QRect& cardRect, const CardShadow::Look& look) {
    CardOnGround old(cardRect, int(look.cornerRadius));
    auto* effect = new QGraphicsDropShadowEffect(old.card);
    effect->setColor(look.colour);
    effect->setBlurRadius(look.blurRadius);
    effect->setOffset(look.offset);
    old.card->setGraphicsEffect(effect);
    return old.ground->grab().toImage();
}

QColor brandGlow() {
    QColor c(0x1D, 0x60, 0x73);
    c.setAlpha(46);
    return c;
}

// The painted shadow is the drop-shadow effect's within a level or two, the card's size above or
// below the blurred patch's (stretched or blurred at its own size), odd and even.
TEST(CardShadowTest, LooksAsTheDropShadowEffectDoes) {
    const CardShadow::Look landing{brandGlow(), 28, QPoint(0, 8), 26};
    const CardShadow::Look chip{QColor(0, 0, 0, 50), 4, QPoint(0, 1), 17};
    struct Case {
        CardShadow::Look look;
        QRect card;
    };
    const std::vector<Case> cases = {
        {landing, QRect(60, 50, 520, 430)}, {landing, QRect(60, 50, 241, 380)},
        {landing, QRect(61, 47, 333, 301)}, {landing, QRect(60, 50, 520, 700)},
        {landing, QRect(60, 50, 90, 60)},   {chip, QRect(20, 20, 34, 34)},
        {chip, QRect(20, 20, 120, 34)},
    };
    for (const Case& c : cases) {
        const QImage before = withEffect(c.card, c.look);
        CardOnGround now(c.card, int(c.look.cornerRadius));
        new CardShadow(now.card, c.look);
        const QImage after = now.ground->grab().toImage();
        const Difference d = difference(before, after);
        EXPECT_LE(d.most, 2) << "card " << c.card.width() << "x" << c.card.height() << " blur "
                             << c.look.blurRadius << ": " << d.most << " levels at " << d.where.x() << ","
                             << d.where.y();
    }
}

// The shadow follows the card when the card changes size or place: what is on screen then is what
// a fresh paint gives, with no shadow left where the card was.
TEST(CardShadowTest, FollowsTheCardOnScreen) {
    const CardShadow::Look landing{brandGlow(), 28, QPoint(0, 8), 26};
    CardOnGround now(QRect(60, 50, 520, 430), 26);
    new CardShadow(now.card, landing);
    now.ground->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(now.ground.get()));
    QScreen* screen = now.ground->screen();
    ASSERT_NE(screen, nullptr);
    const auto onScreen = [&] {
        const QImage shot = screen->grabWindow(now.ground->winId()).toImage();
        return shot.copy(QRect(QPoint(0, 0), now.ground->size() * shot.devicePixelRatio()));
    };
    for (const QRect& to : {QRect(60, 50, 300, 200), QRect(150, 120, 300, 200), QRect(60, 50, 560, 460)}) {
        now.card->setGeometry(to);
        const QImage fresh = now.ground->grab().toImage();
        Difference d;
        const bool same = QTest::qWaitFor([&] {
            d = difference(onScreen(), fresh);
            return d.most == 0;
        });
        EXPECT_TRUE(same) << "card moved to " << to.x() << "," << to.y() << " " << to.width() << "x"
                          << to.height() << ": " << d.most << " levels off at " << d.where.x() << ","
                          << d.where.y();
    }
}

// A patch a worker drew ahead is the one drawn in place, pixel for pixel, at either pixel ratio:
// cards at or below the patch's own size, whose patch is the card's size.
TEST(CardShadowTest, APatchDrawnAheadIsTheOneDrawnInPlace) {
    const CardShadow::Look landing{brandGlow(), 28, QPoint(0, 8), 26};
    const CardShadow::Look chip{QColor(0, 0, 0, 50), 4, QPoint(0, 1), 17};
    struct Case {
        CardShadow::Look look;
        QSize card;
        qreal dpr;
    };
    const std::vector<Case> cases = {
        {landing, QSize(90, 60), 1}, {landing, QSize(241, 250), 1}, {landing, QSize(293, 293), 2},
        {chip, QSize(34, 34), 1},    {chip, QSize(34, 34), 2},      {chip, QSize(60, 34), 2},
    };
    for (const Case& c : cases) {
        CardShadow::drawAhead(c.card, c.look, c.dpr);
        const QImage ahead = CardShadow::patch(c.card, c.look, c.dpr);
        EXPECT_EQ(ahead, CardShadow::drawnPatch(c.card, c.look, c.dpr))
            << "card " << c.card.width() << "x" << c.card.height() << " at " << c.dpr << "x";
    }
}

// A card that takes its size once its shadow is set up (as a layout sizes it, its patch drawn on
// a worker meanwhile) has the shadow of that size, above or below the patch's.
TEST(CardShadowTest, ACardSizedAfterItsShadowHasTheShadowOfItsSize) {
    const CardShadow::Look landing{brandGlow(), 28, QPoint(0, 8), 26};
    for (const QRect& to : {QRect(60, 50, 354, 332), QRect(60, 50, 240, 332), QRect(61, 47, 519, 431)}) {
        const QImage before = withEffect(to, landing);
        CardOnGround now(to, 26);
        now.card->setGeometry(QRect(to.topLeft(), QSize(100, 80)));
        new CardShadow(now.card, landing);
        now.card->setGeometry(to);
        const Difference d = difference(before, now.ground->grab().toImage());
        EXPECT_LE(d.most, 2) << "card " << to.width() << "x" << to.height() << ": " << d.most
                             << " levels at " << d.where.x() << "," << d.where.y();
    }
}

// A hidden card leaves no shadow.
TEST(CardShadowTest, AHiddenCardHasNoShadow) {
    CardOnGround now(QRect(60, 50, 200, 120), 26);
    new CardShadow(now.card, {brandGlow(), 28, QPoint(0, 8), 26});
    now.card->hide();
    const QImage after = now.ground->grab().toImage();
    QImage plain(after.size(), QImage::Format_ARGB32);
    plain.fill(kShadowGround);
    EXPECT_EQ(difference(after, plain).most, 0);
}

} // namespace
} // namespace zelvora::test
