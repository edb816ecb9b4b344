// The board over 10,000 events in the fixture's columns: its first frame from cold caches against
// a floor that groups the events by track, sorts each group by year key, counts the cards and
// videos of the headers in sight and draws those headers and the visible tiles' boxes with one
// bare QPainter loop; a rebuild with an unchanged filter, and one frame of dragging a locked
// column (the move, the one alignment pass of the others, the event loop's turn and its paint).
#include "bench_support.h"
#include "board_bench_support.h"
#include "services/research/board/research_columns.h"
#include "services/research/board/research_store.h"
#include "services/research/board/rs_board_data.h"
#include "support/research_board_fixture.h"
#include "ui/research/board/views/rs_board_view.h"
#include "ui/research/board/views/rs_zoom.h"

#include <QApplication>
#include <QCursor>
#include <QPainter>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>
#include <algorithm>
#include <unordered_set>
#include <benchmark/benchmark.h>

using namespace zelvora;

namespace {

const QSize kBdWindow(1600, 900);

void bdSettle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

std::shared_ptr<const RsEventList> bdEvents() {
    return researchStore().events;
}

struct ShownBoard {
    QWidget window;
    RsBoardView* view;
    ShownBoard() {
        window.resize(kBdWindow);
        view = new RsBoardView(nullptr, bdEvents(), researchStore().stories, &window);
        view->setGeometry(window.rect());
        window.show();
        bdSettle();
        // Every column has its cards, as a board the user has looked at for a moment.
        while (view->filling()) QCoreApplication::processEvents();
    }
};

QWidget* makeBoard(QWidget* parent) {
    return new RsBoardView(nullptr, bdEvents(), researchStore().stories, parent);
}

// Each visible tile's box and every painted part in it, from a built board.
QList<bench::FloorItem> bdVisibleItems() {
    bench::ExposedHost host(kBdWindow);
    auto* view = static_cast<RsBoardView*>(makeBoard(&host.window));
    host.paintNow(view);
    bdSettle();
    // The strip stands in the zoom box's scene, not among the board's children: its tiles are
    // placed by the board's own mapping.
    QWidget* strip = view->zoomBox()->child();
    QList<bench::FloorItem> out;
    const QStringList names = {QStringLiteral("rsEventCard"), QStringLiteral("rsStoryCard")};
    for (QWidget* card : strip->findChildren<QWidget*>()) {
        if (!names.contains(card->objectName())) continue;
        const auto onBoard = view->rectOnBoard(card);
        if (!onBoard) continue;
        const QRectF box = onBoard->translated(view->mapTo(&host.window, QPoint(0, 0)));
        if (!box.intersects(QRectF(host.window.rect()))) continue;
        out << bench::floorItemsOfCard(card, box);
    }
    return out;
}

// A header the board shows in the window: its box, its column's label and member tracks.
struct BdFloorHead {
    QRectF box;
    QString label;
    QString base;
    QStringList members;
};

QList<BdFloorHead> bdVisibleHeads() {
    bench::ExposedHost host(kBdWindow);
    auto* view = static_cast<RsBoardView*>(makeBoard(&host.window));
    host.paintNow(view);
    bdSettle();
    QList<BdFloorHead> out;
    for (const QString& key : view->columns()) {
        const auto onBoard = view->rectOnBoard(view->header(key));
        if (!onBoard) continue;
        const QRectF box = onBoard->translated(view->mapTo(&host.window, QPoint(0, 0)));
        if (!box.intersects(QRectF(host.window.rect()))) continue;
        out << BdFloorHead{box, rsColLabel(key), rsVidBase(key), rsMembers(rsVidBase(key))};
    }
    return out;
}

// The floor: the events grouped by track and each group sorted by its year key; the headers in
// sight counted (cards, and distinct videos of the column's own track) and drawn with the
// visible tiles' items by one bare widget in the same mapped window.
void BM_BoardFloor(benchmark::State& state) {
    const QList<bench::FloorItem> items = bdVisibleItems();
    const QList<BdFloorHead> heads = bdVisibleHeads();
    const auto events = bdEvents();
    bench::ExposedHost host(kBdWindow);
    const auto make = [&items](QWidget* parent) { return new bench::FloorCanvas(items, {}, parent); };
    if (!bench::checkPaintsInTime(state, host, make)) return;
    for (auto _ : state) {
        QHash<QString, RsEventList> byTrack;
        for (const auto& e : *events) byTrack[e->track] << e;
        QList<bench::FloorItem> drawn = items;
        for (const BdFloorHead& head : heads) {
            qsizetype cards = 0;
            for (const QString& track : head.members) cards += byTrack.value(track).size();
            std::unordered_set<std::string> videos;
            for (const auto& e : byTrack.value(head.base)) {
                const auto kind = e->extra.is_object() ? e->extra.find("cardKind") : e->extra.end();
                if (kind == e->extra.end() || !kind->is_string() || kind->get_ref<const std::string&>() != "video") continue;
                const auto id = e->extra.find("videoId");
                videos.insert(id != e->extra.end() && id->is_string() ? id->get_ref<const std::string&>() : std::string());
            }
            drawn << bench::FloorItem{head.box, {}, 0}
                  << bench::FloorItem{head.box.adjusted(8, 6, -8, -6), head.label + u' ' + QString::number(cards), 1};
            if (!videos.empty())
                drawn << bench::FloorItem{QRectF(head.box.topLeft() + QPointF(6, 5), QSizeF(70, 24)),
                                          QStringLiteral("영상 ") + QString::number(videos.size()), 2};
        }
        qsizetype sorted = 0;
        for (auto it = byTrack.cbegin(); it != byTrack.cend(); ++it) {
            std::vector<std::pair<qint64, const ResearchEvent*>> keyed;
            keyed.reserve(size_t(it->size()));
            for (const auto& e : *it) keyed.push_back({rsYearKey(*e), e.get()});
            std::stable_sort(keyed.begin(), keyed.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            sorted += qsizetype(keyed.size());
        }
        benchmark::DoNotOptimize(sorted);
        std::unique_ptr<QWidget> canvas(new bench::FloorCanvas(drawn, {}, &host.window));
        host.paintNow(canvas.get());
        state.PauseTiming();
        canvas.reset();
        bdSettle();
        state.ResumeTiming();
    }
    int tiles = 0;
    for (const auto& it : items) tiles += it.kind == 0 ? 1 : 0;
    state.counters["tiles"] = tiles;
    state.counters["items"] = double(items.size());
    state.counters["heads"] = double(heads.size());
    state.counters["sorted"] = double(events->size());
}
BENCHMARK(BM_BoardFloor)->Unit(benchmark::kMillisecond);

// A board of its own each time, so every column is sorted anew: up to its first frame painted in
// the mapped window.
void BM_BoardColdFirstFrame(benchmark::State& state) {
    bench::ExposedHost host(kBdWindow);
    if (!bench::checkPaintsInTime(state, host, makeBoard)) return;
    qsizetype columns = 0;
    qsizetype sortedCards = 0;
    for (auto _ : state) {
        std::unique_ptr<QWidget> view(makeBoard(&host.window));
        host.paintNow(view.get());
        auto* board = static_cast<RsBoardView*>(view.get());
        columns = board->columns().size();
        sortedCards = 0;
        for (const QString& key : board->columns()) sortedCards += board->ctl()->colCache.value(key).cards.size();
        state.PauseTiming();
        view.reset();
        bdSettle();
        state.ResumeTiming();
    }
    state.counters["columns"] = double(columns);
    state.counters["sorted"] = double(sortedCards);
    bench::setTarget(state, "BM_BoardFloor", 2);
}
BENCHMARK(BM_BoardColdFirstFrame)->Unit(benchmark::kMillisecond);

// The same lists again: every column's data is reused; the columns are laid out and painted.
void BM_BoardRebuildSameFilter(benchmark::State& state) {
    ShownBoard shown;
    const int runs = shown.view->ctl()->colDataRuns;
    for (auto _ : state) {
        shown.view->rebuild();
        shown.window.repaint();
        state.PauseTiming();
        bdSettle();
        state.ResumeTiming();
    }
    if (shown.view->ctl()->colDataRuns != runs) state.SkipWithError("a column was sorted again");
    bench::setTimeTarget(state, 16);
}
BENCHMARK(BM_BoardRebuildSameFilter)->Unit(benchmark::kMillisecond);

// The paint events a widget receives.
class BdPaints : public QObject {
  public:
    explicit BdPaints(QWidget* widget) { widget->installEventFilter(this); }
    qint64 count = 0;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++count;
        return false;
    }
};

// One frame of dragging a locked column with two fingers on a touchpad: the move delivered to
// what lies under the pointer, then the event loop's turn, which runs what the move posted (the
// line's chips, the cells it dropped) and paints the frame.
void BM_BoardLockedDragFrame(benchmark::State& state) {
    ShownBoard shown;
    RsBoardView* view = shown.view;
    // Every column filled and the alignment settled before the frames are counted.
    for (int i = 0; i < 40; ++i) bdSettle();
    view->_boardAlignTo(1850);
    while (view->ctl()->busy > 0) QCoreApplication::processEvents();
    bdSettle();
    RsBdColumnList* list = view->list(view->columns().value(0));
    if (!list) {
        state.SkipWithError("no column");
        return;
    }
    QWidget* port = list->viewport();
    // The pointer rests over the middle of the column, the screen's as well as the events': the
    // move lands on the card there, and the cards that come under it are hovered as a user's are.
    const QPoint pointer = port->mapTo(&shown.window, port->rect().center());
    QCursor::setPos(shown.window.mapToGlobal(pointer));
    const BdPaints painted(port);
    // The touchpad's events come as the window system's do, to the widget under the pointer and
    // on to the one that takes them, which holds the rest of the gesture.
    const auto scroll = [&](Qt::ScrollPhase phase, int dy) {
        QWidget* under = shown.window.childAt(pointer);
        if (!under) under = &shown.window;
        const QPointF at = under->mapFrom(&shown.window, QPointF(pointer));
        QWheelEvent move(at, under->mapToGlobal(at), QPoint(0, dy), QPoint(0, dy), Qt::NoButton, Qt::NoModifier, phase, false);
        // Delivered as the window system's own: sendEvent would make it the program's, which
        // goes to the card alone.
        QSpontaneKeyEvent::setSpontaneous(&move);
        qApp->notify(under, &move);
    };
    scroll(Qt::ScrollBegin, 0);
    bdSettle();
    // The cells the alignment dropped go as they would in the idle turns before a user's drag:
    // the loop below deletes what each frame drops, and the first frame would delete these too.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const int passes = view->passCount();
    int step = 40;
    qint64 frames = 0;
    qint64 shownFrames = 0;
    // A gesture: a second of the drag.
    for (auto _ : bench::frames(state, 60)) {
        if (list->scrollOffset() + step > list->maxScrollOffset() || list->scrollOffset() + step < 0) step = -step;
        const int from = list->scrollOffset();
        const qint64 paints = painted.count;
        scroll(Qt::ScrollUpdate, -step);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ++frames;
        if (list->scrollOffset() != from && painted.count > paints) ++shownFrames;
    }
    scroll(Qt::ScrollEnd, 0);
    if (shownFrames < frames) state.SkipWithError("a frame of the drag did not move the column or did not paint it");
    state.counters["passes_per_frame"] = frames ? double(view->passCount() - passes) / double(frames) : 0;
    state.counters["columns"] = double(view->columns().size());
    bench::setTimeTarget(state, 16, "a frame");
}
BENCHMARK(BM_BoardLockedDragFrame)->Unit(benchmark::kMillisecond)->Iterations(300);

void prepare() {
    Preferences::setInstance(std::make_unique<MemoryPreferences>());
    L10nService::instance().ensureLoaded();
    test::RsBoardFixture fixture;
    fixture.adopt();
}

} // namespace

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv, prepare);
}
