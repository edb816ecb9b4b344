// The reference tray and the memo list with 1,000 items: taking the workspace's copy of the tray,
// saving both stores after one change, a done toggle, and the memo and tray panels opening and
// redrawing.
// Each beside its floor: the bare parse or writes of the same text.
#include "bench_support.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "services/sync/adapters/memo_strip_db_sync_service.h"
#include "services/writing/memo_strip_service.h"
#include "services/writing/ref_tray_service.h"
#include "ui/writing/memo_strip_panel.h"
#include "ui/writing/ref_tray_panel.h"
#include "util/json_text.h"
#include "util/json_writer.h"

#include <cstdio>
#include <unistd.h>
#include <QTemporaryDir>
#include <memory>

using namespace zelvora;

namespace {
constexpr int kItems = 1000;

struct State {
    QTemporaryDir dir;
    std::unique_ptr<AppDatabase> db;
    QString trayA, trayB;
    // trayA without its last card: the two texts a change of the tray stores in turn.
    QString trayAShort;
    QString memos;
};

State& state() {
    static State s;
    return s;
}

QString trayText(int variant) {
    QRandomGenerator rng(11 + variant);
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (int i = 0; i < kItems; ++i) {
        RefCard c;
        c.text = bench::hangulSyllables(rng, 120);
        c.source = QStringLiteral("책 %1:%2").arg(i / 30 + 1).arg(i % 30 + 1);
        c.fullSource = c.source + QStringLiteral(" (솔바르 계시록)");
        if (i % 10 == 0) c.imagePaths = {QStringLiteral("/images/p%1.png").arg(i)};
        c.at = QDateTime(QDate(2024, 1, 1), QTime(0, 0)).addSecs(i * 60 + variant);
        list.push_back(c.toJson());
    }
    return JsonText::dump(list);
}

void prepare() {
    State& s = state();
    // The program's own store of preferences, on the disk: the tray and the memos write to it.
    Preferences::setInstance(std::make_unique<JsonFilePreferences>(s.dir.filePath(QStringLiteral("prefs.json"))));
    L10nService::instance().ensureLoaded();
    s.db = std::make_unique<AppDatabase>(Database::openFile(s.dir.filePath(QStringLiteral("ws.sqlite"))));
    s.trayA = trayText(0);
    s.trayB = trayText(1);
    nlohmann::ordered_json shorter = JsonText::parse(s.trayA);
    shorter.erase(shorter.size() - 1);
    s.trayAShort = JsonText::dump(shorter);
    QStringList lines;
    QRandomGenerator rng(11);
    for (int i = 0; i < kItems; ++i)
        lines << bench::hangulSyllables(rng, 40) + QString::number(i);
    s.memos = lines.join(QLatin1Char('\n'));
    Preferences::instance().setString(QStringLiteral("ref_tray_cards_v1"), s.trayA);
    refTray().load();
    ListDbSyncService::instance().ensureTableAndReload(*s.db);
    MemoStripService::instance().load();
    MemoStripService::instance().importText(s.memos);
    MemoStripDbSyncService::instance().bind(*s.db);
}

// A device's copy arrives in the workspace table; the tray takes it.
void BM_TrayTakesTheSharedCopy(benchmark::State& st) {
    State& s = state();
    int flip = 0;
    for (auto _ : st) {
        st.PauseTiming();
        flip ^= 1;
        s.db->sql().exec(QStringLiteral("UPDATE app_lists SET v = ? WHERE k = 'ref_tray_cards_v1'"),
                         {flip ? s.trayB : s.trayA});
        st.ResumeTiming();
        ListDbSyncService::instance().ensureTableAndReload(*s.db);
    }
    if (refTray().cards().size() != kItems) st.SkipWithError("tray not taken");
    bench::setFloor(st, "BM_FloorParseTrayText");
}

void BM_FloorParseTrayText(benchmark::State& st) {
    State& s = state();
    int flip = 0;
    for (auto _ : st) {
        flip ^= 1;
        benchmark::DoNotOptimize(JsonText::parse(flip ? s.trayB : s.trayA));
    }
}

// One change of a tray of 1,000 cards (the last card removed, or put back), saved to the preference
// and to the table.
void BM_TrayChangeSavesBothStores(benchmark::State& st) {
    std::optional<RefCard> removed;
    for (auto _ : st) {
        if (removed) {
            refTray().add(*removed);
            removed.reset();
        } else {
            removed = refTray().cards().last();
            refTray().removeAt(int(refTray().cards().size()) - 1);
        }
    }
    if (removed) refTray().add(*removed);
    if (refTray().cards().size() != kItems) st.SkipWithError("the tray lost a card");
    bench::setTarget(st, "BM_FloorSaveFilePlusUpdate", 2.0);
}

// The two halves of that save apart: the preference store's write of the tray's text, and the list
// store's.
void BM_TrayTextIntoThePreference(benchmark::State& st) {
    State& s = state();
    int flip = 0;
    for (auto _ : st) {
        flip ^= 1;
        Preferences::instance().setString(QStringLiteral("ref_tray_cards_v1"), flip ? s.trayB : s.trayA);
    }
    Preferences::instance().setString(QStringLiteral("ref_tray_cards_v1"), refTray().lastSharedText());
}

void BM_TrayTextIntoTheListStore(benchmark::State& st) {
    State& s = state();
    int flip = 0;
    for (auto _ : st) {
        flip ^= 1;
        ListDbSyncService::instance().put(QStringLiteral("bench_tray_copy"), flip ? s.trayB : s.trayA);
    }
}

// The floor: the same text written whole to a file of its own as a save that survives a crash must
// write it (a new file flushed to the disk, then renamed over the old one, as the preference store
// does), and the table's row updated. The texts are those of the
// tray with and without its last card: a change of the tray always changes the row's length, so
// SQLite can never overwrite the row's pages in place, as it does for a text of the same length.
void BM_FloorSaveFilePlusUpdate(benchmark::State& st) {
    State& s = state();
    const QString path = s.dir.filePath(QStringLiteral("floor.json"));
    const QByteArray target = QFile::encodeName(path);
    const QByteArray staging = QFile::encodeName(path + QStringLiteral(".new"));
    int flip = 0;
    for (auto _ : st) {
        flip ^= 1;
        const QString& text = flip ? s.trayAShort : s.trayA;
        const QByteArray bytes = text.toUtf8();
        QFile f(QFile::decodeName(staging));
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.flush() || ::fdatasync(f.handle()) != 0)
            st.SkipWithError("floor write failed");
        f.close();
        if (std::rename(staging.constData(), target.constData()) != 0) st.SkipWithError("floor rename failed");
        s.db->sql().exec(QStringLiteral("UPDATE app_lists SET v = ? WHERE k = 'ref_tray_cards_v1'"), {text});
    }
    st.SetItemsProcessed(st.iterations());
}

// The CPU part of the preference's write: the tray's text escaped as the file's member, beside a
// bare copy of the same bytes.
void BM_TrayTextEscaped(benchmark::State& st) {
    const nlohmann::ordered_json value(state().trayA.toStdString());
    for (auto _ : st) benchmark::DoNotOptimize(JsonWriter::compact(value));
    st.SetBytesProcessed(st.iterations() * qint64(value.get_ref<const std::string&>().size()));
    bench::setFloor(st, "BM_FloorCopyTrayText");
}

void BM_FloorCopyTrayText(benchmark::State& st) {
    const std::string bytes = state().trayA.toStdString();
    for (auto _ : st) {
        std::string copy = bytes;
        benchmark::DoNotOptimize(copy.data());
    }
    st.SetBytesProcessed(st.iterations() * qint64(bytes.size()));
}

void BM_MemoDoneToggle(benchmark::State& st) {
    for (auto _ : st)
        MemoStripService::instance().toggleDone(500);
    bench::setFloor(st, "BM_FloorMemoPreferenceAndTableWrite");
}

void BM_FloorMemoPreferenceAndTableWrite(benchmark::State& st) {
    State& s = state();
    const QString json = MemoStripService::instance().exportJson();
    for (auto _ : st) {
        Preferences::instance().setString(QStringLiteral("floor_memos"), json);
        s.db->sql().exec(QStringLiteral("INSERT OR REPLACE INTO memo_strip (id, json) VALUES (1, ?)"), {json});
    }
}

void BM_MemoPanelOpen(benchmark::State& st) {
    for (auto _ : st) {
        MemoStripPanel panel({});
        panel.resize(260, 900);
        panel.show();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(panel.grab());
    }
}

void BM_MemoPanelRedrawAfterChange(benchmark::State& st) {
    MemoStripPanel panel({});
    panel.resize(260, 900);
    panel.show();
    QCoreApplication::processEvents();
    for (auto _ : st) {
        MemoStripService::instance().toggleDone(3);
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(panel.grab());
    }
}
// What the panels do after a change, without the stores' own writes (measured above).
void BM_MemoPanelRebuild(benchmark::State& st) {
    MemoStripPanel panel({});
    panel.resize(260, 900);
    panel.show();
    QCoreApplication::processEvents();
    for (auto _ : st) {
        Q_EMIT MemoStripService::instance().changed();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(panel.grab());
    }
}

void BM_TrayPanelRebuild(benchmark::State& st) {
    RefTrayPanel panel(refTray());
    panel.resize(250, 900);
    panel.show();
    QCoreApplication::processEvents();
    QObject::connect(&refTray(), &RefTrayService::changed, &panel, [&panel] { panel.refresh(); });
    for (auto _ : st) {
        Q_EMIT refTray().changed();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(panel.grab());
    }
}

// The tray panel beside the writing editor over 1,000 cards: opening it, and its redraw after a
// card was removed and put back.
void BM_TrayPanelOpen(benchmark::State& st) {
    for (auto _ : st) {
        RefTrayPanel panel(refTray());
        panel.resize(250, 900);
        panel.show();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(panel.grab());
    }
}

void BM_TrayPanelRebuildAfterChange(benchmark::State& st) {
    RefTrayPanel panel(refTray());
    panel.resize(250, 900);
    panel.show();
    QCoreApplication::processEvents();
    QObject::connect(&refTray(), &RefTrayService::changed, &panel, [&panel] { panel.refresh(); });
    for (auto _ : st) {
        st.PauseTiming();
        const RefCard first = refTray().cards().first();
        refTray().removeAt(0);
        QCoreApplication::processEvents();
        st.ResumeTiming();
        refTray().add(first);
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(panel.grab());
    }
}
} // namespace

BENCHMARK(BM_TrayTakesTheSharedCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorParseTrayText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrayChangeSavesBothStores)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TrayTextIntoThePreference)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TrayTextIntoTheListStore)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FloorSaveFilePlusUpdate)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TrayTextEscaped)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorCopyTrayText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoDoneToggle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorMemoPreferenceAndTableWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoPanelOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoPanelRedrawAfterChange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrayPanelOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrayPanelRebuildAfterChange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoPanelRebuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrayPanelRebuild)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return bench::runBenchmarks(argc, argv, prepare);
}
