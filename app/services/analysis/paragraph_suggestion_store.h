#pragma once

#include "services/sync/bridge/kqz_bridge.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace zelvora {

// One row of kqz_suggestions with the local id of its paragraph.
struct ParagraphSuggestion {
    QString id;
    qint64 paragraphId = 0;
    QString paraUid;
    QString bookUid;
    QString status;
    QString textBefore;
    QString textAfter;
    QString author;
    QString authorName;
    QString createdAt;
    QString decidedBy;
    QString decidedName;
    QString decidedAt;
    QString note;

    bool operator==(const ParagraphSuggestion&) const = default;
};

// What the reader shows for one book.
struct ReaderSuggestionState {
    QHash<qint64, int> openCounts;
    QHash<qint64, QString> latestOpen;
    QSet<qint64> decided;
    // Per paragraph, of its analysis suggestions other than "kept": the oldest open one, else the
    // newest.
    QHash<qint64, ParagraphSuggestion> analysisRows;
};

// One paragraph of the live library that has suggestions, with its newest one.
struct SuggestionParaRow {
    qint64 pid = 0;
    qint64 bid = 0;
    QString num;
    QString en;
    QString ko;
    QString bko;
    QString ben;
    int nopen = 0;
    int ndone = 0;
    QString at; // creation time of the newest suggestion
    QString lastText;
    QString lastStatus;
    QString lastAuthor;
    QString lastWho;

    bool operator==(const SuggestionParaRow&) const = default;
};

// One paragraph of the live library that has open suggestions.
struct OpenSuggestionRow {
    qint64 pid = 0;
    qint64 bid = 0;
    QString num;
    QString en;
    qint64 ord = 0;
    QString bko;
    QString ben;
    int n = 0;
    QString at;
    QString who; // distinct author names, joined by ","
    QString sug; // text of the newest open suggestion

    bool operator==(const OpenSuggestionRow&) const = default;
};

// The reader's view of the paragraph suggestions in the session database, the lists of the
// review screens and the review's decisions; row writes go through KqzBridge.
class ParagraphSuggestionStore : public QObject {
    Q_OBJECT
  public:
    static ParagraphSuggestionStore& instance();

    // --- per paragraph; rows whose text the suggestion filter refuses are left out ---
    // Open suggestions, oldest first; empty when the paragraph has no sync uid.
    static QList<ParagraphSuggestion> suggestionsFor(AppDatabase& db, qint64 paragraphId);
    // Every suggestion, newest first; empty when the paragraph has no sync uid.
    static QList<ParagraphSuggestion> suggestionHistoryFor(AppDatabase& db, qint64 paragraphId);
    // The same read on a worker over `db`; `done` gets the rows on `context`'s thread, always
    // from the event loop, with the filter (which follows the UI language) applied there. None
    // when the database cannot be read; nothing once `context` is gone.
    static void suggestionHistoryLater(std::shared_ptr<AppDatabase> db, qint64 paragraphId, QObject* context,
                                       std::function<void(std::optional<QList<ParagraphSuggestion>>)> done);

    // --- the live library: books placed below "root", the trash left out ---
    // Ordered by the book's Korean title, its English title and the paragraph's order; a row
    // whose newest text the filter refuses is left out.
    static QList<SuggestionParaRow> suggestionParaList(AppDatabase& db);
    // Same order; filtered on the newest open text.
    static QList<OpenSuggestionRow> openSuggestionList(AppDatabase& db);
    // Paragraphs with a suggestion that is not open; filtered on each such row's text.
    static QSet<qint64> decidedParaIds(AppDatabase& db);

    // --- decisions of the review ---
    // The trimmed text becomes the paragraph's user translation, a "userNote" history row is
    // written (its failure ignored) and the row is decided "accepted" with the note. A failing
    // translation write stops before the history and the decision.
    static void accept(AppDatabase& db, qint64 paragraphId, const ParagraphSuggestion& row, const QString& text,
                       const QString& currentText, const QString& tag, const QString& note);
    // "kept" or "rejected": only the row changes.
    static void decide(AppDatabase& db, const ParagraphSuggestion& row, const QString& status, const QString& note);
    // An accepted row's base text back as the user translation; the row becomes "reverted" and
    // keeps its note. Does nothing when the base is blank.
    static void revert(AppDatabase& db, qint64 paragraphId, const ParagraphSuggestion& row,
                       const QString& currentText);

    // Throws StateError when the session database cannot be read.
    ReaderSuggestionState readerStateForBook(qint64 bookId);
    static ReaderSuggestionState readerStateForBook(AppDatabase& db, qint64 bookId);

    // Analysis suggestions of the book's paragraphs, oldest first, "kept" ones left out.
    static QList<ParagraphSuggestion> analysisRowsForBook(AppDatabase& db, qint64 bookId);

    // The partner who owns a book received through cross-ID sharing decides its suggestions.
    // The sharing service installs the lookup; without one every book is the user's own.
    using OwnerLookup = std::function<std::optional<QString>(AppDatabase& db, qint64 bookId)>;
    static void setForeignOwnerLookup(OwnerLookup lookup);
    // The owner of the paragraph's book; none for an own book, also when the lookup fails.
    static std::optional<QString> foreignOwnerOfParagraph(AppDatabase& db, qint64 paragraphId);
    // The one check before a decision is written (accept, reject, keep, revert, undo, reopening a
    // decided suggestion): throws a localised StateError when a partner owns the paragraph's book,
    // and also when the owner cannot be looked up. New open proposals need no check.
    static void checkOwnDecision(AppDatabase& db, qint64 paragraphId);
    // --- the reader's analysis review ---
    // Per paragraph of the book the analysis proposal the reader shows: the oldest open one, else
    // the newest of another status; "kept" rows never. The tables are made when missing.
    static QHash<qint64, ParagraphSuggestion> shownAnalysisRows(AppDatabase& db, qint64 bookId);
    // On the session database; throws StateError when it cannot be read.
    QHash<qint64, ParagraphSuggestion> shownAnalysisRows(qint64 bookId);

  private:
    ParagraphSuggestionStore() = default;
};

} // namespace zelvora
