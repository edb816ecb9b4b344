#pragma once

#include "db/database.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

namespace zelvora {

// What a list of documents holds: a document without its bodies, which stay in the table until
// the document is shown or opened.
struct AgendaDocHead {
    QString id;
    QString kind;
    QString title;
    // The time of the last save as stored, local; the texts sort as the times do. Making a local
    // time costs a look at the system's zone: a list of thousands makes it only for the rows it
    // shows or sorts on.
    QString updatedAtText;

    // The stored time as a document reads it: now when it is no time.
    QDateTime updatedAt() const;
};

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
    // The document of a head whose bodies could not be read: both empty.
    static AgendaDoc bare(const AgendaDocHead& head);
    // Same id and kind, what is not given taken over, and always the current time.
    AgendaDoc copyWith(std::optional<QString> title = std::nullopt, std::optional<QString> deltaKo = std::nullopt,
                       std::optional<QString> deltaEn = std::nullopt) const;
};

// A document to write whose texts are UTF-8, as an archive holds them.
struct AgendaDocUtf8 {
    QString id;
    QString kind;
    QByteArray title;
    QByteArray deltaKo;
    QByteArray deltaEn;
};

// The documents table and its trash, created when missing. The documents' owner prunes the trash.
void ensureAgendaDocTables(Database& db);
void ensureAgendaDocsTable(Database& db);
void ensureAgendaTrashTable(Database& db);

} // namespace zelvora

Q_DECLARE_TYPEINFO(zelvora::AgendaDocHead, Q_RELOCATABLE_TYPE);
