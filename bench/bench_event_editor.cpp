// The research event editor: its first paint on an event with 50 images, 60 sources and 40 links,
// one keystroke in the year field (era following and the year-guess row included), the
// navigation list over 10,000 events beside a bare sort of the same events on keys parsed
// beforehand, sorting 1,000 dropped paths, and opening the neighbour after Next on an unchanged
// event until its first paint.
#include "bench_support.h"
#include "services/research/board/research_store.h"
#include "ui/research/board/research_page_state.h"
#include "ui/research/event_editor/event_editor.h"
#include "ui/research/event_editor/event_working_copy.h"

#include <QImage>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QTest>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

using namespace zelvora;

namespace {

std::shared_ptr<ResearchEvent> benchRichEvent(const QString& id) {
    static const QString picture = [] {
        const QString path = QDir::temp().filePath(QStringLiteral("bench_event_editor.png"));
        QImage image(640, 480, QImage::Format_RGB32);
        image.fill(QColor(0x4A, 0x14, 0x8C));
        image.save(path);
        return path;
    }();
    auto e = std::make_shared<ResearchEvent>(id, QString(), QStringLiteral("솔바르 생애"));
    e->year = QStringLiteral("1863");
    e->title = QStringLiteral("리즈완 정원의 선언");
    e->note = QStringLiteral("열이틀 동안 정원에 머무셨다.");
    for (int i = 0; i < 50; ++i) e->images << picture;
    for (int i = 0; i < 60; ++i) e->sources << QStringLiteral("Source line %1 about the garden declaration").arg(i);
    for (int i = 0; i < 40; ++i) e->links << QStringLiteral("https://example.org/garden-declaration-%1").arg(i);
    return e;
}

void benchBoard(int count) {
    auto list = std::make_shared<RsEventList>();
    for (int i = 0; i < count; ++i) {
        auto e = std::make_shared<ResearchEvent>(QStringLiteral("e%1").arg(i), QString(), QStringLiteral("솔바르 생애"));
        e->year = (i % 97 == 0) ? QString() : QString::number(1800 + (i * 7919) % 250);
        e->mon = QString::number(1 + i % 12);
        e->day = QString::number(1 + i % 28);
        if (i % 5 == 0) e->extra["timeStart"] = i % 13;
        list->append(e);
    }
    researchStore().events = list;
}

struct BenchPage {
    QWidget window;
    TavirResearchPageState* state = new TavirResearchPageState(&window);
    BenchPage() {
        window.resize(560, 1000);
        new QVBoxLayout(&window);
        window.show();
    }
};

RsEventEditor* benchOpen(BenchPage& page, std::shared_ptr<ResearchEvent> e, RsEventList nav = {}) {
    auto w = std::make_shared<EventWorkingCopy>(rsWorkingCopy(std::move(e), {}, {}, std::move(nav)));
    auto* editor = new RsEventEditor(page.state, w, RsEventEditor::Form::dialog, {}, &page.window);
    page.window.layout()->addWidget(editor);
    editor->show();
    (void)editor->grab();
    return editor;
}

void BM_EditorFirstPaintRichEvent(benchmark::State& state) {
    BenchPage page;
    auto e = benchRichEvent(QStringLiteral("rich"));
    for (auto _ : state) {
        RsEventEditor* editor = benchOpen(page, e);
        state.PauseTiming();
        delete editor;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

void BM_EditorKeystrokeInYear(benchmark::State& state) {
    BenchPage page;
    RsEventEditor* editor = benchOpen(page, benchRichEvent(QStringLiteral("rich")));
    auto* year = editor->findChild<QLineEdit*>(QStringLiteral("rsYear"));
    year->clear();
    int i = 0;
    for (auto _ : state) {
        QTest::keyClick(year, char('0' + i % 10));
        if (++i % 4 == 0) {
            state.PauseTiming();
            year->clear();
            state.ResumeTiming();
        }
    }
}

void BM_NavListOf10000(benchmark::State& state) {
    benchBoard(10000);
    for (auto _ : state) benchmark::DoNotOptimize(_rsNavList());
}

void BM_FloorSortOf10000OnParsedKeys(benchmark::State& state) {
    benchBoard(10000);
    struct Row {
        qint64 y, m, d;
        double t;
        const std::shared_ptr<ResearchEvent>* event;
    };
    std::vector<Row> parsed;
    for (const auto& e : *researchStore().events) {
        auto it = e->extra.find("timeStart");
        parsed.push_back({rsNum(e->year, 999999), rsNum(e->mon, 0), rsNum(e->day, 0),
                          it != e->extra.end() && it->is_number() ? it->get<double>() : 0, &e});
    }
    for (auto _ : state) {
        std::vector<Row> rows = parsed;
        std::sort(rows.begin(), rows.end(), [](const Row& x, const Row& y) {
            if (x.y != y.y) return x.y < y.y;
            if (x.m != y.m) return x.m < y.m;
            if (x.d != y.d) return x.d < y.d;
            return x.t < y.t;
        });
        RsEventList out;
        out.reserve(qsizetype(rows.size()));
        for (const Row& r : rows) out << *r.event;
        benchmark::DoNotOptimize(out);
    }
}

void BM_TakeFiles1000(benchmark::State& state) {
    QList<QVariant> items;
    static const char* ext[] = {"png", "JPG", "mov", "pdf", "webm", "txt"};
    for (int i = 0; i < 1000; ++i) items << QStringLiteral("/drop/file_%1.%2").arg(i).arg(QLatin1String(ext[i % 6]));
    for (auto _ : state) {
        EventWorkingCopy w;
        rsTakeFiles(w, items);
        benchmark::DoNotOptimize(w.images.size());
    }
}

void BM_NextUntilNeighbourPaint(benchmark::State& state) {
    BenchPage page;
    benchBoard(2000);
    const RsEventList nav = _rsNavList();
    for (auto _ : state) {
        // What Next does on an unchanged event: the change check, then the neighbour's editor.
        state.PauseTiming();
        auto w = std::make_shared<EventWorkingCopy>(rsWorkingCopy(nav.at(10), {}, {}, nav));
        state.ResumeTiming();
        benchmark::DoNotOptimize(rsWorkingDirty(*w));
        RsEventEditor* editor = benchOpen(page, nav.at(11), _rsNavList());
        state.PauseTiming();
        delete editor;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_EditorFirstPaintRichEvent)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EditorKeystrokeInYear)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NavListOf10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FloorSortOf10000OnParsedKeys)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TakeFiles1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NextUntilNeighbourPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv);
}
