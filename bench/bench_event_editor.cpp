// The research event editor: its first paint on an event with 50 images, 60 sources and 40 links,
// a keystroke and its frame in each field (title, year, body, links, and the people and places
// picker; era following and the year-guess row included), the navigation list over 10,000 events
// (kept keys, and the first call after a change) beside a bare sort of the same events on keys
// parsed beforehand, sorting 1,000 dropped paths, and opening the neighbour after Next on an
// unchanged event until its first paint.
#include "bench_support.h"
#include "services/research/board/research_store.h"
#include "services/research/board/translit_names.h"
#include "services/settings/l10n_service.h"
#include "ui/research/board/page/research_page_state.h"
#include "ui/research/board/page/research_pickers.h"
#include "ui/research/event_editor/event_editor.h"
#include "ui/research/event_editor/event_working_copy.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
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

// Keystrokes in one field and the frame each paints: the characters of `typed` one by one, the
// field cleared outside the timing once they are all in. A gesture is the whole text typed.
void benchKeystrokes(benchmark::State& state, QWidget* field, const QString& typed, const std::function<void()>& clear) {
    if (!QTest::qWaitForWindowExposed(field->window())) {
        state.SkipWithError("the window is not on screen");
        return;
    }
    clear();
    QCoreApplication::processEvents();
    qsizetype i = 0;
    bench::GestureFrames frames(int(typed.size()));
    QElapsedTimer clock;
    for (auto _ : state) {
        clock.start();
        // Hangul has no key of its own: the text rides on an unnamed key, as an input method sends it.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, typed.mid(i % typed.size(), 1));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, typed.mid(i % typed.size(), 1));
        QApplication::sendEvent(field, &press);
        QApplication::sendEvent(field, &release);
        // The layout and the paint the keystroke asked for.
        QCoreApplication::processEvents();
        frames.add(double(clock.nsecsElapsed()) / 1e6);
        if (++i % typed.size() == 0) {
            state.PauseTiming();
            clear();
            state.ResumeTiming();
        }
    }
    frames.report(state);
    bench::setTarget(state, "", 0, 16);
}

// The editor's own fields. The title and body feed the year-guess row; the year moves the era.
void BM_EditorKeystroke(benchmark::State& state) {
    struct Field {
        const char* name;
        const char16_t* typed;
    };
    static const Field fields[] = {{"rsTitleKo", u"1919년 3월 1일 집회"},
                                   {"rsYear", u"1863"},
                                   {"rsNoteKo", u"그해 1863년 봄, 정원에서 열이틀을 머무셨다."},
                                   {"rsLinkField", u"https://example.org/garden"}};
    const Field& f = fields[state.range(0)];
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    BenchPage page;
    RsEventEditor* editor = benchOpen(page, benchRichEvent(QStringLiteral("rich")));
    auto* field = editor->findChild<QWidget*>(QString::fromLatin1(f.name));
    if (!field) {
        state.SkipWithError("the field is not in the editor");
        return;
    }
    // The field the user types in is on screen.
    if (auto* scroll = editor->findChild<QScrollArea*>(QStringLiteral("rsEditorScroll"))) scroll->ensureWidgetVisible(field);
    field->setFocus();
    const auto clear = [field] {
        if (auto* line = qobject_cast<QLineEdit*>(field)) line->clear();
        if (auto* text = qobject_cast<QPlainTextEdit*>(field)) text->clear();
    };
    benchKeystrokes(state, field, QString::fromUtf16(f.typed), clear);
    const std::string label = f.name;
    state.SetLabel(label + " " + bench::targetLabel("", 0, 16));
}

// People and places are picked from the transliteration names in the picker the editor opens.
void BM_EditorKeystrokePeoplePlaces(benchmark::State& state) {
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    TranslitNames::ensure();
    auto e = benchRichEvent(QStringLiteral("rich"));
    e->people = {QStringLiteral("솔바르"), QStringLiteral("리즈완")};
    e->places = {QStringLiteral("정원")};
    const bool places = state.range(0) == 1;
    RsTranslitPicker picker(places ? e->places : e->people, places ? QStringLiteral("장소") : QStringLiteral("인물"));
    picker.resize(520, 640);
    picker.show();
    picker.search()->setFocus();
    benchKeystrokes(state, picker.search(), QStringLiteral("솔바르리즈완정원"), [&picker] { picker.search()->clear(); });
    state.SetLabel(std::string(places ? "places " : "people ") + bench::targetLabel("", 0, 16));
}

void BM_NavListOf10000(benchmark::State& state) {
    benchBoard(10000);
    for (auto _ : state) benchmark::DoNotOptimize(_rsNavList());
    bench::setTarget(state, "BM_FloorSortOf10000OnParsedKeys", 1.5);
}

// The first call after the board changed: the keys are parsed and sorted again.
void BM_NavListOf10000AfterAChange(benchmark::State& state) {
    benchBoard(10000);
    for (auto _ : state) {
        rsNavListForget();
        benchmark::DoNotOptimize(_rsNavList());
    }
    bench::setFloor(state, "BM_FloorSortOf10000OnParsedKeys");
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
BENCHMARK(BM_EditorKeystroke)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EditorKeystrokePeoplePlaces)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NavListOf10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NavListOf10000AfterAChange)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FloorSortOf10000OnParsedKeys)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TakeFiles1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NextUntilNeighbourPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv);
}
