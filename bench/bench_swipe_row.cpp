// A swipe row following the pointer in a list of 200 rows: one mouse move through the row's event
// path and the repaint of the window it causes, at most one frame. Beside it, the floor: the same
// repaint of the same list without a move.
#include "bench_support.h"
#include "ui/common/swipe_action_row.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

using namespace zelvora;

namespace {

struct SwipeList {
    QScrollArea area;
    QList<SwipeActionRow*> rows;
    SwipeList() {
        auto* inner = new QWidget();
        auto* layout = new QVBoxLayout(inner);
        for (int i = 0; i < 200; ++i) {
            auto* label = new QLabel(QStringLiteral("Document %1 · 문서").arg(i));
            label->setMinimumHeight(56);
            label->setAutoFillBackground(true);
            auto* row = new SwipeActionRow(label, [] {}, [] {});
            rows.append(row);
            layout->addWidget(row);
        }
        area.setWidget(inner);
        area.setWidgetResizable(true);
        area.resize(390, 844);
        area.show();
        (void)QTest::qWaitForWindowExposed(&area);
        QApplication::processEvents();
    }
};

SwipeList& swipeList() {
    // Left to the process's end: a widget must not outlive the application object it was made under.
    static auto* list = new SwipeList;
    return *list;
}

void BM_ListRepaintFloor(benchmark::State& state) {
    SwipeList& list = swipeList();
    // The row's widgets are marked, as a move marks them: a repaint of the viewport alone paints
    // nothing, the rows covering it whole. As many repaints to a gesture as one sweep below.
    SwipeActionRow* row = list.rows.at(3);
    QList<QWidget*> parts = row->findChildren<QWidget*>();
    parts << row;
    for (auto _ : bench::frames(state, 16)) {
        for (QWidget* w : parts) w->update();
        list.area.viewport()->repaint();
    }
    bench::setFloor(state, "BM_ListRepaintFloor");
}
BENCHMARK(BM_ListRepaintFloor)->Unit(benchmark::kMillisecond);

void BM_RowFollowsThePointer(benchmark::State& state) {
    SwipeList& list = swipeList();
    SwipeActionRow* row = list.rows.at(3);
    QWidget* content = row->content();
    const QPointF start(300, 20);
    auto send = [&](QEvent::Type type, QPointF at, qint64 t, Qt::MouseButtons buttons) {
        QMouseEvent e(type, at, row->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                      Qt::NoModifier);
        e.setTimestamp(ulong(t));
        QApplication::sendEvent(content, &e);
    };
    send(QEvent::MouseButtonPress, start, 0, Qt::LeftButton);
    qint64 t = 0;
    double x = start.x();
    // A gesture: one sweep from 280 px down to 175 px, 16 moves.
    for (auto _ : bench::frames(state, 16)) {
        // Back and forth between 20 and 120 px shown.
        x = x <= 180 ? 280 : x - 7;
        send(QEvent::MouseMove, QPointF(x, 20), t += 16, Qt::LeftButton);
        list.area.viewport()->repaint();
    }
    send(QEvent::MouseButtonRelease, QPointF(x, 20), t + 1000, Qt::NoButton);
    bench::setTimeTarget(state, 16, "a frame");
}
BENCHMARK(BM_RowFollowsThePointer)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return bench::runBenchmarks(argc, argv, [] { (void)swipeList(); });
}
