#pragma once

#include "db/database.h"

#include <QDateTime>
#include <QString>

namespace zelvora {

// One agenda document: an agenda item, memo, minutes, writing or writings folder. The deltas are
// the rich text of each language as JSON text.
struct AgendaDoc {
    QString id;
    QString kind;
    QString title;
    QString deltaKo;
    QString deltaEn;
    QDateTime updatedAt;

    // An empty id becomes "ag-" and the current time in microseconds; an invalid time becomes now.
    static AgendaDoc make(const QString& kind, const QString& title, const QString& id = {},
                          const QDateTime& updatedAt = {});
};

// The documents table and its trash, created when missing. The documents' owner prunes the trash.
void ensureAgendaDocTables(Database& db);

} // namespace zelvora
