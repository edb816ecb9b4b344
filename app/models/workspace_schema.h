#pragma once

#include "models/table_def.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace zelvora {

// The declared tables of a workspace database and what every open runs besides them.
struct WorkspaceSchema {
    struct Reference {
        QString fromTable;
        QString column;
        QString toTable;
    };

    // The ten tables in declaration order, the order a new file creates them in.
    static const QList<const TableDef*>& tables();
    static const TableDef* table(const QString& name);
    // The seven ON DELETE CASCADE references.
    static const QList<Reference>& references();
    // `table` and every table a delete in it reaches through the references, transitively.
    static QStringList tablesTouchedByDelete(const QString& table);

    static const QStringList& indexStatements();
    // Removes the exact "_Processed", "_processed", " Processed" and "-Processed" from a title column.
    static QString titleCleanupStatement(const QString& column);
    static QString bookNotesStatement();
    // Index statements, the two title clean-ups and book_notes, in the order an open runs them.
    static QStringList beforeOpenStatements();
};

} // namespace zelvora
