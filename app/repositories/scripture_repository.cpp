#include "repositories/scripture_repository.h"

#include "db/sql_marks.h"

#include "db/sql_rows.h"
#include "util/debug_log.h"
#include "util/path_util.h"
#include "util/js_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <charconv>
#include <functional>

namespace zelvora {

namespace {
// Written out instead of \s, \b and the case-insensitive flag: white space is the full Unicode set,
// while the word boundary and the letters are ASCII only (so "proceſſed" does not count).
const QRegularExpression& processedPattern() {
    static const QRegularExpression re(QStringLiteral("[_") + jsSpaceClassMembers() +
                                       QStringLiteral("-][Pp][Rr][Oo][Cc][Ee][Ss][Ss][Ee][Dd](?![A-Za-z0-9_])"));
    return re;
}

QString withoutLeadingZeros(const QString& s) {
    qsizetype i = 0;
    while (i < s.size() && s[i] == QLatin1Char('0'))
        ++i;
    return s.mid(i);
}

// The workspace folder is the parent of the "db" folder that holds the database file; an in-memory
// or otherwise placed database has none.
QString scriptureWorkspaceFolder(const AppDatabase& db) {
    const QString path = db.path();
    if (path.isEmpty()) return {};
    QDir dbFolder = QFileInfo(path).absoluteDir();
    if (dbFolder.dirName() != QLatin1String("db") || !dbFolder.cdUp()) return {};
    return dbFolder.absolutePath();
}

void deleteStoredFile(const QString& stored, const QString& workspace) {
    if (stored.isEmpty() || workspace.isEmpty()) return;
    const QFileInfo info(stored);
    // Only a regular file that really lies inside the workspace; a stored path from elsewhere
    // (a package, a peer, an old backup) must not reach the user's other files.
    if (!info.isFile() || !isInsideFolder(stored, workspace)) return;
    QFile::remove(info.canonicalFilePath());
}

// The id, book, number and one language's body of each paragraph named, a chunk of ids a statement.
void forEachParagraphGist(Database& db, const QList<qint64>& ids, bool english,
                          const std::function<void(const SqlCursor&)>& row) {
    const QString head = english ? QStringLiteral("SELECT id, book_id, number, body_en FROM paragraphs WHERE id IN (")
                                 : QStringLiteral("SELECT id, book_id, number, body_ko FROM paragraphs WHERE id IN (");
    constexpr qsizetype chunk = AppDatabase::idChunkSize;
    for (qsizetype start = 0; start < ids.size(); start += chunk) {
        const qsizetype n = std::min(chunk, ids.size() - start);
        QVariantList params;
        params.reserve(n);
        for (qsizetype i = 0; i < n; ++i) params << QVariant::fromValue<qint64>(ids[start + i]);
        db.forEach(head + sqlMarks(n) + QLatin1Char(')'), params, row);
    }
}
} // namespace

QString stripProcessedSuffix(const QString& text) {
    QString out = text;
    return out.remove(processedPattern());
}

ScriptureRepository& ScriptureRepository::instance() {
    static ScriptureRepository r;
    return r;
}

ScriptureRepository& scriptureRepository() {
    return ScriptureRepository::instance();
}

QList<Book> ScriptureRepository::getAllBooks() {
    return database().getAllBooks();
}

std::unique_ptr<BooksWatcher> ScriptureRepository::watchBooks(QObject* parent) {
    return database().watchAllBooks(parent);
}

std::optional<Book> ScriptureRepository::getBook(qint64 id) {
    static const QString sql =
        QStringLiteral("SELECT ") + Books::def().selectList() + QStringLiteral(" FROM books WHERE id = ?");
    std::optional<Book> out;
    database().sql().forEach(sql, {id}, [&](const SqlCursor& c) {
        if (!out) out = Books::map(c);
    });
    return out;
}

qint64 ScriptureRepository::addBook(const QString& code, const QString& collection, const QString& titleEn,
                                    const QString& titleKo, const std::optional<QString>& author,
                                    const std::optional<qint64>& year) {
    auto r = BooksCompanion::insert(code, stripProcessedSuffix(titleEn), stripProcessedSuffix(titleKo));
    r.collection = collection;
    r.author = author;
    r.year = year;
    r.orderIndex = qint64(0);
    r.pdfPath = std::optional<QString>();
    return database().insertRecord(r);
}

int ScriptureRepository::updateBook(qint64 id, const std::optional<QString>& author,
                                    const QString& collection, const QString& titleEn, const QString& titleKo,
                                    const std::optional<qint64>& year) {
    BooksCompanion r;
    r.titleEn = titleEn;
    r.titleKo = titleKo;
    r.collection = collection;
    r.author = author;
    r.year = year;
    return database().updateRecord(id, r);
}

void ScriptureRepository::deleteBook(qint64 id) {
    AppDatabase& db = database();
    const std::optional<Book> book = getBook(id);
    // The row goes first: a failed delete must not leave a book whose file is already gone.
    db.deleteById(Books::def(), QVariant::fromValue<qint64>(id));
    if (!book || !book->pdfPath) return;
    try {
        deleteStoredFile(*book->pdfPath, scriptureWorkspaceFolder(db));
    } catch (...) {
        // The file is a convenience copy; the book is gone either way.
    }
}

void ScriptureRepository::setBookPdfPath(qint64 id, const std::optional<QString>& path) {
    database().setBookPdfPath(id, path);
}

QList<Chapter> ScriptureRepository::getChapters(qint64 bookId) {
    return database().getChaptersByBook(bookId);
}

qint64 ScriptureRepository::addChapter(qint64 bookId, const QString& code, qint64 orderIndex,
                                       const QString& titleEn, const QString& titleKo, qint64 level) {
    auto r = ChaptersCompanion::insert(bookId, code, titleEn, titleKo);
    r.orderIndex = orderIndex;
    r.level = level;
    return database().insertRecord(r);
}

QList<Paragraph> ScriptureRepository::getParagraphsByBook(qint64 bookId) {
    return paragraphsOfBook(database(), bookId);
}

QList<Paragraph> ScriptureRepository::paragraphsOfBook(AppDatabase& db, qint64 bookId) {
    try {
        return db.getParagraphsByBook(bookId);
    } catch (const RowFormatError&) {
        // Text that strftime cannot read stays as it is: the second read then reports it.
        static const QString readable = QStringLiteral(
            " FROM paragraphs WHERE book_id = ? AND typeof(updated_at) = 'text' "
            "AND strftime('%s', updated_at) IS NOT NULL");
        const qint64 repairable =
            db.sql().scalar(QStringLiteral("SELECT count(*)") + readable, {bookId}).toLongLong();
        if (repairable == 0) throw;
        db.sql().exec(QStringLiteral("UPDATE paragraphs SET updated_at = CAST(strftime('%s', updated_at) AS INTEGER)"
                                     " WHERE id IN (SELECT id") + readable + QLatin1Char(')'),
                      {bookId});
        debugLog("SCR", QStringLiteral("paragraph times repaired: book=%1 rows=%2").arg(bookId).arg(repairable));
        return db.getParagraphsByBook(bookId);
    }
}

QList<Paragraph> ScriptureRepository::getParagraphsByIds(const QList<qint64>& ids) {
    return database().getParagraphsByIds(ids);
}

QList<ScriptureRepository::Gist> ScriptureRepository::paragraphGists(const QList<qint64>& ids, bool english) {
    QList<Gist> out;
    if (ids.isEmpty()) return out;
    out.reserve(ids.size());
    forEachParagraphGist(database().sql(), ids, english,
                         [&](const SqlCursor& c) { out.append(Gist{c.int64(0), c.int64(1), c.text(2), c.text(3)}); });
    return out;
}

ScriptureRepository::StoredGists ScriptureRepository::storedParagraphGists(const QList<qint64>& ids, bool english) {
    StoredGists out;
    if (ids.isEmpty()) return out;
    // The ids go in as one JSON list: one statement for any number of them, with no text made
    // per id and no bind per value.
    QByteArray digits(ids.size() * 21 + 2, Qt::Uninitialized);
    char* at = digits.data();
    *at++ = '[';
    for (qsizetype i = 0; i < ids.size(); ++i) {
        if (i) *at++ = ',';
        at = std::to_chars(at, digits.data() + digits.size(), ids[i]).ptr;
    }
    *at++ = ']';
    const QString list = QString::fromLatin1(digits.constData(), at - digits.constData());
    Database& db = database().sql();
    SqlRows rows(db, english ? "SELECT id, book_id, number, body_en FROM paragraphs WHERE id IN (SELECT value FROM json_each(?))"
                             : "SELECT id, book_id, number, body_ko FROM paragraphs WHERE id IN (SELECT value FROM json_each(?))");
    rows.bind(1, list);
    out.rows.reserve(size_t(ids.size()));
    static StoredUtf8Sizing sizing;
    sizing.reserve(out.utf8, ids.size());
    while (rows.next()) {
        StoredGist& g = out.rows.emplace_back();
        g.id = rows.int64(0);
        g.bookId = rows.int64(1);
        g.number = StoredUtf8::keep(rows, 2, out.utf8);
        g.body = StoredUtf8::keep(rows, 3, out.utf8);
    }
    sizing.learn(out.utf8, qsizetype(out.rows.size()));
    return out;
}

QString ScriptureRepository::paragraphEnglish(qint64 paragraphId) {
    if (!hasSessionDatabase()) return {};
    return database()
        .sql()
        .scalar(QStringLiteral("SELECT body_en FROM paragraphs WHERE id = ?"), {paragraphId})
        .toString();
}

int ScriptureRepository::setParagraphKo(qint64 paragraphId, const QString& bodyKo) {
    if (!hasSessionDatabase()) return 0;
    ParagraphsCompanion r;
    r.bodyKo = bodyKo;
    return database().updateRecord(paragraphId, r);
}

qint64 ScriptureRepository::addParagraph(const QString& bodyEn, const QString& bodyKo, qint64 bookId,
                                         const std::optional<qint64>& chapterId,
                                         const std::optional<QString>& number, qint64 orderIndex) {
    auto r = ParagraphsCompanion::insert(bookId);
    r.chapterId = chapterId;
    r.number = number;
    r.bodyEn = bodyEn;
    r.bodyKo = bodyKo;
    r.orderIndex = orderIndex;
    return database().insertRecord(r);
}

void ScriptureRepository::addChapterParagraphs(qint64 bookId, qint64 chapterId,
                                               const QList<NewParagraph>& paragraphs) {
    // A book's many rows skip the per-row record checks: numbers and texts are never refused there.
    // One statement on the handle for all of them: the database object's path per call costs about
    // as much as the row's own insert.
    Database& db = database().sql();
    {
        SqlRows insert(db, "INSERT INTO paragraphs (book_id, chapter_id, number, body_en, body_ko, order_index) "
                           "VALUES (?, ?, ?, ?, ?, ?)");
        for (qsizetype i = 0; i < paragraphs.size(); ++i) {
            const NewParagraph& p = paragraphs.at(i);
            insert.bind(1, bookId);
            insert.bind(2, chapterId);
            insert.bind(3, p.number);
            insert.bind(4, p.bodyEn);
            insert.bind(5, p.bodyKo);
            insert.bind(6, qint64(i));
            insert.next();
            insert.reset();
        }
    }
    db.notifyTablesChanged({Paragraphs::def().name});
}

std::optional<Paragraph> ScriptureRepository::findParagraphByNumber(qint64 bookId, const QString& number) {
    const QString wanted = number.trimmed();
    // A blank number names no paragraph (it would otherwise match "0", whose short form is blank too).
    if (wanted.isEmpty()) return std::nullopt;
    const QString shortWanted = withoutLeadingZeros(wanted);
    static const QString sql = QStringLiteral("SELECT ") + Paragraphs::def().selectList() +
                               QStringLiteral(" FROM paragraphs WHERE book_id = ?");
    std::optional<Paragraph> found;
    database().sql().forEach(sql, {bookId}, [&](const SqlCursor& c) {
        if (found) return;
        const QString own = c.isNull(3) ? QString() : c.text(3).trimmed();
        if (own.isEmpty()) return;
        if (own == wanted || own == shortWanted || withoutLeadingZeros(own) == shortWanted)
            found = Paragraphs::map(c);
    });
    return found;
}

std::optional<QString>
ScriptureRepository::completedForIdenticalSource(const QString& source,
                                                 const std::function<QString(qint64)>& userNoteOf) {
    const QString wanted = source.trimmed();
    if (wanted.isEmpty()) return std::nullopt;
    try {
        QList<qint64> ids;
        database().sql().forEach(
            QStringLiteral("SELECT id FROM paragraphs WHERE trim(body_en) = ? ORDER BY id DESC LIMIT 20"),
            {wanted}, [&](const SqlCursor& c) { ids << c.int64(0); });
        if (!userNoteOf) return std::nullopt;
        for (qint64 id : std::as_const(ids)) {
            const QString note = userNoteOf(id).trimmed();
            if (!note.isEmpty()) return note;
        }
    } catch (...) {
        // A missing or closed session database, a failing lookup: no answer instead of an error.
    }
    return std::nullopt;
}

} // namespace zelvora
