// A community event row as another device or a partner may have stored it: the input's lines are
// its date, time, remind and created_at texts. Reading must never fail for it, pass over the row
// only when its date does not parse, hand its texts back as stored and change nothing stored.
#include "support/fuzz_support.h"

#include "models/app_database.h"
#include "repositories/tavir_calendar_repository.h"
#include "util/iso_time.h"

#include <QDir>

using namespace zelvora;

namespace {

std::shared_ptr<AppDatabase> eventDatabase() {
    static fuzz::InputFolder* folder = new fuzz::InputFolder;
    static const std::shared_ptr<AppDatabase> db = [] {
        auto d = AppDatabase::openForPath(QDir(folder->path()).filePath(QStringLiteral("db/tavir_scripture.sqlite")));
        d->sql().exec(QStringLiteral("PRAGMA synchronous = OFF"));
        setSessionDatabase(d);
        tavirCalendarRepository().ensureTables();
        return d;
    }();
    return db;
}

void checkRecord(const CommunityEvent& e) {
    if (const auto at = e.startAt(); at && !at->isValid()) __builtin_trap();
    const qsizetype pieces = e.remind ? e.remind->count(QLatin1Char(',')) + 1 : 0;
    if (e.remindMinutes().size() > pieces) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpProcess();
    const QStringList lines = QString::fromUtf8(fuzz::bytesOf(data, size)).split(QLatin1Char('\n'));
    const QString date = lines.value(0);
    const QString time = lines.value(1);
    const QString remind = lines.value(2);
    const QString createdAt = lines.value(3);

    CommunityEvent loose;
    loose.date = QDateTime(QDate(2025, 3, 21), QTime(0, 0));
    loose.time = lines.join(QLatin1Char(':'));
    loose.remind = lines.join(QLatin1Char(','));
    checkRecord(loose);

    const std::shared_ptr<AppDatabase> db = eventDatabase();
    db->sql().exec(QStringLiteral("DELETE FROM community_events"));
    db->sql().exec(QStringLiteral("INSERT INTO community_events (id, date, title, created_at, time, remind) VALUES "
                                  "('ev-fuzz', ?, 't', ?, ?, ?), ('ev-good', '2025-01-01T00:00:00.000', 'g', ?, NULL, NULL)"),
                   {date, createdAt, time, remind, createdAt});
    const QList<QVariantMap> before = db->sql().query(QStringLiteral("SELECT * FROM community_events ORDER BY id"));
    QList<CommunityEvent> all;
    try {
        all = tavirCalendarRepository().allEvents();
    } catch (...) {
        __builtin_trap();
    }
    // The texts as the database gives them back, which SQLite's reading may differ from the input
    // in: it reads U+FFFE and U+FFFF as U+FFFD.
    QVariantMap stored;
    for (const QVariantMap& row : before)
        if (row.value(QStringLiteral("id")).toString() == u"ev-fuzz") stored = row;
    bool good = false, fuzzed = false;
    for (const CommunityEvent& e : all) {
        checkRecord(e);
        if (e.id == u"ev-good") good = true;
        if (e.id != u"ev-fuzz") continue;
        fuzzed = true;
        // An empty text may come back as none.
        if (e.time.value_or(QString()) != stored.value(QStringLiteral("time")).toString() ||
            e.remind.value_or(QString()) != stored.value(QStringLiteral("remind")).toString())
            __builtin_trap();
    }
    if (!good || fuzzed != parseIsoTime(date).isValid()) __builtin_trap();
    if (db->sql().query(QStringLiteral("SELECT * FROM community_events ORDER BY id")) != before) __builtin_trap();
    return 0;
}
