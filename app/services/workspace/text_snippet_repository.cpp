/*
 * Reads and writes the snippet rows with plain SQL on the session database. Reading and adding
 * first see to the table's shape, and adding goes through the full read, so the built-in phrases
 * land in an empty table before a new snippet does. A new row gets the next sort position and an
 * id taken from the clock; the last number used for an id is the only state kept between calls.
 */
#include "services/workspace/text_snippet_repository.h"

#include "util/debug_log.h"

#include <algorithm>
#include <chrono>

namespace zelvora {

namespace {
const QString kCreateTextSnippets =
    QStringLiteral("CREATE TABLE IF NOT EXISTS text_snippets (id TEXT PRIMARY KEY, content TEXT NOT NULL, "
                   "content_en TEXT DEFAULT '', sort_order INTEGER NOT NULL)");
// The id breaks ties, so rows with equal sort_order still come out in a fixed order.
// selectTextSnippets reads these columns by position, so the two must change together.
const QString kSelectTextSnippets =
    QStringLiteral("SELECT id, content, content_en, sort_order FROM text_snippets ORDER BY sort_order, id");

struct TextSnippetSeed {
    const char* id;
    const char* content;
    const char* contentEn;
    int sortOrder;
};
constexpr TextSnippetSeed kTextSnippetSeeds[] = {
    {"seed-0", "회의는 기도로 시작 되었습니다.", "The meeting opened with prayer.", 0},
    {"seed-1", "전번 회의록 인준", "Approval of previous minutes", 1},
};

QList<TextSnippet> selectTextSnippets(Database& db) {
    QList<TextSnippet> out;
    db.forEach(kSelectTextSnippets, {}, [&](const SqlCursor& c) {
        out.append({c.text(0), c.optText(1).value_or(QString()), c.optText(2).value_or(QString()),
                    c.optInt64(3).value_or(0)});
    });
    return out;
}

void createTextSnippetsIn(Database& db) {
    // IF NOT EXISTS leaves an older table as it stands, so the later column needs its own step
    // after this one.
    db.exec(kCreateTextSnippets);
    // Tables from before the English column.
    db.addColumnIfMissing(QStringLiteral("text_snippets"), QStringLiteral("content_en"),
                          QStringLiteral("TEXT DEFAULT ''"));
}
} // namespace

TextSnippetRepository& TextSnippetRepository::instance() {
    static TextSnippetRepository r;
    return r;
}

TextSnippetRepository& textSnippetRepository() {
    return TextSnippetRepository::instance();
}

void TextSnippetRepository::ensureTables() {
    if (!hasSessionDatabase()) return;
    try {
        database().sql().exec(kCreateTextSnippets);
    } catch (const std::exception& e) {
        debugLog("SNP", QStringLiteral("text snippets table: %1").arg(QString::fromUtf8(e.what())));
    }
}

void TextSnippetRepository::ensureTables(AppDatabase& db) {
    try {
        createTextSnippetsIn(db.sql());
    } catch (const std::exception& e) {
        debugLog("SNP", QStringLiteral("text snippets bind: %1").arg(QString::fromUtf8(e.what())));
    }
}

void TextSnippetRepository::_ensureSchema() {
    // Does nothing without a session; the error then comes from the caller's own database() call.
    if (!hasSessionDatabase()) return;
    ensureTables(database());
}

QList<TextSnippet> TextSnippetRepository::all() {
    _ensureSchema();
    Database& db = database().sql();
    QList<TextSnippet> rows = selectTextSnippets(db);
    if (!rows.isEmpty()) return rows;
    // Reached only when the table is empty. The fixed seed ids with OR IGNORE mean a row already
    // stored under such an id is kept, not overwritten.
    for (const TextSnippetSeed& s : kTextSnippetSeeds)
        db.exec(QStringLiteral("INSERT OR IGNORE INTO text_snippets (id, content, content_en, sort_order) "
                               "VALUES (?, ?, ?, ?)"),
                {QString::fromUtf8(s.id), QString::fromUtf8(s.content), QString::fromUtf8(s.contentEn),
                 s.sortOrder});
    return selectTextSnippets(db);
}

QString TextSnippetRepository::_freshId(Database& db) {
    using namespace std::chrono;
    const qint64 now = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    // Two adds in one microsecond, or a clock set back, must not replace an existing snippet.
    qint64 micros = std::max(now, _lastMicros + 1);
    // _lastMicros starts at 0 in each run, so ids from earlier runs are caught only by asking the
    // table. With _lastMicros at 1000 and the clock at 990 the search starts at 1001; if sn-1001
    // is taken, the result is sn-1002.
    while (db.scalar(QStringLiteral("SELECT 1 FROM text_snippets WHERE id = ?"),
                     {QStringLiteral("sn-%1").arg(micros)})
               .isValid())
        ++micros;
    _lastMicros = micros;
    return QStringLiteral("sn-%1").arg(micros);
}

void TextSnippetRepository::add(const QString& content, const QString& contentEn) {
    _ensureSchema();
    const QList<TextSnippet> rows = all();
    qint64 next = 0;
    // One past the highest order in use: with just the two seeds (0 and 1) the new snippet gets 2.
    // Gaps below the highest are not filled.
    for (const TextSnippet& s : rows)
        next = std::max(next, s.sortOrder + 1);
    Database& db = database().sql();
    // OR REPLACE overwrites a row with the same id, so this relies on _freshId returning an unused
    // one.
    db.exec(QStringLiteral("INSERT OR REPLACE INTO text_snippets (id, content, content_en, sort_order) "
                           "VALUES (?, ?, ?, ?)"),
            {_freshId(db), content, contentEn, next});
}

void TextSnippetRepository::remove(const QString& id) {
    database().sql().exec(QStringLiteral("DELETE FROM text_snippets WHERE id = ?"), {id});
}

} // namespace zelvora
