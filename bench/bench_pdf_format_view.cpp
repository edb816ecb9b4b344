// The format viewer's right pane after a note from the translation job: a page of 300 blocks laid
// out again from the map (one block's text changed) and painted, without a PDF render; beside it
// the first layout of the same page, where every block is laid out.
#include "bench_support.h"
#include "services/pdf/pdf_layout_map_service.h"
#include "ui/pdf/pdf_format_block_pane.h"

#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <memory>
#include <string>

namespace zelvora {
namespace {

constexpr int kFvBenchBlocks = 300;

PdfLayoutMap fvBenchMap() {
    auto map = std::make_shared<PdfLayoutJson>(PdfLayoutJson::object());
    (*map)["v"] = 7;
    PdfLayoutJson page = PdfLayoutJson::object();
    page["w"] = 595.0;
    page["h"] = 842.0;
    page["blocks"] = PdfLayoutJson::array();
    // Three columns of 100 short paragraphs, half of them translated.
    for (int i = 0; i < kFvBenchBlocks; ++i) {
        PdfLayoutJson b = PdfLayoutJson::object();
        b["x"] = 30.0 + (i % 3) * 185;
        b["y"] = 20.0 + (i / 3) * 8.0;
        b["w"] = 175.0;
        b["h"] = 7.5;
        b["fs"] = 6.5;
        b["ind"] = i % 7 == 0 ? 12.0 : 0.0;
        b["t"] = "Verse " + std::to_string(i) + " of the passage, as the page prints it";
        if (i % 2 == 0) {
            b["tr"] = "구절 " + std::to_string(i) + "의 번역 문장입니다";
            b["trLang"] = "ko";
        }
        page["blocks"].push_back(b);
    }
    (*map)["pages"] = PdfLayoutJson::array({page});
    return map;
}

struct FvBenchRig {
    PdfLayoutMap map = fvBenchMap();
    PdfFormatBlockPane pane;
    QImage frame{700, 900, QImage::Format_ARGB32_Premultiplied};
    FvBenchRig() {
        pane.resize(frame.size());
        pane.setSource(map, 0, false, 1.0);
        // The first paint delivers the pane's pending resize, which lays it out once more.
        paint();
    }
    void paint() {
        QPainter p(&frame);
        pane.render(&p);
    }
};

// A job note: one block gets its translation, the pane is laid out and painted again. A gesture is
// one pass of notes over the 150 untranslated blocks.
void BM_RightPaneAfterAJobNote(benchmark::State& state) {
    FvBenchRig rig;
    PdfLayoutJson& blocks = (*rig.map)["pages"][0]["blocks"];
    int n = 0;
    for (auto _ : bench::frames(state, 150)) {
        PdfLayoutJson& b = blocks[size_t(1 + 2 * (n % 150))];
        b["tr"] = "새 번역 " + std::to_string(n++);
        b["trLang"] = "ko";
        rig.pane.refresh();
        if (rig.pane.lastLayouts() != 1) {
            state.SkipWithError("more than the changed block was laid out");
            break;
        }
        rig.paint();
        benchmark::DoNotOptimize(rig.frame.constBits());
    }
    bench::setTimeTarget(state, 16);
}
BENCHMARK(BM_RightPaneAfterAJobNote)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same page laid out from nothing, each block's text anew, and painted.
void BM_RightPaneFirstLayout(benchmark::State& state) {
    const PdfLayoutMap map = fvBenchMap();
    QImage frame(700, 900, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        PdfFormatBlockPane pane;
        pane.resize(frame.size());
        pane.setSource(map, 0, false, 1.0);
        QPainter p(&frame);
        pane.render(&p);
        benchmark::DoNotOptimize(frame.constBits());
    }
    // For reference: what the cache of laid-out texts saves on a job note.
    bench::setTimeTarget(state, 16, "first layout of the page");
}
BENCHMARK(BM_RightPaneFirstLayout)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace zelvora

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv, [] {});
}
