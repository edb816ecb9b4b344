// The writing editor: opening and saving a 1 MB writing beside the bare parse and dump of its JSON
// (and the same file write), a keystroke in a 200,000-character writing, and one frame of the
// type-in animation of 220 characters.
#include "bench_support.h"
#include "services/writing/my_writings_service.h"
#include "ui/common/rich_text/rich_text_delta.h"
#include "ui/writing/gem_morph_overlay.h"
#include "ui/writing/writing_editor_panel.h"
#include "util/json_text.h"

#include <QKeyEvent>
#include <QPainter>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTextEdit>
#include <memory>

using namespace zelvora;
using Json = RichTextDelta::Json;

namespace {

// Inputs shared by the benchmarks. The files live in the temporary directory, which is deleted
// with its contents when this object is destroyed, so paths into it hold only while the object
// exists.
struct State {
    QTemporaryDir dir;
    QString megabyte;
    QString keystrokeFile;
};

// Built on first use and kept until the process ends. The benchmarks call their own parameter st,
// which leaves this function's name visible inside them.
State& state() {
    static State s;
    return s;
}

// A writing of about `chars` characters: paragraphs with bold and coloured runs, headings and lists.
QString writingOf(int chars) {
    // The fixed seed gives the same writing on every run, so timings can be compared.
    QRandomGenerator rng(11);
    Json ops = Json::array();
    int total = 0;
    // The length is checked only between lines, so the result may run over by part of a line. At
    // 60 + 12 syllables and a break, a line is 73 characters: 200,000 asked for gives 2,740 lines
    // and 200,020 characters. JSON markup is not counted.
    for (int i = 0; total < chars; ++i) {
        const QString a = bench::hangulSyllables(rng, 60);
        const QString b = bench::hangulSyllables(rng, 12);
        ops.push_back({{"insert", JsonText::str(a)}});
        ops.push_back({{"insert", JsonText::str(b)}, {"attributes", {{"bold", true}, {"color", "#6A3DB8"}}}});
        // In a delta, the format of a whole line sits on its line break, so the heading or list
        // attribute goes here and not on the text runs.
        Json line = {{"insert", "\n"}};
        if (i % 10 == 0) line["attributes"] = {{"header", 2}};
        else if (i % 4 == 0) line["attributes"] = {{"list", "bullet"}};
        ops.push_back(line);
        total += int(a.size() + b.size() + 1);
    }
    return JsonText::dump(ops);
}

void prepare() {
    State& s = state();
    Preferences::setInstance(std::make_unique<MemoryPreferences>());
    L10nService::instance().ensureLoaded();
    // Hangul takes three UTF-8 bytes a character: 1 MB is about 340,000 characters; with the markup around them 240,000 make 1 MB.
    s.megabyte = writingOf(240000);
    s.keystrokeFile = s.dir.filePath(QStringLiteral("long.qdelta"));
    MyWritingsService::write(s.keystrokeFile, writingOf(200000));
}

void BM_WritingOpen1MB(benchmark::State& st) {
    State& s = state();
    for (auto _ : st) {
        DeltaDocument doc;
        WritingEditorPanel::readDocument(doc, s.megabyte, false);
        benchmark::DoNotOptimize(doc.characterCount());
    }
    // The size is an estimate when the text is generated, so the real UTF-8 byte count is
    // reported, measured outside the timed loop.
    st.counters["bytes"] = double(s.megabyte.toUtf8().size());
    // The floor is named by a string, which has to follow if that benchmark function is renamed.
    bench::setFloor(st, "BM_FloorParse1MB");
}

void BM_FloorParse1MB(benchmark::State& st) {
    State& s = state();
    for (auto _ : st) benchmark::DoNotOptimize(JsonText::parse(s.megabyte));
}

// The document is read once before the loop; each iteration then times both turning it into text
// and writing the file, over the same path.
void BM_WritingSave1MB(benchmark::State& st) {
    State& s = state();
    DeltaDocument doc;
    WritingEditorPanel::readDocument(doc, s.megabyte, false);
    const QString path = s.dir.filePath(QStringLiteral("save.qdelta"));
    for (auto _ : st) MyWritingsService::write(path, RichTextDelta::toText(doc));
    bench::setFloor(st, "BM_FloorDumpPlusSaveFile1MB");
}

void BM_FloorDumpPlusSaveFile1MB(benchmark::State& st) {
    State& s = state();
    // Parsed outside the loop, so the floor covers the dump, the UTF-8 conversion and the file
    // write, matching the steps of the save.
    const Json parsed = JsonText::parse(s.megabyte);
    const QString path = s.dir.filePath(QStringLiteral("floor.qdelta"));
    for (auto _ : st) {
        const QByteArray bytes = JsonText::dump(parsed).toUtf8();
        QSaveFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        // QSaveFile writes to a temporary file and puts it in place of the target only on commit,
        // so this step belongs to the cost of a save.
        f.commit();
    }
}

// One typed character in the open editor, drawn.
void BM_KeystrokeIn200kWriting(benchmark::State& st) {
    State& s = state();
    auto* panel = new WritingEditorPanel(s.keystrokeFile, {}, {});
    panel->resize(1100, 760);
    panel->show();
    while (panel->isLoading()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // One more pass handles events still queued when loading ends, so they do not fall into the
    // first keystroke.
    QCoreApplication::processEvents();
    QTextEdit* editor = panel->editor();
    QTextCursor c(panel->document());
    // The caret goes to the middle, so typing has about half of the writing after it.
    c.setPosition(panel->document()->characterCount() / 2);
    editor->setTextCursor(c);
    // The caret's line has to be in view, or the repaint below would not draw the typed letter.
    editor->ensureCursorVisible();
    QCoreApplication::processEvents();
    // A gesture: twenty keystrokes typed.
    for (auto _ : bench::frames(st, 20)) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QCoreApplication::sendEvent(editor, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QCoreApplication::sendEvent(editor, &release);
        // repaint() draws at once, while update() would only queue the drawing and leave it out of
        // the measured frame.
        editor->viewport()->repaint();
    }
    // Read before the panel is deleted, since the document is reached through it. The typed
    // letters stay in, so the count includes them.
    st.counters["chars"] = double(panel->document()->characterCount());
    delete panel;
}

void BM_GemFrame220(benchmark::State& st) {
    QWidget window;
    window.resize(1280, 760);
    window.show();
    GemMorphOverlay::Params params;
    params.target = QPointF(window.mapToGlobal(QPoint(60, 200)));
    params.maxWidth = 700;
    params.text = GemMorphOverlay::cut(QStringLiteral("[1] \u201C") + QString(300, QChar(0xAC00)) + QStringLiteral("\u201D"));
    params.areaSize = QSizeF(900, 700);
    params.color = QColor(0x6A, 0x3D, 0xB8);
    // The duration follows from the text after cut(), so the text has to be set first.
    params.durationMs = GemMorphOverlay::durationFor(int(params.text.size()));
    auto* overlay = new GemMorphOverlay(&window, params);
    // Paused because the loop below supplies the progress of each frame itself.
    overlay->controller().pause();
    QImage frame(window.size(), QImage::Format_ARGB32_Premultiplied);
    // A gesture: the morph from 0.3 to 0.9 of its way, a hundredth a frame.
    constexpr int kSteps = 61;
    int step = 0;
    for (auto _ : bench::frames(st, kSteps)) {
        // Clears the previous frame, which would otherwise show through the new one.
        frame.fill(Qt::transparent);
        QPainter p(&frame);
        // Both ends count, hence 61 steps: step 0 paints 0.3, step 60 paints 0.9, and step 61
        // wraps round to 0.3 for the next gesture.
        overlay->paintFrame(p, 0.3 + 0.01 * (step++ % kSteps));
    }
}

} // namespace

BENCHMARK(BM_WritingOpen1MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorParse1MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WritingSave1MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorDumpPlusSaveFile1MB)->Unit(benchmark::kMillisecond);
// 100 iterations are five whole gestures of twenty keystrokes.
BENCHMARK(BM_KeystrokeIn200kWriting)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_GemFrame220)->Unit(benchmark::kMillisecond)->Iterations(5 * 61);

int main(int argc, char** argv) {
    return bench::runBenchmarks(argc, argv, prepare);
}
