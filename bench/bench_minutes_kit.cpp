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
    int pages = 0;

    KitBench() {
        L10nService::instance().ensureLoaded();
        input = {minutesBody(QStringLiteral("the assembly agreed"), 422), minutesBody(QStringLiteral("회의에서 동의했다"), 422),
                 QStringLiteral("T.E._182-LSA_03-2025-03-25"), QStringLiteral("회의록_성력-182-03"), {}, QStringLiteral("2025-03-25 10:30"),
                 QStringLiteral("both"), {}};
    }
};

KitBench& kit() {
    static KitBench b;
    return b;
}

int pdfPages(const QByteArray& pdf) {
    return int(QString::fromLatin1(pdf).count(QRegularExpression(QStringLiteral("/Type\\s*/Page[^s]"))));
}

// The export's document drawn the bare way: the same three font files read and registered, the
// same texts in the same faces, each laid out with QTextLayout and placed from the top of the page
// down (a block that does not fit opens a page, a gap that does not fit ends one, none opens one),
// every page placed before the first is drawn so its footer holds the count, then stored the way
// the export stores its file (written, flushed to the disk and renamed into place). The writer's
// page boxes keep their whole points. Gives the pages drawn, 0 when it could not.
class BarePdfWriterFloor {
  public:
    explicit BarePdfWriterFloor(const KitBench& b) : _b(b), _path(_dir.filePath(QStringLiteral("floor.pdf"))) {}

    int run() const {
        std::vector<std::unique_ptr<PdfFontRegistration>> held;
        for (const char* name : {"NotoSansKR-Regular.ttf", "NotoSansKR-Bold.ttf", "NotoSans.ttf"})
            held.push_back(std::make_unique<PdfFontRegistration>(loadFontFile(QString::fromLatin1(name)).value_or(QByteArray())));
        const QStringList fallback{held[2]->family()};
        const auto face = [&](const PdfFontRegistration& main, double pt, bool bold, bool italic = false) {
            QFont f;
            f.setFamilies(QStringList{main.family()} + fallback);
            f.setPointSizeF(pt);
            f.setWeight(bold ? QFont::Bold : QFont::Normal);
            f.setItalic(italic);
            f.setHintingPreference(QFont::PreferNoHinting);
            f.setKerning(true);
            f.setStyleStrategy(QFont::PreferNoShaping);
            return f;
        };
        const QFont title = face(*held[1], 17, true), meta = face(*held[0], 9.5, false), body = face(*held[0], 11.5, false),
                    decision = face(*held[1], 11.5, true, true), label = face(*held[0], 12, false), foot = face(*held[0], 9, false);
        const QColor grey61(0x61, 0x61, 0x61), grey75(0x75, 0x75, 0x75), rule(0x9E, 0x9E, 0x9E);

        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(72);
        writer.setPageLayout(QPageLayout(QPageSize(QSizeF(kWidth, kHeight), QPageSize::Point, QString(), QPageSize::ExactMatch),
                                         QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        writer.setTitle(_b.input.title);
        writer.setCreator(QStringLiteral("Zelvora"));

        struct Block {
            std::unique_ptr<QTextLayout> layout;
            double height = 0;
            QColor colour;
            bool rule = false, separator = false;
        };
        struct Placed {
            std::size_t block;
            double y;
        };
        std::vector<Block> blocks;
        std::vector<std::vector<Placed>> pages(1);
        const auto text = [&](const QString& s, const QFont& font, bool wrap, Qt::Alignment align, double spacing) {
            auto layout = std::make_unique<QTextLayout>(s, font, &writer);
            QTextOption o;
            o.setUseDesignMetrics(true);
            o.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
            o.setAlignment(align);
            layout->setTextOption(o);
            layout->beginLayout();
            double h = 0;
            for (QTextLine l = layout->createLine(); l.isValid(); l = layout->createLine()) {
                l.setLineWidth(kContent);
                if (layout->lineCount() > 1) h += spacing;
                l.setPosition(QPointF(0, h));
                h += l.height();
            }
            layout->endLayout();
            return std::pair{std::move(layout), h};
        };
        const double footerHeight = text(QStringLiteral("0"), foot, false, Qt::AlignLeft, 0).second + 6;
        const double bottom = kHeight - kBottom - footerHeight;
        double y = kTop;
        bool fits = true;
        const auto place = [&](Block block) {
            if (block.height > bottom - kTop) fits = false;
            if (!pages.back().empty() && y + block.height > bottom) {
                pages.emplace_back();
                y = kTop;
            }
            pages.back().push_back({blocks.size(), y});
            y += block.height;
            blocks.push_back(std::move(block));
        };
        const auto gap = [&](double h) {
            if (pages.back().empty()) return;
            if (y + h > bottom) {
                pages.emplace_back();
                y = kTop;
            } else {
                y += h;
            }
        };
        const auto addText = [&](const QString& s, const QFont& font, const QColor& colour, Qt::Alignment align, double spacing) {
            auto [layout, h] = text(s, font, true, align, spacing);
            place({std::move(layout), h, colour});
        };
        const auto addPart = [&](const QString& heading, const QString& lines) {
            addText(heading, title, Qt::black, Qt::AlignHCenter, 0);
            gap(4);
            addText(_b.input.date + QStringLiteral("   ·   ") + _b.input.number, meta, grey61, Qt::AlignHCenter, 0);
            gap(16);
            for (const QString& line : lines.split(QLatin1Char('\n'))) {
                if (line == QLatin1String("---")) {
                    gap(6);
                    place({nullptr, 0.7, rule, true});
                    gap(6);
                    continue;
                }
                const bool decided = line.startsWith(QLatin1String("Decision"));
                addText(line, decided ? decision : body, Qt::black, Qt::AlignLeft, 3);
                gap(4);
            }
        };
        addPart(_b.input.title, _b.input.ko);
        gap(18);
        auto [english, englishHeight] = text(QStringLiteral("English"), label, false, Qt::AlignLeft, 0);
        place({std::move(english), englishHeight, grey75, false, true});
        gap(18);
        QString titleEn = _b.input.title;
        titleEn.replace(QStringLiteral("회의록_"), QStringLiteral("Minutes_")).replace(QStringLiteral("성력"), QStringLiteral("T.E."));
        addPart(titleEn, _b.input.en);
        if (!fits) return 0;
        if (pages.size() > 1 && pages.back().empty()) pages.pop_back();

        QPainter p(&writer);
        const int total = int(pages.size());
        for (int pi = 0; pi < total; ++pi) {
            if (pi > 0) writer.newPage();
            for (const Placed& placed : pages[std::size_t(pi)]) {
                const Block& b = blocks[placed.block];
                if (b.rule) {
                    p.fillRect(QRectF(kLeft, placed.y, kContent, b.height), b.colour);
                    continue;
                }
                p.setPen(b.colour);
                if (b.separator) {
                    const double side = std::max(0.0, (kContent - b.layout->lineAt(0).naturalTextWidth()) / 2 - 10);
                    const double mid = placed.y + b.height / 2 - 0.35;
                    p.fillRect(QRectF(kLeft, mid, side, 0.7), rule);
                    p.fillRect(QRectF(kLeft + kContent - side, mid, side, 0.7), rule);
                    b.layout->draw(&p, QPointF(kLeft + side + 10, placed.y));
                } else {
                    b.layout->draw(&p, QPointF(kLeft, placed.y));
                }
            }
            auto [footer, h] = text(QString::number(pi + 1) + QStringLiteral(" / ") + QString::number(total), foot, false, Qt::AlignLeft, 0);
            p.setPen(grey75);
            footer->draw(&p, QPointF(kLeft + (kContent - footer->lineAt(0).naturalTextWidth()) / 2, kHeight - kBottom - h));
        }
        if (!p.end()) return 0;
        QSaveFile file(_path);
        if (!file.open(QIODevice::WriteOnly) || file.write(buffer.data()) != buffer.size() || !file.commit()) return 0;
        return total;
    }

  private:
    static constexpr double kWidth = 595.28, kHeight = 841.89, kLeft = 52, kTop = 48, kBottom = 44, kContent = kWidth - 2 * kLeft;
    const KitBench& _b;
    QTemporaryDir _dir;
    QString _path;
};

void BM_MinutesPdfBoth50Pages(benchmark::State& state) {
    KitBench& b = kit();
    const BarePdfWriterFloor floor(b);
    double longestGap = 0;
    // The floor in turn with each export, before it one round and after it the next, so that a slow
    // stretch of the machine meets both alike.
    qint64 pdfNs = 0, floorNs = 0;
    bool floorFirst = false;
    int floorPages = 0;
    const auto runFloor = [&] {
        QElapsedTimer clock;
        clock.start();
        floorPages = floor.run();
        floorNs += clock.nsecsElapsed();
    };
    for (auto _ : state) {
        if (floorFirst) {
            state.PauseTiming();
            runFloor();
            state.ResumeTiming();
        }
        // The UI thread's longest stretch without an event turn while the PDF is made. A timer of
        // 0 ms would keep that thread turning at full speed, and on a busy machine take the core
        // the export's worker needs (twice the export's time with both on one core).
        QElapsedTimer clock;
        clock.start();
        QString path;
        {
            const bench::StallMeter stall;
            path = test::awaitTask(buildMinutesPdf(b.input.en, b.input.ko, b.input.number, b.input.title, b.input.titleEn, b.input.date,
                                                   b.input.mode),
                                   120000);
            longestGap = std::max(longestGap, stall.longestMs());
        }
        pdfNs += clock.nsecsElapsed();
        state.PauseTiming();
        QFile f(path);
        if (f.open(QIODevice::ReadOnly)) b.pages = pdfPages(f.readAll());
        if (!floorFirst) runFloor();
        floorFirst = !floorFirst;
        state.ResumeTiming();
    }
    if (floorPages == 0) state.SkipWithError("the floor could not store its file");
    else if (floorPages != b.pages) state.SkipWithError("the floor drew another count of pages than the export");
    state.counters["pages"] = b.pages;
    state.counters["uiLongestGapMs"] = longestGap;
    bench::setPairedCounters(state, pdfNs, floorNs);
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
