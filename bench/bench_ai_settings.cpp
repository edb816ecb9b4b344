// The AI settings dialog: one keystroke (draft published, the rules panel and the first-pass list
// read again) with a 100,000-line usage log, a 50,000-row lexicon and an external pack; opening
// it with eight extra providers; the uncached lexicon count beside the sqlite3 CLI's count(*).
#include "bench_support.h"
#include "services/ai/ai_extra_providers.h"
#include "services/ai/ai_targets.h"
#include "services/ai/revision_rules/revision_rules_store.h"
#include "services/ai/tr_engine.h"
#include "services/analysis/rev_engine.h"
#include "services/glossary/lexicon/lexicon_db.h"
#include "support/await_task.h"
#include "support/fake_credential_store.h"
#include "ui/settings/ai_settings_dialog.h"
#include "ui/settings/rev_rules_panel.h"
#include "util/json_text.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

using namespace zelvora;

namespace {

QString lexiconPath() {
    return *LexiconDb::instance().dirPath() + QStringLiteral("/bench_ko.qrvl");
}

void prepare() {
    CredentialStore::setInstance(std::make_unique<test::FakeCredentialStore>());
    Preferences::setInstance(std::make_unique<MemoryPreferences>());
    appSettings().load();
    L10nService::instance().ensureLoaded();
    test::awaitTask(LexiconDb::instance().init(), 60000);
    bench::makeLexiconFile(lexiconPath(), 50000);
    test::awaitTask(LexiconDb::instance().init(), 60000);

    RevisionRulesStore& store = revisionRules();
    const QString data = store.dataDir();
    bench::writeRevisionUsageLog(data + QStringLiteral("/revision_usage.csv"), 100000);

    store.load();
    nlohmann::ordered_json pack = store.builtIn()->data();
    pack["version"] = "99991231";
    QFile external(store._dir() + QStringLiteral("/QRV_Revision_Rules_99991231.json"));
    external.open(QIODevice::WriteOnly);
    external.write(JsonText::dump(pack).toUtf8());
    external.close();
    store.load();

    QList<AiProvider> extras;
    for (int i = 0; i < 8; ++i)
        extras << AiProvider{QStringLiteral("ai%1").arg(i), QStringLiteral("P%1").arg(i),
                             QStringLiteral("https://api.example%1.com/v1/chat/completions").arg(i), QStringLiteral("m%1").arg(i),
                             QStringLiteral("sk-%1").arg(i), true};
    saveExtraAiProviders(extras);
}

void settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The UI thread's time from the keystroke until the panel and the list have drawn again.
void BM_KeystrokeRedraw(benchmark::State& state) {
    QWidget host;
    host.resize(1280, 900);
    host.show();
    (void)showAiSettingsAdaptive(&host);
    settle();
    auto* dialog = host.findChild<AiSettingsDialog*>();
    auto* panel = host.findChild<RevRulesPanel*>();
    if (!dialog || !panel) {
        state.SkipWithError("no dialog");
        return;
    }
    // Fill the caches once, as the first frame after opening does.
    QTest::qWait(50);
    settle();
    bool flip = false;
    // A gesture: ten keystrokes, a word's typing.
    bench::GestureFrames frames(10);
    for (auto _ : state) {
        const int tick = aiDraftTick();
        QElapsedTimer t;
        t.start();
        QTest::keyClick(dialog->modelField(), flip ? Qt::Key_Backspace : Qt::Key_A);
        flip = !flip;
        while (aiDraftTick() == tick) QCoreApplication::processEvents();
        settle();
        dialog->repaint();
        frames.add(double(t.nsecsElapsed()) / 1e6);
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
    frames.report(state);
    state.counters["lexicon_rows"] = panel->state().lexiconRows;
}
BENCHMARK(BM_KeystrokeRedraw)->UseManualTime()->Unit(benchmark::kMillisecond);

// Floor: one keystroke into a bare line edit and its repaint.
void BM_BareLineEditKeystroke(benchmark::State& state) {
    QLineEdit field;
    field.resize(300, 30);
    field.show();
    settle();
    bool flip = false;
    for (auto _ : bench::frames(state, 10)) {
        QTest::keyClick(&field, flip ? Qt::Key_Backspace : Qt::Key_A);
        flip = !flip;
        settle();
        field.repaint();
    }
}
BENCHMARK(BM_BareLineEditKeystroke)->Unit(benchmark::kMillisecond);

// Opening with eight extra providers to the first frame.
void BM_OpenWithEightExtras(benchmark::State& state) {
    QWidget host;
    host.resize(1280, 900);
    host.show();
    settle();
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        auto* dialog = new AiSettingsDialog(false, &host);
        dialog->resize(1200, 780);
        dialog->show();
        dialog->repaint();
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        delete dialog;
        settle();
    }
}
BENCHMARK(BM_OpenWithEightExtras)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_LexiconRowsUncached(benchmark::State& state) {
    RevisionRulesStore& store = revisionRules();
    const RevRules rules = *store.rules();
    qsizetype n = 0;
    for (auto _ : state) {
        store.forgetLexCacheForBenchmarks();
        n = test::awaitTask(store.lexiconRows(rules, QStringLiteral("ko")), 60000).size();
    }
    state.counters["rows"] = double(n);
    bench::setFloor(state, "BM_RawLoopOfTheSameRows");
}
BENCHMARK(BM_LexiconRowsUncached)->Unit(benchmark::kMillisecond);

// Floor: the same live rows of the 50,000-row file read with the C API in this process.
void BM_RawLoopOfTheSameRows(benchmark::State& state) {
    bench::RawStatements rows(lexiconPath(), "SELECT glossary, term, value FROM lx_entry WHERE COALESCE(deleted,0)=0 "
                                             "AND trim(term)<>'' AND trim(value)<>''");
    if (!rows.error().empty()) state.SkipWithError(rows.error().c_str());
    qsizetype n = 0;
    for (auto _ : state) n = rows.run();
    state.counters["rows"] = double(n);
}
BENCHMARK(BM_RawLoopOfTheSameRows)->Unit(benchmark::kMillisecond);

// For reference: the sqlite3 CLI counting the same rows (its start included).
void BM_Sqlite3CliCount(benchmark::State& state) {
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty()) {
        state.SkipWithError("no sqlite3 CLI");
        return;
    }
    QByteArray out;
    for (auto _ : state) {
        QProcess p;
        p.start(QStringLiteral("sqlite3"), {lexiconPath(), QStringLiteral("SELECT count(*) FROM lx_entry WHERE COALESCE(deleted,0)=0 "
                                                                          "AND trim(term)<>'' AND trim(value)<>''")});
        if (!p.waitForFinished(60000)) state.SkipWithError("sqlite3 failed");
        out = p.readAllStandardOutput();
    }
    state.counters["rows"] = out.trimmed().toDouble();
}
// The wait is the program's, not this process's: counted in real time, or the library would run it
// a hundred times to see a tenth of a second of this process's time.
BENCHMARK(BM_Sqlite3CliCount)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

namespace {
// Where a keystroke's time goes: the pack load, the engine lists, the cached lexicon read, a full
// panel refresh, the dialog's repaint, and one edit with its draft tick.
void BM_KeystrokeParts(benchmark::State& state) {
    QWidget host;
    host.resize(1280, 900);
    host.show();
    (void)showAiSettingsAdaptive(&host);
    settle();
    QTest::qWait(50);
    settle();
    auto* panel = host.findChild<RevRulesPanel*>();
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        revisionRules().load();
        const qint64 a = t.nsecsElapsed();
        (void)revEngines(revisionRules().rules(), true, true);
        const qint64 b = t.nsecsElapsed();
        (void)trEngineChoices();
        const qint64 c = t.nsecsElapsed();
        test::awaitTask(revisionRules().lexiconRows(*revisionRules().rules(), QStringLiteral("ko")), 60000);
        const qint64 d = t.nsecsElapsed();
        test::awaitTask(panel->_refresh(false), 60000);
        const qint64 e = t.nsecsElapsed();
        state.counters["load"] = a / 1e6;
        state.counters["engines"] = (b - a) / 1e6;
        state.counters["choices"] = (c - b) / 1e6;
        state.counters["lex"] = (d - c) / 1e6;
        state.counters["refresh"] = (e - d) / 1e6;
        auto* dialog = host.findChild<AiSettingsDialog*>();
        dialog->repaint();
        const qint64 f = t.nsecsElapsed();
        state.counters["repaint"] = (f - e) / 1e6;
        dialog->_pushDraft();
        dialog->revModelField()->setText(dialog->revModelField()->text() + u'x');
        const qint64 g = t.nsecsElapsed();
        state.counters["edit"] = (g - f) / 1e6;
        settle();
        const qint64 h = t.nsecsElapsed();
        state.counters["tick"] = (h - g) / 1e6;
    }
}
BENCHMARK(BM_KeystrokeParts)->Unit(benchmark::kMillisecond);
}

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv, prepare);
}
