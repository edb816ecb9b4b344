// The faith calendar page over 5,000 events and 3,000 chronology entries: opening it until the
// grid shows and until the whole page stands, beside the raw SELECT of the same rows, and the
// rebuilds a month step, a day tap and a ticked prayer cost.
#include "bench_support.h"
#include "paint_count.h"
#include "repositories/tavir_calendar_repository.h"
#include "services/calendar/fast_location.h"
#include "services/records/chronology_lookups.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "support/await_task.h"
#include "ui/calendar/calendar_event_picker.h"
#include "ui/calendar/chrono_day_section.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/calendar/tavir_calendar_mobile_screen.h"

#include <cstdio>
#include <cstdlib>
#include <QApplication>
#include <QMouseEvent>
#include <QToolButton>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <nlohmann/json.hpp>

using namespace zelvora;

namespace {

constexpr int kCalEvents = 5000;
constexpr int kCalChrono = 3000;

QTemporaryDir& calFolder() {
    static QTemporaryDir dir;
    return dir;
}

void prepareCalendar() {
    bench::openEmptyWorkspace(calFolder());
    TavirCalendarRepository& repo = TavirCalendarRepository::instance();
    repo.ensureTables();
    QRandomGenerator rng(23);
    database().sql().transaction([&] {
        for (int i = 0; i < kCalEvents; ++i) {
            const QDate day = QDate(2024, 1, 1).addDays(rng.bounded(4 * 365));
            CommunityEvent e = CommunityEvent::make(QDateTime(day, QTime(0, 0)), QStringLiteral("모임 ") + bench::hangulSyllables(rng, 8));
            e.id = QStringLiteral("ev-%1").arg(1700000000000000LL + i);
            if (i % 3 == 0) {
                e.time = QStringLiteral("%1:%2").arg(rng.bounded(24), 2, 10, QChar(u'0')).arg(rng.bounded(60), 2, 10, QChar(u'0'));
                e.remind = QStringLiteral("300,10");
            }
            if (i % 5 == 0) e.note = QStringLiteral("[DR1]HP|%1|%2\n").arg(i).arg(i % 70) + bench::hangulSyllables(rng, 60);
            repo.upsertEvent(e);
        }
    });
    static const char* tracks[] = {"솔바르 생애", "오케브 생애", "메로넬 생애", "단노르 생애", "신앙의 영웅", "세계 타비르 역사"};
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (int i = 0; i < kCalChrono; ++i)
        list.push_back({{"id", "c" + std::to_string(i)},
                        {"track", tracks[i % 6]},
                        {"year", std::to_string(1817 + rng.bounded(200))},
                        {"mon", 1 + rng.bounded(12)},
                        {"day", rng.bounded(29)},
                        {"title", bench::hangulSyllables(rng, 12).toStdString()}});
    ListDbSyncService::instance().put(QStringLiteral("chronology_user_v1"), QString::fromStdString(list.dump()));
    test::awaitTask(FastLocationService::instance().set(FastCity::all().first().toPlace(true)));
    TavirCalendarMobileScreen::setClockForTests([] { return QDateTime(QDate(2026, 3, 5), QTime(9, 0)); });
}

void BM_CalRawEventsSelect(benchmark::State& state) {
    bench::RawStatements raw(bench::workspaceDatabasePath(calFolder()), "SELECT * FROM community_events ORDER BY date");
    if (!raw.error().empty()) {
        state.SkipWithError(raw.error().c_str());
        return;
    }
    for (auto _ : state)
        if (raw.run() != kCalEvents) state.SkipWithError("not every event");
}
BENCHMARK(BM_CalRawEventsSelect)->Unit(benchmark::kMillisecond)->UseRealTime();

double calRawMedianMs() {
    bench::RawStatements raw(bench::workspaceDatabasePath(calFolder()), "SELECT * FROM community_events ORDER BY date");
    std::vector<double> ms;
    for (int i = 0; i < 7; ++i) {
        QElapsedTimer t;
        t.start();
        raw.run();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

// From construction to the painted grid with the events in it.
void BM_CalendarOpen(benchmark::State& state) {
    for (auto _ : state) {
        TavirCalendarMobileScreen screen;
        screen.resize(420, 900);
        screen.show();
        if (!QTest::qWaitFor([&] { return !screen.loading() && screen.place(); }, 15000)) state.SkipWithError("no grid");
        (void)screen.grab(); // one paint of what shows
        benchmark::DoNotOptimize(screen.events().size());
    }
    bench::setTarget(state, "BM_CalRawEventsSelect", 0, 1.5 * calRawMedianMs() + 16, "1.5x the raw SELECT plus one frame");
}
BENCHMARK(BM_CalendarOpen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// The same opening until the whole page stands: the sections below the first screen, built after
// its first frame, and the frame after that.
void BM_CalendarOpenSettled(benchmark::State& state) {
    for (auto _ : state) {
        TavirCalendarMobileScreen screen;
        screen.resize(420, 900);
        screen.show();
        if (!QTest::qWaitFor([&] { return !screen.loading() && screen.place(); }, 15000)) state.SkipWithError("no grid");
        (void)screen.grab(); // the first frame
        // The event loop's turn after it, which builds what the first frame left out.
        QCoreApplication::sendPostedEvents();
        if (!screen.settled()) state.SkipWithError("not settled");
        (void)screen.grab();
        benchmark::DoNotOptimize(screen.events().size());
    }
    bench::setTarget(state, "BM_CalRawEventsSelect", 0, 1.5 * calRawMedianMs() + 16, "1.5x the raw SELECT plus one frame");
}
BENCHMARK(BM_CalendarOpenSettled)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// One page for the rebuild benchmarks, left to the end of the process: it must not outlive the
// application object that a static would.
TavirCalendarMobileScreen* calOpenScreen() {
    static TavirCalendarMobileScreen* s = nullptr;
    if (!s) {
        s = new TavirCalendarMobileScreen;
        s->resize(420, 900);
        s->show();
        // The rebuilds below would otherwise time a page still loading: the run stops instead.
        if (!QTest::qWaitFor([&] { return !s->loading() && s->place() && s->chronoSection()->loaded(); }, 30000)) {
            std::fprintf(stderr, "the calendar did not finish loading\n");
            std::exit(1);
        }
        // Its first frame, and the turn after it that builds the sections it left out: every
        // rebuild below starts from the whole page.
        (void)s->grab();
        QCoreApplication::sendPostedEvents();
    }
    return s;
}

// A tap on a shown button, its press and release delivered as the application delivers them.
void tap(QWidget& button) {
    const QPointF at = QRectF(button.rect()).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, button.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&button, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, button.mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&button, &release);
}

// The page's shown month arrow: the header is made again with every month.
QToolButton* monthArrow(QWidget& page, int delta) {
    for (QToolButton* b : page.findChildren<QToolButton*>(delta > 0 ? QStringLiteral("monthNext") : QStringLiteral("monthPrev")))
        if (b->isVisible()) return b;
    return nullptr;
}

void BM_CalendarMonthStep(benchmark::State& state) {
    TavirCalendarMobileScreen* s = calOpenScreen();
    if (!s->settled()) state.SkipWithError("not the whole page");
    QCoreApplication::processEvents();
    bench::PaintCount painted(*s, bench::PaintCount::Of::window);
    int delta = 1;
    // A gesture: a year stepped through, a month a frame (forth and back in turns). A frame is a
    // tap on the month's arrow and the event loop turned: the layouts the rebuild asked for, the
    // old body's deletion, until the paint of the new month.
    for (auto _ : bench::frames(state, 12)) {
        painted.frameBegins();
        QToolButton* arrow = monthArrow(*s, delta);
        if (!arrow) {
            state.SkipWithError("no month arrow");
            break;
        }
        tap(*arrow);
        painted.turnUntilPainted();
        painted.frameEnds();
        delta = -delta;
    }
    if (!painted.everyFramePainted()) state.SkipWithError("a step did not paint the page");
    bench::setTimeTarget(state, 16);
}
BENCHMARK(BM_CalendarMonthStep)->Unit(benchmark::kMillisecond)->UseRealTime();

// The shown cell of a day of the month: the grid is made again with every selection.
QWidget* dayCell(QWidget& page, int day) {
    for (QWidget* cell : page.findChildren<QWidget*>(QStringLiteral("dayCell")))
        if (cell->isVisible() && cell->property("day").toInt() == day) return cell;
    return nullptr;
}

// A tap on a day of the month and the event loop turned: the layouts the rebuild asked for, the
// old body's deletion, until the page has painted the new day.
void BM_CalendarDayTap(benchmark::State& state) {
    TavirCalendarMobileScreen* s = calOpenScreen();
    if (!s->settled()) state.SkipWithError("not the whole page");
    QCoreApplication::processEvents();
    bench::PaintCount painted(*s, bench::PaintCount::Of::window);
    // Never the day already picked, whose tap changes nothing.
    int d = s->theDay().day() % 28 + 1;
    for (auto _ : state) {
        painted.frameBegins();
        QWidget* cell = dayCell(*s, d);
        if (!cell) {
            state.SkipWithError("no cell of the day");
            break;
        }
        tap(*cell);
        painted.turnUntilPainted();
        painted.frameEnds();
        d = d % 28 + 1;
    }
    if (!painted.everyFramePainted()) state.SkipWithError("a tap did not paint the page");
    bench::setTimeTarget(state, 16);
}
BENCHMARK(BM_CalendarDayTap)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CalendarPrayTick(benchmark::State& state) {
    TavirCalendarMobileScreen* s = calOpenScreen();
    if (!s->settled()) state.SkipWithError("not the whole page");
    QCoreApplication::processEvents();
    bench::PaintCount painted(*s, bench::PaintCount::Of::window);
    for (auto _ : state) {
        painted.frameBegins();
        // Marks and unmarks in turns, so every repetition starts from the same marks; each ends
        // with the old body's deletion (asked for: the toggle runs from here, not from an event)
        // and the event loop turned until the page has painted the new mark.
        test::awaitTask(s->_togglePray(s->theDay(), QStringLiteral("morning")));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        painted.turnUntilPainted();
        painted.frameEnds();
    }
    if (!painted.everyFramePainted()) state.SkipWithError("a tick did not paint the page");
    bench::setTimeTarget(state, 16);
}
BENCHMARK(BM_CalendarPrayTick)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(40);

// The share button's selection sheet over every event, from the call until it has painted.
void BM_CalendarPickSheetOpen(benchmark::State& state) {
    TavirCalendarMobileScreen* s = calOpenScreen();
    const QList<CommunityEvent> all = TavirCalendarRepository::instance().allEvents();
    if (all.size() != kCalEvents) state.SkipWithError("not every event");
    QCoreApplication::processEvents();
    bench::PaintCount painted(*s, bench::PaintCount::Of::window);
    for (auto _ : state) {
        painted.frameBegins();
        auto task = s->_pickEvents(all);
        auto* picker = s->window()->findChild<CalendarEventPicker*>();
        if (!picker) {
            state.SkipWithError("no sheet");
            break;
        }
        // The sheet's first frame on screen: the event loop turned until the window has painted.
        painted.turnUntilPainted();
        painted.frameEnds();
        state.PauseTiming();
        ModalOverlay::finishFrom(picker, QVariant());
        test::awaitTask(std::move(task));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    if (!painted.everyFramePainted()) state.SkipWithError("the sheet did not paint");
    bench::setTimeTarget(state, 100);
}
BENCHMARK(BM_CalendarPickSheetOpen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

} // namespace

int main(int argc, char** argv) {
    const int rc = zelvora::bench::runBenchmarks(argc, argv, prepareCalendar);
    return rc;
}
