// The writing editor's tools: a correction run with the built-in rows and 500 user entries over
// 200,000 characters beside the bare count loop over the same entries and text; converting a hit
// of 1,000 places; find next, replace all of 5,000 matches, pasting 1 MB beside the bare layout of
// the same lines, importing a 1 MB text file and one auto-scroll tick, each in a 200,000-character
// writing.
#include "bench_support.h"
#include "services/glossary/user_term_dict.h"
#include "services/writing/korean_correction_service.h"
#include "services/writing/writing_transfer_service.h"
#include "ui/theme/app_theme.h"
#include "ui/writing/korean_correction_panel.h"
#include "ui/writing/writing_editor_commands.h"
#include "ui/writing/writing_find_bar.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <memory>

using namespace zelvora;

namespace {

struct Tools {
    QTemporaryDir dir;
    QString text200k;
    QList<RewriteEntry> entries;
    QString importFile;
};

Tools& tools() {
    static Tools t;
    return t;
}

void prepare() {
    Tools& t = tools();
    Preferences::setInstance(std::make_unique<MemoryPreferences>());
    L10nService::instance().ensureLoaded();
    QRandomGenerator rng(40);
    // Hangul prose with some of the table's sources scattered through it.
    const QList<RewriteEntry>& builtin = KoreanCorrectionService::builtinRewriteDict();
    while (t.text200k.size() < 200000) {
        t.text200k += bench::hangulSyllables(rng, 40) + QLatin1Char(' ');
        t.text200k += builtin.at(int(rng.bounded(495))).from + QLatin1Char(' ');
        if (rng.bounded(8) == 0) t.text200k += QLatin1Char('\n');
    }
    t.text200k.truncate(200000);
    QList<RewriteEntry> users;
    for (int i = 0; i < 500; ++i) users << RewriteEntry{bench::hangulSyllables(rng, 2 + i % 3), QStringLiteral("x"), QStringLiteral("사용자추가"), {}};
    saveUserRewriteEntries(users);
    t.entries = KoreanCorrectionService::loadEntries(QStringLiteral("rewrite"), QStringLiteral("ko"), {});
    t.importFile = t.dir.filePath(QStringLiteral("big.txt"));
    QFile f(t.importFile);
    f.open(QIODevice::WriteOnly);
    QString mb;
    // Hangul takes three UTF-8 bytes a character: 51 syllables and a break are 154 bytes.
    while (mb.size() / 51 * 154 < 1024 * 1024) mb += bench::hangulSyllables(rng, 50) + QLatin1Char('\n');
    f.write(mb.toUtf8());
}

struct Editor {
    QTextEdit edit;
    explicit Editor(const QString& text) {
        edit.resize(900, 700);
        edit.setPlainText(text);
        edit.show();
        QCoreApplication::processEvents();
    }
};

void BM_CorrectionRun200k(benchmark::State& st) {
    Tools& t = tools();
    int hits = 0;
    for (auto _ : st) hits = int(KoreanCorrectionService::scan(t.entries, t.text200k, {}).size());
    st.counters["entries"] = double(t.entries.size());
    st.counters["hits"] = hits;
}

// The floor: QString::indexOf counting over the same entries and text.
void BM_FloorCountLoop200k(benchmark::State& st) {
    Tools& t = tools();
    for (auto _ : st) {
        qint64 total = 0;
        for (const RewriteEntry& e : t.entries) {
            if (e.from.isEmpty()) continue;
            for (qsizetype at = t.text200k.indexOf(e.from); at >= 0; at = t.text200k.indexOf(e.from, at + e.from.size())) ++total;
        }
        benchmark::DoNotOptimize(total);
    }
}

void BM_ConvertHit1000Places(benchmark::State& st) {
    Tools& t = tools();
    // 1,000 places spread through the writing, one every 150 characters.
    QString text;
    for (int i = 0; i < 1000; ++i) text += t.text200k.mid(i * 150, 150) + QStringLiteral(" 서서히 ");
    for (auto _ : st) {
        st.PauseTiming();
        Editor e(text);
        KoreanCorrectionPanel panel(&e.edit, [](const QString&) {});
        L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
        panel.run();
        CorrectionHit hit;
        for (const CorrectionHit& h : panel.hits())
            if (h.from == QStringLiteral("서서히")) hit = h;
        st.ResumeTiming();
        panel.applyHit(hit);
        QCoreApplication::processEvents();
    }
}

void BM_FindNext200k(benchmark::State& st) {
    Tools& t = tools();
    Editor e(t.text200k);
    WritingFindBar bar(&e.edit, [](const QString&) {}, {});
    bar.findField()->setText(KoreanCorrectionService::builtinRewriteDict().at(10).from);
    for (auto _ : st) bar.findNext();
}

void BM_ReplaceAll5000(benchmark::State& st) {
    Tools& t = tools();
    QString text = t.text200k.left(150000);
    for (int i = 0; i < 5000; ++i) text += QStringLiteral("찾을말 ");
    for (auto _ : st) {
        st.PauseTiming();
        Editor e(text);
        WritingFindBar bar(&e.edit, [](const QString&) {}, {});
        bar.findField()->setText(QStringLiteral("찾을말"));
        bar.replaceField()->setText(QStringLiteral("바꾼말"));
        st.ResumeTiming();
        bar.replaceAll();
        QCoreApplication::processEvents();
    }
}

// The lines a user pastes: 50 Hangul syllables and a break each, about 1 MB in UTF-8 (three bytes
// a syllable: 51 characters are 154 bytes).
const QString& pasteText() {
    static const QString mb = [] {
        QString text;
        QRandomGenerator rng(3);
        while (text.size() / 51 * 154 < 1024 * 1024) text += bench::hangulSyllables(rng, 50) + QLatin1Char('\n');
        return text;
    }();
    return mb;
}

// The editor's font in the application: the theme's, whose first family (the platform's) may
// lack Hangul, so Hangul goes through the font fallback as it does there.
const QFont& editorFont() {
    static const QFont font = colorTheme().font;
    return font;
}

// Arg 0: the caret at the start, so the paste goes first and the caret ends after 1 MB of it;
// arg 1: a writing that never had a caret, so the paste is appended and the caret ends after all
// 1.2 M characters. The span runs until the caret after the paste is on screen, which needs the
// text above it laid out: that is what the user waits for before the editor answers again.
void BM_Paste1MB(benchmark::State& st) {
    Tools& t = tools();
    const bool hasCaret = st.range(0) == 0;
    QGuiApplication::clipboard()->setText(pasteText());
    {
        // The glyphs already loaded, as after the first Korean text of a session.
        Editor warm{QString()};
        warm.edit.setFont(editorFont());
        WritingEditorCommands commands(&warm.edit, [] { return false; }, &warm.edit);
        commands.paste();
    }
    int rounds = 0;
    for (auto _ : st) {
        st.PauseTiming();
        Editor e(t.text200k);
        e.edit.setFont(editorFont());
        // A writing open for a while is laid out to its end.
        e.edit.document()->documentLayout()->blockBoundingRect(e.edit.document()->lastBlock());
        QCoreApplication::processEvents();
        WritingEditorCommands commands(&e.edit, [hasCaret] { return hasCaret; }, &e.edit);
        st.ResumeTiming();
        commands.paste();
        rounds = 0;
        do {
            QCoreApplication::processEvents();
            ++rounds;
        } while (!e.edit.viewport()->rect().intersects(e.edit.cursorRect()) && rounds < 10000);
    }
    st.counters["event_rounds"] = rounds;
}

// The floor of the paste: the same lines laid out by QTextLayout alone, in the editor's font and
// width, without a document. Arg 1 skips shaping for them: what the layout would cost if Hangul
// bypassed HarfBuzz, which old Hangul (conjoining jamo) cannot.
void BM_PasteLayoutFloor1MB(benchmark::State& st) {
    const QStringList lines = pasteText().split(QLatin1Char('\n'));
    QFont font = editorFont();
    if (st.range(0) == 1) font.setStyleStrategy(QFont::PreferNoShaping);
    Editor e{QString()};
    e.edit.setFont(editorFont());
    const qreal width = e.edit.viewport()->width() - 2 * e.edit.document()->documentMargin();
    int count = 0;
    for (auto _ : st) {
        count = 0;
        for (const QString& text : lines) {
            QTextLayout layout(text, font);
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) line.setLineWidth(width);
            layout.endLayout();
            count += layout.lineCount();
        }
        benchmark::DoNotOptimize(count);
    }
    st.counters["lines"] = count;
}

void BM_Import1MBText(benchmark::State& st) {
    Tools& t = tools();
    for (auto _ : st) {
        st.PauseTiming();
        Editor e(t.text200k);
        st.ResumeTiming();
        const QString text = WritingTransferService::readImportText(t.importFile);
        WritingEditorCommands::appendText(&e.edit, text + QLatin1Char('\n'));
        QCoreApplication::processEvents();
    }
}

void BM_AutoScrollTick200k(benchmark::State& st) {
    Tools& t = tools();
    Editor e(t.text200k);
    QWidget panel;
    panel.show();
    WritingEditorCommands commands(&e.edit, [] { return true; }, &panel);
    const QPoint below = e.edit.mapToGlobal(QPoint(40, e.edit.height() - 10));
    commands.pointerDown(e.edit.mapToGlobal(QPoint(40, 40)));
    // A gesture: a second of the pointer held below the text.
    for (auto _ : bench::frames(st, 60)) {
        // Back to the top whenever the end is reached, so every tick scrolls.
        if (e.edit.verticalScrollBar()->value() >= e.edit.verticalScrollBar()->maximum()) e.edit.verticalScrollBar()->setValue(0);
        commands.pointerMove(below);
        commands.tick();
    }
    commands.stopAutoScroll();
}

} // namespace

BENCHMARK(BM_CorrectionRun200k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorCountLoop200k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertHit1000Places)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FindNext200k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplaceAll5000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Paste1MB)->Unit(benchmark::kMillisecond)->Iterations(5)->ArgName("appended")->Arg(0)->Arg(1);
BENCHMARK(BM_PasteLayoutFloor1MB)->Unit(benchmark::kMillisecond)->Iterations(5)->ArgName("noShaping")->Arg(0)->Arg(1);
BENCHMARK(BM_Import1MBText)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_AutoScrollTick200k)->Unit(benchmark::kMillisecond)->Iterations(300);

int main(int argc, char** argv) {
    return bench::runBenchmarks(argc, argv, prepare);
}
