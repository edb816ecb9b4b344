/*
 * Checks the shared state behind a reader's bars, and the progress bar and slider that show and
 * change it. Some tests use a chrome alone and count its changed signals or hook runs. Others
 * attach a WqmProgressBar and change only the chrome, which shows that the bar follows it. The
 * ShownBar tests go the other way: mouse events enter a window, reach the slider by hit testing
 * and come back as stored progress, seek calls and wakes.
 */
#include "support/temp_home.h"
#include "ui/reader/wqm_reader_chrome.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>
#include <cmath>
#include <limits>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <vector>

using namespace zelvora;

namespace {

// One pair of setProgress calls: stored is the progress after the second, and notifies says
// whether that second call emits changed.
struct ProgressCase {
    double before;
    double set;
    double stored;
    bool notifies;
};

class ProgressSetter : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(ProgressSetter, storesOnlyChangesOfAtLeastOneStep) {
    const ProgressCase c = GetParam();
    WqmReaderChrome chrome;
    chrome.setProgress(c.before);
    // The spy starts after the first call, so only the second one is counted.
    QSignalSpy spy(&chrome, &WqmReaderChrome::changed);
    chrome.setProgress(c.set);
    EXPECT_DOUBLE_EQ(chrome.progress(), c.stored);
    EXPECT_EQ(spy.count(), c.notifies ? 1 : 0);
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// GoogleTest finds this by argument lookup and prints a failing case as, say, 0 -> 0.001 instead
// of raw bytes.
void PrintTo(const ProgressCase& c, std::ostream* os) {
    *os << c.before << " -> " << c.set;
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgressSetter,
                         ::testing::Values(ProgressCase{0, 0.001, 0, false},
                                           ProgressCase{0, 0.0025, 0.0025, true},
                                           ProgressCase{0.5, kNaN, 0, true}, ProgressCase{0, kNaN, 0, false},
                                           ProgressCase{0, 1.7, 1, true}, ProgressCase{0.5, -3, 0, true},
                                           ProgressCase{1, 1.7, 1, false},
                                           ProgressCase{0.5, 0.5 - 0.0021, 0.5 - 0.0021, true}));

TEST(ReaderChrome, visibleNotifiesOnlyOnChange) {
    WqmReaderChrome chrome;
    QSignalSpy spy(&chrome, &WqmReaderChrome::changed);
    chrome.setVisible(true);
    EXPECT_EQ(spy.count(), 0);
    chrome.setVisible(false);
    EXPECT_FALSE(chrome.visible());
    EXPECT_EQ(spy.count(), 1);
    chrome.setVisible(false);
    EXPECT_EQ(spy.count(), 1);
}

TEST(ReaderChrome, wakeRunsTheInstalledHookOnly) {
    WqmReaderChrome chrome;
    chrome.wake(); // no hook: nothing to run
    int woken = 0;
    chrome.setWakeHook([&] { ++woken; });
    chrome.wake();
    EXPECT_EQ(woken, 1);
    chrome.setWakeHook({});
    chrome.wake();
    EXPECT_EQ(woken, 1);
}

// ------------------------------------------------------------ progress bar

TEST(ProgressBar, percentLabelRoundsHalvesAwayFromZero) {
    // 0.125 is 12.5 percent and gives 13, where rounding halves to even would give 12.
    const std::vector<std::pair<double, QString>> cases = {{0.414, "41%"}, {0.416, "42%"}, {0.005, "1%"},
                                                           {0.0, "0%"},    {1.0, "100%"},  {0.125, "13%"}};
    for (const auto& [progress, label] : cases)
        EXPECT_EQ(WqmProgressBar::percentLabel(progress), label) << progress;
}

TEST(ProgressBar, labelFollowsChromeAndItsBuilder) {
    WqmReaderChrome chrome;
    WqmProgressBar bar(&chrome);
    chrome.setProgress(0.416);
    EXPECT_EQ(bar.labelText(), "42%");
    chrome.setLabelBuilder([] { return QStringLiteral("12 / 30"); });
    EXPECT_EQ(bar.labelText(), "12 / 30");
    chrome.setLabelBuilder({});
    EXPECT_EQ(bar.labelText(), "42%");
}

TEST(ProgressBar, leadingElementIsBuiltOncePerBuilder) {
    WqmReaderChrome chrome;
    WqmProgressBar bar(&chrome);
    int built = 0;
    chrome.setLeadingBuilder([&](QWidget* context) {
        ++built;
        auto* b = new QPushButton(QStringLiteral("Ch"), context);
        b->setObjectName(QStringLiteral("leading"));
        return b;
    });
    // Both steps are large enough to emit changed, which must not run the builder again.
    chrome.setProgress(0.3);
    chrome.setProgress(0.6);
    EXPECT_EQ(built, 1);
    EXPECT_EQ(bar.findChildren<QPushButton*>(QStringLiteral("leading")).size(), 1);
    // No event loop runs before the next check, so the old element has to leave the bar within
    // this call.
    chrome.setLeadingBuilder({});
    EXPECT_TRUE(bar.findChildren<QPushButton*>(QStringLiteral("leading")).isEmpty());
}

TEST(ProgressBar, sliderMapsTrackToZeroOneAndBack) {
    WqmProgressSlider slider;
    slider.resize(228, 36); // a 200-pixel track between the halos
    EXPECT_DOUBLE_EQ(slider.valueAt(WqmProgressSlider::kHaloRadius), 0.0);
    EXPECT_DOUBLE_EQ(slider.valueAt(228 - WqmProgressSlider::kHaloRadius), 1.0);
    EXPECT_DOUBLE_EQ(slider.valueAt(14 + 50), 0.25);
    EXPECT_DOUBLE_EQ(slider.valueAt(-40), 0.0);
    EXPECT_DOUBLE_EQ(slider.valueAt(1000), 1.0);
    // thumbX keeps fractions of a pixel, which is why the round trip can be held to 1e-12.
    for (double v : {0.0, 0.1, 0.37, 0.5, 0.99, 1.0})
        EXPECT_NEAR(slider.valueAt(slider.thumbX(v)), v, 1e-12);
    slider.resize(10, 36); // narrower than the halos: no track, no division by zero
    EXPECT_DOUBLE_EQ(slider.valueAt(5), 0.0);
}

// Shows a bar in a window. Members are destroyed in reverse order, so host deletes the bar, its
// child, while the chrome the bar was given still exists.
class ShownBar : public ::testing::Test {
  protected:
    void SetUp() override {
        host.resize(428, 80);
        auto* layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addStretch();
        bar = new WqmProgressBar(&chrome, &host);
        layout->addWidget(bar);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    }
    QPoint onSlider(double value) const {
        WqmProgressSlider* s = bar->slider();
        // The point is rounded to a whole pixel, so the value read back there can be off by up to
        // half a pixel of track.
        return s->mapTo(&host, QPoint(qRound(s->thumbX(value)), s->height() / 2));
    }
    WqmReaderChrome chrome;
    QWidget host;
    WqmProgressBar* bar = nullptr;
};

TEST_F(ShownBar, dragSetsProgressSeeksThenWakes) {
    QStringList calls;
    chrome.setOnSeek([&](double v) { calls << QStringLiteral("seek:%1").arg(v, 0, 'f', 2); });
    chrome.setWakeHook([&] { calls << QStringLiteral("wake:%1").arg(chrome.progress(), 0, 'f', 2); });
    QWindow* w = host.windowHandle();
    // The press alone already seeks to 0.25. The release comes where the last move ended and adds
    // no call of its own.
    QTest::mousePress(w, Qt::LeftButton, {}, onSlider(0.25));
    QTest::mouseMove(w, onSlider(0.75));
    QTest::mouseRelease(w, Qt::LeftButton, {}, onSlider(0.75));
    // The wake sees the progress already stored, so a woken screen shows the new place.
    EXPECT_EQ(calls, QStringList({"seek:0.25", "wake:0.25", "seek:0.75", "wake:0.75"}));
    // Within one pixel of the track.
    EXPECT_NEAR(chrome.progress(), 0.75, 1.0 / (bar->slider()->width() - 2 * WqmProgressSlider::kHaloRadius));
    EXPECT_EQ(bar->labelText(), "75%");
}

TEST_F(ShownBar, withoutSeekTheSliderShowsButDoesNotMove) {
    chrome.setProgress(0.4);
    int woken = 0;
    chrome.setWakeHook([&] { ++woken; });
    QWindow* w = host.windowHandle();
    // No seek callback is installed, so a press at 0.9 changes neither the slider nor the stored
    // 0.4.
    QTest::mousePress(w, Qt::LeftButton, {}, onSlider(0.9));
    QTest::mouseRelease(w, Qt::LeftButton, {}, onSlider(0.9));
    EXPECT_FALSE(bar->slider()->seekable());
    EXPECT_DOUBLE_EQ(bar->slider()->value(), 0.4);
    EXPECT_DOUBLE_EQ(chrome.progress(), 0.4);
    EXPECT_EQ(woken, 0);
}

TEST_F(ShownBar, hiddenBarLetsPointersThrough) {
    EXPECT_FALSE(bar->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(host.childAt(onSlider(0.5)), bar->slider());
    chrome.setVisible(false);
    EXPECT_FALSE(bar->shown());
    EXPECT_TRUE(bar->testAttribute(Qt::WA_TransparentForMouseEvents));
    // childAt skips a widget that is transparent for mouse events together with its children, so
    // the slider inside the bar is not found either.
    EXPECT_EQ(host.childAt(onSlider(0.5)), nullptr);
    chrome.setVisible(true);
    EXPECT_EQ(host.childAt(onSlider(0.5)), bar->slider());
}

} // namespace
