/*
 * Checks the round pilgrimage stamp from its parts to the whole: how glyphs are laid out along the
 * ring, which texts go on it, what is painted, and the dialog that a click opens. The layout cases
 * ask a StampPainter for numbers without painting and compare them with the ring's length and the
 * natural width of the text. Month names and default texts depend on the locale in the
 * process-wide L10nService, so cases that switch it rely on the fixture to set it back.
 */
#include "services/records/holy_place.h"
#include "services/settings/l10n_service.h"
#include "support/temp_home.h"
#include "ui/pilgrimage/stamp.h"

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace zelvora::test {
namespace {

using Json = nlohmann::ordered_json;

class StampTest : public ::testing::Test {
  protected:
    // The locale outlives a test, so a case that ends in "en" or "fa" would otherwise change the
    // texts seen by the next one.
    void TearDown() override { L10nService::instance().setLocaleByCode(QStringLiteral("ko")); }
};

const QDateTime kStampMay17(QDate(2024, 5, 17), QTime(10, 30));

// Length of the circle the glyphs stand on, at 0.815 of the stamp's radius. For r = 120 that is 2
// * pi * 97.8, about 614.5.
double ringLength(double r) {
    return 2 * M_PI * 0.815 * r;
}

// Sums the widths before squeezing; the squeeze factor is expected to be ringLength divided by
// this sum.
double totalWidth(const StampPainter::RingLayout& l) {
    double w = 0;
    for (const auto& g : l.glyphs) w += g.width;
    return w;
}

TEST_F(StampTest, ShortLabelIsCentredOnTopUnsqueezed) {
    const StampPainter p(kStampMay17, QStringLiteral("Bahji"));
    const double r = 120;
    const auto l = p.ringLayout(r);
    const double W = totalWidth(l);
    // Precondition for the rest: only a run shorter than the ring keeps the squeeze at 1 and is
    // centred.
    ASSERT_LT(W, ringLength(r));
    EXPECT_DOUBLE_EQ(l.squeeze, 1.0);
    // Centred on the top: the middle of the run sits at -pi/2.
    EXPECT_NEAR(l.startAngle + W / (2 * 0.815 * r), -M_PI / 2, 1e-9);
    QString joined;
    for (const auto& g : l.glyphs) joined += g.text;
    // The label is put in capitals and closed with a bullet between double spaces, which parts its
    // end from its start.
    EXPECT_EQ(joined, QStringLiteral("BAHJI  \u2022  "));
    for (qsizetype i = 1; i < l.glyphs.size(); ++i) EXPECT_GT(l.glyphs[i].angle, l.glyphs[i - 1].angle);
}

TEST_F(StampTest, LongLabelIsSqueezedToFillTheRingFromTheBottom) {
    const StampPainter p(kStampMay17, QString(200, QLatin1Char('W')));
    const double r = 26;
    const auto l = p.ringLayout(r);
    const double W = totalWidth(l);
    ASSERT_GT(W, ringLength(r));
    EXPECT_NEAR(l.squeeze, ringLength(r) / W, 1e-12);
    // The top is -pi/2, so going back another pi gives the bottom, and a full turn from there puts
    // the middle of the text at the top.
    EXPECT_NEAR(l.startAngle, -M_PI / 2 - M_PI, 1e-9) << "starts at the bottom";
    const auto& last = l.glyphs.last();
    // A glyph's angle marks its middle. Half its squeezed width, divided by the text radius, leads
    // on to its end.
    EXPECT_NEAR(last.angle + (last.width * l.squeeze / 2) / (0.815 * r), l.startAngle + 2 * M_PI, 1e-9)
        << "the run ends where it began: the ring once";
}

TEST_F(StampTest, RingTextKeepsMarksWithTheirBaseAndDefaultsWhenEmpty) {
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    EXPECT_EQ(StampPainter(kStampMay17, QString()).ringText(), QStringLiteral("PILGRIMAGE \u2022 HOLY LAND  \u2022  "));
    // Marks with no base, "e" with two marks, then a Hangul syllable spelt in jamo.
    const QString label = QStringLiteral("\u0301\u0302e\u0301\u0323\u1100\u1161\u11A8");
    // Eight code points give three glyphs here, since a mark or a jamo split from its neighbours
    // would be drawn at an angle of its own. The fourth glyph is the first space of the closing
    // separator.
    const auto l = StampPainter(kStampMay17, label).ringLayout(50);
    ASSERT_GE(l.glyphs.size(), 4);
    EXPECT_EQ(l.glyphs[0].text, QStringLiteral("\u0301\u0302"));
    EXPECT_EQ(l.glyphs[1].text, QStringLiteral("E\u0301\u0323"));
    EXPECT_EQ(l.glyphs[2].text, QStringLiteral("\u1100\u1161\u11A8"));
    EXPECT_EQ(l.glyphs[3].text, QStringLiteral(" "));
    for (const auto& g : l.glyphs) EXPECT_FALSE(g.text.isEmpty());
}

TEST_F(StampTest, MonthByLanguage) {
    struct Case {
        const char* lang;
        int month;
        QString want;
    };
    // Korean and English both use English capitals, while other languages take the short month
    // name that QLocale gives.
    const Case cases[] = {
        {"ko", 1, QStringLiteral("JAN")},
        {"en", 12, QStringLiteral("DEC")},
        {"en", 5, QStringLiteral("MAY")},
        {"ja", 5, QLocale(QStringLiteral("ja")).monthName(5, QLocale::ShortFormat)},
        {"fa", 3, QLocale(QStringLiteral("fa")).monthName(3, QLocale::ShortFormat)},
    };
    for (const Case& c : cases) {
        L10nService::instance().setLocaleByCode(QString::fromLatin1(c.lang));
        const StampPainter p(QDateTime(QDate(2024, c.month, 9), QTime(12, 0)), QString());
        EXPECT_EQ(p.monthText(), c.want) << c.lang << " " << c.month;
        EXPECT_FALSE(p.monthText().isEmpty());
    }
}

TEST_F(StampTest, RingLabelOfAPlace) {
    struct Case {
        const char* name;
        const char* city;
        const char* want;
    };
    // Brackets go together with the space before them, and only the part of the city before its
    // first comma is used. The city is left out when it is blank or the name already contains it
    // in any case. The text is cut at 30 characters: 26 letters, a space and "abc". With 25
    // letters and five spaces the cut falls before the first z, and trimming then leaves the 25
    // letters.
    const Case cases[] = {
        {"Shrine of the Gate (Upper Terrace)", "Haifa", "Shrine of the Gate \u2022 Haifa"},
        {"Haifa Garden", "haifa, Israel", "Haifa Garden"},
        {"Mansion", "Akka, Northern District, Israel", "Mansion \u2022 Akka"},
        {"Only Name", "", "Only Name"},
        {"Name", " , rest", "Name"},
        {"A (one) B (two)", "", "A B"},
        {"abcdefghijklmnopqrstuvwxyz abcdefghijklm", "", "abcdefghijklmnopqrstuvwxyz abc"},
        {"abcdefghijklmnopqrstuvwxy     zzzz", "", "abcdefghijklmnopqrstuvwxy"},
        {"\u3000Wide\u00A0(note)\u3000", "", "Wide"},
    };
    for (const Case& c : cases) {
        const HolyPlace p(Json{{"id", "x"}, {"name_en", c.name}, {"city", c.city}});
        EXPECT_EQ(_ringOf(p).toStdString(), c.want) << c.name;
    }
}

TEST_F(StampTest, DatesWithoutLeadingZeros) {
    EXPECT_EQ(StampDialog::dateLine(QDate(2024, 5, 17)), QStringLiteral("2024. 5. 17."));
    EXPECT_EQ(StampDialog::dateLine(QDate(987, 1, 2)), QStringLiteral("987. 1. 2."));
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    // The moment is built from local time and must read as local time again, so the expected text
    // holds in any time zone. Month and day are not padded, the clock is.
    const qint64 ms = QDateTime(QDate(2024, 3, 7), QTime(9, 5)).toMSecsSinceEpoch();
    EXPECT_EQ(_stampText(ms), QStringLiteral("3/7 09:05"));
    EXPECT_EQ(_stampText(QDateTime(QDate(2024, 11, 30), QTime(23, 59)).toMSecsSinceEpoch()),
              QStringLiteral("11/30 23:59"));
}

TEST_F(StampTest, RepaintsOnlyForAnotherDateOrLabel) {
    const StampPainter a(kStampMay17, QStringLiteral("A"));
    EXPECT_FALSE(a.shouldRepaint(StampPainter(kStampMay17, QStringLiteral("A"))));
    EXPECT_TRUE(a.shouldRepaint(StampPainter(kStampMay17, QStringLiteral("B"))));
    // One second is enough, because the whole date and time is compared and not just the day.
    EXPECT_TRUE(a.shouldRepaint(StampPainter(kStampMay17.addSecs(1), QStringLiteral("A"))));
}

TEST_F(StampTest, PaintsThreeRingsInStampInk) {
    QImage img(240, 240, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, and the checks below compare against white.
    img.fill(Qt::white);
    {
        // The inner block ends the painter before the pixels are read.
        QPainter p(&img);
        StampPainter(kStampMay17, QStringLiteral("Bahji")).paint(p, img.size());
    }
    const double r = 120;
    // Radii of the three circles as shares of r. The sampled columns are 236, 199 and 173 in the
    // middle row.
    for (double radius : {0.97, 0.66, 0.44}) {
        // Along the horizontal right of the centre, below the text and clear of the figure.
        const QColor px = img.pixelColor(int(std::lround(120 + radius * r)), 120);
        // Margins between the channels, not an exact colour, leave room for smoothed edges.
        EXPECT_GT(px.red(), px.green() + 40) << radius;
        EXPECT_GT(px.red(), px.blue() + 20) << radius;
    }
    // Between the rings, where neither text nor figure reaches, the paper stays white.
    EXPECT_EQ(img.pixelColor(int(120 + 0.55 * r), 120), QColor(Qt::white));
    // The ring text reaches the top of the ring between the outer and middle circles.
    int inked = 0;
    // Covers rows from about 12 to 32 and 40 columns around the top, where the centred text must
    // leave ink.
    for (int y = int(120 - 0.9 * r); y < int(120 - 0.72 * r); ++y)
        for (int x = 100; x < 140; ++x)
            if (img.pixelColor(x, y) != QColor(Qt::white)) ++inked;
    EXPECT_GT(inked, 20);
}

TEST_F(StampTest, TapOpensTheEnlargedStampWithItsDate) {
    QWidget host;
    host.resize(400, 400);
    const qint64 at = kStampMay17.toMSecsSinceEpoch();
    auto* stamp = new Stamp(at, 52, QStringLiteral("Bahji"), &host);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    EXPECT_EQ(stamp->size(), QSize(52, 52));
    QTest::mouseClick(stamp, Qt::LeftButton, {}, QPoint(26, 26));
    auto* dialog = host.findChild<StampDialog*>();
    ASSERT_NE(dialog, nullptr);
    // The dialog can exist as a child before it is on screen, so its visibility is waited for
    // separately.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->isVisible(); }, 5000));
    auto* date = dialog->findChild<QLabel*>(QStringLiteral("stampDate"));
    ASSERT_NE(date, nullptr);
    EXPECT_EQ(date->text(), QStringLiteral("2024. 5. 17."));
    EXPECT_EQ(dialog->palette().color(QPalette::Window), QColor(0xFB, 0xF8, 0xF1));
    const QString folder = screenshotFolder();
    // Opens the dialog once in each language and saves a picture of it; a failed save fails the
    // test. The dialog from the click stays open until the end.
    for (const char* lang : {"ko", "en"}) {
        L10nService::instance().setLocaleByCode(QString::fromLatin1(lang));
        auto* d = stamp->openDialog();
        ASSERT_TRUE(QTest::qWaitFor([&] { return d->isVisible(); }, 5000));
        EXPECT_TRUE(d->grab().save(folder + QStringLiteral("/hp1_stamp_dialog_") + QString::fromLatin1(lang) +
                                   QStringLiteral(".png")));
        d->close();
    }
    dialog->close();
}

} // namespace
} // namespace zelvora::test
