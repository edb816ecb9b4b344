#pragma once

#include "db/stored_utf8.h"
#include "models/app_database.h"
#include "models/books_watcher.h"
#include "models/library_tables.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zelvora {

// Removes every "_processed", "-processed" or white space + "processed" (any letter case) that ends a
// word; what follows the match stays.
QString stripProcessedSuffix(const QString& text);

// A paragraph to be added: its number and texts; its place comes from its position in the list.
struct NewParagraph {
    QString number;
    QString bodyEn;
    QString bodyKo;
};

// Books, chapters and paragraphs of the active workspace. Holds nothing: every call reads the
// session database afresh, so it always acts on the workspace open at that moment.
class ScriptureRepository {
  public:
    static ScriptureRepository& instance();

    QList<Book> getAllBooks();
    std::unique_ptr<BooksWatcher> watchBooks(QObject* parent = nullptr);
    std::optional<Book> getBook(qint64 id);
    qint64 addBook(const QString& code, const QString& collection, const QString& titleEn,
                   const QString& titleKo, const std::optional<QString>& author = std::nullopt,
                   const std::optional<qint64>& year = std::nullopt);
    // Writes the titles as given, without the processed-suffix rule.
    int updateBook(qint64 id, const std::optional<QString>& author, const QString& collection,
                   const QString& titleEn, const QString& titleKo, const std::optional<qint64>& year);
    // Deletes the row (its chapters, paragraphs, histories, key words and list entries go with it
    // through the references), then its PDF file when that lies inside the workspace folder.
    void deleteBook(qint64 id);
    void setBookPdfPath(qint64 id, const std::optional<QString>& path);

    QList<Chapter> getChapters(qint64 bookId);
    qint64 addChapter(qint64 bookId, const QString& code, qint64 orderIndex, const QString& titleEn,
                      const QString& titleKo, qint64 level = 0);

    QList<Paragraph> getParagraphsByBook(qint64 bookId);
    // The book's paragraphs from `db`, safe on a worker. Times that an older file or the sample
    // workspace keeps as date text are turned into seconds for this book first, so such a book
    // opens; a row that still cannot be read throws its RowFormatError.
    static QList<Paragraph> paragraphsOfBook(AppDatabase& db, qint64 bookId);
    QList<Paragraph> getParagraphsByIds(const QList<qint64>& ids);
    // The book, number and one language's text of many paragraphs, in no particular order, for
    // lists that show no more: a whole record reads and decodes every text column of the row.
    struct Gist {
        qint64 id = 0;
        qint64 bookId = 0;
        QString number; // empty when the paragraph has none
        QString body;
    };
    QList<Gist> paragraphGists(const QList<qint64>& ids, bool english);
    // The same rows with their texts left as stored, for readers that show a few of thousands: the
    // number and body cells in one buffer, each made the text every other reader gets where shown.
    struct StoredGist {
        qint64 id = 0;
        qint64 bookId = 0;
        StoredUtf8 number; // empty when the paragraph has none
        StoredUtf8 body;
    };
    struct StoredGists {
        QByteArray utf8;
        std::vector<StoredGist> rows;

        QString text(const StoredUtf8& cell) const { return cell.text(utf8); }
    };
    StoredGists storedParagraphGists(const QList<qint64>& ids, bool english);
    // The paragraph's English text; empty while no workspace is open or without such a paragraph.
    // Database errors reach the caller.
    QString paragraphEnglish(qint64 paragraphId);
    qint64 addParagraph(const QString& bodyEn, const QString& bodyKo, qint64 bookId,
                        const std::optional<qint64>& chapterId, const std::optional<QString>& number,
                        qint64 orderIndex);
    // A chapter's paragraphs in order (order_index 0, 1, …) through one cached statement, announced
    // once at the end; run it inside the caller's transaction for many rows.
    void addChapterParagraphs(qint64 bookId, qint64 chapterId, const QList<NewParagraph>& paragraphs);
    std::optional<Paragraph> findParagraphByNumber(qint64 bookId, const QString& number);
    // Replaces a paragraph's Korean text; the number of rows changed (0 without such a paragraph or
    // workspace). Database errors reach the caller.
    int setParagraphKo(qint64 paragraphId, const QString& bodyKo);

    // A finished user translation of one of the 20 newest paragraphs whose English text equals
    // `source`. `userNoteOf` gives a paragraph's own translation (the paragraph extras cache); it is a
    // parameter because repositories sit below the services. Never throws.
    std::optional<QString> completedForIdenticalSource(const QString& source,
                                                       const std::function<QString(qint64)>& userNoteOf);

  private:
    ScriptureRepository() = default;
};

ScriptureRepository& scriptureRepository();

} // namespace zelvora
