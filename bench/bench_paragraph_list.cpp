// The reader's paragraph list over a 10,000-paragraph book: first paint after the model is set,
// a jump to paragraph 9,000 centred, and one frame of a wheel scroll. Cells are text cells like the
// reader's: a number over a wrapped paragraph of 50 to 800 characters.
#include "bench_support.h"
#include "support/temp_home.h"
#include "ui/common/paragraph_cell_factory.h"
#include "ui/common/paragraph_list_view.h"
#include "paint_count.h"
#include "wheel_steps.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

using namespace zelvora;

namespace {

constexpr int kParagraphs = 10000;
constexpr int kJumpTarget = 9000;

QString paragraphText(int row) {
    static const QStringList words = {
        QStringLiteral("and"),         QStringLiteral("the"),      QStringLiteral("word"),
        QStringLiteral("went"),        QStringLiteral("out"),      QStringLiteral("over"),
        QStringLiteral("hills"),       QStringLiteral("those"),    QStringLiteral("who"),
        QStringLiteral("heard"),       QStringLiteral("kept"),     QStringLiteral("it"),
        QStringLiteral("in"),          QStringLiteral("their"),    QStringLiteral("hearts"),
        QStringLiteral("through"),     QStringLiteral("long"),     QStringLiteral("winter"),
        QStringLiteral("remembrance"), QStringLiteral("faithful"), QStringLiteral("servants"),
    };
    quint32 seed = quint32(row) * 2654435761u + 17u;
    const int length = 50 + int(seed % 751u); // 50..800 characters
    QString text;
    text.reserve(length + 16);
    while (text.size() < length) {
        seed = seed * 1103515245u + 12345u;
        if (!text.isEmpty()) text += QLatin1Char(' ');
        text += words[int((seed >> 10) % quint32(words.size()))];
        if ((seed >> 4) % 11 == 0) text += QLatin1Char(',');
    }
    text.truncate(length - 1);
    return text + QLatin1Char('.');
}

class BookModel : public QAbstractListModel {
  public:
    BookModel() {
        _texts.reserve(kParagraphs);
        for (int i = 0; i < kParagraphs; ++i)
            _texts << paragraphText(i);
    }
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(_texts.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid()) return {};
        return _texts[index.row()];
    }
    int length(int row) const { return int(_texts[row].size()); }

  private:
    QStringList _texts;
};

class TextCellFactory : public ParagraphCellFactory {
  public:
    explicit TextCellFactory(const BookModel& model) : _model(model) {
        const QFontMetrics fm(QApplication::font());
        _charWidth = std::max(1, fm.averageCharWidth());
        _lineHeight = fm.lineSpacing();
    }
    QWidget* createCell(const QModelIndex& index, QWidget* parent) override {
        auto* cell = new QWidget(parent);
        auto* layout = new QVBoxLayout(cell);
        layout->setContentsMargins(0, 0, 0, 22);
        layout->setSpacing(4);
        layout->addWidget(new QLabel(QString::number(index.row() + 1), cell));
        auto* body = new QLabel(index.data().toString(), cell);
        body->setWordWrap(true);
        body->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(body);
        return cell;
    }
    int estimateHeight(const QModelIndex& index, int width) const override {
        const int perLine = std::max(1, width / _charWidth);
        const int lines = (_model.length(index.row()) + perLine - 1) / perLine;
        return _lineHeight * (lines + 1) + 26;
    }

  private:
    const BookModel& _model;
    int _charWidth = 7;
    int _lineHeight = 16;
};

BookModel& book() {
    static BookModel model;
    return model;
}

std::unique_ptr<ParagraphListView> newView(TextCellFactory& factory) {
    auto view = std::make_unique<ParagraphListView>();
    view->resize(720, 900);
    view->setContentPadding(QMargins(28, 14, 28, 14));
    view->setCellFactory(&factory);
    view->show();
    // Shown on screen before anything is timed: a window not yet exposed paints nothing.
    if (!QTest::qWaitForWindowExposed(view.get())) std::fprintf(stderr, "the list did not show\n");
    QCoreApplication::processEvents();
    return view;
}

void settleDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// The wait ends with the event loop turned after the step as on screen: the cells that went
// deleted (the step is called from here, not from an event, so their deletion is asked for), the
// new cells' layout requests, until the paint of what the step changed.
void BM_FirstPaintAfterSetModel(benchmark::State& state) {
    TextCellFactory factory(book());
    for (auto _ : state) {
        auto view = newView(factory);
        bench::PaintCount painted(*view->viewport());
        QElapsedTimer timer;
        timer.start();
        painted.frameBegins();
        view->setModel(&book());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        painted.turnUntilPainted();
        painted.frameEnds();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (!painted.everyFramePainted()) state.SkipWithError("the list did not paint");
        state.counters["cells"] = view->liveCellCount();
        view.reset();
        settleDeletes();
    }
}

void BM_JumpToParagraph9000Centred(benchmark::State& state) {
    TextCellFactory factory(book());
    for (auto _ : state) {
        auto view = newView(factory);
        view->setModel(&book());
        settleDeletes();
        bench::PaintCount painted(*view->viewport());
        QElapsedTimer timer;
        timer.start();
        painted.frameBegins();
        view->centerOn(kJumpTarget);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        painted.turnUntilPainted();
        painted.frameEnds();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (!painted.everyFramePainted()) state.SkipWithError("the list did not paint");
        const QRect r = view->rowRect(kJumpTarget);
        state.counters["centre_error_px"] = std::abs(r.center().y() - view->viewport()->height() / 2);
        view.reset();
        settleDeletes();
    }
}

// One frame of a steady scroll through rows never shown before: a touchpad's 40 pixels down
// delivered, one turn of the event loop (the new cells' layout requests, the dropped cells'
// deletion) and the paint the step asked for.
void BM_ScrollFrame(benchmark::State& state) {
    TextCellFactory factory(book());
    auto view = newView(factory);
    view->setModel(&book());
    view->centerOn(2000);
    view->viewport()->repaint();
    settleDeletes();
    bench::WheelSteps wheel(*view->viewport());
    // A gesture: a second of the scroll.
    for (auto _ : bench::frames(state, 60)) {
        if (view->scrollOffset() >= view->maxScrollOffset()) view->centerOn(2000);
        wheel.pixelsDown(40);
    }
    if (!wheel.everyStepPainted()) state.SkipWithError("a step did not paint");
}

BENCHMARK(BM_FirstPaintAfterSetModel)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
BENCHMARK(BM_JumpToParagraph9000Centred)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
// 600 frames of 40 pixels pass some 24,000 pixels of rows never shown before a repetition; 2,000
// gave the same median within its spread and took 28 s of the program's 35.
BENCHMARK(BM_ScrollFrame)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(600);

} // namespace

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv, [] { book(); });
}
