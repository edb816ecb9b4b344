#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

namespace zelvora {

class AppDatabase;

// One picture of a book, attached to a range of its paragraphs.
struct BookImage {
    QString id;
    qint64 bookId = 0;
    std::optional<qint64> chapterId;
    QString filePath;
    QString startParagraph;
    QString endParagraph;
    QString caption;
    qint64 addedAtMs = 0;

    nlohmann::ordered_json toJson() const;
    // None unless "id" and "filePath" are texts and "bookId" a number; "chapterId" and
    // "addedAtMs" must be numbers when present.
    static std::optional<BookImage> fromJson(const nlohmann::ordered_json& json);
    bool operator==(const BookImage&) const = default;
};

// The pictures of the books. Records live in the workspace database they belong to (table
// book_images, removed with their book), so a book of another workspace with the same row id
// never shows them; the files lie in the workspace's "bookImages/book_<id>".
class BookImagesService : public QObject {
    Q_OBJECT
  public:
    using Json = nlohmann::ordered_json;

    struct PackageImages {
        QList<Json> records;                        // "filePath" reduced to the file name
        QList<std::pair<QString, QByteArray>> files;  // by file name, in record order, each name once
    };

    static BookImagesService& instance();

    // Reads the session database's records once per database.
    void ensureLoaded();
    // The cached pictures of a book of the session database, in reading order, paths resolved
    // into the active workspace.
    QList<BookImage> imagesOf(qint64 bookId) const;

    // The stored records of a book and the bytes of the files that exist. Reads only the given
    // database and the files, so it may run on a worker.
    static PackageImages exportImagesForPackage(AppDatabase& db, qint64 bookId);
    // Writes the pictures of an imported book and stores its records in the session database.
    // Returns the files it wrote, so a failed import can take them away again; when it fails
    // itself it has removed them already. Names are reduced to their last component.
    QStringList importImagesFromPackage(qint64 bookId, const Json& records, const QHash<QString, QByteArray>& files,
                                        const QString& workspaceRoot, const QHash<qint64, qint64>& chapterIdMap);

    static void ensureTable(AppDatabase& db);

  Q_SIGNALS:
    void changed();

  private:
    BookImagesService() = default;
    static QString _dbKey(AppDatabase& db);

    QSet<QString> _loadedDbs;
    // database key -> book id -> pictures as stored
    QHash<QString, QHash<qint64, QList<BookImage>>> _cache;
};

BookImagesService& bookImagesService();

} // namespace zelvora
