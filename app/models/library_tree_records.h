#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

namespace zelvora {

// Rows of the library tree tables. Plain values, made anew by every reload of the tree.

// One folder (library_nodes).
struct LibraryNode {
    QString id;
    std::optional<QString> parentId;
    QString titleKo;
    QString titleEn;
    qint64 color = 0xFF1E3A5F;
    qint64 orderIndex = 0;
    QString kind = QStringLiteral("library");

    // Throws std::invalid_argument when a required column is missing or of the wrong type.
    static LibraryNode fromSqlMap(const QVariantMap& row);
};

// One placement of a book in a folder (library_book_links).
struct LibraryBookLink {
    QString id;
    QString nodeId;
    qint64 bookId = 0;
    std::optional<QString> aliasTitle;
    qint64 orderIndex = 0;

    static LibraryBookLink fromSqlMap(const QVariantMap& row);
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
};

} // namespace zelvora
