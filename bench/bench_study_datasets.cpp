// The study page's dataset tabs over a dataset of 5,000 rows and 11 columns: the search filter
// beside a bare lower-case contains loop over the same cells and notes, one scroll frame in the
// table and in the card layout, and a fill-all run over 100 rows against the stand-in AI provider.
#include "bench_support.h"
#include "platform/asset_bundle.h"
#include "platform/credential_store.h"
#include "platform/preferences.h"
#include "services/ai/deep_seek_service.h"
#include "services/ai/translation_prompt.h"
#include "services/settings/app_settings.h"
#include "services/study/study_datasets.h"
#include "support/fake_credential_store.h"
#include "support/local_ai_server.h"
#include "ui/study/tavir_study_datasets_tab.h"
#include "ui/study/tavir_study_page.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QEventLoop>
#include <chrono>
#include <functional>
#include <memory>

using namespace zelvora;

namespace {

// Sizes shared by the data, the loops and the checks below. Search and scroll run over the kRows
// set, and the note loop in prepare walks the same row numbers.
constexpr int kRows = 5000;
constexpr int kCols = 11;
// Used as the row count of the small dataset, as the number of requests the plain engine loop
// sends, and as the exact number BM_DatasetFillAll expects the server to have received.
constexpr int kFillRows = 100;
// Enters both the server's reply and the time limit of the fill-all run, so changing it moves the
// two together.
constexpr int kAnswerDelayMs = 5;

// Made on first use and kept until the process ends, because the workspace and the written asset
// file live inside it.
QTemporaryDir& benchDir() {
    static QTemporaryDir dir;
    return dir;
}

// Column 0 holds the bare row number and the ten others a text ending in the row number modulo 97.
// A search for "branch 42" therefore hits rows 42, 139, 236 and so on, 52 of the 5,000. The
// remainder has at most two digits, so a longer number such as 420 cannot match by accident.
QJsonObject bigDataset() {
    QJsonArray rows;
    for (int i = 0; i < kRows; ++i) {
        QJsonArray r;
        r.append(QString::number(i));
        for (int c = 1; c < kCols; ++c) r.append(QStringLiteral("Cell %1 of row %2 — Tablet of the Branch %3").arg(c).arg(i).arg(i % 97));
        rows.append(r);
    }
    QJsonArray cols;
    cols.append(QStringLiteral("번호"));
    for (int c = 1; c < kCols; ++c) cols.append(c == 3 ? QStringLiteral("한국어 음차") : QStringLiteral("열 %1").arg(c));
    return {{QStringLiteral("id"), QStringLiteral("svTimeline")}, {QStringLiteral("cols"), cols}, {QStringLiteral("rows"), rows}};
}

// Rows with just a number and a term, such as "7" and "Word 7". The id must stay the one
// BM_DatasetFillAll passes to _dsAiAll.
QJsonObject fillDataset() {
    QJsonArray rows;
    for (int i = 0; i < kFillRows; ++i) rows.append(QJsonArray{QString::number(i), QStringLiteral("Word %1").arg(i)});
    return {{QStringLiteral("id"), QStringLiteral("svWorks")},
            {QStringLiteral("cols"), QJsonArray{QStringLiteral("번호"), QStringLiteral("용어")}},
            {QStringLiteral("rows"), rows}};
}

// Runs the event loop until `done` holds: QTest::qWaitFor sleeps 10 ms between its turns, which
// would be counted as the road's time.
void spinUntil(const std::function<bool()>& done) {
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    // A zero interval fires on every turn of the loop, so the condition is tested as soon as the
    // events that could change it have been handled. This keeps the thread busy instead of
    // sleeping.
    check.start(0);
    // A condition that already holds returns without entering the loop. There is no time limit, so
    // `done` has to become true through events handled on this thread.
    if (!done()) loop.exec();
}

// Returns a reference to the pointer so that prepare can assign it. It is null until then, so
// benchmarks may use it only after prepare has run.
test::LocalAiServer*& aiServer() {
    static test::LocalAiServer* server = nullptr;
    return server;
}

void prepare() {
    bench::openEmptyWorkspace(benchDir());
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    const QString root = benchDir().filePath(QStringLiteral("assets-root"));
    QDir().mkpath(QDir(root).filePath(QStringLiteral("assets/study")));
    QFile f(QDir(root).filePath(StudyDatasets::kAsset));
    if (f.open(QIODevice::WriteOnly)) {
        // The order in the array matters: big() takes the dataset at index 0.
        f.write(QJsonDocument(QJsonObject{{QStringLiteral("datasets"), QJsonArray{bigDataset(), fillDataset()}}}).toJson(QJsonDocument::Compact));
        f.close();
    }
    // The root has to point at the written file before the reset and the load that follow, since
    // that load is meant to read this file.
    AssetBundle::setRootFolderForTests(root);
    studyDatasets().reset();
    (void)studyDatasets().ensureLoaded();
    AssetBundle::setRootFolderForTests({});
    (void)studyDatasetEdits().ensureLoaded();
    // Every 7th row has a note, so the filter reads notes too.
    for (int i = 0; i < kRows; i += 7) (void)studyDatasetEdits().set(QStringLiteral("svTimeline"), i, QStringLiteral("메모 %1").arg(i));

    CredentialStore::setInstance(std::make_unique<test::FakeCredentialStore>());
    // The cast gives a usable pointer only because the line above has just installed the fake
    // store as the instance.
    dynamic_cast<test::FakeCredentialStore*>(&CredentialStore::instance())->seed(QStringLiteral("deepSeekApiKey"), QStringLiteral("sk-bench"));
    Preferences::instance().setBool(AiConsent::kPrefKey, true);
    aiServer() = new test::LocalAiServer();
    // One fixed answer for each request, held back by kAnswerDelayMs, so that the time of a run
    // depends on the callers and not on a model.
    aiServer()->fallback = [](const test::LocalAiServer::Request&) {
        test::LocalAiServer::Reply r = test::LocalAiServer::chat(QStringLiteral("번역"));
        r.delayMs = kAnswerDelayMs;
        return r;
    };
    appSettings().setDeepSeekApiUrl(aiServer()->url());
    appSettings().setDeepSeekModel(QStringLiteral("bench-model"));
}

const StudyDataset& big() {
    return studyDatasets().datasets().at(0);
}

// The query is already in lower case and only the cells are lowered. A row stops at its first
// matching cell, which is cell 1 for row 42, while a row without a match costs all 11 cells and
// its note.
void BM_DatasetSearchFloor(benchmark::State& state) {
    const StudyDataset& ds = big();
    const QString q = QStringLiteral("branch 42");
    // The notes as a plain list, read beside the cells.
    QStringList notes;
    // Collected before the timed loop, so looking the notes up in the edit store is not part of
    // the floor.
    for (int i = 0; i < ds.rows.size(); ++i) notes << studyDatasetEdits().of(ds.id, i);
    for (auto _ : state) {
        int hits = 0;
        for (int i = 0; i < ds.rows.size(); ++i) {
            bool hit = false;
            for (const QString& c : ds.rows[i])
                if (c.toLower().contains(q)) {
                    hit = true;
                    break;
                }
            if (hit || notes[i].contains(q)) ++hits;
        }
        benchmark::DoNotOptimize(hits);
    }
}
// Half a second of searches a repetition, the floor's as the figure's: in a tenth of a second a
// burst of load from the programs running beside them can fall on one and miss the other.
BENCHMARK(BM_DatasetSearchFloor)->Unit(benchmark::kMillisecond)->MinTime(0.5);

void BM_DatasetSearch(benchmark::State& state) {
    const StudyDataset& ds = big();
    for (auto _ : state) {
        // The query is given in mixed case, unlike the floor's, so folding it is part of the
        // measured call.
        const QList<int> rows = StudyDatasetsTab::_visibleRows(ds, QString(), QStringLiteral("Branch 42"));
        benchmark::DoNotOptimize(rows.size());
    }
    bench::setTarget(state, "BM_DatasetSearchFloor", 1.5);
}
BENCHMARK(BM_DatasetSearch)->Unit(benchmark::kMillisecond)->MinTime(0.5);

void BM_DatasetScrollFrame(benchmark::State& state) {
    // Argument 0 measures the table and 1 the cards. The page width selects the layout: 1100 for
    // the table, 590 for the cards.
    const bool cards = state.range(0) == 1;
    TavirStudyPage page({}, 4);
    page.resize(cards ? 590 : 1100, 700);
    page.show();
    QListView* list = nullptr;
    // The lambda also assigns `list`, so after a successful wait it points at the visible view.
    if (!QTest::qWaitFor([&] { return (list = page.findChild<QListView*>(QStringLiteral("dsRows"))) && list->isVisible(); }, 60000)) {
        state.SkipWithError("the dataset tab did not show");
        return;
    }
    // Guards against timing the other layout if the width at which the page switches ever changes.
    if (page.findChild<QWidget*>(QStringLiteral("dsScreen"))->property("cards").toBool() != cards) {
        state.SkipWithError("wrong layout");
        return;
    }
    QScrollBar* bar = list->verticalScrollBar();
    const int step = list->viewport()->height() / 3;
    // A gesture: a second of scrolling.
    for (auto _ : bench::frames(state, 60)) {
        // Goes back to the top as soon as the next step would reach the end, so each frame moves
        // the list. A viewport 600 high gives steps of 200.
        bar->setValue(bar->value() + step >= bar->maximum() ? 0 : bar->value() + step);
        QCoreApplication::processEvents();
        // repaint paints at once instead of queueing an update, which keeps the painting inside
        // the measured frame.
        page.repaint();
    }
    state.counters["widgets_in_list"] = double(list->findChildren<QWidget*>().size());
    state.counters["rows"] = double(list->model()->rowCount());
    bench::setTimeTarget(state, 16, cards ? "cards" : "table");
}
BENCHMARK(BM_DatasetScrollFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(300);

// The engine road alone: the same 100 requests one after another, with no page.
void BM_TranslateOneAfterAnother(benchmark::State& state) {
    for (auto _ : state) {
        for (int i = 0; i < kFillRows; ++i) {
            bool done = false;
            // The lambda captures nothing on purpose: the closure is a temporary that is gone
            // after this statement, while the coroutine may still be suspended. Parameters are
            // copied into the coroutine frame, and `done` outlives it because spinUntil waits for
            // the flag. A failed request sets the flag too, so the loop goes on.
            [](bool* flag, int row) -> QCoro::Task<> {
                try {
                    // arg replaces both places, so row 7 asks for "7 — Word 7" and no two requests
                    // of a round share a text.
                    auto asking = TranslationPrompt::translateEnglishToTarget(QStringLiteral("%1 — Word %1").arg(row));
                    (void)co_await std::move(asking);
                } catch (const std::exception&) {
                }
                *flag = true;
            }(&done, i);
            spinUntil([&] { return done; });
        }
    }
}
// The fixed count becomes part of the benchmark's name as "/iterations:3", and BM_DatasetFillAll
// refers to it by that full name.
BENCHMARK(BM_TranslateOneAfterAnother)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DatasetFillAll(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        // The new store starts empty, so consent, address and model have to be set again before
        // the page is built.
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        Preferences::instance().setBool(AiConsent::kPrefKey, true);
        appSettings().setDeepSeekApiUrl(aiServer()->url());
        appSettings().setDeepSeekModel(QStringLiteral("bench-model"));
        studyDatasetEdits().reset();
        (void)studyDatasetEdits().ensureLoaded();
        auto page = std::make_unique<TavirStudyPage>(std::function<void()>{}, 5);
        page->resize(1100, 700);
        page->show();
        spinUntil([&] { return page->findChild<QListView*>(QStringLiteral("dsRows")) != nullptr; });
        QList<int> rows;
        for (int i = 0; i < kFillRows; ++i) rows << i;
        // The confirmation is answered as soon as it shows.
        QTimer confirm;
        // The lambda holds `page` by reference, so the timer must be stopped before the page is
        // destroyed.
        QObject::connect(&confirm, &QTimer::timeout, [&] {
            for (QPushButton* b : page->findChildren<QPushButton*>(QStringLiteral("studyDialogConfirm")))
                if (b->isVisible()) b->click();
        });
        confirm.start(1);
        const qsizetype before = aiServer()->requests().size();
        state.ResumeTiming();
        (void)StudyDatasetsTab::_dsAiAll(QPointer<TavirStudyPage>(page.get()), QStringLiteral("svWorks"), rows);
        // The start is awaited before the end. The running flag is still false while the
        // confirmation is open, so waiting only for false would return before any row was asked
        // for.
        spinUntil([&] { return page->state()._dsAiRunning; });
        spinUntil([&] { return !page->state()._dsAiRunning; });
        state.PauseTiming();
        confirm.stop();
        // The count must match exactly: a skipped row and a repeated request both fail the run.
        if (aiServer()->requests().size() - before != kFillRows) state.SkipWithError("not every row was asked for");
        page.reset();
        // Carries out pending deleteLater calls now, so the teardown of this page is not charged
        // to the next round.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The library stops the timer itself after the last round and expects it to be running, so
        // each pause needs its resume.
        state.ResumeTiming();
    }
    // The limit allows each row the server's delay plus 20 ms: 100 * (5 + 20) = 2,500 ms.
    bench::setTarget(state, "BM_TranslateOneAfterAnother/iterations:3", 0, kFillRows * (kAnswerDelayMs + 20.0),
                     "100 rows, 5 ms answers");
}
BENCHMARK(BM_DatasetFillAll)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv, prepare);
}
