/*
 * Tests the life insight screen with its report builder replaced by a gate. Showing the screen
 * starts a build, the build suspends in the gate, and the test decides when it ends and with which
 * report; that makes the busy state, stages, cancelling and rebuilding observable without timing
 * luck. Widgets are found by object name and counted when visible, on three tabs: searches, found
 * items, and the summary with its tiles and panels. Row keys begin with "s", "f" or "p" for the
 * search tab, the found tab and the panel, so one item can be open in one place and closed in
 * another. After an action settle() must run before the widgets are read.
 */
#include "services/settings/l10n_service.h"
#include "support/qtry.h"
#include "support/temp_home.h"
#include "ui/records/insight/life_insight_found_list.h"
#include "ui/records/insight/life_insight_panel.h"
#include "ui/records/insight/life_insight_query_list.h"
#include "ui/records/insight/life_insight_screen.h"
#include "ui/research/tavir_research_page.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <coroutine>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

// The time is fixed, so no expectation depends on the day the tests run.
LinkDocPtr insightDoc(const QString& area, const QString& title) {
    auto d = std::make_shared<LinkDoc>();
    d->area = area;
    d->title = title;
    d->at = QDateTime(QDate(2024, 3, 5), QTime(10, 0));
    return d;
}

// The number of citing documents is what makes an item cited or unused in these cases: 0 is
// unused, anything above is cited.
FoundItem insightItem(const QString& kind, const QString& id, int citing, const QString& text = QStringLiteral("line one\nline two")) {
    FoundItem f;
    f.kind = kind;
    f.id = id;
    f.title = QStringLiteral("T ") + id;
    f.text = text;
    for (int i = 0; i < citing; ++i) f.citingDocs.append(insightDoc(QStringLiteral("memo"), QStringLiteral("doc %1").arg(i)));
    return f;
}

// Holds one zero entry per life area in the order of lifeAreas(). Cases overwrite entries by
// index, such as 0 for memo and 1 for agenda, so they depend on that order.
LinkReport insightReport() {
    LinkReport r;
    r.at = QDateTime(QDate(2024, 3, 5), QTime(9, 5));
    for (const QString& a : lifeAreas()) r.areas.append(AreaStat{a, 0, 0, 0, {}});
    return r;
}

// A build the test ends when it wants, with the report it wants.
struct InsightGate {
    // The suspended build, resumed by `finish` on a later turn of the event loop.
    struct Wait {
        InsightGate* gate;
        // Never ready, so the build always suspends and the screen is left busy until the test
        // calls finish().
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) noexcept { gate->waiting = h; }
        void await_resume() const noexcept {}
    };
    // Handle of the suspended build; null when none is waiting. One handle is kept, so a second
    // build started while the first waits would overwrite it.
    std::coroutine_handle<> waiting;
    std::optional<LinkReport> result;
    LinkBuildStop stop;
    int calls = 0;
    std::function<void(const QString&)> onStage;

    void install() {
        // The lambda is a coroutine, and its captured pointer lives in the lambda object, not in
        // the coroutine's frame. The builder must therefore stay in place until a suspended build
        // has run to its end.
        LifeInsightScreen::builder() = [this](std::function<void(const QString&)> stage, LinkBuildStop s) -> QCoro::Task<std::optional<LinkReport>> {
            ++calls;
            stop = s;
            onStage = stage;
            co_await Wait{this};
            // The result is read after the resume, which is why finish() stores the report before
            // it wakes the build.
            co_return result;
        };
    }
    void finish(const LinkReport& r) {
        result = r;
        // Taking the handle out while clearing it keeps a second finish() from resuming a
        // coroutine that has already ended.
        auto h = std::exchange(waiting, {});
        // Resuming through the event queue lets the caller return first, so the screen sees the
        // report arrive on a later turn, as from a real build.
        if (h) QMetaObject::invokeMethod(qApp, [h] { h.resume(); }, Qt::QueuedConnection);
    }
};

// Owns the gate and the screen under test. English is set before each case because most
// expectations are English texts.
class LifeInsight : public ::testing::Test {
  protected:
    void SetUp() override {
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        gate.install();
    }
    void TearDown() override {
        // The order matters: the screen goes first, then a build still waiting is resumed and the
        // queue is run so that it can end, and last the real builder is put back, because the gate
        // dies with the fixture.
        screen.reset();
        if (gate.waiting) gate.finish(insightReport());
        QCoreApplication::processEvents();
        // processEvents() leaves deferred deletions waiting, so they are sent by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        LifeInsightScreen::builder() = [](std::function<void(const QString&)> s, LinkBuildStop stop) { return buildLinkReport(std::move(s), std::move(stop)); };
    }
    // Brings up a fresh screen that already shows the given report. The default tab 2 is the
    // summary with the tiles, 1 is the found list and 0 the search history.
    void open(const LinkReport& r, int tab = 2, int width = 1200, int height = 900) {
        // The old screen and its deferred deletions are gone before the calls are counted, so the
        // count below belongs to the new screen alone.
        screen.reset();
        settle();
        const int before = gate.calls;
        screen = std::make_unique<LifeInsightScreen>();
        screen->resize(width, height);
        screen->show();
        // Creating and showing a screen must start exactly one build. A failed assertion here
        // leaves this helper, not the calling test.
        ASSERT_EQ(gate.calls, before + 1);
        gate.finish(r);
        // The 20 seconds are an upper bound for slow machines; the wait ends as soon as the report
        // is in.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->busy() && screen->report(); }, 20000));
        screen->tabBar()->setCurrentIndex(tab);
        settle();
    }
    // Queued taps run, then rows added to a shown layout show on the next turn.
    void settle() {
        // One round is not enough: a tap can queue a rebuild, the rebuild can queue deletions and
        // new rows, and these are shown a turn later.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // Visibility is asked relative to the screen, so widgets on a hidden tab or in a closed panel
    // are left out.
    template <class W = QWidget>
    QList<W*> visible(const QString& name) const {
        QList<W*> out;
        for (W* w : screen->findChildren<W*>(name))
            if (w->isVisibleTo(screen.get())) out.append(w);
        return out;
    }
    QString text(const QString& name) const {
        auto l = visible<QLabel>(name);
        return l.isEmpty() ? QStringLiteral("<none>") : l.first()->text();
    }
    LifeInsightFoundList* foundList() const {
        auto lists = visible<LifeInsightFoundList>(QStringLiteral("liFoundList"));
        return lists.isEmpty() ? nullptr : lists.first();
    }
    // The keys of the found rows shown, in their order.
    QStringList foundKeys() const {
        QStringList keys;
        if (LifeInsightFoundList* list = foundList())
            for (const FoundRow& r : list->rows()) keys << r.key;
        return keys;
    }
    QList<QueryRow> queryRows() const {
        auto lists = visible<LifeInsightQueryList>(QStringLiteral("liQueryList"));
        return lists.isEmpty() ? QList<QueryRow>() : lists.first()->rows();
    }
    // The tile is found by its key, and the value label is then searched inside it, because the
    // value label has the same object name in different tiles.
    QString tileValue(const QString& key) const {
        auto tiles = visible(QStringLiteral("liTile_") + key);
        if (tiles.isEmpty()) return QStringLiteral("<none>");
        return tiles.first()->findChild<QLabel*>(QStringLiteral("liTileValue"))->text();
    }
    // Sends a real mouse click and lets the screen settle. Cases that must look at the state right
    // after the tap call the screen's own tapTile() instead.
    void tapTile(const QString& key) {
        auto tiles = visible(QStringLiteral("liTile_") + key);
        ASSERT_EQ(tiles.size(), 1);
        QTest::mouseClick(tiles.first(), Qt::LeftButton);
        settle();
    }
    // Returns the running height animation of a panel, or null. A finished animation object may
    // still exist, so its state is checked and not just its presence.
    QPropertyAnimation* panelGrowing() const {
        for (auto* panel : screen->findChildren<LifeInsightPanel*>())
            if (auto* a = panel->findChild<QPropertyAnimation*>(QStringLiteral("liPanelGrow")); a && a->state() == QAbstractAnimation::Running) return a;
        return nullptr;
    }
    void shot(const QString& name) { screen->grab().toImage().save(screenshotFolder() + QLatin1Char('/') + name); }

    // Declared before the screen, so it is destroyed after it and the screen never outlives the
    // gate.
    InsightGate gate;
    std::unique_ptr<LifeInsightScreen> screen;
};

// Builds the screen by hand instead of through open(), because the texts shown while waiting have
// to be seen before the report arrives.
TEST_F(LifeInsight, TheEmptyReportShowsZeroTilesNineEmptyAreasAndNineNoWritingGaps) {
    screen = std::make_unique<LifeInsightScreen>();
    screen->resize(1200, 800);
    screen->show();
    EXPECT_EQ(screen->tabBar()->currentIndex(), 0);
    EXPECT_EQ(screen->tabBar()->tabText(0), "Search history");
    screen->tabBar()->setCurrentIndex(2);
    settle();
    EXPECT_EQ(text(QStringLiteral("liWaiting")), "Analyzing…");
    // Plays the part of the builder reporting its progress; the screen must show the stage at
    // once, without a turn of the event loop.
    gate.onStage(QStringLiteral("Reading memos"));
    EXPECT_EQ(text(QStringLiteral("liStage")), "Reading memos");
    gate.finish(insightReport());
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->report().has_value(); }, 20000));
    settle();
    EXPECT_EQ(tileValue(QStringLiteral("q")), "0");
    EXPECT_EQ(tileValue(QStringLiteral("found")), "0");
    // With nothing found the share is 0 of 0 and must come out as 0%.
    EXPECT_EQ(tileValue(QStringLiteral("cited")), "0 · 0%");
    EXPECT_EQ(tileValue(QStringLiteral("areas")), "0/0");
    EXPECT_TRUE(visible(QStringLiteral("liStage")).isEmpty());
    const auto cited = visible<QLabel>(QStringLiteral("liAreaCited"));
    ASSERT_EQ(cited.size(), 9);
    // An area without writings shows a dash, which differs from the "0 / 4" of an area whose
    // writings cite nothing.
    for (QLabel* l : cited) EXPECT_EQ(l->text(), "—");
    const auto gaps = visible<QLabel>(QStringLiteral("liGap"));
    ASSERT_EQ(gaps.size(), 9);
    EXPECT_EQ(gaps[0]->text(), "· Memos: no writings yet");
    EXPECT_EQ(gaps[8]->text(), "· Reflection records: no writings yet");
    // The largest citation count is 0 here, so the bar length needs its own answer instead of a
    // division by that maximum.
    for (QWidget* bar : visible(QStringLiteral("liCiteBar"))) EXPECT_EQ(bar->property("fraction").toDouble(), 0.0);
    EXPECT_EQ(text(QStringLiteral("liGapUnused")), "· Found but unused: 0 (see \"Unused\")");
}

TEST_F(LifeInsight, ReAnalyzeWhileBuildingDoesNothingAndKeepsTheOldReportFiltersAndOpenRows) {
    LinkReport r = insightReport();
    r.found = {insightItem(QStringLiteral("gem"), QStringLiteral("a"), 2)};
    open(r);
    screen->tapTile(QStringLiteral("cited"));
    // Opens the row of gem "a" in the panel, so that the later part can see whether an open row
    // outlives a new report.
    screen->toggleRow(QStringLiteral("p|gem|a"));
    settle();
    auto* rerun = visible<QToolButton>(QStringLiteral("liRerun")).value(0);
    ASSERT_TRUE(rerun);
    QTest::mouseClick(rerun, Qt::LeftButton);
    settle();
    ASSERT_EQ(gate.calls, 2);
    EXPECT_TRUE(screen->busy());
    EXPECT_FALSE(visible<QToolButton>(QStringLiteral("liRerun")).value(0)) << "the ring stands in its place";
    // The pointer from before the click is still used here: the button is hidden and disabled
    // during a build, not destroyed.
    EXPECT_FALSE(rerun->isEnabled());
    EXPECT_EQ(visible(QStringLiteral("liRing")).size(), 1);
    EXPECT_EQ(tileValue(QStringLiteral("found")), "1") << "the old report stays while the new one builds";
    // Calls the run directly, past the disabled button, so the screen's own guard against a second
    // build is tested too.
    screen->_run();
    EXPECT_EQ(gate.calls, 2);
    LinkReport next = insightReport();
    // Item "a" keeps its key but gains a third document, and "b" is uncited. The cited panel
    // therefore still has one row, and it must show the new document count.
    next.found = {insightItem(QStringLiteral("gem"), QStringLiteral("a"), 3), insightItem(QStringLiteral("gem"), QStringLiteral("b"), 0)};
    gate.finish(next);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->busy(); }, 20000));
    settle();
    EXPECT_EQ(tileValue(QStringLiteral("found")), "2");
    EXPECT_EQ(screen->panel(), QStringLiteral("cited"));
    const auto rows = visible(QStringLiteral("liPFound"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_TRUE(rows[0]->property("open").toBool());
    EXPECT_EQ(visible(QStringLiteral("liPDoc")).size(), 3);
}

TEST_F(LifeInsight, TheCitedTileRoundsItsPercentHalvesUp) {
    struct Case {
        // 1 of 3 is 33.3 and gives 33, 2 of 3 is 66.7 and gives 67. 1 of 8 is exactly 12.5 and
        // must give 13, which rounding halves to the even number would turn into 12.
        int items, cited;
        const char* tile;
    } cases[] = {{3, 1, "1 · 33%"}, {3, 2, "2 · 67%"}, {8, 1, "1 · 13%"}, {0, 0, "0 · 0%"}};
    for (const Case& c : cases) {
        LinkReport r = insightReport();
        for (int i = 0; i < c.items; ++i) r.found.append(insightItem(QStringLiteral("gem"), QString::number(i), i < c.cited ? 1 : 0));
        open(r);
        EXPECT_EQ(tileValue(QStringLiteral("cited")), c.tile) << c.items << " " << c.cited;
    }
}

TEST_F(LifeInsight, TilesOpenSwitchAndCloseTheirPanel) {
    LinkReport r = insightReport();
    r.found = {insightItem(QStringLiteral("gem"), QStringLiteral("a"), 1)};
    open(r);
    EXPECT_TRUE(visible(QStringLiteral("liPanel")).isEmpty());
    tapTile(QStringLiteral("found"));
    ASSERT_EQ(visible(QStringLiteral("liPanel")).size(), 1);
    EXPECT_EQ(visible(QStringLiteral("liPanel"))[0]->property("view").toString(), "found");
    EXPECT_TRUE(visible(QStringLiteral("liTile_found"))[0]->property("open").toBool());
    EXPECT_EQ(visible(QStringLiteral("liTile_found"))[0]->toolTip(), "Tap to hide the list");
    // Tapping another tile switches the one panel over instead of opening a second; tapping the
    // same tile again closes it.
    tapTile(QStringLiteral("cited"));
    ASSERT_EQ(visible(QStringLiteral("liPanel")).size(), 1);
    EXPECT_EQ(visible(QStringLiteral("liPanel"))[0]->property("view").toString(), "cited");
    EXPECT_FALSE(visible(QStringLiteral("liTile_found"))[0]->property("open").toBool());
    tapTile(QStringLiteral("cited"));
    EXPECT_TRUE(visible(QStringLiteral("liPanel")).isEmpty());
    tapTile(QStringLiteral("areas"));
    // While the panel grows its height is limited, so the close button is clicked after the
    // animation has ended.
    QTRY_VERIFY_WITH_TIMEOUT(!panelGrowing(), 20000);
    auto* close = visible<QToolButton>(QStringLiteral("liPanelClose")).value(0);
    ASSERT_TRUE(close);
    QTest::mouseClick(close, Qt::LeftButton);
    settle();
    EXPECT_TRUE(visible(QStringLiteral("liPanel")).isEmpty());
    // No panel is open any more, as the screen's own state says, besides the panel widget being
    // gone.
    EXPECT_FALSE(screen->panel());
    for (const char* k : {"q", "found", "cited", "areas"}) EXPECT_FALSE(visible(QStringLiteral("liTile_") + k).value(0)->property("open").toBool());
}

TEST_F(LifeInsight, ThePanelGrowsFromTheTopWhenItOpensOrChangesOnly) {
    LinkReport r = insightReport();
    r.found = {insightItem(QStringLiteral("gem"), QStringLiteral("a"), 1)};
    open(r);
    // Looked at before the event loop runs again, so the animation cannot have ended.
    auto growing = [&] { return panelGrowing(); };
    // Taps through the screen directly, because the fixture's tapTile() settles and could let the
    // 180 ms pass before the animation is looked at.
    screen->tapTile(QStringLiteral("found"));
    QPropertyAnimation* a = growing();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->duration(), 180);
    EXPECT_EQ(a->easingCurve().type(), QEasingCurve::OutCubic);
    EXPECT_EQ(a->startValue().toInt(), 0);
    EXPECT_EQ(a->propertyName(), "maximumHeight");
    settle();
    // The first animation has to be over, otherwise the check after toggleRow() would see it still
    // running.
    QTRY_VERIFY_WITH_TIMEOUT(!growing(), 20000);
    screen->toggleRow(QStringLiteral("p|gem|a"));
    EXPECT_FALSE(growing()) << "opening a row leaves the panel as it stands";
    screen->tapTile(QStringLiteral("cited"));
    EXPECT_TRUE(growing()) << "another list grows again";
}

TEST_F(LifeInsight, AreaFiguresBarsAndGapsFollowDocumentsAndCitations) {
    LinkReport r = insightReport();
    // The figures after the area name are the writings, the writings that cite something, and the
    // citations in all.
    r.areas[0] = AreaStat{QStringLiteral("memo"), 4, 0, 0, {}};
    r.areas[1] = AreaStat{QStringLiteral("agenda"), 4, 1, 2, {}};
    r.areas[5] = AreaStat{QStringLiteral("writing"), 10, 0, 0, {}};
    r.areas[6] = AreaStat{QStringLiteral("quotes"), 5, 0, 0, {}};
    open(r);
    // The cited figure has the same object name in different rows, so it is searched inside the
    // row of its area.
    auto cell = [&](const char* area) { return visible(QStringLiteral("liArea_") + area)[0]->findChild<QLabel*>(QStringLiteral("liAreaCited")); };
    EXPECT_EQ(cell("memo")->text(), "0 / 4");
    EXPECT_EQ(cell("memo")->palette().color(QPalette::WindowText), QColor(0x6B7C86));
    EXPECT_EQ(cell("agenda")->text(), "1 / 4");
    // The colour differs as well as the text: an area with citations is drawn in another colour
    // than one with none.
    EXPECT_EQ(cell("agenda")->palette().color(QPalette::WindowText), QColor(0x2E7D32));
    QStringList gaps;
    for (QLabel* l : visible<QLabel>(QStringLiteral("liGap"))) gaps << l->text();
    EXPECT_TRUE(gaps.contains("· Memos: 4 writings, no citations"));
    // An area with at least one citation gets no gap line, though 3 of its 4 writings cite
    // nothing.
    EXPECT_FALSE(gaps.join('\n').contains("Tasks"));
    auto bar = [&](const char* area, const char* which) {
        return visible(QStringLiteral("liArea_") + area)[0]->findChild<QWidget*>(QString::fromLatin1(which))->property("fraction").toDouble();
    };
    // Bars are scaled to the largest area. Writing has 10 documents and fills its bar, so the 5 of
    // quotes give 0.5. For citations agenda has the largest count, so its bar is full and memo's
    // is empty.
    EXPECT_DOUBLE_EQ(bar("quotes", "liDocBar"), 0.5);
    EXPECT_DOUBLE_EQ(bar("writing", "liDocBar"), 1.0);
    EXPECT_DOUBLE_EQ(bar("agenda", "liCiteBar"), 1.0);
    EXPECT_DOUBLE_EQ(bar("memo", "liCiteBar"), 0.0);
}

// The same time, five past nine, reads "9:05" in English and "09:05" in Korean. The screen is
// opened anew after the language switch, so its texts are built in the new language.
TEST_F(LifeInsight, TheFooterTimeIsPaddedInKoreanAndNotInEnglish) {
    LinkReport r = insightReport();
    r.at = QDateTime(QDate(2024, 3, 5), QTime(9, 5));
    r.docCount = 7;
    open(r);
    EXPECT_EQ(text(QStringLiteral("liFooter")), "Analyzed 9:05 · 7 writings compared · read-only");
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    open(r);
    EXPECT_EQ(text(QStringLiteral("liFooter")), QString::fromUtf8("분석 시각 09:05 · 글 7개 대조 · 읽기 전용(내용은 바뀌지 않음)"));
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
}

TEST_F(LifeInsight, ClosingDuringABuildStopsItAndTheNextOpenBuildsAfresh) {
    screen = std::make_unique<LifeInsightScreen>();
    screen->show();
    ASSERT_EQ(gate.calls, 1);
    // A copy of the stop flag is kept before the screen goes, so the flag can still be read
    // afterwards.
    LinkBuildStop first = gate.stop;
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->load());
    screen.reset();
    EXPECT_TRUE(first->load()) << "the worker is told to stop";
    // The abandoned build is still suspended. Resuming it checks that a build can end after its
    // screen is gone.
    gate.finish(insightReport());
    QCoreApplication::processEvents();
    open(insightReport());
    EXPECT_EQ(gate.calls, 2) << "a fresh build on the next open";
    // The new build has a flag of its own; sharing the raised one would stop it at once.
    EXPECT_FALSE(gate.stop->load());
}

TEST_F(LifeInsight, TheSearchPanelListsEveryEntryRankedWithModeAndDate) {
    LinkReport r = insightReport();
    // Entry 0 is the one with a known mode and a date. The others show what the panel does
    // without: the unknown mode "odd" is named "Word", and a missing date becomes a dash.
    for (int i = 0; i < 500; ++i) {
        SearchStat s;
        s.q = QStringLiteral("q%1").arg(i);
        s.mode = i == 0 ? QStringLiteral("phrase") : QStringLiteral("odd");
        s.count = 1000 - i;
        if (i == 0) s.at = QDateTime(QDate(2024, 3, 5), QTime(8, 0));
        r.searches.append(s);
        r.totalSearches += s.count;
    }
    open(r);
    tapTile(QStringLiteral("q"));
    const auto rows = visible(QStringLiteral("liPSearch"));
    // The panel lists the full history, unlike the search tab, which stops at 60 rows.
    ASSERT_EQ(rows.size(), 500);
    EXPECT_EQ(rows[0]->findChild<QLabel*>(QStringLiteral("liPRank"))->text(), "1");
    EXPECT_EQ(rows[499]->findChild<QLabel*>(QStringLiteral("liPRank"))->text(), "500");
    EXPECT_EQ(rows[0]->findChild<QLabel*>(QStringLiteral("liPCount"))->text(), "1000×");
    EXPECT_EQ(rows[0]->findChild<QLabel*>(QStringLiteral("liPAt"))->text(), "2024-03-05");
    EXPECT_EQ(rows[1]->findChild<QLabel*>(QStringLiteral("liPAt"))->text(), "—");
    EXPECT_EQ(rows[1]->findChild<QWidget*>(QStringLiteral("liChip"))->accessibleName(), "Word");
    EXPECT_EQ(rows[0]->findChild<QWidget*>(QStringLiteral("liChip"))->accessibleName(), "Phrase");
    EXPECT_TRUE(text(QStringLiteral("liPanelSub")).startsWith("500 terms · "));
    auto* panel = visible(QStringLiteral("liPanel"))[0];
    // The panel takes at most 52% of the screen height, with one pixel allowed for rounding. At
    // 900 pixels that is 468 plus 1.
    EXPECT_LE(panel->height(), int(screen->height() * 0.52) + 1);
}

TEST_F(LifeInsight, TheCitedPanelShowsFourDocumentsClosedAndAllOpenedAndCopiesTheFullText) {
    LinkReport r = insightReport();
    // Eight items in all, one of them cited: 12.5%, shown as 13%. Its six documents are more than
    // the four that a closed row shows, hence "2 more".
    r.found = {insightItem(QStringLiteral("gem"), QStringLiteral("a"), 6, QStringLiteral("first\nsecond")), insightItem(QStringLiteral("bookmark"), QStringLiteral("b"), 0)};
    for (int i = 0; i < 6; ++i) r.found.append(insightItem(QStringLiteral("srbox"), QStringLiteral("s%1").arg(i), 0));
    open(r);
    tapTile(QStringLiteral("cited"));
    QTRY_VERIFY_WITH_TIMEOUT(!panelGrowing(), 20000);
    EXPECT_EQ(text(QStringLiteral("liPanelSub")), "1 of 8 found items (13%) are cited in my writings");
    ASSERT_EQ(visible(QStringLiteral("liPFound")).size(), 1);
    EXPECT_EQ(visible(QStringLiteral("liPDoc")).size(), 4);
    EXPECT_EQ(text(QStringLiteral("liPMore")), "… 2 more (tap to show all)");
    // The click goes near the row's corner, away from the copy button, which must not open or
    // close the row.
    QTest::mouseClick(visible(QStringLiteral("liPFound"))[0], Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->openRows().contains(QStringLiteral("p|gem|a")); }, 20000));
    settle();
    EXPECT_EQ(visible(QStringLiteral("liPDoc")).size(), 6);
    EXPECT_TRUE(visible(QStringLiteral("liPMore")).isEmpty());
    // The panel's key and the found tab's key differ in their first letter alone, so opening a row
    // here leaves the one on the tab closed.
    EXPECT_FALSE(screen->openRows().contains(QStringLiteral("f|gem|a"))) << "the tab's row keeps its own state";
    auto* copy = visible<QToolButton>(QStringLiteral("liPCopy")).value(0);
    ASSERT_TRUE(copy);
    QTest::mouseClick(copy, Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "first\nsecond");
    EXPECT_TRUE(screen->openRows().contains(QStringLiteral("p|gem|a"))) << "the copy does not toggle the row";
}

TEST_F(LifeInsight, TheFoundPanelGroupsByKindAndNeverShowsDocuments) {
    LinkReport r = insightReport();
    // The srbox item is added first, yet the gems must come first in the panel: the groups follow
    // a fixed order of kinds, not the order in the report.
    r.found = {insightItem(QStringLiteral("srbox"), QStringLiteral("s"), 0), insightItem(QStringLiteral("gem"), QStringLiteral("a"), 3),
               insightItem(QStringLiteral("gem"), QStringLiteral("b"), 0)};
    open(r);
    tapTile(QStringLiteral("found"));
    const auto groups = visible(QStringLiteral("liPGroup"));
    ASSERT_EQ(groups.size(), 2) << "no head for bookmarks";
    EXPECT_EQ(groups[0]->findChild<QLabel*>(QStringLiteral("liPGroupCount"))->text(), "2");
    auto rows = visible(QStringLiteral("liPFound"));
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0]->property("key").toString(), "p|gem|a");
    EXPECT_EQ(rows[2]->property("key").toString(), "p|srbox|s");
    EXPECT_TRUE(rows[0]->findChild<QWidget*>(QStringLiteral("liChip")));
    EXPECT_FALSE(rows[1]->findChild<QWidget*>(QStringLiteral("liChip"))) << "an item not cited has no chip";
    // The line limit is carried as a property: 2 while the row is closed and 12 once it is open.
    // Line breaks of the text become spaces, so a short first line does not use up a line.
    EXPECT_EQ(rows[0]->findChild<QLabel*>(QStringLiteral("liPFoundText"))->property("lines").toInt(), 2);
    EXPECT_EQ(rows[0]->findChild<QLabel*>(QStringLiteral("liPFoundText"))->text(), "line one line two");
    screen->toggleRow(QStringLiteral("p|gem|a"));
    settle();
    rows = visible(QStringLiteral("liPFound"));
    EXPECT_EQ(rows[0]->findChild<QLabel*>(QStringLiteral("liPFoundText"))->property("lines").toInt(), 12);
    // Item "a" has three citing documents, but even its open row lists none in this panel; that is
    // left to the cited one.
    EXPECT_TRUE(visible(QStringLiteral("liPDoc")).isEmpty());
}

TEST_F(LifeInsight, PanelsWithoutRowsShowTheirEmptyTexts) {
    struct Case {
        const char* tile;
        const char* empty;
    } cases[] = {{"q", "No search history yet."}, {"found", "Nothing collected yet."}, {"cited", "Nothing found has been cited in my writings yet."}};
    open(insightReport());
    for (const Case& c : cases) {
        // Each round taps another tile, so the panel switches and is never closed in between.
        screen->tapTile(QString::fromLatin1(c.tile));
        settle();
        EXPECT_EQ(text(QStringLiteral("liPanelEmpty")), c.empty) << c.tile;
    }
}

TEST_F(LifeInsight, TheAreasPanelSaysWhichAreasHaveCitationsWritingsOrNothing) {
    LinkReport r = insightReport();
    r.areas[0] = AreaStat{QStringLiteral("memo"), 3, 0, 0, {}};
    r.areas[1] = AreaStat{QStringLiteral("agenda"), 4, 2, 5, {}};
    open(r);
    tapTile(QStringLiteral("areas"));
    // Agenda is the one area with citations; memo and agenda have writings. The last figure counts
    // the areas without writings too.
    EXPECT_EQ(text(QStringLiteral("liPanelSub")), "1 areas with citations · 2 with writings · 9 in all");
    struct Case {
        const char* area;
        const char* state;
        const char* docs;
        const char* cited;
        const char* cites;
    } cases[] = {{"memo", "✎ writings only", "3", "0", "0"}, {"agenda", "✔ has citations", "4", "2", "5"}, {"prayer", "⊖ no writings", "0", "—", "—"}};
    for (const Case& c : cases) {
        auto rows = visible(QStringLiteral("liPArea_") + c.area);
        ASSERT_EQ(rows.size(), 1) << c.area;
        auto figure = [&](const char* name) { return rows[0]->findChild<QLabel*>(QString::fromLatin1(name))->text(); };
        EXPECT_EQ(figure("liPAreaState"), QString::fromUtf8(c.state)) << c.area;
        EXPECT_EQ(figure("liPAreaDocs"), c.docs) << c.area;
        EXPECT_EQ(figure("liPAreaCited"), QString::fromUtf8(c.cited)) << c.area;
        EXPECT_EQ(figure("liPAreaCites"), QString::fromUtf8(c.cites)) << c.area;
    }
    EXPECT_EQ(visible(QStringLiteral("liPArea_memo"))[0]->findChild<QLabel*>(QStringLiteral("liPAreaCited"))->palette().color(QPalette::WindowText),
              QColor(0x6B7C86));
}

TEST_F(LifeInsight, TheResearchPageInsightsSheetShowsThisScreen) {
    const auto& make = TavirResearchPage::insightContent();
    ASSERT_TRUE(make);
    // The function returns a bare widget, so the test takes ownership, and the reset below
    // destroys it like a closed sheet.
    std::unique_ptr<QWidget> w(make());
    EXPECT_TRUE(qobject_cast<LifeInsightScreen*>(w.get()));
    EXPECT_EQ(gate.calls, 1) << "opening starts a build";
    w.reset();
    // The flag is raised by the destructor, so a sheet that closes in the middle of a build ends
    // that build.
    EXPECT_TRUE(gate.stop->load());
}

// Saves pictures for looking at and checks little itself. Each pair of language and width gives
// one picture of the running build, three of the tabs and four of the panels, so 32 in all.
TEST_F(LifeInsight, Screens) {
    LinkReport r = insightReport();
    r.found = {insightItem(QStringLiteral("gem"), QStringLiteral("a"), 6), insightItem(QStringLiteral("bookmark"), QStringLiteral("b"), 0)};
    r.areas[0] = AreaStat{QStringLiteral("memo"), 6, 1, 1, {}};
    r.areas[5] = AreaStat{QStringLiteral("writing"), 3, 0, 0, {}};
    for (int i = 0; i < 30; ++i) r.searches.append(SearchStat{QStringLiteral("grace %1").arg(i), QStringLiteral("word"), 30 - i, {}, {}, 0, {}});
    for (const char* lang : {"en", "ko"}) {
        L10nService::instance().setLocaleByCode(QString::fromLatin1(lang));
        for (int width : {650, 1200}) {
                screen = std::make_unique<LifeInsightScreen>();
            screen->resize(width, 900);
            screen->show();
            // A screen has just started its build, and the gate now holds that build's callback,
            // so the stage text goes to the new screen.
            gate.onStage(QStringLiteral("…"));
            settle();
            shot(QStringLiteral("life_insight_running_%1_%2.png").arg(lang).arg(width));
            gate.finish(r);
            ASSERT_TRUE(QTest::qWaitFor([&] { return screen->report().has_value(); }, 20000));
            settle();
            for (int tab = 0; tab < 3; ++tab) {
                screen->tabBar()->setCurrentIndex(tab);
                settle();
                shot(QStringLiteral("life_insight_tab%1_%2_%3.png").arg(tab).arg(lang).arg(width));
            }
            for (const char* k : {"q", "found", "cited", "areas"}) {
                screen->tapTile(QString::fromLatin1(k));
                settle();
                EXPECT_EQ(visible(QStringLiteral("liPanel")).size(), 1);
                // The picture must show the panel at its full height, not part of the way through
                // the animation.
                QTRY_VERIFY_WITH_TIMEOUT(!panelGrowing(), 20000);
                shot(QStringLiteral("life_insight_panel_%1_%2_%3.png").arg(k, lang).arg(width));
            }
        }
    }
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
}

// Item ids tell the kinds of case apart: "g" for gems cited by one document, "c" for bookmarks
// cited by two and "u" for unused bookmarks.
LinkReport foundReport(int gems, int bookmarksCited, int bookmarksUnused) {
    LinkReport r = insightReport();
    for (int i = 0; i < gems; ++i) r.found.append(insightItem(QStringLiteral("gem"), QStringLiteral("g%1").arg(i), 1));
    for (int i = 0; i < bookmarksCited; ++i) r.found.append(insightItem(QStringLiteral("bookmark"), QStringLiteral("c%1").arg(i), 2));
    for (int i = 0; i < bookmarksUnused; ++i) r.found.append(insightItem(QStringLiteral("bookmark"), QStringLiteral("u%1").arg(i), 0));
    return r;
}

TEST_F(LifeInsight, FoundFiltersCombineAndTheRateCardIgnoresThem) {
    LinkReport r = foundReport(2, 1, 3);
    r.found.append(insightItem(QStringLiteral("srbox"), QStringLiteral("s"), 0));
    open(r, 1);
    // Looks the chip up again for each click, since the card may have been rebuilt by the click
    // before.
    auto chip = [&](const char* name) {
        auto* b = visible<QToolButton>(QString::fromLatin1(name)).value(0);
        EXPECT_TRUE(b) << name;
        if (b) QTest::mouseClick(b, Qt::LeftButton);
        settle();
    };
    EXPECT_EQ(foundKeys().size(), 7);
    // The bookmark c0 has two citing documents and the gems have one each, so it comes first
    // although it was added after them.
    EXPECT_EQ(foundKeys().value(0), "f|bookmark|c0") << "most citing documents first";
    chip("liKind_bookmark");
    chip("liUse_unused");
    EXPECT_EQ(foundKeys(), QStringList({"f|bookmark|u0", "f|bookmark|u1", "f|bookmark|u2"}));
    EXPECT_TRUE(visible<QToolButton>(QStringLiteral("liUse_unused")).value(0)->isChecked());
    EXPECT_FALSE(visible<QToolButton>(QStringLiteral("liUse_all")).value(0)->isChecked()) << "one use chip is checked at a time";
    EXPECT_TRUE(visible<QToolButton>(QStringLiteral("liKind_bookmark")).value(0)->isChecked());
    EXPECT_EQ(visible(QStringLiteral("liRate_gem")).size(), 1);
    // One of the four bookmarks is cited. The figure stays so while the list shows unused
    // bookmarks alone, because the rates are taken from the whole report.
    EXPECT_EQ(visible(QStringLiteral("liRate_bookmark"))[0]->findChild<QLabel*>(QStringLiteral("liRateFigure"))->text(), "1 / 4");
    EXPECT_EQ(visible(QStringLiteral("liRate_srbox")).size(), 1);
    chip("liKind_all");
    EXPECT_EQ(screen->_useFilter, "unused");
    // Choosing all kinds keeps the use filter, which leaves the three unused bookmarks and the
    // srbox item.
    EXPECT_EQ(foundKeys().size(), 4);
    chip("liKind_gem");
    chip("liUse_cited");
    chip("liUse_unused");
    // Both gems are cited, so gem and unused together match nothing; the card must then say "0
    // items".
    EXPECT_TRUE(foundKeys().isEmpty());
    QStringList titles;
    for (QLabel* l : visible<QLabel>(QStringLiteral("liCardTitle"))) titles << l->text();
    EXPECT_TRUE(titles.contains("0 items")) << titles.join('|').toStdString();
    chip("liUse_all");
    EXPECT_EQ(screen->_kindFilter, "gem");
    EXPECT_EQ(foundKeys().size(), 2);
}

TEST_F(LifeInsight, TheFoundListStopsAt150Rows) {
    struct Case {
        int items;
        int rows;
        // 150 items fit exactly and need no note. With 151 one row is dropped and the subtitle
        // says that the list is cut.
        bool sub;
    } cases[] = {{150, 150, false}, {151, 150, true}};
    for (const Case& c : cases) {
        open(foundReport(0, 0, c.items), 1);
        EXPECT_EQ(foundKeys().size(), c.rows) << c.items;
        QStringList subs;
        for (QLabel* l : visible<QLabel>(QStringLiteral("liCardSub"))) subs << l->text();
        EXPECT_EQ(subs.contains("First 150 shown"), c.sub) << c.items;
        EXPECT_TRUE(visible<QToolButton>(QStringLiteral("liKind_gem")).value(0)) << "kinds without items keep their chip";
    }
}

TEST_F(LifeInsight, AnOpenFoundRowShowsTwelveDocumentsAndCopiesTheFullText) {
    struct Case {
        int docs;
        int lines;
        const char* more;
    } cases[] = {{13, 12, "… 1 more"}, {12, 12, "<none>"}, {0, 0, "<none>"}};
    for (const Case& c : cases) {
        LinkReport r = insightReport();
        r.found = {insightItem(QStringLiteral("gem"), QStringLiteral("a"), c.docs, QStringLiteral("one\ntwo"))};
        open(r, 1);
        LifeInsightFoundList* list = foundList();
        ASSERT_TRUE(list);
        EXPECT_EQ(list->docLines(0), 0) << "closed rows show no documents";
        EXPECT_TRUE(list->copyRect(0).isEmpty());
        const int closedHeight = list->height();
        // Clicks just inside the row's top left corner, which opens the row without hitting the
        // copy area that appears once it is open.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).topLeft() + QPoint(4, 4));
        settle();
        // The same widget must survive, because a rebuilt list would lose its focus and current
        // row.
        EXPECT_EQ(foundList(), list) << "opening a row keeps the list";
        EXPECT_EQ(list->docLines(0), c.lines) << c.docs;
        EXPECT_EQ(list->moreText(0).isEmpty() ? QStringLiteral("<none>") : list->moreText(0), c.more) << c.docs;
        if (c.lines > 0) { EXPECT_GT(list->height(), closedHeight) << "the open row takes its documents' lines"; }
        const QRect copy = list->copyRect(0);
        ASSERT_FALSE(copy.isEmpty());
        // Earlier rounds copied the same text, so without clearing the clipboard a copy that does
        // nothing would still pass.
        QGuiApplication::clipboard()->clear();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, copy.center());
        settle();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), "one\ntwo");
        // The next round uses the same key and expects its row to start closed.
        screen->openRows().clear();
    }
}

// Sees the Esc presses that reach a widget.
struct EscSeen : QObject {
    int presses = 0;
    // Counts the press and returns false, so the event goes on to the screen as if nobody had
    // watched.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) ++presses;
        return false;
    }
};

TEST_F(LifeInsight, FoundRowsOpenByEnterAndSpaceCopyByCtrlCNameThemselvesAndPassEscToTheScreen) {
    LinkReport r = insightReport();
    r.found = {insightItem(QStringLiteral("gem"), QStringLiteral("a"), 2, QStringLiteral("first\nsecond")),
               insightItem(QStringLiteral("bookmark"), QStringLiteral("b"), 0)};
    open(r, 1);
    LifeInsightFoundList* list = foundList();
    ASSERT_TRUE(list);
    list->setFocus();
    // Home puts the current row on the first item, whatever was current before; Return and Space
    // act on the current row.
    QTest::keyClick(list, Qt::Key_Home);
    ASSERT_EQ(list->currentIndex().row(), 0);
    QTest::keyClick(list, Qt::Key_Return);
    settle();
    EXPECT_TRUE(screen->openRows().contains(QStringLiteral("f|gem|a")));
    EXPECT_EQ(list->docLines(0), 2);
    QTest::keyClick(list, Qt::Key_Space);
    settle();
    EXPECT_FALSE(screen->openRows().contains(QStringLiteral("f|gem|a"))) << "Space closes it again";
    EXPECT_EQ(list->docLines(0), 0);
    QGuiApplication::clipboard()->clear();
    // The copy shortcut works on the current row even when it is closed, in contrast to the copy
    // area, which an open row alone has.
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "first\nsecond") << "the whole text, its line breaks kept";

    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(list);
    ASSERT_TRUE(view);
    QStringList names;
    for (int i = 0; i < view->childCount(); ++i) names << view->child(i)->text(QAccessible::Name);
    // The spoken name carries the kind, the title and the use, the things a sighted user sees from
    // the row itself.
    EXPECT_TRUE(names.contains(QStringLiteral("Gems, T a, cited 2"))) << names.join(u'|').toStdString();
    EXPECT_TRUE(names.contains(QStringLiteral("Bookmarks, T b, unused"))) << names.join(u'|').toStdString();
    EXPECT_EQ(list->model()->index(0, 0).data(Qt::ToolTipRole).toString(), "<p>T a\nfirst\nsecond</p>");

    EscSeen seen;
    // The filter sits on the screen while the key goes to the list. Qt passes a key that a widget
    // ignores on to its parent, so a count of 1 shows that the list did not swallow it.
    screen->installEventFilter(&seen);
    QTest::keyClick(list, Qt::Key_Escape);
    EXPECT_EQ(seen.presses, 1) << "the sheet around the screen closes on the Esc the list leaves alone";
    screen->removeEventFilter(&seen);
}

// Counts fall from 100 by one per entry, so the entries are ranked already. Entry 1 has the
// mixed-case text that the filter case looks for.
LinkReport searchReport(int n, const QString& mode = QStringLiteral("word")) {
    LinkReport r = insightReport();
    for (int i = 0; i < n; ++i) {
        SearchStat s;
        s.q = i == 1 ? QStringLiteral("Amazing GRACE") : QStringLiteral("q%1").arg(i);
        s.mode = mode;
        s.count = 100 - i;
        r.searches.append(s);
    }
    return r;
}

TEST_F(LifeInsight, TheMonthsCardShowsTheTwelveLatestMonthsScaledToTheLargest) {
    // The fourteen months added below run from 2023-01 to 2024-02, so the two oldest must fall
    // away. Each has its number as the count, except 2023-05, which gets 30 and sets the scale.
    LinkReport r = searchReport(3);
    // Added out of order: the card sorts them.
    for (int m = 14; m >= 1; --m) r.byMonth.add(QStringLiteral("%1-%2").arg(2023 + (m - 1) / 12).arg((m - 1) % 12 + 1, 2, 10, QLatin1Char('0')), m == 5 ? 30 : m);
    r.byMode.add(QStringLiteral("phrase"), 4);
    r.byMode.add(QStringLiteral("odd"), 2);
    open(r, 0);
    const auto months = visible(QStringLiteral("liMonth"));
    ASSERT_EQ(months.size(), 12);
    EXPECT_EQ(months.first()->property("month").toString(), "2023-03");
    EXPECT_EQ(months.last()->property("month").toString(), "2024-02");
    // A bar is 60 pixels times its share of the largest month, plus 4. The largest gives 60 + 4 =
    // 64, and March with 3 of 30 gives 6 + 4 = 10.
    EXPECT_EQ(months[2]->findChild<QWidget*>(QStringLiteral("liMonthBar"))->height(), 64);
    EXPECT_EQ(months[2]->toolTip(), "2023-05 · 30");
    EXPECT_EQ(months[0]->findChild<QWidget*>(QStringLiteral("liMonthBar"))->height(), int(3.0 / 30 * 60 + 4));
    QStringList subs;
    for (QLabel* l : visible<QLabel>(QStringLiteral("liCardSub"))) subs << l->text();
    // The unknown mode "odd" is counted under the label "Word", as in the rows.
    EXPECT_TRUE(subs.contains("Modes: Phrase 4 · Word 2")) << subs.join('|').toStdString();
}

TEST_F(LifeInsight, TheQueryFilterTrimsIgnoresCaseAndKeepsTheBarScale) {
    open(searchReport(5, QStringLiteral("topicx")), 0);
    auto* field = visible<QLineEdit>(QStringLiteral("liQueryFilter")).value(0);
    ASSERT_TRUE(field);
    EXPECT_EQ(queryRows().size(), 5);
    EXPECT_EQ(queryRows().value(0).mode, "Word");
    QTest::keyClicks(field, "  Grace ");
    settle();
    // The text is kept as typed, spaces and all; trimming and ignoring case happen when it is
    // matched. Trimming the stored text would take away a space in the middle of typing.
    EXPECT_EQ(screen->_queryFilter, "  Grace ");
    const auto rows = queryRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].q, "Amazing GRACE");
    // The bar is still measured against the largest count of all entries, 100 for q0, though the
    // filter hides that row. Measured against the visible rows it would be 1.
    EXPECT_DOUBLE_EQ(rows[0].fraction, 99.0 / 100);
    // The field must not be rebuilt on a change of the filter, or it would lose the focus and the
    // cursor after each letter.
    EXPECT_EQ(visible<QLineEdit>(QStringLiteral("liQueryFilter")).value(0), field) << "typing keeps the field";
}

TEST_F(LifeInsight, TheQueriesCardStopsAt60Rows) {
    struct Case {
        int entries;
        // The limit applies to the rows shown: 60 entries fit without a note, 61 leave one out,
        // and the note points to the filter as the way to reach it.
        const char* more;
    } cases[] = {{60, "<none>"}, {61, "… 1 more (use the filter)"}};
    for (const Case& c : cases) {
        open(searchReport(c.entries), 0);
        EXPECT_EQ(queryRows().size(), 60) << c.entries;
        EXPECT_EQ(text(QStringLiteral("liQueryMore")), c.more) << c.entries;
    }
}

TEST_F(LifeInsight, AnOpenSearchRowShowsItsAreasAndLastDateAndReAnalysisKeepsFiltersAndOpenRows) {
    LinkReport r = searchReport(2);
    r.searches[0].docs = 3;
    r.searches[0].byArea.add(QStringLiteral("memo"), 2);
    r.searches[0].byArea.add(QStringLiteral("calendar"), 1);
    r.searches[0].at = QDateTime(QDate(2024, 3, 5), QTime(12, 0));
    r.found = {insightItem(QStringLiteral("gem"), QStringLiteral("a"), 1)};
    open(r, 0);
    auto* list = visible<LifeInsightQueryList>(QStringLiteral("liQueryList")).value(0);
    ASSERT_TRUE(list);
    auto rows = list->rows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].docs, "3 docs");
    EXPECT_EQ(rows[1].docs, "unused");
    // The index stays usable through the opening and closing below, because the list keeps its
    // model.
    const QModelIndex first = list->model()->index(0, 0);
    EXPECT_EQ(first.data(Qt::AccessibleTextRole).toString(), "q0, Word, 100, 3 docs") << "closed, it names no areas";
    const int closedHeight = list->visualRect(first).height();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(first).topLeft() + QPoint(3, 3));
    settle();
    // The key joins the query and its mode, so the same words searched in two modes would be two
    // separate rows.
    EXPECT_TRUE(screen->openRows().contains(QStringLiteral("s|q0|word")));
    EXPECT_TRUE(list->rows()[0].open);
    EXPECT_FALSE(list->rows()[1].open);
    EXPECT_GT(list->visualRect(first).height(), closedHeight) << "the open row shows its areas and date";
    // Opening adds the areas with their counts and the last date to the spoken text as well, so
    // the details are not for the eye alone.
    EXPECT_EQ(first.data(Qt::AccessibleTextRole).toString(), "q0, Word, 100, 3 docs, Memos 2, Calendar notes 1, Last 2024-03-05");
    // Enter on the focused row closes it; Space opens it again.
    list->setFocus();
    list->setCurrentIndex(first);
    QTest::keyClick(list, Qt::Key_Return);
    settle();
    EXPECT_FALSE(screen->openRows().contains(QStringLiteral("s|q0|word")));
    EXPECT_EQ(list->visualRect(first).height(), closedHeight);
    QTest::keyClick(list, Qt::Key_Space);
    settle();
    EXPECT_TRUE(screen->openRows().contains(QStringLiteral("s|q0|word")));
    // The filters are set through the screen, not through the chips, since the found tab is not
    // the one shown.
    screen->setKindFilter(QStringLiteral("gem"));
    screen->setUseFilter(QStringLiteral("cited"));
    screen->_run();
    // The same report comes again, so the row's key matches and the row has to show up open in the
    // rebuilt list.
    gate.finish(r);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->busy(); }, 20000));
    settle();
    EXPECT_EQ(screen->_kindFilter, "gem");
    EXPECT_EQ(screen->_useFilter, "cited");
    EXPECT_TRUE(queryRows().value(0).open) << "the row stays open";
    EXPECT_EQ(queryRows().value(0).last, "Last 2024-03-05");
}

} // namespace
} // namespace zelvora::test
