/*
 * Checks how _bbEnsure turns the event list into the replay's scene: dated events are split at the
 * pivot year, sorted, thinned to 2000 dots and given place, colour, glyphs and times. The helpers
 * for the cap, the sampling and the glyphs are tested by themselves first. The later tests change
 * one input at a time, such as pivot, list or pick, and check whether the scene is rebuilt and
 * what is reset with it. Results are read from the state's anim member, which _bbEnsure fills in
 * place.
 */
#include "replay_fixture.h"
#include "ui/research/replay/replay_controller.h"
#include "ui/research/replay/replay_scene.h"
#include "ui/research/orbit/orbit_graph3d.h"

#include "support/qtry.h"

#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

TEST(BbScene, TheCapKeepsTheBeforeSideItsShareOrThreeHundred) {
    struct Row {
        int e, f, pre, post;
    };
    // Up to 2000 events in all pass unchanged. Above that the before side gets its rounded share,
    // 2000 × 5000 / 5100 = 1961, and the after side the rest. A share below 300 is raised to 300
    // or to all there are: 1000/9000 would give 200 and gets 300, while 150/3000 would give 95 and
    // keeps its 150.
    const Row rows[] = {
        {5000, 100, 1961, 39}, {100, 5000, 100, 1900}, {1000, 9000, 300, 1700}, {2000, 0, 2000, 0}, {1000, 1000, 1000, 1000},
        {1001, 1000, 1000, 1000}, {0, 2001, 0, 2000}, {2001, 0, 2000, 0}, {100000, 0, 2000, 0},
        {150, 3000, 150, 1850}, {0, 0, 0, 0},
    };
    for (const Row& r : rows) {
        const auto [pre, post] = _bbCap(r.e, r.f);
        EXPECT_EQ(pre, r.pre) << r.e << "/" << r.f;
        EXPECT_EQ(post, r.post) << r.e << "/" << r.f;
    }
}

TEST(BbScene, SamplingSpreadsThePicksEvenly) {
    // Pick i of k out of n is n × i / k rounded down: 10 and 4 give 0, 2.5, 5 and 7.5, so 0, 2, 5,
    // 7. The first is always taken, the last only when nothing is left out.
    EXPECT_EQ(_bbSample(5, 2), (std::vector<qint32>{0, 2}));
    EXPECT_EQ(_bbSample(10, 4), (std::vector<qint32>{0, 2, 5, 7}));
    EXPECT_EQ(_bbSample(3, 3), (std::vector<qint32>{0, 1, 2}));
    EXPECT_EQ(_bbSample(3, 10), (std::vector<qint32>{0, 1, 2}));
    EXPECT_TRUE(_bbSample(0, 10).empty());
}

using BbSceneBuild = ReplayTest;

TEST_F(BbSceneBuild, FiveThousandBeforeAndAHundredAfterBecome1961And39) {
    auto s = state(spread(5000, 100));
    _OrbitAnimUi ui{*s};
    ui._bbEnsure();
    const _OrbAnim& a = s->anim;
    EXPECT_EQ(a.bbPreAll, 5000);
    EXPECT_EQ(a.bbPostAll, 100);
    EXPECT_EQ(a.bbPre.size(), 1961u);
    EXPECT_EQ(a.bbPost.size(), 39u);
    // The pick lists map each dot back to its place in the full sorted side: dot 1 is event 2 of
    // 5000, and the last dot after the pivot is event 97 of 100.
    EXPECT_EQ(a.bbPrePick[1], qint32(5000 * 1 / 1961));
    EXPECT_EQ(a.bbPostPick[38], qint32(100 * 38 / 39));
    // The full counts stay for the legend.
    int total = 0;
    for (const int c : a.bbTrackCounts) total += c;
    EXPECT_EQ(total, 5100);
}

TEST_F(BbSceneBuild, TwoThousandAreNotSampledTwoThousandAndOneAre) {
    struct Row {
        int before, after;
        bool sampled;
    };
    for (const Row& r : {Row{1500, 500, false}, Row{1500, 501, true}, Row{2000, 0, false}, Row{0, 2001, true}}) {
        auto s = state(spread(r.before, r.after));
        _OrbitAnimUi{*s}._bbEnsure();
        const _OrbAnim& a = s->anim;
        // The limit is on both sides together, so one event more on either side brings the
        // sampling in.
        EXPECT_EQ(int(a.bbPre.size() + a.bbPost.size()), r.sampled ? 2000 : r.before + r.after) << r.before << "+" << r.after;
        EXPECT_EQ(a.bbPreAll + a.bbPostAll, r.before + r.after);
    }
}

TEST_F(BbSceneBuild, DotsAreSortedPlacedColouredAndTimed) {
    auto s = state({rpEv(QStringLiteral("z"), kRpLife, 1800), rpEv(QStringLiteral("a"), kRpLife, 1800),
                    rpEv(QStringLiteral("m"), kRpWrit, 1700), rpEv(QStringLiteral("p"), kRpLife, 1817),
                    rpEv(QStringLiteral("late"), kRpWrit, 1900), rpEv(QStringLiteral("odd"), kRpLife, 0)});
    // rpEv takes a number for the year, so a year as free text has to be set afterwards.
    s->params.events->at(5)->year = QStringLiteral("c. 1850");
    _OrbitAnimUi{*s}._bbEnsure();
    const _OrbAnim& a = s->anim;
    ASSERT_EQ(a.bbPre.size(), 4u);
    ASSERT_EQ(a.bbPost.size(), 1u);
    QStringList ids;
    for (const _BbDot& d : a.bbPre) ids << d.event->id;
    // Date order, ties by id; the pivot year stays before; a year that is no integer is left out.
    EXPECT_EQ(ids, (QStringList{"m", "a", "z", "p"}));
    EXPECT_EQ(a.bbPivotIdx, (std::vector<int>{3}));
    EXPECT_EQ(a.bbTracks, (QStringList{kRpLife, kRpWrit}));
    // Four dots have three gaps over 0.78 of the phase, 0.26 each. The phase is 0.4 of the whole
    // replay, hence the factor on the times below.
    const double appear[4] = {0, 0.26, 0.52, 0.78};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(a.bbPre[size_t(i)].appear, appear[i], 1e-12);
        EXPECT_NEAR(a.bbPreT[size_t(i)], 0.4 * appear[i], 1e-12);
    }
    // A single dot appears at key 0, at the start of the pour.
    EXPECT_EQ(a.bbPost[0].appear, 0);
    EXPECT_DOUBLE_EQ(a.bbPostT[0], 0.64);
    const _BbDot& m = a.bbPre[0];
    // Two tracks share the circle, so each has a sector of π. The writings are second in bbTracks,
    // hence 1 × delta. The hash of the id places the dot between 6 % and 94 % of the sector, so it
    // keeps off the borders and stands in the same place in every build.
    const double delta = M_PI;
    const double u = double(_orbTextHash(QStringLiteral("m")) % 1000) / 1000.0;
    EXPECT_NEAR(m.angle, 1 * delta - M_PI / 2 + delta * (0.06 + 0.88 * u), 1e-12);
    EXPECT_DOUBLE_EQ(m.radius, _rf(1700 - 1817));
    EXPECT_EQ(m.color, orbTestColour(kRpWrit));
    const QColor c = m.color;
    // The packed colours carry no alpha bits. The pale one is 55 % of the way to white, the light
    // one 25 %.
    EXPECT_EQ(m.rgb, c.rgb() & 0xFFFFFFu);
    EXPECT_EQ(qRed(m.rgbPale), int(std::lround(c.red() + (255 - c.red()) * 0.55)));
    EXPECT_EQ(qGreen(m.rgbLight), int(std::lround(c.green() + (255 - c.green()) * 0.25)));
    EXPECT_EQ(qAlpha(m.rgbPale), 0);
    EXPECT_NEAR(m.twinkle, _hash01(QStringLiteral("m"), 37) * 2.4 + 0.6, 1e-12);
    EXPECT_EQ(m.sparkly, _hash01(QStringLiteral("m"), 41) < 0.3);
    // Per track: appear times and arrival ends, ascending; the legend in order of first appearance.
    EXPECT_EQ(a.bbTrackStart.value(kRpWrit), (std::vector<double>{0, 0.64}));
    ASSERT_EQ(a.bbTrackEnd.value(kRpWrit).size(), 2u);
    // A dot takes 0.22 of its phase to arrive. As the last one appears at 0.78, it arrives just as
    // the phase ends.
    EXPECT_NEAR(a.bbTrackEnd.value(kRpWrit)[0], 0.4 * 0.22, 1e-12);
    EXPECT_NEAR(a.bbTrackEnd.value(kRpWrit)[1], 0.64 + 0.31 * 0.22, 1e-12);
    // The writings come first here because the oldest event is theirs, though bbTracks lists the
    // life first.
    EXPECT_EQ(a.bbLegTracks, (QStringList{kRpWrit, kRpLife}));
    EXPECT_FALSE(a.bbPostOnly);
}

TEST_F(BbSceneBuild, GlyphsForTheRevealedWritingsAndDannorOnly) {
    auto s = state({rpEv(QStringLiteral("w"), kRpWrit, 1850, QStringLiteral("Gleanings")),
                    rpEv(QStringLiteral("d"), kRpDannor, 1850, QStringLiteral("Rome")),
                    rpEv(QStringLiteral("dn"), kRpDannor, 1860, QStringLiteral("1921 — 1957!")),
                    rpEv(QStringLiteral("l"), kRpLife, 1850)});
    _OrbitAnimUi{*s}._bbEnsure();
    // The pointers lead into bbPost and hold as long as the scene is not rebuilt.
    QHash<QString, const _BbDot*> by;
    for (const _BbDot& d : s->anim.bbPost) by.insert(d.event->id, &d);
    ASSERT_EQ(by.size(), 4);
    // 18 glyphs chosen by a hash of the id, so an event keeps its glyph; -1 stands for none.
    EXPECT_EQ(by["w"]->arabic, std::clamp(int(std::floor(_hash01(QStringLiteral("w"), 53) * 18)), 0, 17));
    EXPECT_EQ(by["w"]->latin, -1);
    EXPECT_GE(by["d"]->arabic, 0);
    EXPECT_EQ(by["d"]->latin, _bbLatinOf(*by["d"]->event));
    // Letters are numbered 0 to 25 for capitals and 26 to 51 for small ones, so R is 17 and o is
    // 26 + 14.
    const int rome = by["d"]->latin;
    // One of R, o, m, e.
    EXPECT_TRUE(rome == 17 || rome == 26 + 14 || rome == 26 + 12 || rome == 26 + 4) << rome;
    // This title has digits and signs but no letter, so the hash of the id picks one of all 52.
    EXPECT_EQ(by["dn"]->latin, std::clamp(int(std::floor(_hash01(QStringLiteral("dn"), 61) * 52)), 0, 51));
    EXPECT_EQ(by["l"]->arabic, -1);
    EXPECT_EQ(by["l"]->latin, -1);
}

TEST(BbLatinOf, TheHashedLetterOfTheTitle) {
    struct Row {
        const char16_t* title;
        const char16_t* letters;
    };
    // Only the plain letters A to Z and a to z count: the dashes and the accented capital are
    // passed over.
    const Row rows[] = {{u"Ab", u"Ab"}, {u"— z —", u"z"}, {u"Éa", u"a"}, {u"Q", u"Q"}};
    for (const Row& r : rows) {
        // Several ids vary the hash, so the choice is tried at more than one value.
        for (int k = 0; k < 6; ++k) {
            ResearchEvent e(QStringLiteral("id%1").arg(k), QString(), kRpDannor);
            e.setTitleEn(QString::fromUtf16(r.title));
            const QString letters = QString::fromUtf16(r.letters);
            const int want = std::clamp(int(std::floor(_hash01(e.id, 59) * letters.size())), 0, int(letters.size()) - 1);
            const QChar ch = letters[want];
            EXPECT_EQ(_bbLatinOf(e), ch.isUpper() ? ch.unicode() - u'A' : 26 + ch.unicode() - u'a') << QString::fromUtf16(r.title).toStdString();
        }
    }
}

TEST(BbIsDannor, ByTheTrackOrItsColumn) {
    struct Row {
        const char16_t* track;
        bool want;
    };
    // The name alone is not enough: the bare name and the track of letters do not match, nor does
    // the life of somebody else.
    const Row rows[] = {{u"수호자 단노르의 일대기", true}, {u"단노르 생애", true}, {u"단노르", false},
                        {u"Life of Dannor", true}, {u"솔바르 생애", false}, {u"단노르의 서신", false}};
    for (const Row& r : rows) EXPECT_EQ(_bbIsDannor(QString::fromUtf16(r.track)), r.want) << QString::fromUtf16(r.track).toStdString();
}

TEST_F(BbSceneBuild, ASecondCallWithTheSameInputsChangesNothingNotEvenTheHover) {
    auto s = state(spread(30, 20));
    _OrbitAnimUi ui{*s};
    ui._bbEnsure();
    const auto key = s->anim.bbSceneKey;
    const _BbDot* first = s->anim.bbPre.data();
    s->anim.bbHov = 4;
    s->anim.bbPinned = true;
    ui._bbEnsure();
    EXPECT_EQ(s->anim.bbSceneKey, key);
    // The same buffer shows that the dots were not built again into an equal scene.
    EXPECT_EQ(s->anim.bbPre.data(), first);
    EXPECT_EQ(s->anim.bbHov, 4);
    EXPECT_TRUE(s->anim.bbPinned);
    // A new pivot rebuilds and drops the hover.
    s->params.pivotYear = 1700;
    ui._bbEnsure();
    EXPECT_NE(s->anim.bbSceneKey, key);
    // The hover is an index into the dots, so after a rebuild it could point at another event.
    EXPECT_EQ(s->anim.bbHov, -1);
    EXPECT_FALSE(s->anim.bbPinned);
}

TEST_F(BbSceneBuild, ANewListOfTheSameLengthIsANewScene) {
    auto s = state(spread(10, 10));
    _OrbitAnimUi ui{*s};
    ui._bbEnsure();
    const auto key = s->anim.bbSceneKey;
    // Same length, other events; the old list is freed and its address may come back.
    RsEventList fresh;
    for (int i = 0; i < 20; ++i) fresh.append(rpEv(QStringLiteral("n%1").arg(i), kRpLife, 1900 + i));
    s->params.events = std::make_shared<RsEventList>(fresh);
    researchStore().events = s->params.events;
    ui._bbEnsure();
    EXPECT_NE(s->anim.bbSceneKey, key);
    // All the new events are from 1900 on, after the pivot of 1817, so the before side empties.
    EXPECT_TRUE(s->anim.bbPre.empty());
    ASSERT_EQ(s->anim.bbPost.size(), 20u);
    EXPECT_EQ(s->anim.bbPost[0].event->id, QStringLiteral("n0"));
}

TEST_F(BbSceneBuild, APickNarrowsTheSceneAndADataChangeClearsIt) {
    auto s = state(spread(30, 30));
    _OrbitAnimUi ui{*s};
    ui._bbEnsure();
    const QHash<QString, int> counts = s->anim.bbTrackCounts;
    s->anim.bbPick = {kRpWrit};
    // A changed pick goes with a raised revision.
    ++s->anim.bbPickRev;
    ui._bbEnsure();
    for (const _BbDot& d : s->anim.bbPre) EXPECT_EQ(d.event->track, kRpWrit);
    // The 30 events before the pivot are shared evenly by three tracks, which leaves 10 for the
    // picked one.
    EXPECT_EQ(s->anim.bbPre.size(), 10u);
    // The legend keeps every track and its full count while the pick is on.
    EXPECT_EQ(s->anim.bbTrackCounts, counts);
    EXPECT_EQ(s->anim.bbAllTracks.size(), 3);
    const int rev = s->anim.bbPickRev;
    // Appended in place: the list object is the same, and the change still has to be noticed.
    s->params.events->append(rpEv(QStringLiteral("extra"), kRpLife, 1700));
    ui._bbEnsure();
    EXPECT_TRUE(s->anim.bbPick.isEmpty());
    EXPECT_EQ(s->anim.bbPickRev, rev + 1);
    // All 30 and the new one: the pick was dropped before the dots were chosen, not after.
    EXPECT_EQ(s->anim.bbPre.size(), 31u);
    EXPECT_EQ(s->anim.bbTrackCounts.value(kRpLife), counts.value(kRpLife) + 1);
}

TEST_F(BbSceneBuild, NothingDatedGivesAnEmptyScene) {
    auto s = state({rpEv(QStringLiteral("x"), kRpLife, 0), rpEv(QStringLiteral("y"), kRpWrit, 0)});
    s->params.events->at(0)->year = QString();
    s->params.events->at(1)->year = QStringLiteral("1850s");
    _OrbitAnimUi{*s}._bbEnsure();
    const _OrbAnim& a = s->anim;
    EXPECT_TRUE(a.bbPre.empty());
    EXPECT_TRUE(a.bbPost.empty());
    // Having nothing before the pivot is not enough; there must be something after it.
    EXPECT_FALSE(a.bbPostOnly);
    EXPECT_TRUE(a.bbPreMesh.empty());
    EXPECT_TRUE(a.bbPostMesh.empty());
    EXPECT_TRUE(a.bbLegTracks.isEmpty());
    EXPECT_TRUE(a.bbAllTracks.isEmpty());
    // The burst is there all the same.
    EXPECT_EQ(a.bbBurst.size(), 260u);
}

TEST_F(BbSceneBuild, TheBurstIsTheSameEveryTimeAndMadeOnce) {
    auto s1 = state(spread(3, 3));
    auto s2 = state(spread(5, 0));
    _OrbitAnimUi{*s1}._bbEnsure();
    _OrbitAnimUi{*s2}._bbEnsure();
    const _OrbAnim &a = s1->anim, &b = s2->anim;
    ASSERT_EQ(a.bbBurst.size(), 260u);
    // Three direction components for each of the 260 sparks.
    ASSERT_EQ(a.bbBurstDir.size(), 780u);
    const QSet<QRgb> palette = {0xFFFFF8E1, 0xFFFFD54F, 0xFFFFA726, 0xFFFF7043, 0xFF80DEEA};
    QSet<QRgb> seen;
    for (size_t i = 0; i < 260; ++i) {
        EXPECT_EQ(a.bbBurst[i].angle, b.bbBurst[i].angle);
        EXPECT_EQ(a.bbBurst[i].argb, b.bbBurst[i].argb);
        EXPECT_GE(a.bbBurst[i].reach, 0.35);
        EXPECT_LT(a.bbBurst[i].reach, 1.35);
        EXPECT_GE(a.bbBurst[i].size, 1.0);
        EXPECT_LT(a.bbBurst[i].size, 3.4);
        seen.insert(a.bbBurst[i].argb);
        const double x = a.bbBurstDir[3 * i], y = a.bbBurstDir[3 * i + 1], z = a.bbBurstDir[3 * i + 2];
        EXPECT_NEAR(x * x + y * y + z * z, 1, 1e-9);
        // atan2 answers within ±π while the stored angle may lie beyond, so it is brought into
        // that range first.
        EXPECT_NEAR(std::atan2(y, x), std::remainder(a.bbBurst[i].angle, 2 * M_PI), 1e-9);
    }
    // Each of the five colours turns up and no other does.
    EXPECT_EQ(seen, palette);
    const double firstAngle = a.bbBurst[0].angle;
    s1->params.pivotYear = 1900;
    _OrbitAnimUi{*s1}._bbEnsure();
    // The rebuild for the new pivot neither adds a second burst nor draws new values.
    EXPECT_EQ(s1->anim.bbBurst.size(), 260u);
    EXPECT_EQ(s1->anim.bbBurst[0].angle, firstAngle);
}

TEST_F(BbSceneBuild, AShownReplayWithNothingBeforeJumpsToTheLightAfterTheFrame) {
    auto s = state(spread(20, 20));
    _OrbitAnimUi ui{*s};
    ui._bbToggle();
    _BbCtrl* c = s->anim.bbCtrl;
    ASSERT_TRUE(c);
    c->frame(c->anchor() + ui._bbDur() / 10);
    EXPECT_NEAR(c->value(), 0.1, 1e-6);
    RsEventList after;
    for (int i = 0; i < 5; ++i) after.append(rpEv(QStringLiteral("q%1").arg(i), kRpLife, 1900));
    s->params.events = std::make_shared<RsEventList>(after);
    ui._bbEnsure();
    EXPECT_TRUE(s->anim.bbPostOnly);
    // Not yet: after the frame.
    EXPECT_NEAR(c->value(), 0.1, 1e-6);
    // The jump is queued, so the event loop has to run before it shows.
    QTRY_VERIFY_WITH_TIMEOUT(c->value() >= 0.64, 10000);
    // The replay goes on in real time after the jump; at 18 s for the whole, 0.06 leaves about a
    // second for a slow machine.
    EXPECT_LT(c->value(), 0.7);
    EXPECT_TRUE(c->isAnimating());
    ui._bbExit();
}

TEST_F(BbSceneBuild, AHundredThousandEventsAreSampledToTwoThousand) {
    RsEventList evs;
    evs.reserve(100000);
    for (int i = 0; i < 100000; ++i) {
        // Ids repeat after 70000, so 30000 of them occur twice, and every fifth event goes to one
        // of seven tracks of the user's own.
        auto e = rpEv(QStringLiteral("h%1").arg(i % 70000), i % 5 ? kRpLife : QStringLiteral("사용자 칸 %1").arg(i % 7),
                      1500 + i % 600);
        // This leaves 9091 events without a usable year and 90909 with one, just over the bound
        // checked below.
        if (i % 11 == 0) e->year = QStringLiteral("?");
        evs.append(e);
    }
    auto s = state(std::move(evs));
    _OrbitAnimUi ui{*s};
    ui._bbEnsure();
    const _OrbAnim& a = s->anim;
    EXPECT_EQ(a.bbPre.size() + a.bbPost.size(), 2000u);
    EXPECT_GT(a.bbPreAll + a.bbPostAll, 90000);
    // Sampling keeps the date order, even with many events in the same year.
    for (size_t i = 1; i < a.bbPre.size(); ++i) EXPECT_LE(_ymdKey(*a.bbPre[i - 1].event), _ymdKey(*a.bbPre[i].event));
    ui._bbEnsureGeo(_OrbMode::universe);
    EXPECT_EQ(a.bbPreGeo->size(), a.bbPre.size());
}

} // namespace
} // namespace zelvora::test
