#pragma once

#include "util/json_reader.h"

#include <QCoro/QCoroTask>

#include <QString>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

namespace zelvora {

class AppDatabase;

// What one proofreading-package import did.
struct OpkgResult {
    qint64 bookId = 0;
    bool newBook = false;
    int newSug = 0;
    int decided = 0;
    int hist = 0;
    int unmatched = 0;
    QString from;
    QString kind;
    QString title;
};

// A suggestion note is the human note, optionally "\n⟦R⟧" and the JSON array of analysis items.
// Items that are not objects are dropped; a broken items part gives no items.
std::pair<QString, nlohmann::ordered_json> revSplitNote(const QString& note);
// The note with `items` as its items part when `items` is a non-empty array, else unchanged.
QString revPackNote(const QString& note, const nlohmann::ordered_json& items);
// A suggestion row as a package carries it: the human note in "note", the items in "rationale".
nlohmann::ordered_json revExportRow(const nlohmann::ordered_json& row);

// Proofreading packages: a book's suggestions, decisions, highlights and edit histories carried
// between two people who proofread the same book, as an "updates" package (the proofreading state
// alone) or a "book" package (a whole book package with that state added). Packages come from
// outside: they are read through the capped ZIP reader, checked in shape before anything is
// written, and merged in one transaction.
class BookOpkgService {
  public:
    using Json = nlohmann::ordered_json;
    // Writes the book package a round-trip package starts from and gives its path.
    using BookExporter = std::function<QCoro::Task<QString>(qint64 bookId)>;

    static BookOpkgService& instance();

    // The book package writer; empty restores the book package service's own.
    void setBookExporter(BookExporter exporter) { _exporter = std::move(exporter); }

    // This side's author id and display name; makes and keeps an id of its own when neither the
    // settings nor the sync bridge give one.
    std::pair<QString, QString> identity(AppDatabase& db);
    void _ensure(AppDatabase& db);

    QCoro::Task<QString> exportRoundTrip(qint64 bookId);
    QCoro::Task<QString> exportUpdates(qint64 bookId);
    QCoro::Task<OpkgResult> importOpkg(QString path);

    // The first manifest entry of the archive as a JSON object; none for anything else.
    static std::optional<Json> readManifest(const QString& path);
    // The same with what is wrong with the JSON; none when the archive is unreadable or holds
    // no manifest.
    static std::optional<JsonReader::Result> readManifestChecked(const QString& path);
    static QString kindOf(const Json& manifest);
    std::optional<qint64> localBookOf(const Json& manifest);

    // The generated display name for a host name: its first label, or "PC", then " · Zelvora".
    static QString _hostDisplayName(const QString& hostName);
    static QString _safeTitle(const QString& title);
    static QString _stamp();
    QString _outDir();
    QString _uniquePath(const QString& base);

  private:
    BookOpkgService() = default;

    Json _revBlock(AppDatabase& db, qint64 bookId);
    void _log(AppDatabase& db, const QString& dir, const QString& kind, const QString& bookUid, const QString& title,
              const QString& who, const QString& file, int nHist, int nSug, int nDec = 0);
    void _saveHlBase(AppDatabase& db, const QString& bookUid, qint64 bookId);
    int _bodyDiffs(AppDatabase& db, const Json& manifest, const QString& bookUid, qint64 bookId,
                   const QString& authorId, const QString& authorName, const QString& localAuthor);
    void _mergeHighlights(AppDatabase& db, const Json& manifest, const QString& bookUid, qint64 bookId,
                          const QString& authorName);
    static QList<Json> _hlList(const QString& text);
    std::pair<int, int> _mergeSuggestions(AppDatabase& db, const QString& bookUid, const Json& list);
    std::pair<int, int> _mergeHist(AppDatabase& db, const Json& list, const QString& authorName,
                                   const QString& authorId, const QString& localAuthor, qint64 bookId);
    void _fileInLibrary(AppDatabase& db, const QString& bookUid, qint64 bookId, const QString& path);
    QCoro::Task<QString> _exportBook(qint64 bookId);

    BookExporter _exporter;
};

BookOpkgService& bookOpkgService();

} // namespace zelvora
