// A peer's value as the feature adapters meet it: the merged list documents, a writings delta, an
// AI preference row and glossary rows (a line and a domain meta record). Nothing may throw out of
// them, the merges must settle, and a pull must leave its tables usable.
#include "support/fuzz_support.h"

#include "models/app_database.h"
#include "services/settings/app_settings.h"
#include "services/settings/app_settings_glossary_store.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "services/sync/adapters/kqz_glossary.h"
#include "services/sync/bridge/mw_bridge.h"
#include "services/sync/bridge/qrv_prefs_bridge.h"
#include "services/sync/adapters/research_doc_merge.h"

#include <QDir>

using namespace zelvora;

namespace {

void checkMerges(const QString& text) {
    const QString map = QStringLiteral(R"({"a":{"ts":5,"v":1},"b":{"ts":"7"}})");
    const QString m = mergeItemMap(text, map);
    if (mergeItemMap(text, m) != m) __builtin_trap();
    (void)sameItemMap(m, text);
    for (const char* key : {"chronology_user_v1", "chronology_cats_v1"})
        for (const bool wins : {true, false}) {
            const QString list = QStringLiteral(R"([{"id":"1","_ts":3},"x"])");
            const QString l = mergeIdList(QString::fromLatin1(key), text, wins, list);
            (void)sameIdList(l, text);
        }
    for (const bool wins : {true, false}) {
        const QString doc = QStringLiteral(R"({"events":[{"id":"e1"},{"id":"seed_1","track":"t"}],"removed":{"s":1}})");
        const QString d = mergeResearchDoc(text, wins, doc);
        (void)rsSameResearchDoc(d, canonicalResearchDoc(text));
    }
    (void)MwBridge::deltaToPlain(text);
    (void)MwBridge::plainToDelta(MwBridge::deltaToPlain(text));
}

// One workspace database for the whole run: making a workspace and its files for every input
// cost far more than the adapters themselves. Each input starts from empty adapter rows.
std::shared_ptr<AppDatabase> scratchDatabase() {
    static fuzz::InputFolder* folder = new fuzz::InputFolder;
    static const std::shared_ptr<AppDatabase> db = [] {
        auto d = AppDatabase::openForPath(QDir(folder->path()).filePath(QStringLiteral("db/tavir_scripture.sqlite")));
        // Nothing here has to outlive the process.
        d->sql().exec(QStringLiteral("PRAGMA synchronous = OFF"));
        test::awaitTask(QrvPrefsBridge::install(d), 60000);
        test::awaitTask(KqzGlossary::install(d), 60000);
        return d;
    }();
    return db;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpProcess();
    const QString text = QString::fromUtf8(fuzz::bytesOf(data, size));
    checkMerges(text);

    const std::shared_ptr<AppDatabase> db = scratchDatabase();
    db->sql().transaction([&] {
        db->sql().exec(QStringLiteral("DELETE FROM sync_prefs"));
        db->sql().exec(QStringLiteral("DELETE FROM kqz_glossary"));
        db->sql().exec(QStringLiteral("DELETE FROM kqz_seen WHERE id LIKE 'gl|%'"));
        // The pull's log of what it applied grew with every input before.
        db->sql().exec(QStringLiteral("DELETE FROM kqz_meta WHERE k LIKE 'gl\\_%' ESCAPE '\\'"));
        for (const char* key : {"deepSeekModel", "secondaryEnabled", "secondaryRoutedLangs", "translationEngine"})
            db->sql().exec(QStringLiteral("INSERT INTO sync_prefs (k, v) VALUES (?, ?)"), {QString::fromLatin1(key), text});
    });
    (void)test::awaitTask(QrvPrefsBridge::pull(db), 60000);
    db->sql().exec(QStringLiteral("INSERT INTO kqz_glossary (id, gname, k, line, dev, edited_at) VALUES (?, 'domain:fz', '', ?, 'x', "
                                  "'2000'), (?, 'tavir:ko', 'k', ?, 'x', '2001')"),
                   {QStringLiteral("domain:fz") + QChar(31), text, QStringLiteral("tavir:ko") + QChar(31) + QStringLiteral("k"), text});
    // Glossaries of their own per input: lines kept from earlier inputs made every later pull slower.
    AppSettings settings;
    auto store = std::make_shared<AppSettingsGlossaryStore>(settings);
    (void)test::awaitTask(KqzGlossary::pull(db, store), 60000);
    // Every row was taken or skipped once: a second pull has nothing left to do.
    if (test::awaitTask(KqzGlossary::pull(db, store), 60000) != 0) __builtin_trap();
    return 0;
}
