/*
 * Exchanges glossary lines and domain metadata between a Store and the kqz_glossary table, one row
 * per entry. push compares hashes of the current lines with the baseline under gl_last and writes
 * rows for what changed or vanished. pull takes the rows of other devices whose edit time differs
 * from the seen mark, applies them in memory, then writes the store, the log and baseline, and the
 * marks, in that order. The baseline links the two: pull records what it took over, so the next
 * push does not send it back.
 */
#include "services/sync/adapters/kqz_glossary.h"

#include "services/sync/bridge/kqz_bridge.h"
#include "services/sync/adapters/seen_marks.h"
#include "util/debug_log.h"
#include "util/iso_time.h"
#include "util/json_text.h"

#include <QCoro/QCoroTimer>
#include <QHash>
#include <QList>
#include <chrono>
#include <deque>
#include <map>
#include <vector>

namespace zelvora {

namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

// Separates glossary and key in a row id. writeRow cuts at the first one, so a glossary name must
// not contain it.
const QChar kUnit(31);

// Pushed lines are cut this way, so trailing blanks or a carriage return do not count as an edit.
// Leading space is kept.
QString trimEnd(const QString& s) {
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1).isSpace()) --n;
    return s.left(n);
}

// The part after the separator is empty, which marks a metadata row. Lines cannot clash with it,
// since those with an empty key are never given an id.
QString metaId(const QString& name) {
    return QStringLiteral("domain:") + name + kUnit;
}

void storeLast(AppDatabase& db, const QMap<QString, QString>& hashes) {
    Json o = Json::object();
    // The map's keys are unique already: appending skips the ordered object's linear search per
    // key, which made a large glossary quadratic.
    auto& members = o.get_ref<Json::object_t&>();
    members.reserve(size_t(hashes.size()));
    for (auto it = hashes.cbegin(); it != hashes.cend(); ++it)
        members.Json::object_t::Container::emplace_back(it.key().toStdString(), it.value().toStdString());
    KqzBridge::setMeta(db, QStringLiteral("gl_last"), JsonText::dump(o));
}

QMap<QString, QString> hashesOf(const QMap<QString, QString>& lines) {
    QMap<QString, QString> out;
    for (auto it = lines.cbegin(); it != lines.cend(); ++it) out.insert(it.key(), KqzBridge::hashOf(it.value()));
    return out;
}

// One glossary's lines in memory while a pull changes them; positions per key in text order.
struct OpenGlossary {
    // A removed line is emptied, not erased, so the positions in byKey stay valid.
    std::vector<std::optional<QString>> lines; // none: dropped
    // The front is the first line with that key; once it is dropped, the next duplicate takes its
    // place.
    QHash<QString, std::deque<size_t>> byKey;

    explicit OpenGlossary(const QString& text) {
        // Splitting an empty string would give one empty line, and the first added entry would
        // then follow a blank one.
        if (text.isEmpty()) return;
        for (const QString& line : text.split(QLatin1Char('\n'))) {
            const QString key = KqzGlossary::keyOf(line);
            if (!key.isEmpty()) byKey[key].push_back(lines.size());
            // Lines without a key are kept as well, so notes and blank lines come back in their
            // places.
            lines.emplace_back(line);
        }
    }
    QString joined() const {
        QStringList out;
        for (const auto& l : lines)
            if (l) out << *l;
        return out.join(QLatin1Char('\n'));
    }
};

// The columns of another device's row that a pull reads.
struct PulledRow {
    QString id;
    QString gname;
    QString k;
    QString line;
    QString authorName;
    QString editedAt;
    bool removal = false;
};

struct LogEntry {
    // Points into the rows pull has read, so that vector must not grow or go away while entries
    // exist.
    const PulledRow* row;
    QString old;
};

} // namespace

// Takes the text before the first "=", or before the first arrow when there is no "=", trimmed and
// in lower case: " Cat = gato" gives "cat". A line with neither sign, or starting with the one
// used, has no key.
QString KqzGlossary::keyOf(const QString& line) {
    const QString t = line.trimmed();
    qsizetype cut = t.indexOf(QLatin1Char('='));
    if (cut < 0) cut = t.indexOf(QChar(0x2192));
    if (cut <= 0) return {};
    return t.left(cut).trimmed().toLower();
}

QMap<QString, QString> KqzGlossary::_lines(const Store& store) {
    QMap<QString, QString> out;
    for (const auto& [glossary, body] : store.readAll())
        for (const QString& line : body.split(QLatin1Char('\n'))) {
            const QString key = keyOf(line);
            // When a key occurs twice in one glossary, the later line replaces the earlier one in
            // the map.
            if (!key.isEmpty()) out.insert(glossary + kUnit + key, trimEnd(line));
        }
    for (const auto& [name, meta] : store.domainMeta()) out.insert(metaId(name), JsonText::dump(meta));
    return out;
}

QMap<QString, QString> KqzGlossary::_last(AppDatabase& db) {
    QMap<QString, QString> out;
    const QString raw = KqzBridge::meta(db, QStringLiteral("gl_last")).value_or(QString());
    if (raw.isEmpty()) return out;
    const Json v = JsonText::parse(raw);
    if (!v.is_object()) {
        // Read as no baseline: the next push sends every line again, which the others take as
        // no change; failing here would stop every later pull.
        debugLog("KQZ", QStringLiteral("gl_last unreadable, read as empty"));
        return out;
    }
    for (auto it = v.begin(); it != v.end(); ++it) out.insert(JsonText::qstr(it.key()), JsonText::of(it.value()));
    return out;
}

QCoro::Task<> KqzGlossary::install(std::shared_ptr<AppDatabase> db) {
    KqzBridge::install(*db);
    // An id has one row whichever device wrote it last, and dev tells pull which rows are its own.
    // Removals stay as rows with deleted = 1, so other devices can learn of them.
    db->sql().exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS kqz_glossary (id TEXT PRIMARY KEY, gname TEXT NOT NULL, k TEXT NOT NULL DEFAULT "
        "'', line TEXT NOT NULL DEFAULT '', deleted INTEGER NOT NULL DEFAULT 0, dev TEXT NOT NULL DEFAULT '', author "
        "TEXT NOT NULL DEFAULT '', author_name TEXT NOT NULL DEFAULT '', edited_at TEXT NOT NULL DEFAULT '')"));
    co_return;
}

QCoro::Task<int> KqzGlossary::push(std::shared_ptr<AppDatabase> db, std::shared_ptr<Store> store, bool baselineOnly) {
    co_await install(db);
    const QMap<QString, QString> lines = _lines(*store);
    const QMap<QString, QString> last = _last(*db);
    const QMap<QString, QString> hashes = hashesOf(lines);
    // Declares the present state as already sent: no row is written, and later pushes send only
    // what differs from it.
    if (baselineOnly) {
        storeLast(*db, hashes);
        co_return 0;
    }
    const QString dev = KqzBridge::meta(*db, QStringLiteral("dev")).value_or(QString());
    const QString author = KqzBridge::meta(*db, QStringLiteral("author")).value_or(QString());
    const QString authorName = KqzBridge::meta(*db, QStringLiteral("author_name")).value_or(author);
    const QString editedAt = isoUtcNow();
    int written = 0;
    Database& sql = db->sql();
    const auto writeRow = [&](const QString& id, const QString& line, bool deleted) {
        const qsizetype cut = id.indexOf(kUnit);
        // The id is the primary key, so the earlier row, from this device or another, has to go
        // before the insert.
        sql.exec(QStringLiteral("DELETE FROM kqz_glossary WHERE id = ?"), {id});
        sql.exec(QStringLiteral("INSERT INTO kqz_glossary (id, gname, k, line, deleted, dev, author, author_name, "
                                "edited_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                 {id, id.left(cut), id.mid(cut + 1), line, deleted ? 1 : 0, dev, author, authorName, editedAt});
        ++written;
    };
    // Rows and baseline commit together. A baseline stored without its rows would make these
    // changes look sent, and no later push would write them.
    sql.transaction([&] {
        // An id missing from the baseline gives an empty hash and so counts as changed. With
        // baseline a, b and current lines a (unchanged), c, this writes c, the next loop writes a
        // removal for b, and push returns 2.
        for (auto it = lines.cbegin(); it != lines.cend(); ++it)
            if (last.value(it.key()) != hashes.value(it.key())) writeRow(it.key(), it.value(), false);
        for (auto it = last.cbegin(); it != last.cend(); ++it)
            if (!lines.contains(it.key())) writeRow(it.key(), QString(), true);
        storeLast(*db, hashes);
    });
    co_return written;
}

QCoro::Task<int> KqzGlossary::pull(std::shared_ptr<AppDatabase> db, std::shared_ptr<Store> store) {
    co_await install(db);
    const QString dev = KqzBridge::meta(*db, QStringLiteral("dev")).value_or(QString());
    std::vector<PulledRow> rows;
    // Oldest edits come first, so the log entries collected below end with the newest.
    db->sql().forEach(QStringLiteral("SELECT id, gname, k, line, deleted, author_name, edited_at FROM kqz_glossary "
                                     "WHERE dev <> ? ORDER BY edited_at, id"),
                      {dev}, [&](const SqlCursor& c) {
                          rows.push_back({c.optText(0).value_or(QString()), c.optText(1).value_or(QString()),
                                          c.optText(2).value_or(QString()), c.optText(3).value_or(QString()),
                                          c.optText(5).value_or(QString()), c.optText(6).value_or(QString()),
                                          c.optInt64(4).value_or(0) == 1});
                      });
    if (rows.empty()) co_return 0;
    QHash<QString, QString> seen;
    db->sql().forEach(QStringLiteral("SELECT id, edited_at FROM kqz_seen WHERE id LIKE 'gl|%'"), {},
                      [&](const SqlCursor& c) { seen.insert(c.text(0), c.text(1)); });
    const QString seenPrefix = QStringLiteral("gl|");
    std::vector<const PulledRow*> pending;
    for (const PulledRow& row : rows) {
        const auto it = seen.constFind(seenPrefix + row.id);
        // Tests for a different time, not a later one, so a row rewritten by a device whose clock
        // is behind is still taken.
        if (it == seen.cend() || *it != row.editedAt) pending.push_back(&row);
    }
    if (pending.empty()) co_return 0;

    // Only ids handled below change in this map. Local edits not yet pushed keep their old hash,
    // so the next push still sees and sends them.
    QMap<QString, QString> hashes = _last(*db);
    QHash<QString, QString> texts;
    for (const auto& [key, body] : store->readAll()) texts.insert(key, body);
    QHash<QString, QString> metas;
    for (const auto& [name, meta] : store->domainMeta()) metas.insert(name, JsonText::dump(meta));
    Json oldLog = JsonText::parse(KqzBridge::meta(*db, QStringLiteral("gl_log")).value_or(QString()));
    if (!oldLog.is_array()) oldLog = Json::array();
    // Only the latest entries survive the cut, so only those become JSON at the end.
    std::vector<LogEntry> newLog;
    QStringList touched;
    std::map<QString, OpenGlossary> opened;
    const auto openGlossary = [&](const QString& gname) -> OpenGlossary& {
        auto it = opened.find(gname);
        // A glossary is split at its first row and then edited in memory, so many rows cost one
        // split and one write. An unknown name starts empty.
        if (it == opened.end()) it = opened.emplace(gname, OpenGlossary(texts.value(gname))).first;
        return it->second;
    };
    const auto touch = [&](const QString& gname) {
        if (!touched.contains(gname)) touched << gname;
    };

    int changes = 0;
    int done = 0;
    for (const PulledRow* rowPtr : pending) {
        // Lets the event loop run between batches: with 700 rows it pauses before the 301st and
        // the 601st.
        if (done > 0 && done % 300 == 0) co_await QCoro::sleepFor(0ms);
        ++done;
        const PulledRow& row = *rowPtr;
        const QString& id = row.id;
        const QString& gname = row.gname;
        const QString& k = row.k;
        const QString& line = row.line;

        if (!k.isEmpty()) {
            OpenGlossary& g = openGlossary(gname);
            auto& positions = g.byKey[k];
            std::optional<size_t> at;
            if (!positions.empty()) at = positions.front();
            // Trimmed like the pushed lines, so trailing blanks make no difference. The position
            // always holds a line, because a dropped one leaves byKey at the same time.
            const QString old = at ? trimEnd(*g.lines[*at]) : QString();
            if (row.removal) {
                // Done even when the line is already gone here; otherwise the next push would miss
                // it and send a removal of its own.
                hashes.remove(id);
                if (!at) continue;
                g.lines[*at].reset();
                positions.pop_front();
            } else if (at && old == line) {
                // Both sides already agree: nothing is logged or counted, but the hash is recorded
                // so that push does not send the line again.
                hashes.insert(id, KqzBridge::hashOf(line));
                continue;
            } else {
                if (at) {
                    // Replaced where it stands, so the glossary keeps its order; only unknown keys
                    // go to the end.
                    g.lines[*at] = line;
                } else {
                    positions.push_back(g.lines.size());
                    g.lines.emplace_back(line);
                }
                hashes.insert(id, KqzBridge::hashOf(line));
            }
            touch(gname);
            newLog.push_back({&row, old});
            ++changes;
            continue;
        }
        // Only metadata rows, whose key is empty, get here. Their removals are ignored, so a pull
        // never deletes a domain glossary.
        if (row.removal || !gname.startsWith(QLatin1String("domain:"))) continue;
        const QString name = gname.mid(7);
        const Json meta = JsonText::parse(line);
        if (!meta.is_object()) {
            // A peer's broken record must not hold back every later pull: it is marked as seen.
            debugLog("KQZ", QStringLiteral("glossary meta skipped: id=%1").arg(QString(id).replace(kUnit, QLatin1Char('|'))));
            continue;
        }
        // Written anew in the form metas holds, so a difference in spacing alone is not a change.
        const QString compact = JsonText::dump(meta);
        if (compact != metas.value(name)) {
            metas.insert(name, compact);
            store->writeDomainMeta(name, meta);
            if (!texts.contains(gname)) texts.insert(gname, QString());
            touch(gname);
            ++changes;
        }
        hashes.insert(id, KqzBridge::hashOf(line));
    }

    for (const QString& gname : std::as_const(touched)) {
        const auto it = opened.find(gname);
        // A glossary touched only through its metadata was never opened; its text is written as
        // read, or empty when it is new here.
        store->write(gname, it != opened.end() ? it->second.joined() : texts.value(gname));
    }
    Json log = Json::array();
    // Newest first: the new entries in reverse, then old ones until the limit is reached, so the
    // oldest fall away.
    for (auto it = newLog.rbegin(); it != newLog.rend() && log.size() < size_t(kLogLimit); ++it)
        log.push_back(Json{{"g", it->row->gname.toStdString()},
                           {"k", it->row->k.toStdString()},
                           {"old", it->old.toStdString()},
                           {"new", it->row->removal ? std::string() : it->row->line.toStdString()},
                           {"by", it->row->authorName.toStdString()},
                           {"at", it->row->editedAt.toStdString()}});
    for (const Json& e : oldLog) {
        if (log.size() >= size_t(kLogLimit)) break;
        log.push_back(e);
    }
    // The marks' last commit waits for the disk and carries this one with it.
    commitWithoutDiskWait(db->sql(), [&] {
        KqzBridge::setMeta(*db, QStringLiteral("gl_log"), JsonText::dump(log));
        // Stored only after the glossaries are written. If a write fails before this, the old
        // baseline and the missing marks let the next pull apply the same rows again.
        storeLast(*db, hashes);
    });

    QList<QPair<QString, QString>> marks;
    marks.reserve(qsizetype(pending.size()));
    // Every pending row is marked, including those skipped or without effect, or they would come
    // back at each pull.
    for (const PulledRow* row : pending) marks.append({seenPrefix + row->id, row->editedAt});
    co_await writeSeenMarks(db, std::move(marks));
    co_return changes;
}

} // namespace zelvora
