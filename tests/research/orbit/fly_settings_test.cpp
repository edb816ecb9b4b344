/*
 * Checks how the fly-in's on/off switch and speed are stored, read back and changed from the
 * controls. The settings live in process-wide values reached through _flyOn(), _flySpd() and
 * _flyLoaded(), so the tests assign those directly before each load. The fixture points the global
 * Preferences at a JSON file in a temporary folder, which a test can write, flush and read back.
 * The later tests then drive the same settings through the widgets: first a row built on its own,
 * then the row inside a picking view's filter panel.
 */
#include "fly_fixture.h"

#include "platform/preferences.h"
#include "support/await_task.h"
#include "support/temp_home.h"
#include "ui/research/orbit/orbit_filter.h"
#include "ui/research/orbit/rs_orbit_view.h"

#include <QDir>
#include <QProcess>
#include <QSlider>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>

namespace zelvora::test {
namespace {

class FlySettings : public FlyTest {
  protected:
    void SetUp() override {
        FlyTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        Preferences::setInstance(std::make_unique<JsonFilePreferences>(dir.filePath("prefs.json")));
    }
    // The preferences are dropped here, while dir still exists; the temporary folder goes only
    // later, with the fixture itself.
    void TearDown() override {
        Preferences::setInstance(nullptr);
        FlyTest::TearDown();
    }
    QTemporaryDir dir;
};

TEST_F(FlySettings, StoredSettingsLoadAsTheyMayAndBadOnesAreSwallowed) {
    struct Row {
        const char* stored; // nullptr: nothing stored
        // What rsOrbFlyLoad() returns: true when the stored text was applied in full.
        bool answer;
        bool on;
        double speed;
    };
    // Speeds are held within 0.05 to 4, so 10 loads as 4 and 0.001 as 0.05. Only a JSON false
    // switches the flights off: the string "false" and the number 0 both leave them on.
    const Row rows[] = {
        {nullptr, false, true, 1},
        {R"({"on":false,"speed":2})", true, false, 2},
        {R"({"on":true,"speed":0.5})", true, true, 0.5},
        {R"({"on":"false","speed":0.5})", true, true, 0.5},
        {R"({"on":0})", true, true, 1},
        {R"({"speed":10})", true, true, 4},
        {R"({"speed":0.001})", true, true, 0.05},
        {R"({"speed":1e308})", true, true, 4},
        {R"({"speed":-1e308})", true, true, 0.05},
        // Not a number: "on" is applied first, the speed stays.
        {R"({"on":false,"speed":"fast"})", false, false, 3},
        {R"({"on":false,"speed":NaN})", false, true, 3},
        {R"({"on":false,"speed":null})", false, false, 3},
        {R"([false, 2])", false, true, 3},
        {"fast", false, true, 3},
        {"", false, true, 3},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.stored ? r.stored : "(none)");
        Preferences::instance().remove(QString::fromLatin1(kRsOrbFlyKey));
        if (r.stored) Preferences::instance().setString(QString::fromLatin1(kRsOrbFlyKey), QString::fromUtf8(r.stored));
        _flyOn() = true;
        // Rows that must fail start from 3, a speed no row stores, so finding 3 afterwards proves
        // that the load left it alone.
        _flySpd() = r.answer || !r.stored ? 1.0 : 3.0;
        // The load does its work only while this flag is clear. It is set after a failed load too,
        // which is why the second call below returns false for each row.
        _flyLoaded() = false;
        EXPECT_EQ(awaitTask(rsOrbFlyLoad()), r.answer);
        EXPECT_EQ(_flyOn(), r.on);
        EXPECT_DOUBLE_EQ(_flySpd(), r.speed);
        EXPECT_TRUE(_flyLoaded());
        // What was stored stays as it was.
        if (r.stored) {
            EXPECT_EQ(Preferences::instance().getString(QString::fromLatin1(kRsOrbFlyKey)).value_or(QString()),
                      QString::fromUtf8(r.stored));
        }
        // Once per process.
        EXPECT_FALSE(awaitTask(rsOrbFlyLoad()));
    }
}

TEST_F(FlySettings, TheSavedFormIsReadByJq) {
    _flyOn() = false;
    _flySpd() = 0.25;
    awaitTask(rsOrbFlySave());
    // jq is a separate process reading the file, so the save has to reach the disk first.
    Preferences::instance().flush();
    EXPECT_EQ(rsOrbFlyJson(), QByteArray(R"({"on":false,"speed":0.25})"));
    const QString jq = QStandardPaths::findExecutable(QStringLiteral("jq"));
    // Without jq installed only this part is skipped; the round trip below still runs.
    if (!jq.isEmpty()) {
        QProcess p;
        // The settings are one string value inside the preferences file, itself holding JSON,
        // hence fromjson.
        p.start(jq, {QStringLiteral("-c"), QStringLiteral(".rs_orbit_flyin_v1 | fromjson"), dir.filePath("prefs.json")});
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.readAllStandardOutput().trimmed(), QByteArray(R"({"on":false,"speed":0.25})"));
    }
    // Moves both values away from what was saved, so that only a real load can bring them back.
    _flyOn() = true;
    _flySpd() = 1;
    _flyLoaded() = false;
    EXPECT_TRUE(awaitTask(rsOrbFlyLoad()));
    EXPECT_FALSE(_flyOn());
    EXPECT_DOUBLE_EQ(_flySpd(), 0.25);
}

TEST_F(FlySettings, TheRowSwitchesOffStopsFlightsAndSetsTheSpeed) {
    _RsOrbitViewState s(orbParams({}));
    _OrbFlyUi ui{s};
    ui._flyArm();
    ui._flyDiff({}, flyNodes("e", 4));
    // Flights must be under way here, or the check after the chip's click would prove nothing.
    ASSERT_TRUE(s.anim.fly->busy());
    int rebuilt = 0;
    std::unique_ptr<QWidget> row(ui._flyRow([&rebuilt] { ++rebuilt; }));
    auto* chip = row->findChild<QToolButton*>(QStringLiteral("orbFlyChip"));
    auto* slider = row->findChild<QSlider*>(QStringLiteral("orbFlySpeed"));
    auto* label = row->findChild<QToolButton*>(QStringLiteral("orbFlySpeedLabel"));
    ASSERT_TRUE(chip && slider && label);
    EXPECT_TRUE(slider->isEnabled());
    EXPECT_EQ(label->text(), _spdLabel(1));

    // Slider values are log2 of the speed; near ×1 it snaps to exactly 1.
    struct Row {
        double l2;
        double speed;
    };
    // The lowest speed comes last, so the label is compared at a value other than 1 and its click
    // has something to reset.
    for (const Row& r : {Row{2, 4}, Row{-1, 0.5}, Row{0.05, 1}, Row{_kFlySpdL2Min, 0.05}}) {
        // The slider counts thousandths of log2: 2 becomes 2000 and gives ×4, -1 becomes -1000 and
        // gives ×0.5. A value of 50 would be about ×1.035, which snaps to 1.
        slider->setValue(int(std::lround(r.l2 * 1000)));
        EXPECT_NEAR(_flySpd(), r.speed, 1e-3) << r.l2;
    }
    EXPECT_EQ(label->text(), _spdLabel(_flySpd()));
    label->click();
    EXPECT_EQ(_flySpd(), 1.0);
    EXPECT_EQ(Preferences::instance().getString(QString::fromLatin1(kRsOrbFlyKey)).value_or(QString()),
              QStringLiteral(R"({"on":true,"speed":1.0})"));

    chip->click();
    EXPECT_FALSE(_flyOn());
    EXPECT_FALSE(s.anim.fly->busy());
    EXPECT_EQ(Preferences::instance().getString(QString::fromLatin1(kRsOrbFlyKey)).value_or(QString()),
              QStringLiteral(R"({"on":false,"speed":1.0})"));
    // Four slider changes, the label's click and the chip's click call the rebuild just twice in
    // all.
    EXPECT_EQ(rebuilt, 2);
    std::unique_ptr<QWidget> off(ui._flyRow({}));
    EXPECT_FALSE(off->findChild<QSlider*>(QStringLiteral("orbFlySpeed"))->isEnabled());
    EXPECT_FALSE(off->findChild<QToolButton*>(QStringLiteral("orbFlySpeedLabel"))->isEnabled());
}

TEST_F(FlySettings, APickingViewsPanelShowsTheRowAndItsTapRebuildsThePanel) {
    reveal(1817, false, {0});
    RsOrbitViewParams p = orbParams({orbEv("a", "A", "1810")});
    p.pickable = true;
    RsOrbitView view(p);
    view.resize(900, 700);
    view.show();
    view.build();
    auto* chip = view.filterPanel()->findChild<QToolButton*>(QStringLiteral("orbFlyChip"));
    ASSERT_TRUE(chip);
    chip->click();
    EXPECT_FALSE(_flyOn());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Looked up anew on each poll, because a rebuild of the panel may replace the row and
            // leave earlier pointers stale.
            auto* slider = view.filterPanel()->findChild<QSlider*>(QStringLiteral("orbFlySpeed"));
            return slider && !slider->isEnabled();
        },
        15000));
    auto* row = view.filterPanel()->findChild<QWidget*>(QStringLiteral("orbFlyRow"));
    ASSERT_TRUE(row);
    EXPECT_TRUE(view.filterPanel()->grab().save(QDir(screenshotFolder()).filePath(QStringLiteral("orbit_fly_row_off.png"))));
}

} // namespace
} // namespace zelvora::test
