// The year line over 1,000 date labels (2,000 events) and the table over 12,000 cards.
// Year line: a zoom step and a scroll frame at 100 % (each must stay within 16 ms); at the fit
// zoom, where every column is in view and built, a frame against a bare QPainter loop that draws
// the same card boxes, titles, marks, notes and chips plainly at that scale. Table: its first
// paint against a bare QPainter loop over the visible rows' five texts, and a scroll frame
// (within 16 ms).
#include "bench_support.h"
#include "board_bench_support.h"
#include "services/research/board/research_store.h"
#include "services/research/board/research_tracks.h"
#include "ui/research/board/cards/rs_card_tile.h"
#include "ui/research/board/views/rs_hscroll_view.h"
#include "ui/research/board/views/rs_table_view.h"
#include "ui/research/board/views/rs_year_line_body.h"
#include "ui/research/board/views/rs_year_line_view.h"
#include "ui/research/board/views/rs_zoom.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsProxyWidget>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <numeric>
#include <benchmark/benchmark.h>

using namespace zelvora;

namespace {

constexpr int kLineLabels = 1000;
constexpr int kTableCards = 12000;
const QSize kWindow(1200, 800);

struct Lists {
    std::shared_ptr<const RsEventList> events;
    std::shared_ptr<const RsStoryList> stories;
};

Lists makeLists(int labels, int perLabel, int storyEvery) {
    const QStringList tracks = {kRsTracks()[0], QStringLiteral("Column A"), QStringLiteral("Column B")};
    auto events = std::make_shared<RsEventList>();
    auto stories = std::make_shared<RsStoryList>();
    for (int i = 0; i < labels; ++i) {
        const QString year = QString::number(1000 + i);
        for (int k = 0; k < perLabel; ++k) {
            auto e = std::make_shared<ResearchEvent>(QStringLiteral("e%1_%2").arg(i).arg(k), QString(),
                                                     tracks[(i + k) % tracks.size()]);
            e->year = year;
            e->title = QStringLiteral("사건 %1 — 바그다드에서 콘스탄티노플로 %2").arg(i).arg(k);
            e->people = {QStringLiteral("인물 %1").arg(i % 90)};
            e->places = {QStringLiteral("아카")};
            e->sources = {QStringLiteral("src")};
            *events << e;
        }
        if (storyEvery > 0 && i % storyEvery == 0) {
            auto s = std::make_shared<ResearchStory>(QStringLiteral("s%1").arg(i));
            s->year = year;
            s->title = QStringLiteral("이야기 %1").arg(i);
            *stories << s;
        }
    }
    return {events, stories};
}

const Lists& lineLists() {
    static const Lists l = makeLists(kLineLabels, 2, 0);
    return l;
}

const Lists& tableLists() {
    static const Lists l = makeLists(kTableCards / 4, 4, 0);
    return l;
}

void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

struct ShownLine {
    QWidget window;
    RsYearLineView* view;
    ShownLine() {
        window.resize(kWindow);
        view = new RsYearLineView(nullptr, lineLists().events, lineLists().stories, &window);
        view->setGeometry(window.rect());
        window.show();
        settle();
    }
    void fit() {
        view->_setHlZoom(rsHlFitZoom(double(kLineLabels) * kHlColW, view->viewportWidth()));
        settle();
        window.repaint();
        settle();
    }
    // The frames after a zoom that make the columns' pictures left over by the first.
    void sharpen() {
        for (int i = 0; i < 100000 && view->body()->picturesPending(); ++i) QCoreApplication::processEvents();
    }
};

// A gesture of scrolling or zooming: a second of its frames.
constexpr int kGesture = 60;

void BM_HlZoomStep100(benchmark::State& state) {
    ShownLine shown;
    shown.view->hlCtl()->jumpTo(30000);
    settle();
    bool in = true;
    for (auto _ : bench::frames(state, kGesture)) {
        shown.view->_setHlZoom(in ? 1.4 : 1.0);
        in = !in;
        settle();
        shown.window.repaint();
    }
    bench::setTimeTarget(state, 16);
}
BENCHMARK(BM_HlZoomStep100)->Unit(benchmark::kMillisecond)->Iterations(5 * kGesture);

void BM_HlScrollFrame100(benchmark::State& state) {
    ShownLine shown;
    RsHScrollCtl* ctl = shown.view->hlCtl();
    int step = 97;
    for (auto _ : bench::frames(state, kGesture)) {
        if (ctl->offset() + step > ctl->maxExtent() || ctl->offset() + step < 0) step = -step;
        ctl->jumpTo(ctl->offset() + step);
        shown.window.repaint();
        settle();
    }
    bench::setTimeTarget(state, 16);
}
BENCHMARK(BM_HlScrollFrame100)->Unit(benchmark::kMillisecond)->Iterations(5 * kGesture);

// What one card paints, as plain items: a text in its box, or a chip (a rounded box with a dot
// for its icon and its label).
struct LineItem {
    QRect rect;
    QString text;
    enum Kind { Left, Right, Chip } kind = Left;
};

// The card boxes of the built columns and the items each paints, in units.
struct LineBoxes {
    QList<QRect> boxes;
    QStringList texts;
    QList<QList<LineItem>> items;
    double zoom = 1;
};

QList<LineItem> itemsOf(const RsTileCard* card, const QPoint& at) {
    QList<LineItem> out;
    for (const QString& part : card->partNames()) {
        const QList<RsChip>& chips = card->chipsOf(part);
        for (int i = 0; i < chips.size(); ++i)
            out << LineItem{card->chipRect(part, i).translated(at), chips[i].label, LineItem::Chip};
        if (!chips.isEmpty() || part == QStringLiteral("rsTileTitle")) continue;
        out << LineItem{card->partRect(part).translated(at), card->partText(part),
                        part == QStringLiteral("rsTileMeta") ? LineItem::Right : LineItem::Left};
    }
    return out;
}

LineBoxes lineBoxes() {
    ShownLine shown;
    shown.fit();
    LineBoxes out;
    out.zoom = shown.view->zoom();
    QWidget* block = shown.view->zoomBox()->child();
    // Far out the columns are widgets of their own, not children of the block: each card is
    // placed by its column's place in the body.
    RsYearLineBody* body = shown.view->body();
    const QPoint bodyAt = body->mapTo(block, QPoint(0, 0));
    const auto [from, to] = shown.view->window();
    for (int k = from; k < to; ++k) {
        QWidget* col = shown.view->column(k);
        if (!col) continue;
        for (QWidget* card : col->findChildren<QWidget*>()) {
            if (card->objectName() != QStringLiteral("rsEventCard") && card->objectName() != QStringLiteral("rsStoryCard"))
                continue;
            out.boxes << QRect(bodyAt + body->cardRect(card).topLeft(), card->size());
            out.texts << card->accessibleName();
            const auto* tile = qobject_cast<const RsTileCard*>(card);
            out.items << (tile ? itemsOf(tile, out.boxes.last().topLeft()) : QList<LineItem>{});
        }
    }
    return out;
}

class LineFloorCanvas : public QWidget {
  public:
    explicit LineFloorCanvas(const LineBoxes& boxes) : _b(boxes) {}

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(_b.zoom, _b.zoom);
        QFont title = font();
        title.setPointSizeF(13);
        title.setBold(true);
        QFont small = font();
        small.setPointSizeF(10);
        for (int i = 0; i < _b.boxes.size(); ++i) {
            const QRect& r = _b.boxes[i];
            p.setPen(QPen(QColor(0x4A, 0x14, 0x8C, 110), 1));
            p.setBrush(QColor(0xFF, 0xF8, 0xE8));
            p.drawRoundedRect(QRectF(r), 9, 9);
            p.setFont(title);
            p.setPen(Qt::black);
            p.drawText(r.adjusted(10, 10, -10, -10), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, _b.texts[i]);
            p.setFont(small);
            for (const LineItem& item : _b.items[i]) {
                if (item.kind == LineItem::Chip) {
                    p.setPen(QColor(0x00, 0x69, 0x5C));
                    p.setBrush(QColor(0x00, 0x69, 0x5C, 18));
                    p.drawRoundedRect(QRectF(item.rect), 10, 10);
                    p.drawEllipse(QRectF(item.rect.left() + 6, item.rect.center().y() - 5, 10, 10));
                    p.drawText(item.rect.adjusted(19, 0, -5, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                               item.text);
                } else {
                    p.setPen(Qt::darkGray);
                    p.drawText(item.rect,
                               (item.kind == LineItem::Right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop |
                                   Qt::TextWordWrap,
                               item.text);
                }
            }
        }
    }

  private:
    const LineBoxes& _b;
};

void BM_HlFitFloor(benchmark::State& state) {
    const LineBoxes boxes = lineBoxes();
    LineFloorCanvas canvas(boxes);
    canvas.resize(kWindow);
    canvas.show();
    settle();
    QImage frame(kWindow, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : bench::frames(state, kGesture)) canvas.render(&frame);
    state.counters["boxes"] = double(boxes.boxes.size());
    state.counters["items"] = double(std::accumulate(boxes.items.begin(), boxes.items.end(), qsizetype(0),
                                                     [](qsizetype n, const QList<LineItem>& l) { return n + l.size(); }));
}
// Some 75 ms a frame, a gesture over four seconds: three gestures, the fewest whose median make
// bench takes from one repetition, where five took nine seconds more of the same frames.
BENCHMARK(BM_HlFitFloor)->Unit(benchmark::kMillisecond)->Iterations(3 * kGesture);

// The first frame of the whole line at the fit zoom, every column built: the zoom box's kept
// picture of its cards is dropped before each frame, as a zoom or an edit drops it, so that the
// frame draws every card rather than copying the picture of the one before.
void BM_HlFitFrame(benchmark::State& state) {
    ShownLine shown;
    shown.fit();
    shown.sharpen();
    QGraphicsItem* cards = nullptr;
    for (QGraphicsItem* item : shown.view->zoomBox()->scene()->items())
        if (qgraphicsitem_cast<QGraphicsProxyWidget*>(item)) cards = item;
    if (!cards || cards->cacheMode() == QGraphicsItem::NoCache) {
        state.SkipWithError("the zoom box keeps no picture to drop");
        return;
    }
    const QGraphicsItem::CacheMode mode = cards->cacheMode();
    QImage frame(kWindow, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : bench::frames(state, kGesture)) {
        cards->setCacheMode(QGraphicsItem::NoCache);
        cards->setCacheMode(mode);
        shown.window.render(&frame);
    }
    state.counters["columns"] = double(shown.view->window().second - shown.view->window().first);
    bench::setTarget(state, "BM_HlFitFloor", 2);
}
BENCHMARK(BM_HlFitFrame)->Unit(benchmark::kMillisecond)->Iterations(5 * kGesture);

// When each paint of the zoom box's viewport ends: a frame is over when its paint is.
class FrameEnds : public QObject {
  public:
    explicit FrameEnds(QWidget* viewport) : _viewport(viewport) {
        _clock.start();
        viewport->installEventFilter(this);
    }
    qint64 now() const { return _clock.nsecsElapsed(); }
    qsizetype count() const { return _ends.size(); }
    qint64 end(qsizetype i) const { return _ends[i]; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != _viewport || event->type() != QEvent::Paint || _inPaint) return false;
        _inPaint = true;
        QCoreApplication::sendEvent(watched, event);
        _inPaint = false;
        _ends << _clock.nsecsElapsed();
        return true;
    }

  private:
    QWidget* _viewport;
    QElapsedTimer _clock;
    QList<qint64> _ends;
    bool _inPaint = false;
};

// A zoom step near the fit zoom, each to a scale not shown before, with every column built: the
// first frame at a new scale, where no card nor column has a picture yet, from the zoom to the end
// of the frame's paint. It makes what pictures it can in its share of time and shows the rest from
// the scale before. "next_ms": the frame after it, from the end of the first to the end of its own
// paint, which makes more of them; "worst_ms": the worst of both frames over a gesture of 30 steps.
void BM_HlFitZoomStep(benchmark::State& state) {
    ShownLine shown;
    shown.fit();
    shown.sharpen();
    const double fit = shown.view->zoom();
    FrameEnds frames(shown.view->zoomBox()->viewport());
    int step = 0;
    double next = 0;
    int nexts = 0;
    bench::GestureFrames worst(kGesture);
    for (auto _ : state) {
        const qsizetype before = frames.count();
        const qint64 start = frames.now();
        shown.view->_setHlZoom(fit * (1 + 1e-4 * (++step % 5000)));
        for (int i = 0; i < 1000 && frames.count() == before; ++i) QCoreApplication::processEvents();
        if (frames.count() == before) {
            state.SkipWithError("the zoom drew no frame");
            return;
        }
        const double first = double(frames.end(before) - start) / 1e6;
        state.SetIterationTime(first / 1e3);
        worst.add(first);
        settle();
        shown.window.repaint();
        if (frames.count() > before + 1) {
            const double ms = double(frames.end(before + 1) - frames.end(before)) / 1e6;
            next += ms;
            ++nexts;
            worst.add(ms);
        }
    }
    state.counters["columns"] = double(shown.view->window().second - shown.view->window().first);
    state.counters["next_ms"] = nexts ? next / nexts : 0;
    worst.report(state);
    bench::setTimeTarget(state, 16);
}
BENCHMARK(BM_HlFitZoomStep)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5 * kGesture / 2);

// The same step and every frame after it until each column is drawn from its own picture at the
// new scale: all the work of a new scale.
void BM_HlFitZoomStepSharp(benchmark::State& state) {
    ShownLine shown;
    shown.fit();
    shown.sharpen();
    const double fit = shown.view->zoom();
    int step = 0;
    int frames = 0;
    for (auto _ : state) {
        shown.view->_setHlZoom(fit * (1 + 1e-4 * (++step % 5000)));
        settle();
        shown.window.repaint();
        ++frames;
        while (shown.view->body()->picturesPending()) {
            QCoreApplication::processEvents();
            ++frames;
        }
    }
    state.counters["columns"] = double(shown.view->window().second - shown.view->window().first);
}
BENCHMARK(BM_HlFitZoomStepSharp)->Unit(benchmark::kMillisecond);

// "All" from 100 %: building every column and the first frame after it.
void BM_HlFitFromHundred(benchmark::State& state) {
    ShownLine shown;
    for (auto _ : state) {
        shown.fit();
        state.PauseTiming();
        shown.view->_setHlZoom(1);
        settle();
        shown.window.repaint();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_HlFitFromHundred)->Unit(benchmark::kMillisecond)->Iterations(5);

// --- the table -----------------------------------------------------------------------------------

struct TableRows {
    QList<QRectF> cells;
    QStringList texts;
    QList<int> weights;
    // The rows the table tints (the core life tracks' events), with their edge.
    QList<QRectF> tints;
    QList<bench::FloorBar> bars;
};

TableRows tableRows() {
    QWidget window;
    window.resize(kWindow);
    auto* table = new RsTableView(nullptr, tableLists().events, tableLists().stories, &window);
    table->setGeometry(window.rect());
    window.show();
    settle();
    window.repaint();
    TableRows out;
    out.bars = bench::floorBarsOf(table, &window);
    for (int r = 0; r < int(table->rows().size()); ++r) {
        const double top = table->rowTop(r);
        if (top > table->viewport()->height()) break;
        const QStringList texts = table->cellTexts(r);
        const RsTbRow& row = table->rows()[size_t(r)];
        if (row.kind == RsTbRow::Event && rsTbHighlighted(row.event->track))
            out.tints << QRectF(RsTableView::kMarginX, top,
                                std::accumulate(RsTableView::kWidths.begin(), RsTableView::kWidths.end(), 0),
                                table->rowHeight(r));
        double x = RsTableView::kMarginX;
        for (int c = 0; c < texts.size(); ++c) {
            out.cells << QRectF(x + RsTableView::kPadX, top + RsTableView::kPadY, RsTableView::kWidths[size_t(c)] - 8,
                                table->rowHeight(r));
            out.texts << texts[c];
            out.weights << (c == 0 ? 800 : c == 1 ? 700 : c == 2 ? 600 : 400);
            x += RsTableView::kWidths[size_t(c)];
        }
    }
    return out;
}

class TableFloorCanvas : public QWidget {
  public:
    TableFloorCanvas(const TableRows& rows, QWidget* parent) : QWidget(parent), _r(rows) {
        bench::addFloorBars(this, rows.bars);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QFont f = font();
        f.setPointSizeF(11.5);
        for (const QRectF& t : _r.tints) {
            p.fillRect(t, QColor(0xFF, 0xF4, 0xE0));
            p.fillRect(QRectF(t.left(), t.top(), 3, t.height()), QColor(0xE0, 0xB0, 0x40));
        }
        for (int i = 0; i < _r.cells.size(); ++i) {
            f.setWeight(QFont::Weight(_r.weights[i]));
            p.setFont(f);
            p.drawText(_r.cells[i], Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, _r.texts[i]);
        }
    }

  private:
    const TableRows& _r;
};

QWidget* makeTable(QWidget* parent) {
    return new RsTableView(nullptr, tableLists().events, tableLists().stories, parent);
}

// The same cells drawn by one bare widget made in a mapped window.
void BM_TbFloor(benchmark::State& state) {
    const TableRows rows = tableRows();
    bench::ExposedHost host(kWindow);
    const auto make = [&rows](QWidget* parent) { return new TableFloorCanvas(rows, parent); };
    if (!bench::checkPaintsInTime(state, host, make)) return;
    for (auto _ : state) {
        std::unique_ptr<QWidget> canvas(make(&host.window));
        host.paintNow(canvas.get());
        state.PauseTiming();
        canvas.reset();
        settle();
        state.ResumeTiming();
    }
    state.counters["cells"] = double(rows.cells.size());
    state.counters["bars"] = double(rows.bars.size());
}
BENCHMARK(BM_TbFloor)->Unit(benchmark::kMillisecond);

// A table of its own in the mapped window, up to its first frame painted.
void BM_TbFirstPaint(benchmark::State& state) {
    bench::ExposedHost host(kWindow);
    if (!bench::checkPaintsInTime(state, host, makeTable)) return;
    for (auto _ : state) {
        std::unique_ptr<QWidget> table(makeTable(&host.window));
        host.paintNow(table.get());
        state.PauseTiming();
        table.reset();
        settle();
        state.ResumeTiming();
    }
    state.counters["cards"] = double(tableLists().events->size());
    bench::setTarget(state, "BM_TbFloor", 3);
}
BENCHMARK(BM_TbFirstPaint)->Unit(benchmark::kMillisecond);

void BM_TbScrollFrame(benchmark::State& state) {
    QWidget window;
    window.resize(kWindow);
    auto* table = new RsTableView(nullptr, tableLists().events, tableLists().stories, &window);
    table->setGeometry(window.rect());
    window.show();
    settle();
    QScrollBar* bar = table->verticalScrollBar();
    int step = 120;
    for (auto _ : bench::frames(state, kGesture)) {
        if (bar->value() + step > bar->maximum() || bar->value() + step < 0) step = -step;
        bar->setValue(bar->value() + step);
        window.repaint();
    }
    bench::setTimeTarget(state, 16);
}
BENCHMARK(BM_TbScrollFrame)->Unit(benchmark::kMillisecond)->Iterations(5 * kGesture);

void prepare() {
    Preferences::setInstance(std::make_unique<MemoryPreferences>());
    L10nService::instance().ensureLoaded();
    (void)lineLists();
    (void)tableLists();
}

} // namespace

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv, prepare);
}
