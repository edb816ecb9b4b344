#include "repositories/agenda_doc_repository.h"

#include "db/sql_marks.h"
#include "db/sql_rows.h"
#include "db/sqlite_text.h"
#include "models/app_database.h"
#include "util/debug_log.h"
#include "util/iso_time.h"
#include "util/kill_point.h"

#include <QHash>
#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace zelvora {

namespace {

constexpr qint64 kTrashKeepSeconds = 2592000;

AgendaDoc docOf(QString id, QString kind, QString title, QString ko, QString en, const QString& at) {
    AgendaDoc doc;
    doc.id = std::move(id);
    doc.kind = std::move(kind);
    doc.title = std::move(title);
    doc.deltaKo = std::move(ko);
    doc.deltaEn = std::move(en);
    const QDateTime parsed = parseIsoTime(at);
    doc.updatedAt = parsed.isValid() ? parsed : QDateTime::currentDateTime();
    return doc;
}

// Rows read by column position: thousands of long bodies pass through here.
QList<AgendaDoc> docsOf(Database& db, const QString& sql, const QString& kind) {
    QList<AgendaDoc> out;
    db.forEach(sql, {kind}, [&](const SqlCursor& c) {
        out.append(docOf(c.text(0), c.text(1), c.optText(2).value_or(QString()), c.optText(3).value_or(QString()),
                         c.optText(4).value_or(QString()), c.optText(5).value_or(QString())));
    });
    return out;
}

} // namespace

AgendaDocRepository& AgendaDocRepository::instance() {
    static AgendaDocRepository repository;
    return repository;
}

AgendaDocRepository& agendaDocRepository() {
    return AgendaDocRepository::instance();
}

namespace {

// Stored time texts of microsecond times that mostly share their second: the local date and time
// of a second cost a look at the system's zone, so it is made once per second, not per text.
class StampTexts {
  public:
    QString operator()(qint64 micros) {
        const qint64 second = micros >= 0 ? micros / 1000000 : (micros - 999999) / 1000000;
        if (!_prefix || second != _second) {
            _second = second;
            _prefix = isoTime(QDateTime::fromSecsSinceEpoch(second), 0) + QLatin1Char('.');
        }
        const int fraction = int(micros - second * 1000000);
        const int ms = fraction / 1000;
        const int rest = fraction % 1000;
        QString text = *_prefix;
        text += QString::number(ms).rightJustified(3, QLatin1Char('0'));
        if (rest != 0) text += QString::number(rest).rightJustified(3, QLatin1Char('0'));
        return text;
    }

  private:
    qint64 _second = 0;
    std::optional<QString> _prefix;
};

} // namespace

QString AgendaDocRepository::timeText(qint64 micros) {
    return StampTexts()(micros);
}

QString AgendaDocRepository::nowText() {
    return timeText(nowMicros());
}

AgendaDoc AgendaDocRepository::_rowToDoc(const QVariantMap& row) {
    const auto text = [&row](const char* column) { return row.value(QString::fromLatin1(column)).toString(); };
    return docOf(text("id"), text("kind"), text("title"), text("delta_ko"), text("delta_en"), text("updated_at"));
}

void AgendaDocRepository::ensureTables() {
    if (!hasSessionDatabase()) return;
    Database* db = nullptr;
    try {
        db = &database().sql();
    } catch (const std::exception&) {
        return;
    }
    try {
        ensureAgendaDocsTable(*db);
    } catch (const std::exception& e) {
        debugLog("AGD", QStringLiteral("agenda_docs: %1").arg(QString::fromUtf8(e.what())));
    }
    try {
        ensureAgendaTrashTable(*db);
    } catch (const std::exception& e) {
        debugLog("AGD", QStringLiteral("agenda_trash: %1").arg(QString::fromUtf8(e.what())));
        return;
    }
    if (_purgeStarted) return;
    // Set before the statement: a failing purge is not retried in this run.
    _purgeStarted = true;
    try {
        const QString cutOff = timeText(nowMicros() - kTrashKeepSeconds * 1000000);
        db->exec(QStringLiteral("DELETE FROM agenda_trash WHERE deleted_at < ?"), {cutOff});
    } catch (const std::exception& e) {
        debugLog("AGD", QStringLiteral("trash purge: %1").arg(QString::fromUtf8(e.what())));
    }
}

QList<AgendaDoc> AgendaDocRepository::byKind(const QString& kind) {
    ensureTables();
    Database& db = database().sql();
    // The order is found on the rows' times alone and the rows are then read in it: a sort of the
    // whole rows carries every body through SQLite's sorter, which spills them to disk and back.
    // The rows come a few hundred a statement, each put at its place in the order: a statement a
    // row cost more than the rows.
    constexpr qsizetype kChunk = 300;
    return db.transaction([&] {
        QList<qint64> order;
        db.forEach(QStringLiteral("SELECT rowid FROM agenda_docs WHERE kind = ? ORDER BY updated_at DESC"), {kind},
                   [&](const SqlCursor& c) { order.append(c.int64(0)); });
        QHash<qint64, qsizetype> place;
        place.reserve(order.size());
        for (qsizetype i = 0; i < order.size(); ++i) place.insert(order[i], i);
        QList<std::optional<AgendaDoc>> read(order.size());
        QVariantList params;
        for (qsizetype from = 0; from < order.size(); from += kChunk) {
            const qsizetype n = std::min(kChunk, order.size() - from);
            params.clear();
            params.reserve(n);
            for (qsizetype i = 0; i < n; ++i) params.append(order[from + i]);
            const QString sql = QStringLiteral("SELECT rowid, id, kind, title, delta_ko, delta_en, updated_at FROM agenda_docs WHERE rowid IN (") +
                                sqlMarks(n) + QLatin1Char(')');
            db.forEach(sql, params, [&](const SqlCursor& c) {
                const auto at = place.constFind(c.int64(0));
                if (at == place.constEnd()) return;
                read[*at] = docOf(c.text(1), c.text(2), c.optText(3).value_or(QString()), c.optText(4).value_or(QString()),
                                  c.optText(5).value_or(QString()), c.optText(6).value_or(QString()));
            });
        }
        QList<AgendaDoc> out;
        out.reserve(read.size());
        for (std::optional<AgendaDoc>& doc : read)
            if (doc) out.append(std::move(*doc));
        return out;
    });
}

QList<AgendaDocHead> AgendaDocRepository::headsByKind(const QString& kind, QList<AgendaDocHead>* known) {
    return headsByKind(kind, known, nullptr);
}

QList<AgendaDocHead> AgendaDocRepository::headsByKind(const QString& kind, QList<AgendaDocHead>* known, AgendaHeadBytes* bytes) {
    ensureTables();
    const QList<AgendaDocHead> none;
    const QList<AgendaDocHead>& was = known ? *known : none;
    const AgendaHeadBytes* wasBytes = bytes && known && bytes->size() == was.size() ? bytes : nullptr;
    const bool keep = bytes != nullptr;
    using Given = AgendaHeadBytes::Given;
    std::vector<Given> givenHere;
    std::vector<Given>& given = bytes ? bytes->_given : givenHere;
    given.clear();
    given.reserve(size_t(was.size()));
    QList<AgendaDocHead> out;
    if (bytes) {
        out = std::move(bytes->_nextList);
        out.clear();
        bytes->_nextRows.clear();
        bytes->_nextRows.reserve(size_t(was.size()) + 1);
        bytes->_nextBytes.used = 0;
        if (wasBytes && bytes->_nextBytes.data.size() < wasBytes->_bytes.used + 256)
            bytes->_nextBytes.data.resize(wasBytes->_bytes.used + 256);
    }
    out.reserve(was.size() + 1);
    // The known heads' texts move into the new list as the rows come. A read that fails gives them
    // back, so that the list given is as it was.
    const auto giveBack = [&] {
        for (const Given& g : given) {
            AgendaDocHead& to = out[g.to];
            AgendaDocHead& from = (*known)[g.from];
            from.id = std::move(to.id);
            if (g.kind) from.kind = std::move(to.kind);
            if (g.title) from.title = std::move(to.title);
            if (g.time) from.updatedAtText = std::move(to.updatedAtText);
        }
        given.clear();
    };
    try {
        // Thousands of rows: read on the connection's own handle, each cell in one call. The kind
        // is not read back: the rows are those whose kind is the very text asked for.
        SqlRows rows(database().sql(), "SELECT id, title, updated_at FROM agenda_docs WHERE kind = ? ORDER BY updated_at DESC");
        rows.bind(1, kind);
        // The cells of the row at hand, as stored; the same bytes read as the same text.
        QByteArrayView cells[3];
        // Where the cells are at hand, a text is made from them and compared with them, and fetched
        // again only where SQLite's own conversion would change the bytes: each fetch takes
        // the connection's lock.
        const auto textOf = [&](int field) {
            const QByteArrayView cell = cells[field];
            if (!keep) return rows.storedText(field).value_or(QString());
            if (cell.isEmpty()) return QString();
            const auto* p = reinterpret_cast<const unsigned char*>(cell.data());
            if (std::optional<QString> kept = SqliteText::keptText(p, cell.size())) return std::move(*kept);
            return rows.storedText(field).value_or(QString());
        };
        // Without the bytes of the list before, a cell is compared with the known head's text.
        const auto sameText = [&](int field, const QString& text) {
            if (text.isEmpty()) return false;
            const QByteArrayView cell = cells[field];
            if (keep && SqliteText::ascii(reinterpret_cast<const unsigned char*>(cell.data()), cell.size()))
                return cell.size() == text.size() && QLatin1StringView(cell.data(), cell.size()) == text;
            return rows.holds(field, text);
        };
        // Where the row at hand lies in the block, once its cells are kept.
        const char* rowBytes = nullptr;
        const auto sameBytes = [&](const AgendaHeadBytes::Row& r, qsizetype from, qsizetype size) {
            return std::memcmp(wasBytes->_bytes.data.data() + r.at + from, rowBytes + from, size_t(size)) == 0;
        };
        // A row's known head is looked for a few places past the last one found: a save moves one
        // row to the top, a removal drops one, and the others keep their order.
        constexpr qsizetype kLookAhead = 4;
        qsizetype next = 0;
        while (rows.next()) {
            for (int i = 0; i < 3; ++i) cells[i] = rows.bytes(i);
            if (keep) {
                AgendaHeadBytes::Block& block = bytes->_nextBytes;
                const size_t at = block.used;
                const size_t n = size_t(cells[0].size() + cells[1].size() + cells[2].size());
                if (block.data.size() < at + n) block.data.resize(std::max(block.data.size() * 2, at + n + 4096));
                char* to = block.data.data() + at;
                for (const QByteArrayView& cell : cells) {
                    if (!cell.isEmpty()) std::memcpy(to, cell.data(), size_t(cell.size()));
                    to += cell.size();
                }
                block.used = at + n;
                rowBytes = block.data.data() + at;
                bytes->_nextRows.push_back({qsizetype(at), int(cells[0].size()), int(cells[1].size()), int(cells[2].size())});
            }
            qsizetype from = -1;
            bool title = false;
            bool time = false;
            for (qsizetype k = next; k < std::min(next + kLookAhead, was.size()); ++k) {
                if (wasBytes) {
                    const AgendaHeadBytes::Row& r = wasBytes->_rows[size_t(k)];
                    if (r.id != cells[0].size() || !sameBytes(r, 0, r.id)) continue;
                    // The title and the time lie together in both blocks: one comparison for both.
                    if (r.title == cells[1].size() && r.time == cells[2].size() && sameBytes(r, r.id, r.title + r.time)) {
                        title = time = true;
                    } else {
                        title = r.title == cells[1].size() && sameBytes(r, r.id, r.title);
                        time = r.time == cells[2].size() && sameBytes(r, r.id + r.title, r.time);
                    }
                } else {
                    if (!sameText(0, was[k].id)) continue;
                    title = sameText(1, was[k].title);
                    time = sameText(2, was[k].updatedAtText);
                }
                from = k;
                next = k + 1;
                break;
            }
            if (from < 0) {
                out.append(AgendaDocHead{textOf(0), kind, textOf(1), textOf(2)});
                continue;
            }
            // Moved, not copied: a copy of each of thousands of texts, and its release with the old
            // list, is a locked count on a string read long ago. What may fail comes first: the
            // new texts and the list's room, so that a text moved is always one the list holds.
            QString newTitle = title ? QString() : textOf(1);
            QString newTime = time ? QString() : textOf(2);
            if (out.size() == out.capacity()) out.reserve(out.size() * 2 + 16);
            AgendaDocHead& head = (*known)[from];
            const bool sameKind = head.kind == kind;
            if (sameKind && title && time) out.append(std::move(head));
            else
                out.append(AgendaDocHead{std::move(head.id), sameKind ? std::move(head.kind) : kind,
                                         title ? std::move(head.title) : std::move(newTitle),
                                         time ? std::move(head.updatedAtText) : std::move(newTime)});
            given.push_back({out.size() - 1, from, sameKind, title, time});
        }
    } catch (...) {
        giveBack();
        throw;
    }
    if (bytes) {
        std::swap(bytes->_rows, bytes->_nextRows);
        std::swap(bytes->_bytes, bytes->_nextBytes);
        // The list given, now husks, holds the room of the next read's list.
        if (known && known->isDetached()) {
            known->clear();
            bytes->_nextList = std::move(*known);
        }
    }
    return out;
}

QList<AgendaDoc> AgendaDocRepository::byIds(const QStringList& ids) {
    ensureTables();
    if (ids.isEmpty()) return {};
    Database& db = database().sql();
    // A few hundred ids a statement stay far below SQLite's limit of bound values.
    constexpr qsizetype kChunk = 400;
    QHash<QString, AgendaDoc> found;
    db.transaction([&] {
        for (qsizetype from = 0; from < ids.size(); from += kChunk) {
            const qsizetype n = std::min(kChunk, ids.size() - from);
            const QString sql = QStringLiteral("SELECT id, kind, title, delta_ko, delta_en, updated_at FROM agenda_docs WHERE id IN (") +
                                sqlMarks(n) + QLatin1Char(')');
            QVariantList params;
            params.reserve(n);
            for (qsizetype i = 0; i < n; ++i) params.append(ids[from + i]);
            db.forEach(sql, params, [&](const SqlCursor& c) {
                AgendaDoc doc = docOf(c.text(0), c.text(1), c.optText(2).value_or(QString()), c.optText(3).value_or(QString()),
                                      c.optText(4).value_or(QString()), c.optText(5).value_or(QString()));
                const QString id = doc.id;
                found.insert(id, std::move(doc));
            });
        }
    });
    QList<AgendaDoc> out;
    out.reserve(found.size());
    for (const QString& id : ids)
        if (const auto it = found.constFind(id); it != found.constEnd()) out.append(*it);
    return out;
}

std::optional<AgendaDoc> AgendaDocRepository::byId(const QString& id) {
    QList<AgendaDoc> one = byIds({id});
    if (one.isEmpty()) return std::nullopt;
    return std::move(one.first());
}

namespace {

void agendaWriteDoc(Database& db, const AgendaDoc& doc, const QString& at) {
    db.exec(QStringLiteral("INSERT OR REPLACE INTO agenda_docs (id, kind, title, delta_ko, delta_en, updated_at) "
                           "VALUES (?, ?, ?, ?, ?, ?)"),
            {doc.id, doc.kind, doc.title, doc.deltaKo, doc.deltaEn, at});
}

void agendaWriteDoc(Database& db, const AgendaDocUtf8& doc, const QString& at) {
    db.exec(QStringLiteral("INSERT OR REPLACE INTO agenda_docs (id, kind, title, delta_ko, delta_en, updated_at) "
                           "VALUES (?, ?, ?, ?, ?, ?)"),
            {doc.id, doc.kind, QVariant::fromValue(SqlUtf8{doc.title}), QVariant::fromValue(SqlUtf8{doc.deltaKo}),
             QVariant::fromValue(SqlUtf8{doc.deltaEn}), at});
}

template <class Doc> void agendaWriteAll(Database& db, const QList<Doc>& docs) {
    // Each row a microsecond after the one before, from the time the write starts: they keep the
    // order they were given in, and a second's local time is made once, not again for each row.
    const qint64 start = nowMicros();
    StampTexts stamps;
    db.transaction([&] {
        qint64 at = start;
        for (const Doc& doc : docs) agendaWriteDoc(db, doc, stamps(at++));
    });
}

} // namespace

void AgendaDocRepository::upsert(const AgendaDoc& doc) {
    ensureTables();
    Database& db = database().sql();
    killPoint("agenda.save");
    agendaWriteDoc(db, doc, nowText());
}

void AgendaDocRepository::upsertAll(Database& db, const QList<AgendaDoc>& docs) {
    agendaWriteAll(db, docs);
}

void AgendaDocRepository::upsertAll(Database& db, const QList<AgendaDocUtf8>& docs) {
    agendaWriteAll(db, docs);
}

void AgendaDocRepository::remove(const QString& id) {
    ensureTables();
    Database& db = database().sql();
    const QString at = nowText();
    db.transaction([&] {
        db.exec(QStringLiteral("INSERT OR REPLACE INTO agenda_trash (id, kind, title, delta_ko, delta_en, updated_at, "
                               "deleted_at) SELECT id, kind, title, delta_ko, delta_en, updated_at, ? FROM agenda_docs "
                               "WHERE id = ?"),
                {at, id});
        killPoint("agenda.trashCopied");
        db.exec(QStringLiteral("DELETE FROM agenda_docs WHERE id = ?"), {id});
    });
}

void AgendaDocRepository::restore(const QString& id) {
    ensureTables();
    Database& db = database().sql();
    db.transaction([&] {
        db.exec(QStringLiteral("INSERT OR REPLACE INTO agenda_docs (id, kind, title, delta_ko, delta_en, updated_at) "
                               "SELECT id, kind, title, delta_ko, delta_en, updated_at FROM agenda_trash WHERE id = ?"),
                {id});
        killPoint("agenda.restoreCopied");
        db.exec(QStringLiteral("DELETE FROM agenda_trash WHERE id = ?"), {id});
    });
}

QList<AgendaDoc> AgendaDocRepository::trashByKind(const QString& kind) {
    ensureTables();
    return docsOf(database().sql(),
                  QStringLiteral("SELECT id, kind, title, delta_ko, delta_en, updated_at FROM agenda_trash WHERE kind = ? ORDER BY deleted_at DESC"), kind);
}

void AgendaDocRepository::purge(const QString& id) {
    ensureTables();
    database().sql().exec(QStringLiteral("DELETE FROM agenda_trash WHERE id = ?"), {id});
}

AgendaDoc AgendaDocsStored::doc(const Row& row, const QDateTime& updatedAt) const {
    AgendaDoc doc;
    doc.id = text(row.id);
    doc.kind = kind;
    doc.title = text(row.title);
    doc.deltaKo = text(row.deltaKo);
    doc.deltaEn = text(row.deltaEn);
    doc.updatedAt = updatedAt;
    return doc;
}

AgendaDocsStored agendaDocsStored(const QString& kind) {
    agendaDocRepository().ensureTables();
    Database& db = database().sql();
    AgendaDocsStored out;
    out.kind = kind;
    // byKind's order, found on the rows' times alone; the rows are then read in the table's order,
    // each put at its place.
    db.transaction([&] {
        QHash<qint64, qsizetype> place;
        {
            SqlRows order(db, "SELECT rowid FROM agenda_docs WHERE kind = ? ORDER BY updated_at DESC");
            order.bind(1, kind);
            while (order.next()) place.insert(order.int64(0), place.size());
        }
        std::vector<std::optional<AgendaDocsStored::Row>> read(size_t(place.size()));
        static StoredUtf8Sizing sizing;
        sizing.reserve(out.utf8, place.size());
        SqlRows rows(db, "SELECT rowid, id, title, delta_ko, delta_en, updated_at FROM agenda_docs WHERE kind = ?");
        rows.bind(1, kind);
        while (rows.next()) {
            const auto at = place.constFind(rows.int64(0));
            if (at == place.constEnd()) continue;
            AgendaDocsStored::Row& row = read[size_t(*at)].emplace();
            row.id = StoredUtf8::keep(rows, 1, out.utf8);
            row.title = StoredUtf8::keep(rows, 2, out.utf8);
            row.deltaKo = StoredUtf8::keep(rows, 3, out.utf8);
            row.deltaEn = StoredUtf8::keep(rows, 4, out.utf8);
            row.updatedAt = StoredUtf8::keep(rows, 5, out.utf8);
        }
        sizing.learn(out.utf8, place.size());
        out.rows.reserve(read.size());
        for (auto& row : read)
            if (row) out.rows.push_back(std::move(*row));
    });
    return out;
}

} // namespace zelvora
