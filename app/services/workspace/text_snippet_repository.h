#pragma once

#include "models/app_database.h"

#include <QList>
#include <QString>

namespace zelvora {

// One reusable phrase of the minutes editor's snippet sheet.
struct TextSnippet {
    QString id;
    QString content;   // Korean
    QString contentEn; // English
    qint64 sortOrder = 0;

    bool operator==(const TextSnippet&) const = default;
};

// The text_snippets table of the active workspace database. Keeps no rows: every read queries,
// and a read of an empty table puts the built-in phrases back.
class TextSnippetRepository {
  public:
    static TextSnippetRepository& instance();

    // Creates the table in the session database; never raises.
    void ensureTables();
    // The workspace switch's bind: creates the table and its later columns; never raises.
    void ensureTables(AppDatabase& db);

    // Raise when no session database is set or a statement fails.
    QList<TextSnippet> all();
    void add(const QString& content, const QString& contentEn);
    void remove(const QString& id);

  private:
    TextSnippetRepository() = default;
    void _ensureSchema();
    QString _freshId(Database& db);

    qint64 _lastMicros = 0;
};

TextSnippetRepository& textSnippetRepository();

} // namespace zelvora
