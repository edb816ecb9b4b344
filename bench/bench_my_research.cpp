// My Research: a save of 2,000 nodes against the bare dump and writes, the outline rebuilt after a
// save, a tap on a title to the editor's first paint against the editor opening the same file,
// the mind-map panel with 200 pictures of 3000 × 2000 against decoding the pictures in view, the
// hover delay, all notes of 10,000 files against find, and a 12 MB picture against a bare
// QSaveFile write and the preference write.
#include "bench_support.h"
#include "services/records/mind_image_box.h"
#include "services/research/tree/my_research_store.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "services/writing/my_writings_service.h"
#include "support/session_workspace.h"
#include "ui/study/hover_preview.h"
#include "ui/study/mr_mind_panel.h"
#include "ui/study/my_research_tree.h"
#include "ui/writing/writing_editor_panel.h"
#include "util/json_text.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QEventLoop>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QProcess>
#include <QSaveFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

using namespace zelvora;

namespace {
using Json = nlohmann::ordered_json;

constexpr int kPictures = 200;
constexpr int kInView = 3;

std::shared_ptr<AppDatabase>& workspace() {
    static std::shared_ptr<AppDatabase> db;
    return db;
}

// 2,000 nodes five deep: 10 main titles, 40 sub-titles, 160 titles and under them deeper titles
// with two writings each.
QList<MrNodePtr> bigTree() {
    QList<MrNodePtr> roots;
    int n = 0;
    const auto node = [&n](const QString& kind) {
        ++n;
        return std::make_shared<MrNode>(QStringLiteral("id%1").arg(n), QStringLiteral("제목 %1 title").arg(n), kind,
                                        kind == u"research" ? std::optional<QString>(QStringLiteral("/home/u/MyWritings/나의 리서치/w%1.qdelta").arg(n))
                                                            : std::nullopt);
    };
    for (int a = 0; a < 10; ++a) {
        roots.append(node("group"));
        for (int b = 0; b < 4; ++b) {
            roots.last()->children.append(node("group"));
            MrNode* sub = roots.last()->children.last().get();
            for (int c = 0; c < 4; ++c) {
                sub->children.append(node("group"));
                MrNode* t = sub->children.last().get();
                for (int d = 0; d < 4 && n < 2000; ++d) {
                    t->children.append(node("group"));
                    MrNode* deep = t->children.last().get();
                    for (int e = 0; e < 2 && n < 2000; ++e)
                        deep->children.append(node("research"));
                }
            }
        }
    }
    return roots;
}

QString notesRoot() {
    return QDir(test::TempHome::current()->path()).filePath(QStringLiteral("notes"));
}

const QByteArray& picturePng() {
    static const QByteArray bytes = [] {
        QImage image(3000, 2000, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                line[x] = qRgb((x / 7) % 256, (y / 5) % 256, ((x + y) / 11) % 256);
        }
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return out;
    }();
    return bytes;
}

void prepare() {
    const QString home = test::TempHome::current()->path();
    Preferences::setInstance(std::make_unique<JsonFilePreferences>(QDir(home).filePath(QStringLiteral("prefs/shared_preferences.json"))));
    L10nService::instance().ensureLoaded();
    workspace() = AppDatabase::openForPath(QDir(home).filePath(QStringLiteral("ws/db/tavir_scripture.sqlite")));
    setSessionDatabase(workspace());
    ListDbSyncService::instance().ensureTableAndReload(*workspace());
    MyResearchStore::instance().loaded = true;
    // 10,000 files in 500 folders, a third of them notes by their names.
    const char* exts[] = {".qdelta", ".TXT", ".md"};
    for (int f = 0; f < 500; ++f) {
        const QString dir = QDir(notesRoot()).filePath(QStringLiteral("d%1/e%2").arg(f % 25).arg(f));
        QDir().mkpath(dir);
        for (int i = 0; i < 20; ++i) {
            QFile file(QDir(dir).filePath(QStringLiteral("n%1%2").arg(i).arg(QLatin1String(exts[i % 3]))));
            file.open(QIODevice::WriteOnly);
        }
    }
}

// The bare form of a save: the same text dumped, the preferences file written whole and the
// synced row updated through the C API. The text changes as the save's does: SQLite leaves the
// pages of a row written again with the same bytes untouched, and a commit with no page to write
// is never flushed to the disk.
void BM_RawSaveFloor(benchmark::State& state) {
    const QList<MrNodePtr> roots = bigTree();
    Json doc = JsonText::parse(MyResearchStore::encode(roots));
    sqlite3* h = workspace()->sql().rawHandle();
    const QString file = QDir(test::TempHome::current()->path()).filePath(QStringLiteral("floor.json"));
    sqlite3_stmt* update = nullptr;
    sqlite3_prepare_v2(h, "INSERT INTO app_lists (k, v, d) VALUES ('bench_floor', ?, '') ON CONFLICT(k) DO UPDATE SET v = excluded.v", -1,
                       &update, nullptr);
    int n = 0;
    for (auto _ : state) {
        doc[3]["title"] = "main " + std::to_string(++n);
        const QByteArray text = JsonText::dump(doc).toUtf8();
        QSaveFile out(file);
        out.open(QIODevice::WriteOnly);
        out.write(text);
        out.commit();
        sqlite3_bind_text(update, 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(update) != SQLITE_DONE) state.SkipWithError("update failed");
        sqlite3_reset(update);
    }
    sqlite3_finalize(update);
}
BENCHMARK(BM_RawSaveFloor)->Unit(benchmark::kMillisecond);

void BM_SaveTree(benchmark::State& state) {
    MyResearchStore& store = MyResearchStore::instance();
    store.roots = bigTree();
    int n = 0;
    for (auto _ : state) {
        store.roots[3]->title = QStringLiteral("main %1").arg(++n);
        (void)store.save();
    }
    if (ListDbSyncService::instance().get(MyResearchStore::storeKey) != MyResearchStore::encode(store.roots))
        state.SkipWithError("not written");
    bench::setTarget(state, "BM_RawSaveFloor", 2);
}
BENCHMARK(BM_SaveTree)->Unit(benchmark::kMillisecond);

// A save notifies the screen; the outline's rows are made again (only rows in view are painted).
void BM_OutlineAfterSave(benchmark::State& state) {
    MyResearchStore& store = MyResearchStore::instance();
    store.roots = bigTree();
    auto* tree = new MyResearchTree([] { return QList<MrCard>(); });
    tree->resize(1280, 800);
    tree->show();
    QApplication::processEvents();
    for (auto _ : state) {
        Q_EMIT store.changed();
        tree->outline()->viewport()->repaint();
    }
    int nodes = 0;
    const std::function<void(const QList<MrNodePtr>&)> count = [&](const QList<MrNodePtr>& list) {
        for (const MrNodePtr& n : list) {
            ++nodes;
            count(n->children);
        }
    };
    count(store.roots);
    if (tree->model()->rowCount() != nodes || nodes < 2000) state.SkipWithError("not every row listed");
    state.counters["rows"] = nodes;
    delete tree;
    bench::setTimeTarget(state, 16, "a frame");
}
BENCHMARK(BM_OutlineAfterSave)->Unit(benchmark::kMillisecond);

QString benchNote() {
    static const QString path = [] {
        const QString dir = _researchDir();
        QString text = QStringLiteral("[");
        for (int i = 0; i < 300; ++i)
            text += QStringLiteral("{\"insert\":\"문단 %1 paragraph of research text, long enough to wrap.\\n\"},").arg(i);
        text.chop(1);
        text += QLatin1Char(']');
        const QString p = QDir(dir).filePath(QStringLiteral("bench.qdelta"));
        MyWritingsService::write(p, text);
        return p;
    }();
    return path;
}

void waitLoaded(WritingEditorPanel* editor) {
    while (editor && editor->isLoading())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void BM_EditorOpenFloor(benchmark::State& state) {
    const QString path = benchNote();
    QWidget host;
    auto* column = new QVBoxLayout(&host);
    host.resize(1280, 800);
    host.show();
    for (auto _ : state) {
        auto* editor = new WritingEditorPanel(path, {}, {}, &host);
        column->addWidget(editor);
        waitLoaded(editor);
        host.repaint();
        state.PauseTiming();
        delete editor;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_EditorOpenFloor)->Unit(benchmark::kMillisecond);

void BM_TapTitleToEditor(benchmark::State& state) {
    MyResearchStore& store = MyResearchStore::instance();
    auto main = std::make_shared<MrNode>(QStringLiteral("m"), QStringLiteral("Main"));
    auto note = std::make_shared<MrNode>(QStringLiteral("n"), QStringLiteral("Note"), QStringLiteral("group"), benchNote());
    main->children = {note};
    store.roots = {main};
    MyResearchTree tree([] { return QList<MrCard>(); });
    tree.resize(1280 + 340 + 8, 800);
    tree.show();
    QApplication::processEvents();
    for (auto _ : state) {
        tree.select(note);
        waitLoaded(tree.editor());
        tree.repaint();
        state.PauseTiming();
        tree.select(nullptr);
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    if (!tree.editor() && state.iterations() == 0) state.SkipWithError("no editor");
    bench::setTarget(state, "BM_EditorOpenFloor", 0, 0, "target: floor + 30 ms");
}
BENCHMARK(BM_TapTitleToEditor)->Unit(benchmark::kMillisecond);

void fillPictures() {
    MindImageBox& box = MindImageBox::instance();
    box.load();
    if (box.items().size() >= kPictures) return;
    for (int i = 0; i < kPictures; ++i)
        box.addPng(picturePng(), QStringLiteral("picture %1").arg(i), 3000, 2000);
}

// The floor: the pictures in view decoded at 700 pixels wide, one after another.
void BM_DecodeInViewFloor(benchmark::State& state) {
    fillPictures();
    for (auto _ : state) {
        for (int i = 0; i < kInView; ++i) {
            QImageReader reader(MindImageBox::instance().items()[i].path);
            reader.setScaledSize(QSize(700, 700 * 2000 / 3000));
            const QImage image = reader.read();
            benchmark::DoNotOptimize(image.constBits());
        }
    }
}
BENCHMARK(BM_DecodeInViewFloor)->Unit(benchmark::kMillisecond);

void BM_MindPanelFirstPaint(benchmark::State& state) {
    fillPictures();
    for (auto _ : state) {
        auto* panel = new MrMindPanel({});
        panel->resize(340, 800);
        panel->show();
        while (kPictures - panel->decoding() < kInView)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        panel->repaint();
        state.PauseTiming();
        // The panel drops its queued decodes and waits for the running ones as it goes: the next
        // panel starts with no decode of this one beside it.
        delete panel;
        state.ResumeTiming();
    }
    bench::setTarget(state, "BM_DecodeInViewFloor", 1.5);
}
BENCHMARK(BM_MindPanelFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(5);

// The panel with every picture decoded. The figure's function runs several times (the library's
// runs to pick an iteration count, then each repetition): the panel is made once for them all,
// and goes before the next figure shows a window of its own.
std::unique_ptr<MrMindPanel>& decodedPanel() {
    static std::unique_ptr<MrMindPanel> panel;
    return panel;
}

void BM_MindPanelScrollStep(benchmark::State& state) {
    if (!decodedPanel()) {
        fillPictures();
        decodedPanel() = std::make_unique<MrMindPanel>(std::function<void()>{});
        bench::atFinish([] { decodedPanel().reset(); });
        decodedPanel()->resize(340, 800);
        decodedPanel()->show();
        while (decodedPanel()->decoding() > 0)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    MrMindPanel* panel = decodedPanel().get();
    auto* scroll = panel->findChild<QScrollArea*>();
    int at = 0;
    // A gesture: a second of scrolling.
    for (auto _ : bench::frames(state, 60)) {
        at = (at + 120) % std::max(1, scroll->verticalScrollBar()->maximum());
        scroll->verticalScrollBar()->setValue(at);
        panel->repaint();
    }
    bench::setTimeTarget(state, 16, "a frame");
}
BENCHMARK(BM_MindPanelScrollStep)->Unit(benchmark::kMillisecond)->Iterations(300);

// From the pointer's arrival to the preview: 220 ms, within a frame.
void BM_HoverDelay(benchmark::State& state) {
    decodedPanel().reset();
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* hover = new HoverPreview(new QLabel(QStringLiteral("card")), [] { return new QLabel(QStringLiteral("big")); }, 560);
    column->addWidget(hover);
    window.resize(1000, 600);
    window.show();
    QApplication::processEvents();
    for (auto _ : state) {
        const QPointF at(5, 5);
        QEnterEvent enter(at, at, hover->mapToGlobal(at));
        QEventLoop loop;
        QObject::connect(hover, &HoverPreview::shown, &loop, &QEventLoop::quit);
        QApplication::sendEvent(hover, &enter);
        loop.exec();
        state.PauseTiming();
        hover->_hide();
        state.ResumeTiming();
    }
    bench::setTimeTarget(state, 220 + 16, "220 ms and a frame");
}
BENCHMARK(BM_HoverDelay)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_FindFloor(benchmark::State& state) {
    int lines = 0;
    for (auto _ : state) {
        QProcess find;
        find.start(QStringLiteral("find"), {notesRoot(), QStringLiteral("-type"), QStringLiteral("f"), QStringLiteral("("), QStringLiteral("-iname"),
                                            QStringLiteral("*.qdelta"), QStringLiteral("-o"), QStringLiteral("-iname"), QStringLiteral("*.txt"),
                                            QStringLiteral(")")});
        find.waitForFinished(60000);
        lines = int(find.readAllStandardOutput().count('\n'));
    }
    if (lines == 0) state.SkipWithError("find listed nothing");
}
BENCHMARK(BM_FindFloor)->Unit(benchmark::kMillisecond);

void BM_ListAllNotes(benchmark::State& state) {
    qsizetype n = 0;
    for (auto _ : state)
        n = MyWritingsService::listAllNotesIn(notesRoot()).size();
    if (n != 7000) state.SkipWithError("not every note listed");
    bench::setTarget(state, "BM_FindFloor", 1.5);
}
BENCHMARK(BM_ListAllNotes)->Unit(benchmark::kMillisecond);

QByteArray twelveMegabytes() {
    QByteArray bytes(12 * 1024 * 1024, Qt::Uninitialized);
    quint32 x = 7;
    for (char& c : bytes) {
        x = x * 1664525u + 1013904223u;
        c = char(x >> 24);
    }
    return bytes;
}

void BM_BareSaveFileAndPrefFloor(benchmark::State& state) {
    const QByteArray bytes = twelveMegabytes();
    const QString dir = QDir(test::TempHome::current()->path()).filePath(QStringLiteral("bare"));
    QDir().mkpath(dir);
    int n = 0;
    for (auto _ : state) {
        // Each picture replaces the last, as the box's benchmark clears its own.
        state.PauseTiming();
        QFile::remove(QDir(dir).filePath(QStringLiteral("p%1.png").arg(n)));
        state.ResumeTiming();
        QSaveFile out(QDir(dir).filePath(QStringLiteral("p%1.png").arg(++n)));
        out.open(QIODevice::WriteOnly);
        out.write(bytes);
        out.commit();
        Preferences::instance().setString(QStringLiteral("bench_floor_pref"), QStringLiteral("[{\"id\":\"%1\"}]").arg(n));
    }
}
// Both wait mostly for the disk, whose flushes on a shared machine vary from one second to the
// next: nine repetitions each, side by side in the file, so that neither median is one moment's.
// (The program's panel figures share the box and its window, so its order stays fixed.)
BENCHMARK(BM_BareSaveFileAndPrefFloor)->Unit(benchmark::kMillisecond)->Repetitions(9);

void BM_AddPng12MB(benchmark::State& state) {
    const QByteArray bytes = twelveMegabytes();
    MindImageBox& box = MindImageBox::instance();
    for (auto _ : state) {
        state.PauseTiming();
        box.clear();
        state.ResumeTiming();
        box.addPng(bytes, QStringLiteral("big"), 4000, 3000);
    }
    bench::setTarget(state, "BM_BareSaveFileAndPrefFloor", 1.2);
}
BENCHMARK(BM_AddPng12MB)->Unit(benchmark::kMillisecond)->Repetitions(9);

} // namespace

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv, prepare);
}
