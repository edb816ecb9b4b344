/*
 * Checks the orbit ticker without its panel: how batches of arrivals are merged, capped and laid
 * out into rows, and how a clock time becomes a scroll position and a count of rows that have come
 * up. It also covers the wheel offset, the geometry limits and the JSON kept in the preferences.
 * The row and wheel tests call flyAdd first and the layout second, since flyAdd fills the items
 * and times and the layout turns them into rows. Geometry and preferences are shared by the whole
 * process, so the fixture replaces both around each test.
 */
#include "orbit_fixture.h"

#include "platform/preferences.h"
#include "ui/research/orbit/orbit_ticker.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cmath>

namespace zelvora::test {
namespace {

_TkItem tkRow(const QString& id) {
    _TkItem it;
    it.event = std::make_shared<ResearchEvent>(id, QString(), QStringLiteral("경제"));
    it.color = QColor(0xFF1565C0);
    return it;
}

QList<QPair<_TkItem, double>> tkBatch(std::initializer_list<std::pair<const char*, double>> rows) {
    QList<QPair<_TkItem, double>> out;
    for (const auto& [id, t] : rows) out.append({tkRow(QString::fromLatin1(id)), t});
    return out;
}

QStringList tkIds(const _OrbTick& k) {
    QStringList out;
    for (const auto& it : k.items) out.append(it.event->id);
    return out;
}

// Lays the list out under its own revision as the key, so a repeated call does nothing until
// flyAdd has changed the list and raised the revision.
void tkLayout(_OrbTick& k) { k.layout(k.rev, k.items, k.times); }

class OrbitTicker : public OrbitTest {
  protected:
    void SetUp() override {
        OrbitTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        Preferences::setInstance(std::make_unique<JsonFilePreferences>(dir.filePath("prefs.json")));
        orbTickGeo() = OrbTickGeometry{};
    }
    // The geometry is global, and a width or position left behind would reach the next test. The
    // preferences are dropped here while their folder still exists, because dir is removed only
    // when the fixture is destroyed.
    void TearDown() override {
        orbTickGeo() = OrbTickGeometry{};
        Preferences::setInstance(nullptr);
        OrbitTest::TearDown();
    }
    QTemporaryDir dir;
};

TEST_F(OrbitTicker, ThreeArrivalsComeUpOneRowAtATime) {
    _OrbTick k;
    k.flyAdd(tkBatch({{"a", 10.0}, {"b", 10.1}, {"c", 10.2}}), {}, 10.0);
    tkLayout(k);
    EXPECT_EQ(k.rows, (std::vector<double>{0, 1, 2}));
    EXPECT_NEAR(k.gap, 0.1, 1e-12);
    struct Case {
        double t;
        double scroll;
        int up;
    };
    // With a gap of 0.1 the time 9.95 is half a gap before the first row, hence -0.5. At 9.0 the
    // distance would be ten gaps, but the scroll stops at -6; past the last row it stays at 2. A
    // row counts as up from its exact moment on, so 10.0 already gives 1.
    const Case cases[] = {{9.0, -6, 0}, {9.95, -0.5, 0}, {10.0, 0, 1}, {10.05, 0.5, 1}, {10.1, 1, 2}, {10.2, 2, 3}, {99, 2, 3}};
    for (const Case& c : cases) {
        EXPECT_NEAR(k.scroll(c.t), c.scroll, 1e-9) << c.t;
        EXPECT_EQ(k.cameUp(c.t), c.up) << c.t;
    }
}

TEST_F(OrbitTicker, RowsStandOneToThreeRowsApartByTheirTimeDistance) {
    _OrbTick k;
    // The gap of 0.1 is not the mean distance, which would be 1.4 / 6, about 0.23. c and d share a
    // moment and still stand one row apart; f to g is ten gaps and is held to three, which puts g
    // at 5 + 3 = 8.
    k.flyAdd(tkBatch({{"a", 0}, {"b", 0.1}, {"c", 0.2}, {"d", 0.2}, {"e", 0.3}, {"f", 0.4}, {"g", 1.4}}), {}, 0);
    tkLayout(k);
    EXPECT_NEAR(k.gap, 0.1, 1e-12);
    const std::vector<double> want = {0, 1, 2, 3, 4, 5, 8};
    ASSERT_EQ(k.rows.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(k.rows[i], want[i], 1e-9) << i;
    // Equal moments: the later row's own position.
    EXPECT_NEAR(k.scroll(0.2), 3, 1e-9);
    // An unchanged key lays out nothing.
    k.rows.clear();
    tkLayout(k);
    EXPECT_TRUE(k.rows.empty());
    // One row: no gap to measure.
    _OrbTick one;
    one.flyAdd(tkBatch({{"a", 5}}), {}, 5);
    tkLayout(one);
    EXPECT_EQ(one.gap, 1);
    EXPECT_EQ(one.rows, std::vector<double>{0});
}

TEST_F(OrbitTicker, BatchesMergeOrReplaceAndDeparturesTakeBackWaitingRows) {
    struct Case {
        const char* name;
        QList<QPair<_TkItem, double>> second;
        QSet<QString> departed;
        double t;
        QStringList want;
        int rev;
    };
    // The last row of the first batch is due at 2.1. A batch at 3.0 comes 0.9 after that and
    // merges; one at 4.1 comes 2.0 after it and replaces the list. With nothing arriving, the list
    // is not replaced however late the call is.
    const Case cases[] = {
        {"one second later merges in time order", tkBatch({{"d", 2.05}, {"e", 3.0}}), {}, 3.0, {"a", "b", "d", "c", "e"}, 2},
        {"two seconds later replaces", tkBatch({{"d", 4.5}}), {}, 4.1, {"d"}, 2},
        {"departures only, long after: nothing", {}, {"a"}, 9.0, {"a", "b", "c"}, 1},
        {"nothing at all", {}, {}, 2.0, {"a", "b", "c"}, 1},
        // c has not come up at 2.05: it departs; a has come up and stays.
        {"unticked column", {}, {"a", "c"}, 2.05, {"a", "b"}, 2},
        // b arrives again: its waiting row goes, the new one takes its moment.
        {"arriving again", tkBatch({{"b", 2.6}}), {}, 1.5, {"a", "c", "b"}, 2},
        {"the same id twice in a batch", tkBatch({{"x", 2.3}, {"x", 2.3}}), {}, 2.2, {"a", "b", "c", "x", "x"}, 2},
    };
    for (const Case& c : cases) {
        _OrbTick k;
        k.flyAdd(tkBatch({{"a", 1.0}, {"b", 2.0}, {"c", 2.1}}), {}, 1.0);
        // Closed by hand, so that the loop can tell a call that changed the list, which opens it
        // again, from one that left it and its revision alone.
        k.closed = true;
        k.flyAdd(c.second, c.departed, c.t);
        EXPECT_EQ(tkIds(k), c.want) << c.name;
        EXPECT_EQ(k.rev, c.rev) << c.name;
        EXPECT_EQ(k.closed, c.rev == 1) << c.name;
        EXPECT_TRUE(std::is_sorted(k.times.cbegin(), k.times.cend())) << c.name;
    }
}

TEST_F(OrbitTicker, SevenThousandArrivalsLeaveTheLatestSixThousand) {
    QList<QPair<_TkItem, double>> many;
    // The times fall as i rises, so the input is in reverse order and "0" is the latest. Sorting
    // by time has to come before the cut: ids 6000 to 6999 are the earliest and go, which leaves
    // 5999 first and 0 last.
    for (int i = 0; i < 7000; ++i) many.append({tkRow(QString::number(i)), 7000 - i * 0.001});
    _OrbTick k;
    k.flyAdd(many, {}, 0);
    ASSERT_EQ(k.items.size(), _OrbTick::kMaxRows);
    ASSERT_EQ(k.times.size(), _OrbTick::kMaxRows);
    EXPECT_EQ(k.items.first().event->id, QStringLiteral("5999"));
    EXPECT_EQ(k.items.last().event->id, QStringLiteral("0"));
}

TEST_F(OrbitTicker, TheWheelWaitsForTheClockAndStaysWithinItsBounds) {
    _OrbTick k;
    k.flyAdd(tkBatch({{"a", 0}, {"b", 0.1}, {"c", 0.2}, {"d", 0.3}}), {}, 0);
    tkLayout(k);
    k.scrollPos = 1;
    k.rowsAbove = 5;
    k.rowsBelow = 10;
    int told = 0;
    k.offsetChanged = [&] { ++told; };
    // The last argument says that the clock is running; the offset then stays put and no callback
    // is made.
    _tkScrollBy(k, 2, true);
    EXPECT_EQ(k.offset, 0);
    EXPECT_EQ(told, 0);
    struct Case {
        double r;
        double offset;
    };
    // lo = 0 - 1 - 8 = -9, hi = 3 - 1 + 4 = 6.
    const Case cases[] = {{2, 2}, {100, 6}, {-3, 3}, {-1e9, -9}, {std::nan(""), -9}};
    // The offset carries over from case to case: 0 + 2 = 2, then 102 is held to 6, 6 - 3 = 3, and
    // the huge negative step ends at -9. NaN leaves -9 as it is.
    for (const Case& c : cases) {
        _tkScrollBy(k, c.r, false);
        EXPECT_DOUBLE_EQ(k.offset, c.offset) << c.r;
    }
    // Four steps moved the offset; the NaN step did not and so told nobody.
    EXPECT_EQ(told, 4);
    _OrbTick empty;
    _tkScrollBy(empty, 3, false);
    EXPECT_EQ(empty.offset, 0);
}

TEST_F(OrbitTicker, TheGeometryClampsAndKeepsItsPlaceAsFractions) {
    // The object holds only the view's size here. Width, height and position are looked up in
    // orbTickGeo() at each call, so the changes to the global below show through the same g.
    const _OrbTickGeo g{{1000, 700}};
    EXPECT_EQ(g._tkW(), 320);
    EXPECT_EQ(g._tkH(), 260);
    // The right edge at 62 % of the free height.
    EXPECT_EQ(g._tkAt(320, 260), QPointF(672, 0.62 * 424 + 8));
    orbTickGeo().w = 5000;
    EXPECT_EQ(g._tkW(), 984);
    orbTickGeo().w.reset();
    const _OrbTickGeo small{{150, 90}};
    // The view less its margins would leave 134 by 74, but the lower limits of 160 and 100 win,
    // even though the panel is then larger than the view.
    EXPECT_EQ(small._tkW(), 160);
    EXPECT_EQ(small._tkH(), 100);
    orbTickGeo().min = true;
    EXPECT_EQ(g._tkH(), 36);
    orbTickGeo().min = false;

    // Dragging the grip leftwards stops at 220; a double tap brings 320 by 260 back in place.
    orbTickGeo().pos = QPointF(0.25, 0.5);
    const QPointF at = g._tkAt(g._tkW(), g._tkH());
    g._tkResize({-400, -500});
    EXPECT_EQ(g._tkW(), 220);
    EXPECT_EQ(g._tkH(), 140);
    // The corner stays still because the fractions are worked out anew. x was 8 + 0.25 * 664 =
    // 174; at width 220 the free width is 764, so the fraction becomes 166 / 764, about 0.217.
    EXPECT_NEAR(g._tkAt(g._tkW(), g._tkH()).x(), at.x(), 1e-9);
    EXPECT_NEAR(g._tkAt(g._tkW(), g._tkH()).y(), at.y(), 1e-9);
    const QPointF kept = *orbTickGeo().pos;
    g._tkReset();
    EXPECT_EQ(g._tkW(), 320);
    EXPECT_EQ(g._tkH(), 260);
    // A reset keeps the fractions themselves, unlike a resize, which changes them to hold the
    // corner.
    EXPECT_EQ(*orbTickGeo().pos, kept);
    EXPECT_EQ(Preferences::instance().getString(QString::fromLatin1(kRsOrbTickKey)), QString::fromUtf8(rsOrbTickJson()));
    const _OrbTickGeo narrow{{200, 700}};
    // The lower limit of 220 gives way in a view only 200 wide, and 200 is what gets stored.
    narrow._tkResize({-100, 0});
    EXPECT_EQ(*orbTickGeo().w, 200);

    // A drag beyond the view stops at its edge.
    g._tkDrag({-5000, 5000});
    EXPECT_EQ(*orbTickGeo().pos, QPointF(0, 1));
}

TEST_F(OrbitTicker, SavedSettingsLoadAsFarAsTheyAreGood) {
    struct Case {
        const char* text;
        bool loaded;
        std::optional<QPointF> pos;
        std::optional<double> w;
        bool min;
    };
    // A position needs both x and y, and its parts are held to 0..1. A "min" that is not a boolean
    // is passed over, while a "w" that is not a number fails the load: the position read before it
    // stays and the "min" after it is not taken.
    const Case cases[] = {
        {R"({"x":1.5,"y":-0.2,"w":5000,"min":"true"})", true, QPointF(1, 0), 5000, false},
        {R"({"x":0.5,"min":true})", true, std::nullopt, std::nullopt, true},
        {R"({"x":0.5,"y":0.5,"w":"wide","min":true})", false, QPointF(0.5, 0.5), std::nullopt, false},
        {R"({"w":1e308,"h":1e308})", true, std::nullopt, 1e308, false},
        {"[]", false, std::nullopt, std::nullopt, false},
        {"not json", false, std::nullopt, std::nullopt, false},
    };
    for (const Case& c : cases) {
        // A fresh geometry also lets the load run again, which otherwise works once.
        orbTickGeo() = OrbTickGeometry{};
        Preferences::instance().setString(QString::fromLatin1(kRsOrbTickKey), QString::fromUtf8(c.text));
        EXPECT_EQ(rsOrbTickLoad(), c.loaded) << c.text;
        EXPECT_EQ(orbTickGeo().pos, c.pos) << c.text;
        EXPECT_EQ(orbTickGeo().w, c.w) << c.text;
        EXPECT_EQ(orbTickGeo().min, c.min) << c.text;
        EXPECT_FALSE(rsOrbTickLoad()) << "once per process: " << c.text;
        // Clamped where used: a huge width fills the view less 16.
        EXPECT_LE((_OrbTickGeo{{1000, 700}}._tkW()), 984) << c.text;
    }
    orbTickGeo() = OrbTickGeometry{};
    // The width is left unset on purpose: it must be absent from the JSON, not written as a
    // default.
    orbTickGeo().pos = QPointF(0.25, 1);
    orbTickGeo().h = 300;
    orbTickGeo().min = true;
    rsOrbTickSave();
    // The next check reads the file from another process, so the pending write has to reach the
    // disk first.
    Preferences::instance().flush();
    EXPECT_EQ(rsOrbTickJson(), QByteArray(R"({"x":0.25,"y":1.0,"h":300.0,"min":true})"));
    const QString jq = QStandardPaths::findExecutable(QStringLiteral("jq"));
    ASSERT_FALSE(jq.isEmpty()) << "jq reads the stored file";
    QProcess p;
    // The setting is a string that itself holds JSON, hence fromjson. keys_unsorted keeps the
    // stored order, where keys would sort it to h, min, x, y.
    p.start(jq, {QStringLiteral("-c"), QStringLiteral(".rs_orbit_ticker_v1 | fromjson | keys_unsorted"), dir.filePath("prefs.json")});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.readAllStandardOutput().trimmed(), QByteArray(R"(["x","y","h","min"])"));
    orbTickGeo() = OrbTickGeometry{};
    EXPECT_TRUE(rsOrbTickLoad());
    EXPECT_TRUE(orbTickGeo().min);
    EXPECT_EQ(*orbTickGeo().h, 300);
}

} // namespace
} // namespace zelvora::test
