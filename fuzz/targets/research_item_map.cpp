// Another device's item map on a research file's "rdb" channel, as the applier meets it: every
// item is taken into the attached file or skipped, and nothing throws. What was applied is marked,
// so a second run at once applies nothing, and the marks name only keys the map had.
#include "support/fuzz_support.h"

#include "models/app_database.h"
#include "services/research/hub/research_db_hub.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "support/temp_home.h"
#include "util/json_text.h"

#include <QDir>
#include <QFile>
#include <QThreadPool>

using namespace zelvora;

namespace {

const char* kRows =
    "INSERT INTO db_info VALUES ('uuid', 'fz'), ('kind', 'korea'), ('version', '1'), ('spirit1012', 'x');"
    "INSERT INTO rs_event VALUES ('e1', 't', '1900', 'one', '{\"id\":\"e1\"}', 'received', 0, '', 'ship', 0),"
    " ('e2', 't', '1901', 'two', '{\"id\":\"e2\"}', 'mine', 1, '', 'me', 1);"
    "INSERT INTO rs_story VALUES ('s1', 'story', '1900', '{\"id\":\"s1\"}', 'received', 0, '', 'ship', 0);";

QByteArray fileBytes() {
    return fuzz::sqliteFileBytes(QStringLiteral("item-map-file.qrvr"),
                                 QString::fromUtf8(fuzz::researchTablesSql) + QString::fromUtf8(kRows));
}

// The synced list store on a database of the whole run; each input replaces the one key.
void bindListStore() {
    static fuzz::InputFolder* folder = new fuzz::InputFolder(fuzz::InputFolder::Storage::memory);
    static const std::shared_ptr<AppDatabase> db = [] {
        auto d = AppDatabase::openForPath(QDir(folder->path()).filePath(QStringLiteral("ws.sqlite")));
        d->sql().exec(QStringLiteral("PRAGMA synchronous = OFF"));
        return d;
    }();
    listDbSyncService().ensureTableAndReload(*db);
}

// Two documents folders in turn: moving to the other closes the file, so it can start afresh.
QString documentsFor(int n) {
    static fuzz::InputFolder* base = new fuzz::InputFolder(fuzz::InputFolder::Storage::memory);
    return base->path() + QStringLiteral("/docs%1").arg(n);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpProcess();
    bindListStore();
    static int turn = 0;
    turn = 1 - turn;
    const QString docs = documentsFor(turn);
    const QString hub = docs + QStringLiteral("/research_db");
    QDir().mkpath(hub);
    const QString file = hub + QStringLiteral("/fz.qrvr");
    {
        QFile::remove(file + QStringLiteral("-wal"));
        QFile::remove(file + QStringLiteral("-shm"));
        QFile f(file);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(fileBytes());
        QFile settings(hub + QStringLiteral("/hub.json"));
        if (settings.open(QIODevice::WriteOnly | QIODevice::Truncate))
            settings.write(QStringLiteral(R"({"attached":["%1"]})").arg(file).toUtf8());
    }
    const QString text = QString::fromUtf8(fuzz::bytesOf(data, size));
    listDbSyncService().put(ResearchDbHub::rsy2Key(QStringLiteral("fz")), text);
    ResearchDbHub& rdb = researchDbHub();
    rdb.init(docs);
    if (rdb.openFiles().size() != 1) __builtin_trap();
    int first = 0;
    int second = 0;
    try {
        first = test::awaitTask(rdb.rsy2Apply(), 60000);
        second = test::awaitTask(rdb.rsy2Apply(), 60000);
    } catch (const test::TaskTimedOut&) {
        __builtin_trap();
    }
    if (first < 0 || second != 0) __builtin_trap();
    const RdbFile f = rdb.openFiles().first();
    const nlohmann::ordered_json input = JsonText::parse(text);
    const nlohmann::ordered_json marks =
        JsonText::parse(f.handle->scalar(QStringLiteral("SELECT v FROM rs_meta WHERE k = 'rsy2_applied'")).toString());
    if (first > 0 && (!marks.is_object() || int(marks.size()) != first)) __builtin_trap();
    if (marks.is_object())
        for (const auto& [key, ts] : marks.items())
            if (!input.is_object() || !input.contains(key)) __builtin_trap();
    if (f.handle->scalar(QStringLiteral("PRAGMA quick_check(1)")).toString() != QLatin1String("ok")) __builtin_trap();
    QThreadPool::globalInstance()->waitForDone();
    return 0;
}
