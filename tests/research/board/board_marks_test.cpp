#include "board_fixture.h"
#include "services/research/board/research_periods.h"
#include "support/temp_home.h"
#include "ui/research/board/cards/rs_marks.h"

#include <QDir>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <memory>

namespace zelvora::test {
namespace {

class BoardMarks : public BoardTest {
  protected:
    static QImage shot(QWidget* w) {
        w->adjustSize();
        return w->grab().toImage();
    }
    static void savePanel(const char* lang) {
        auto panel = std::make_unique<QWidget>();
        panel->setStyleSheet(QStringLiteral("background: white"));
        auto* col = new QVBoxLayout(panel.get());
        for (qint64 y : {1800, 1850, 1900, 1950, 2010, 2024})
            col->addWidget(rsEraTag(y, true, y == 1850), 0, Qt::AlignLeft);
        col->addWidget(rsEraTag(1870, false), 0, Qt::AlignLeft);
        for (int g : {1, 2, 3, 7})
            col->addWidget(rsGradeBadge(g), 0, Qt::AlignLeft);
        col->addWidget(rsInsightMark(), 0, Qt::AlignLeft);
        const QString text = QStringLiteral("%1").arg(lang == std::string("ko")
                                                          ? u8("선언 직후의 기록은 남은 것이 적어, 여러 증언을 맞춰 보아야 날짜가 정해진다. 이 카드는 세 편지의 날짜를 비교한다.")
                                                          : u8("Few records survive from just after the declaration, so the date rests on several witnesses read together. This card compares three letters."));
        col->addWidget(rsInsightBox(text));
        col->addWidget(rsInsightBox(text, 1));
        panel->resize(340, 10);
        panel->show();
        panel->adjustSize();
        panel->resize(340, panel->heightForWidth(340) > 0 ? panel->heightForWidth(340) : panel->sizeHint().height());
        EXPECT_TRUE(panel->grab().save(QDir(screenshotFolder()).filePath(QStringLiteral("board_marks_%1.png").arg(QLatin1String(lang)))));
    }
};

TEST_F(BoardMarks, EraTagsByYearAndLanguage) {
    struct EraCase {
        qint64 year;
        int row;
    };
    for (const EraCase c : {EraCase{1843, 0}, EraCase{1844, 1}, EraCase{1921, 4}, EraCase{2020, 8}, EraCase{2021, 9}}) {
        const RsEraRow& r = kRsEraTable[std::size_t(c.row)];
        for (const char* lang : {"ko", "en"}) {
            ui(lang);
            std::unique_ptr<QWidget> big(rsEraTag(c.year));
            std::unique_ptr<QWidget> full(rsEraTag(c.year, true, true));
            std::unique_ptr<QWidget> small(rsEraTag(c.year, false));
            EXPECT_EQ(big->toolTip(), rsEraName(u8(r.longName))) << c.year << lang;
            EXPECT_EQ(big->accessibleName(), rsEraName(u8(r.shortName)));
            EXPECT_EQ(full->accessibleName(), rsEraName(u8(r.longName)));
            EXPECT_EQ(small->accessibleName(), rsEraName(u8(r.shortName)));
            EXPECT_GT(full->sizeHint().width(), big->sizeHint().width());
            const QImage img = shot(big.get());
            // The chip is filled with the era's colour below its 4 pixels of space.
            EXPECT_EQ(img.pixelColor(2, 4 + (img.height() - 4) / 2).rgba(), r.color) << c.year << lang;
            EXPECT_NE(img.pixelColor(img.width() / 2, 1).rgba(), r.color);
        }
    }
    ui("en");
    std::unique_ptr<QWidget> early(rsEraTag(1843));
    EXPECT_EQ(early->accessibleName(), u8("Prophetic cycle"));
    EXPECT_EQ(early->toolTip(), u8("Before 1844 · Prophetic cycle"));
    // The no-year value has no era: nothing of any size.
    std::unique_ptr<QWidget> none(rsEraTag(qint64(1) << 30));
    EXPECT_EQ(none->size(), QSize(0, 0));
    EXPECT_TRUE(none->toolTip().isEmpty());
}

TEST_F(BoardMarks, GradeBadgesAndTheInsightMark) {
    std::unique_ptr<QWidget> zero(rsGradeBadge(0));
    EXPECT_EQ(zero->size(), QSize(0, 0));
    for (int g : {1, 2, 3, 9}) {
        std::unique_ptr<QWidget> b(rsGradeBadge(g));
        EXPECT_EQ(b->accessibleName(), QString::number(g));
        const QImage img = shot(b.get());
        EXPECT_EQ(img.pixelColor(2, img.height() / 2).rgba(), rsGradeColor(g)) << g;
    }
    std::unique_ptr<QWidget> ko(rsInsightMark());
    EXPECT_EQ(ko->accessibleName(), u8("통찰"));
    EXPECT_EQ(ko->toolTip(), u8("저자의 주요 사실에 대한 통찰"));
    const QImage img = shot(ko.get());
    EXPECT_EQ(img.pixelColor(3, img.height() / 2).rgba(), 0xFF8A5A00u);
    // Six pixels of space to its right.
    EXPECT_NE(img.pixelColor(img.width() - 3, img.height() / 2).rgba(), 0xFF8A5A00u);
    ui("en");
    std::unique_ptr<QWidget> en(rsInsightMark());
    EXPECT_EQ(en->accessibleName(), u8("Insight"));
    EXPECT_EQ(en->toolTip(), u8("Author's insight on the key facts"));
}

TEST_F(BoardMarks, TheInsightBoxCutsToItsLines) {
    const QString longText = QString(u8("통찰의 긴 문장입니다 ")).repeated(30);
    std::unique_ptr<QWidget> whole(rsInsightBox(longText));
    std::unique_ptr<QWidget> two(rsInsightBox(longText, 2));
    std::unique_ptr<QWidget> one(rsInsightBox(longText, 1));
    const int w = 300;
    EXPECT_GT(whole->heightForWidth(w), two->heightForWidth(w));
    EXPECT_GT(two->heightForWidth(w), one->heightForWidth(w));
    // A text shorter than the limit is shown whole.
    std::unique_ptr<QWidget> shortWhole(rsInsightBox(u8("짧다")));
    std::unique_ptr<QWidget> shortCut(rsInsightBox(u8("짧다"), 3));
    EXPECT_EQ(shortWhole->heightForWidth(w), shortCut->heightForWidth(w));
    EXPECT_EQ(shortCut->heightForWidth(w), one->heightForWidth(w));
    EXPECT_EQ(whole->accessibleDescription(), longText);

    two->resize(w, two->heightForWidth(w));
    const QImage img = two->grab().toImage();
    // The left border of 4 below the 6 pixels of space, the gradient's ends inside.
    EXPECT_EQ(img.pixelColor(1, img.height() / 2).rgba(), 0xFF8A5A00u);
    EXPECT_NE(img.pixelColor(1, 2).rgba(), 0xFF8A5A00u);
    const auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 && std::abs(a.blue() - b.blue()) <= 2;
    };
    EXPECT_TRUE(near(img.pixelColor(6, img.height() - 2), QColor(0xFFFFF0C8)));
    EXPECT_TRUE(near(img.pixelColor(w - 7, img.height() - 2), QColor(0xFFFFF8E6)));
}

// A line drawn from glyphs shaped once must land on the pixels that QPainter::drawText gives the
// same box: its baseline (a line of Hangul takes its height from the fallback font), its clip where
// it overflows the box, its ellipsis, and the texts and transforms it hands to drawText.
TEST_F(BoardMarks, ADrawnLineMatchesThePaintersOwnText) {
    struct Case {
        const char* name;
        QString text;
        QRectF box;
        bool elide;
        QTransform transform;
    };
    const QString latin = QStringLiteral("Akka, 1868");
    const QString hangul = u8("바그다드에서 콘스탄티노플로");
    const QList<Case> cases = {
        {"latin", latin, QRectF(4.5, 3.25, 200, 22), false, {}},
        {"hangul", hangul, QRectF(4, 3, 240, 30), false, {}},
        {"mixed in a short box", u8("사건 17 — Column B"), QRectF(2, 1.5, 220, 9), false, {}},
        {"overflowing its width", hangul, QRectF(3, 4, 60, 24), false, {}},
        {"elided", hangul + hangul, QRectF(3, 4, 120.5, 24), true, {}},
        {"a line break", QStringLiteral("two\nlines"), QRectF(3, 4, 200, 24), false, {}},
        {"scaled", hangul, QRectF(3, 4, 200, 24), false, QTransform::fromScale(0.51, 0.51)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto draw = [&c](bool shaped) {
            QImage img(260, 40, QImage::Format_ARGB32_Premultiplied);
            img.fill(Qt::white);
            QPainter p(&img);
            p.setTransform(c.transform);
            p.setFont(rsMarkFont(13, 700));
            p.setPen(QColor(0x4A, 0x14, 0x8C));
            if (shaped) {
                rsDrawLine(p, c.box, c.text, c.elide);
            } else {
                const QString shown = c.elide ? QFontMetricsF(p.font()).elidedText(c.text, Qt::ElideRight, c.box.width()) : c.text;
                p.drawText(c.box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
            }
            return img;
        };
        const QImage own = draw(false);
        // Twice: the second line comes from the shaped glyphs kept by the first.
        EXPECT_EQ(draw(true), own);
        EXPECT_EQ(draw(true), own);
        QImage blank(own.size(), own.format());
        blank.fill(Qt::white);
        EXPECT_NE(own, blank) << "the case draws no text to compare";
    }
}

TEST_F(BoardMarks, PanelsForALook) {
    savePanel("ko");
    ui("en");
    savePanel("en");
}

// The kept key of a font is the font's own, for fonts that differ in any one way and again when
// asked a second time: a key shared by two fonts would measure one font's texts in the other.
TEST(BoardFontKey, IsTheFontsOwnKeyForEveryFont) {
    QList<QFont> fonts;
    const QFont base = rsMarkFont(11, 400);
    fonts << base << rsMarkFont(11, 800) << rsMarkFont(11.5, 400) << rsMarkFont(13, 700);
    QFont italic = base;
    italic.setItalic(true);
    QFont underlined = base;
    underlined.setUnderline(true);
    QFont spaced = base;
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    QFont pixels = base;
    pixels.setPixelSize(15);
    QFont family = base;
    family.setFamilies({QStringLiteral("DejaVu Serif")});
    fonts << italic << underlined << spaced << pixels << family;
    for (int pass = 0; pass < 2; ++pass)
        for (const QFont& font : fonts) EXPECT_EQ(rsFontKey(font), font.key()) << font.toString().toStdString();
}

// Painted in bands, a gradient box and a strip under its rounded clip give the pixels of one
// paint, at every height and at whole-pixel places on both image formats; under a scale the paint
// runs once, unbanded.
TEST(BoardBands, PaintInBandsGivesThePixelsOfOnePaint) {
    const auto paint = [](QImage::Format format, QPointF at, qreal scale, int h, bool banded) {
        QImage image(300, h + 40, format);
        image.fill(QColor(0xFA, 0xF7, 0xF0));
        QPainter p(&image);
        p.translate(at);
        p.scale(scale, scale);
        p.setRenderHint(QPainter::Antialiasing);
        const QRect bounds(0, 0, 264, h);
        const QRectF box(0, 6, 264, h - 6);
        QLinearGradient g(box.topLeft(), box.topRight());
        g.setColorAt(0, QColor(0xFFFFF0C8));
        g.setColorAt(1, QColor(0xFFFFF8E6));
        QPainterPath path;
        path.addRoundedRect(box, 6, 6);
        const auto fill = [&] { p.fillPath(path, g); };
        const auto strip = [&] { p.fillRect(QRectF(box.left(), box.top(), 4, box.height()), QColor(0xFF8A5A00)); };
        if (banded) rsPaintInBands(p, bounds, 24, fill);
        else fill();
        p.save();
        p.setClipPath(path);
        if (banded) rsPaintInBands(p, bounds, 24, strip);
        else strip();
        p.restore();
        return image;
    };
    for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied})
        for (const auto& [at, scale] : {std::pair{QPointF(0, 0), 1.0}, std::pair{QPointF(5, 11), 1.0}, std::pair{QPointF(0.5, 3.25), 1.0},
                                        std::pair{QPointF(2, 2), 1.3}})
            for (int h = 20; h <= 200; h += 7) {
                SCOPED_TRACE(h);
                EXPECT_TRUE(paint(format, at, scale, h, true) == paint(format, at, scale, h, false));
            }
    // Under a scale or a fraction of a pixel the bands are not used; the paint runs once.
    QImage image(10, 10, QImage::Format_RGB32);
    QPainter p(&image);
    for (const qreal dx : {0.0, 0.5}) {
        p.resetTransform();
        p.translate(dx, 0);
        int calls = 0;
        rsPaintInBands(p, QRect(0, 0, 10, 100), 24, [&] { ++calls; });
        EXPECT_EQ(calls, dx == 0.0 ? 5 : 1);
    }
}

} // namespace
} // namespace zelvora::test

