/*
 * Drives the chronology screen by clicks, key events and direct calls, and checks what it shows,
 * selects and stores. Most tests call make, change something and read the result back through
 * shownIds, visible or the screen's getters. Widgets are looked up again after a change, because a
 * rebuild or an animation may need turns of the event loop. The memo, the stored chip order and
 * the built-in document reach from one screen to the next, so tests set them before make. The
 * later part adds journey files and the signals of the research hub.
 */
#include "chrono_screen_fixture.h"

#include "platform/asset_bundle.h"
#include "services/records/activity_log.h"
#include "services/research/hub/research_db_hub.h"
#include "services/shell/shell_opener.h"
#include "support/qstring_print.h"
#include "support/held_pool.h"
#include "support/qtry.h"
#include "ui/chronology/chrono_event_detail.h"
#include "ui/chronology/chrono_tag_list.h"
#include "util/json_text.h"

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QThreadPool>
#include <QToolButton>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

using ChronoScreen = ChronoScreenFixture;

// Goes to _onKey directly, so no widget needs the keyboard focus.
QKeyEvent arrowKey(int key) { return QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier); }

// Two panes begin at 420 px: 420 gives a panel of 260 px, 419 gives one pane and a panel width of
// 0. At 1000 px the panel is held at 480, which leaves the timeline the larger share.
TEST_F(ChronoScreen, WidthsPickTheLayoutAndClampThePanel) {
    struct Case {
        int width;
        bool wide;
        int panel;
    };
    const Case cases[] = {{1000, true, 480}, {500, true, 310}, {420, true, 260}, {419, false, 0}};
    for (const Case& c : cases) {
        chronoMemo().clear(); // each screen on its own, not on the view the one before kept
        make(c.width);
        EXPECT_EQ(screen->wide(), c.wide) << c.width;
        EXPECT_EQ(screen->panelWidth(), c.panel) << c.width;
        // Two panes select the first shown event by themselves.
        if (c.wide) {
            ASSERT_NE(screen->selected(), nullptr) << c.width;
            EXPECT_EQ(screen->selected()->id(), QStringLiteral("e1")) << c.width;
        }
    }
    // The longer English chips wrap instead of widening a narrow window into two panes.
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    make(400);
    // A minimum width demanded by the chips would push the window past 400, so the width is
    // checked before the mode.
    EXPECT_EQ(screen->width(), 400);
    EXPECT_FALSE(screen->wide());
}

// e1 of 1843, e2 of 1853 and e3 of 1990 fall in eras 0, 2 and 7; e4 has no usable year and goes
// under kUndatedEraKey at the end.
TEST_F(ChronoScreen, ErasGroupTheTimelineUndatedLast) {
    make(1000);
    EXPECT_EQ(shownIds(), (QStringList{"e1", "e2", "e3", "e4"}));
    // The view stands alone here, with one fixed colour and the track's own name as its label. At
    // 150 px high it is too short for its four sections, so it can scroll.
    ChronoTimelineView t({[](const QString&) { return QColor(0x616161); }, [](const QString& track) { return track; }});
    t.resize(600, 150);
    t.show();
    t.setEvents(screen->_shown(), true, true);
    for (const int era : {0, 2, 7, kUndatedEraKey})
        EXPECT_EQ(t.sectionCount(era), 1) << era;
    EXPECT_EQ(t.pinnedEra(), 0);
    t.setOffset(t.maxOffset());
    EXPECT_EQ(t.pinnedEra(), kUndatedEraKey);
    EXPECT_EQ(t.eventAt(QPoint(100, 5)), nullptr) << "the pinned header is no row";
    t.reveal(ev(QStringLiteral("e2")), false);
    EXPECT_EQ(t.pinnedEra(), 2);
    // An era chip filters; its second tap clears the filter; "all eras" leaves all eras as they are.
    struct Tap {
        int era;
        int after;
        QStringList shown;
    };
    // The order counts, since a tap starts from the state the one before left: 2 sets era 2, 2
    // again returns to -1, 0 leaves e1, -1 clears that, and the last -1 finds nothing to clear.
    const Tap taps[] = {{2, 2, {"e2"}}, {2, -1, {"e1", "e2", "e3", "e4"}}, {0, 0, {"e1"}}, {-1, -1, {"e1", "e2", "e3", "e4"}},
                        {-1, -1, {"e1", "e2", "e3", "e4"}}};
    for (const Tap& tap : taps) {
        screen->chooseEra(tap.era);
        EXPECT_EQ(screen->choices().eraIndex, tap.after);
        EXPECT_EQ(shownIds(), tap.shown) << tap.era;
    }
}

TEST_F(ChronoScreen, ChipChoicesModesAndReset) {
    make(1000);
    QToolButton* reset = screen->findChild<QToolButton*>(QStringLiteral("chronoReset"));
    ASSERT_NE(reset, nullptr);
    EXPECT_FALSE(reset->isVisibleTo(screen.get()));
    screen->setMultiMode(true);
    // An empty set of groups in multi mode stands for the "all" chip, so switching the mode
    // filters nothing by itself and the reset button stays hidden.
    EXPECT_TRUE(screen->choices().multiGroups.isEmpty());
    EXPECT_TRUE(screen->filter()._dSet(screen->choices()).contains(ChronologyFilter::all));
    EXPECT_FALSE(reset->isVisibleTo(screen.get()));
    // In multi mode a tap adds a group and a second tap takes it out. This group brings e3 and the
    // next one e1, e2 and e4; together they show four events, and dropping this one leaves three.
    screen->chooseGroup(QStringLiteral("세계 타비르"));
    screen->chooseGroup(QStringLiteral("중심인물 · 신앙의 영웅"));
    EXPECT_EQ(shownIds(), (QStringList{"e1", "e2", "e3", "e4"}));
    screen->chooseGroup(QStringLiteral("세계 타비르"));
    EXPECT_EQ(shownIds(), (QStringList{"e1", "e2", "e4"}));
    EXPECT_TRUE(reset->isVisibleTo(screen.get()));
    // Chosen last, yet not the group that single mode takes over below: the order of the chips
    // decides, not the order of the taps.
    screen->chooseGroup(QStringLiteral("세계 타비르"));
    // Back to single mode: the first chosen group in chip order.
    screen->setMultiMode(false);
    EXPECT_EQ(screen->choices().singleGroup, QStringLiteral("중심인물 · 신앙의 영웅"));
    screen->setMultiMode(true);
    // Only the group of single mode is carried back; the rest of the earlier set is not
    // remembered.
    EXPECT_EQ(screen->choices().multiGroups, QSet<QString>{QStringLiteral("중심인물 · 신앙의 영웅")});
    screen->setQuery(QStringLiteral("유배"));
    screen->chooseEra(2);
    screen->resetFilters();
    EXPECT_TRUE(screen->choices().multiMode) << "reset keeps the mode";
    EXPECT_TRUE(screen->choices().multiGroups.isEmpty());
    EXPECT_EQ(screen->choices().eraIndex, -1);
    EXPECT_TRUE(screen->choices().query.isEmpty());
    EXPECT_FALSE(reset->isVisibleTo(screen.get()));
}

TEST_F(ChronoScreen, DroppedChipStandsBeforeTheTargetAndIsStoredAsTexts) {
    make(1000);
    const auto chip = [&](const QString& key) -> QPushButton* {
        QCoreApplication::processEvents();
        for (QPushButton* b : screen->findChildren<QPushButton*>(QStringLiteral("chronoGroupChip")))
            if (b->isVisible() && b->property("key").toString() == key) return b;
        return nullptr;
    };
    const auto keys = [&] {
        QCoreApplication::processEvents();
        QStringList out;
        for (QPushButton* b : screen->findChildren<QPushButton*>(QStringLiteral("chronoGroupChip")))
            if (b->isVisible()) out << b->property("key").toString();
        return out;
    };
    // An ASSERT inside a lambda leaves only the lambda, so a missing chip marks the test as failed
    // while the test body runs on.
    const auto drop = [&](const QString& dragged, const QString& onto) {
        QPushButton* target = chip(onto);
        ASSERT_NE(target, nullptr) << onto.toStdString();
        QMimeData mime;
        mime.setData(QStringLiteral("application/x-zelvora-chrono-chip"), dragged.toUtf8());
        // Qt hands a drop to the widget that took the drag's entry.
        QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        QDropEvent event(QPointF(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &event);
    };
    const QString a = QStringLiteral("중심인물 · 신앙의 영웅"), c = QStringLiteral("세계 타비르");
    // By default a comes right after the "all" chip, as the end of this test shows. Dropping c on
    // a moves c in between, and both the filter's keys and the visible chips must agree on it.
    drop(c, a);
    EXPECT_EQ(screen->filter()._groupKeys().mid(0, 3), (QStringList{ChronologyFilter::all, c, a}));
    EXPECT_EQ(keys().mid(0, 3), (QStringList{ChronologyFilter::all, c, a}));
    drop(c, c); // on itself: nothing
    EXPECT_EQ(keys().mid(0, 3), (QStringList{ChronologyFilter::all, c, a}));
    drop(c, ChronologyFilter::all); // the "all" chip takes no drop
    EXPECT_EQ(keys().mid(0, 3), (QStringList{ChronologyFilter::all, c, a}));

    // The "all" key is not part of what is stored, so c is the first entry although its chip is
    // the second.
    const std::optional<QString> stored = ListDbSyncService::instance().get(QStringLiteral("chronology_chip_order_v1"));
    ASSERT_TRUE(stored);
    const nlohmann::ordered_json order = JsonText::parse(*stored);
    ASSERT_TRUE(order.is_array());
    EXPECT_EQ(JsonText::of(order[0]), c);
    EXPECT_FALSE(stored->contains(ChronologyFilter::all));
    // A second parser confirms that the stored text is an array of strings. With -e, jq exits with
    // 0 for true and 1 for false, so the exit code carries the answer. The program must be on the
    // path, or waitForStarted fails.
    QProcess jq;
    jq.start(QStringLiteral("jq"), {QStringLiteral("-e"), QStringLiteral("type == \"array\" and all(type == \"string\")")});
    ASSERT_TRUE(jq.waitForStarted(15000));
    jq.write(stored->toUtf8());
    // jq reads its input to the end, so with the channel left open it would go on waiting until
    // waitForFinished times out.
    jq.closeWriteChannel();
    ASSERT_TRUE(jq.waitForFinished(15000));
    EXPECT_EQ(jq.exitCode(), 0) << jq.readAllStandardError().toStdString();

    // A new screen reads the order back; a stored order that is no list of texts counts as none.
    make(1000);
    EXPECT_EQ(keys().mid(0, 3), (QStringList{ChronologyFilter::all, c, a}));
    // Valid JSON, but its entries are a number and an object, so the default order with a first
    // comes back.
    ListDbSyncService::instance().put(QStringLiteral("chronology_chip_order_v1"), QStringLiteral(R"([1, {"x": 2}])"));
    make(1000);
    EXPECT_EQ(keys().mid(0, 2), (QStringList{ChronologyFilter::all, a}));
    EXPECT_EQ(ListDbSyncService::instance().get(QStringLiteral("chronology_chip_order_v1")), QStringLiteral(R"([1, {"x": 2}])"))
        << "a load never rewrites what it read";
}

TEST_F(ChronoScreen, ArrowKeysStepTheSelection) {
    make(1000);
    struct Step {
        int key;
        QString selected;
    };
    // A further Down at e4 stays on e4 and still counts as handled; the selection does not wrap
    // round to e1.
    const Step steps[] = {{Qt::Key_Down, "e2"}, {Qt::Key_Down, "e3"}, {Qt::Key_Down, "e4"}, {Qt::Key_Down, "e4"},
                          {Qt::Key_Up, "e3"}};
    for (const Step& s : steps) {
        QKeyEvent key = arrowKey(s.key);
        EXPECT_TRUE(screen->_onKey(&key));
        EXPECT_EQ(screen->selected()->id(), s.selected);
    }
    QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    EXPECT_FALSE(screen->_onKey(&other));
    // Stepping records nothing; opening does.
    EXPECT_FALSE(ActivityLog::instance().days().dump().find("\"e3\"") != std::string::npos);
    screen->_open(ev(QStringLiteral("e2")));
    EXPECT_TRUE(ActivityLog::instance().days().dump().find("\"e2\"") != std::string::npos);

    // With one pane there is nothing to step from until a sheet is open, so the key is reported as
    // not handled. SideSheetsOfOnePane covers the open sheet.
    make(400);
    QKeyEvent down = arrowKey(Qt::Key_Down);
    EXPECT_FALSE(screen->_onKey(&down)) << "one pane, nothing opened yet";
}

TEST_F(ChronoScreen, ClosedPanelStopsTheAutomaticSelection) {
    make(1000);
    // Closing is remembered apart from the selection. Without that, the query below would select
    // its first match, e3, as two panes do by themselves. Opening an event by hand ends this
    // state.
    screen->closePanel();
    EXPECT_EQ(screen->selected(), nullptr);
    EXPECT_EQ(screen->panelWidth(), 0);
    screen->setQuery(QStringLiteral("세계"));
    EXPECT_EQ(screen->selected(), nullptr);
    screen->_open(ev(QStringLiteral("e3")));
    EXPECT_FALSE(screen->panelClosed());
    EXPECT_EQ(screen->selected()->id(), QStringLiteral("e3"));
}

TEST_F(ChronoScreen, DetailShowsEraSourcesAndLinks) {
    make(1000);
    const auto badge = [&] { return visible<QLabel>(QStringLiteral("chronoEraBadge")); };
    ASSERT_NE(badge(), nullptr);
    EXPECT_EQ(badge()->text(), QStringLiteral("예언 주기"));
    EXPECT_NE(visible<QLabel>(QStringLiteral("chronoTitleEn")), nullptr);
    // The linked source is green and opens its paragraph; the missing book's is link-off.
    QLabel* linked = visible<QLabel>(QStringLiteral("chronoSrcLinked"));
    ASSERT_NE(linked, nullptr);
    EXPECT_EQ(linked->palette().color(QPalette::WindowText), QColor(0x2E7D32));
    EXPECT_TRUE(linked->font().underline());
    QLabel* missing = visible<QLabel>(QStringLiteral("chronoSrcMissing"));
    ASSERT_NE(missing, nullptr);
    EXPECT_FALSE(missing->font().underline());
    // The pending focus is shared static state, so it is emptied first; what it holds afterwards
    // comes from the click.
    ShellOpener::pendingSrcFocus().reset();
    QTest::mouseClick(linked, Qt::LeftButton);
    ASSERT_TRUE(ShellOpener::pendingSrcFocus());
    EXPECT_EQ(ShellOpener::pendingSrcFocus()->anchorKey, QStringLiteral("e1"));
    EXPECT_EQ(ShellOpener::pendingSrcFocus()->focusLabel, QStringLiteral("오케브의 탄생"));
    EXPECT_GT(ShellOpener::pendingSrcFocus()->paraId, 0);

    // The five sources of e1 take four forms: one linked to its book, one whose book is missing,
    // two links and one plain text. The journey label is a link without an address, hence the
    // empty second entry.
    QStringList addresses, plain;
    QCoreApplication::processEvents();
    for (QLabel* l : screen->findChildren<QLabel*>(QStringLiteral("chronoSourceLink")))
        if (l->isVisible()) addresses << l->property("address").toString();
    for (QLabel* l : screen->findChildren<QLabel*>(QStringLiteral("chronoSourcePlain")))
        if (l->isVisible()) plain << l->text();
    // The web address without the bracket after it; the journey label opens its stop.
    EXPECT_EQ(addresses, (QStringList{QStringLiteral("https://www.example.org/a"), QString()}));
    EXPECT_EQ(plain, QStringList{QStringLiteral("· 그냥 출처")});
    QStringList chips;
    QCoreApplication::processEvents();
    for (QPushButton* b : screen->findChildren<QPushButton*>(QStringLiteral("chronoLinkChip")))
        if (b->isVisible()) chips << b->text();
    EXPECT_EQ(chips, (QStringList{QStringLiteral("🔗 example.org"), QStringLiteral("🔗 not a link at all")}));

    screen->_open(ev(QStringLiteral("e4")));
    ASSERT_NE(badge(), nullptr);
    EXPECT_EQ(badge()->text(), QStringLiteral("연도 미상"));
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    // The panel may follow the change of language on a later turn of the event loop. badge() is
    // tested before its text is read, because no badge may be visible during a rebuild.
    QTRY_VERIFY_WITH_TIMEOUT(badge() && badge()->text() == QStringLiteral("Year unknown"), 5000);
    // This is the heading of the screen; the title of e4 would read "An undated deed". In the
    // single-event view the same object name finds the event's title.
    EXPECT_EQ(visible<QLabel>(QStringLiteral("chronoTitle"))->text(), QStringLiteral("Tavir chronology"));
}

TEST_F(ChronoScreen, NavigationCountersAndEnds) {
    make(1000);
    const auto button = [&](const char* name) { return visible<QToolButton>(QString::fromLatin1(name)); };
    ASSERT_NE(button("chronoNavPrev"), nullptr);
    EXPECT_FALSE(button("chronoNavPrev")->isEnabled());
    EXPECT_TRUE(button("chronoNavNext")->isEnabled());
    EXPECT_EQ(visible<QLabel>(QStringLiteral("chronoNavCounter"))->text(), QStringLiteral("1 / 4"));
    EXPECT_EQ(visible<QLabel>(QStringLiteral("chronoFrameCounter"))->text(), QStringLiteral("1 / 4"));
    QTest::mouseClick(button("chronoNavNext"), Qt::LeftButton);
    EXPECT_EQ(screen->selected()->id(), QStringLiteral("e2"));
    // The stepped-to detail slides in from below and settles in place.
    const auto detail = [&] { return visible<ChronoEventDetail>(QStringLiteral("chronoDetail")); };
    ASSERT_NE(detail(), nullptr);
    EXPECT_NE(detail()->graphicsEffect(), nullptr);
    // The slide is over once the effect is gone and y is back at 0. detail() is asked anew at each
    // poll, so no old pointer is kept.
    QTRY_VERIFY_WITH_TIMEOUT(detail() && !detail()->graphicsEffect() && detail()->y() == 0, 5000);
    screen->_open(ev(QStringLiteral("e4")));
    EXPECT_FALSE(button("chronoNavNext")->isEnabled());
    // An event the filters no longer show: no top row, an empty counter, both disabled.
    screen->setQuery(QStringLiteral("세계"));
    screen->_open(ev(QStringLiteral("e1")));
    EXPECT_EQ(visible<QLabel>(QStringLiteral("chronoFrameCounter")), nullptr);
    EXPECT_EQ(visible<QLabel>(QStringLiteral("chronoNavCounter"))->text(), QString());
    EXPECT_FALSE(button("chronoNavPrev")->isEnabled());
    EXPECT_FALSE(button("chronoNavNext")->isEnabled());
}

TEST_F(ChronoScreen, TagListBesideTheListAndBack) {
    make(1000);
    QPushButton* person = visible<QPushButton>(QStringLiteral("chronoPersonChip"));
    ASSERT_NE(person, nullptr);
    QTest::mouseClick(person, Qt::LeftButton);
    EXPECT_EQ(screen->tag(), QStringLiteral("오케브"));
    EXPECT_EQ(screen->selected(), nullptr);
    ChronoTagList* list = visible<ChronoTagList>(QStringLiteral("chronoTagList"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->events().size(), 2);
    EXPECT_EQ(visible<QLabel>(QStringLiteral("chronoTagCount"))->text(), QStringLiteral("2건"));
    EXPECT_EQ(visible<QLabel>(QStringLiteral("chronoFrameCounter")), nullptr);

    // Opening from the list keeps the tag, which gives the back button a list to return to; _open,
    // as used for a timeline row, drops it.
    screen->openFromTagList(list->events().at(1));
    EXPECT_EQ(screen->selected()->id(), QStringLiteral("e2"));
    EXPECT_EQ(screen->tag(), QStringLiteral("오케브"));
    QToolButton* back = visible<QToolButton>(QStringLiteral("chronoBackToTag"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->text(), QStringLiteral("「오케브」 목록"));
    EXPECT_EQ(visible<QLabel>(QStringLiteral("chronoFrameCounter")), nullptr) << "no top row under a tag";
    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_EQ(screen->selected(), nullptr);
    EXPECT_NE(visible<ChronoTagList>(QStringLiteral("chronoTagList")), nullptr);
    // A row of the timeline clears the tag.
    screen->_open(ev(QStringLiteral("e3")));
    EXPECT_FALSE(screen->tag());
    EXPECT_EQ(visible<QToolButton>(QStringLiteral("chronoBackToTag")), nullptr);
    // A place lists the events that name it, journey stops left out.
    EXPECT_EQ(screen->_tagEvents(QStringLiteral("시라즈"), true).size(), 2);
    // A name has to match in full: the first two syllables of the place find nothing.
    EXPECT_TRUE(screen->_tagEvents(QStringLiteral("시라"), true).isEmpty());
}

TEST_F(ChronoScreen, SideSheetsOfOnePane) {
    // At 400 px there is no panel, so an event opens in a sheet and the arrow keys step the event
    // inside that sheet.
    make(400);
    const auto sheet = [&](const char* name) { return visible<QWidget>(QString::fromLatin1(name)); };
    screen->_open(ev(QStringLiteral("e1")));
    QTRY_VERIFY_WITH_TIMEOUT(sheet("chronoDetailSheet") != nullptr, 5000);
    EXPECT_EQ(screen->selected()->id(), QStringLiteral("e1"));
    QKeyEvent down = arrowKey(Qt::Key_Down);
    EXPECT_TRUE(screen->_onKey(&down));
    EXPECT_EQ(screen->sheetEvent()->id(), QStringLiteral("e2"));
    QTRY_VERIFY_WITH_TIMEOUT(visible<QLabel>(QStringLiteral("chronoTitle")) &&
                                 screen->findChild<QWidget*>(QStringLiteral("chronoDetailSheet"))
                                         ->findChild<QLabel*>(QStringLiteral("chronoNavCounter"))
                                         ->text() == QStringLiteral("2 / 4"),
                             5000);

    // A fast swipe to the right closes a tag-list sheet only.
    const auto swipe = [&](QWidget* on, int ms) {
        // The pointer travels 200 px to the right and 10 px down, and the release is delayed by
        // ms, so the delay alone sets the speed.
        QTest::mousePress(on, Qt::LeftButton, {}, QPoint(20, 100));
        QTest::mouseRelease(on, Qt::LeftButton, {}, QPoint(220, 110), ms);
        QCoreApplication::processEvents();
    };
    QWidget* detailSheet = sheet("chronoDetailSheet");
    swipe(detailSheet, 100);
    QCoreApplication::processEvents();
    EXPECT_NE(sheet("chronoDetailSheet"), nullptr) << "a detail sheet has no swipe";
    // The tag list opens as a second sheet while the detail sheet stays; closing it must leave the
    // detail sheet, which the last line checks.
    screen->_openTag(QStringLiteral("오케브"), false);
    QTRY_VERIFY_WITH_TIMEOUT(sheet("chronoSheet") != nullptr, 5000);
    swipe(sheet("chronoSheet"), 2000); // 100 px/s
    QCoreApplication::processEvents();
    EXPECT_NE(sheet("chronoSheet"), nullptr) << "too slow";
    swipe(sheet("chronoSheet"), 100); // 2000 px/s
    QTRY_VERIFY_WITH_TIMEOUT(sheet("chronoSheet") == nullptr, 5000);
    EXPECT_NE(sheet("chronoDetailSheet"), nullptr);
}

TEST_F(ChronoScreen, ReloadThatDropsTheSheetsEventClosesIt) {
    make(400);
    screen->_open(ev(QStringLiteral("e3")));
    QTRY_VERIFY_WITH_TIMEOUT(visible<QWidget>(QStringLiteral("chronoDetailSheet")) != nullptr, 5000);
    builtIn(R"({"events":[{"id":"e1","track":"오케브 생애","year":"1843","title":"A"}]})");
    // The spy is connected before the load starts. wait() sees only signals that arrive while it
    // runs, so the count is asked first in case the load is already through.
    QSignalSpy loaded(screen.get(), &TavirChronologyScreen::loaded);
    (void)screen->_load();
    ASSERT_TRUE(loaded.count() > 0 || loaded.wait(15000));
    EXPECT_EQ(screen->sheetEvent(), nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(visible<QWidget>(QStringLiteral("chronoDetailSheet")) == nullptr, 5000);
}

TEST_F(ChronoScreen, NewestLoadPublishesAndAClosedScreenNone) {
    make(1000);
    QSignalSpy loaded(screen.get(), &TavirChronologyScreen::loaded);
    {
        // Neither read can finish before both loads have started.
        HeldPool held;
        (void)screen->_load();
        builtIn(R"({"events":[{"id":"only","track":"오케브 생애","year":"1900","title":"B"}]})");
        (void)screen->_load();
        // Nothing may be published while the pool is held; the end of the block lets both reads
        // run.
        EXPECT_EQ(loaded.count(), 0);
    }
    ASSERT_TRUE(loaded.count() > 0 || loaded.wait(15000));
    // Drains the pool and then the event loop, so that a result of the older load would have
    // arrived before the count is taken.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(loaded.count(), 1) << "the older load published nothing";
    EXPECT_EQ(shownIds(), QStringList{QStringLiteral("only")});

    (void)screen->_load();
    screen.reset();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents(); // the finished load finds no screen
    SUCCEED() << "no crash after a load that outlived its screen";
}

TEST_F(ChronoScreen, MemoRestoresSavesAndSurvivesWrongTypes) {
    struct Case {
        QVariantMap memo;
        QString group;
        bool multi;
        int era;
        QString query;
    };
    // An empty memo gives the defaults. Some names are mapped to another group, such as "중심인물" to
    // "중심인물 · 신앙의 영웅". Values of the wrong type fall back to the defaults, so the text "3" is not
    // read as era 3, and an era of 42 becomes -1.
    const Case cases[] = {
        {{}, "전체", false, -1, ""},
        {{{"group", "솔바르의 유배"}, {"multi", true}, {"mSel", QStringList{"세계 타비르"}}, {"era", 3}, {"q", "유배"}},
         "솔바르의 생애", true, 3, "유배"},
        {{{"group", "중심인물"}}, "중심인물 · 신앙의 영웅", false, -1, ""},
        {{{"group", 5}, {"multi", "true"}, {"era", "3"}, {"q", 7}, {"scroll", "10"}, {"sel", 4}}, "전체", false, -1, ""},
        {{{"era", 42}}, "전체", false, -1, ""},
    };
    for (const Case& c : cases) {
        chronoMemo() = c.memo;
        make(1000);
        EXPECT_EQ(screen->choices().singleGroup, c.group);
        EXPECT_EQ(screen->choices().multiMode, c.multi);
        EXPECT_EQ(screen->choices().eraIndex, c.era);
        EXPECT_EQ(screen->choices().query, c.query);
        // The screen goes before the next case fills the memo, so nothing it writes while closing
        // can land on the new values.
        screen.reset();
    }
    chronologyFocus(QStringLiteral("e3"), QStringLiteral("세계"));
    make(1000);
    EXPECT_EQ(screen->selected()->id(), QStringLiteral("e3"));
    EXPECT_EQ(shownIds(), QStringList{QStringLiteral("e3")});
    screen->chooseEra(7);
    screen.reset();
    const QVariantMap memo = chronoMemo();
    EXPECT_EQ(memo.value(QStringLiteral("era")), 7);
    EXPECT_EQ(memo.value(QStringLiteral("sel")), QStringLiteral("e3"));
    EXPECT_EQ(memo.value(QStringLiteral("q")), QStringLiteral("세계"));
    EXPECT_EQ(memo.value(QStringLiteral("group")), QStringLiteral("전체"));
    // Seven entries match the seven names used in the cases above: group, multi, mSel, era, q,
    // scroll and sel.
    EXPECT_EQ(memo.size(), 7);

    // The single-event view neither reads nor writes the memo.
    make(600, QStringLiteral("e2"));
    // The memo holds era 7 at this point, so -1 shows that it was not read.
    EXPECT_EQ(screen->choices().eraIndex, -1);
    screen.reset();
    EXPECT_EQ(chronoMemo(), memo);
}

TEST_F(ChronoScreen, PendingScrollIsTriedTwentyOneTimesAtMost) {
    // How often it tries is the matter, not how far apart.
    TavirChronologyScreen::setPendingScrollEveryMsForTests(5);
    // The interval is a static setting, so the destructor puts the default back whichever way the
    // test is left.
    struct Restore {
        ~Restore() { TavirChronologyScreen::setPendingScrollEveryMsForTests(std::nullopt); }
    } restore;
    // Four events do not fill 99999 px, so the offset cannot be reached: the attempts end at 21
    // and the timeline stays at 0.
    chronoMemo() = {{QStringLiteral("scroll"), 99999.0}};
    make(1000);
    QTRY_VERIFY_WITH_TIMEOUT(screen->pendingScrollAttempts() == 21, 20000);
    EXPECT_EQ(screen->timeline()->offset(), 0);
    screen.reset();
    chronoMemo() = {{QStringLiteral("scroll"), 40.0}};
    // The window is 300 px high instead of 700, so that there are 40 px to scroll; the first
    // attempt then succeeds and no second one follows.
    make(1000, std::nullopt, 300);
    QTRY_VERIFY_WITH_TIMEOUT(screen->timeline()->offset() == 40, 5000);
    EXPECT_EQ(screen->pendingScrollAttempts(), 1);
}

TEST_F(ChronoScreen, SingleEventViewFindsMergedIds) {
    // The alias leads from a merged id to the event that now stands for it, so "old" shows the
    // title of e2, while "nope" has neither event nor alias.
    ChronologyDocs::alias().insert(QStringLiteral("old"), QStringLiteral("e2"));
    struct Case {
        QString id;
        QString title;
    };
    const Case cases[] = {{"e1", "오케브의 탄생"}, {"old", "솔바르의 첫 유배"}, {"nope", QString()}};
    for (const Case& c : cases) {
        make(600, c.id);
        QLabel* title = visible<QLabel>(QStringLiteral("chronoTitle"));
        if (c.title.isEmpty()) {
            EXPECT_EQ(title, nullptr);
            ASSERT_NE(visible<QLabel>(QStringLiteral("chronoNotFound")), nullptr);
            EXPECT_EQ(visible<QLabel>(QStringLiteral("chronoNotFound"))->text(), QStringLiteral("사건을 찾을 수 없습니다"));
        } else {
            ASSERT_NE(title, nullptr) << c.id.toStdString();
            EXPECT_EQ(title->text(), c.title);
        }
    }
}

TEST_F(ChronoScreen, EmptyStateOffersTheImport) {
    // Replaces the document of SetUp before the screen loads. Without events there is no panel
    // either, even at 1000 px.
    builtIn(R"({"events":[]})");
    make(1000);
    auto* body = screen->findChild<QStackedWidget*>(QStringLiteral("chronoBody"));
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->currentWidget()->objectName(), QStringLiteral("chronoEmpty"));
    EXPECT_NE(visible<QPushButton>(QStringLiteral("chronoImport")), nullptr);
    EXPECT_EQ(screen->panelWidth(), 0);
}

} // namespace
} // namespace zelvora::test

namespace zelvora::test {
namespace {

// Journeys shipped under the test's asset root: one that a built-in group lists, one of its own.
class ChronoJourneysOnScreen : public ChronoScreenFixture {
  protected:
    // The files have to be in place before a test calls make, because the screen reads the
    // journeys as it loads.
    void SetUp() override {
        ChronoScreenFixture::SetUp();
        const QString dir = AssetBundle::rootFolder() + QStringLiteral("/assets/data/journeys");
        QDir().mkpath(dir);
        const auto write = [&](const QString& id, const QByteArray& json) {
            QFile f(dir + u'/' + id + QStringLiteral(".json"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(json);
        };
        // Its three stops are dated to the day, to the month and not at all, which gives the
        // sorting below an undated stop to place.
        write(QStringLiteral("solvard_exile"), R"({"id":"solvard_exile","title_ko":"솔바르의 유배","title_en":"Solvard's Exile",
            "stops":[{"id":"s1","date_from":"1853-01-12","name_ko":"바그다드로","place_ko":"바그다드"},
                     {"id":"s2","date_from":"1863-04","name_ko":"정원"},{"id":"s3","name_ko":"날짜 없음"}]})");
        write(QStringLiteral("dannor"), R"({"id":"dannor","title_ko":"단노르 여정","title_en":"Dannor's Travels",
            "stops":[{"id":"d1","date_from":"1930","name_ko":"첫 걸음","name_en":"First steps"}]})");
        // A journey whose stop has a position that is no number is left out whole.
        write(QStringLiteral("okeb_life"), R"({"id":"okeb_life","title_ko":"오케브의 일대기","stops":[{"id":"x","lat":"35","lng":1}]})");
    }
};

// Only okeb_life has a latitude written as the text "35", yet the two other journeys are missing
// as well: one bad stop leaves no journey events and no journey groups.
TEST_F(ChronoJourneysOnScreen, OneBadPositionLeavesEveryJourneyOut) {
    make(1000); // the events load only after the journeys have
    EXPECT_TRUE(screen->filter().journeyEvents->isEmpty());
    EXPECT_TRUE(screen->filter().journeyGroups.isEmpty());
    EXPECT_FALSE(screen->filter()._groupKeys().contains(QStringLiteral("단노르 여정")));
}

TEST_F(ChronoJourneysOnScreen, StopsJoinTheirGroups) {
    // With the bad file gone before the first load, the other two are read; their three stops and
    // one stop make the four waited for.
    QFile::remove(AssetBundle::rootFolder() + QStringLiteral("/assets/data/journeys/okeb_life.json"));
    make(1000);
    QTRY_VERIFY_WITH_TIMEOUT(screen->filter().journeyEvents->size() == 4, 15000);
    const QStringList keys = screen->filter()._groupKeys();
    EXPECT_TRUE(keys.contains(QStringLiteral("단노르 여정")));
    EXPECT_FALSE(keys.contains(QStringLiteral("솔바르의 유배"))) << "listed by its built-in group";
    EXPECT_EQ(shownIds(), (QStringList{"e1", "e2", "e3", "e4"})) << "no stop under all";
    screen->chooseGroup(QStringLiteral("솔바르의 생애"));
    // The id of a stop is "jr_", the journey's id, "_" and the stop's own id. Stops are sorted in
    // among the events: e2 of 1853 comes first, and s3, which has no date, last.
    EXPECT_EQ(shownIds(), (QStringList{"e2", "jr_solvard_exile_s1", "jr_solvard_exile_s2", "jr_solvard_exile_s3"}));
    EXPECT_EQ(screen->_chipCnt(QStringLiteral("솔바르의 생애")), 4);
    screen->chooseGroup(QStringLiteral("단노르 여정"));
    EXPECT_EQ(shownIds(), QStringList{QStringLiteral("jr_dannor_d1")});
    EXPECT_EQ(screen->_tColor(QStringLiteral("단노르 여정")), QColor(0x4A148C));
    EXPECT_EQ(screen->_tColor(QStringLiteral("모르는 분류")), QColor(0x616161));
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    // Labels follow the language while the group keys stay Korean, so a lookup takes the key and
    // not the label.
    EXPECT_EQ(screen->_tLabel(QStringLiteral("단노르 여정")), QStringLiteral("Dannor's Travels"));
    EXPECT_EQ(screen->_tLabel(QStringLiteral("솔바르의 생애")), QStringLiteral("Life of Solvard"));
}

// The suite is named after the first macro argument, so this test runs under ChronoScreenFixture
// and a test filter of "ChronoScreen.*" passes it by.
TEST_F(ChronoScreenFixture, ResearchSignatureDecidesAReload) {
    make(1000);
    QSignalSpy loaded(screen.get(), &TavirChronologyScreen::loaded);
    // A change of the hub that leaves the files that are on as they were: no load.
    Q_EMIT ResearchDbHub::instance().changed();
    // A load could need a turn of the event loop to start, the pool to read and another turn to
    // publish, so these steps run before a count of zero means anything.
    QCoreApplication::processEvents();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(loaded.count(), 0);
    // Edits received from another device: a load.
    Q_EMIT ResearchDbHub::instance().remoteChanged();
    ASSERT_TRUE(loaded.count() > 0 || loaded.wait(15000));
    EXPECT_EQ(screen->_rsNow(), QStringLiteral("false|"));
}

} // namespace
} // namespace zelvora::test
