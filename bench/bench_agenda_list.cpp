// The document list and the editor's AI actions: loading a kind of 5,000 documents into the list
// beside the same rows read with the SQLite C API, one scrolled frame of that list, and an AI
// translation from the menu entry to the applied message beside curl's round trip of the same
// request to the same stand-in.
#include "bench_support.h"

#include "bench_stand_in.h"

#include "platform/credential_store.h"
#include "repositories/agenda_doc_repository.h"
#include "services/agenda/agenda_text.h"
#include "services/ai/deep_seek_service.h"
#include "support/fake_credential_store.h"
#include "support/local_ai_server.h"
#include "ui/agenda/agenda_editor_screen.h"
#include "ui/agenda/agenda_list_screen.h"
#include "util/json_text.h"

#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

using namespace zelvora;

namespace {

struct ListBench {
    QTemporaryDir dir;
    QString dbPath;
};

ListBench& listBench() {
    static ListBench b;
    return b;
}

// The model's think time the stand-in adds before each answer, the same for curl and the editor.
constexpr int kAnswerDelayMs = 120;

bench::ThreadedStandIn& aiStandIn() {
    static bench::ThreadedStandIn s([](const test::LocalAiServer::Request&) {
        test::LocalAiServer::Reply r = test::LocalAiServer::chat(QStringLiteral("The translated passage of the memo."));
        r.delayMs = kAnswerDelayMs;
        return r;
    });
    return s;
}

void prepareList() {
    ListBench& b = listBench();
    bench::openEmptyWorkspace(b.dir);
    b.dbPath = bench::workspaceDatabasePath(b.dir);
    QRandomGenerator rng(11);
    database().sql().transaction([&] {
        for (int i = 0; i < 5000; ++i) {
            AgendaDoc doc = AgendaDoc::make(QStringLiteral("memo"), QStringLiteral("Memo_%1").arg(i), QStringLiteral("ag-%1").arg(i));
            RichTextDelta::Json ops = RichTextDelta::Json::array();
            ops.push_back({{"insert", JsonText::str(bench::hangulSyllables(rng, 200) + QStringLiteral("\n"))}});
            doc.deltaKo = JsonText::dump(ops);
            AgendaDocRepository::instance().upsert(doc);
        }
    });
    CredentialStore::setInstance(std::make_unique<test::FakeCredentialStore>());
    Preferences::instance().setBool(AiConsent::kPrefKey, true);
    appSettings().setDeepSeekApiUrl(aiStandIn().url);
    appSettings().setDeepSeekApiKey(QStringLiteral("sk-bench"));
    appSettings().setDeepSeekModel(QStringLiteral("bench-model"));
}

// A document saved since the last load, as when its editor closes: the oldest of `order` (the
// ids newest first), which comes to the top. The save waits for the disk, and the read after it
// finds the caches as the wait left them.
AgendaDoc saveOldest(QStringList& order) {
    const QString oldest = order.takeLast();
    AgendaDoc saved = AgendaDocRepository::instance().byId(oldest).value();
    saved.title += QLatin1Char('+');
    AgendaDocRepository::instance().upsert(saved);
    order.prepend(oldest);
    return saved;
}

QStringList idsOf(const QList<AgendaDocHead>& heads) {
    QStringList ids;
    for (const AgendaDocHead& h : heads) ids << h.id;
    return ids;
}

void BM_AgendaListLoad5000(benchmark::State& st) {
    AgendaListScreen list(QStringLiteral("memo"));
    list.resize(700, 900);
    if (list.docs().size() != 5000) st.SkipWithError("the list did not load");
    QStringList order = idsOf(list.docs());
    for (auto _ : st) {
        st.PauseTiming();
        saveOldest(order);
        st.ResumeTiming();
        list._load();
        // The rows it replaced go too, and what the new rows posted is handled, as the event loop
        // does before the next load: left pending, each deleted row would scan a queue that only grows.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        benchmark::DoNotOptimize(list.docs().size());
    }
    bench::setTarget(st, "BM_FloorRawListRowsOneRowRefilled5000", 1.5);
}

// A row as the list lays it out in bare Qt: a lead, the title, the time, the preview and a
// delete button.
struct PlainRow {
    QWidget* widget = nullptr;
    QLabel* title = nullptr;
    QLabel* when = nullptr;
    QLabel* preview = nullptr;
};

PlainRow plainRow(QWidget* parent) {
    auto* w = new QWidget(parent);
    auto* line = new QHBoxLayout(w);
    line->setContentsMargins(14, 10, 8, 10);
    line->setSpacing(10);
    line->addWidget(new QLabel(QStringLiteral("\U0001F5D2"), w), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    const PlainRow row{w, new QLabel(w), new QLabel(w), new QLabel(w)};
    texts->addWidget(row.title);
    texts->addWidget(row.when);
    texts->addWidget(row.preview);
    line->addLayout(texts, 1);
    auto* del = new QToolButton(w);
    del->setText(QStringLiteral("\U0001F5D1"));
    line->addWidget(del, 0, Qt::AlignVCenter);
    return row;
}

void fillPlainRow(const PlainRow& row, const AgendaDoc& doc) {
    row.title->setText(doc.title);
    row.when->setText(doc.updatedAt.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    row.preview->setText(agendaPreview(doc));
}

// The rows the list reads: the kind's rows without their bodies in the order of their times, then
// the rows it shows first whole, every column as text. As many rows as the list builds, found by
// a list of the same size. On the workspace's own connection, after the same save as the load's:
// a connection of its own held fewer of the file's pages than the workspace's cache does and read
// the rest from the system each pass, and back-to-back passes found every cache warm.
// Then the change the list must show, in plain rows: the saved document's texts in the row that
// left the view's end, moved to the top. Not shown, as the list is not; its posted events handled
// as the list's are. Its preview is made in the pause, from the saved document, as no bare read
// would make it.
void BM_FloorRawListRowsOneRowRefilled5000(benchmark::State& st) {
    QByteArray shown;
    QStringList order;
    QWidget column;
    column.resize(700, 900);
    auto* rows = new QVBoxLayout(&column);
    QList<PlainRow> plain;
    {
        AgendaListScreen list(QStringLiteral("memo"));
        list.resize(700, 900);
        for (int i = 0; i < list.builtRows(); ++i) {
            shown += (i ? ", '" : "'") + list.docs()[i].id.toUtf8() + '\'';
            plain << plainRow(&column);
            fillPlainRow(plain.last(), AgendaDocRepository::instance().byId(list.docs()[i].id).value());
            rows->addWidget(plain.last().widget);
        }
        order = idsOf(list.docs());
    }
    Database& db = database().sql();
    bench::RawStatements raw(db.rawHandle(), "SELECT id, title, updated_at FROM agenda_docs WHERE kind = 'memo' ORDER BY updated_at DESC; "
                                             "SELECT id, kind, title, delta_ko, delta_en, updated_at FROM agenda_docs WHERE id IN (" +
                                                 shown + ")");
    if (!raw.error().empty() || shown.isEmpty()) st.SkipWithError(shown.isEmpty() ? "the list built no rows" : raw.error().c_str());
    for (auto _ : st) {
        st.PauseTiming();
        const AgendaDoc saved = saveOldest(order);
        const QString preview = agendaPreview(saved);
        st.ResumeTiming();
        {
            std::lock_guard lock(db.mutex());
            benchmark::DoNotOptimize(raw.run());
        }
        const PlainRow row = plain.takeLast();
        rows->removeWidget(row.widget);
        row.title->setText(saved.title);
        row.when->setText(saved.updatedAt.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
        row.preview->setText(preview);
        rows->insertWidget(0, row.widget);
        plain.prepend(row);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// One step of the scroll wheel down the loaded list, drawn; rows further down are built as they come.
// The step's posted events (the new rows' layout, the scrolled strip's paint) are handled before the
// whole view is drawn again, as the event loop handles them between two frames. Three whole gestures:
// left to its time, the library stopped short of one, and the figure was the run's one slowest frame.
void BM_AgendaListScrollFrame(benchmark::State& st) {
    AgendaListScreen list(QStringLiteral("memo"));
    list.resize(700, 900);
    list.show();
    QCoreApplication::processEvents();
    auto* scroll = list.findChild<QScrollArea*>(QStringLiteral("agendaListScroll"));
    QScrollBar* bar = scroll->verticalScrollBar();
    // A gesture: a second of wheel steps at 60 frames a second.
    for (auto _ : bench::frames(st, 60)) {
        if (bar->value() >= bar->maximum()) bar->setValue(0);
        bar->setValue(bar->value() + 120);
        QCoreApplication::sendPostedEvents();
        scroll->viewport()->repaint();
    }
    bench::setTimeTarget(st, 16);
}

// An editor shown on a stored memo with a short Korean source.
// The memo an editor runs the EI on, removed with it: the benchmarks' repetitions are shuffled,
// and the list's load counts the memos as they were built.
struct AiEditor {
    std::unique_ptr<AgendaEditorScreen> screen;
    QString id;
    AgendaEditorScreen& operator*() const { return *screen; }
    ~AiEditor() {
        screen.reset();
        AgendaDocRepository::instance().remove(id);
    }
};

AiEditor aiEditor(const QString& id) {
    AgendaDoc doc = AgendaDoc::make(QStringLiteral("memo"), QStringLiteral("Memo_") + id, id);
    RichTextDelta::Json ops = RichTextDelta::Json::array();
    ops.push_back({{"insert", "안녕하세요, 오늘 모임의 안건을 정리합니다.\n"}});
    doc.deltaKo = JsonText::dump(ops);
    AgendaDocRepository::instance().upsert(doc);
    auto screen = std::make_unique<AgendaEditorScreen>(doc);
    screen->resize(900, 700);
    screen->show();
    QCoreApplication::processEvents();
    return {std::move(screen), id};
}

// From the menu entry to the applied message.
void BM_RunAiMenuToApplied(benchmark::State& st) {
    const AiEditor open = aiEditor(QStringLiteral("ag-ai"));
    AgendaEditorScreen& screen = *open;
    for (auto _ : st) {
        std::unique_ptr<QMenu> menu(screen._aiMenu());
        QAction* toEn = menu->findChild<QAction*>(QStringLiteral("agendaAi_toEn"));
        QSignalSpy ended(&screen, &AgendaEditorScreen::aiEnded);
        QElapsedTimer clock;
        clock.start();
        toEn->trigger();
        if (ended.isEmpty() && !ended.wait(20000)) st.SkipWithError("no answer");
        const qint64 ns = clock.nsecsElapsed();
        if (ended.isEmpty() || !ended.last().at(1).toBool()) st.SkipWithError("not applied");
        st.SetIterationTime(double(ns) / 1e9);
        QCoreApplication::processEvents();
    }
    bench::setFloor(st, "BM_CurlSameRequest", "target: curl+150ms, see BM_RunAiOverCurl");
}

double curlSeconds(const QString& url) {
    const QString body = QStringLiteral(R"({"model":"bench-model","temperature":0.2,"messages":[{"role":"system","content":"x"},{"role":"user","content":"안녕하세요, 오늘 모임의 안건을 정리합니다."}]})");
    QProcess curl;
    curl.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-w"),
                                        QStringLiteral("%{time_total}"), QStringLiteral("-H"), QStringLiteral("Content-Type: application/json"),
                                        QStringLiteral("-H"), QStringLiteral("Authorization: Bearer sk-bench"), QStringLiteral("--data-binary"),
                                        body, url});
    if (!curl.waitForFinished(20000) || curl.exitCode() != 0) return -1;
    return QString::fromUtf8(curl.readAllStandardOutput()).toDouble();
}

void BM_CurlSameRequest(benchmark::State& st) {
    for (auto _ : st) {
        const double s = curlSeconds(aiStandIn().url);
        if (s < 0) st.SkipWithError("curl failed");
        st.SetIterationTime(std::max(0.0, s));
    }
}

// What the editor adds to the server's answer time: the run minus curl's round trip, in turns.
void BM_RunAiOverCurl(benchmark::State& st) {
    const AiEditor open = aiEditor(QStringLiteral("ag-ai2"));
    AgendaEditorScreen& screen = *open;
    for (auto _ : st) {
        const double curl = curlSeconds(aiStandIn().url);
        QSignalSpy ended(&screen, &AgendaEditorScreen::aiEnded);
        QElapsedTimer clock;
        clock.start();
        (void)screen._runAi(QStringLiteral("toEn"));
        if (ended.isEmpty() && !ended.wait(20000)) st.SkipWithError("no answer");
        const double run = double(clock.nsecsElapsed()) / 1e9;
        if (curl < 0) st.SkipWithError("curl failed");
        st.SetIterationTime(std::max(0.0, run - curl));
        QCoreApplication::processEvents();
    }
    bench::setTimeTarget(st, 150, "run minus curl");
}

} // namespace

// Three repetitions of the load, then three of the floor a moment later, met different neighbours
// on a busy machine: from one run to the next the floor alone moved by half. Nine of each,
// shuffled in with each other (main).
BENCHMARK(BM_AgendaListLoad5000)->Unit(benchmark::kMillisecond)->Repetitions(9);
BENCHMARK(BM_FloorRawListRowsOneRowRefilled5000)->Unit(benchmark::kMillisecond)->Repetitions(9);
BENCHMARK(BM_AgendaListScrollFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3 * 60);
BENCHMARK(BM_RunAiMenuToApplied)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurlSameRequest)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunAiOverCurl)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // Each repetition at a moment of its own, not all of one benchmark's together.
    return bench::runBenchmarksInterleaved(argc, argv, prepareList);
}
