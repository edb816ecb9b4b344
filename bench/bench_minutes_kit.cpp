// The minutes kit beside its floors, in the same run: a 50-page "both" minutes PDF beside a bare
// QPdfWriter loop drawing the same lines in the same fonts with the same page breaks (and the
// longest wait of the UI thread meanwhile), the decision number's search over a 200,000-character
// text, and the bar's rebuild after a store change.
#include "bench_support.h"
#include "platform/font_asset.h"
#include "services/agenda/minutes_decision.h"
#include "services/agenda/minutes_pdf.h"
#include "services/agenda/minutes_store.h"
#include "services/export/pdf_font_registration.h"
#include "support/await_task.h"
#include "ui/agenda/minutes_kit/minutes_bar.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTextLayout>
#include <QTimer>
#include <memory>

using namespace zelvora;

namespace {

QString minutesBody(const QString& word, int paragraphs) {
    QStringList lines;
    for (int i = 0; i < paragraphs; ++i) {
        if (i % 40 == 0) lines << QStringLiteral("Decision T.E.-182-03-%1: #Fund").arg(i / 40 + 1);
        else if (i % 25 == 0) lines << QStringLiteral("---");
        else lines << QStringLiteral("%1 %2 ").arg(i).arg(word).repeated(6).trimmed();
    }
    return lines.join(QLatin1Char('\n'));
}

struct KitBench {
    MinutesPdfInput input;
    std::vector<std::unique_ptr<PdfFontRegistration>> fonts;
    QString regular, bold;
    int pages = 0;

    KitBench() {
        L10nService::instance().ensureLoaded();
        input = {minutesBody(QStringLiteral("the assembly agreed"), 422), minutesBody(QStringLiteral("회의에서 동의했다"), 422),
                 QStringLiteral("T.E._182-LSA_03-2025-03-25"), QStringLiteral("회의록_성력-182-03"), {}, QStringLiteral("2025-03-25 10:30"),
                 QStringLiteral("both"), {}};
        for (const char* name : {"NotoSansKR-Regular.ttf", "NotoSansKR-Bold.ttf"}) {
            const std::optional<QByteArray> bytes = loadFontFile(QString::fromLatin1(name));
            fonts.push_back(std::make_unique<PdfFontRegistration>(bytes.value_or(QByteArray())));
        }
        regular = fonts[0]->family();
        bold = fonts[1]->family();
    }
};

KitBench& kit() {
    static KitBench b;
    return b;
}

int pdfPages(const QByteArray& pdf) {
    return int(QString::fromLatin1(pdf).count(QRegularExpression(QStringLiteral("/Type\\s*/Page[^s]"))));
}

// The same lines laid out with QTextLayout and drawn page by page after the same font files are
// read and registered, then stored the way the export stores its file (written, flushed to the
// disk and renamed into place), nothing else. Gives the pages drawn.
class BarePdfWriterFloor {
  public:
    explicit BarePdfWriterFloor(const KitBench& b) : _b(b), _path(_dir.filePath(QStringLiteral("floor.pdf"))) {
        _lines = {b.input.title};
        _lines += b.input.ko.split(QLatin1Char('\n'));
        _lines << QStringLiteral("English") << b.input.title;
        _lines += b.input.en.split(QLatin1Char('\n'));
    }
    int run() const {
        const auto font = [](const QString& family, double pt) {
            QFont f;
            f.setFamilies({family});
            f.setPointSizeF(pt);
            f.setHintingPreference(QFont::PreferNoHinting);
            f.setStyleStrategy(QFont::PreferNoShaping);
            return f;
        };
        // The same work of reading and registering the two faces that every print does.
        std::vector<std::unique_ptr<PdfFontRegistration>> held;
        for (const char* name : {"NotoSansKR-Regular.ttf", "NotoSansKR-Bold.ttf"})
            held.push_back(std::make_unique<PdfFontRegistration>(loadFontFile(QString::fromLatin1(name)).value_or(QByteArray())));
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        int pages = 1;
        {
            QPdfWriter writer(&buffer);
            writer.setResolution(72);
            writer.setPageLayout(QPageLayout(QPageSize(QSizeF(595.28, 841.89), QPageSize::Point, QString(), QPageSize::ExactMatch),
                                             QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
            QPainter p(&writer);
            const double width = 595.28 - 104, top = 48, bottom = 841.89 - 44 - 18;
            double y = top;
            for (const QString& line : _lines) {
                QTextLayout layout(line.isEmpty() ? QStringLiteral(" ") : line,
                                   font(line.startsWith(QLatin1String("Decision")) ? _b.bold : _b.regular, 11.5), &writer);
                QTextOption o;
                o.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
                o.setUseDesignMetrics(true);
                layout.setTextOption(o);
                layout.beginLayout();
                double h = 0;
                for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine()) {
                    l.setLineWidth(width);
                    l.setPosition(QPointF(0, h));
                    h += l.height() + 3;
                }
                layout.endLayout();
                if (y + h > bottom) {
                    writer.newPage();
                    ++pages;
                    y = top;
                }
                layout.draw(&p, QPointF(52, y));
                y += h + 4;
            }
        }
        QSaveFile file(_path);
        if (!file.open(QIODevice::WriteOnly) || file.write(buffer.data()) != buffer.size() || !file.commit()) return 0;
        return pages;
    }

  private:
    const KitBench& _b;
    QTemporaryDir _dir;
    QString _path;
    QStringList _lines;
};

void BM_MinutesPdfBoth50Pages(benchmark::State& state) {
    KitBench& b = kit();
    const BarePdfWriterFloor floor(b);
    double longestGap = 0;
    // The floor in turn with each export, before it one round and after it the next, so that a slow
    // stretch of the machine meets both alike.
    qint64 pdfNs = 0, floorNs = 0;
    bool floorFirst = false;
    const auto runFloor = [&] {
        QElapsedTimer clock;
        clock.start();
        if (floor.run() == 0) state.SkipWithError("the floor could not store its file");
        floorNs += clock.nsecsElapsed();
    };
    for (auto _ : state) {
        if (floorFirst) {
            state.PauseTiming();
            runFloor();
            state.ResumeTiming();
        }
        // The UI thread's longest stretch without an event turn while the PDF is made.
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        QTimer beat;
        beat.setInterval(0);
        QObject::connect(&beat, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            longestGap = std::max(longestGap, double(now - last) / 1e6);
            last = now;
        });
        beat.start();
        const QString path = test::awaitTask(buildMinutesPdf(b.input.en, b.input.ko, b.input.number, b.input.title, b.input.titleEn,
                                                             b.input.date, b.input.mode),
                                             120000);
        beat.stop();
        pdfNs += clock.nsecsElapsed();
        state.PauseTiming();
        QFile f(path);
        if (f.open(QIODevice::ReadOnly)) b.pages = pdfPages(f.readAll());
        if (!floorFirst) runFloor();
        floorFirst = !floorFirst;
        state.ResumeTiming();
    }
    state.counters["pages"] = b.pages;
    state.counters["uiLongestGapMs"] = longestGap;
    if (floorNs > 0 && state.iterations() > 0) {
        state.counters["paired_floor_ms"] = double(floorNs) / 1e6 / double(state.iterations());
        state.counters["paired_ratio"] = double(pdfNs) / double(floorNs);
    }
    bench::setTarget(state, "BM_BarePdfWriterFloor", 1.5, 0, "ui gap target 16ms paired=BM_BarePdfWriterFloor");
}
void BM_BarePdfWriterFloor(benchmark::State& state) {
    const BarePdfWriterFloor floor(kit());
    int pages = 0;
    for (auto _ : state) {
        pages = floor.run();
        if (pages == 0) {
            state.SkipWithError("the floor could not store its file");
            break;
        }
    }
    state.counters["pages"] = pages;
    bench::setFloor(state, "BM_BarePdfWriterFloor");
}

void BM_DecisionSuggestion200k(benchmark::State& state) {
    MinutesDecision::Inputs in;
    in.docId = QStringLiteral("d");
    in.entry = MinutesStore::Json{{"no", "03"}, {"at", "2025-03-25T10:00:00"}};
    QString ko = minutesBody(QStringLiteral("결정사항 성력-182-03-07 회의에서 동의했다"), 1800);
    ko += QLatin1Char('\n') + QString(20000, QLatin1Char('x')) + QLatin1Char('\n');
    ko = ko.left(180000);
    in.koText = ko;
    in.enText = minutesBody(QStringLiteral("agreed"), 400).left(20000);
    in.now = QDateTime::currentDateTime();
    for (auto _ : state) benchmark::DoNotOptimize(MinutesDecision::suggest(in).number);
    bench::setTimeTarget(state, 10);
}

void BM_BarRebuildAfterStoreChange(benchmark::State& state) {
    MinutesStore& store = MinutesStore::instance();
    QList<MinutesStore::Json> bodies;
    for (int i = 0; i < 12; ++i) {
        MinutesStore::Json m = MinutesStore::Json::array();
        for (int k = 0; k < 30; ++k) m.push_back(QStringLiteral("Member %1").arg(k).toStdString());
        bodies.append(MinutesStore::Json{{"id", "b" + std::to_string(i)}, {"name", "Body"}, {"m", m}});
    }
    store.bodies = bodies;
    QWidget window;
    window.resize(900, 80);
    MinutesBarInputs in;
    in.docId = QStringLiteral("bench");
    in.titleOf = [] { return QStringLiteral("회의록_성력-182-03"); };
    auto* bar = new MinutesBar(std::move(in), &window);
    window.show();
    int n = 0;
    for (auto _ : state) {
        store.set(QStringLiteral("bench"), MinutesStore::Json{{"no", std::to_string(++n)}, {"at", "2025-03-25T10:00:00"}});
        QCoreApplication::processEvents();
    }
    benchmark::DoNotOptimize(bar);
    bench::setTimeTarget(state, 16);
}

} // namespace

// Four rounds a repetition: one export is too short a look at a machine whose speed moves, and an
// even count puts the floor before as often as after.
BENCHMARK(BM_MinutesPdfBoth50Pages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
BENCHMARK(BM_BarePdfWriterFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecisionSuggestion200k)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BarRebuildAfterStoreChange)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    // Shuffled: the export and the bare writer meet the machine at the same moments.
    return zelvora::bench::runBenchmarksInterleaved(argc, argv, [] { kit(); });
}
