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

void ensureAgendaDocTables(Database& db) {
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS agenda_docs (id TEXT PRIMARY KEY, kind TEXT NOT NULL, "
                           "title TEXT NOT NULL, delta_ko TEXT NOT NULL DEFAULT '', delta_en TEXT NOT NULL "
                           "DEFAULT '', updated_at TEXT NOT NULL)"));
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS agenda_trash (id TEXT PRIMARY KEY, kind TEXT NOT NULL, "
                           "title TEXT NOT NULL, delta_ko TEXT NOT NULL DEFAULT '', delta_en TEXT NOT NULL "
                           "DEFAULT '', updated_at TEXT NOT NULL, deleted_at TEXT)"));
}

} // namespace zelvora
