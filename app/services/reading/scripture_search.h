#pragma once

#include <QHash>
#include <QMetaType>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <memory>
#include <optional>
#include <utility>

namespace zelvora {

class Database;

// Finding paragraphs of the active database by words or a phrase in their English text, stored
// Korean text or the user's own translation.
class ScriptureSearch {
  public:
    // One found paragraph, built once per row.
    struct Hit {
        qint64 pid = 0;
        qint64 bid = 0;
        std::optional<qint64> cid;
        QString title;
        QString num;
        QString en;
        QString ko;
        // The paragraph's chapter, for naming it beside the number: its title in the UI language
        // (empty without a chapter), its place among the book's chapters from 1 (0 without one),
        // and whether the book has more than one chapter, so a lone chapter need not be named.
        QString chapterTitle;
        int chapterNumber = 0;
        bool bookHasManyChapters = false;
    };

    // The listed hits and how many paragraphs matched in all, the listed ones included.
    struct Result {
        QList<Hit> hits;
        int total = 0;
    };

    static constexpr int kRowLimit = 500;

    // The terms of a field text: nothing for a blank text; the trimmed text in phrase mode; the
    // parts between runs of white space in word mode.
    static QStringList terms(const QString& fieldText, bool wordMode);
    // The statement and its bound parameters; `any` joins the terms with OR, else AND. Terms are
    // trimmed and empty ones dropped; none left gives an empty statement.
    static std::pair<QString, QVariantList> statement(const QStringList& terms, bool any);
    // A connection of the search's own to the workspace file at `path`, for reading alone, with
    // SQLite's default page cache: through the workspace connection's, larger than the processor's
    // cache, every page of a large library was copied in and out again. No memory map: a disk
    // fault under one ends the process where a read gives an error to show.
    static std::shared_ptr<Database> openReader(const QString& path);
    // One row of the statement as it was read: the paragraph, its book's and chapter's titles in
    // both languages, the chapter's place among the book's and their count, and the count of all
    // matches.
    struct Row {
        qint64 pid = 0;
        qint64 bid = 0;
        std::optional<qint64> cid;
        QString num;
        QString en;
        QString ko;
        QString bookTitleEn;
        QString bookTitleKo;
        QString chapterTitleEn;
        QString chapterTitleKo;
        int chapterNumber = 0;
        int chapterCount = 0;
        int total = 0;
    };
    // Runs the statement on `db` (any thread): the rows, at most kRowLimit, in reading order
    // (book, chapter, paragraph).
    static QList<Row> query(Database& db, const QStringList& terms, bool any);
    // How many paragraphs matched in all, from the rows of `query`.
    static int totalOf(const QList<Row>& rows);
    // A hit from a row, for the given UI language; reads the user's translations and the display
    // translation cache, so it runs on the UI thread.
    static Hit hitOf(const Row& row, const QString& uiLanguage);
    static QList<Hit> hitsOf(const QList<Row>& rows, const QString& uiLanguage);
    static Result resultOf(const QList<Row>& rows, const QString& uiLanguage);

    // "cell:" + code + "|" + number when both are known, else "cell:" + book id + "|" + paragraph id.
    static QString keyOf(const Hit& hit, const QHash<qint64, QString>& codeOf);

    // Hit groups by book in first-seen order: book id, title, count.
    struct Group {
        qint64 bid = 0;
        QString title;
        int count = 0;
    };
    static QList<Group> groups(const QList<Hit>& hits);

    // The text whole, or up to six excerpts around the terms' first 40 occurrences.
    static QString detailText(const QString& text, const QStringList& terms, bool whole);
    static constexpr int kWholeLimit = 1400;
    // Ranges (start, length) of the terms in `text`, case-insensitive, leftmost first, the
    // earlier term winning where two start at one place.
    static QList<std::pair<int, int>> highlightRanges(const QString& text, const QStringList& terms);
};

} // namespace zelvora

Q_DECLARE_METATYPE(zelvora::ScriptureSearch::Hit)
