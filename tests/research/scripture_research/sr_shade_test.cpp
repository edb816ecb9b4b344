/*
 * Paints small widget trees under a brightness and darkness filter, compares the grabbed pixels
 * with expected levels, and then checks how the two settings are read, changed and stored. The
 * pixel tests attach a shade to a page inside a window, set a pair of values and grab the whole
 * window, so the veil is drawn together with the widgets beneath it. The preferences outlive a
 * test, so the fixture clears both keys first. The last test drives the real page and has to store
 * its values before building it, because the shade is expected to be in force once the window is
 * exposed.
 */
#include "sr_fixture.h"

#include "platform/preferences.h"
#include "support/qtry.h"
#include "ui/research/scripture/scripture_research_page.h"
#include "ui/research/scripture/sr_shade.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QSignalSpy>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <limits>

using namespace zelvora;
using namespace zelvora::test::sr;

namespace {

// Three bands, white, mid-grey 128 and black, on a page the shade is set on.
struct ShadeBands {
    // The window owns the page through its layout. A shade declared after the bands is destroyed
    // before them, while the page it is attached to still exists.
    QWidget window;
    QWidget* page = nullptr;
    ShadeBands() {
        auto* outer = new QVBoxLayout(&window);
        outer->setContentsMargins(0, 0, 0, 0);
        page = new QWidget;
        outer->addWidget(page);
        auto* col = new QVBoxLayout(page);
        // With no margins and no spacing the bands fill y 0..39, 40..79 and 80..119, which the
        // sample points in band() count on.
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);
        for (QRgb c : {qRgb(255, 255, 255), qRgb(128, 128, 128), qRgb(0, 0, 0)}) {
            auto* band = new QWidget(page);
            // A child widget does not fill its background from the palette by default; without
            // this flag the colour set below would not be drawn.
            band->setAutoFillBackground(true);
            QPalette pal = band->palette();
            pal.setColor(QPalette::Window, QColor(c));
            band->setPalette(pal);
            band->setFixedHeight(40);
            col->addWidget(band);
        }
        window.resize(120, 120);
        window.show();
    }
    // Red, green and blue of the band's middle as drawn on screen.
    QRgb band(int i) {
        // Pending layout and paint events run before the grab. The samples lie at y 20, 60 and
        // 100, in the middle of a band, so a neighbour's edge cannot affect them.
        QApplication::processEvents();
        return window.grab().toImage().pixel(60, 20 + 40 * i);
    }
};

class SrShadeTest : public ScriptureFixture {
  protected:
    void SetUp() override {
        ScriptureFixture::SetUp();
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        // Both keys go, so a value left by an earlier test cannot shade the page of the next one.
        Preferences::instance().remove(QStringLiteral("sr_bright_v1"));
        Preferences::instance().remove(QStringLiteral("sr_ink_v1"));
    }
};

} // namespace

// Darkness scales a channel's distance from white, then brightness scales the result. Grey 128 at
// darkness 2.2 gives 255 - 127 * 2.2 = -24.4, clipped to 0; at 0.6 it gives 178.8, so 179.
TEST_F(SrShadeTest, TheFilterMapsChannelsAsBrightnessAndDarknessSay) {
    struct Case {
        double bright, ink;
        int white, grey, black;
    };
    // The row with 0.55 and 2.2 fixes the order of the two steps. With brightness first, white
    // would become 140 and then 255 - 115 * 2.2 = 2 instead of staying at 140.
    const Case cases[] = {
        {1.0, 1.0, 255, 128, 0},     // no effect at all
        {0.55, 1.0, 140, 70, 0},     // white at 55 %
        {1.0, 2.2, 255, 0, 0},       // grey 128 to black, white stays
        {1.0, 0.6, 255, 179, 102},   // black to 102
        {0.55, 2.2, 140, 0, 0},
        {3.0, 1.0, 255, 255, 0},     // out of range as stored: channels clipped
    };
    ShadeBands bands;
    SrShade shade;
    shade.attach(bands.page);
    for (const Case& c : cases) {
        shade.setValues(c.bright, c.ink);
        EXPECT_EQ(shade.veil() != nullptr, shade.on()) << c.bright << " " << c.ink;
        const int want[] = {c.white, c.grey, c.black};
        for (int i = 0; i < 3; ++i) {
            const QRgb p = bands.band(i);
            // One level is left for rounding, as 255 * 0.55 is 140.25. The channels must agree
            // exactly, since a grey may not take on a tint.
            EXPECT_NEAR(qRed(p), want[i], 1) << c.bright << "/" << c.ink << " band " << i;
            EXPECT_EQ(qRed(p), qGreen(p));
            EXPECT_EQ(qRed(p), qBlue(p));
        }
    }
    // The loop ends on a shaded pair, so this checks that an existing veil goes away again,
    // whereas the first case checks that none is made.
    shade.setValues(1.0, 1.0);
    EXPECT_EQ(shade.veil(), nullptr) << "no filter at 1.0 and 1.0";
}

// A filter that works on pixels already in the target has to keep to the region being painted:
// white shaded twice would drop from 140 to 77.
TEST_F(SrShadeTest, APartialPaintShadesOnlyWhatItRepaints) {
    ShadeBands bands;
    SrShade shade;
    shade.attach(bands.page);
    shade.setValues(0.55, 1.0);
    QApplication::processEvents();
    // Outside the repainted part the pixels must stay as they were, not be shaded again.
    QImage target(bands.window.size(), QImage::Format_ARGB32_Premultiplied);
    // The white fill is the marker: a pixel outside the region that the filter touched would read
    // 140 instead of 255.
    target.fill(qRgb(255, 255, 255));
    bands.window.render(&target, QPoint(), QRegion(0, 0, 120, 40));
    EXPECT_NEAR(qRed(target.pixel(60, 20)), 140, 1);
    EXPECT_EQ(qRed(target.pixel(60, 60)), 255);
    EXPECT_EQ(qRed(target.pixel(60, 100)), 255);
    // The same through a translated painter: the grey band lands at 50..90.
    QImage moved(200, 200, QImage::Format_ARGB32_Premultiplied);
    moved.fill(qRgb(255, 255, 255));
    // render() puts the top left of the region at the given offset, so window point (60, 60) in
    // the grey band lands at (110, 70).
    bands.window.render(&moved, QPoint(50, 50), QRegion(0, 40, 120, 40));
    EXPECT_NEAR(qRed(moved.pixel(110, 70)), 70, 1);
    EXPECT_EQ(qRed(moved.pixel(110, 110)), 255) << "below the repainted band";
    EXPECT_EQ(qRed(moved.pixel(20, 20)), 255);
    EXPECT_EQ(qRed(moved.pixel(190, 70)), 255) << "right of the window";
}

TEST_F(SrShadeTest, EveryLevelOfEveryChannelFollowsTheTable) {
    // A ramp of all 256 greys, and the three channels apart, under the filter.
    QWidget window;
    auto* outer = new QVBoxLayout(&window);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* page = new QWidget;
    outer->addWidget(page);
    // Two strips of ten rows, one column per level. The lower strip gives the channels different
    // levels, at x 200 red 200, green 55 and blue 100, so a filter that mixes channels fails there
    // even if greys come out right.
    struct Ramp : QWidget {
        using QWidget::QWidget;
        void paintEvent(QPaintEvent*) override {
            QPainter p(this);
            for (int x = 0; x < 256; ++x) {
                p.fillRect(QRect(x, 0, 1, 10), QColor(x, x, x));
                p.fillRect(QRect(x, 10, 1, 10), QColor(x, 255 - x, x / 2));
            }
        }
    };
    auto* ramp = new Ramp(page);
    // The page has no layout, so the ramp is placed by hand. At 256 pixels wide, x in the grab is
    // also the source level.
    ramp->setGeometry(0, 0, 256, 20);
    window.resize(256, 20);
    window.show();
    SrShade shade;
    shade.attach(page);
    // The slider ends and points between, and stored values beyond them.
    const std::pair<double, double> values[] = {{0.55, 1.0}, {1.0, 2.2}, {1.0, 0.6}, {0.55, 2.2}, {0.55, 0.6},
                                                {0.8, 1.6}, {0.9, 1.3}, {0.7, 0.8}, {3.0, 1.0}, {1.0, 5.0}};
    for (const auto& [bright, ink] : values) {
        shade.setValues(bright, ink);
        const auto table = srShadeTable(bright, ink);
        const QImage shot = window.grab().toImage();
        // Keeping the largest deviation gives one failure for a pair of values instead of up to
        // 1024, four channel checks at 256 positions.
        int worst = 0;
        for (int x = 0; x < 256; ++x) {
            const QRgb grey = shot.pixel(x, 5);
            const QRgb mixed = shot.pixel(x, 15);
            // Pairs a level read from the screen with the level painted there, which is the index
            // into the table.
            for (const auto& [got, from] : {std::pair{qRed(grey), x}, std::pair{qRed(mixed), x},
                                            std::pair{qGreen(mixed), 255 - x}, std::pair{qBlue(mixed), x / 2}})
                worst = std::max(worst, std::abs(got - int(table[size_t(from)])));
        }
        EXPECT_LE(worst, 2) << bright << "/" << ink;
    }
}

// Qt stacks a new child above its siblings, so a veil raised just once would end up beneath the
// late child and leave it at 255.
TEST_F(SrShadeTest, TheFilterStaysAboveChildrenAddedLaterAndLetsThePointerThrough) {
    ShadeBands bands;
    SrShade shade;
    shade.attach(bands.page);
    shade.setValues(0.55, 1.0);
    auto* late = new QWidget(bands.page);
    late->setAutoFillBackground(true);
    QPalette pal = late->palette();
    pal.setColor(QPalette::Window, Qt::white);
    late->setPalette(pal);
    late->setGeometry(0, 100, 120, 20);
    late->show();
    EXPECT_NEAR(qRed(bands.window.grab().toImage().pixel(60, 110)), 140, 1) << "a child added later is shaded";
    // childAt() passes over widgets that are transparent for mouse events, so getting the late
    // child back shows that the veil on top does not catch the pointer.
    EXPECT_EQ(bands.page->childAt(60, 110), late) << "the pointer reaches what lies beneath";
    EXPECT_EQ(bands.window.size(), shade.veil()->size());
    bands.window.resize(200, 160);
    QApplication::processEvents();
    EXPECT_EQ(shade.veil()->geometry(), bands.page->rect()) << "the filter follows the page's size";
}

// Wrong types and non-finite numbers give 1.0, and the text "0.7" is not parsed. A finite number
// comes back unclamped, so 0.2 and 7.5 survive although the sliders cannot reach them.
TEST_F(SrShadeTest, StoredValuesThatAreNoNumbersGiveOne) {
    Preferences& prefs = Preferences::instance();
    const QString key = QStringLiteral("sr_bright_v1");
    struct Case {
        const char* what;
        std::function<void()> store;
        double want;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The cases share one key, so a case replaces what the one before it stored.
    const Case cases[] = {
        {"absent", [&] { prefs.remove(key); }, 1.0},
        {"text", [&] { prefs.setString(key, QStringLiteral("0.7")); }, 1.0},
        {"bool", [&] { prefs.setBool(key, true); }, 1.0},
        {"not a number", [&] { prefs.setDouble(key, nan); }, 1.0},
        {"infinite", [&] { prefs.setDouble(key, inf); }, 1.0},
        {"below the range", [&] { prefs.setDouble(key, 0.2); }, 0.2},
        {"above the range", [&] { prefs.setDouble(key, 7.5); }, 7.5},
        {"an integer", [&] { prefs.setInt(key, 1); }, 1.0},
        {"in range", [&] { prefs.setDouble(key, 0.8); }, 0.8},
    };
    for (const Case& c : cases) {
        c.store();
        EXPECT_EQ(srShadeValue(prefs, key), c.want) << c.what;
    }
    // What was stored stays as it was: reading does not repair it.
    prefs.setString(key, QStringLiteral("dim"));
    SrShade shade;
    // The darkness key is absent since SetUp, so both values load as 1.0 and the shade is off.
    shade._loadShade();
    EXPECT_EQ(shade._bright, 1.0);
    EXPECT_FALSE(shade.on());
    EXPECT_EQ(prefs.getString(key), QStringLiteral("dim"));
}

TEST_F(SrShadeTest, TheScreenLoadsTheShadeAndTheSheetChangesAndStoresIt) {
    Preferences& prefs = Preferences::instance();
    prefs.setDouble(QStringLiteral("sr_bright_v1"), 0.4);
    prefs.setDouble(QStringLiteral("sr_ink_v1"), 1.0);
    QWidget window;
    auto* col = new QVBoxLayout(&window);
    col->setContentsMargins(0, 0, 0, 0);
    // The start retries while no research database answers: the test leaves once it has ended.
    quickBookLooks();
    auto* page = new ScriptureResearchPage({});
    // The spy exists before the window is shown, so an early end of the start is counted too.
    QSignalSpy started(page, &ScriptureResearchPage::initEnded);
    col->addWidget(page);
    window.resize(1000, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    SrShade* shade = page->shading();
    EXPECT_EQ(shade->_bright, 0.4) << "applied as stored though below the slider";
    auto* srPage = page->findChild<QWidget*>(QStringLiteral("srPage"));
    ASSERT_TRUE(srPage);
    ASSERT_TRUE(shade->veil());
    EXPECT_EQ(shade->veil()->parentWidget(), srPage) << "the dock's panels stay outside the filter";
    auto* button = page->findChild<QToolButton*>(QStringLiteral("srShade"));
    ASSERT_TRUE(button);
    EXPECT_TRUE(button->isChecked());
    EXPECT_EQ(button->property("srColor").value<QColor>(), QColor::fromRgba(0xFF00695C));

    QTest::mouseClick(button, Qt::LeftButton);
    QFrame* sheet = shade->sheet();
    ASSERT_TRUE(sheet);
    QTRY_VERIFY_WITH_TIMEOUT(sheet->isVisible(), 15000);
    EXPECT_TRUE(sheet->isWindow()) << "the sheet is drawn outside the filtered page";
    auto* bright = sheet->findChild<QSlider*>(QStringLiteral("srBrightSlider"));
    auto* ink = sheet->findChild<QSlider*>(QStringLiteral("srInkSlider"));
    ASSERT_TRUE(bright && ink);
    // The thumb stops at the slider's lower end, 0.55, while the label keeps the real value of
    // 40%.
    EXPECT_EQ(bright->value(), bright->minimum()) << "the thumb shows the stored value clamped";
    EXPECT_EQ(sheet->findChild<QLabel*>(QStringLiteral("srBrightSliderValue"))->text(), QStringLiteral("40%"));

    ink->setValue(ink->maximum());
    EXPECT_DOUBLE_EQ(shade->_ink, 2.2);
    EXPECT_EQ(prefs.getDouble(QStringLiteral("sr_ink_v1")), 2.2);
    EXPECT_EQ(sheet->findChild<QLabel*>(QStringLiteral("srInkSliderValue"))->text(), QStringLiteral("220%"));
    // The thumb already stands at the minimum, and a slider reports nothing when set to the value
    // it has. Moving away first makes the step back to the minimum a real change. Halfway is 0.55
    // + 0.45 / 2 = 0.775.
    bright->setValue(bright->minimum() + 500);
    EXPECT_NEAR(shade->_bright, 0.775, 1e-9);
    bright->setValue(bright->minimum());
    EXPECT_DOUBLE_EQ(shade->_bright, 0.55);
    EXPECT_EQ(sheet->findChild<QLabel*>(QStringLiteral("srBrightSliderValue"))->text(), QStringLiteral("55%"));
    QApplication::processEvents();
    // Taken at brightness 0.55 and darkness 2.2. Darkness leaves white alone, so a white spot
    // shows the brightness by itself.
    const QImage shaded = window.grab().toImage();
    window.grab().save(test::screenshotFolder() + QStringLiteral("/sr_shaded.png"));

    QTest::mouseClick(sheet->findChild<QToolButton*>(QStringLiteral("srShadeReset")), Qt::LeftButton);
    EXPECT_EQ(shade->_bright, 1.0);
    EXPECT_EQ(shade->_ink, 1.0);
    EXPECT_EQ(shade->veil(), nullptr);
    EXPECT_FALSE(button->isChecked());
    EXPECT_EQ(button->property("srColor").value<QColor>(), QColor::fromRgba(0xFF6B7C85));
    EXPECT_EQ(bright->value(), bright->maximum());
    EXPECT_EQ(prefs.getDouble(QStringLiteral("sr_bright_v1")), 1.0);
    QApplication::processEvents();
    const QImage plain = window.grab().toImage();
    window.grab().save(test::screenshotFolder() + QStringLiteral("/sr_unshaded.png"));
    // A white spot of the page body: 55 % in the shaded grab.
    const QPoint spot(window.width() / 2, window.height() - 20);
    EXPECT_EQ(qRed(plain.pixel(spot)), 255);
    EXPECT_NEAR(qRed(shaded.pixel(spot)), 140, 1);
    sheet->close();
    // The count is looked at first because wait() returns true just for a further signal, not for
    // one already received.
    ASSERT_TRUE(started.count() > 0 || started.wait(60000));
}
