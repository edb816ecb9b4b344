#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

namespace zelvora {

class SqlCursor;

// Rows of the library tree tables. Plain values, made anew by every reload of the tree.
// `fromSqlMap` reads a row by column name; `fromCursor` reads the columns in the order of the
// record's `selectColumns`, with the same conversions, for the reload that reads whole tables.
// Both throw std::invalid_argument when a required column is missing or of the wrong type.

// One folder (library_nodes).
struct LibraryNode {
    QString id;
    std::optional<QString> parentId;
    QString titleKo;
    QString titleEn;
    qint64 color = 0xFF1E3A5F;
    qint64 orderIndex = 0;
    QString kind = QStringLiteral("library");

    static LibraryNode fromSqlMap(const QVariantMap& row);
    static LibraryNode fromCursor(const SqlCursor& c);
    static const char* selectColumns();
    bool operator==(const LibraryNode&) const = default;
};

// One placement of a book in a folder (library_book_links).
struct LibraryBookLink {
    QString id;
    QString nodeId;
    qint64 bookId = 0;
    std::optional<QString> aliasTitle;
    qint64 orderIndex = 0;

    static LibraryBookLink fromSqlMap(const QVariantMap& row);
    static LibraryBookLink fromCursor(const SqlCursor& c);
    static const char* selectColumns();
    bool operator==(const LibraryBookLink&) const = default;
};

// One plain file placed in a folder (library_files).
struct LibraryFileItem {
    QString id;
    QString nodeId;
    QString path;
    QString name;
    qint64 bytes = 0;
    qint64 orderIndex = 0;

    static LibraryFileItem fromSqlMap(const QVariantMap& row);
    static LibraryFileItem fromCursor(const SqlCursor& c);
    static const char* selectColumns();
    bool operator==(const LibraryFileItem&) const = default;
};

// One entry of a move-to-folder list: a folder and its depth (0 for a child of the root).
struct LibraryFolderChoice {
    LibraryNode node;
    int depth = 0;

    bool operator==(const LibraryFolderChoice&) const = default;
};

// What a restore from the trash did: items back in the folder they left, and items that went to a
// fallback folder because no origin was known or it was no longer a place to restore into.
struct TrashRestoreCounts {
    int restored = 0;
    int fallback = 0;

    int total() const { return restored + fallback; }
    bool operator==(const TrashRestoreCounts&) const = default;
};

} // namespace zelvora
