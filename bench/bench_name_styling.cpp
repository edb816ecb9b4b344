// The reader's render of a 2,000-paragraph Korean chapter with 3,000 known names (each paragraph
// built, laid out and painted), name styling on against the same render with it off.
#include "bench_support.h"
#include "services/glossary/nm_style_service.h"
#include "ui/reader/formatted_text.h"
#include "ui/reader/formatted_text_view.h"
#include "ui/reader/name_styling.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextDocument>
#include <benchmark/benchmark.h>

using namespace zelvora;

namespace {

// Builds the glossary and the text once for both benchmarks. The names are saved to the settings
// before ensureLoaded(), so that the load finds them.
struct Chapter {
    QTemporaryDir dir;
    QStringList paragraphs;

    Chapter() {
        bench::openEmptyWorkspace(dir);
        // A fixed seed gives the same names and paragraphs in each run.
        QRandomGenerator rng(5);
        QStringList names, lines;
        for (int i = 0; i < 3000; ++i) {
            // Three to five syllables, as bounded(3) yields 0 to 2.
            names << bench::hangulSyllables(rng, 3 + int(rng.bounded(3)));
            lines << QStringLiteral("Name%1 = %2").arg(i).arg(names.last());
        }
        appSettings().setDomainGlossary(QStringLiteral("타비르 음차 규칙"), lines.join(QLatin1Char('\n')));
        NmStyleService::instance().ensureLoaded();
        for (int p = 0; p < 2000; ++p) {
            QString text;
            while (text.size() < 300) {
                // About one word in ten is a known name, with a particle attached, so a name has
                // to be found at the head of a longer word.
                text += rng.bounded(10) == 0 ? names.at(int(rng.bounded(3000))) + QStringLiteral("는")
                                             : bench::hangulSyllables(rng, 2 + int(rng.bounded(3)));
                text += QLatin1Char(' ');
            }
            paragraphs << text;
        }
    }
};

// Built on first use and then shared, so the styled and the plain run render the same paragraphs.
Chapter& chapter() {
    static Chapter c;
    return c;
}

void renderChapter(benchmark::State& state, bool styled) {
    Chapter& c = chapter();
    // The styler is global to FormattedText, so each run sets its own state and clears it at the
    // end.
    if (styled)
        installNameStyling();
    else
        FormattedText::setNameStyler({});
    FormattedTextView view;
    view.resize(600, 400);
    QImage page(600, 400, QImage::Format_ARGB32_Premultiplied);
    // Each paragraph is built, laid out at the page's width and painted, as the reader shows it.
    for (auto _ : state) {
        for (const QString& p : c.paragraphs) {
            view.setMarkup(p);
            QTextDocument* doc = view.document();
            doc->setTextWidth(600);
            QPainter painter(&page);
            doc->drawContents(&painter);
        }
    }
    // Random names can repeat, so this may be a little under 3,000.
    state.counters["names"] = double(NmStyleService::instance().nameSet().size());
    FormattedText::setNameStyler({});
}

void BM_ChapterRenderStylingOff(benchmark::State& state) { renderChapter(state, false); }
void BM_ChapterRenderStylingOn(benchmark::State& state) { renderChapter(state, true); }

} // namespace

// At least two seconds per benchmark, since one iteration is a whole chapter.
BENCHMARK(BM_ChapterRenderStylingOff)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ChapterRenderStylingOn)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv);
}
