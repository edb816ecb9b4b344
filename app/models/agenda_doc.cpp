#include "models/agenda_doc.h"

#include "util/iso_time.h"

namespace zelvora {

AgendaDoc AgendaDoc::make(const QString& kind, const QString& title, const QString& id, const QDateTime& updatedAt) {
    AgendaDoc doc;
    doc.id = id.isEmpty() ? QStringLiteral("ag-") + QString::number(nowMicros()) : id;
    doc.kind = kind;
    doc.title = title;
    doc.updatedAt = updatedAt.isValid() ? updatedAt : QDateTime::currentDateTime();
    return doc;
}

QDateTime AgendaDocHead::updatedAt() const {
    const QDateTime parsed = parseIsoTime(updatedAtText);
    return parsed.isValid() ? parsed : QDateTime::currentDateTime();
}

AgendaDoc AgendaDoc::bare(const AgendaDocHead& head) {
    AgendaDoc doc;
    doc.id = head.id;
    doc.kind = head.kind;
    doc.title = head.title;
    doc.updatedAt = head.updatedAt();
    return doc;
}

AgendaDoc AgendaDoc::copyWith(std::optional<QString> newTitle, std::optional<QString> newKo,
                              std::optional<QString> newEn) const {
    AgendaDoc copy = *this;
    if (newTitle) copy.title = *newTitle;
    if (newKo) copy.deltaKo = *newKo;
    if (newEn) copy.deltaEn = *newEn;
    copy.updatedAt = QDateTime::currentDateTime();
    return copy;
}

void ensureAgendaDocTables(Database& db) {
    ensureAgendaDocsTable(db);
    ensureAgendaTrashTable(db);
}

void ensureAgendaDocsTable(Database& db) {
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS agenda_docs (id TEXT PRIMARY KEY, kind TEXT NOT NULL, "
                           "title TEXT NOT NULL, delta_ko TEXT NOT NULL DEFAULT '', delta_en TEXT NOT NULL "
                           "DEFAULT '', updated_at TEXT NOT NULL)"));
    // Lists of a kind come newest first, and the time lies after the bodies: without this index a
    // list would walk every body's overflow pages to reach it and then sort the rows; with it, a
    // list takes the time from here and the id and title from the start of each row.
    // Looked for first: the table is ensured before every save, and a CREATE INDEX that finds the
    // index still opens a write transaction, which a save then paid for.
    if (db.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = 'idx_agenda_docs_kind_time'")).toInt() == 0)
        db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_agenda_docs_kind_time ON agenda_docs (kind, updated_at)"));
}

void ensureAgendaTrashTable(Database& db) {
    // deleted_at has no NOT NULL in files made before; every write fills it.
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS agenda_trash (id TEXT PRIMARY KEY, kind TEXT NOT NULL, "
                           "title TEXT NOT NULL, delta_ko TEXT NOT NULL DEFAULT '', delta_en TEXT NOT NULL "
                           "DEFAULT '', updated_at TEXT NOT NULL, deleted_at TEXT)"));
}

} // namespace zelvora
