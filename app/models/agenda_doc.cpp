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
}

void ensureAgendaTrashTable(Database& db) {
    // deleted_at has no NOT NULL in files made before; every write fills it.
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS agenda_trash (id TEXT PRIMARY KEY, kind TEXT NOT NULL, "
                           "title TEXT NOT NULL, delta_ko TEXT NOT NULL DEFAULT '', delta_en TEXT NOT NULL "
                           "DEFAULT '', updated_at TEXT NOT NULL, deleted_at TEXT)"));
}

} // namespace zelvora
