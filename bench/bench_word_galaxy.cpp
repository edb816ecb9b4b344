// The word galaxy: one frame of 230 nodes against a bare QPainter loop drawing the same texts and
// 270 stars; and building the graph from a 10,000-paragraph file against a bare word-count loop.
#include "bench_support.h"
#include "services/study/study_galaxy_data.h"
#include "ui/report/word_galaxy_page.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cmath>

using namespace zelvora;

namespace {

constexpr int kParagraphs = 10000;
const QSize kFrame(1280, 800);

// 70 words, 80 source terms counted twice and their 80 translations: 230 nodes, 80 edges.
GalaxyData galaxyBenchData() {
    GalaxyData d;
    for (int i = 0; i < 70; ++i) d.wordCounts.insert(QStringLiteral("wordnumber%1").arg(i), 200 - i);
    for (int t = 0; t < 80; ++t)
        for (int n = 0; n < 2; ++n) d.addPair(QStringLiteral("Term%1").arg(t), QStringLiteral("번역어%1").arg(t));
    return d;
}

const _WordGalaxyDialogState& galaxyBenchState() {
    static const _WordGalaxyDialogState s = [] {
        _WordGalaxyDialogState st;
        st._buildGraph(galaxyBenchData());
        st._spin = 0.7;
        return st;
    }();
    return s;
}

const QJsonObject& galaxyBenchFile() {
    static const QJsonObject file = [] {
        const QString en = bench::sampleEnglishParagraph();
        QJsonArray paras;
        for (int p = 0; p < kParagraphs; ++p)
            paras.append(QJsonObject{{"num", QString::number(p + 1)},
                                     {"en", en.arg(p)},
                                     {"term", QStringLiteral("Word%1 → 말씀%1\n언덕 → hills").arg(p % 300)}});
        return QJsonObject{{"paragraphs", paras}};
    }();
    return file;
}

// Argument 1: a term selected, its lines and neighbours lit, the view part way to it.
void BM_GalaxyFrame230Nodes(benchmark::State& state) {
    _WordGalaxyDialogState s = galaxyBenchState();
    if (s._nodes.size() != 230) state.SkipWithError("wrong node count");
    if (state.range(0)) {
        s._selected = s._index.value(QStringLiteral("S|Term0"));
        s._focus = 0.6;
    }
    QImage image(kFrame, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : bench::frames(state)) {
        image.fill(0xFF05070F);
        QPainter p(&image);
        s.painter().paint(p, kFrame);
    }
}

// The floor: the same 230 texts at fixed places and sizes, one font and pen each, and 270 stars.
void BM_FloorBareTextsAndStars(benchmark::State& state) {
    const _WordGalaxyDialogState& s = galaxyBenchState();
    struct Item {
        QString text;
        QPointF at;
        QFont font;
        QColor colour;
    };
    QList<Item> items;
    QImage image(kFrame, QImage::Format_ARGB32_Premultiplied);
    const double dpi = image.logicalDpiY();
    const _GalaxyPainter painter = s.painter();
    for (const _GNode& n : s._nodes) {
        const GalaxyProjection pr = painter._project(n, kFrame, {});
        QFont f;
        f.setPointSizeF(std::clamp((std::log(n.weight + 1.0) * 6.5 + 11) * pr.scale, 8.0, 80.0) * 72.0 / dpi);
        items.append({n.word, pr.point, f, QColor(0xDC, 0xE6, 0xFF, 200)});
    }
    for (auto _ : bench::frames(state)) {
        image.fill(0xFF05070F);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xAF, 0xC2, 0xFF, 0x33));
        for (int i = 0; i < 270; ++i) p.drawEllipse(QPointF((i * 37) % kFrame.width(), (i * 91) % kFrame.height()), 0.6, 0.6);
        for (const Item& it : items) {
            p.setFont(it.font);
            p.setPen(it.colour);
            p.drawText(it.at, it.text);
        }
    }
}

void BM_GalaxyBuildGraphFrom10000Paragraphs(benchmark::State& state) {
    const QJsonObject& file = galaxyBenchFile();
    for (auto _ : state) {
        _WordGalaxyDialogState s;
        s._buildGraph(_scriptureGalaxyData(file));
        benchmark::DoNotOptimize(s._nodes.size());
        if (s._nodes.size() < 70) state.SkipWithError("too few nodes");
    }
}

// The floor: every paragraph's English split at what is not a letter, lower-cased and counted.
void BM_FloorBareWordCount(benchmark::State& state) {
    const QJsonObject& file = galaxyBenchFile();
    for (auto _ : state) {
        QHash<QString, int> counts;
        for (const QJsonValue& v : file.value(QLatin1String("paragraphs")).toArray()) {
            const QString en = v.toObject().value(QLatin1String("en")).toString();
            qsizetype start = -1;
            for (qsizetype i = 0; i <= en.size(); ++i) {
                const bool letter = i < en.size() && en.at(i).isLetter();
                if (letter && start < 0) start = i;
                if (!letter && start >= 0) {
                    ++counts[en.mid(start, i - start).toLower()];
                    start = -1;
                }
            }
        }
        benchmark::DoNotOptimize(counts.size());
    }
}

// A gesture's rows run whole gestures, three or more and sixty frames at least: the worst frame
// is the median of their slowest, so neither a cold first frame nor one hiccup of the machine
// stands for the gesture, and no run is too short for one.
BENCHMARK(BM_FloorBareTextsAndStars)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3 * 60);
BENCHMARK(BM_GalaxyFrame230Nodes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3 * 60);
BENCHMARK(BM_FloorBareWordCount)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GalaxyBuildGraphFrom10000Paragraphs)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv, [] {
        galaxyBenchState();
        galaxyBenchFile();
    });
}
