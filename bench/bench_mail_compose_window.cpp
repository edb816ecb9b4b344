// Floating compose windows: one step of dragging the top one of three by its title, and of
// resizing it by its corner, each painted; beside the same step of three bare widgets of the
// same size in the same window.
#include "bench_support.h"

#include "ui/common/feedback/snack_bar_host.h"
#include "ui/mail/compose/mail_compose_window.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

using namespace zelvora;

namespace {

QTemporaryDir& mcwFolder() {
    static QTemporaryDir dir;
    return dir;
}

void prepareWindows() { bench::openEmptyWorkspace(mcwFolder()); }

// Painted as the screen would be after one pointer move.
void mcwFlush() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// A stand-in compose with a body of some length.
QWidget* mcwStandIn(const MailComposeWindows::Complete&) {
    auto* edit = new QTextEdit;
    edit->setPlainText(QStringLiteral("Dear friend,\n\n").repeated(1) + QStringLiteral("A line of the letter being written.\n").repeated(40));
    return edit;
}

void mcwMove(QWidget* w, QPoint local, QPointF global) {
    QMouseEvent move(QEvent::MouseMove, QPointF(local), global, Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(w, &move);
}

struct McwScreen {
    QWidget window;
    McwScreen() {
        window.resize(1920, 1080);
        SnackBarHost::install(&window);
        window.show();
        for (int i = 0; i < 3; ++i) {
            auto task = MailComposeWindows::open(&window, mcwStandIn, QStringLiteral("Kim <kim@example.org>"));
            (void)task;
        }
        mcwFlush();
    }
    ~McwScreen() {
        for (ComposeFrame* f : MailComposeWindows::frames()) f->close();
        mcwFlush();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

void BM_McwBareMove(benchmark::State& state) {
    QWidget window;
    window.resize(1920, 1080);
    QList<QWidget*> frames;
    for (int i = 0; i < 3; ++i) {
        auto* w = new QTextEdit(&window);
        w->setPlainText(QStringLiteral("A line of the letter being written.\n").repeated(40));
        w->setGeometry(270 + 28 * i, 76 + 28 * i, 1380, 929);
        frames << w;
    }
    window.show();
    mcwFlush();
    int step = 0;
    // A gesture: a second of dragging at 60 frames a second, as the compose's steps below.
    for (auto _ : bench::frames(state, 60)) {
        const int dx = (step++ % 2) ? 3 : -3;
        frames.last()->move(frames.last()->pos() + QPoint(dx, dx));
        mcwFlush();
    }
}
BENCHMARK(BM_McwBareMove)->Unit(benchmark::kMillisecond)->UseRealTime();

// Presses on the named part of the top frame and moves the pointer 3 px back and forth.
void mcwPointerSteps(benchmark::State& state, const QString& part, QPoint at) {
    McwScreen screen;
    ComposeFrame* top = MailComposeWindows::frames().last();
    QWidget* handle = top->findChild<QWidget*>(part);
    QTest::mousePress(handle, Qt::LeftButton, {}, at);
    QPointF global = handle->mapToGlobal(QPointF(at));
    int step = 0;
    bool changed = false;
    // A gesture: a second of dragging at 60 frames a second.
    for (auto _ : bench::frames(state, 60)) {
        const double d = (step++ % 2) ? 3 : -3;
        const QRect before = top->geometry();
        global += QPointF(d, d);
        mcwMove(handle, at, global);
        mcwFlush();
        changed = changed || top->geometry() != before;
    }
    QTest::mouseRelease(handle, Qt::LeftButton, {}, at);
    if (!changed) state.SkipWithError("the frame did not follow the pointer");
    bench::setTarget(state, "BM_McwBareMove", 0, 16);
}

void BM_McwDragFrame(benchmark::State& state) { mcwPointerSteps(state, QStringLiteral("mcw-title"), QPoint(60, 20)); }
BENCHMARK(BM_McwDragFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_McwResizeFrame(benchmark::State& state) { mcwPointerSteps(state, QStringLiteral("mcw-corner-br"), QPoint(8, 8)); }
BENCHMARK(BM_McwResizeFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv, prepareWindows);
}
