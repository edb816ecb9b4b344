/*
 * Gathers the table declarations into one list and derives lookups and delete propagation from it.
 * references() reads its entries out of tables(), and tablesTouchedByDelete() walks those entries.
 * The SQL builders at the end only return text, which beforeOpenStatements() joins into one
 * sequence.
 */
#include "models/workspace_schema.h"

#include "models/library_tables.h"
#include "models/user_list_tables.h"

namespace zelvora {

const QList<const TableDef*>& WorkspaceSchema::tables() {
    // Holds the addresses of what each def() returns, so those declarations must live as long as
    // this list.
    static const QList<const TableDef*> t{
        &Books::def(),         &Chapters::def(),          &Paragraphs::def(),
        &UserBookLists::def(), &UserBookListItems::def(), &ParagraphHistories::def(),
        &KeyWords::def(),      &UserCollections::def(),   &Mindmaps::def(),
        &Memos::def(),
    };
    return t;
}

// Matches the name exactly, case included; an unknown name gives nullptr, which callers must
// check.
const TableDef* WorkspaceSchema::table(const QString& name) {
    for (const TableDef* t : tables())
        if (t->name == name) return t;
    return nullptr;
}

const QList<WorkspaceSchema::Reference>& WorkspaceSchema::references() {
    // Read from the declarations so the list cannot drift from the REFERENCES clauses.
    static const QList<Reference> refs = [] {
        QList<Reference> out;
        // The target is the text up to the first space: "books ON DELETE CASCADE" gives "books".
        // That name must equal the declared table name for the delete walk to find it.
        for (const TableDef* t : tables())
            for (const ColumnDef& c : t->columns)
                if (!c.references.isEmpty())
                    out.append({t->name, c.name, c.references.section(QLatin1Char(' '), 0, 0)});
        return out;
    }();
    return refs;
}

QStringList WorkspaceSchema::tablesTouchedByDelete(const QString& table) {
    QStringList touched{table};
    // The list is its own work queue: if B refers to A and C to B, starting from A yields A, B, C.
    // An index is used because appending may move the elements, and the contains check ends the
    // walk when references form a cycle.
    for (qsizetype i = 0; i < touched.size(); ++i) {
        const QString current = touched[i];
        for (const Reference& r : references())
            if (r.toTable == current && !touched.contains(r.fromTable)) touched << r.fromTable;
    }
    return touched;
}

const QStringList& WorkspaceSchema::indexStatements() {
    static const QStringList s{
        QStringLiteral(
            "CREATE INDEX IF NOT EXISTS idx_paragraphs_chapter ON paragraphs(chapter_id, order_index)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_paragraphs_book ON paragraphs(book_id)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_chapters_book ON chapters(book_id, order_index)"),
        QStringLiteral(
            "CREATE INDEX IF NOT EXISTS idx_para_hist_pid ON paragraph_histories(paragraph_id, changed_at)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_books_collection ON books(collection, order_index)"),
    };
    return s;
}

// The column name enters the SQL as it stands, so it must be a plain identifier. "Dune_Processed"
// becomes "Dune". SQLite's LIKE ignores ASCII case by default but replace() does not, so
// "Dune_PROCESSED" is selected yet stays unchanged.
QString WorkspaceSchema::titleCleanupStatement(const QString& column) {
    return QStringLiteral("UPDATE books SET ") + column +
           QStringLiteral(" = replace(replace(replace(replace(") + column +
           QStringLiteral(
               ", '_Processed', ''), '_processed', ''), ' Processed', ''), '-Processed', '') WHERE ") +
           column + QStringLiteral(" LIKE '%processed%'");
}

// With book_id as primary key, a book has at most one notes row.
QString WorkspaceSchema::bookNotesStatement() {
    return QStringLiteral(
        "CREATE TABLE IF NOT EXISTS book_notes (book_id INTEGER PRIMARY KEY, content TEXT NOT "
        "NULL DEFAULT '', updated_at INTEGER NOT NULL DEFAULT 0)");
}

QStringList WorkspaceSchema::beforeOpenStatements() {
    // A copy, so the appends below leave the shared static list as it was.
    QStringList s = indexStatements();
    s << titleCleanupStatement(QStringLiteral("title_en"))
      << titleCleanupStatement(QStringLiteral("title_ko")) << bookNotesStatement();
    return s;
}

} // namespace zelvora
